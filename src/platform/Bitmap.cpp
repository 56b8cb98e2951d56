#include "platform/Bitmap.h"
#include "platform/BitmapHeader.h"

#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"
#include "platform/RowsInOrder.h"

#include <QIODevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

namespace vantoric {

namespace {

enum : uint32_t {
    kBiRgb = 0,
    kBiRle8 = 1,
    kBiRle4 = 2,
    kBiBitfields = 3,
    kBiAlphaBitfields = 6,
};

constexpr size_t kFileHeaderSize = 14;

// Everything the pixel decoder needs, taken from the header and checked against the data.
struct DibLayout {
    int64_t width = 0;
    int64_t height = 0;
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = kBiRgb;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha (16 and 32 bits)
    std::vector<QRgb> palette;
    size_t pixelStart = 0;
};

bool Contiguous(uint32_t mask)
{
    if (mask == 0)
        return true;
    const uint32_t low = mask & (~mask + 1);  // lowest set bit
    const uint64_t sum = uint64_t(mask) + low;
    return (sum & (sum - 1)) == 0;            // mask + lowest bit is a power of two
}

// Parses the header at the start of v. iconImage halves the height (colour bitmap plus mask).
// pixelOffset < 0: pixels follow the colour table.
DibLayout ParseDib(const ByteView& v, long long pixelOffset, bool iconImage)
{
    DibLayout d;
    const uint32_t headerSize = v.U32LE(0);
    size_t entrySize = 4;
    uint64_t tableEntries = 0;
    size_t maskBytes = 0;
    int64_t rawHeight = 0;
    if (headerSize == 12) {
        // OS/2 1.x core header: unsigned 16-bit size, RGBTRIPLE colour table, no compression.
        d.width = v.U16LE(4);
        rawHeight = v.U16LE(6);
        d.bitCount = v.U16LE(10);
        entrySize = 3;
        if (d.bitCount != 1 && d.bitCount != 4 && d.bitCount != 8 && d.bitCount != 24)
            v.Fail();
        if (d.bitCount <= 8)
            tableEntries = uint64_t(1) << d.bitCount;
    } else {
        // BITMAPINFOHEADER (40), the Adobe variants with masks inside (52, 56), V4 (108), V5 (124),
        // and the OS/2 2.x header (16 to 64 bytes, fields past its end count as zero).
        const bool info = headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
                          headerSize == 124;
        const bool os2 = !info && headerSize >= 16 && headerSize <= 64;
        if (!info && !os2)
            v.Fail();
        v.Require(0, headerSize);
        d.width = v.I32LE(4);
        rawHeight = v.I32LE(8);
        d.bitCount = v.U16LE(14);
        d.compression = headerSize >= 20 ? v.U32LE(16) : kBiRgb;
        const uint32_t clrUsed = headerSize >= 36 ? v.U32LE(32) : 0;
        // OS/2 uses 3 and 4 for Huffman and 24-bit RLE, which this reader does not offer.
        if (os2 && d.compression > kBiRle4)
            v.Fail();
        switch (d.bitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: v.Fail();
        }
        switch (d.compression) {
        case kBiRgb: break;
        case kBiRle8: if (d.bitCount != 8) v.Fail(); break;
        case kBiRle4: if (d.bitCount != 4) v.Fail(); break;
        case kBiBitfields:
        case kBiAlphaBitfields: if (d.bitCount != 16 && d.bitCount != 32) v.Fail(); break;
        default: v.Fail();
        }
        if (d.bitCount <= 8)
            tableEntries = clrUsed ? clrUsed : uint64_t(1) << d.bitCount;
        else
            tableEntries = clrUsed;  // an optional table for palette devices; skipped

        uint32_t alphaMask = 0;
        if (info && headerSize >= 56)
            alphaMask = v.U32LE(52);
        if (d.compression == kBiBitfields || d.compression == kBiAlphaBitfields) {
            if (headerSize >= 52 && info) {
                d.masks[0] = v.U32LE(40);
                d.masks[1] = v.U32LE(44);
                d.masks[2] = v.U32LE(48);
            } else {
                // Masks follow the header: three, or four with an alpha mask.
                maskBytes = d.compression == kBiAlphaBitfields ? 16 : 12;
                d.masks[0] = v.U32LE(headerSize);
                d.masks[1] = v.U32LE(headerSize + 4);
                d.masks[2] = v.U32LE(headerSize + 8);
                if (d.compression == kBiAlphaBitfields)
                    alphaMask = v.U32LE(headerSize + 12);
            }
        } else if (d.bitCount == 16) {
            d.masks[0] = 0x7C00;
            d.masks[1] = 0x03E0;
            d.masks[2] = 0x001F;
        } else if (d.bitCount == 32) {
            d.masks[0] = 0x00FF0000;
            d.masks[1] = 0x0000FF00;
            d.masks[2] = 0x000000FF;
        }
        // Uncompressed pictures have fixed colour masks; of a V4 or V5 header's alpha mask only the
        // fourth byte of a 32-bit pixel makes sense next to them, anything else is left unused.
        if (d.compression == kBiRgb && !(d.bitCount == 32 && alphaMask == 0xFF000000))
            alphaMask = 0;
        if (d.bitCount == 16 || d.bitCount == 32) {
            d.masks[3] = alphaMask;
            const uint32_t allowed = d.bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
            for (uint32_t m : d.masks)
                if ((m & ~allowed) != 0 || !Contiguous(m))
                    v.Fail();
        }
    }

    if (d.width <= 0 || rawHeight == 0)
        v.Fail();
    d.topDown = rawHeight < 0;
    d.height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (iconImage)
        d.height /= 2;
    if (d.height == 0 || d.height > INT_MAX)
        v.Fail();

    const size_t paletteStart = headerSize + maskBytes;
    uint64_t available = tableEntries;
    if (pixelOffset >= 0) {
        if (uint64_t(pixelOffset) < paletteStart)
            v.Fail();
        d.pixelStart = size_t(pixelOffset);
        // A table shorter than declared is fine as long as the pixels are where the file says.
        available = std::min<uint64_t>(tableEntries, (d.pixelStart - paletteStart) / entrySize);
    } else {
        if (tableEntries > v.Size() / entrySize)
            v.Fail();
        d.pixelStart = paletteStart + size_t(tableEntries) * entrySize;
    }
    if (d.bitCount <= 8) {
        const size_t n = size_t(std::min<uint64_t>(available, uint64_t(1) << d.bitCount));
        const uint8_t* p = v.At(paletteStart, n * entrySize);
        d.palette.resize(n);
        for (size_t i = 0; i < n; ++i, p += entrySize)
            d.palette[i] = qRgb(p[2], p[1], p[0]);
    }
    return d;
}

// Bit-field channel: the value is ((pixel >> shift) & mask), looked up in an 8-bit table. Channels
// wider than 8 bits keep their top 8 bits; narrower ones are widened by repeating their bits, so
// that 5-bit 31 becomes 255 and 5-bit 16 becomes 132.
struct Channel {
    uint32_t shift = 0;
    uint32_t mask = 0;
    std::array<uint8_t, 256> table{};
};

Channel MakeChannel(uint32_t fieldMask)
{
    Channel c;
    if (fieldMask == 0)
        return c;  // mask 0, table[0] = 0: the channel reads as 0
    int low = 0;
    while (!(fieldMask >> low & 1))
        ++low;
    int bits = 0;
    while (low + bits < 32 && (fieldMask >> (low + bits) & 1))
        ++bits;
    const int used = std::min(bits, 8);
    c.shift = uint32_t(low + bits - used);
    c.mask = (1u << used) - 1;
    for (uint32_t value = 0; value <= c.mask; ++value) {
        uint32_t out = value << (8 - used);
        for (int filled = used; filled < 8; filled += used)
            out |= out >> used;
        c.table[value] = uint8_t(out);
    }
    return c;
}

template <int Bits, bool Alpha>
void ExpandFieldRow(const uint8_t* s, uint8_t* d, int64_t width, const Channel (&ch)[4])
{
    for (int64_t x = 0; x < width; ++x) {
        uint32_t px;
        if constexpr (Bits == 16) {
            px = uint32_t(s[0]) | uint32_t(s[1]) << 8;
            s += 2;
        } else {
            px = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24;
            s += 4;
        }
        d[0] = ch[2].table[(px >> ch[2].shift) & ch[2].mask];
        d[1] = ch[1].table[(px >> ch[1].shift) & ch[1].mask];
        d[2] = ch[0].table[(px >> ch[0].shift) & ch[0].mask];
        if constexpr (Alpha) {
            d[3] = ch[3].table[(px >> ch[3].shift) & ch[3].mask];
            d += 4;
        } else {
            d += 3;
        }
    }
}

// One row of 16- or 32-bit pixels through the masks, to 24 bits (32 with alpha).
void ExpandFields(int bitCount, bool alpha, const uint8_t* s, uint8_t* d, int64_t width, const Channel (&ch)[4])
{
    if (bitCount == 16)
        alpha ? ExpandFieldRow<16, true>(s, d, width, ch) : ExpandFieldRow<16, false>(s, d, width, ch);
    else
        alpha ? ExpandFieldRow<32, true>(s, d, width, ch) : ExpandFieldRow<32, false>(s, d, width, ch);
}

// Windows programs write 32-bit pictures with an alpha mask but all alpha bytes 0; those are opaque.
void DropAllZeroAlpha(Raster& r)
{
    for (int y = 0; y < r.Height(); ++y) {
        const uint8_t* p = r.ScanLine(y) + 3;
        for (int x = 0; x < r.Width(); ++x, p += 4)
            if (*p)
                return;
    }
    r.SetHasAlpha(false);
}

// Rows that break off (the file cut short) end the picture when `damaged` is given: the rows before
// them are kept, the rest stay zero, and *damaged is set. Without it such a file is refused.
Raster DecodeUncompressed(const ByteView& v, const DibLayout& d, bool* damaged)
{
    const uint64_t srcStride = (uint64_t(d.width) * uint64_t(d.bitCount) + 31) / 32 * 4;
    const uint64_t rowBytes = (uint64_t(d.width) * uint64_t(d.bitCount) + 7) / 8;
    // The first row must be there before anything is allocated (all of them unless a cut file is
    // welcome); only the last row may lack its padding.
    const uint64_t required = damaged ? 0 : uint64_t(d.height - 1);
    if (d.pixelStart > v.Size() || required > (v.Size() - d.pixelStart) / srcStride)
        v.Fail();
    v.Require(d.pixelStart + size_t(srcStride) * size_t(required), size_t(rowBytes));
    CheckPixelLimit(d.width, d.height, v.FormatName());

    const int w = int(d.width);
    const int h = int(d.height);
    const uint8_t* base = v.Data() + d.pixelStart;
    auto srcRow = [&](int i) {
        v.Require(d.pixelStart + size_t(i) * size_t(srcStride), size_t(rowBytes));
        return base + size_t(i) * size_t(srcStride);
    };
    auto rowOf = [&](int i) { return d.topDown ? i : h - 1 - i; };
    auto finish = [&](int whole) {
        if (whole < h) {
            if (!damaged)
                v.Fail();
            *damaged = true;
        }
    };

    if (d.bitCount <= 8 || d.bitCount == 24 || (d.bitCount == 32 && d.compression == kBiRgb && !d.masks[3])) {
        Raster r(w, h, d.bitCount);
        if (d.bitCount <= 8)
            r.Palette() = d.palette;
        const int tailBits = int((uint64_t(d.width) * uint64_t(d.bitCount)) % 8);
        const uint8_t tailMask = uint8_t(0xFF00 >> tailBits);
        finish(DecodeRowsInOrder(h, [&](int i) {
            const uint8_t* s = srcRow(i);
            uint8_t* dst = r.ScanLine(rowOf(i));
            std::memcpy(dst, s, size_t(rowBytes));
            if (tailBits)
                dst[rowBytes - 1] &= tailMask;  // bits past the last pixel
        }));
        return r;
    }

    // 16 and 32 bits through the masks.
    const bool alpha = d.masks[3] != 0;
    Raster r(w, h, alpha ? 32 : 24);
    r.SetHasAlpha(alpha);
    const Channel ch[4] = {MakeChannel(d.masks[0]), MakeChannel(d.masks[1]), MakeChannel(d.masks[2]),
                           MakeChannel(d.masks[3])};
    finish(DecodeRowsInOrder(h, [&](int i) {
        ExpandFields(d.bitCount, alpha, srcRow(i), r.ScanLine(rowOf(i)), w, ch);
    }));
    if (alpha)
        DropAllZeroAlpha(r);
    return r;
}

// Run-length pictures (8 bits, or 4 bits with two pixels per byte). Pixels that no run writes stay
// palette index 0. Runs may reach into the row's padding up to its 4-byte boundary, because some
// encoders compress whole padded rows; pixels there are dropped. A run or delta beyond that, or
// past the last row, is a format error, and so is a command whose own bytes are cut off. A stream
// that simply stops between two commands without the end-of-bitmap escape keeps what was decoded,
// as the platform readers do: truncated RLE files are common and their first rows are worth
// showing. A stream with no command at all is an error. When `damaged` is given, a stream that breaks
// off or goes bad before the last row is finished keeps the rows before the one it broke in, the rest
// zero, and sets *damaged; without it, a command cut off or bad refuses the file.
template <int Bits>
Raster DecodeRle(const ByteView& v, const DibLayout& d, bool* damaged)
{
    if (d.pixelStart >= v.Size())
        v.Fail();
    CheckPixelLimit(d.width, d.height, v.FormatName());
    const int w = int(d.width);
    const int h = int(d.height);
    const int64_t rowLimit = int64_t(Raster::StrideFor(w, Bits)) * 8 / Bits;  // pixels up to the padding's end
    Raster r(w, h, Bits);
    r.Palette() = d.palette;

    const uint8_t* data = v.Data();
    const size_t end = v.Size();
    size_t p = d.pixelStart;
    int64_t x = 0;
    int64_t y = 0;
    auto row = [&]() { return r.ScanLine(d.topDown ? int(y) : h - 1 - int(y)); };
    // Pixels of a run that fall inside the picture's width.
    auto visible = [&](int count) { return int(std::clamp<int64_t>(w - x, 0, count)); };
    auto put4 = [](uint8_t* line, int64_t at, uint8_t index) {
        uint8_t& b = line[at >> 1];
        b = (at & 1) ? uint8_t((b & 0xF0) | (index & 0x0F)) : uint8_t((b & 0x0F) | (index << 4));
    };

    // Rows before the one the current command works in: whole once the stream breaks.
    int64_t settled = 0;
    // Decodes up to the end-of-bitmap escape (true) or the end of the data (false).
    auto run = [&]() -> bool {
        while (p < end) {
            settled = std::min<int64_t>(y, h);
            if (end - p < 2)
                v.Fail();
            const uint8_t count = data[p];
            const uint8_t value = data[p + 1];
            p += 2;
            if (count > 0) {
                if (y >= h || x + count > rowLimit)
                    v.Fail();
                uint8_t* line = row();
                const int n = visible(count);
                if constexpr (Bits == 8) {
                    std::memset(line + x, value, size_t(n));
                } else {
                    const uint8_t hi = value >> 4, lo = value & 0x0F;
                    for (int i = 0; i < n; ++i)
                        put4(line, x + i, (i & 1) ? lo : hi);
                }
                x += count;
                continue;
            }
            switch (value) {
            case 0:  // end of line
                x = 0;
                if (++y > h)
                    v.Fail();
                break;
            case 1:  // end of bitmap
                return true;
            case 2: {  // delta: move right and up (towards later rows)
                const uint8_t* delta = v.At(p, 2);
                p += 2;
                x += delta[0];
                y += delta[1];
                if (x > rowLimit || y > h)
                    v.Fail();
                break;
            }
            default: {  // absolute run of `value` pixels, padded to a 16-bit boundary
                const int count = value;
                const size_t bytes = Bits == 8 ? size_t(count) : size_t(count + 1) / 2;
                const uint8_t* src = v.At(p, bytes);
                if (y >= h || x + count > rowLimit)
                    v.Fail();
                uint8_t* line = row();
                const int n = visible(count);
                if constexpr (Bits == 8) {
                    std::memcpy(line + x, src, size_t(n));
                } else {
                    for (int i = 0; i < n; ++i)
                        put4(line, x + i, (i & 1) ? src[i >> 1] & 0x0F : src[i >> 1] >> 4);
                }
                x += count;
                p += bytes + (bytes & 1);
                break;
            }
            }
        }
        return false;
    };

    bool closed = false, broken = false;
    try {
        closed = run();
    } catch (const EInvalidGraphic&) {
        if (!damaged)
            throw;
        broken = true;
    }
    if (!closed && !broken) {
        // The data stops between two commands: short of the last row, the row it stopped in is cut.
        settled = std::min<int64_t>(y, h);
        broken = y < h - 1 || (y == h - 1 && x < w);
    }
    if (damaged && broken) {
        if (settled == 0)
            v.Fail();
        if (settled < h) {
            y = settled;
            std::memset(row(), 0, r.Stride());
        }
        *damaged = true;
    }
    return r;
}

Raster DecodeDib(const ByteView& v, const DibLayout& d, bool* damaged = nullptr)
{
    switch (d.compression) {
    case kBiRle8: return DecodeRle<8>(v, d, damaged);
    case kBiRle4: return DecodeRle<4>(v, d, damaged);
    default: return DecodeUncompressed(v, d, damaged);
    }
}

const QString kBmp = QStringLiteral("BMP");

}  // namespace

Raster ReadDib(const uint8_t* data, size_t size, long long pixelOffset, bool* damaged)
{
    const ByteView v(data, size, kBmp);
    return DecodeDib(v, ParseDib(v, pixelOffset, false), damaged);
}

Raster ReadBitmapFile(const uint8_t* data, size_t size, bool* damaged)
{
    const ByteView v(data, size, kBmp);
    v.Require(0, kFileHeaderSize + 4);
    if (data[0] != 'B' || data[1] != 'M')
        v.Fail();
    const uint32_t offBits = v.U32LE(10);
    if (offBits < kFileHeaderSize)
        v.Fail();
    return ReadDib(data + kFileHeaderSize, size - kFileHeaderSize, (long long)(offBits - kFileHeaderSize), damaged);
}

// Everything left in the reader after the bytes already taken.
static QByteArray WholeFile(QByteArray taken, StreamBlocks& in)
{
    char block[65536];
    for (;;) {
        const size_t n = in.Read(reinterpret_cast<uint8_t*>(block), sizeof block);
        if (n == 0)
            return taken;
        if (qint64(taken.size()) + qint64(n) > (qint64(4) << 30))
            RaiseFormatError(kBmp);
        taken.append(block, qsizetype(n));
    }
}

Raster ReadBitmapFile(QIODevice& stream, bool* damaged)
{
    StreamBlocks in(stream);
    // The headers and the colour table, up to the pixels. Where they are unusually large, and for
    // run-length data (whose rows cannot be placed before they are decoded), the file is read whole.
    constexpr uint32_t kLargestHead = 1 << 20;
    QByteArray head(qsizetype(kFileHeaderSize + 4), Qt::Uninitialized);
    head.resize(qsizetype(in.Read(reinterpret_cast<uint8_t*>(head.data()), size_t(head.size()))));
    const ByteView v(head, kBmp);
    v.Require(0, kFileHeaderSize + 4);
    if (head[0] != 'B' || head[1] != 'M')
        v.Fail();
    const uint32_t offBits = v.U32LE(10);
    auto whole = [&]() {
        const QByteArray data = WholeFile(head, in);
        return ReadBitmapFile(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), damaged);
    };
    if (offBits < kFileHeaderSize + 4 || offBits > kLargestHead)
        return whole();
    const qsizetype had = head.size();
    head.resize(qsizetype(offBits));
    const size_t got = in.Read(reinterpret_cast<uint8_t*>(head.data() + had), size_t(offBits) - size_t(had));
    if (got != size_t(offBits) - size_t(had)) {
        head.resize(had + qsizetype(got));
        return whole();
    }
    const ByteView dib(reinterpret_cast<const uint8_t*>(head.constData()) + kFileHeaderSize,
                       size_t(offBits) - kFileHeaderSize, kBmp);
    const DibLayout d = ParseDib(dib, (long long)(offBits - kFileHeaderSize), false);
    if (d.compression == kBiRle8 || d.compression == kBiRle4)
        return whole();

