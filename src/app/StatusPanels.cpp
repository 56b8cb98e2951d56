#include "app/StatusPanels.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace vantoric {

namespace {

constexpr int kBarHeight = 20;
constexpr int kPanelGap = 2;

}  // namespace

TStatusBar::TStatusBar(QWidget* parent)
    : QStatusBar(parent)
{
    const int widths[kPanelCount] = {200, 90, 150, 120, 50, 50, 50, 50, 50};
    for (int i = 0; i < kPanelCount; ++i) {
        const bool left = i == 0 || i == kPanelCount - 1;
        panels_[i] = {widths[i], Qt::AlignVCenter | (left ? Qt::AlignLeft : Qt::AlignHCenter), QString()};
    }
    setSizeGripEnabled(false);
}

void TStatusBar::SetPanelText(int panel, const QString& text)
{
    Panel& p = panels_.at(panel);
    if (p.text == text)
        return;
    p.text = text;
    update(PanelRect(panel));
}

void TStatusBar::SetPanelWidth(int panel, int width)
{
    panels_.at(panel).width = width;
    update();
}

void TStatusBar::FitPanelToText(int panel)
{
    SetPanelWidth(panel, fontMetrics().horizontalAdvance(panels_.at(panel).text) + 10);
}

QRect TStatusBar::PanelRect(int panel) const
{
    int x = 0;
    for (int i = 0; i < panel; ++i)
        x += panels_[i].width + kPanelGap;
    int w = panels_.at(panel).width;
    if (panel == kPanelCount - 1)
        w = std::max(w, width() - x);  // the last panel runs to the right edge
    return QRect(x, 0, w, height());
}

void TStatusBar::SetOwnerDrawProgress(bool ownerDraw)
{
    ownerDraw_ = ownerDraw;
    update();
}

void TStatusBar::SetProgress(bool progressing, int percent)
{
    progressing_ = progressing;
    percent_ = percent;
    update();
}

QSize TStatusBar::sizeHint() const
{
    return QSize(QStatusBar::sizeHint().width(), std::max(kBarHeight, fontMetrics().height() + 4));
}

QSize TStatusBar::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.window());
    for (int i = 0; i < kPanelCount; ++i) {
        const QRect r = PanelRect(i);
        if (r.left() >= width())
            break;
        // A sunken frame one pixel wide.
        painter.setPen(pal.color(QPalette::Dark));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(pal.color(QPalette::Light));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        const QRect inner = r.adjusted(1, 1, -1, -1);
        if (i == 1 && ownerDraw_) {
            if (progressing_)
                painter.fillRect(QRect(inner.left(), inner.top(), inner.width() * percent_ / 100, inner.height()),
                                 progressColor_);
            continue;
        }
        painter.setPen(pal.color(QPalette::WindowText));
        painter.save();
        painter.setClipRect(inner);
        painter.drawText(inner.adjusted(2, 0, -2, 0), int(panels_[i].alignment), panels_[i].text);
        painter.restore();
    }
}

}  // namespace vantoric
