/*
 * Reads and writes ZSoft PCX pictures. DecodePcx checks the 128-byte header and picks the raster
 * depth from bits per pixel and plane count. It takes the palette from the header, from the
 * 769-byte tail or from a grey ramp. It then lets LineDecoder hand out one scan line of all planes
 * at a time, and one of several converters turns that line into a raster row; a fourth 8-bit plane
 * becomes an alpha channel. EncodePcx builds a version-5 header, compresses each plane of each row
 * with AppendRle, and appends the 256-colour tail for 8-bit pictures.
 */
#include "codecs/PcxGraphic.h"

#include "graphics/FormatDescriptor.h"
#include "graphics/Transforms.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"
#include "platform/RowsInOrder.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace vantoric {

namespace {

const QString kPcx = QStringLiteral("PCX");
constexpr size_t kHeaderSize = 128;
constexpr size_t kPaletteTail = 769;  // 0x0C and 256 RGB entries
constexpr uint8_t kPaletteMarker = 0x0C;

// Reads the pixel bytes one scan line (all planes) at a time. A run may go on into the next scan
// line, as some writers let it; it never writes past the line buffer nor reads past the data.
class LineDecoder {
public:
    // The decoder holds a reference to the view, so it must not outlive it; runLeft_ carries a run
    // that has not finished across calls to Next.
    LineDecoder(const ByteView& v, size_t begin, size_t end, bool rle) : v_(v), pos_(begin), end_(end), rle_(rle) {}

