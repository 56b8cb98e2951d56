/*
 * Reads and writes Truevision TARGA images. LoadFromStream checks the 18-byte header and builds
 * the palette only when the pixels index the colour map. A RowDecoder then hands over one file row
 * per call; its run state carries over from row to row. Each row is mirrored when stored right to
 * left, then placed top-down or bottom-up into a raster and an alpha plane. SaveToStream writes
 * grey, palette or 24-bit pictures uncompressed, bottom-up, followed by a footer.
 */
#include "codecs/TgaGraphic.h"

#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"
#include "platform/RowsInOrder.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstring>

namespace vantoric {

namespace {

const QString kTga = QStringLiteral("TGA");
constexpr size_t kHeaderSize = 18;

// The image type is a kind in its low bits plus 8 when run-length encoded, so type 10 is RLE true
// colour.
enum : int { kColorMapped = 1, kTrueColor = 2, kGrey = 3, kRleFlag = 8 };
enum : uint8_t { kRightToLeft = 0x10, kTopDown = 0x20 };

// 5-bit channel to 8 bits, rounded.
const std::array<uint8_t, 32> kFive = [] {
    // Each table entry is (v·255 + 15) / 31; for example 16 maps to 4095 / 31 = 132 and 31 maps to
    // 255.
    std::array<uint8_t, 32> t{};
    for (int v = 0; v < 32; ++v)
        t[size_t(v)] = uint8_t((v * 255 + 15) / 31);
    return t;
}();

// Reads a little-endian 16-bit pixel with blue in bits 0–4, green in bits 5–9 and red in bits
// 10–14. It writes blue, green, red; the top bit is left to the caller.
inline void Bgr555(const uint8_t* p, uint8_t* bgr)
{
    const unsigned v = unsigned(p[0]) | unsigned(p[1]) << 8;
    bgr[0] = kFive[v & 31];
    bgr[1] = kFive[(v >> 5) & 31];
    bgr[2] = kFive[(v >> 10) & 31];
}

// Reads the pixels one file row at a time. Run-length packets may cross row ends; a packet that
// would run past the picture is cut there, and reading never passes the end of the data.
class RowDecoder {
public:
    // v_ is kept by reference, so the view must outlive the decoder, as it does inside
    // LoadFromStream.
    RowDecoder(const ByteView& v, size_t pos, size_t pixelBytes, bool rle)
        : v_(v), pos_(pos), bpp_(pixelBytes), rle_(rle) {}

