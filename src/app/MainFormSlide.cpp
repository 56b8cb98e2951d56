// The main window's slide show: the pictures of the file list one after another in the order of the
// settings, each brought in over the background by a transition effect chosen at random from the
// selected ones, then left on screen for the interval. The show runs inside the command's handler and
// keeps the window usable by handling its events between the steps; the command's check mark is the
// run state, so whatever unticks it (the command again, closing the window, the end of a show without
// repeat) ends the show at its next check.

#include "app/MainForm.h"

#include "app/FilePanel.h"
#include "effects/Effects.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QRegion>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <vector>

namespace vantoric {

namespace {

// The window as the effects see it. They report rectangles of the window's client area; these are
// collected as parts of the picture area and painted together once the step is drawn.
class TSlideControl final : public TEffectControl {
public:
    explicit TSlideControl(QWidget* area) : area_(area) {}

    // The picture area's top-left corner in the window, which the reported rectangles are relative to.
    void SetAreaOrigin(QPoint origin) { origin_ = origin; }

    void InvalidateRect(const ERect& r) override
    {
        dirty_ += QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top).translated(-origin_);
    }

    // Paints what the last step changed, before any other event is handled.
    void RepaintChanged()
    {
        if (!dirty_.isEmpty())
            area_->repaint(dirty_);
        dirty_ = QRegion();
    }

private:
    QWidget* area_;
    QPoint origin_;
    QRegion dirty_;
};

ERect ToERect(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

constexpr int kSlideEffectStep = 4;

}  // namespace

void TMainForm::ToolSlideActionExecute()
{
    // The action has toggled its check mark before it calls here. Pressed while a show runs, the new mark
    // is all there is to do: unticked, the running show ends at its next check; ticked again, it goes on.
    if (slideShowRunning_)
        return;
    UseEffects = false;
    if (!ToolSlideAction->isChecked())
        return;

    // Closing the window may destroy it while the show handles events; from then on nothing of it is touched.
    const QPointer<TMainForm> alive(this);
    slideShowRunning_ = true;

    const std::vector<int> effects = SelectedEffects(Settings.Effects);
    UseEffects = !effects.empty();
    QImage work;  // the incoming picture during a transition
    SeedEffectRandom(uint32_t(QDateTime::currentMSecsSinceEpoch()));
    int steps = 0;

    while (ToolSlideAction->isChecked()) {
        // The left button held on the picture (dragging it, for one) keeps the current picture on screen.
        const bool paused = leftButtonDown_;
        if (!paused) {
            if (UseEffects) {
                const int pick = std::clamp(EffectRandom().Random(int(effects.size())), 0, int(effects.size()) - 1);
                EffectNumber = uint8_t(effects[size_t(pick)]);
                TransitionPending = true;  // the next picture is not painted before its transition
            }
            SlideToNextPicture();
            if (!alive)
                return;
            if (UseEffects && !RunSlideTransition(work))
                return;
            ++steps;
            // Without repeat every entry is shown once; the delay below then ends at its first check.
            if (!Settings.Repeat && steps >= filePanel_->Count())
                ToolSlideAction->setChecked(false);
        }
        if (!SlideDelay(paused))
            return;
    }

    work = QImage();
    if (ViewBitmap.format() == QImage::Format_RGB888)
        ViewBitmap.convertTo(QImage::Format_RGB32);  // the format RenderViewBitmap gives, painted fastest
    TransitionPending = false;
    slideShowRunning_ = false;
    PaintNow();
}

void TMainForm::SlideToNextPicture()
{
    switch (Settings.SlideShowType) {
    case 1:
        BrowsePrevious();
        break;
    case 2: {
        // Any entry, the current one included.
        const int n = filePanel_->Count();
        if (n <= 0)
            break;
        filePanel_->SetItemIndex(std::clamp(EffectRandom().Random(n), 0, n - 1));
        LoadSelected();
        break;
    }
    default:
        BrowseNext();
        break;
    }
}

bool TMainForm::RunSlideTransition(QImage& work)
{
    const QPointer<TMainForm> alive(this);
    ViewChanged = false;
    work = ViewBitmap;  // the new picture as rendered for display
    ViewBitmap.fill(WindowColor());
    TransitionPending = false;
    if (work.isNull())
        return true;  // nothing rendered (a failed load): there is nothing to bring in

    TSlideControl control(pictureArea_);
    const uint8_t code = uint8_t(EffectNumber + 1);
    bool offArea = false;
    for (int progress = 0; progress <= 100; progress += kSlideEffectStep) {
        // The effects work on 24-bit rows; once converted, both stay so for the rest of the transition.
        if (work.format() != QImage::Format_RGB888)
            work.convertTo(QImage::Format_RGB888);
        if (ViewBitmap.format() != QImage::Format_RGB888)
            ViewBitmap.convertTo(QImage::Format_RGB888);
        if (work.isNull() || ViewBitmap.size() != work.size())
            break;  // out of memory, or the view was replaced without telling: nothing safe to draw into

        const QRect view = ViewRect();
        const int x = OffsetX + view.left();
        const int y = OffsetY + view.top();
        // The effects take the position as 16 bits without sign: a picture dragged above or left of the
        // area reports nothing, so it is painted whole after the last step.
        offArea = offArea || x < 0 || y < 0;
        control.SetAreaOrigin(view.topLeft());
        DrawEffectStep(&control, code, TEffectBitmap::Of(work), TEffectBitmap::Of(ViewBitmap), uint16_t(x),
                       uint16_t(y), uint8_t(progress), kSlideEffectStep, ToERect(view));
        control.RepaintChanged();

        QApplication::processEvents();
        if (!alive)
            return false;
        // A zoom, a load, a page or a turn rendered the view again: this transition is over.
        if (ViewChanged)
            return true;
        if (!ToolSlideAction->isChecked()) {
            ViewBitmap = work;  // stopped half way: the new picture shows whole
            pictureArea_->update();
            return true;
        }
    }
    if (offArea)
        pictureArea_->update();
    return true;
}

bool TMainForm::SlideDelay(bool paused)
{
    const QPointer<TMainForm> alive(this);
    const int64_t delay = int64_t(std::max(Settings.Interval, 0)) * 1000;
    QElapsedTimer clock;
    clock.start();
    // Waiting for the next event rather than polling without pause keeps the processor free; the
    // timer wakes the wait when the interval is up. Paused with no interval, only an event (the
    // button's release, the command) can change anything.
    QTimer wake;
    wake.setSingleShot(true);
    for (;;) {
        const int64_t left = delay - clock.elapsed();
        if (left > 0) {
            wake.start(int(std::min<int64_t>(left, INT_MAX)));
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else if (paused && delay == 0) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else {
            QApplication::processEvents();
        }
        if (!alive)
            return false;
        if (!ToolSlideAction->isChecked() || clock.elapsed() >= delay)
            return true;
    }
}

}  // namespace vantoric
