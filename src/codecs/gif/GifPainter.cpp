#include "codecs/gif/GifPainter.h"

#include "codecs/gif/GifImage.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

namespace vantoric {

namespace {

constexpr int kDefaultDelay = 10;       // units, for a frame without a delay
constexpr int kMinimumDelay = 3;
constexpr int kMaximumCallerDelay = 1000;

// The last graphic control extension of a frame: walking the extensions, each one sets the disposal
// method, so the last one counts.
const TGIFGraphicControlExtension* ControlOf(const TGIFFrame& frame)
{
    const TGIFGraphicControlExtension* control = nullptr;
    for (const auto& e : frame.extensions)
        if (e->Kind() == TGIFExtensionKind::GraphicControl)
            control = static_cast<const TGIFGraphicControlExtension*>(e.get());
    return control;
}

int DisposalOf(const TGIFGraphicControlExtension* control)
{
    return control ? control->disposal : dmNoDisposal;
}

void CopyPixels(const QImage& from, QImage& to)
{
    std::memcpy(to.bits(), from.constBits(), size_t(from.sizeInBytes()));
}

void CopyArea(const QImage& from, QImage& to, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memcpy(to.scanLine(y) + size_t(area.left()) * 4, from.constScanLine(y) + size_t(area.left()) * 4,
                    size_t(area.width()) * 4);
}

void FillArea(QImage& image, const QRect& area, QRgb colour)
{
    const QRgb premultiplied = qPremultiply(colour);
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)) + area.left(), area.width(), premultiplied);
}

