/*
 * Decodes one image of an icon or cursor file into a flat row-major QRgb array, with either an
 * alpha channel or a one-bit AND mask, and draws it onto a QImage. ReadCursorFile walks the
 * directory, measures each image by its own header, lets BestIconEntry pick one for the wanted
 * size and decodes that image. Scaled resizes by nearest neighbour, and DrawOnto either blends by
 * alpha or applies the mask and XOR. PNG entries always carry alpha.
 */
#include "codecs/CursorImage.h"

#include "platform/Bitmap.h"
#include "platform/Bytes.h"
#include "platform/EmbeddedPng.h"
#include "platform/Icon.h"
#include "platform/Limits.h"

#include <cstring>

namespace vantoric {

namespace {

// A PNG entry's size, also held to the pixel limit before anything is decoded.
DibSize PeekPng(const ByteView& v)
{
    const DibSize size = PeekPngEntry(v);
    CheckPixelLimit(size.width, size.height, v.FormatName());
    return size;
}

DibSize PeekImage(const ByteView& v)
{
    return IsPngEntry(v) ? PeekPng(v) : PeekIconDib(v.Data(), v.Size(), v.FormatName());
}

uint8_t Blend(int over, int under, int alpha)
{
    // Alpha blend with rounding: over 255, under 0 and alpha 128 give (32640 + 127) / 255 = 128.
    return uint8_t((over * alpha + under * (255 - alpha) + 127) / 255);
}

}  // namespace

CursorImage CursorImage::Decode(const ByteView& v)
{
    CursorImage out;
    if (IsPngEntry(v)) {
        const DibSize size = PeekPng(v);
        const QImage decoded = DecodeEmbeddedPng(v.Data(), v.Size());
        // The decoded image must have the size the PNG header promised, or the view fails.
        if (decoded.isNull() || decoded.width() != size.width || decoded.height() != size.height)
            v.Fail();
        const QImage img = decoded.convertToFormat(QImage::Format_ARGB32);
        out.width_ = img.width();
        out.height_ = img.height();
        out.alpha_ = true;
        out.color_.resize(size_t(out.width_) * size_t(out.height_));
        for (int y = 0; y < out.height_; ++y)
            std::memcpy(&out.color_[size_t(y) * size_t(out.width_)], img.constScanLine(y), size_t(out.width_) * 4);
        return out;
    }

    const IconDib dib = ReadIconDib(v.Data(), v.Size(), v.FormatName());
    const Raster& color = dib.color;
    const int w = color.Width();
    const int h = color.Height();
    out.width_ = w;
    out.height_ = h;
    out.color_.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        QRgb* row = &out.color_[size_t(y) * size_t(w)];
        if (dib.bitCount == 32) {
            // Kept as stored: a non-zero fourth byte anywhere makes it an alpha channel.
            const uint8_t* p = color.ScanLine(y);
            for (int x = 0; x < w; ++x, p += 4) {
                // Stored byte order is blue, green, red, alpha.
                row[x] = qRgba(p[2], p[1], p[0], p[3]);
                out.alpha_ = out.alpha_ || p[3] != 0;
            }
        } else {
            for (int x = 0; x < w; ++x)
                row[x] = color.Pixel(x, y);
        }
    }
    // When there is alpha, the AND mask is never read.
    if (out.alpha_)
        return out;

