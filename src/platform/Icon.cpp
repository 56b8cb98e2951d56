#include "platform/Icon.h"

#include "platform/Bitmap.h"
#include "platform/Bytes.h"
#include "platform/EmbeddedPng.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QIODevice>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace vantoric {

namespace {

const QString kIco = QStringLiteral("ICO");

Raster DecodePng(const ByteView& v)
{
    const DibSize size = PeekPngEntry(v);
    CheckPixelLimit(size.width, size.height, kIco);
    const QImage decoded = DecodeEmbeddedPng(v.Data(), v.Size());
    if (decoded.isNull())
        v.Fail();
    const QImage img = decoded.convertToFormat(QImage::Format_ARGB32);
    Raster r(img.width(), img.height(), 32);
    r.SetHasAlpha(true);
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(r.ScanLine(y), img.constScanLine(y), size_t(img.width()) * 4);
    return r;
}

// The colour bitmap and AND mask as one 32-bit raster with straight alpha. A mask bit of 1 makes
// the pixel transparent, unless its colour is not black: the platform then inverts the screen
// under it, and on black that shows the colour itself, so it becomes opaque colour. A 32-bit entry
// with any non-zero alpha byte uses its alpha channel and ignores the mask.
Raster DecodeDibEntry(const ByteView& v)
{
    IconDib dib = ReadIconDib(v.Data(), v.Size(), kIco);
    const Raster& color = dib.color;
    const int w = color.Width();
    const int h = color.Height();

    bool useAlpha = false;
    if (dib.bitCount == 32) {
        for (int y = 0; y < h && !useAlpha; ++y) {
            const uint8_t* p = color.ScanLine(y) + 3;
            for (int x = 0; x < w; ++x, p += 4)
                if (*p) {
                    useAlpha = true;
                    break;
                }
        }
    }
    if (useAlpha) {
        Raster out = std::move(dib.color);
        out.SetHasAlpha(true);
        return out;
    }

    const size_t maskStride = Raster::StrideFor(w, 1);
    const uint8_t* mask = v.At(dib.maskOffset, maskStride * size_t(h));

    Raster out(w, h, 32);
    out.SetHasAlpha(true);
    const std::vector<QRgb>& palette = color.Palette();
    for (int y = 0; y < h; ++y) {
        const uint8_t* m = mask + size_t(dib.topDown ? y : h - 1 - y) * maskStride;
        const uint8_t* src = color.ScanLine(y);
        uint8_t* d = out.ScanLine(y);
        for (int x = 0; x < w; ++x, d += 4) {
            QRgb c;
            switch (color.BitCount()) {
            case 1:
            case 4:
            case 8: {
                const int i = color.BitCount() == 8   ? src[x]
                              : color.BitCount() == 4 ? ((x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4)
                                                      : (src[x >> 3] >> (7 - (x & 7))) & 1;
                c = size_t(i) < palette.size() ? palette[size_t(i)] : qRgb(0, 0, 0);
                break;
            }
            case 24: c = qRgb(src[x * 3 + 2], src[x * 3 + 1], src[x * 3]); break;
            default: c = qRgb(src[x * 4 + 2], src[x * 4 + 1], src[x * 4]); break;
            }
            const bool masked = (m[x >> 3] >> (7 - (x & 7))) & 1;
            d[0] = uint8_t(qBlue(c));
            d[1] = uint8_t(qGreen(c));
            d[2] = uint8_t(qRed(c));
            d[3] = masked && (c & 0xFFFFFF) == 0 ? 0 : 255;
        }
    }
    return out;
}

}  // namespace

bool IsPngEntry(const ByteView& v)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return v.Has(0, 8) && std::memcmp(v.Data(), signature, 8) == 0;
}

DibSize PeekPngEntry(const ByteView& v)
{
    v.Require(0, 33);
    if (std::memcmp(v.Data() + 12, "IHDR", 4) != 0)
        v.Fail();
    const uint32_t w = v.U32BE(16);
    const uint32_t h = v.U32BE(20);
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX)
        v.Fail();
    return {int(w), int(h), 32};
}

int BestIconEntry(const std::vector<IconEntryInfo>& entries, int size)
{
    // Rank: an exact size first; then the smallest entry that covers size x size (by area); then
    // the largest entry that does not (by area). Equal sizes go to the highest bit count, and a
    // full tie to the earlier entry.
    auto category = [size](const IconEntryInfo& e) {
        if (e.width == size && e.height == size)
            return 0;
        return e.width >= size && e.height >= size ? 1 : 2;
    };
    int best = -1;
    for (int i = 0; i < int(entries.size()); ++i) {
        if (best < 0) {
            best = i;
            continue;
        }
        const IconEntryInfo& e = entries[size_t(i)];
        const IconEntryInfo& b = entries[size_t(best)];
        const int ce = category(e), cb = category(b);
        if (ce != cb) {
            if (ce < cb)
                best = i;
            continue;
        }
        const int64_t ae = int64_t(e.width) * e.height, ab = int64_t(b.width) * b.height;
        if (ae != ab) {
            if ((ce == 1 && ae < ab) || (ce == 2 && ae > ab))
                best = i;
            continue;
        }
        if (e.bitCount > b.bitCount)
            best = i;
    }
    return best;
}

const TGraphicClass& TIcon::StaticClass()
{
    return MakeGraphicClass<TIcon>("TIcon");
}

