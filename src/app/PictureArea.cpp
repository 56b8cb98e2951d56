/*
 * Forwards each paint, resize, mouse and context-menu event of the view widget to its host, adding
 * nothing of its own.
 */
#include "app/PictureArea.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vantoric {

TPictureArea::TPictureArea(TPictureAreaHost& host, QWidget* parent)
    : QWidget(parent)
    , host_(host)
{
    // The window paints every pixel itself (background and picture), so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without mouse tracking, move events arrive only while a button is held.
    setMouseTracking(false);
    // Focus comes from both clicking and Tab.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(1, 1);
}

void TPictureArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    host_.FormPaint(painter, event->rect());
}

void TPictureArea::resizeEvent(QResizeEvent*)
{
    host_.FormResize();
}

void TPictureArea::mousePressEvent(QMouseEvent* event)
{
    host_.FormMouseDown(*event);
}

void TPictureArea::mouseMoveEvent(QMouseEvent* event)
{
    host_.FormMouseMove(*event);
}

void TPictureArea::mouseReleaseEvent(QMouseEvent* event)
{
    host_.FormMouseUp(*event);
}

void TPictureArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only a left-button double click reaches the host; others are dropped.
    if (event->button() == Qt::LeftButton)
        host_.FormDblClick();
}

void TPictureArea::contextMenuEvent(QContextMenuEvent* event)
{
    // The host gets screen coordinates for placing its popup.
    host_.FormContextPopup(event->globalPos());
}

}  // namespace vantoric
