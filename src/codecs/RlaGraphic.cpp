/*
 * Decodes Wavefront RLA and RPF data into a raster and, when there is a matte, an alpha plane.
 * LoadFromStream checks the 740-byte header and walks the per-row offset table through
 * DecodeRowsInOrder. DecodeChannel decodes each channel record of a row into a slice of one shared
 * samples buffer: colour at 0, width and 2·width, matte at 3·width. SkipChannel passes over the
 * surplus colour channels. The planes buffer is reused by every DecodeChannel call for the bytes
 * of one channel.
 */
#include "codecs/RlaGraphic.h"

#include "codecs/ContentChecks.h"
#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"
#include "platform/RowsInOrder.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantoric {

namespace {

const QString kRla = QStringLiteral("RLA");
constexpr size_t kHeaderSize = 740;

// Type codes as they stand in the header; any other value fails the load.
enum SampleType : int { kByte = 0, kWord = 1, kDword = 2, kFloat = 4 };

struct ChannelGroup {
    int type = kByte;
    int bits = 8;
    size_t Bytes() const { return type == kByte ? 1 : type == kWord ? 2 : 4; }
};

// Decodes one channel record at `pos` (a 16-bit length, then the data) into `out`, width samples
// scaled to 8 bits; returns the position after the record.
size_t DecodeChannel(const ByteView& v, size_t pos, const ChannelGroup& g, size_t width, std::vector<uint8_t>& planes,
                     uint8_t* out)
{
    const size_t length = v.U16BE(pos);
    const uint8_t* p = v.At(pos + 2, length);
    const uint8_t* end = p + length;
    const size_t bytes = g.Bytes();
    const size_t total = width * bytes;
    // Float samples are big-endian IEEE values stored plain, so the record must hold 4·width
    // bytes. Each is clamped to 0..1, with NaN as 0, then scaled; 0.5 gives lround(127.5) = 128.
    if (g.type == kFloat) {
        if (length < total)
            v.Fail();
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* q = p + 4 * x;
            const uint32_t u = uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3];
            float f;
            std::memcpy(&f, &u, 4);
            out[x] = uint8_t(std::lround(std::clamp(std::isnan(f) ? 0.0f : f, 0.0f, 1.0f) * 255.0f));
        }
        return pos + 2 + length;
    }
    // A count byte c >= 0 repeats the next byte c + 1 times; c < 0 copies -c bytes.
    planes.assign(total, 0);
    // n counts the bytes written so far. A record that ends early leaves the rest of planes at
    // zero, and bytes past total are ignored, because the return value comes from the record
    // length.
    size_t n = 0;
    while (p < end && n < total) {
        const int c = int8_t(*p++);
        if (c >= 0) {
            const size_t count = size_t(c) + 1;
            // A run that would read past the record or overfill planes fails the load; it is not
            // cut short.
            if (p >= end || total - n < count)
                v.Fail();
            std::memset(planes.data() + n, *p++, count);
            n += count;
        } else {
            const size_t count = size_t(-c);
            if (size_t(end - p) < count || total - n < count)
                v.Fail();
            std::memcpy(planes.data() + n, p, count);
            p += count;
            n += count;
        }
    }
    // Planes hold byte plane after byte plane, so a sample's bytes come from planes[b·width + x]
    // in big-endian order. With 10 bits, maxValue is 1023 and 512 becomes (512·255 + 511) / 1023 =
    // 128.
    const int bits = g.bits > 0 ? g.bits : int(bytes) * 8;
    const uint64_t maxValue = (uint64_t(1) << bits) - 1;
    for (size_t x = 0; x < width; ++x) {
        uint64_t value = 0;
        for (size_t b = 0; b < bytes; ++b)
            value = value << 8 | planes[b * width + x];
        out[x] = uint8_t((std::min(value, maxValue) * 255 + maxValue / 2) / maxValue);
    }
    return pos + 2 + length;
}

// Skips one channel record.
size_t SkipChannel(const ByteView& v, size_t pos)
{
    const size_t length = v.U16BE(pos);
    v.Require(pos + 2, length);
    return pos + 2 + length;
}

}  // namespace

const TGraphicClass& TRLAGraphic::StaticClass()
{
    static const TGraphicClass cls{QStringLiteral("TRLAGraphic"), [] { return std::unique_ptr<TGraphic>(new TRLAGraphic); },
                                   AcceptsRlaContent};
    return cls;
}

