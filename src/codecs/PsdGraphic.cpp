/*
 * Reads a whole Photoshop document into memory and decodes its merged image into one raster.
 * LoadFromStream checks the 26-byte header and works out from the mode how many colour channels it
 * needs. It then walks the length-prefixed sections in file order: the colour mode data (palette),
 * the image resources (resolution, profile, EXIF) and the layer data, which is skipped. After
 * these comes the compression field. A table of where each used channel's rows start drives
 * DecodeRowsInOrder, which widens every sample to 16 bits and then reduces it into the 8-bit
 * raster.
 */
#include "codecs/PsdGraphic.h"

#include "codecs/ContentChecks.h"
#include "graphics/FormatDescriptor.h"
#include "photo/PhotoAdjust.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"
#include "platform/RowsInOrder.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vantoric {

namespace {

const QString kPsd = QStringLiteral("PSD");
constexpr size_t kHeaderSize = 26;

enum Mode : int { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kMultichannel = 7, kDuotone = 8, kLab = 9 };

inline uint8_t Reduce16(unsigned v)
{
    // Rounds a 16-bit sample to 8 bits, undoing the ×257 used to widen 8-bit samples: 65535 gives
    // 255, and 32896 gives (32896 + 128) / 257 = 128.
    return uint8_t((v + 128) / 257);
}

// sRGB transfer curve from linear light, sampled finely enough for 8-bit output.
const std::array<uint8_t, 4097> kSrgb = [] {
    // Has 4097 entries so that index 4096 is exactly c = 1.0; for example i = 2048 (c = 0.5) gives
    // v ≈ 0.7354, stored as 188.
    std::array<uint8_t, 4097> t{};
    for (size_t i = 0; i < t.size(); ++i) {
        const double c = double(i) / 4096.0;
        // Uses the linear segment below 0.0031308 and the power curve above it.
        const double v = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
        t[i] = uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    }
    return t;
}();

inline uint8_t LinearToSrgb(double c)
{
    // Clamping to 0..1 keeps the index within 0..4096, so out-of-gamut Lab results become 0 or 255
    // instead of indexing past the table.
    return kSrgb[size_t(std::lround(std::clamp(c, 0.0, 1.0) * 4096.0))];
}

// L 0..100, a and b -128..127.
void LabToRgb(double L, double a, double b, uint8_t* bgr)
{
    // Worked case: L 100 with a = b = 0 gives fx = fy = fz = 1, so X, Y, Z is the white point and
    // each linear RGB value comes out at about 1.0, giving 255, 255, 255.
    constexpr double kEpsilon = 216.0 / 24389.0, kKappa = 24389.0 / 27.0;
    const double fy = (L + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    // Below epsilon, the linear segment replaces the cube so that dark values stay continuous.
    const double xr = fx * fx * fx > kEpsilon ? fx * fx * fx : (116.0 * fx - 16.0) / kKappa;
    const double yr = L > kKappa * kEpsilon ? fy * fy * fy : L / kKappa;
    const double zr = fz * fz * fz > kEpsilon ? fz * fz * fz : (116.0 * fz - 16.0) / kKappa;
    const double X = 0.950456 * xr, Y = yr, Z = 1.088754 * zr;
    // Stores red in bgr[2] and blue in bgr[0], the byte order the row loop copies into 24-bit scan
    // lines.
    bgr[2] = LinearToSrgb(3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z);
    bgr[1] = LinearToSrgb(-0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z);
    bgr[0] = LinearToSrgb(0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z);
}

// Unpacks one PackBits row of `size` bytes; fails when the row's data runs out or overflows.
void UnpackBits(const ByteView& v, const uint8_t* p, size_t length, uint8_t* out, size_t size)
{
    // A header byte of 0..127 copies c + 1 literal bytes; -1..-127 repeats the next byte 1 - c
    // times (c = -3 gives 4 copies); -128 is passed over. Every branch checks both the input end
    // and the room left in out, so a row that would read past length or write past size fails.
    const uint8_t* end = p + length;
    size_t n = 0;
    // Stops once exactly size bytes are produced; any bytes left in the row's data are ignored.
    while (n < size) {
        if (p >= end)
            v.Fail();
        const int c = int8_t(*p++);
        if (c >= 0) {
            const size_t count = size_t(c) + 1;
            if (size_t(end - p) < count || size - n < count)
                v.Fail();
            std::memcpy(out + n, p, count);
            p += count;
            n += count;
        } else if (c != -128) {
            const size_t count = size_t(1 - c);
            if (p >= end || size - n < count)
                v.Fail();
            std::memset(out + n, *p++, count);
            n += count;
        }
    }
}

}  // namespace

const TGraphicClass& TPSDGraphic::StaticClass()
{
    static const TGraphicClass cls{QStringLiteral("TPSDGraphic"), [] { return std::unique_ptr<TGraphic>(new TPSDGraphic); },
                                   AcceptsPsdContent};
    return cls;
}

void TPSDGraphic::LoadFromStream(QIODevice& stream)
{
    // All offsets below index this buffer, and every ByteView access is checked against its size,
    // failing with the PSD format error.
    const QByteArray data = ReadRemaining(stream, kPsd);
    const ByteView v(data, kPsd);
    v.Require(0, kHeaderSize);
    // Upper-casing makes the signature check case-insensitive; the version field must be 1.
    if (QByteArray(reinterpret_cast<const char*>(v.Data()), 4).toUpper() != "8BPS" || v.U16BE(4) != 1)
        v.Fail();
    const int channels = v.U16BE(12);
    const uint32_t height = v.U32BE(14);
    const uint32_t width = v.U32BE(18);
    const int depth = v.U16BE(22);
    const int mode = v.U16BE(24);

    // colours is the number of colour channels the mode needs. It stays 0 to refuse unknown modes,
    // bitmap at any depth but 1, and indexed at any depth but 8.
    int colours = 0;
    switch (mode) {
    case kBitmap: colours = depth == 1 ? 1 : 0; break;
    case kGrey:
    case kDuotone:
    case kMultichannel: colours = 1; break;
    case kIndexed: colours = depth == 8 ? 1 : 0; break;
    case kRgb:
    case kLab: colours = 3; break;
    case kCmyk: colours = 4; break;
    default: break;
    }
    // Depth 1 must go with bitmap mode and bitmap mode with depth 1; counts of more than 56
    // channels are refused.
    if (colours == 0 || channels < colours || channels > 56 || (depth != 1 && depth != 8 && depth != 16 && depth != 32) ||
        (depth == 1) != (mode == kBitmap))
        v.Fail();
    CheckPixelLimit(width, height, kPsd);

    // Colour mode data: the palette of indexed documents.
    size_t pos = kHeaderSize;
    // The length is read for every mode so that pos can step over the section.
    const uint32_t modeLength = v.U32BE(pos);
    std::vector<QRgb> palette;
    if (mode == kIndexed) {
        // The palette is planar: 256 reds, then 256 greens, then 256 blues.
        if (modeLength < 768)
            v.Fail();
        const uint8_t* p = v.At(pos + 4, 768);
        for (int i = 0; i < 256; ++i)
            palette.push_back(qRgb(p[i], p[256 + i], p[512 + i]));
    }
    // Adding in size_t lets an oversized length move pos past the data, so the next read there
    // fails.
    pos += 4 + size_t(modeLength);

    // Image resources: the resolution, and the colour profile (1039) and EXIF block (1058) for the
    // photo adjustments.
    const uint32_t resourcesLength = v.U32BE(pos);
    const ByteView resources = v.Sub(pos + 4, resourcesLength);
    uint16_t dpi = 0;
    TPhotoMetadata photo;
    // Each resource holds a 4-byte signature, a 2-byte id, a name whose length byte plus text is
    // padded to even, a 4-byte size and the data padded to even. A name length of 5 takes (5 + 2)
    // & ~1 = 6 bytes, and 0 takes 2.
    for (size_t r = 0; r + 12 <= resources.Size();) {
        const uint16_t id = resources.U16BE(r + 4);
        const size_t nameLength = (size_t(resources.U8(r + 6)) + 2) & ~size_t(1);
        const size_t sizeAt = r + 6 + nameLength;
        const uint32_t size = resources.U32BE(sizeAt);
        // The first four data bytes are read as a 16.16 fixed value: 0x00480000 is 72.0, giving 72
        // dpi.
        if (id == 1005 && size >= 16) {
            const double ppi = resources.U32BE(sizeAt + 4) / 65536.0;
            dpi = uint16_t(std::clamp(std::lround(ppi), 0L, 65535L));
        }
        // A resource whose data runs past the section ends the walk, keeping what was found before
        // it.
        if (!resources.Has(sizeAt + 4, size))
            break;
        if (id == 1039 || id == 1058) {
            const QByteArray data(reinterpret_cast<const char*>(resources.At(sizeAt + 4, size)), qsizetype(size));
            (id == 1039 ? photo.icc : photo.exif) = data;
        }
        // Data is padded to even length: a size of 5 advances 6 bytes.
        r = sizeAt + 4 + ((size_t(size) + 1) & ~size_t(1));
    }
    pos += 4 + size_t(resourcesLength);

    // Layer and mask information: skipped.
    const uint32_t layersLength = v.U32BE(pos);
    // The layer data is not decoded, but its whole declared length must be present.
    v.Require(pos + 4, layersLength);
    pos += 4 + size_t(layersLength);

    const int compression = v.U16BE(pos);
    pos += 2;
    if (compression > 1)
        v.Fail();
    // Only the first channel after the colours becomes alpha, and never in bitmap, indexed or
    // multichannel mode; further channels are ignored.
    const bool withAlpha = mode != kBitmap && mode != kIndexed && mode != kMultichannel && channels > colours;
    const int used = colours + (withAlpha ? 1 : 0);
    // Width 10 needs 2 bytes at depth 1 and 20 bytes at depth 16.
    const size_t rowBytes = (size_t(width) * size_t(depth) + 7) / 8;

    // Where each row of each used channel starts, and how long it is.
    std::vector<size_t> rowAt(size_t(used) * height), rowLength(size_t(used) * height, rowBytes);
    if (compression == 0) {
        for (size_t i = 0; i < rowAt.size(); ++i)
            rowAt[i] = pos + i * rowBytes;
    } else {
        // The PackBits byte-count table lists every channel in the file, not only the used ones,
        // so its size and the offset of the data depend on channels.
        const size_t rows = size_t(channels) * height;
        v.Require(pos, rows * 2);
        size_t at = pos + rows * 2;
        // A PackBits row needs at least two bytes for every 128 it gives.
        const size_t shortest = (rowBytes + 127) / 128 * 2;
        for (size_t i = 0; i < rows; ++i) {
            const size_t length = v.U16BE(pos + i * 2);
            // Unused channels' lengths are not checked, but they still move at forward.
            if (i < rowAt.size() && length < shortest)
                v.Fail();
            if (i < rowAt.size()) {
                rowAt[i] = at;
                rowLength[i] = length;
            }
            at += length;
        }
    }
    // Each channel is a plane of its own: the first row needs one row of the last plane. A file cut
    // further on shows the rows it holds in every plane.
    const size_t lastFirst = size_t(used - 1) * height;
    v.Require(rowAt[lastFirst], rowLength[lastFirst]);

    const bool grey = mode == kGrey || mode == kDuotone || mode == kMultichannel;
    const int bits = mode == kBitmap ? 1 : (mode == kIndexed || (grey && !withAlpha)) ? 8 : 24;
    Raster raster(int(width), int(height), bits);
    if (mode == kBitmap)
        raster.Palette() = BlackWhitePalette();
    else if (mode == kIndexed)
        raster.Palette() = std::move(palette);
    else if (bits == 8)
        raster.Palette() = GreyPalette(256);
    std::vector<uint8_t> alpha;
    if (withAlpha)
        alpha.resize(size_t(width) * height);

    Progress(ProgressStage::Starting, 0);
    std::vector<uint8_t> packed(rowBytes * size_t(used));
    // Samples of one row as 16-bit values, channel after channel.
    std::vector<uint16_t> s(size_t(width) * size_t(used));
    const int whole = DecodeRowsInOrder(int(height), [&](int row) {
        const uint32_t y = uint32_t(row);
        // Reports progress about every twentieth of the height; the max with 1 keeps the modulus
        // nonzero when height is below 20.
        if (y % std::max<uint32_t>(1, height / 20) == 0)
            Progress(ProgressStage::Running, int(int64_t(y) * 100 / height));
        for (int c = 0; c < used; ++c) {
            const size_t index = size_t(c) * height + y;
            uint8_t* row = packed.data() + size_t(c) * rowBytes;
            // At checks that this row lies within the data; this is where a cut file stops being
            // decoded.
            const uint8_t* in = v.At(rowAt[index], rowLength[index]);
            if (compression == 0)
                std::memcpy(row, in, rowBytes);
            else
                UnpackBits(v, in, rowLength[index], row, rowBytes);
            uint16_t* out = s.data() + size_t(c) * width;
            // Every depth is widened to 16 bits (8-bit 255 becomes 65535); at depth 1 nothing is
            // written here, because the bitmap path reads packed directly.
            if (depth == 8) {
                for (uint32_t x = 0; x < width; ++x)
                    out[x] = uint16_t(row[x] * 257);
            } else if (depth == 16) {
                for (uint32_t x = 0; x < width; ++x)
                    out[x] = uint16_t(row[2 * x] << 8 | row[2 * x + 1]);
            } else if (depth == 32) {
                for (uint32_t x = 0; x < width; ++x) {
                    // Reads a big-endian float, treats NaN as 0 and clamps it to 0..1: 0.5 becomes
                    // lround(32767.5) = 32768.
                    const uint32_t u = uint32_t(row[4 * x]) << 24 | uint32_t(row[4 * x + 1]) << 16 |
                                       uint32_t(row[4 * x + 2]) << 8 | row[4 * x + 3];
                    float f;
                    std::memcpy(&f, &u, 4);
                    out[x] = uint16_t(std::lround(std::clamp(std::isnan(f) ? 0.0f : f, 0.0f, 1.0f) * 65535.0f));
                }
            }
        }
        uint8_t* d = raster.ScanLine(int(y));
        if (mode == kBitmap) {
            // Photoshop's set bits are black.
            for (size_t i = 0; i < rowBytes; ++i)
                d[i] = uint8_t(~packed[i]);
            // Clears the padding bits after the last pixel: width 10 keeps the top 2 bits of the
            // last byte (mask 0xC0).
            if (width % 8)
                d[rowBytes - 1] &= uint8_t(0xFF << (8 - width % 8));
            return;
        }
        const uint16_t* c0 = s.data();
        const uint16_t* c1 = c0 + width;
        const uint16_t* c2 = c1 + width;
        const uint16_t* c3 = c2 + width;
        // The alpha plane is the one straight after the colours, for example the fourth in RGB.
        const uint16_t* a = withAlpha ? c0 + size_t(colours) * width : nullptr;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t bgr[3];
            switch (mode) {
            // Reduce16 turns the widened sample back into the original 8-bit palette index.
            case kIndexed: d[x] = Reduce16(c0[x]); continue;
            // The file's channels are red, green, blue, and the raster takes them as blue, green,
            // red.
            case kRgb: bgr[0] = Reduce16(c2[x]), bgr[1] = Reduce16(c1[x]), bgr[2] = Reduce16(c0[x]); break;
            case kCmyk: {
                // Stored inverted: 65535 is no ink.
                const uint32_t k = c3[x];
                bgr[0] = Reduce16(uint32_t(c2[x]) * k / 65535);
                bgr[1] = Reduce16(uint32_t(c1[x]) * k / 65535);
                bgr[2] = Reduce16(uint32_t(c0[x]) * k / 65535);
                break;
            }
            case kLab:
                // Maps L from 0..65535 onto 0..100, and a and b onto -128..127, with 32896 giving
                // 0.
                LabToRgb(c0[x] * 100.0 / 65535.0, c1[x] / 257.0 - 128.0, c2[x] / 257.0 - 128.0, bgr);
                break;
            // Grey, duotone and multichannel copy the first channel into all three.
            default: bgr[0] = bgr[1] = bgr[2] = Reduce16(c0[x]); break;
            }
            // An 8-bit raster (grey without alpha) takes bgr[0] only.
            if (bits == 8) {
                d[x] = bgr[0];
                continue;
            }
            // Alpha is stored as read, without premultiplying the colours.
            if (a)
                alpha[size_t(y) * width + x] = Reduce16(a[x]);
            std::memcpy(d + 3 * x, bgr, 3);
        }
    });

    SetRaster(std::move(raster));
    SetResolution(dpi, dpi);
    // Marks the picture damaged when fewer than height rows were decoded whole.
    SetDamaged(whole < int(height));
    // The alpha channel is attached only when some pixel is not fully opaque.
    if (withAlpha && !std::all_of(alpha.begin(), alpha.end(), [](uint8_t c) { return c == 255; }))
        SetAlphaChannel(std::move(alpha));
    ApplyPhotoMetadata(*this, std::move(photo));
    Progress(ProgressStage::Ending, 100);
    Changed();
}

const FormatDescriptor& PsdFormat()
{
    static const FormatDescriptor format{
        TPSDGraphic::StaticClass(), "Photoshop images", {{"PSD", "", true}, {"PDD", "", true}}};
    return format;
}

}  // namespace vantoric
