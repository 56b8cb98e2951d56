#include "graphics/BitmapRotate.h"

#include "graphics/Transforms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace vantoric {

namespace {

// The quarter turns move the pixels in blocks of this many a side, so that the source rows one block
// reads and the result rows it writes stay in the cache together.
constexpr int kBlock = 64;

// A quarter turn of a w x h picture of whole-byte pixels into an h x w one. Source column x becomes
// result row x (clockwise) or w - 1 - x; source row y becomes result column h - 1 - y or y.
template <size_t Bytes, bool Clockwise>
void QuarterTurnBytes(const uint8_t* src, size_t srcStride, int w, int h, uint8_t* dst, size_t dstStride)
{
    for (int y0 = 0; y0 < h; y0 += kBlock) {
        const int y1 = std::min(h, y0 + kBlock);
        for (int x0 = 0; x0 < w; x0 += kBlock) {
            const int x1 = std::min(w, x0 + kBlock);
            for (int x = x0; x < x1; ++x) {
                uint8_t* row = dst + size_t(Clockwise ? x : w - 1 - x) * dstStride;
                const uint8_t* s = src + size_t(y0) * srcStride + size_t(x) * Bytes;
                for (int y = y0; y < y1; ++y, s += srcStride)
                    std::memcpy(row + size_t(Clockwise ? h - 1 - y : y) * Bytes, s, Bytes);
            }
        }
    }
}

// The same for pixels of 1 or 4 bits, packed from the most significant bit of each byte. Each pixel
// is taken from its bit position in the source byte and ORed into its position in the result byte,
// which starts at 0, so the other pixels of that byte stay as they are. Only the w pixels of each
// source row are read: its padding bits are never moved.
template <int Bits, bool Clockwise>
void QuarterTurnPacked(const uint8_t* src, size_t srcStride, int w, int h, uint8_t* dst, size_t dstStride)
{
    constexpr int kPerByte = 8 / Bits;
    constexpr unsigned kMask = (1u << Bits) - 1;
    for (int y0 = 0; y0 < h; y0 += kBlock) {
        const int y1 = std::min(h, y0 + kBlock);
        for (int x0 = 0; x0 < w; x0 += kBlock) {
            const int x1 = std::min(w, x0 + kBlock);
            for (int x = x0; x < x1; ++x) {
                uint8_t* row = dst + size_t(Clockwise ? x : w - 1 - x) * dstStride;
                const uint8_t* s = src + size_t(y0) * srcStride + size_t(x / kPerByte);
                const int shift = 8 - Bits - (x % kPerByte) * Bits;
                for (int y = y0; y < y1; ++y, s += srcStride) {
                    const unsigned value = (unsigned(*s) >> shift) & kMask;
                    const int c = Clockwise ? h - 1 - y : y;
                    row[c / kPerByte] |= uint8_t(value << (8 - Bits - (c % kPerByte) * Bits));
                }
            }
        }
    }
}

// A half turn of whole-byte pixels within a picture of the same size.
template <size_t Bytes>
void HalfTurnBytes(const uint8_t* src, size_t srcStride, int w, int h, uint8_t* dst, size_t dstStride)
{
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + size_t(y) * srcStride;
        uint8_t* row = dst + size_t(h - 1 - y) * dstStride;
        for (int x = 0; x < w; ++x, s += Bytes)
            std::memcpy(row + size_t(w - 1 - x) * Bytes, s, Bytes);
    }
}

template <bool Clockwise>
void QuarterTurn(Raster& bitmap)
{
    if (bitmap.IsEmpty())
        return;
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    Raster out(h, w, bitmap.BitCount());
    out.Palette() = std::move(bitmap.Palette());
    out.SetHasAlpha(bitmap.HasAlpha());
    const uint8_t* src = bitmap.Bits();
    const size_t ss = bitmap.Stride();
    uint8_t* dst = out.Bits();
    const size_t ds = out.Stride();
    switch (bitmap.BitCount()) {
    case 1: QuarterTurnPacked<1, Clockwise>(src, ss, w, h, dst, ds); break;
    case 4: QuarterTurnPacked<4, Clockwise>(src, ss, w, h, dst, ds); break;
    case 8: QuarterTurnBytes<1, Clockwise>(src, ss, w, h, dst, ds); break;
    case 24: QuarterTurnBytes<3, Clockwise>(src, ss, w, h, dst, ds); break;
    default: QuarterTurnBytes<4, Clockwise>(src, ss, w, h, dst, ds); break;
    }
    bitmap = std::move(out);
}

}  // namespace

void RotateBitmap90(Raster& bitmap)
{
    QuarterTurn<true>(bitmap);
}

void RotateBitmap270(Raster& bitmap)
{
    QuarterTurn<false>(bitmap);
}

void RotateBitmap180(Raster& bitmap)
{
    if (bitmap.IsEmpty())
        return;
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    const int bits = bitmap.BitCount();
    Raster out(w, h, 32);
    out.SetHasAlpha(bitmap.HasAlpha());

    if (bits == 32) {
        HalfTurnBytes<4>(bitmap.Bits(), bitmap.Stride(), w, h, out.Bits(), out.Stride());
        if (!out.HasAlpha())
            for (int y = 0; y < h; ++y) {
                uint8_t* d = out.ScanLine(y);
                for (int x = 0; x < w; ++x)
                    d[size_t(x) * 4 + 3] = 255;
            }
        bitmap = std::move(out);
        return;
    }

    // Every palette index as the four bytes of a result pixel.
    std::array<std::array<uint8_t, 4>, 256> colours{};
    const std::vector<QRgb>& palette = bitmap.Palette();
    for (size_t i = 0; i < colours.size(); ++i) {
        const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
        colours[i] = {uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c)), 255};
    }
    std::vector<uint8_t> indices(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = bitmap.ScanLine(y);
        uint8_t* row = out.ScanLine(h - 1 - y);
        if (bits == 24) {
            for (int x = 0; x < w; ++x, s += 3) {
                uint8_t* d = row + size_t(w - 1 - x) * 4;
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
            }
            continue;
        }
        if (bits != 8) {
            UnpackIndices(s, bits, w, indices.data());
            s = indices.data();
        }
        for (int x = 0; x < w; ++x)
            std::memcpy(row + size_t(w - 1 - x) * 4, colours[s[x]].data(), 4);
    }
    bitmap = std::move(out);
}

QImage RotatedImage(const QImage& image, int quarterTurns)
{
    const int turns = (quarterTurns % 4 + 4) % 4;
    if (image.isNull() || turns == 0)
        return image;
    const QImage::Format wide = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QImage src = image.depth() == 32 ? image : image.convertToFormat(wide);
    const int w = src.width();
    const int h = src.height();
    QImage out = turns == 2 ? QImage(w, h, src.format()) : QImage(h, w, src.format());
    if (out.isNull())
        return {};
    const uint8_t* s = src.constBits();
    const auto ss = size_t(src.bytesPerLine());
    uint8_t* d = out.bits();
    const auto ds = size_t(out.bytesPerLine());
    switch (turns) {
    case 1: QuarterTurnBytes<4, true>(s, ss, w, h, d, ds); break;
    case 3: QuarterTurnBytes<4, false>(s, ss, w, h, d, ds); break;
    default: HalfTurnBytes<4>(s, ss, w, h, d, ds); break;
    }
    out.setDotsPerMeterX(turns == 2 ? src.dotsPerMeterX() : src.dotsPerMeterY());
    out.setDotsPerMeterY(turns == 2 ? src.dotsPerMeterY() : src.dotsPerMeterX());
    return out;
}

}  // namespace vantoric
