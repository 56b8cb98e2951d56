/*
 * Implements the library raster picture and the helpers that map pixel-format codes to bit counts
 * and descriptions. A TDibGraphic holds a raster, an optional byte-per-pixel alpha channel, the
 * pixel format, a resolution and photo metadata. Assign chooses its path by the source's type and
 * AssignTo by the target's. Both SetRaster overloads clear the alpha channel, so SetAlphaChannel
 * has to follow SetRaster. Draw hands the raster to the painter, and when there is an alpha
 * channel it first merges that channel into an ARGB image.
 */
#include "graphics/DibGraphic.h"

#include "graphics/Transforms.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Icon.h"

#include <QBuffer>
#include <QPainter>

#include <cstring>

namespace vantoric {

QString PixelFormatDescription(int pixelFormat)
{
    switch (pixelFormat) {
    case pfBlackWhite: return QStringLiteral("Black and white");
    case pfGray16: return QStringLiteral("16 shades of gray");
    case pfGray256: return QStringLiteral("256 shades of gray");
    case pfColor16: return QStringLiteral("16 color");
    case pfColor256: return QStringLiteral("256 color");
    case pfTrueColor: return QStringLiteral("True color");
    default: throw Error(QStringLiteral("Internal error: Invalid image format"));
    }
}

int PixelFormatBitCount(int pixelFormat)
{
    // Indexed by the format code, so grey and colour formats of the same depth share a count:
    // pfGray16 and pfColor16 both give 4, and pfColor256 (4) gives 8.
    static const int bits[] = {1, 4, 8, 4, 8, 24};
    if (pixelFormat < 0 || pixelFormat > 5)
        throw Error(QStringLiteral("Internal error: Invalid image format"));
    return bits[pixelFormat];
}

int PixelFormatOf(const Raster& raster)
{
    switch (raster.BitCount()) {
    case 1: return pfBlackWhite;
    // At 4 and 8 bits only the palette tells grey from colour.
    case 4: return IsGreyPalette(raster.Palette(), 16) ? pfGray16 : pfColor16;
    case 8: return IsGreyPalette(raster.Palette(), 256) ? pfGray256 : pfColor256;
    case 24: return pfTrueColor;
    default: throw Error(QStringLiteral("Unsupported bit count"));
    }
}

const TGraphicClass& TDibGraphic::StaticClass()
{
    return MakeGraphicClass<TDibGraphic>("TDibGraphic");
}

// A 32-bit raster as 24 bits; alpha is composed over black.
static Raster To24(const Raster& src)
{
    // Each channel is scaled by alpha/255 with rounding: s=200, a=128 gives (25600+127)/255 = 100.
    // Without alpha, a=255, so the +127 leaves every value unchanged.
    Raster out(src.Width(), src.Height(), 24);
    for (int y = 0; y < src.Height(); ++y) {
        const uint8_t* s = src.ScanLine(y);
        uint8_t* d = out.ScanLine(y);
        for (int x = 0; x < src.Width(); ++x, s += 4, d += 3) {
            const unsigned a = src.HasAlpha() ? s[3] : 255;
            d[0] = uint8_t((s[0] * a + 127) / 255);
            d[1] = uint8_t((s[1] * a + 127) / 255);
            d[2] = uint8_t((s[2] * a + 127) / 255);
        }
    }
    return out;
}

void TDibGraphic::Assign(const TGraphic* source)
{
    if (!source) {
        raster_ = Raster();
        alpha_.clear();
        pixelFormat_ = pfBlackWhite;
        xDpi_ = yDpi_ = 0;
    } else if (auto* dib = dynamic_cast<const TDibGraphic*>(source)) {
        // Copying onto itself is skipped, but Changed below still runs.
        if (dib != this)
            CopyFrom(*dib);
    } else if (auto* bmp = dynamic_cast<const TBitmap*>(source)) {
        const Raster& r = bmp->Bitmap();
        // PixelFormatOf throws for 32 bits, so such bitmaps are brought to 24 bits first.
        SetRaster(r.BitCount() == 32 ? To24(r) : r);
    } else {
        SetRaster(RasterOf(*source));
    }
    // Reached from every branch, the self-assignment included.
    Changed();
}

void TDibGraphic::AssignTo(TGraphic& target) const
{
    if (auto* dib = dynamic_cast<TDibGraphic*>(&target)) {
        dib->Assign(this);
        return;
    }
    if (auto* bmp = dynamic_cast<TBitmap*>(&target)) {
        // Drawn onto a 24-bit bitmap of the same size, which starts black.
        bmp->SetBitmap(FlattenOverBlack(*this));
        return;
    }
    if (auto* icon = dynamic_cast<TIcon*>(&target)) {
        // Written as the icon writer writes it (cropped) and loaded back.
        QBuffer buffer;
        buffer.setData(EncodeIconFile(FlattenOverBlack(*this), irCrop));
        buffer.open(QIODevice::ReadOnly);
        icon->LoadFromStream(buffer);
        return;
    }
    // Reached only for a target that is not a raster picture, a bitmap or an icon.
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(target.ClassName(), QStringLiteral("TDibGraphic")));
}

