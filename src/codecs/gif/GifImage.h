#pragma once
// TGIFImage: GIF 87a/89a pictures with all their frames. Each frame keeps its rectangle on the
// logical screen, its own colour table when it has one, one palette index per pixel and its
// extensions (graphic control, looping, comments, plain text, other application blocks). Reading goes
// through giflib; writing produces GIF 89a with our own LZW or run-length coder. Draw shows the
// current frame composed on the logical screen with the disposal methods of the frames before it.

#include "platform/Graphic.h"
#include "platform/Raster.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

namespace vantoric {

struct FormatDescriptor;

using GifColorTable = std::vector<QRgb>;

enum TGIFDisposal : int {
    dmNone = 0,        // not specified
    dmNoDisposal = 1,  // leave in place
    dmBackground = 2,  // restore to background
    dmPrevious = 3,    // restore to previous
};

enum class TGIFExtensionKind { GraphicControl, Loop, Comment, PlainText, Application, Other };

class TGIFExtension {
public:
    virtual ~TGIFExtension() = default;
    virtual TGIFExtensionKind Kind() const = 0;
    virtual std::unique_ptr<TGIFExtension> Clone() const = 0;
    // The extension label and the payload of its data sub-blocks, as written to the file.
    virtual uint8_t Label() const = 0;
    virtual std::vector<QByteArray> Blocks() const = 0;
};

class TGIFGraphicControlExtension : public TGIFExtension {
public:
    TGIFExtensionKind Kind() const override { return TGIFExtensionKind::GraphicControl; }
    std::unique_ptr<TGIFExtension> Clone() const override { return std::make_unique<TGIFGraphicControlExtension>(*this); }
    uint8_t Label() const override { return 0xF9; }
    std::vector<QByteArray> Blocks() const override;

    int disposal = dmNone;      // 0 to 7 as stored; 4 to 7 are undefined
    bool userInput = false;
    bool transparent = false;
    int delay = 0;              // hundredths of a second
    int transparentIndex = 0;
};

// The Netscape looping block: loop count 0 repeats endlessly.
class TGIFAppExtNSLoop : public TGIFExtension {
public:
    TGIFExtensionKind Kind() const override { return TGIFExtensionKind::Loop; }
    std::unique_ptr<TGIFExtension> Clone() const override { return std::make_unique<TGIFAppExtNSLoop>(*this); }
    uint8_t Label() const override { return 0xFF; }
    std::vector<QByteArray> Blocks() const override;

    int loops = 0;
};

// Comments (0xFE), plain text (0x01), application blocks (0xFF) and unknown labels, kept as read.
class TGIFRawExtension : public TGIFExtension {
public:
    TGIFRawExtension(uint8_t label, std::vector<QByteArray> blocks) : label_(label), blocks_(std::move(blocks)) {}
    static std::unique_ptr<TGIFRawExtension> Comment(const QByteArray& text);

    TGIFExtensionKind Kind() const override;
    std::unique_ptr<TGIFExtension> Clone() const override { return std::make_unique<TGIFRawExtension>(*this); }
    uint8_t Label() const override { return label_; }
    std::vector<QByteArray> Blocks() const override { return blocks_; }
    // All sub-blocks joined (the comment's text, the plain text's header and text).
    QByteArray Data() const;

private:
    uint8_t label_;
    std::vector<QByteArray> blocks_;
};

class TGIFFrame {
public:
    TGIFFrame() = default;
    TGIFFrame(const TGIFFrame& other);
    TGIFFrame& operator=(const TGIFFrame& other);
    TGIFFrame(TGIFFrame&&) = default;
    TGIFFrame& operator=(TGIFFrame&&) = default;

    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    GifColorTable localColorTable;        // empty: the frame uses the global table
    std::vector<uint8_t> pixels;          // width * height indices, rows top-down
    std::vector<std::unique_ptr<TGIFExtension>> extensions;

    QRect Rect() const { return QRect(left, top, width, height); }
    bool Empty() const { return width <= 0 || height <= 0; }
    int Pixel(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    void SetPixel(int x, int y, int index) { pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(index); }
    int LocalColorTableSize() const { return int(localColorTable.size()); }

    // The frame's graphic control extension, or nullptr.
    TGIFGraphicControlExtension* GraphicControl() const;
    // The graphic control extension, created (and appended) when the frame has none.
    TGIFGraphicControlExtension& EnsureGraphicControl();
    // Delay, disposal and transparency through the control extension (0, dmNone, -1 without one).
    int Delay() const;
    int Disposal() const;
    int TransparentIndex() const;   // -1 when the frame is not transparent
    void SetDelay(int delay) { EnsureGraphicControl().delay = delay; }
    void SetDisposal(int disposal) { EnsureGraphicControl().disposal = disposal; }
    void SetTransparentIndex(int index);  // -1 switches transparency off
};

class TGIFImage : public TGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    TGIFImage() = default;
    ~TGIFImage() override;

    // Another GIF is copied with its frames and settings. A raster of 1, 4 or 8 bits becomes one
    // frame with its own palette as the global table; anything else is drawn onto a true-colour raster
    // and reduced with ColorReduction, DitherMode and ReductionBits. nullptr empties the picture.
    void Assign(const TGraphic* source) override;

    // The current frame composed on the logical screen, stretched into rect; transparent parts leave
    // the canvas as it is.
    void Draw(QPainter& canvas, const QRect& rect) const override;
    bool Empty() const override { return frames_.empty(); }
    int Width() const override { return screenWidth_; }
    int Height() const override { return screenHeight_; }
    bool Transparent() const override;

