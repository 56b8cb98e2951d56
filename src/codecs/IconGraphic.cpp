#include "codecs/IconGraphic.h"

#include "graphics/FormatDescriptor.h"
#include "graphics/Transforms.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Icon.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace vantoric {

const TGraphicClass& TIconGraphic::StaticClass()
{
    return MakeGraphicClass<TIconGraphic>("TIconGraphic");
}

void TIconGraphic::LoadFromStream(QIODevice& stream)
{
    TIcon icon;
    icon.LoadFromStream(stream);
    SetRaster(RasterOf(icon), pfTrueColor);
    SetResolution(0, 0);
    Changed();
}

Raster TIconGraphic::IconImage() const
{
    constexpr int n = kIconSize;
    Raster icon(n, n, 24);
    const Raster src = FlattenOverBlack(*this);
    const int w = src.Width();
    const int h = src.Height();
    if (src.IsEmpty())
        return icon;
    if (renderMethod_ == irStretch) {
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
    const int ox = renderMethod_ == irCenter ? (n - w) / 2 : 0;
    const int oy = renderMethod_ == irCenter ? (n - h) / 2 : 0;
    const int x0 = std::max(0, ox), x1 = std::min(n, ox + w);
    const int y0 = std::max(0, oy), y1 = std::min(n, oy + h);
    for (int y = y0; y < y1; ++y)
        if (x1 > x0)
            std::memcpy(icon.ScanLine(y) + x0 * 3, src.ScanLine(y - oy) + size_t(x0 - ox) * 3, size_t(x1 - x0) * 3);
    return icon;
}

QByteArray TIconGraphic::EncodeIcon() const
{
    if (Empty())
        throw EInvalidGraphicOperation(QStringLiteral("There is no picture to save"));
    constexpr int n = kIconSize;
    const Raster image = IconImage();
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

void TIconGraphic::SaveToStream(QIODevice& stream) const
{
    WriteAll(stream, EncodeIcon());
}

const FormatDescriptor& IconFormat()
{
    static const FormatDescriptor format{
        TIcon::StaticClass(),
        "Windows icons",
        {{"ICO"}},
        true,
        WriterInfo{"ICO", "Windows icons", 5, okIcon, &CreateGraphic<TIconGraphic>,
                   [](TGraphic& writer, const TPictureOption& o) {
                       static_cast<TIconGraphic&>(writer).SetRenderMethod(o.IconRenderMethod);
                   }},
    };
    return format;
}

}  // namespace vantoric