void TDibGraphic::CopyFrom(const TDibGraphic& other)
{
    raster_ = other.raster_;
    alpha_ = other.alpha_;
    pixelFormat_ = other.pixelFormat_;
    xDpi_ = other.xDpi_;
    yDpi_ = other.yDpi_;
    photo_ = other.photo_;
}

void TDibGraphic::SetRaster(Raster raster)
{
    // An empty raster has no bit count to judge by, so it is given pfBlackWhite.
    const int format = raster.IsEmpty() ? pfBlackWhite : PixelFormatOf(raster);
    SetRaster(std::move(raster), format);
}

void TDibGraphic::SetRaster(Raster raster, int pixelFormat)
{
    // An empty raster skips the check, so any format code is accepted with it.
    if (!raster.IsEmpty() && raster.BitCount() != PixelFormatBitCount(pixelFormat))
        throw Error(QStringLiteral("Internal error: Invalid image format"));
    raster_ = std::move(raster);
    // The old alpha may not fit the new size, so it is dropped.
    alpha_.clear();
    pixelFormat_ = pixelFormat;
}

void TDibGraphic::SetAlphaChannel(std::vector<uint8_t> alpha)
{
    // The product is taken in size_t so that large pictures cannot overflow int.
    if (!alpha.empty() && alpha.size() != size_t(raster_.Width()) * size_t(raster_.Height()))
        throw Error(QStringLiteral("Internal error: alpha channel does not fit the picture"));
    alpha_ = std::move(alpha);
}

void TDibGraphic::Draw(QPainter& canvas, const QRect& rect) const
{
    if (raster_.IsEmpty())
        return;
    if (alpha_.empty()) {
        canvas.drawImage(rect, raster_.ToImage());
        return;
    }
    // The alpha bytes replace the top byte of each ARGB32 pixel and leave the colour bits as they
    // are.
    QImage image = raster_.ToImage().convertToFormat(QImage::Format_ARGB32);
    const int w = raster_.Width();
    for (int y = 0; y < raster_.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Alpha rows have no padding, so row y starts at y*w; with a width of 10, row 3 starts at
        // byte 30.
        const uint8_t* a = alpha_.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            line[x] = (line[x] & 0x00FFFFFFu) | (uint32_t(a[x]) << 24);
    }
    canvas.drawImage(rect, image);
}

// Bitmaps and raster pictures give their raster as it is (a bitmap's may be 32-bit); every other
// picture is drawn.
Raster RasterOf(const TGraphic& graphic)
{
    if (auto* bmp = dynamic_cast<const TBitmap*>(&graphic))
        return bmp->Bitmap();
    if (auto* dib = dynamic_cast<const TDibGraphic*>(&graphic))
        return dib->Bitmap();
    return DrawnRaster(graphic);
}

}  // namespace vantoric
