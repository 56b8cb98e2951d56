/*
 * Implements raster storage. Construction checks the bit count and the pixel limit, then gives
 * each row a stride padded to 4 bytes. The buffer is either cleared whole or, through
 * ForOverwrite, cleared only in the row padding. Packed 1- and 4-bit indices are read and written
 * most significant bits first. Rasters convert to QImage by wrapping their own memory (4 bits is
 * widened into a copy), and back by copying a converted QImage into 24 or 32 bits. Grey-ramp
 * palette helpers complete the file.
 */
#include "platform/Raster.h"

#include "platform/Errors.h"
#include "platform/Limits.h"

#include <sys/mman.h>

#include <cstring>

namespace vantoric {

namespace {

// Offers the pages of a large raster, not yet touched, to the kernel's huge pages, so that its first
// touch costs a few dozen page faults instead of thousands (only advice: without them nothing changes).
void AdviseHugePages(uint8_t* data, size_t size)
{
    // 2 MiB huge pages; buffers under 8 MiB are left alone.
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    if (size < 4 * kHugePage)
        return;
    // Begin is rounded up and end rounded down, so only whole huge pages inside the buffer are
    // advised. Data at 0x10000100 with size 10 MiB gives 0x10200000 to 0x10A00000, which is 8 MiB.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

bool Raster::ValidBitCount(int bitCount)
{
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32;
}

size_t Raster::StrideFor(int width, int bitCount)
{
    // Width 3 at 24 bits: 72 bits rounds up to 96, which is 12 bytes. Width 10 at 1 bit: 4 bytes.
    return ((size_t(width) * size_t(bitCount) + 31) / 32) * 4;
}

Raster::Raster(int width, int height, int bitCount, NoFill)
{
    if (!ValidBitCount(bitCount))
        throw Error(QStringLiteral("Unsupported bit count"));
    // A zero side leaves the empty default raster with bit count 0. A negative side reaches
    // CheckPixelLimit, which rejects it.
    if (width == 0 || height == 0)
        return;
    CheckPixelLimit(width, height, QStringLiteral("raster"));
    width_ = width;
    height_ = height;
    bitCount_ = bitCount;
    stride_ = StrideFor(width, bitCount);
    // DefaultInitAllocator leaves these bytes uncleared; the public constructor or ForOverwrite
    // sets what must be zero.
    data_.resize(stride_ * size_t(height));
    AdviseHugePages(data_.data(), data_.size());
}

Raster::Raster(int width, int height, int bitCount) : Raster(width, height, bitCount, NoFill{})
{
    if (!data_.empty())
        std::memset(data_.data(), 0, data_.size());
}

Raster Raster::ForOverwrite(int width, int height, int bitCount)
{
    Raster r(width, height, bitCount, NoFill{});
    // From the byte that holds the last pixel's bits (a partial byte of 1 and 4 bits included).
    const size_t used = size_t(r.width_) * size_t(r.bitCount_) / 8;
    if (used < r.stride_)
        for (int y = 0; y < r.height_; ++y)
            std::memset(r.ScanLine(y) + used, 0, r.stride_ - used);
    return r;
}

QRgb Raster::Pixel(int x, int y) const
{
    const uint8_t* row = ScanLine(y);
    switch (bitCount_) {
    case 24: {
        const uint8_t* p = row + x * 3;
        return qRgb(p[2], p[1], p[0]);
    }
    case 32: {
        const uint8_t* p = row + x * 4;
        // Without alpha the fourth byte is ignored and the pixel is reported opaque.
        return qRgba(p[2], p[1], p[0], hasAlpha_ ? p[3] : 255);
    }
    default: {
        const int i = Index(x, y);
        return size_t(i) < palette_.size() ? palette_[size_t(i)] : qRgb(0, 0, 0);
    }
    }
}

int Raster::Index(int x, int y) const
{
    const uint8_t* row = ScanLine(y);
    switch (bitCount_) {
    // Bit 7 of a byte is its leftmost pixel: x = 10 reads byte 1, shifted right by 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    // An even x is the high nibble, an odd x the low nibble.
    case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case 8: return row[x];
    default: return 0;
    }
}

void Raster::SetIndex(int x, int y, int index)
{
    uint8_t* row = ScanLine(y);
    switch (bitCount_) {
    case 1: {
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        // Only the lowest bit of index is used; the byte's other seven pixels are kept.
        row[x >> 3] = index & 1 ? row[x >> 3] | bit : row[x >> 3] & ~bit;
        break;
    }
    case 4:
        if (x & 1)
            row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (index & 0x0F));
        else
            row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | ((index & 0x0F) << 4));
        break;
    case 8: row[x] = uint8_t(index); break;
    default: break;
    }
}

static QList<QRgb> ColorTable(const std::vector<QRgb>& palette, int entries)
{
    // Pads to the full count for the bit depth with black, matching Pixel's black for an index
    // past the palette.
    QList<QRgb> table(palette.begin(), palette.end());
    while (table.size() < entries)
        table.append(qRgb(0, 0, 0));
    return table;
}

QImage Raster::Image()
{
    if (IsEmpty())
        return {};
    uchar* bits = data_.data();
    const auto bpl = qsizetype(stride_);
    switch (bitCount_) {
    case 1: {
        // Format_Mono is most significant bit first, the same layout Index reads, so the memory
        // can be shared.
        QImage img(bits, width_, height_, bpl, QImage::Format_Mono);
        img.setColorTable(ColorTable(palette_, 2));
        return img;
    }
    case 8: {
        QImage img(bits, width_, height_, bpl, QImage::Format_Indexed8);
        img.setColorTable(ColorTable(palette_, 256));
        return img;
    }
    case 24: return QImage(bits, width_, height_, bpl, QImage::Format_BGR888);
    case 32:
        return QImage(bits, width_, height_, bpl, hasAlpha_ ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    default: {
        // 4 bits: widen to 8 bits per pixel.
        QImage img(width_, height_, QImage::Format_Indexed8);
        img.setColorTable(ColorTable(palette_, 16));
        for (int y = 0; y < height_; ++y) {
            const uint8_t* src = ScanLine(y);
            uchar* dst = img.scanLine(y);
            for (int x = 0; x < width_; ++x)
                dst[x] = (x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4;
        }
        return img;
    }
    }
}

QImage Raster::ToImage() const
{
    if (IsEmpty())
        return {};
    // Image() does not modify the raster; the copy detaches from our memory.
    QImage wrapped = const_cast<Raster*>(this)->Image();
    if (bitCount_ == 32 && !hasAlpha_) {
        // The unused byte may hold anything; Format_RGB32 requires 0xFF there.
        QImage out(width_, height_, QImage::Format_RGB32);
        for (int y = 0; y < height_; ++y) {
            const auto* src = reinterpret_cast<const uint32_t*>(ScanLine(y));
            auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(y));
            for (int x = 0; x < width_; ++x)
                dst[x] = src[x] | 0xFF000000u;
        }
        return out;
    }
    return wrapped.copy();
}

Raster Raster::FromImage(const QImage& image)
{
    if (image.isNull())
        return {};
    // An image with an alpha channel is converted to straight (not premultiplied) ARGB32, matching
    // what HasAlpha means.
    const bool alpha = image.hasAlphaChannel();
    const QImage src = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    Raster r(src.width(), src.height(), alpha ? 32 : 24);
    r.SetHasAlpha(alpha);
    // Only the pixel bytes of each row are copied; the padding stays zero from the clearing
    // constructor.
    const size_t rowBytes = size_t(src.width()) * (alpha ? 4 : 3);
    for (int y = 0; y < src.height(); ++y)
        std::memcpy(r.ScanLine(y), src.constScanLine(y), rowBytes);
    return r;
}

bool Raster::operator==(const Raster& other) const
{
    // Whole buffers are compared, padding included, which is why the constructors keep padding at
    // zero. Palettes are compared even for true colour.
    return width_ == other.width_ && height_ == other.height_ && bitCount_ == other.bitCount_ &&
           hasAlpha_ == other.hasAlpha_ && data_ == other.data_ && palette_ == other.palette_;
}

std::vector<QRgb> GreyPalette(int entries)
{
    std::vector<QRgb> p(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        // Four entries give 0, 85, 170 and 255; a single entry is black.
        const int v = entries > 1 ? i * 255 / (entries - 1) : 0;
        p[size_t(i)] = qRgb(v, v, v);
    }
    return p;
}

bool IsGreyPalette(const std::vector<QRgb>& palette, int entries)
{
    if (int(palette.size()) < entries)
        return false;
    for (int i = 0; i < entries; ++i) {
        const int v = entries > 1 ? i * 255 / (entries - 1) : 0;
        // Only red, green and blue are compared; alpha and entries past `entries` do not matter.
        if ((palette[size_t(i)] & 0xFFFFFF) != (qRgb(v, v, v) & 0xFFFFFF))
            return false;
    }
    return true;
}

std::vector<QRgb> BlackWhitePalette()
{
    return {qRgb(0, 0, 0), qRgb(255, 255, 255)};
}

}  // namespace vantoric
