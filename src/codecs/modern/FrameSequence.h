#pragma once
// TFrameSequence: a library raster that holds every frame of an animation decoded at load, each a
// whole picture of the canvas's size with its alpha channel and the time it stays. The raster and
// alpha channel of TDibGraphic are the frame shown, so a writer or "Save current frame as" takes
// that frame like any still picture. With more than one frame it is a clip for the window
// (TGraphicKind::Clip): its own single-shot timer steps through the frames while Animated is on,
// announcing each new frame as a change. The animated WebP and AVIF readers derive from it; a
// still file gives one frame and a still picture.

#include "graphics/DibGraphic.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class QTimer;

namespace vantoric {

struct TSequenceFrame {
    Raster raster;               // 24 bits, the whole canvas
    std::vector<uint8_t> alpha;  // width * height bytes; empty when the frame is opaque
    int delayMs = 0;             // how long the frame stays
};

class TFrameSequence : public TDibGraphic {
public:
    TFrameSequence();
    ~TFrameSequence() override;

    // Another sequence: every frame, the frame shown and the delays. Any other picture: as
    // TDibGraphic (one frame).
    void Assign(const TGraphic* source) override;

    TGraphicKind Kind() const override { return frames_.size() > 1 ? TGraphicKind::Clip : TGraphicKind::Still; }
    int FrameCount() const override { return std::max(1, int(frames_.size())); }
    int FrameIndex() const override { return index_; }
    // Shows frame index (from 0); an index outside the frames throws EInvalidGraphicOperation.
    void SetFrameIndex(int index) override;

    // How long frame n stays, in milliseconds; a delay the file gives as 0 counts as 100 ms, as
    // browsers and the decoding tools show it.
    int FrameDelay(int frame) const;
    const TSequenceFrame& Frame(int frame) const { return frames_.at(size_t(frame)); }

    bool Animated() const;
    // Starts or stops the frame timer; starting a still picture does nothing.
    void SetAnimated(bool animated);

protected:
    // Takes the decoded frames and shows the first; stops the timer.
    void SetFrames(std::vector<TSequenceFrame> frames);
    // Checks a canvas of width x height with frames frames against the pixel limit, the frames
    // together counting as one picture of width x (height * frames), since all are kept decoded.
    static void CheckSequenceLimit(int64_t width, int64_t height, int64_t frames, const QString& formatName);

private:
    void Show(int index);
    void Step();

    std::unique_ptr<QTimer> timer_;
    std::vector<TSequenceFrame> frames_;
    int index_ = 0;
};

}  // namespace vantoric
