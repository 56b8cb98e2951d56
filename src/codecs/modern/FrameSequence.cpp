/*
 * Keeps every decoded frame and shows one at a time through the TDibGraphic raster and alpha
 * channel. SetFrames and SetFrameIndex both go through Show, which copies the chosen frame in and
 * announces the change. The single-shot timer calls Step, which is started again after each step
 * with the new frame's delay.
 */
#include "codecs/modern/FrameSequence.h"

#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QTimer>

#include <algorithm>

namespace vantoric {

namespace {

constexpr int kDefaultDelayMs = 100;

}  // namespace

TFrameSequence::TFrameSequence() : timer_(std::make_unique<QTimer>())
{
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Step(); });
}

TFrameSequence::~TFrameSequence()
{
    timer_.reset();  // no tick may arrive while the rest goes
}

void TFrameSequence::Assign(const TGraphic* source)
{
    // A sequence copies its frames and index before the base copies the raster. Assigning a
    // sequence to itself skips this branch and falls through to the base alone.
    if (const auto* sequence = dynamic_cast<const TFrameSequence*>(source); sequence && sequence != this) {
        timer_->stop();
        frames_ = sequence->frames_;
        index_ = sequence->index_;
        TDibGraphic::Assign(source);
        return;
    }
    if (source != this) {
        timer_->stop();
        frames_.clear();
        index_ = 0;
    }
    TDibGraphic::Assign(source);
}

void TFrameSequence::SetFrames(std::vector<TSequenceFrame> frames)
{
    timer_->stop();
    frames_ = std::move(frames);
    // Set to -1 so that Show(0) is not skipped as the frame already shown. With no frames it stays
    // -1.
    index_ = -1;
    Show(0);
}

void TFrameSequence::CheckSequenceLimit(int64_t width, int64_t height, int64_t frames, const QString& formatName)
{
    CheckPixelLimit(width, height, formatName);
    // The max keeps a count of 0 at one frame. For example, 30 frames of 1000 x 1000 are checked
    // as 1000 x 30000.
    CheckPixelLimit(width, height * std::max<int64_t>(1, frames), formatName);
}

void TFrameSequence::SetFrameIndex(int index)
{
    if (index < 0 || index >= FrameCount())
        throw EInvalidGraphicOperation(QStringLiteral("Frame index %1 is out of range").arg(index));
    Show(index);
}

void TFrameSequence::Show(int index)
{
    if (index == index_ || frames_.empty())
        return;
    index_ = index;
    const TSequenceFrame& frame = frames_[size_t(index)];
    SetRaster(frame.raster, pfTrueColor);
    SetAlphaChannel(frame.alpha);
    Changed();
}

int TFrameSequence::FrameDelay(int frame) const
{
    if (frame < 0 || size_t(frame) >= frames_.size())
        return kDefaultDelayMs;
    const int delay = frames_[size_t(frame)].delayMs;
    return delay > 0 ? delay : kDefaultDelayMs;
}

bool TFrameSequence::Animated() const
{
    return timer_->isActive();
}

void TFrameSequence::SetAnimated(bool animated)
{
    if (animated && frames_.size() > 1)
        timer_->start(FrameDelay(index_));
    else
        timer_->stop();
}

void TFrameSequence::Step()
{
    if (frames_.size() < 2)
        return;
    // Wraps round: with 3 frames, frame 2 is followed by frame 0. The timer is started again
    // because it fires only once.
    Show((index_ + 1) % int(frames_.size()));
    timer_->start(FrameDelay(index_));
}

}  // namespace vantoric