    // Throws "Cannot load image. Invalid or unexpected GIF image format." for data that is not a GIF
    // picture, and the pixel-limit error for a screen or frame that is too large.
    void LoadFromStream(QIODevice& stream) override;
    // GIF 89a. Throws EInvalidGraphicOperation "Color not in color table" for a pixel index at or
    // beyond its colour table, and for an empty picture.
    void SaveToStream(QIODevice& stream) const override;
    QByteArray EncodeGif() const;

    int FrameCount() const override { return int(frames_.size()); }
    TGraphicKind Kind() const override { return FrameCount() > 1 ? TGraphicKind::GifAnimation : TGraphicKind::Still; }
    int FrameIndex() const override { return frameIndex_; }
    void SetFrameIndex(int index) override;
    // Frame i composed on the logical screen: 32-bit ARGB, transparent where nothing was drawn.
    QImage ComposedFrame(int index) const;

    // --- frames ---
    int Count() const { return FrameCount(); }
    TGIFFrame& Frame(int i) { return *frames_.at(size_t(i)); }
    const TGIFFrame& Frame(int i) const { return *frames_.at(size_t(i)); }
    // The colour table frame i uses: its own, else the global one.
    const GifColorTable& ColorTableOf(int i) const;
    // Frame i's pixels at its own place on screen (a 32-bit image of the logical screen), leaving out
    // the pixels of index `transparent` (-1: none).
    void DrawFrame(QImage& screen, int index, int transparent) const;
    // Frame i's pixels as an 8-bit raster with its colour table.
    Raster FrameBitmap(int i) const;
    // Appends a frame made from a picture (reduced as by Assign), placed at (0, 0); the logical screen
    // grows to hold it. Throws EInvalidGraphicOperation "Object type not supported for operation" for
    // nullptr or a picture without pixels. Returns the frame's index.
    int Add(const TGraphic* source);
    int Add(const Raster& raster);
    // Appends a frame as it is; the logical screen grows to hold it.
    int Add(TGIFFrame frame);
    void Delete(int i);
    void Clear();

    // --- header ---
    GifColorTable& GlobalColorTable() { return globalColorTable_; }
    const GifColorTable& GlobalColorTable() const { return globalColorTable_; }
    int BackgroundIndex() const { return backgroundIndex_; }
    void SetBackgroundIndex(int index) { backgroundIndex_ = index; }
    void SetScreenSize(int width, int height);
    QByteArray Version() const { return version_; }   // "87a" or "89a" as read
    // Extensions after the last frame, kept and written back before the trailer.
    std::vector<std::unique_ptr<TGIFExtension>>& TrailingExtensions() { return trailing_; }
    // The loop count of the first frame's looping extension, or -1 without one.
    int LoopCount() const;

    // --- encoder settings ---
    // 1 run-length coding (plain GIF codes built from runs), any other value LZW.
    int Compression() const { return compression_; }
    void SetCompression(int compression) { compression_ = compression; }
    int DitherMode() const { return ditherMode_; }
    void SetDitherMode(int mode) { ditherMode_ = mode; }
    int ColorReduction() const { return colorReduction_; }
    void SetColorReduction(int method) { colorReduction_ = method; }
    int ReductionBits() const { return reductionBits_; }
    // 3 to 8, otherwise EInvalidGraphicOperation "Invalid Bits Per Pixel value".
    void SetReductionBits(int bits);

    // Draw options: dither when frames become bitmaps, and only on displays of 8 bits or fewer.
    bool DitherOnDraw() const { return ditherOnDraw_; }
    void SetDitherOnDraw(bool on) { ditherOnDraw_ = on; }
    bool DitherOnlyLowColor() const { return ditherLowColorOnly_; }
    void SetDitherOnlyLowColor(bool on) { ditherLowColorOnly_ = on; }

    // --- optimisation (GifOptimize.cpp) ---
    enum OptimizeOption : unsigned {
        ooCrop = 1,
        ooMerge = 2,
        ooCleanup = 4,
        ooColorMap = 8,
        ooReduceColors = 16,
    };
    // Runs the requested passes in the order colour map, clean-up (first half), merge, crop,
    // clean-up (second half); colour reduction first of all, with the given method, dither mode and
    // bits. A reduction method outside 1 to 9 throws "Invalid reduction method".
    void Optimize(unsigned options, int reductionMethod = 6, int ditherMode = 0, int reductionBits = 8);
    // Reorders each colour table by use, most used first, and drops the colours no pixel uses.
    void OptimizeColorMap();
    // Replaces all colour tables by one global table of the most used colours (255 and a transparent
    // black when any frame is transparent); colours that do not fit map to the nearest kept one by
    // the sum of red, green and blue.
    void OptimizePalette();

private:
    void ReduceColors(int method, int ditherMode, int bits);
    void CleanupFirst();
    void Merge();
    void Crop();
    void CleanupSecond();
    void ResetCache() const;

    std::vector<std::unique_ptr<TGIFFrame>> frames_;
    std::vector<std::unique_ptr<TGIFExtension>> trailing_;
    GifColorTable globalColorTable_;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    int backgroundIndex_ = 0;
    int aspectRatio_ = 0;
    QByteArray version_ = "89a";
    int frameIndex_ = 0;

    int compression_ = 0;
    int ditherMode_ = 0;
    int colorReduction_ = 6;
    int reductionBits_ = 8;
    bool ditherOnDraw_ = true;
    bool ditherLowColorOnly_ = true;

    mutable QImage composed_;
    mutable int composedIndex_ = -1;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& GifFormat();

}  // namespace vantoric