    void Next(uint8_t* line, size_t size)
    {
        if (!rle_) {
            // Uncompressed data must hold each whole line, or the view's Fail ends the decode.
            if (end_ - pos_ < size)
                v_.Fail();
            std::memcpy(line, v_.Data() + pos_, size);
            pos_ += size;
            return;
        }
        const uint8_t* data = v_.Data();
        size_t i = 0;
        while (i < size) {
            if (runLeft_ > 0) {
                const size_t n = std::min(runLeft_, size - i);
                std::memset(line + i, runValue_, n);
                runLeft_ -= n;
                i += n;
                continue;
            }
            if (pos_ >= end_)
                v_.Fail();
            const uint8_t c = data[pos_++];
            // A byte whose top two bits are set is a run header: the low six bits give the count
            // and the next byte the value, so C3 7F yields three 7F bytes. Any other byte is a
            // literal.
            if ((c & 0xC0) != 0xC0) {
                line[i++] = c;
                continue;
            }
            if (pos_ >= end_)
                v_.Fail();
            // A header of C0 gives a count of zero, which adds nothing and reads on.
            runLeft_ = c & 0x3F;
            runValue_ = data[pos_++];
        }
    }

private:
    const ByteView& v_;
    size_t pos_;
    size_t end_;
    bool rle_;
    size_t runLeft_ = 0;
    uint8_t runValue_ = 0;
};

// Header colours start at offset 16, three bytes each; callers ask for at most 16 entries, which
// end at offset 64.
std::vector<QRgb> HeaderPalette(const ByteView& v, int entries)
{
    std::vector<QRgb> palette;
    for (int i = 0; i < entries; ++i) {
        const uint8_t* p = v.At(16 + size_t(i) * 3, 3);
        palette.push_back(qRgb(p[0], p[1], p[2]));
    }
    return palette;
}

// One plane-interleaved line of `planes` 1-bit planes as 4-bit indices.
void CombineBitPlanes(const uint8_t* line, size_t bytesPerLine, int planes, int width, uint8_t* row)
{
    // The row is cleared first because each pixel's nibble is ORed in. Pixel 5, for example, reads
    // bit 2 of byte 0 in every plane and fills the low nibble of row[2].
    std::memset(row, 0, size_t(width + 1) / 2);
    for (int x = 0; x < width; ++x) {
        const size_t byte = size_t(x) >> 3;
        const int shift = 7 - (x & 7);
        unsigned index = 0;
        for (int p = 0; p < planes; ++p)
            index |= unsigned((line[size_t(p) * bytesPerLine + byte] >> shift) & 1) << p;
        row[x >> 1] |= uint8_t(index << ((x & 1) ? 0 : 4));
    }
}

void Expand2To4(const uint8_t* line, int width, uint8_t* row)
{
    std::memset(row, 0, size_t(width + 1) / 2);
    for (int x = 0; x < width; ++x) {
        // Four pixels share a byte, highest bits first: pixel 5 takes bits 5..4 of line[1].
        const unsigned v = (line[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        row[x >> 1] |= uint8_t(v << ((x & 1) ? 0 : 4));
    }
}

// Runs are capped at 63 because the count has six bits. A lone byte of C0 or above still needs a
// C1 header, or the reader would take it for one: a single C5 becomes C1 C5.
void AppendRle(QByteArray& out, const uint8_t* data, size_t size)
{
    size_t i = 0;
    while (i < size) {
        const uint8_t v = data[i];
        size_t run = 1;
        while (i + run < size && run < 63 && data[i + run] == v)
            ++run;
        if (run > 1 || (v & 0xC0) == 0xC0)
            out.append(char(0xC0 | run));
        out.append(char(v));
        i += run;
    }
}

}  // namespace

const TGraphicClass& TPcxGraphic::StaticClass()
{
    return MakeGraphicClass<TPcxGraphic>("TPcxGraphic");
}

void TPcxGraphic::LoadFromStream(QIODevice& stream)
{
    // The rest of the stream is read into memory whole, and the view spans exactly that data.
    const QByteArray data = ReadRemaining(stream, kPcx);
    DecodePcx(ByteView(data, kPcx));
}

void TPcxGraphic::DecodePcx(const ByteView& v)
{
    v.Require(0, kHeaderSize);
    const int encoding = v.U8(2);
    const int bits = v.U8(3);
    const int planes = v.U8(65);
    // Byte 0 must be 10, and the encoding byte must be 0 (raw) or 1 (RLE).
    if (v.U8(0) != 10 || encoding > 1)
        v.Fail();
    // Accepts 1 bit in 1 to 4 planes; 2, 4 or 8 bits in one plane; and 8 bits in 3 or 4 planes.
    const bool known = (bits == 1 && planes >= 1 && planes <= 4) || (planes == 1 && (bits == 2 || bits == 4 || bits == 8)) ||
                       (bits == 8 && (planes == 3 || planes == 4));
    if (!known)
        v.Fail();
    // The bounds are inclusive, so Xmin 0 and Xmax 639 give 640.
    const int64_t width = int64_t(v.U16LE(8)) - v.U16LE(4) + 1;
    const int64_t height = int64_t(v.U16LE(10)) - v.U16LE(6) + 1;
    CheckPixelLimit(width, height, v.FormatName());
    const size_t bytesPerLine = v.U16LE(66);
    // Each plane's line must hold width * bits bits; 640 pixels at 1 bit need at least 80 bytes.
    if (bytesPerLine * 8 < size_t(width) * size_t(bits))
        v.Fail();
    const size_t lineSize = bytesPerLine * size_t(planes);

    // The 256-colour palette sits in the last 769 bytes, after the pixels.
    size_t end = v.Size();
    std::vector<QRgb> palette;
    const bool indexed8 = bits == 8 && planes == 1;
    // The tail is used only when the file is long enough and byte size - 769 is the marker; the
    // pixel data then ends there.
    if (indexed8 && v.Size() >= kHeaderSize + kPaletteTail && v.U8(v.Size() - kPaletteTail) == kPaletteMarker) {
        end = v.Size() - kPaletteTail;
        const uint8_t* p = v.At(end + 1, 768);
        for (int i = 0; i < 256; ++i, p += 3)
            palette.push_back(qRgb(p[0], p[1], p[2]));
    } else if (indexed8) {
        palette = GreyPalette(256);
    }

    // Refuse before allocating when the data cannot hold the first line: a run of two bytes gives at
    // most 63. A file cut after it shows the lines it holds.
    const size_t available = end - kHeaderSize;
    const uint64_t needed = uint64_t(lineSize);
    // For example, 10 RLE bytes available pass a first line of up to 320 bytes.
    if ((encoding == 0 && available < needed) || (encoding == 1 && uint64_t(available) * 32 < needed))
        v.Fail();

    const int w = int(width);
    const int h = int(height);
    // 1 x 1 gives a 1-bit raster. Totals up to 4 bits (2 or 4 bits, or 1 bit in 2 to 4 planes)
    // give 4-bit indices. 8 bits in one plane gives 8; 3 or 4 planes give 24.
    const int rasterBits = bits * planes == 1 ? 1 : bits * planes <= 4 ? 4 : planes == 1 ? 8 : 24;
    Raster raster(w, h, rasterBits);
    if (rasterBits == 1)
        raster.Palette() = BlackWhitePalette();
    else if (rasterBits == 4)
        raster.Palette() = HeaderPalette(v, 1 << (bits * planes));
    else if (rasterBits == 8)
        raster.Palette() = std::move(palette);
    if (rasterBits == 1) {
        // The header's two colours, unless a writer left them equal (then black and white).
        std::vector<QRgb> two = HeaderPalette(v, 2);
        if (two[0] != two[1])
            raster.Palette() = std::move(two);
    }
    std::vector<uint8_t> alpha;
    // Only 4-plane 8-bit files carry alpha; the buffer holds one byte per pixel for the whole
    // picture.
    if (planes == 4 && bits == 8)
        alpha.resize(size_t(w) * size_t(h));

    Progress(ProgressStage::Starting, 0);
    LineDecoder decoder(v, kHeaderSize, end, encoding == 1);
    std::vector<uint8_t> line(lineSize);
    // The packed length of a raster row; the earlier bytesPerLine check makes the line at least
    // this long.
    const size_t rowBytes = (size_t(w) * size_t(rasterBits) + 7) / 8;
    bool anyAlpha = false;
    // The count this returns is compared with h below to mark the picture damaged.
    const int whole = DecodeRowsInOrder(h, [&](int y) {
        decoder.Next(line.data(), lineSize);
        uint8_t* row = raster.ScanLine(y);
        if (planes == 1 && bits == 2) {
            Expand2To4(line.data(), w, row);
        } else if (planes == 1) {
            std::memcpy(row, line.data(), rowBytes);
            // Padding bits past the width are cleared: with w = 10, the mask 0xFF00 >> 2 truncates
            // to C0 and keeps 2 bits of the last byte.
            if (rasterBits == 1 && (w & 7))
                row[rowBytes - 1] &= uint8_t(0xFF00 >> (w & 7));
            else if (rasterBits == 4 && (w & 1))
                row[rowBytes - 1] &= 0xF0;
        } else if (bits == 1) {
            CombineBitPlanes(line.data(), bytesPerLine, planes, w, row);
        } else {
            // The planes are stored red, green, blue, each bytesPerLine long, while the raster
            // wants blue, green, red.
            const uint8_t* r = line.data();
            const uint8_t* g = r + bytesPerLine;
            const uint8_t* b = g + bytesPerLine;
            for (int x = 0; x < w; ++x, row += 3) {
                row[0] = b[x];
                row[1] = g[x];
                row[2] = r[x];
            }
            if (!alpha.empty()) {
                const uint8_t* a = b + bytesPerLine;
                std::memcpy(alpha.data() + size_t(y) * size_t(w), a, size_t(w));
                anyAlpha = anyAlpha || std::any_of(a, a + w, [](uint8_t c) { return c != 0; });
            }
        }
        // Reports roughly every 5 %; pictures under 20 rows skip it, since h / 20 would be zero.
        if (h >= 20 && y % (h / 20) == 0)
            Progress(ProgressStage::Running, int(int64_t(y) * 100 / h));
    });

    SetRaster(std::move(raster));
    // Header offsets 12 and 14 hold the horizontal and vertical resolution.
    SetResolution(v.U16LE(12), v.U16LE(14));
    SetDamaged(whole < h);
    // A fourth plane of zeros is a writer's filler, not a transparent picture.
    if (anyAlpha && std::any_of(alpha.begin(), alpha.end(), [](uint8_t c) { return c != 255; }))
        SetAlphaChannel(std::move(alpha));
    Progress(ProgressStage::Ending, 100);
    Changed();
}

QByteArray TPcxGraphic::EncodePcx() const
{
    const Raster& r = Bitmap();
    if (r.IsEmpty())
        throw EInvalidGraphicOperation(QStringLiteral("There is no picture to save"));
    // The header stores width - 1 and height - 1 as 16-bit values, so 65536 is the largest size
    // that fits.
    if (r.Width() > 65536 || r.Height() > 65536)
        throw EInvalidGraphicOperation(QStringLiteral("The picture is too large for the PCX format"));
    const int format = PixelFormat();
    const int w = r.Width();
    // The 8-bit, single-plane default serves 256 colours, 256 greys and any other format.
    int bits = 8, planes = 1;
    switch (format) {
    case pfBlackWhite: bits = 1; break;
    case pfGray16:
    case pfColor16: bits = 1; planes = 4; break;
    case pfTrueColor: planes = 3; break;
    default: break;
    }
    size_t bytesPerLine = (size_t(w) * size_t(bits) + 7) / 8;
    // Width 13 at 1 bit needs 2 bytes and stays 2; width 17 needs 3 and becomes 4.
    bytesPerLine += bytesPerLine & 1;  // even, as the format asks

    QByteArray out;
    out.reserve(qsizetype(kHeaderSize + kPaletteTail + r.SizeBytes()));
    // Manufacturer 10, version 5, encoding 1 (RLE), then the bits per pixel.
    out.append(char(10));
    out.append(char(5));
    out.append(char(1));
    out.append(char(bits));
    PutU16LE(out, 0);
    PutU16LE(out, 0);
    PutU16LE(out, uint16_t(w - 1));
    PutU16LE(out, uint16_t(r.Height() - 1));
    PutU16LE(out, XDpi());
    PutU16LE(out, YDpi());
    const std::vector<QRgb>& palette = r.Palette();
    for (size_t i = 0; i < 16; ++i) {
        // Only 1-bit formats fill the header palette: 2 entries for one plane and 16 for four;
        // every other entry is black.
        const QRgb c = bits == 1 && i < palette.size() && i < (size_t(1) << planes) ? palette[i] : qRgb(0, 0, 0);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    out.append(char(0));
    out.append(char(planes));
    PutU16LE(out, uint16_t(bytesPerLine));
    // Palette type 2 marks grey pictures, 1 marks colour; the rest of the 128-byte header is then
    // zero-filled.
    PutU16LE(out, format == pfGray16 || format == pfGray256 ? 2 : 1);
    out.append(QByteArray(int(kHeaderSize) - out.size(), '\0'));

    std::vector<uint8_t> line(bytesPerLine * size_t(planes));
    std::vector<uint8_t> indices(static_cast<size_t>(w));
    for (int y = 0; y < r.Height(); ++y) {
        // Cleared on every row so that padding bytes are zero and the plane bits ORed in below
        // start clear.
        std::fill(line.begin(), line.end(), 0);
        const uint8_t* s = r.ScanLine(y);
        if (format == pfTrueColor) {
            for (int x = 0; x < w; ++x, s += 3) {
                line[size_t(x)] = s[2];
                line[bytesPerLine + size_t(x)] = s[1];
                line[2 * bytesPerLine + size_t(x)] = s[0];
            }
        } else if (planes == 4) {
            // Bit p of each 4-bit index goes to plane p, the layout that CombineBitPlanes reads
            // back.
            UnpackIndices(s, 4, w, indices.data());
            for (int x = 0; x < w; ++x) {
                const uint8_t mask = uint8_t(0x80 >> (x & 7));
                for (int p = 0; p < 4; ++p)
                    if (indices[size_t(x)] & (1 << p))
                        line[size_t(p) * bytesPerLine + (size_t(x) >> 3)] |= mask;
            }
        } else {
            std::memcpy(line.data(), s, (size_t(w) * size_t(bits) + 7) / 8);
        }
        // Each plane is compressed on its own, so no run crosses a plane or a line.
        for (int p = 0; p < planes; ++p)
            AppendRle(out, line.data() + size_t(p) * bytesPerLine, bytesPerLine);
    }
    if (bits == 8 && planes == 1) {
        out.append(char(kPaletteMarker));
        for (size_t i = 0; i < 256; ++i) {
            // Palettes shorter than 256 are padded with black so the tail is always 769 bytes.
            const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
            out.append(char(qRed(c)));
            out.append(char(qGreen(c)));
            out.append(char(qBlue(c)));
        }
    }
    return out;
}

void TPcxGraphic::SaveToStream(QIODevice& stream) const
{
    WriteAll(stream, EncodePcx());
}

const FormatDescriptor& PcxFormat()
{
    static const FormatDescriptor format{
        TPcxGraphic::StaticClass(),
        "ZSoft Paintbrush",
        {{"PCX"}, {"PCC"}},
        true,
        WriterInfo{"PCX", "ZSoft Paintbrush", 10, okNone, &CreateGraphic<TPcxGraphic>},
    };
    return format;
}

}  // namespace vantoric
