#pragma once
// The raster every picture ends up in: width, height, 1, 4, 8, 24 or 32 bits per pixel, a palette
// for the first three, rows top-down, each row padded to a multiple of 4 bytes. True-colour pixels
// are stored blue, green, red (and alpha or an unused byte at 32 bits), as in a Windows DIB.

#include <QImage>
#include <QRgb>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vantoric {

// An allocator whose resize leaves new bytes as they come from the heap instead of zeroing them, so
// that a raster a decoder overwrites whole is not written twice.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <class U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) { std::construct_at(p, std::forward<Args>(args)...); }
};

class Raster {
public:
    Raster() = default;
    // A raster of the given size whose pixels are all 0 (black, or palette entry 0). Checks the
    // pixel limit (CheckPixelLimit) and throws Error for a bit count other than 1, 4, 8, 24, 32.
    Raster(int width, int height, int bitCount);
    // The same without clearing the pixels, for a decoder that writes every pixel byte of every row
    // (all of width * bitCount bits): only the padding at the end of each row is set to 0, so that
    // rasters compare and save the same whatever the heap held.
    static Raster ForOverwrite(int width, int height, int bitCount);

    static bool ValidBitCount(int bitCount);
    // Bytes in one row: width * bitCount bits rounded up to a multiple of 32 bits.
    static size_t StrideFor(int width, int bitCount);

    bool IsEmpty() const { return width_ == 0 || height_ == 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitCount() const { return bitCount_; }
    size_t Stride() const { return stride_; }
    size_t SizeBytes() const { return data_.size(); }

    uint8_t* ScanLine(int y) { return data_.data() + size_t(y) * stride_; }
    const uint8_t* ScanLine(int y) const { return data_.data() + size_t(y) * stride_; }
    uint8_t* Bits() { return data_.data(); }
    const uint8_t* Bits() const { return data_.data(); }

    // Palette of up to 256 entries (1, 4 and 8 bits), as 0xAARRGGBB with alpha 255.
    std::vector<QRgb>& Palette() { return palette_; }
    const std::vector<QRgb>& Palette() const { return palette_; }

    // 32-bit rasters only: whether the fourth byte is alpha (straight, not premultiplied) or unused.
    bool HasAlpha() const { return hasAlpha_; }
    void SetHasAlpha(bool alpha) { hasAlpha_ = alpha && bitCount_ == 32; }

    // Colour of one pixel as 0xAARRGGBB (palette rasters look their index up; an index past the
    // palette gives black).
    QRgb Pixel(int x, int y) const;
    // Palette index at (x, y) for 1, 4 and 8 bits.
    int Index(int x, int y) const;
    void SetIndex(int x, int y, int index);

    // A QImage over this raster's own memory, for reading and for drawing with QPainter (the
    // canvas): 1 bit Format_Mono, 8 bits Format_Indexed8, 24 bits Format_BGR888, 32 bits
    // Format_ARGB32 or Format_RGB32. A 4-bit raster has no such form and gives a converted copy
    // (Format_Indexed8). The image is valid while the raster is neither resized nor destroyed.
    QImage Image();
    // A copy for drawing elsewhere: always a format QPainter draws directly.
    QImage ToImage() const;
    // A 24- or 32-bit raster with the content of the image (32 bits when it has an alpha channel).
    static Raster FromImage(const QImage& image);

    bool operator==(const Raster& other) const;

private:
    struct NoFill {};
    Raster(int width, int height, int bitCount, NoFill);

    int width_ = 0;
    int height_ = 0;
    int bitCount_ = 0;
    size_t stride_ = 0;
    bool hasAlpha_ = false;
    std::vector<uint8_t, DefaultInitAllocator<uint8_t>> data_;
    std::vector<QRgb> palette_;
};

// Palettes used throughout the program.
std::vector<QRgb> GreyPalette(int entries);        // entries evenly spaced from black to white
// Whether the first `entries` colours of palette are GreyPalette(entries).
bool IsGreyPalette(const std::vector<QRgb>& palette, int entries);
std::vector<QRgb> BlackWhitePalette();             // black, white

}  // namespace vantoric