void TIcon::Assign(const TGraphic* source)
{
    if (!source) {
        image_ = Raster();
        data_.clear();
        Changed();
        return;
    }
    if (auto* icon = dynamic_cast<const TIcon*>(source)) {
        if (icon != this) {
            image_ = icon->image_;
            data_ = icon->data_;
        }
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TIcon::Draw(QPainter& canvas, const QRect& rect) const
{
    if (image_.IsEmpty())
        return;
    canvas.drawImage(rect, image_.ToImage());
}

void TIcon::LoadFromStream(QIODevice& stream)
{
    const QByteArray data = ReadRemaining(stream, kIco);
    const ByteView v(data, kIco);
    if (v.U16LE(0) != 0 || v.U16LE(2) != 1)
        v.Fail();
    const int count = v.U16LE(4);
    if (count == 0)
        v.Fail();
    v.Require(6, size_t(count) * 16);

    // The directory's sizes and bit counts are often wrong; each image's own header decides.
    std::vector<IconEntryInfo> infos;
    std::vector<ByteView> images;
    infos.reserve(size_t(count));
    images.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const size_t entry = 6 + size_t(i) * 16;
        const uint32_t bytes = v.U32LE(entry + 8);
        const uint32_t offset = v.U32LE(entry + 12);
        v.Require(offset, bytes);
        // Read up to the end of the file, so a byte count that is too small does no harm.
        const ByteView image = v.Sub(offset, v.Size() - offset);
        const DibSize size = IsPngEntry(image) ? PeekPngEntry(image) : PeekIconDib(image.Data(), image.Size(), kIco);
        infos.push_back({size.width, size.height, size.bitCount});
        images.push_back(image);
    }
    const ByteView& chosen = images[size_t(BestIconEntry(infos, kStandardSize))];
    Raster image = IsPngEntry(chosen) ? DecodePng(chosen) : DecodeDibEntry(chosen);

    image_ = std::move(image);
    data_ = data;
    Changed();
}

void TIcon::SaveToStream(QIODevice& stream) const
{
    WriteAll(stream, data_);
}

Raster FitIconImage(const Raster& src, int renderMethod)
{
    constexpr int n = TIcon::kStandardSize;
    Raster icon(n, n, 24);
    const int w = src.Width();
    const int h = src.Height();
    if (src.IsEmpty())
        return icon;
    if (renderMethod == irStretch) {
        // The source pixel under the centre of each icon pixel.
        int mapX[n];
        for (int x = 0; x < n; ++x)
            mapX[x] = int(int64_t(2 * x + 1) * w / (2 * n));
        for (int y = 0; y < n; ++y) {
            const uint8_t* s = src.ScanLine(int(int64_t(2 * y + 1) * h / (2 * n)));
            uint8_t* d = icon.ScanLine(y);
            for (int x = 0; x < n; ++x)
                std::memcpy(d + x * 3, s + size_t(mapX[x]) * 3, 3);
        }
        return icon;
    }
    // Crop puts the picture's top-left at the icon's; centre puts it at ((n - w) div 2, (n - h) div 2),
    // which is negative for a larger picture, so that its middle shows.
    const int ox = renderMethod == irCenter ? (n - w) / 2 : 0;
    const int oy = renderMethod == irCenter ? (n - h) / 2 : 0;
    const int x0 = std::max(0, ox), x1 = std::min(n, ox + w);
    const int y0 = std::max(0, oy), y1 = std::min(n, oy + h);
    for (int y = y0; y < y1; ++y)
        if (x1 > x0)
            std::memcpy(icon.ScanLine(y) + x0 * 3, src.ScanLine(y - oy) + size_t(x0 - ox) * 3, size_t(x1 - x0) * 3);
    return icon;
}

QByteArray EncodeIconFile(const Raster& source, int renderMethod)
{
    if (source.IsEmpty())
        throw EInvalidGraphicOperation(QStringLiteral("There is no picture to save"));
    constexpr int n = TIcon::kStandardSize;
    const Raster image = FitIconImage(source, renderMethod);
    const size_t xorRow = image.Stride();
    const size_t andRow = Raster::StrideFor(n, 1);
    const uint32_t imageBytes = uint32_t(40 + (xorRow + andRow) * n);

    QByteArray out;
    out.reserve(qsizetype(22 + imageBytes));
    PutU16LE(out, 0);  // reserved
    PutU16LE(out, 1);  // icon
    PutU16LE(out, 1);  // one image
    out.append(char(n));
    out.append(char(n));
    out.append(char(0));  // no palette
    out.append(char(0));
    PutU16LE(out, 1);   // planes
    PutU16LE(out, 24);  // bits per pixel
    PutU32LE(out, imageBytes);
    PutU32LE(out, 22);
    // The image: a DIB whose height counts the colour bitmap and the mask.
    PutU32LE(out, 40);
    PutU32LE(out, uint32_t(n));
    PutU32LE(out, uint32_t(2 * n));
    PutU16LE(out, 1);
    PutU16LE(out, 24);
    PutU32LE(out, 0);  // BI_RGB
    PutU32LE(out, uint32_t((xorRow + andRow) * n));
    for (int i = 0; i < 4; ++i)
        PutU32LE(out, 0);
    for (int y = n - 1; y >= 0; --y)
        out.append(reinterpret_cast<const char*>(image.ScanLine(y)), qsizetype(xorRow));
    out.append(QByteArray(qsizetype(andRow) * n, '\0'));  // every pixel opaque
    return out;
}

}  // namespace vantoric