    // The rows, straight into the raster. All must be there (only the last may lack its padding), or
    // with `damaged` given at least the first one stored: a stream of known size is checked before
    // anything is allocated, any other where it ends.
    const uint64_t srcStride = (uint64_t(d.width) * uint64_t(d.bitCount) + 31) / 32 * 4;
    const uint64_t rowBytes = (uint64_t(d.width) * uint64_t(d.bitCount) + 7) / 8;
    const qint64 known = in.KnownRemaining();
    if (known >= 0) {
        const bool whole = uint64_t(d.height - 1) <= uint64_t(known) / srcStride &&
                           rowBytes <= uint64_t(known) - srcStride * uint64_t(d.height - 1);
        if (!whole && (!damaged || rowBytes > uint64_t(known)))
            v.Fail();
    }
    CheckPixelLimit(d.width, d.height, kBmp);
    const int w = int(d.width);
    const int h = int(d.height);
    // Reads the row stored y-th; false when the data breaks off inside it. A short padding shows up as
    // the next row breaking off.
    auto readRow = [&](int y, uint8_t* dst) {
        if (in.Read(dst, size_t(rowBytes)) != size_t(rowBytes))
            return false;
        if (y + 1 < h)
            in.Skip(size_t(srcStride - rowBytes));
        return true;
    };
    auto rasterRow = [&](Raster& r, int y) { return r.ScanLine(d.topDown ? y : h - 1 - y); };
    // The data broke off in the row stored y-th: the rows before it stay, the rest turn background.
    auto cut = [&](Raster& r, int y) {
        if (!damaged || y == 0)
            v.Fail();
        for (int rest = y; rest < h; ++rest)
            std::memset(rasterRow(r, rest), 0, r.Stride());
        *damaged = true;
    };

