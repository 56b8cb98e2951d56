/*
 * Reads and writes Windows bitmaps through the platform bitmap codec. Loading decodes the whole
 * remaining stream into a raster and takes the resolution from the info header's pixels-per-metre
 * fields. A 32-bit raster is split into a 24-bit one plus a separate alpha plane, which is filled
 * only when the raster reports alpha; other depths are kept as decoded. Saving hands the current
 * bitmap and resolution back to the codec.
 */
#include "codecs/BitmapGraphic.h"

#include "graphics/FormatDescriptor.h"
#include "platform/Bitmap.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"

#include <QIODevice>

#include <cmath>

namespace vantoric {

namespace {

const QString kBmp = QStringLiteral("BMP");

uint16_t DpiFromPerMetre(uint32_t perMetre)
{
    // Pixels per metre times 0.0254, rounded, gives dots per inch: 2835 gives 72.009, stored as
    // 72. Results above 65535 are capped.
    const long dpi = std::lround(perMetre * 0.0254);
    return uint16_t(std::min(dpi, 65535L));
}

}  // namespace

const TGraphicClass& TBitmapGraphic::StaticClass()
{
    return MakeGraphicClass<TBitmapGraphic>("TBitmapGraphic");
}

void TBitmapGraphic::LoadFromStream(QIODevice& stream)
{
    const QByteArray data = ReadRemaining(stream, kBmp);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    bool damaged = false;
    Raster raster = ReadBitmapFile(bytes, size_t(data.size()), &damaged);
    const ByteView v(data, kBmp);
    // ReadBitmapFile has checked the info header; its resolution fields sit at 38 and 42.
    const uint16_t xDpi = v.Has(38, 8) && v.U32LE(14) >= 40 ? DpiFromPerMetre(v.U32LE(38)) : 0;
    const uint16_t yDpi = v.Has(38, 8) && v.U32LE(14) >= 40 ? DpiFromPerMetre(v.U32LE(42)) : 0;
    if (raster.BitCount() == 32) {
        // Stays empty when the raster has no alpha, and SetAlphaChannel then receives an empty
        // vector.
        std::vector<uint8_t> alpha;
        if (raster.HasAlpha()) {
            alpha.resize(size_t(raster.Width()) * size_t(raster.Height()));
            for (int y = 0; y < raster.Height(); ++y) {
                const uint8_t* s = raster.ScanLine(y);
                for (int x = 0; x < raster.Width(); ++x)
                    alpha[size_t(y) * size_t(raster.Width()) + size_t(x)] = s[size_t(x) * 4 + 3];
            }
        }
        Raster rgb(raster.Width(), raster.Height(), 24);
        for (int y = 0; y < raster.Height(); ++y) {
            const uint8_t* s = raster.ScanLine(y);
            uint8_t* d = rgb.ScanLine(y);
            for (int x = 0; x < raster.Width(); ++x, s += 4, d += 3)
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
        }
        SetRaster(std::move(rgb), pfTrueColor);
        SetAlphaChannel(std::move(alpha));
    } else {
        SetRaster(std::move(raster));
    }
    SetResolution(xDpi, yDpi);
    SetDamaged(damaged);
    Changed();
}

void TBitmapGraphic::SaveToStream(QIODevice& stream) const
{
    if (Empty())
        throw EInvalidGraphicOperation(QStringLiteral("There is no picture to save"));
    WriteBitmapFile(stream, Bitmap(), XDpi(), YDpi());
}

const FormatDescriptor& BitmapFormat()
{
    // Files with these extensions are read through TBitmap's class, while the writer entry creates
    // a TBitmapGraphic through CreateGraphic.
    static const FormatDescriptor format{
        TBitmap::StaticClass(),
        "Windows bitmaps",
        {{"BMP"},
         {"RLE", "Run length encoded Windows bitmaps", true},
         {"DIB", "Device independant Windows bitmaps", true, true}},
        true,
        WriterInfo{"BMP", "Windows bitmaps", 7, okNone, &CreateGraphic<TBitmapGraphic>},
    };
    return format;
}

}  // namespace vantoric
