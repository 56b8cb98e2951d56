// The window's view under a real display (bench/run-window.sh runs it under Xvfb):
//
//   vantoric-window-bench open FILE [RUNS]   time from the start of a load to the end of the first paint of
//                                            the picture fitted into the area (best fit on), median of RUNS
//                                            (default 5) loads into a fresh window each
//   vantoric-window-bench pan FILE [RUNS]    the picture at 139 %, an arrow key pressed RUNS times (default 10,
//                                            alternating right and left): the time from the key press until its
//                                            first step is drawn, and until the whole 200-pixel pan has reached
//                                            the display (median and slowest)
//   vantoric-window-bench shot FILE OUT      screenshots of the window: OUT-quick.png (the reduced decode),
//                                            OUT-fitted.png, OUT-zoomed.png (139 %), OUT-panned.png (after
//                                            two presses of the right arrow key)
//
// The window has a 1200 x 900 picture area. Settings go to $XDG_CONFIG_HOME, which the script points
// at a temporary folder.

#include "app/MainForm.h"
#include "app/ViewMath.h"

#include "codecs/Formats.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vantoric;

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::unique_ptr<TMainForm> NewWindow()
{
    auto form = std::make_unique<TMainForm>();
    form->show();
    QApplication::processEvents();
    const QSize extra = form->size() - form->PictureArea()->size();
    form->resize(1200 + extra.width(), 900 + extra.height());
    QApplication::processEvents();
    return form;
}

// Waits until the display has drawn everything sent so far.
void Settle()
{
    QApplication::processEvents();
    QApplication::sync();
}

void PressKey(QWidget* target, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

int Open(const QString& file, int runs)
{
    std::vector<double> times, whole;
    for (int run = 0; run < runs; ++run) {
        auto form = NewWindow();
        if (!form->ViewAutoFitAction->isChecked())
            form->ViewAutoFitAction->trigger();
        Settle();
        QElapsedTimer timer;
        timer.start();
        form->LoadFile(file);  // the fitted view is painted before the load returns
        Settle();
        times.push_back(timer.nsecsElapsed() / 1e6);
        // The whole picture swaps in from the background when it is ready.
        while (form->FullPictureLoading())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        Settle();
        whole.push_back(timer.nsecsElapsed() / 1e6);
        if (!form->Picture.Graphic())
            return 1;
        form->ViewAutoFitAction->trigger();  // leave the setting as found
    }
    std::printf("open-to-fitted-paint median %.1f ms (runs:", Median(times));
    for (double t : times)
        std::printf(" %.1f", t);
    std::printf("); whole picture in and repainted: median %.1f ms\n", Median(whole));
    return 0;
}

// Records when each paint of the picture area starts.
class PaintClock : public QObject {
public:
    explicit PaintClock(const QElapsedTimer& timer) : timer_(timer) {}
    std::vector<double> starts;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            starts.push_back(timer_.nsecsElapsed() / 1e6);
        return false;
    }

private:
    const QElapsedTimer& timer_;
};

int Pan(const QString& file, int runs)
{
    auto form = NewWindow();
    if (form->ViewAutoFitAction->isChecked())
        form->ViewAutoFitAction->trigger();
    form->LoadFile(file);
    form->WaitForFullPicture();
    if (!form->Picture.Graphic())
        return 1;
    form->ViewOriginSizeAction->trigger();
    form->ViewZoomOutAction->trigger();  // "&More": 139 %
    Settle();
    QElapsedTimer timer;
    PaintClock clock(timer);
    form->PictureArea()->installEventFilter(&clock);
    std::vector<double> whole, first, steps;
    for (int run = 0; run < runs; ++run) {
        clock.starts.clear();
        timer.start();
        PressKey(form->PictureArea(), run % 2 ? Qt::Key_Left : Qt::Key_Right);
        Settle();
        whole.push_back(timer.nsecsElapsed() / 1e6);
        // The first step is on screen when the second one starts (or, alone, when all is done).
        first.push_back(clock.starts.size() > 1 ? clock.starts[1] : whole.back());
        steps.push_back(double(clock.starts.size()));
    }
    std::printf("pan at %d%% (%dx%d view, %s): first repaint median %.1f ms; whole 200-pixel pan median %.1f ms, "
                "slowest %.1f ms, %.0f steps drawn (median)\n",
                ZoomPercent(form->Zoom), form->ViewWidth, form->ViewHeight,
                form->ViewBitmapValid ? "kept bitmap" : "painted from the picture", Median(first), Median(whole),
                *std::max_element(whole.begin(), whole.end()), Median(steps));
    return 0;
}

int Shots(const QString& file, const QString& out)
{
    auto form = NewWindow();
    if (!form->ViewAutoFitAction->isChecked())
        form->ViewAutoFitAction->trigger();
    const auto shoot = [&](const char* name) {
        Settle();
        form->screen()->grabWindow(form->winId()).save(out + QLatin1String(name));
    };
    form->LoadFile(file);
    shoot("-quick.png");  // the reduced decode, while the whole picture loads
    form->WaitForFullPicture();
    shoot("-fitted.png");
    form->ViewAutoFitAction->trigger();
    form->ViewOriginSizeAction->trigger();
    form->ViewZoomOutAction->trigger();
    shoot("-zoomed.png");
    PressKey(form->PictureArea(), Qt::Key_Right);
    PressKey(form->PictureArea(), Qt::Key_Right);
    shoot("-panned.png");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    RegisterFormats();
    const QStringList args = app.arguments();
    const QString mode = args.value(1), file = args.value(2);
    if (mode == QLatin1String("open"))
        return Open(file, args.size() > 3 ? std::max(1, args[3].toInt()) : 5);
    if (mode == QLatin1String("pan"))
        return Pan(file, args.size() > 3 ? std::max(1, args[3].toInt()) : 10);
    if (mode == QLatin1String("shot") && args.size() > 3)
        return Shots(file, args[3]);
    std::fprintf(stderr, "usage: vantoric-window-bench open|pan FILE [RUNS] | shot FILE OUT\n");
    return 2;
}
