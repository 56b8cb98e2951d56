/*
 * Decodes one Photo CD picture into a 24-bit raster. ResolutionFor maps the PhotoSize setting to a
 * width, a height and the byte offset of that resolution's pack. LoadFromStream seeks to that
 * offset and reads groups of two luminance rows followed by one chroma row. YccToBgr turns each
 * sample triple into blue, green and red bytes. Saving writes nothing.
 */
#include "codecs/PcdImage.h"

#include "graphics/FormatDescriptor.h"
#include "graphics/Services.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>

namespace vantoric {

namespace {

// Sizes the stack row buffers; ResolutionFor's widest case is 768, so no row overflows them.
constexpr int kMaxWidth = 768;

[[noreturn]] void ReadError()
{
    throw EFileError(QStringLiteral("Stream read error"));
}

void ReadExactly(QIODevice& stream, uint8_t* buffer, qint64 count)
{
    if (stream.read(reinterpret_cast<char*>(buffer), count) != count)
        ReadError();
}

uint8_t Clamp(long double v)
{
    // nearbyint rounds halves to even in the default rounding mode.
    const long double r = std::nearbyint(v);
    // Out-of-range results saturate: 300.4 becomes 255 and -3.2 becomes 0.
    return uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

}  // namespace

const TGraphicClass& TPCDImage::StaticClass()
{
    return MakeGraphicClass<TPCDImage>("TPCDImage");
}

void TPCDImage::Assign(const TGraphic* source)
{
    if (auto* other = dynamic_cast<const TPCDImage*>(source)) {
        if (other != this)
            CopyRaster(*other);
        return;
    }
    TGraphic::Assign(source);
}

TPCDImage::Resolution TPCDImage::ResolutionFor(int photoSize)
{
    // A setting of 5 counts as 2 and gives 768 x 512 at offset 0x30000.
    switch (std::clamp(photoSize, 0, 2)) {
    case 0: return {192, 128, 0x2000};
    case 1: return {384, 256, 0xB800};
    default: return {768, 512, 0x30000};
    }
}

void TPCDImage::YccToBgr(int y, int c1, int c2, uint8_t* bgr)
{
    // Chroma is centred on 156 and 137, so y = 100 with c1 = 156 and c2 = 137 gives 140.7488 on
    // every channel, which rounds to a grey of 141.
    const long double a = c1 - 156;
    const long double b = c2 - 137;
    const long double luma = 1.407488L * y;
    bgr[2] = Clamp(luma + 1.3230336L * b);
    bgr[1] = Clamp(luma - 0.3954176L * a - 0.67392L * b);
    bgr[0] = Clamp(luma + 2.0360448L * a);
}

void TPCDImage::LoadFromStream(QIODevice& stream)
{
    // Set before anything can throw, so a failed load leaves the picture empty.
    empty_ = true;
    const Resolution res = ResolutionFor(ViewerServices().GetPhotoSize());
    const int w = res.width;
    const int h = res.height;
    SetStoredSize(w, h);
    CheckPixelLimit(w, h, QStringLiteral("PCD"));
    // The raster is installed before reading, which is why rows decoded before a read error
    // remain.
    SetBitmap(Raster(w, h, 24));
    // The image packs lie at fixed offsets from the start of the file.
    const qint64 start = stream.pos();
    // The offset counts from where the stream stood at the call; a sequential device cannot seek,
    // and a too-short stream fails before any seek.
    if (stream.isSequential() || res.offset > stream.size() - start || !stream.seek(start + res.offset))
        ReadError();

    uint8_t upper[kMaxWidth], lower[kMaxWidth], chroma[kMaxWidth];
    // Each group is 3 * w bytes and yields two output rows; the first w / 2 chroma bytes are c1
    // and the rest are c2, each shared by a 2 x 2 block of pixels.
    for (int p = 0; p < h / 2; ++p) {
        ReadExactly(stream, upper, w);
        ReadExactly(stream, lower, w);
        ReadExactly(stream, chroma, w);
        const uint8_t* rows[2] = {upper, lower};
        for (int half = 0; half < 2; ++half) {
            uint8_t* out = MutableBitmap().ScanLine(2 * p + half);
            for (int x = 0; x < w; ++x, out += 3)
                YccToBgr(rows[half][x], chroma[x / 2], chroma[w / 2 + x / 2], out);
        }
    }
    empty_ = false;
    Changed();
}

void TPCDImage::SaveToStream(QIODevice&) const {}

const FormatDescriptor& PcdFormat()
{
    static const FormatDescriptor format{TPCDImage::StaticClass(), "Kodak Photo-CD images", {{"PCD"}}};
    return format;
}

}  // namespace vantoric