    void Next(uint8_t* row, size_t pixels)
    {
        const uint8_t* data = v_.Data();
        const size_t size = v_.Size();
        if (!rle_) {
            const size_t bytes = pixels * bpp_;
            if (size - pos_ < bytes)
                v_.Fail();
            std::memcpy(row, data + pos_, bytes);
            pos_ += bytes;
            return;
        }
        size_t x = 0;
        while (x < pixels) {
            // The low 7 bits of a packet header plus one give its length: 0x85 repeats the next
            // pixel 6 times, and 0x02 is followed by 3 literal pixels.
            if (left_ == 0) {
                if (pos_ >= size)
                    v_.Fail();
                const uint8_t h = data[pos_++];
                left_ = size_t(h & 0x7F) + 1;
                repeat_ = (h & 0x80) != 0;
                if (repeat_) {
                    if (size - pos_ < bpp_)
                        v_.Fail();
                    std::memcpy(value_, data + pos_, bpp_);
                    pos_ += bpp_;
                }
            }
            // n is the part of the current packet that fits this row. What remains in left_
            // carries on into the next call.
            const size_t n = std::min(left_, pixels - x);
            if (repeat_) {
                for (size_t i = 0; i < n; ++i)
                    std::memcpy(row + (x + i) * bpp_, value_, bpp_);
            } else {
                // Dividing the remaining bytes rather than multiplying n·bpp keeps the comparison
                // from overflowing.
                if ((size - pos_) / bpp_ < n)
                    v_.Fail();
                std::memcpy(row + x * bpp_, data + pos_, n * bpp_);
                pos_ += n * bpp_;
            }
            x += n;
            left_ -= n;
        }
    }

private:
    const ByteView& v_;
    size_t pos_;
    size_t bpp_;
    bool rle_;
    // left_, repeat_ and value_ keep an unfinished packet across rows. value_ has 4 bytes because
    // depth is at most 32 bits.
    size_t left_ = 0;
    bool repeat_ = false;
    uint8_t value_[4] = {};
};

// Reverses the pixels in place by swapping whole bpp-byte pixels from both ends towards the
// middle.
void MirrorRow(uint8_t* row, int width, size_t bpp)
{
    for (int a = 0, b = width - 1; a < b; ++a, --b)
        for (size_t k = 0; k < bpp; ++k)
            std::swap(row[size_t(a) * bpp + k], row[size_t(b) * bpp + k]);
}

}  // namespace

const TGraphicClass& TTgaGraphic::StaticClass()
{
    return MakeGraphicClass<TTgaGraphic>("TTgaGraphic");
}

void TTgaGraphic::LoadFromStream(QIODevice& stream)
{
    const QByteArray data = ReadRemaining(stream, kTga);
    const ByteView v(data, kTga);
    v.Require(0, kHeaderSize);
    const int idLength = v.U8(0);
    const int mapType = v.U8(1);
    const int type = v.U8(2);
    const int mapFirst = v.U16LE(3);
    const int mapLength = v.U16LE(5);
    const int mapBits = v.U8(7);
    const int width = v.U16LE(12);
    const int height = v.U16LE(14);
    const int depth = v.U8(16);
    const uint8_t descriptor = v.U8(17);
    const int kind = type & ~kRleFlag;
    const bool rle = (type & kRleFlag) != 0;

    const bool mapBitsKnown = mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32;
    // Only map types 0 and 1 pass, and only image types 1–3 and 9–11. Types 0 and 8 give kind 0
    // and fail in the default case.
    bool known = mapType <= 1 && (type & ~(kRleFlag | 3)) == 0;
    switch (kind) {
    // Colour-mapped pixels must be 8-bit indices into a map that has entries.
    case kColorMapped: known = known && mapType == 1 && mapBitsKnown && mapLength > 0 && depth == 8; break;
    case kTrueColor: known = known && (depth == 15 || depth == 16 || depth == 24 || depth == 32); break;
    case kGrey: known = known && (depth == 8 || depth == 16); break;
    default: known = false; break;
    }
    if (!known)
        v.Fail();

    // Image ID, then the colour map (skipped unless the pixels index it).
    size_t pos = kHeaderSize + size_t(idLength);
    // Entry sizes round up to whole bytes: 15 or 16 bits give 2 bytes, 24 gives 3 and 32 gives 4,
    // whose fourth byte is ignored below.
    const size_t mapEntryBytes = size_t(mapBits + 7) / 8;
    std::vector<QRgb> palette;
    if (mapType == 1) {
        // The whole colour map must be present even when it is only skipped.
        v.Require(pos, size_t(mapLength) * mapEntryBytes);
        if (kind == kColorMapped) {
            palette.assign(256, qRgb(0, 0, 0));
            // Entries go to index mapFirst + i, and those past 255 are dropped: mapFirst 250 with
            // 10 entries keeps 6. Indices that no entry covers stay black.
            for (int i = 0; i < mapLength && mapFirst + i < 256; ++i) {
                const uint8_t* p = v.At(pos + size_t(i) * mapEntryBytes, mapEntryBytes);
                uint8_t bgr[3];
                if (mapEntryBytes == 2)
                    Bgr555(p, bgr);
                else
                    std::memcpy(bgr, p, 3);
                palette[size_t(mapFirst + i)] = qRgb(bgr[2], bgr[1], bgr[0]);
            }
        }
        pos += size_t(mapLength) * mapEntryBytes;
    }

    CheckPixelLimit(width, height, kTga);
    const size_t bpp = size_t(depth + 7) / 8;
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    // Refuse before allocating when the data cannot hold the first row: a packet gives at most 128
    // pixels. A file cut after it shows the rows it holds.
    const uint64_t available = v.Size() - std::min(v.Size(), pos);
    const uint64_t needed = rle ? (uint64_t(width) + 127) / 128 * (1 + bpp) : uint64_t(width) * bpp;
    if (available < needed)
        v.Fail();

    // 16-bit pixels carry alpha in their attribute bit when the descriptor counts one.
    const bool alpha16 = kind == kTrueColor && depth == 16 && (descriptor & 0x0F) != 0;
    // 16-bit grey holds the grey value and then the alpha in each pixel's two bytes.
    const bool withAlpha = depth == 32 || alpha16 || (kind == kGrey && depth == 16);
    // Palette pictures and plain 8-bit grey keep 8 bits; everything else becomes 24-bit.
    const int rasterBits = kind == kTrueColor || withAlpha ? 24 : 8;
    Raster raster(width, height, rasterBits);
    if (kind == kColorMapped)
        raster.Palette() = std::move(palette);
    else if (rasterBits == 8)
        raster.Palette() = GreyPalette(256);
    std::vector<uint8_t> alpha;
    if (withAlpha)
        alpha.resize(size_t(pixels));

    Progress(ProgressStage::Starting, 0);
    RowDecoder decoder(v, pos, bpp, rle);
    std::vector<uint8_t> row(size_t(width) * bpp);
    const bool topDown = (descriptor & kTopDown) != 0;
    const int whole = DecodeRowsInOrder(height, [&](int i) {
        decoder.Next(row.data(), size_t(width));
        if (descriptor & kRightToLeft)
            MirrorRow(row.data(), width, bpp);
        // Without the top-down bit, the first file row is the bottom row.
        const int y = topDown ? i : height - 1 - i;
        uint8_t* d = raster.ScanLine(y);
        uint8_t* a = withAlpha ? alpha.data() + size_t(y) * size_t(width) : nullptr;
        const uint8_t* s = row.data();
        if (rasterBits == 8) {
            std::memcpy(d, s, size_t(width));
        } else if (kind == kGrey) {
            for (int x = 0; x < width; ++x, s += 2, d += 3) {
                d[0] = d[1] = d[2] = s[0];
                a[x] = s[1];
            }
        } else if (bpp == 2) {
            for (int x = 0; x < width; ++x, s += 2, d += 3) {
                Bgr555(s, d);
                if (a)
                    a[x] = (s[1] & 0x80) ? 255 : 0;
            }
        } else if (bpp == 3) {
            // File pixels are blue, green, red, the raster's own byte order, so the row copies
            // unchanged.
            std::memcpy(d, s, size_t(width) * 3);
        } else {
            for (int x = 0; x < width; ++x, s += 4, d += 3) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                a[x] = s[3];
            }
        }
        // Progress is reported only for pictures of at least 20 rows, every height/20 rows.
        if (height >= 20 && i % (height / 20) == 0)
            Progress(ProgressStage::Running, int(int64_t(i) * 100 / height));
    });

