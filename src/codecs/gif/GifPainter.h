#pragma once
// TGIFPainter: plays an animated GIF into an off-screen bitmap of its logical screen, frame after
// frame, with each frame's delay and disposal method and the file's loop count. It is a plain state
// machine: it owns no timer and no thread, the caller gives it the time in milliseconds and calls
// Advance when NextDue says the next frame is due. TGIFPainterTimer drives one with a single-shot
// QTimer on the thread it lives on, which is how the window plays a GIF.
//
// Timing: one delay unit lasts 12 ms; a frame without a delay, or with delay 0, lasts 10 units and a
// shorter delay than 3 counts as 3. Each wait is the previous frame's delay less half of what the wait
// before it overran, scaled by the speed in percent. Frames are composed on a composing buffer when
// the file has frames that restore to the background (2) or to the previous state (3); a restored
// background is what the bitmap showed when the painter started (the backdrop).

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <functional>

namespace vantoric {

class TGIFImage;
class TGIFFrame;
class TGIFGraphicControlExtension;

class TGIFPainter {
public:
    using Notify = std::function<void(TGIFPainter&)>;

    // Draw options, a set of bits; the program's pictures use kDefaultOptions.
    enum Option : unsigned {
        goOwnThread = 1u << 0,      // timing of a painter running on its own (no delay cap, loop 0 endless)
        goTransparent = 1u << 1,    // leave out the transparent colour of transparent frames
        goAnimate = 1u << 2,        // otherwise only the first frame is drawn
        goLoop = 1u << 3,           // loop as the file asks (otherwise one pass)
        goLoopForever = 1u << 4,    // loop endlessly whatever the file asks
    };
    static constexpr unsigned kDefaultOptions = 0x060F;
    // One unit of a frame's delay, in milliseconds.
    static constexpr int kDelayUnit = 12;

    // gif stays owned by the caller, must outlive the painter and must not change while it paints.
    // backdrop: what the target showed when the painter started (the window passes its window colour);
    // windowColor: the background colour for clearing when the file has no global colour table.
    TGIFPainter(const TGIFImage& gif, QRgb backdrop, QRgb windowColor, unsigned options = kDefaultOptions,
                int speed = 100);
    TGIFPainter(const TGIFPainter&) = delete;
    TGIFPainter& operator=(const TGIFPainter&) = delete;

    // Notifications, called from within Start, Advance, Resume, Wake and Stop. They may suspend,
    // resume, wake, stop or seek the painter, but must not destroy it.
    Notify OnStartPaint;
    Notify OnPaint;        // before each frame is drawn; an active image set here is the frame drawn
    Notify OnAfterPaint;   // after each frame; an active image set here is the next frame drawn
    Notify OnLoop;         // at the start of each pass after the first
    Notify OnEndPaint;
    // Every change of Bitmap(), after the drawing and before OnAfterPaint.
    std::function<void()> OnBitmapChanged;

    // Start notification; with goOwnThread the first frame is drawn at once, otherwise one unit later.
    // Does nothing when the painter has already started.
    void Start(qint64 now);
    // Runs every step due at `now` (frames, notifications, the end); returns when the next step waits.
    void Advance(qint64 now);
    // When the next step is due (absolute ms); -1 when the painter waits until it is woken (speed <= 0),
    // is suspended, has not started or has ended.
    qint64 NextDue() const;

    // Time runs on while the painter is suspended, as a timed wait would. Resume runs the step that was
    // due at once when its time has passed, and then counts the next wait from now, so a pause does
    // not count as an overrun; otherwise the step comes at its due time.
    void Suspend();
    void Resume(qint64 now);
    bool Suspended() const { return suspended_; }
    // Ends the painter: active image -1, end notification. A painter stopped before it started
    // ends without notifications.
    void Stop();
    // The wake-up: ends the current wait at once and counts the next one from now.
    void Wake(qint64 now);

    bool Running() const { return state_ == State::Running; }
    // The frame being painted or due next; -1 when not painting.
    int ActiveImage() const { return active_; }
    // Ignored outside 0 .. frame count - 1 and while the painter does not run.
    void SetActiveImage(int index);
    // The off-screen bitmap: the logical screen's size, ARGB32_Premultiplied, the backdrop where no
    // frame has drawn.
    const QImage& Bitmap() const { return bitmap_; }
    // Passes started so far.
    int Passes() const { return passes_; }
    int Speed() const { return speed_; }
    unsigned Options() const { return options_; }

    // Windows' MulDiv: a * b / c rounded to the nearest, halves away from zero; -1 when c is 0 or the
    // result does not fit 32 bits.
    static int MulDiv(qint64 a, qint64 b, qint64 c);

private:
    enum class State { NotStarted, Running, Ended };

    bool Has(unsigned option) const { return (options_ & option) != 0; }
    void RunDue(qint64 now);
    void Step(qint64 now);
    void StartPass(qint64 now, bool first);
    void EndPass(qint64 now);
    void NextFrame(qint64 now);
    void ScheduleWait(qint64 now);
    void End();
    void Abort();
    bool Call(const Notify& notify);
    // Draws frame `index` by its disposal method, leaving out the colour `transparent` (-1: none);
    // false when nothing was drawn.
    bool Compose(int index, int disposal, int transparent);

    const TGIFImage& gif_;
    const QRgb backdrop_;
    const QRgb windowColor_;
    const unsigned options_;
    const int speed_;

    QImage bitmap_;
    QImage composing_;     // exist only when a frame restores to the background or the previous state
    QImage frameBuffer_;
    QImage background_;    // the backdrop, when a frame restores to the background and transparency is on
    QRgb backgroundColor_ = 0;

    State state_ = State::NotStarted;
    bool suspended_ = false;
    bool stepping_ = false;      // inside a step: nested calls only set flags
    bool wakePending_ = false;   // woken inside a step: the next wait ends at once
    bool waitForever_ = false;   // speed <= 0: waiting until woken
    int active_ = -1;
    int remaining_ = 1;          // passes left; counts down when positive
    bool endless_ = false;
    int restartFrame_ = 0;
    bool loopSeen_ = false;
    int previousDisposal_ = 1;
    int delayUnits_ = 10;        // the delay of the frame drawn last, for the next wait
    bool drewInPass_ = false;
    int passes_ = 0;
    qint64 lastTick_ = 0;
    qint64 lastWait_ = 0;
    qint64 due_ = 0;
};

// Drives a painter with a single-shot QTimer on the thread it lives on, with the program's draw
// options and speed 100; the window owns one per animated GIF it shows. Destroying it stops the timer
// without notifications.
class TGIFPainterTimer : public QObject {
public:
    TGIFPainterTimer(const TGIFImage& gif, QRgb backdrop, QRgb windowColor, QObject* parent = nullptr);
    ~TGIFPainterTimer() override;

    TGIFPainter& Painter() { return painter_; }
    const TGIFPainter& Painter() const { return painter_; }

    void Start();
    void Suspend();
    void Resume();
    void Stop();
    bool Suspended() const { return painter_.Suspended(); }

    // Every change of the off-screen bitmap (the window repaints).
    std::function<void()> OnBitmapChanged;

private:
    qint64 Now() const { return clock_.elapsed(); }
    void Tick();
    void Schedule();
    // Runs one call into the painter; a failure in a notification ends the painter and is logged,
    // since it cannot pass through the event loop.
    void Guarded(const std::function<void()>& call);

    TGIFPainter painter_;
    QTimer timer_;
    QElapsedTimer clock_;
};

}  // namespace vantoric