void TRLAGraphic::LoadFromStream(QIODevice& stream)
{
    const QByteArray data = ReadRemaining(stream, kRla);
    const ByteView v(data, kRla);
    v.Require(0, kHeaderSize);
    auto i16 = [&](size_t o) { return int(int16_t(v.U16BE(o))); };
    // The window bounds are inclusive: xmin 0 and xmax 639 give a width of 640.
    const int width = i16(10) - i16(8) + 1;
    const int height = i16(14) - i16(12) + 1;
    const int colourCount = i16(20);
    const int matteCount = i16(22);
    ChannelGroup colour{i16(18), i16(658)};
    ChannelGroup matte{i16(660), i16(662)};
    auto knownType = [](int t) { return t == kByte || t == kWord || t == kDword || t == kFloat; };
    // Integer samples use at most the bits of their type (0 stands for all of them); floats ignore it.
    auto knownBits = [](const ChannelGroup& g) {
        return g.type == kFloat || (g.bits >= 0 && size_t(g.bits) <= g.Bytes() * 8);
    };
    // At least one colour channel is required; the matte type and bits are checked only when the
    // header counts mattes.
    if (uint16_t(i16(26)) != 0xFFFE || colourCount < 1 || matteCount < 0 || !knownType(colour.type) ||
        !knownBits(colour) || (matteCount > 0 && (!knownType(matte.type) || !knownBits(matte))))
        v.Fail();
    CheckPixelLimit(width, height, kRla);
    // The offset table holds one 32-bit big-endian offset per row, directly after the header.
    v.Require(kHeaderSize, size_t(height) * 4);
    // One or two colour channels are read as grey from the first channel. Three or more are read
    // as red, green and blue from the first three, and the rest are skipped.
    const bool grey = colourCount < 3;
    const int used = grey ? 1 : 3;
    // Refuse before allocating when the data cannot hold the first row: a two-byte run gives at most
    // 128 samples. A file cut after it shows the rows it holds.
    if (uint64_t(width) * uint64_t(used) / 128 > v.Size() - kHeaderSize - size_t(height) * 4)
        v.Fail();

    const bool withAlpha = matteCount > 0;
    // Grey with a matte goes to 24 bits with equal triples, because the alpha plane sits beside a
    // true-colour raster.
    Raster raster(width, height, grey && !withAlpha ? 8 : 24);
    if (raster.BitCount() == 8)
        raster.Palette() = GreyPalette(256);
    std::vector<uint8_t> alpha;
    if (withAlpha)
        alpha.resize(size_t(width) * size_t(height));

    Progress(ProgressStage::Starting, 0);
    std::vector<uint8_t> planes;
    std::vector<uint8_t> samples(size_t(width) * 4);
    const int whole = DecodeRowsInOrder(height, [&](int row) {
        // The table lists the rows from the bottom up.
        size_t pos = v.U32BE(kHeaderSize + size_t(row) * 4);
        for (int c = 0; c < colourCount; ++c) {
            if (c < used)
                pos = DecodeChannel(v, pos, colour, size_t(width), planes, samples.data() + size_t(c) * size_t(width));
            else
                pos = SkipChannel(v, pos);
        }
        // Only the first matte channel is decoded. The next row starts from its own table offset,
        // so the position after the matte is not needed.
        if (withAlpha)
            DecodeChannel(v, pos, matte, size_t(width), planes, samples.data() + 3 * size_t(width));
        const int y = height - 1 - row;
        uint8_t* d = raster.ScanLine(y);
        const uint8_t* r = samples.data();
        // For grey, g and b point at the same samples as r. The 24-bit raster takes blue, green,
        // red in that order.
        const uint8_t* g = grey ? r : r + width;
        const uint8_t* b = grey ? r : r + 2 * width;
        if (raster.BitCount() == 8) {
            std::memcpy(d, r, size_t(width));
        } else {
            for (int x = 0; x < width; ++x, d += 3) {
                d[0] = b[x];
                d[1] = g[x];
                d[2] = r[x];
            }
        }
        if (withAlpha)
            std::memcpy(alpha.data() + size_t(y) * size_t(width), samples.data() + 3 * size_t(width), size_t(width));
        // Progress is reported every height/20 rows, but at least once per row; 100 rows report
        // every 5th row.
        if (row % std::max<int64_t>(1, int64_t(height) / 20) == 0)
            Progress(ProgressStage::Running, int(int64_t(row) * 100 / height));
    });

    SetRaster(std::move(raster));
    SetResolution(0, 0);
    // whole counts the rows decoded. Fewer than height keeps the rows that were read and marks the
    // picture damaged.
    SetDamaged(whole < height);
    // A matte that is 255 everywhere is dropped, leaving a plain raster.
    if (withAlpha && !std::all_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a == 255; }))
        SetAlphaChannel(std::move(alpha));
    Progress(ProgressStage::Ending, 100);
    Changed();
}

const FormatDescriptor& RlaFormat()
{
    static const FormatDescriptor format{
        TRLAGraphic::StaticClass(), "Alias/Wavefront images", {{"RPF", "", true}, {"RLA", "", true}}};
    return format;
}

}  // namespace vantoric