    SetRaster(std::move(raster));
    SetResolution(0, 0);
    SetDamaged(whole < height);
    // An alpha plane that is all 0 is dropped like an all-255 one, instead of making the whole
    // picture transparent.
    const bool allZero = std::all_of(alpha.begin(), alpha.end(), [](uint8_t c) { return c == 0; });
    const bool allOpaque = std::all_of(alpha.begin(), alpha.end(), [](uint8_t c) { return c == 255; });
    if (withAlpha && !allZero && !allOpaque)
        SetAlphaChannel(std::move(alpha));
    Progress(ProgressStage::Ending, 100);
    Changed();
}

void TTgaGraphic::SaveToStream(QIODevice& stream) const
{
    // Only 256 greys, 256-colour palette and true-colour pictures can be written; any other pixel
    // format throws.
    const int format = PixelFormat();
    if (format != pfGray256 && format != pfColor256 && format != pfTrueColor)
        throw EInvalidGraphicOperation(QStringLiteral("TARGA image must be true color or 8 bit with palette"));
    const Raster& r = Bitmap();
    if (r.IsEmpty())
        throw EInvalidGraphicOperation(QStringLiteral("There is no picture to save"));
    // The header holds the width and height in 16-bit fields.
    if (r.Width() > 65535 || r.Height() > 65535)
        throw EInvalidGraphicOperation(QStringLiteral("The picture is too large for the TARGA format"));

    const bool mapped = format == pfColor256;
    const int depth = format == pfTrueColor ? 24 : 8;
    const size_t rowBytes = size_t(r.Width()) * size_t(depth / 8);
    QByteArray out;
    // The reserve covers the 18-byte header, the largest palette of 768 bytes, the pixel rows and
    // the 26-byte footer.
    out.reserve(qsizetype(kHeaderSize + 768 + rowBytes * size_t(r.Height()) + 26));
    out.append(char(0));                                   // no image ID
    out.append(char(mapped ? 1 : 0));                      // colour map present
    // Grey is written as type 3, palette as type 1 and true colour as type 2, never run-length
    // encoded.
    out.append(char(mapped ? kColorMapped : format == pfGray256 ? kGrey : kTrueColor));
    PutU16LE(out, 0);                                      // first map entry
    PutU16LE(out, mapped ? 256 : 0);                       // map length
    out.append(char(mapped ? 24 : 0));                     // map entry size
    PutU16LE(out, 0);                                      // x origin
    PutU16LE(out, 0);                                      // y origin
    PutU16LE(out, uint16_t(r.Width()));
    PutU16LE(out, uint16_t(r.Height()));
    out.append(char(depth));
    out.append(char(0));                                   // bottom-left origin, no alpha bits
    // The palette always has 256 entries of blue, green, red; entries the raster lacks are written
    // black.
    if (mapped) {
        for (size_t i = 0; i < 256; ++i) {
            const QRgb c = i < r.Palette().size() ? r.Palette()[i] : qRgb(0, 0, 0);
            out.append(char(qBlue(c)));
            out.append(char(qGreen(c)));
            out.append(char(qRed(c)));
        }
    }
    // Writing from the bottom row up matches descriptor 0, which sets the origin at bottom left.
    for (int y = r.Height() - 1; y >= 0; --y)
        out.append(reinterpret_cast<const char*>(r.ScanLine(y)), qsizetype(rowBytes));
    // The version 2 footer without extension or developer areas.
    PutU32LE(out, 0);
    PutU32LE(out, 0);
    out.append("TRUEVISION-XFILE.", 18);
    WriteAll(stream, out);
}

const FormatDescriptor& TgaFormat()
{
    static const FormatDescriptor format{
        TTgaGraphic::StaticClass(),
        "Truevision TARGA",
        {{"TGA"}, {"VST", "", false, true}, {"AFI", "", false, true}},
        true,
        WriterInfo{"TGA", "Truevision TARGA", 12, okNone, &CreateGraphic<TTgaGraphic>, nullptr,
                   PixelFormatBit(pfGray256) | PixelFormatBit(pfColor256) | PixelFormatBit(pfTrueColor)},
    };
    return format;
}

}  // namespace vantoric