    if (d.bitCount <= 8 || d.bitCount == 24 || (d.bitCount == 32 && d.compression == kBiRgb && !d.masks[3])) {
        Raster r = Raster::ForOverwrite(w, h, d.bitCount);
        if (d.bitCount <= 8)
            r.Palette() = d.palette;
        const int tailBits = int((uint64_t(d.width) * uint64_t(d.bitCount)) % 8);
        const uint8_t tailMask = uint8_t(0xFF00 >> tailBits);
        for (int y = 0; y < h; ++y) {
            uint8_t* dst = rasterRow(r, y);
            if (!readRow(y, dst)) {
                cut(r, y);
                break;
            }
            if (tailBits)
                dst[rowBytes - 1] &= tailMask;  // bits past the last pixel
        }
        return r;
    }

    // 16 and 32 bits through the masks.
    const bool alpha = d.masks[3] != 0;
    Raster r = Raster::ForOverwrite(w, h, alpha ? 32 : 24);
    r.SetHasAlpha(alpha);
    const Channel ch[4] = {MakeChannel(d.masks[0]), MakeChannel(d.masks[1]), MakeChannel(d.masks[2]),
                           MakeChannel(d.masks[3])};
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < h; ++y) {
        if (!readRow(y, row.data())) {
            cut(r, y);
            break;
        }
        ExpandFields(d.bitCount, alpha, row.data(), rasterRow(r, y), w, ch);
    }
    if (alpha)
        DropAllZeroAlpha(r);
    return r;
}