    const size_t maskStride = Raster::StrideFor(w, 1);
    // The mask follows the colour data at maskOffset, with rows of one bit per pixel padded to the
    // stride StrideFor gives.
    const uint8_t* mask = v.At(dib.maskOffset, maskStride * size_t(h));
    out.mask_.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        // Bottom-up images store the last row first, so row y reads stored row h-1-y.
        const uint8_t* m = mask + size_t(dib.topDown ? y : h - 1 - y) * maskStride;
        uint8_t* row = &out.mask_[size_t(y) * size_t(w)];
        for (int x = 0; x < w; ++x)
            row[x] = (m[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return out;
}

void CursorImage::Peek(const ByteView& v)
{
    const DibSize size = PeekImage(v);
    CheckPixelLimit(size.width, size.height, v.FormatName());
}

CursorImage CursorImage::Scaled(int width, int height) const
{
    // The same size returns a copy, even when the image is empty.
    if (width == width_ && height == height_)
        return *this;
    CursorImage out;
    if (IsEmpty() || width <= 0 || height <= 0)
        return out;
    out.width_ = width;
    out.height_ = height;
    out.alpha_ = alpha_;
    out.color_.resize(size_t(width) * size_t(height));
    if (!alpha_)
        out.mask_.resize(out.color_.size());
    for (int y = 0; y < height; ++y) {
        // Nearest neighbour by truncation: scaling 16 rows to 32, target row 5 takes source row
        // 5*16/32 = 2.
        const size_t sy = size_t(int64_t(y) * height_ / height);
        for (int x = 0; x < width; ++x) {
            const size_t from = sy * size_t(width_) + size_t(int64_t(x) * width_ / width);
            const size_t to = size_t(y) * size_t(width) + size_t(x);
            out.color_[to] = color_[from];
            if (!alpha_)
                out.mask_[to] = mask_[from];
        }
    }
    return out;
}

void CursorImage::DrawOnto(QImage& target, int x0, int y0) const
{
    // Clips to the target: with x0 = -4 and a 32-wide image on a 32-wide target, source columns 4
    // to 31 land on target columns 0 to 27.
    const int xBegin = std::max(0, -x0), yBegin = std::max(0, -y0);
    const int xEnd = std::min(width_, target.width() - x0), yEnd = std::min(height_, target.height() - y0);
    for (int y = yBegin; y < yEnd; ++y) {
        QRgb* dst = reinterpret_cast<QRgb*>(target.scanLine(y0 + y)) + x0;
        const size_t row = size_t(y) * size_t(width_);
        for (int x = xBegin; x < xEnd; ++x) {
            const QRgb c = color_[row + size_t(x)];
            const QRgb d = dst[x];
            if (alpha_) {
                const int a = qAlpha(c);
                const QRgb blended = qRgb(Blend(qRed(c), qRed(d), a), Blend(qGreen(c), qGreen(d), a), Blend(qBlue(c), qBlue(d), a));
                // The target's top byte is kept, and only red, green and blue are blended.
                dst[x] = (d & 0xFF000000u) | (blended & 0xFFFFFFu);
            } else {
                // Mask 1 keeps the target and XORs the colour into it, so black leaves it as it
                // is. Mask 0 clears it to black, then puts the colour.
                const QRgb kept = mask_[row + size_t(x)] ? d : (d & 0xFF000000u);
                dst[x] = kept ^ (c & 0xFFFFFFu);
            }
        }
    }
}

CursorImage ReadCursorFile(const ByteView& v, int size)
{
    // Reserved 0, then type 2 (cursor); icon files (type 1) are taken too, as many tools write
    // cursors with that type.
    const int type = v.U16LE(2);
    if (v.U16LE(0) != 0 || (type != 1 && type != 2))
        v.Fail();
    const int count = v.U16LE(4);
    if (count == 0)
        v.Fail();
    // The whole directory, 16 bytes per entry, must be present before any entry is read.
    v.Require(6, size_t(count) * 16);

    // The directory's sizes are often wrong, and a cursor's holds the hot spot where an icon's holds
    // planes and bit count: each image's own header decides.
    std::vector<IconEntryInfo> infos;
    std::vector<ByteView> images;
    for (int i = 0; i < count; ++i) {
        const size_t entry = 6 + size_t(i) * 16;
        const uint32_t bytes = v.U32LE(entry + 8);
        const uint32_t offset = v.U32LE(entry + 12);
        // Each image's stated range must lie within the data, but its view runs to the end of the
        // file so that its own header decides.
        v.Require(offset, bytes);
        const ByteView image = v.Sub(offset, v.Size() - offset);
        const DibSize s = PeekImage(image);
        infos.push_back({s.width, s.height, s.bitCount});
        images.push_back(image);
    }
    // BestIconEntry's index picks the matching image view, since infos and images are filled in
    // the same order.
    return CursorImage::Decode(images[size_t(BestIconEntry(infos, size))]);
}

}  // namespace vantoric
