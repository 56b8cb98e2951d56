/*
 * Decodes SGI image files into a raster and, for two or four channels, an alpha plane.
 * LoadFromStream checks the 512-byte header and whether the data can hold the picture, then
 * decodes row by row through DecodeRowsInOrder. Each stored row fills one slice of a shared
 * samples buffer per channel. In RLE files DecodeRowsInOrder uses the start and length tables
 * after the header and DecodeRleRow; in verbatim files it reads straight from the channel planes.
 * The slices are then interleaved into the raster bottom-up.
 */
#include "codecs/SgiGraphic.h"

#include "codecs/ContentChecks.h"
#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"
#include "platform/RowsInOrder.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace vantoric {

namespace {

const QString kSgi = QStringLiteral("SGI");
constexpr size_t kHeaderSize = 512;
constexpr uint16_t kMagic = 474;

// Maps 0..65535 to 0..255 with rounding: 32768 gives 32896 / 257 = 128, and 65535 gives 255.
inline uint8_t Reduce16(unsigned v)
{
    return uint8_t((v + 128) / 257);
}

// One channel of one row of an RLE file into `out` (xsize samples already reduced to 8 bits).
// Every packet is a count (low 7 bits) with the high bit set for a literal run and clear for a
// repeated value; a zero count ends the row. Units are bytes or big-endian 16-bit words.
void DecodeRleRow(const ByteView& v, size_t offset, size_t length, int bpc, uint8_t* out, size_t xsize)
{
    const uint8_t* p = v.At(offset, length);
    const uint8_t* end = p + length;
    const size_t unit = size_t(bpc);
    // Reads one byte or one big-endian word. It fails when the record has fewer bytes left, so a
    // row never reads past its stated length.
    auto next = [&]() -> unsigned {
        if (size_t(end - p) < unit)
            v.Fail();
        const unsigned value = unit == 1 ? p[0] : unsigned(p[0]) << 8 | p[1];
        p += unit;
        return value;
    };
    size_t x = 0;
    while (p < end) {
        const unsigned head = next();
        const size_t count = head & 0x7F;
        if (count == 0)
            break;
        // A packet that would overfill the row fails the load. Samples a short row leaves
        // unwritten keep the zero from the caller's memset.
        if (count > xsize - x)
            v.Fail();
        if (head & 0x80) {
            for (size_t i = 0; i < count; ++i) {
                const unsigned s = next();
                out[x++] = unit == 1 ? uint8_t(s) : Reduce16(s);
            }
        } else {
            const unsigned s = next();
            std::memset(out + x, unit == 1 ? int(s) : int(Reduce16(s)), count);
            x += count;
        }
    }
}

}  // namespace

const TGraphicClass& TSGIGraphic::StaticClass()
{
    static const TGraphicClass cls{QStringLiteral("TSGIGraphic"), [] { return std::unique_ptr<TGraphic>(new TSGIGraphic); },
                                   AcceptsSgiContent};
    return cls;
}