DibSize PeekBitmapFile(const uint8_t* head, size_t headSize, uint64_t fileSize)
{
    const ByteView v(head, headSize, kBmp);
    v.Require(0, kFileHeaderSize + 4);
    if (head[0] != 'B' || head[1] != 'M')
        v.Fail();
    const uint32_t offBits = v.U32LE(10);
    if (offBits < kFileHeaderSize)
        v.Fail();
    const ByteView dib(head + kFileHeaderSize, headSize - kFileHeaderSize, kBmp);
    const DibLayout d = ParseDib(dib, (long long)(offBits - kFileHeaderSize), false);
    int bitCount = d.bitCount;
    if (d.compression != kBiRle8 && d.compression != kBiRle4) {
        // The first row's room, as DecodeUncompressed checks it for a file (a cut one shows its rows).
        const uint64_t rowBytes = (uint64_t(d.width) * uint64_t(d.bitCount) + 7) / 8;
        const uint64_t start = kFileHeaderSize + d.pixelStart;
        if (start > fileSize || rowBytes > fileSize - start)
            v.Fail();
        if (d.bitCount == 16 || (d.bitCount == 32 && (d.compression != kBiRgb || d.masks[3])))
            bitCount = d.masks[3] ? 32 : 24;
    }
    CheckPixelLimit(d.width, d.height, kBmp);
    return {int(d.width), int(d.height), bitCount};
}

