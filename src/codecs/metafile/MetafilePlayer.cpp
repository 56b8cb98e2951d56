/*
 * Works out whether a metafile is WMF or EMF and hands header reading and playback to the matching
 * player. It also holds helpers that both players use: decoding device-independent bitmaps (plain,
 * packed, or JPEG/PNG compressed) into a Dib, decoding 8-bit text by font character set, and
 * reading RGNDATA rectangle lists. ReadHeader chooses its reader with LooksEnhanced, and Play
 * chooses its player by header.enhanced, so the header must come from ReadHeader on the same data.
 * DecodeDib turns any Error thrown while reading a bitmap into a null image, so one bad bitmap
 * does not stop playback.
 */
#include "codecs/metafile/MetafilePlayer.h"

#include "codecs/metafile/MetafileRecords.h"
#include "platform/Bitmap.h"
#include "platform/EmbeddedPng.h"
#include "platform/Errors.h"
#include "platform/Limits.h"
#include "platform/Raster.h"

#include <QStringDecoder>

#include <algorithm>

namespace vantoric::metafile {

bool LooksEnhanced(const ByteView& data)
{
    // An EMF begins with an EMR_HEADER record of type 1 whose signature is at byte 40. The Has(0,
    // 44) check keeps both reads inside data, so a short file goes to the WMF reader, which raises
    // its own format error.
    return data.Has(0, 44) && data.U32LE(0) == 1 && data.U32LE(40) == kEmfSignature;
}

Header ReadHeader(const ByteView& data)
{
    return LooksEnhanced(data) ? ReadEmfHeader(data) : ReadWmfHeader(data);
}

void Play(const ByteView& data, const Header& header, MetafileDc& dc, const QRectF& target)
{
    // This path never plays a WMF in measure mode; only ReadWmfHeader measures.
    if (header.enhanced)
        PlayEmf(data, header, dc, target);
    else
        PlayWmf(data, header, dc, target, false);
}

namespace {

Dib ToDib(const Raster& r, bool bottomUp, bool premultiplied)
{
    Dib out;
    out.bottomUp = bottomUp;
    // Only a nonempty 32-bit picture read as premultiplied is wrapped by hand; every other case
    // goes through the raster's own conversion. The copy() detaches the image from r's buffer,
    // which the QImage constructor only borrows.
    if (r.BitCount() == 32 && premultiplied && !r.IsEmpty()) {
        out.image = QImage(r.Bits(), r.Width(), r.Height(), qsizetype(r.Stride()), QImage::Format_ARGB32_Premultiplied).copy();
        // Premultiplied colour may not exceed its alpha.
        for (int y = 0; y < out.image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.image.scanLine(y));
            for (int x = 0; x < out.image.width(); ++x) {
                const int a = qAlpha(line[x]);
                // Clamps each channel to alpha, e.g. a=100 with r=180, g=50, b=120 becomes r=100,
                // g=50, b=100.
                line[x] = qRgba(std::min(qRed(line[x]), a), std::min(qGreen(line[x]), a), std::min(qBlue(line[x]), a), a);
            }
        }
    } else {
        out.image = r.ToImage();
    }
    return out;
}

bool HeaderSaysBottomUp(const ByteView& bmi)
{
    const uint32_t size = bmi.U32LE(0);
    // A 12-byte core header stores unsigned 16-bit sizes and is always bottom-up. Longer headers
    // hold a signed 32-bit height at byte 8, where positive means bottom-up and negative means
    // top-down.
    return size == 12 || bmi.I32LE(8) > 0;
}

// JPEG and PNG compressed DIBs, as printer drivers record them.
Dib DecodeEmbedded(const ByteView& bmi, const ByteView& bits)
{
    Dib out;
    // The size in the header is checked before any decoding. The height is widened before std::abs
    // so that INT32_MIN cannot overflow.
    CheckPixelLimit(bmi.I32LE(4), std::abs(int64_t(bmi.I32LE(8))), bmi.FormatName());
    // PNG data goes to the dedicated decoder and anything else to Qt's image loaders. The length
    // is capped because fromData takes an int.
    out.image = HasPngSignature(bits.Data(), bits.Size())
        ? DecodeEmbeddedPng(bits.Data(), bits.Size())
        : QImage::fromData(bits.Data(), int(std::min<size_t>(bits.Size(), INT32_MAX)));
    // The decoded size can differ from the header's, so it is checked again; a picture that is too
    // large becomes null, which callers skip.
    if (!out.image.isNull() && int64_t(out.image.width()) * out.image.height() > MaxPixels())
        out.image = QImage();
    // Compressed streams store their rows top first.
    out.bottomUp = false;
    return out;
}

}  // namespace

