#pragma once
// TAVIGraphic: the video stream of an AVI clip ("Audio/Video Interleave Files") as a picture with many
// frames. It shows one frame at a time, moves to any frame, and plays the frames with its own timer at
// the clip's rate. Demuxing and decoding go through FFmpeg (any codec libavcodec decodes); the stream's
// header values (rate, scale, start, length, frame rectangle) are read from the file itself, as stored.
// Audio streams are ignored; there is no writer here (the animation export writes clips).

#include "platform/Graphic.h"

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <cstdint>
#include <memory>

class QIODevice;
class QTimer;

namespace vantoric {

struct FormatDescriptor;

// The first video stream's header ("strh") as stored in the file; fields missing from a short header
// are 0.
struct TAviStreamInfo {
    uint32_t type = 0, handler = 0, flags = 0, priority = 0, initialFrames = 0;  // type 'vids' as FOURCC
    uint32_t scale = 0, rate = 0, start = 0, length = 0, suggestedBufferSize = 0, quality = 0, sampleSize = 0;
    // rcFrame as stored (signed 16-bit fields): frame.left(), top(), right() and bottom() return them
    // unchanged, so the clip is right() - left() pixels wide (not QRect::width()).
    QRect frame;
    uint32_t language = 0;
};

// Milliseconds per frame: scale * 1000 / rate rounded to the nearest integer; scale / 10 when rate is 0.
uint32_t AviFramePeriod(uint32_t scale, uint32_t rate);
// The playback timer's next interval after a step that took elapsedMs: what is left of the period when
// the step was shorter than it; otherwise the period itself, or currentInterval when the period is 0.
int AviNextInterval(uint32_t period, int64_t elapsedMs, int currentInterval);

class TAVIGraphic : public TGraphic {
public:
    TAVIGraphic();
    ~TAVIGraphic() override;

    static const TGraphicClass& StaticClass();  // "TAVIGraphic"
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Frame Index stretched (smooth) into rect; nothing while closed or when the frame cannot be decoded.
    void Draw(QPainter& canvas, const QRect& rect) const override;
    bool Empty() const override { return !loaded_; }
    // ClipWidth / ClipHeight while loaded, else 0.
    int Width() const override;
    int Height() const override;

    // Closes the current clip, then opens fileName. Errors (EInvalidGraphic): "Empty image file name.",
    // "Cannot open AVI file <name>." (cannot open, or not an AVI), "Cannot get AVI file stream." (no
    // video stream), "Cannot open AVI frame." (no decoder for the codec), "Cannot get AVI stream info"
    // (no header for the stream), and the pixel limit's message. A failed load leaves the clip closed.
    void LoadFromFile(const QString& fileName) override;
    // The same from the rest of the stream, which is kept in memory.
    void LoadFromStream(QIODevice& stream) override;

    TGraphicKind Kind() const override { return TGraphicKind::Clip; }
    int FrameCount() const override { return frameCount_; }
    int FrameIndex() const override { return index_; }
    void SetFrameIndex(int index) override { SetIndex(index); }

    bool Loaded() const { return loaded_; }
    // The stream's frame rectangle, or the decoder's size where the file stores an empty rectangle.
    int ClipWidth() const { return clipWidth_; }
    int ClipHeight() const { return clipHeight_; }
    // The playback timer runs.
    bool Animated() const { return animated_; }

    // The frame shown. Setting it clamps it to the frames while loaded (not while closed) and signals
    // a change when it moves. A load sets it to the stream's start.
    int Index() const { return index_; }
    void SetIndex(int n);

    uint32_t FramePeriod() const { return framePeriod_; }
    const TAviStreamInfo& StreamInfo() const { return info_; }
    // The stream's "strf" bytes (bitmap header and colour table) as stored.
    QByteArray StreamFormat() const { return streamFormat_; }

    // StopPlayback, then start the timer when a clip is open.
    void StartPlayback();
    void StopPlayback();
    // Stops playback and closes the clip: Loaded false, FrameCount 0. Index keeps its value.
    virtual void CloseClip();
    // One tick of the playback timer: the next frame (wrapping to the first), then the timer again
    // with an interval that keeps the clip's rate, the time of the step included.
    void StepFrame();
    // The playback timer's interval now, in milliseconds.
    int TimerInterval() const;

    // Frame n (from 0) decoded exactly: Format_Indexed8 with its colour table for palettised streams
    // (8-bit DIB, RLE8, 8-bit MS Video 1...), Format_RGB32 otherwise; a null image when the frame cannot
    // be delivered (decode error, beyond the data, closed). Does not change Index. A frame the file
    // leaves out (an empty chunk) repeats the one before it. Stepping forward from the last frame
    // decoded reads on without a seek; the last frame decoded is kept.
    QImage Frame(int n) const;
    // How many times the decoder has been repositioned since the load (stepping forward needs none).
    int DecoderSeeks() const;

private:
    struct Decoder;

    void Open(std::unique_ptr<QIODevice> device, const QString& fileName);

    std::unique_ptr<QTimer> timer_;
    std::unique_ptr<Decoder> decoder_;
    bool loaded_ = false;
    bool animated_ = false;
    int frameCount_ = 0;
    int clipWidth_ = 0;
    int clipHeight_ = 0;
    int index_ = 0;
    uint32_t framePeriod_ = 0;
    TAviStreamInfo info_;
    QByteArray streamFormat_;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& AviFormat();

}  // namespace vantoric