DibSize PeekIconDib(const uint8_t* data, size_t size, const QString& formatName)
{
    const ByteView v(data, size, formatName);
    const DibLayout d = ParseDib(v, -1, true);
    return {int(d.width), int(d.height), d.bitCount};
}

IconDib ReadIconDib(const uint8_t* data, size_t size, const QString& formatName)
{
    const ByteView v(data, size, formatName);
    const DibLayout d = ParseDib(v, -1, true);
    if (d.compression != kBiRgb)
        v.Fail();
    IconDib out;
    out.color = DecodeDib(v, d);
    out.bitCount = d.bitCount;
    out.topDown = d.topDown;
    out.maskOffset = d.pixelStart + Raster::StrideFor(int(d.width), d.bitCount) * size_t(d.height);
    return out;
}

// ---------------------------------------------------------------------------------------------

Raster DrawnRaster(const TGraphic& source)
{
    Raster out(source.Width(), source.Height(), 24);
    if (!out.IsEmpty()) {
        QImage canvas = out.Image();
        QPainter painter(&canvas);
        source.Draw(painter, QRect(0, 0, source.Width(), source.Height()));
    }
    return out;
}

const TGraphicClass& TBitmap::StaticClass()
{
    return MakeGraphicClass<TBitmap>("TBitmap");
}

void TBitmap::Assign(const TGraphic* source)
{
    if (!source) {
        raster_ = Raster();
    } else if (auto* bmp = dynamic_cast<const TBitmap*>(source)) {
        if (bmp == this)
            return;
        raster_ = bmp->raster_;
    } else {
        raster_ = DrawnRaster(*source);
    }
    Changed();
}

void TBitmap::AssignTo(TGraphic& target) const
{
    if (auto* bmp = dynamic_cast<TBitmap*>(&target)) {
        bmp->Assign(this);
        return;
    }
    TGraphic::AssignTo(target);
}

void TBitmap::Draw(QPainter& canvas, const QRect& rect) const
{
    if (raster_.IsEmpty())
        return;
    canvas.drawImage(rect, raster_.ToImage());
}

void TBitmap::LoadFromStream(QIODevice& stream)
{
    bool damaged = false;
    raster_ = ReadBitmapFile(stream, &damaged);
    SetDamaged(damaged);
    Changed();
}

void TBitmap::SaveToStream(QIODevice& stream) const
{
    WriteBitmapFile(stream, raster_);
}

void TBitmap::SetBitmap(Raster raster)
{
    raster_ = std::move(raster);
    Changed();
}

}  // namespace vantoric