// Marks the painter as inside a step for as long as it lives.
class SteppingScope {
public:
    explicit SteppingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~SteppingScope() { flag_ = false; }
    SteppingScope(const SteppingScope&) = delete;
    SteppingScope& operator=(const SteppingScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

int TGIFPainter::MulDiv(qint64 a, qint64 b, qint64 c)
{
    if (c == 0)
        return -1;
    const qint64 product = a * b;
    const bool negative = (product < 0) != (c < 0);
    const qint64 divisor = c < 0 ? -c : c;
    const qint64 quotient = ((product < 0 ? -product : product) + divisor / 2) / divisor;
    if (quotient > INT_MAX)
        return -1;
    return int(negative ? -quotient : quotient);
}

TGIFPainter::TGIFPainter(const TGIFImage& gif, QRgb backdrop, QRgb windowColor, unsigned options, int speed)
    : gif_(gif), backdrop_(backdrop), windowColor_(windowColor), options_(options), speed_(speed)
{
    bitmap_ = QImage(std::max(0, gif.Width()), std::max(0, gif.Height()), QImage::Format_ARGB32_Premultiplied);
    bitmap_.fill(QColor::fromRgba(backdrop_));

    bool restoresBackground = false, restoresAny = false;
    for (int i = 0; i < gif.FrameCount(); ++i) {
        const int disposal = DisposalOf(ControlOf(gif.Frame(i)));
        restoresBackground = restoresBackground || disposal == dmBackground;
        restoresAny = restoresAny || disposal == dmBackground || disposal == dmPrevious;
    }
    if (restoresAny && !bitmap_.isNull()) {
        composing_ = bitmap_.copy();
        frameBuffer_ = QImage(bitmap_.size(), bitmap_.format());
        if (restoresBackground && Has(goTransparent))
            background_ = bitmap_.copy();
    }

    // Without a global colour table the file's background index means nothing: the window's colour.
    const GifColorTable& global = gif.GlobalColorTable();
    if (global.empty())
        backgroundColor_ = windowColor_;
    else if (size_t(gif.BackgroundIndex()) < global.size())
        backgroundColor_ = global[size_t(gif.BackgroundIndex())] | 0xFF000000u;
    else
        backgroundColor_ = qRgb(0, 0, 0);  // as a pixel index beyond its table is drawn
}

void TGIFPainter::Start(qint64 now)
{
    if (state_ != State::NotStarted)
        return;
    state_ = State::Running;
    try {
        {
            SteppingScope scope(stepping_);
            if (!Call(OnStartPaint))
                return;
            remaining_ = 1;
            endless_ = false;
            restartFrame_ = 0;
            loopSeen_ = false;
            previousDisposal_ = dmNoDisposal;
            lastTick_ = now;
            lastWait_ = 0;
            StartPass(now, true);
        }
        RunDue(now);
    } catch (...) {
        Abort();
        throw;
    }
}

void TGIFPainter::Advance(qint64 now)
{
    RunDue(now);
}

qint64 TGIFPainter::NextDue() const
{
    if (state_ != State::Running || suspended_ || waitForever_)
        return -1;
    return due_;
}

void TGIFPainter::Suspend()
{
    if (state_ == State::Running)
        suspended_ = true;
}

void TGIFPainter::Resume(qint64 now)
{
    if (!suspended_)
        return;
    suspended_ = false;
    if (state_ != State::Running || stepping_)
        return;
    if (!waitForever_ && due_ <= now) {
        // The wait ran out while the painter was suspended: the due step runs now, and the pause is not
        // counted as an overrun of the next wait.
        lastTick_ = now;
        lastWait_ = 0;
        due_ = now;
    }
    RunDue(now);
}

void TGIFPainter::Stop()
{
    if (state_ == State::NotStarted)
        state_ = State::Ended;
    else if (state_ == State::Running)
        End();
}

void TGIFPainter::Wake(qint64 now)
{
    if (state_ != State::Running)
        return;
    if (stepping_) {
        // Called from a notification: the wait that follows this step ends at once.
        wakePending_ = true;
        return;
    }
    lastTick_ = now;
    lastWait_ = 0;
    due_ = now;
    waitForever_ = false;
    RunDue(now);
}

void TGIFPainter::SetActiveImage(int index)
{
    if (state_ == State::Running && index >= 0 && index < gif_.FrameCount())
        active_ = index;
}

void TGIFPainter::RunDue(qint64 now)
{
    if (stepping_)
        return;
    try {
        while (state_ == State::Running && !suspended_ && !waitForever_ && due_ <= now)
            Step(now);
    } catch (...) {
        Abort();
        throw;
    }
}

bool TGIFPainter::Call(const Notify& notify)
{
    if (notify)
        notify(*this);
    return state_ == State::Running;
}

// One frame: the before-frame notification, the frame's extensions, the drawing, the after-frame
// notification, then the wait for the next frame or the end of the pass.
void TGIFPainter::Step(qint64 now)
{
    SteppingScope scope(stepping_);
    if (!Call(OnPaint))
        return;
    const int index = active_;
    const TGIFFrame& frame = gif_.Frame(index);
    const TGIFGraphicControlExtension* control = nullptr;
    for (const auto& e : frame.extensions) {
        if (e->Kind() == TGIFExtensionKind::Loop && !loopSeen_) {
            // The first looping block of the run decides the passes and where each pass starts.
            loopSeen_ = true;
            remaining_ = static_cast<const TGIFAppExtNSLoop&>(*e).loops;
            restartFrame_ = index;
            endless_ = (remaining_ == 0 && Has(goOwnThread)) || Has(goLoopForever);
        } else if (e->Kind() == TGIFExtensionKind::GraphicControl) {
            control = static_cast<const TGIFGraphicControlExtension*>(e.get());
        }
    }
    const int disposal = DisposalOf(control);
    const int transparent = control && control->transparent && Has(goTransparent) ? control->transparentIndex : -1;
    const bool drawn = Compose(index, disposal, transparent);
    drewInPass_ = true;
    previousDisposal_ = disposal;

    int delay = control ? control->delay : 0;
    if (delay == 0)
        delay = kDefaultDelay;
    else if (delay < kMinimumDelay)
        delay = kMinimumDelay;
    else if (!Has(goOwnThread))
        delay = std::min(delay, kMaximumCallerDelay);
    delayUnits_ = delay;

    if (drawn && OnBitmapChanged) {
        OnBitmapChanged();
        if (state_ != State::Running)
            return;
    }
    const int before = active_;
    if (!Call(OnAfterPaint))
        return;
    if (active_ == before)
        ++active_;
    NextFrame(now);
}

void TGIFPainter::NextFrame(qint64 now)
{
    if (Has(goAnimate) && active_ >= 0 && active_ < gif_.FrameCount() && !gif_.Frame(active_).Empty())
        ScheduleWait(now);
    else
        EndPass(now);
}

void TGIFPainter::StartPass(qint64 now, bool first)
{
    active_ = restartFrame_;
    ++passes_;
    drewInPass_ = false;
    if (!first && !Call(OnLoop))
        return;
    if (active_ < 0 || active_ >= gif_.FrameCount() || gif_.Frame(active_).Empty()) {
        EndPass(now);
        return;
    }
    if (!first)
        ScheduleWait(now);
    else if (Has(goOwnThread))
        due_ = now;
    else
        due_ = now + kDelayUnit;
}

void TGIFPainter::EndPass(qint64 now)
{
    if (remaining_ > 0)
        --remaining_;
    // A pass that drew nothing (its first frame is empty) would only repeat itself.
    const bool again =
        Has(goAnimate) && Has(goLoop) && (endless_ || Has(goLoopForever) || remaining_ != 0) && drewInPass_;
    if (again)
        StartPass(now, false);
    else
        End();
}

void TGIFPainter::ScheduleWait(qint64 now)
{
    if (speed_ > 0) {
        // The previous frame's delay, less half of what the wait before it overran.
        const qint64 overrun = now - lastTick_ - lastWait_;
        const int wait = MulDiv(qint64(delayUnits_) * kDelayUnit - overrun / 2, 100, speed_);
        lastWait_ = wait;
        lastTick_ = now;
        due_ = now + std::max(wait, Has(goOwnThread) ? 0 : 1);
        waitForever_ = false;
    } else if (Has(goOwnThread)) {
        waitForever_ = true;
    } else {
        lastWait_ = qint64(kMaximumCallerDelay) * kDelayUnit;
        lastTick_ = now;
        due_ = now + lastWait_;
        waitForever_ = false;
    }
    if (wakePending_) {
        wakePending_ = false;
        lastTick_ = now;
        lastWait_ = 0;
        due_ = now;
        waitForever_ = false;
    }
}

void TGIFPainter::End()
{
    Abort();
    if (OnEndPaint)
        OnEndPaint(*this);
}

// Ends the painter without the end notification (a failure inside a notification); End adds it.
void TGIFPainter::Abort()
{
    state_ = State::Ended;
    active_ = -1;
    suspended_ = false;
    waitForever_ = false;
    wakePending_ = false;
}

bool TGIFPainter::Compose(int index, int disposal, int transparent)
{
    if (composing_.isNull()) {
        gif_.DrawFrame(bitmap_, index, transparent);
        return true;
    }
    switch (disposal) {
    case dmNone:
    case dmNoDisposal:
        gif_.DrawFrame(composing_, index, transparent);
        CopyPixels(composing_, bitmap_);
        return true;
    case dmBackground: {
        gif_.DrawFrame(composing_, index, transparent);
        CopyPixels(composing_, bitmap_);
        const QRect area = gif_.Frame(index).Rect() & composing_.rect();
        if (area.isEmpty())
            return true;
        if (Has(goTransparent))
            CopyArea(background_, composing_, area);
        else
            FillArea(composing_, area, backgroundColor_);
        return true;
    }
    case dmPrevious:
        // After a frame that was left in place the bitmap equals the composing buffer, so the frame
        // goes straight onto the bitmap; otherwise the bitmap may still show a frame the composing
        // buffer has already disposed of, and the frame is drawn over the composing buffer's copy.
        if (previousDisposal_ == dmNone || previousDisposal_ == dmNoDisposal) {
            gif_.DrawFrame(bitmap_, index, transparent);
        } else {
            CopyPixels(composing_, frameBuffer_);
            gif_.DrawFrame(frameBuffer_, index, transparent);
            CopyPixels(frameBuffer_, bitmap_);
        }
        return true;
    default:
        return false;  // undefined disposal methods draw nothing
    }
}

// --- the timer driver ---

TGIFPainterTimer::TGIFPainterTimer(const TGIFImage& gif, QRgb backdrop, QRgb windowColor, QObject* parent)
    : QObject(parent), painter_(gif, backdrop, windowColor)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    painter_.OnBitmapChanged = [this] {
        if (OnBitmapChanged)
            OnBitmapChanged();
    };
    clock_.start();
}

TGIFPainterTimer::~TGIFPainterTimer()
{
    timer_.stop();
}

void TGIFPainterTimer::Start()
{
    Guarded([this] { painter_.Start(Now()); });
}

void TGIFPainterTimer::Suspend()
{
    painter_.Suspend();
    Schedule();
}

void TGIFPainterTimer::Resume()
{
    Guarded([this] { painter_.Resume(Now()); });
}

void TGIFPainterTimer::Stop()
{
    timer_.stop();
    Guarded([this] { painter_.Stop(); });
}

void TGIFPainterTimer::Tick()
{
    Guarded([this] { painter_.Advance(Now()); });
}

void TGIFPainterTimer::Guarded(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
    Schedule();
}

void TGIFPainterTimer::Schedule()
{
    const qint64 due = painter_.NextDue();
    if (due < 0) {
        timer_.stop();
        return;
    }
    timer_.start(int(std::clamp<qint64>(due - Now(), 0, INT_MAX)));
}

}  // namespace vantoric
