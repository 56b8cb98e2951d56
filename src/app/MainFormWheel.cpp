// The mouse wheel over the picture: it scrolls the picture (a horizontal wheel or Shift sideways), and
// with Ctrl it zooms around the point under the pointer.

#include "app/MainForm.h"

#include "app/ViewMath.h"

#include <QAction>
#include <QWheelEvent>

#include <cmath>

namespace vantoric {

namespace {

// Pixels scrolled for one notch of the wheel (120 eighths of a degree).
constexpr int kWheelNotchPixels = 60;

}  // namespace

bool TMainForm::FormMouseWheel(QWheelEvent& event)
{
    if (!Picture.Graphic())
        return false;
    const QPoint angle = event.angleDelta();
    if (event.modifiers() & Qt::ControlModifier) {
        wheelZoomRest_ += angle.y() != 0 ? angle.y() : angle.x();
        while (std::abs(wheelZoomRest_) >= 120) {
            const bool in = wheelZoomRest_ > 0;
            wheelZoomRest_ -= in ? 120 : -120;
            QAction* command = in ? ViewZoomOutAction : ViewZoomInAction;  // "More" magnifies
            if (command->isEnabled())
                ZoomAround(in ? ZoomedIn(Zoom) : ZoomedOut(Zoom), event.position().toPoint());
        }
        return true;
    }
    QPoint delta = event.pixelDelta();
    if (delta.isNull())
        delta = angle * kWheelNotchPixels / 120;
    if (event.modifiers() & Qt::ShiftModifier)
        delta = QPoint(delta.y(), delta.x());
    // As a drag by the wheel's distance: the picture moves the way the wheel turns the page.
    DragX = -OffsetX;
    DragY = -OffsetY;
    PanTo(delta.x(), delta.y(), true);
    return true;
}

void TMainForm::ZoomAround(double zoom, const QPoint& point)
{
    // Where the point lies in the view, as a fraction of the view's extent.
    const double fx = ViewWidth > 0 ? double(point.x() - OffsetX) / ViewWidth : 0.5;
    const double fy = ViewHeight > 0 ? double(point.y() - OffsetY) / ViewHeight : 0.5;
    pictureArea_->setUpdatesEnabled(false);
    SetZoom(zoom);
    pictureArea_->setUpdatesEnabled(true);
    const QSize area = pictureArea_->size();
    if (ViewWidth > area.width())
        OffsetX = ClampOffset(int(std::lround(point.x() - fx * ViewWidth)), ViewWidth, area.width());
    if (ViewHeight > area.height())
        OffsetY = ClampOffset(int(std::lround(point.y() - fy * ViewHeight)), ViewHeight, area.height());
    RepaintView();
}

}  // namespace vantoric
