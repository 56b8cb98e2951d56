#pragma once
// TAniGraphic: Windows animated cursors (RIFF form "ACON", ANI). Keeps the whole file and shows one
// frame at a time; its own frame timer steps through the frames in file order while Animated is on,
// announcing each new frame as a change.

#include "codecs/CursorImage.h"
#include "platform/Graphic.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

class QTimer;

namespace vantoric {

struct FormatDescriptor;

// The "anih" chunk: nine 32-bit little-endian fields.
struct AniHeader {
    uint32_t headerSize = 0;
    uint32_t frameCount = 0;
    uint32_t stepCount = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitCount = 0;
    uint32_t planes = 0;
    uint32_t displayRate = 0;  // jiffies (1/60 s)
    uint32_t flags = 0;
};

class TAniGraphic : public TGraphic {
public:
    TAniGraphic();
    ~TAniGraphic() override;

    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Another animated cursor is copied through its file data and plays when the source plays;
    // nullptr (or an empty source) empties this picture; anything else goes through AssignTo.
    void Assign(const TGraphic* source) override;
    // Draws the current frame, through its masks, onto a white raster of the picture's size and puts
    // that at rect's top-left corner, unscaled. With Transparent on, the white around the cursor
    // (the colour of the bottom-left pixel) is left out.
    void Draw(QPainter& canvas, const QRect& rect) const override;
    bool Empty() const override { return frameCount_ == 0; }
    // The header's size, or the first frame's when the header gives none.
    int Width() const override { return int(header_.width); }
    int Height() const override { return int(header_.height); }
    bool Transparent() const override { return transparent_; }
    void SetTransparent(bool transparent) override;
    // Throw EInvalidGraphicOperation "Cannot change the size of an icon".
    void SetWidth(int width) override;
    void SetHeight(int height) override;

    // Throws EInvalidGraphic "Animated icon image is not valid" for anything that is not a readable
    // animated cursor. Shows frame 0 and leaves Animated as it was.
    void LoadFromStream(QIODevice& stream) override;
    // Writes the file data unchanged; EInvalidGraphicOperation "Invalid stream format" when empty.
    void SaveToStream(QIODevice& stream) const override;

    int FrameCount() const override { return frameCount_; }
    TGraphicKind Kind() const override { return TGraphicKind::CursorAnimation; }
    int FrameIndex() const override { return frameIndex_; }
    // Shows frame index; an index outside the frames, or the frame already shown, does nothing.
    void SetFrameIndex(int index) override;

    bool Animated() const;
    void SetAnimated(bool animated);

    // How long frame n stays: its "rate" entry, else the header's display rate, in jiffies of 16 ms;
    // 100 ms when that gives 0.
    int FrameDelay(int frame) const;
    // The frame timer's interval: the delay of the frame shown (100 ms before any frame).
    int Interval() const;

    const AniHeader& Header() const { return header_; }
    const std::vector<uint32_t>& Rates() const { return rates_; }
    const std::vector<uint32_t>& Sequence() const { return sequence_; }
    const QString& Title() const { return title_; }
    const QString& Artist() const { return artist_; }
    // The frame shown; empty when none, or when that frame's image cannot be decoded.
    const CursorImage& Icon() const { return icon_; }

private:
    void Clear();
    void ShowFrame(int index);
    void Step();
    CursorImage DecodeFrame(int index) const;

    std::unique_ptr<QTimer> timer_;
    bool transparent_ = false;
    QString artist_;
    QString title_;
    int frameCount_ = 0;
    AniHeader header_;
    CursorImage icon_;
    QByteArray data_;
    std::vector<uint32_t> rates_;
    std::vector<uint32_t> sequence_;
    std::vector<size_t> frames_;  // offset of each "icon" chunk's size field in data_
    int frameIndex_ = -1;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& AniFormat();

}  // namespace vantoric
