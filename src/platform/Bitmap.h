#pragma once
// TBitmap: the platform raster as a picture class, read from and written to Windows bitmap files
// (BMP, DIB, RLE).

#include "platform/Graphic.h"
#include "platform/Raster.h"

class QIODevice;

namespace vantoric {

// Any picture drawn at (0, 0) at its own size onto a 24-bit raster that starts black.
Raster DrawnRaster(const TGraphic& source);

class TBitmap : public TGraphic {
public:
    TBitmap() = default;
    explicit TBitmap(Raster raster) : raster_(std::move(raster)) {}

    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Another TBitmap is copied; nullptr empties; any other picture is drawn at (0, 0) at its own
    // size onto a new 24-bit raster that starts black.
    void Assign(const TGraphic* source) override;
    void AssignTo(TGraphic& target) const override;

    void Draw(QPainter& canvas, const QRect& rect) const override;
    bool Empty() const override { return raster_.IsEmpty(); }
    int Width() const override { return raster_.Width(); }
    int Height() const override { return raster_.Height(); }

    // Reads a bitmap file (BITMAPFILEHEADER first). Throws EInvalidGraphic with the BMP format error.
    void LoadFromStream(QIODevice& stream) override;
    // Writes a bitmap file: file header, info header, palette unless true colour, pixels.
    void SaveToStream(QIODevice& stream) const override;

    Raster& Bitmap() { return raster_; }
    const Raster& Bitmap() const { return raster_; }
    int ReportedPixelFormat() const override { return raster_.BitCount(); }
    void SetBitmap(Raster raster);

private:
    Raster raster_;
};

// The Windows bitmap codec itself, for the classes that carry DIBs inside other files (icons,
// cursors, clipboard data).

// A device-independent bitmap: BITMAPINFOHEADER (or a core, V4 or V5 header), colour table, pixels.
// Pixels start at pixelOffset (counted from data) when given, as a file header gives it, else right
// after the colour table; a colour table cut short by pixelOffset keeps the entries before it.
// 16-bit and bit-field pictures come out as 24 bits (32 bits when a bit-field alpha mask is in use).
// With `damaged` given, pixel data cut short (or bad run-length data) keeps the rows before the break,
// the rest zero, and sets *damaged (it is never cleared); without it such data is refused.
Raster ReadDib(const uint8_t* data, size_t size, long long pixelOffset = -1, bool* damaged = nullptr);
// A whole bitmap file, starting with "BM".
Raster ReadBitmapFile(const uint8_t* data, size_t size, bool* damaged = nullptr);
// The same from the stream's position, read in blocks: uncompressed rows go straight into the raster,
// so the file is never held whole (run-length files and those with a very large gap before the
// pixels are). Gives what the other form gives for the same bytes, `damaged` included.
Raster ReadBitmapFile(QIODevice& stream, bool* damaged = nullptr);
// The bitmap file of a raster: BITMAPFILEHEADER, BITMAPINFOHEADER (BI_RGB), palette unless 24 or 32
// bits, bottom-up rows. An empty raster gives an empty array.
QByteArray WriteBitmapFile(const Raster& raster, int xDpi = 0, int yDpi = 0);
// The same written straight to a stream, rows in blocks. Throws EFileError when writing fails.
void WriteBitmapFile(QIODevice& stream, const Raster& raster, int xDpi = 0, int yDpi = 0);

// Icon and cursor images: a DIB whose header height counts the colour (XOR) bitmap and the 1-bit
// AND mask below it. Errors name formatName ("ICO", "CUR").
struct DibSize {
    int width;
    int height;    // of the colour bitmap alone
    int bitCount;  // as stored (1, 4, 8, 16, 24, 32)
};
// Reads the header only.
DibSize PeekIconDib(const uint8_t* data, size_t size, const QString& formatName);
struct IconDib {
    // As ReadDib gives it (uncompressed images only); at 32 bits the fourth byte of each pixel is
    // kept as stored.
    Raster color;
    int bitCount = 0;        // as stored
    size_t maskOffset = 0;   // where the AND mask rows start, counted from data
    bool topDown = false;    // rows of colour bitmap and mask run top-down
};
IconDib ReadIconDib(const uint8_t* data, size_t size, const QString& formatName);

}  // namespace vantoric