void TSGIGraphic::LoadFromStream(QIODevice& stream)
{
    const QByteArray data = ReadRemaining(stream, kSgi);
    const ByteView v(data, kSgi);
    v.Require(0, kHeaderSize);
    const int storage = v.U8(2);
    const int bpc = v.U8(3);
    const int dimension = v.U16BE(4);
    const int xsize = v.U16BE(6);
    // A one-dimensional file is a single row, and a file with fewer than three dimensions has one
    // channel.
    const int ysize = dimension == 1 ? 1 : v.U16BE(8);
    const int zsize = dimension == 3 ? v.U16BE(10) : 1;
    if (v.U16BE(0) != kMagic || storage > 1 || (bpc != 1 && bpc != 2) || dimension < 1 || dimension > 3 || zsize < 1)
        v.Fail();
    CheckPixelLimit(xsize, ysize, kSgi);
    const bool rle = storage == 1;
    // Channels past the fourth are not decoded, but rows still counts every channel, because the
    // RLE tables cover all of them.
    const int channels = std::min(zsize, 4);
    const size_t rows = size_t(ysize) * size_t(zsize);
    // Refuse before allocating when the data cannot hold the picture.
    if (rle) {
        // Every row needs at least one two-unit packet per 127 samples.
        v.Require(kHeaderSize, rows * 8);
        // For example, xsize 300 at 1 byte needs (300 + 126) / 127 = 3 packets of 2 units, so 6
        // bytes.
        const uint32_t shortest = uint32_t((xsize + 126) / 127 * 2 * bpc);
        for (size_t i = 0; i < rows; ++i)
            if (v.U32BE(kHeaderSize + rows * 4 + i * 4) < shortest)
                v.Fail();
    } else {
        // Each channel is a plane of its own: the first row needs one row of the last plane. A file cut
        // further on shows the rows it holds in every plane.
        const uint64_t plane = uint64_t(xsize) * uint64_t(ysize) * uint64_t(bpc);
        // For example, xsize 10, ysize 4, 1 byte and 3 channels: the first row of the last plane
        // is 10 bytes at 512 + 80.
        v.Require(kHeaderSize + size_t(plane * uint64_t(channels - 1)), size_t(xsize) * size_t(bpc));
    }

    // One or two channels are grey and three or four are colour. Channel counts 2 and 4 carry
    // alpha in their last channel.
    const bool grey = channels <= 2;
    const bool withAlpha = channels == 2 || channels == 4;
    Raster raster(xsize, ysize, grey && !withAlpha ? 8 : 24);
    if (raster.BitCount() == 8)
        raster.Palette() = GreyPalette(256);
    std::vector<uint8_t> alpha;
    if (withAlpha)
        alpha.resize(size_t(xsize) * size_t(ysize));

    Progress(ProgressStage::Starting, 0);
    std::vector<uint8_t> samples(size_t(xsize) * size_t(channels));
    const int whole = DecodeRowsInOrder(ysize, [&](int row) {
        // Rows are stored bottom-up, each channel as its own plane.
        for (int z = 0; z < channels; ++z) {
            uint8_t* out = samples.data() + size_t(z) * size_t(xsize);
            // Tables and planes list every row of channel 0, then of channel 1, and so on. With
            // ysize 100, row 5 of channel 2 is entry 205.
            const size_t index = size_t(row) + size_t(z) * size_t(ysize);
            if (rle) {
                // Cleared so that samples the packets do not reach read as 0.
                std::memset(out, 0, size_t(xsize));
                DecodeRleRow(v, v.U32BE(kHeaderSize + index * 4), v.U32BE(kHeaderSize + rows * 4 + index * 4), bpc, out,
                             size_t(xsize));
            } else {
                const uint8_t* in = v.At(kHeaderSize + index * size_t(xsize) * size_t(bpc), size_t(xsize) * size_t(bpc));
                if (bpc == 1)
                    std::memcpy(out, in, size_t(xsize));
                else
                    for (int x = 0; x < xsize; ++x)
                        out[x] = Reduce16(unsigned(in[2 * x]) << 8 | in[2 * x + 1]);
            }
        }
        const int y = ysize - 1 - row;
        uint8_t* d = raster.ScanLine(y);
        const uint8_t* c0 = samples.data();
        const uint8_t* c1 = c0 + xsize;
        if (raster.BitCount() == 8) {
            std::memcpy(d, c0, size_t(xsize));
        } else if (grey) {
            for (int x = 0; x < xsize; ++x, d += 3)
                d[0] = d[1] = d[2] = c0[x];
            std::memcpy(alpha.data() + size_t(y) * size_t(xsize), c1, size_t(xsize));
        } else {
            const uint8_t* c2 = c1 + xsize;
            for (int x = 0; x < xsize; ++x, d += 3) {
                // Channels 0, 1 and 2 are red, green and blue; the raster takes them as blue,
                // green, red.
                d[0] = c2[x];
                d[1] = c1[x];
                d[2] = c0[x];
            }
            if (withAlpha)
                std::memcpy(alpha.data() + size_t(y) * size_t(xsize), c2 + xsize, size_t(xsize));
        }
        if (row % std::max<int64_t>(1, int64_t(ysize) / 20) == 0)
            Progress(ProgressStage::Running, int(int64_t(row) * 100 / ysize));
    });

    SetRaster(std::move(raster));
    SetResolution(0, 0);
    SetDamaged(whole < ysize);
    // An alpha plane that is 255 everywhere is dropped.
    if (withAlpha && !std::all_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a == 255; }))
        SetAlphaChannel(std::move(alpha));
    Progress(ProgressStage::Ending, 100);
    Changed();
}

const FormatDescriptor& SgiFormat()
{
    static const FormatDescriptor format{TSGIGraphic::StaticClass(),
                                         "SGI images",
                                         {{"SGI", "SGI true color images", true},
                                          {"RGBA", "SGI true color images with alpha", true, true},
                                          {"RGB", "SGI true color images", true},
                                          {"BW", "SGI black/white images", true}}};
    return format;
}

}  // namespace vantoric