Dib DecodeDib(const ByteView& bmi, const ByteView& bits, bool premultiplied)
{
    try {
        const bool bottomUp = HeaderSaysBottomUp(bmi);
        // The compression field at byte 16 exists only in headers of at least 20 bytes; a core
        // header counts as uncompressed.
        const uint32_t compression = bmi.U32LE(0) >= 20 ? bmi.U32LE(16) : 0;
        if (compression == 4 || compression == 5)
            return DecodeEmbedded(bmi, bits);
        // When the pixels follow the header directly in memory, one span goes to ReadDib without
        // copying; otherwise the two parts are first joined into a buffer.
        if (bmi.Data() + bmi.Size() == bits.Data())
            return ToDib(ReadDib(bmi.Data(), bmi.Size() + bits.Size(), (long long)bmi.Size()), bottomUp, premultiplied);
        QByteArray joined(reinterpret_cast<const char*>(bmi.Data()), qsizetype(bmi.Size()));
        joined.append(reinterpret_cast<const char*>(bits.Data()), qsizetype(bits.Size()));
        return ToDib(ReadDib(reinterpret_cast<const uint8_t*>(joined.constData()), size_t(joined.size()), (long long)bmi.Size()),
                     bottomUp, premultiplied);
    } catch (const Error&) {
        // A failed read gives a null image (with bottomUp left at true), which Blit and the brush
        // code treat as no bitmap.
        return {};
    }
}

Dib DecodeDib(const ByteView& packed)
{
    try {
        const bool bottomUp = HeaderSaysBottomUp(packed);
        return ToDib(ReadDib(packed.Data(), packed.Size()), bottomUp, false);
    } catch (const Error&) {
        return {};
    }
}

QString DecodeAnsi(const uint8_t* data, size_t size, uint8_t charset)
{
    const char* name = nullptr;
    switch (charset) {
    // The symbol charset maps each byte to the code point of the same value, so the glyph numbers
    // of symbol fonts pass through unchanged.
    case 2: return QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));  // symbol
    case 77: name = "macintosh"; break;
    case 128: name = "Shift_JIS"; break;
    case 129: name = "windows-949"; break;
    case 134: name = "GBK"; break;
    case 136: name = "Big5"; break;
    case 161: name = "windows-1253"; break;
    case 162: name = "windows-1254"; break;
    case 163: name = "windows-1258"; break;
    case 177: name = "windows-1255"; break;
    case 178: name = "windows-1256"; break;
    case 186: name = "windows-1257"; break;
    case 204: name = "windows-1251"; break;
    case 222: name = "windows-874"; break;
    case 238: name = "windows-1250"; break;
    case 255: name = "IBM437"; break;
    // ANSI (0) and any charset not listed fall back to windows-1252.
    default: name = "windows-1252"; break;
    }
    QStringDecoder decoder(name);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringConverter::Latin1);
    return decoder.decode(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
}

std::vector<QRect> ReadRegionData(const ByteView& data)
{
    const uint32_t count = data.U32LE(8);
    // The RGNDATA header holds the count at byte 8 and is 32 bytes long, and each rectangle takes
    // 16 bytes. The product is formed in size_t so a large count cannot wrap before Require checks
    // it.
    data.Require(32, size_t(count) * 16);
    std::vector<QRect> rects;
    rects.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t o = 32 + size_t(i) * 16;
        // Clamping to ±2^26 keeps r - l at most 2^27, well inside int.
        const auto clamp = [](int32_t v) { return std::clamp(v, -(1 << 26), 1 << 26); };
        const int l = clamp(data.I32LE(o)), t = clamp(data.I32LE(o + 4));
        const int r = clamp(data.I32LE(o + 8)), b = clamp(data.I32LE(o + 12));
        // Empty or inverted rectangles are dropped, e.g. l=10, r=10.
        if (r > l && b > t)
            rects.emplace_back(l, t, r - l, b - t);
    }
    return rects;
}

}  // namespace vantoric::metafile
