/*
 * Converts and resizes the raster of a TDibGraphic in place. UnpackIndices and PackIndices turn
 * 1-, 4- and 8-bit rows into one index byte per pixel and back, and every path that touches
 * palette rasters goes through them. The format transform picks one of three routes: true colour,
 * grey by luminance, or palette colour. The palette route tries exact colours before it falls back
 * to ReduceToPalette. The resize transform either stretches the picture (box average or nearest
 * source pixel) or resamples it in two passes with fixed-point filter weights, resizes any alpha
 * channel the same way, and can apply a format transform last.
 */
#include "graphics/Transforms.h"

#include "graphics/ColorReduction.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>

namespace vantoric {

// ---------------------------------------------------------------------------------------------
// Row helpers

void UnpackIndices(const uint8_t* row, int bitCount, int width, uint8_t* indices)
{
    switch (bitCount) {
    case 1:
        // For 1 bit, pixel x sits in byte x/8 at bit 7 - x%8, so x = 10 reads bit 5 of byte 1.
        for (int x = 0; x < width; ++x)
            indices[x] = uint8_t((row[x >> 3] >> (7 - (x & 7))) & 1);
        break;
    case 4:
        for (int x = 0; x < width; ++x)
            indices[x] = uint8_t((x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
        break;
    default:
        // Every other bit count copies width bytes unchanged, which matches an 8-bit row.
        std::memcpy(indices, row, size_t(width));
        break;
    }
}

void PackIndices(const uint8_t* indices, int bitCount, int width, uint8_t* row)
{
    switch (bitCount) {
    case 1:
        // The row is cleared first because pixels are ORed in, which also leaves the spare bits of
        // the last byte zero; width 10 clears (10 + 7) / 8 = 2 bytes.
        std::memset(row, 0, size_t(width + 7) / 8);
        for (int x = 0; x < width; ++x)
            if (indices[x] & 1)
                row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        break;
    case 4:
        std::memset(row, 0, size_t(width + 1) / 2);
        for (int x = 0; x < width; ++x)
            row[x >> 1] |= uint8_t((indices[x] & 0x0F) << ((x & 1) ? 0 : 4));
        break;
    default:
        std::memcpy(row, indices, size_t(width));
        break;
    }
}

namespace {

// Palette as B, G, R bytes, 256 entries (missing entries black).
std::array<std::array<uint8_t, 3>, 256> PaletteBgr(const std::vector<QRgb>& palette)
{
    // Entries past the palette stay zero, so an index beyond the palette's end reads as black
    // instead of reading outside the table.
    std::array<std::array<uint8_t, 3>, 256> out{};
    for (size_t i = 0; i < palette.size() && i < 256; ++i)
        out[i] = {uint8_t(qBlue(palette[i])), uint8_t(qGreen(palette[i])), uint8_t(qRed(palette[i]))};
    return out;
}

inline uint8_t Luminance(unsigned r, unsigned g, unsigned b)
{
    // Integer rounding of 0.299 R + 0.587 G + 0.114 B; white gives (255000 + 500) / 1000 = 255.
    return uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000);
}

}  // namespace

Raster ToTrueColorRaster(const Raster& src)
{
    const int w = src.Width();
    Raster out(w, src.Height(), 24);
    if (src.BitCount() == 24) {
        for (int y = 0; y < src.Height(); ++y)
            std::memcpy(out.ScanLine(y), src.ScanLine(y), size_t(w) * 3);
        return out;
    }
    // A 32-bit pixel keeps its first three bytes, in B, G, R order, and drops the fourth.
    if (src.BitCount() == 32) {
        for (int y = 0; y < src.Height(); ++y) {
            const uint8_t* s = src.ScanLine(y);
            uint8_t* d = out.ScanLine(y);
            for (int x = 0; x < w; ++x, s += 4, d += 3)
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
        }
        return out;
    }
    // What remains is 1, 4 or 8 bits: each unpacked index is looked up in the 256-entry BGR table.
    const auto pal = PaletteBgr(src.Palette());
    std::vector<uint8_t> idx(static_cast<size_t>(w));
    for (int y = 0; y < src.Height(); ++y) {
        UnpackIndices(src.ScanLine(y), src.BitCount(), w, idx.data());
        uint8_t* d = out.ScanLine(y);
        for (int x = 0; x < w; ++x, d += 3)
            std::memcpy(d, pal[idx[size_t(x)]].data(), 3);
    }
    return out;
}

Raster FlattenOverBlack(const TDibGraphic& graphic)
{
    Raster out = ToTrueColorRaster(graphic.Bitmap());
    // Without alpha the true-colour copy is already the answer.
    if (!graphic.HasAlpha())
        return out;
    // The alpha channel is read as one byte per pixel, width × height bytes with no row padding,
    // advancing in step with the pixels.
    const uint8_t* a = graphic.AlphaChannel().data();
    for (int y = 0; y < out.Height(); ++y) {
        uint8_t* d = out.ScanLine(y);
        for (int x = 0; x < out.Width(); ++x, ++a, d += 3)
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t((d[c] * unsigned(*a) + 127) / 255);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Pixel-format transform

namespace {

// Rows of luminance: one byte per pixel, whatever the source.
class LuminanceRows {
public:
    // For palette rasters the luminance of all 256 entries is computed once, so each pixel costs
    // one table lookup.
    explicit LuminanceRows(const Raster& src) : src_(src), row_(size_t(src.Width()))
    {
        if (src.BitCount() <= 8) {
            const auto pal = PaletteBgr(src.Palette());
            for (int i = 0; i < 256; ++i)
                table_[size_t(i)] = Luminance(pal[size_t(i)][2], pal[size_t(i)][1], pal[size_t(i)][0]);
        }
    }
    // Returns the same buffer on every call, so the row is valid only until the next call.
    const uint8_t* Row(int y)
    {
        const int w = src_.Width();
        const uint8_t* s = src_.ScanLine(y);
        if (src_.BitCount() <= 8) {
            UnpackIndices(s, src_.BitCount(), w, row_.data());
            for (int x = 0; x < w; ++x)
                row_[size_t(x)] = table_[row_[size_t(x)]];
        } else {
            // 24- and 32-bit pixels are stepped 3 or 4 bytes at a time, and the bytes are read as
            // B, G, R.
            const int step = src_.BitCount() / 8;
            for (int x = 0; x < w; ++x, s += step)
                row_[size_t(x)] = Luminance(s[2], s[1], s[0]);
        }
        return row_.data();
    }

private:
    const Raster& src_;
    std::vector<uint8_t> row_;
    std::array<uint8_t, 256> table_{};
};

Raster ToGrey(const Raster& src, int pixelFormat)
{
    const int w = src.Width();
    const int bits = PixelFormatBitCount(pixelFormat);
    Raster out(w, src.Height(), bits);
    out.Palette() = pixelFormat == pfBlackWhite ? BlackWhitePalette() : GreyPalette(pixelFormat == pfGray16 ? 16 : 256);
    std::array<uint8_t, 256> level{};
    // Maps a luminance to a target index. Black and white thresholds at 128. 16 greys rounds
    // v·15/255, so 128 gives (1920 + 127) / 255 = 8. 256 greys keep v as it is.
    for (int v = 0; v < 256; ++v)
        level[size_t(v)] = pixelFormat == pfBlackWhite ? uint8_t(v >= 128)
                           : pixelFormat == pfGray16   ? uint8_t((v * 15 + 127) / 255)
                                                       : uint8_t(v);
    LuminanceRows lum(src);
    std::vector<uint8_t> idx(static_cast<size_t>(w));
    for (int y = 0; y < src.Height(); ++y) {
        const uint8_t* l = lum.Row(y);
        for (int x = 0; x < w; ++x)
            idx[size_t(x)] = level[l[x]];
        // Packs two indices per byte for 16 greys and eight for black and white, and copies the
        // bytes unchanged for 256 greys.
        PackIndices(idx.data(), bits, w, out.ScanLine(y));
    }
    return out;
}

Raster ToColour(const Raster& src, int pixelFormat)
{
    const int w = src.Width();
    const int h = src.Height();
    const int bits = PixelFormatBitCount(pixelFormat);
    // entries is the palette capacity of the target bit count: 4 bits hold 16.
    const size_t entries = size_t(1) << bits;
    Raster out(w, h, bits);
    std::vector<uint8_t> idx(static_cast<size_t>(w));

    // A palette that fits: same indices, same palette.
    if (src.BitCount() <= 8 && src.Palette().size() <= entries) {
        for (int y = 0; y < h; ++y) {
            UnpackIndices(src.ScanLine(y), src.BitCount(), w, idx.data());
            PackIndices(idx.data(), bits, w, out.ScanLine(y));
        }
        out.Palette() = src.Palette();
        // An empty source palette is replaced by black and white, so the output always has palette
        // entries.
        if (out.Palette().empty())
            out.Palette() = BlackWhitePalette();
        return out;
    }

    // Everything else goes through true colour: exact colours while they fit, else a fixed palette.
    const Raster tc = src.BitCount() == 24 ? Raster() : ToTrueColorRaster(src);
    const Raster& rgb = src.BitCount() == 24 ? src : tc;
    std::unordered_map<uint32_t, uint8_t> seen;
    seen.reserve(entries * 2);
    std::vector<QRgb> palette;
    bool fits = true;
    for (int y = 0; y < h && fits; ++y) {
        const uint8_t* s = rgb.ScanLine(y);
        // last caches the previous pixel's colour so runs of one colour skip the hash lookup;
        // 0xFFFFFFFF never matches, because keys use only 24 bits.
        uint32_t last = 0xFFFFFFFF;
        uint8_t lastIndex = 0;
        for (int x = 0; x < w; ++x, s += 3) {
            const uint32_t key = uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
            if (key != last) {
                auto it = seen.find(key);
                if (it == seen.end()) {
                    // A new colour when the palette is already full means the colours don't fit.
                    // The scan stops, and the quantizer path below rewrites every row of out.
                    if (palette.size() == entries) {
                        fits = false;
                        break;
                    }
                    // Indices are handed out in order of first appearance: a picture that starts
                    // red and then turns blue gets red at 0 and blue at 1.
                    it = seen.emplace(key, uint8_t(palette.size())).first;
                    palette.push_back(qRgb(s[2], s[1], s[0]));
                }
                last = key;
                lastIndex = it->second;
            }
            idx[size_t(x)] = lastIndex;
        }
        if (fits)
            PackIndices(idx.data(), bits, w, out.ScanLine(y));
    }
    if (fits) {
        out.Palette() = std::move(palette);
        return out;
    }
    Raster reduced = ReduceToPalette(rgb, 7, 0, {}, bits);
    // The quantizer may find fewer colours than the palette holds; the entries after them are unused.
    int used = 0;
    // The highest index used plus one sets the palette length: if the largest index in any row is
    // 11, 12 entries are kept.
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = reduced.ScanLine(y);
        used = std::max(used, int(*std::max_element(s, s + w)) + 1);
    }
    reduced.Palette().resize(size_t(used));
    // The rows of reduced are read as one byte per pixel. For an 8-bit target they are already the
    // result; for 4 bits they are packed two per byte into out.
    if (bits == 8)
        return reduced;
    for (int y = 0; y < h; ++y)
        PackIndices(reduced.ScanLine(y), bits, w, out.ScanLine(y));
    out.Palette() = std::move(reduced.Palette());
    return out;
}

}  // namespace

void TImageFormatTransform::Apply(TDibGraphic& graphic) const
{
    // Called for its check alone, so an invalid target throws before the empty-picture test.
    PixelFormatBitCount(pixelFormat_);  // validates the target
    // A picture already in the target format is left untouched.
    if (graphic.Empty() || graphic.PixelFormat() == pixelFormat_)
        return;
    const Raster& src = graphic.Bitmap();
    switch (pixelFormat_) {
    case pfTrueColor:
        graphic.SetRaster(ToTrueColorRaster(src), pfTrueColor);
        break;
    case pfBlackWhite:
    case pfGray16:
    case pfGray256:
        graphic.SetRaster(ToGrey(src, pixelFormat_), pixelFormat_);
        break;
    default:
        graphic.SetRaster(ToColour(src, pixelFormat_), pixelFormat_);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Resize

double FilterSupport(TResizeFilter filter)
{
    // The support is the distance beyond which FilterValue returns zero, and ComputeContributors
    // bounds its window with it.
    switch (filter) {
    case TResizeFilter::Triangle: return 1.0;
    case TResizeFilter::Hermite: return 1.0;
    case TResizeFilter::Bell: return 1.5;
    case TResizeFilter::BSpline: return 2.0;
    case TResizeFilter::Lanczos3: return 3.0;
    case TResizeFilter::Mitchell: return 2.0;
    }
    // A value outside the enumeration gets support 1.
    return 1.0;
}

double FilterValue(TResizeFilter filter, double t)
{
    t = std::fabs(t);
    switch (filter) {
    case TResizeFilter::Triangle:
        return t < 1.0 ? 1.0 - t : 0.0;
    case TResizeFilter::Hermite:
        // Hermite is 2t³ − 3t² + 1, which falls from 1 at t = 0 to 0 at t = 1 with flat ends.
        return t < 1.0 ? (2.0 * t - 3.0) * t * t + 1.0 : 0.0;
    case TResizeFilter::Bell:
        // The two pieces of the quadratic bell meet at t = 0.5, where both give 0.5; the bell
        // reaches 0 at 1.5.
        if (t < 0.5)
            return 0.75 - t * t;
        if (t < 1.5)
            return 0.5 * (t - 1.5) * (t - 1.5);
        return 0.0;
    case TResizeFilter::BSpline:
        // The cubic B-spline gives 2/3 at the centre and 1/6 at t = 1, where both pieces agree.
        if (t < 1.0)
            return 0.5 * t * t * t - t * t + 2.0 / 3.0;
        if (t < 2.0)
            return (2.0 - t) * (2.0 - t) * (2.0 - t) / 6.0;
        return 0.0;
    case TResizeFilter::Lanczos3: {
        if (t >= 3.0)
            return 0.0;
        auto sinc = [](double x) {
            // sinc(0) is taken as 1 to avoid 0/0 at the centre.
            if (x == 0.0)
                return 1.0;
            x *= std::numbers::pi;
            return std::sin(x) / x;
        };
        return sinc(t) * sinc(t / 3.0);
    }
    case TResizeFilter::Mitchell: {
        // Mitchell–Netravali with B = C = 1/3; at t = 0 it gives (6 − 2/3) / 6 ≈ 0.889, and it has
        // small negative lobes between 1 and 2.
        constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
        const double t2 = t * t, t3 = t2 * t;
        if (t < 1.0)
            return ((12 - 9 * B - 6 * C) * t3 + (-18 + 12 * B + 6 * C) * t2 + (6 - 2 * B)) / 6.0;
        if (t < 2.0)
            return ((-B - 6 * C) * t3 + (6 * B + 30 * C) * t2 + (-12 * B - 48 * C) * t + (8 * B + 24 * C)) / 6.0;
        return 0.0;
    }
    }
    // A value outside the enumeration contributes nothing.
    return 0.0;
}

namespace {

// A weight of 1 is 16384. After the row pass values keep 4 fractional bits, so a pixel of 255
// becomes 4080 there.
constexpr int kWeightBits = 14;        // weights sum to 1 << 14
constexpr int kIntermediateBits = 4;   // the row pass keeps 4 fractional bits

// For each target position: which source positions contribute, with which fixed-point weights.
struct Contributors {
    // This holds dstSize + 1 entries, and target i uses index and weight in [start[i], start[i +
    // 1]).
    std::vector<int> start;    // per target position, into index/weight; start[n] is the end
    std::vector<int> index;
    std::vector<int32_t> weight;
    // Resample sizes its ring of filtered rows from this.
    int maxSpan = 0;           // largest distance between the first and last source index, plus 1
};

Contributors ComputeContributors(int srcSize, int dstSize, TResizeFilter filter)
{
    Contributors c;
    // A scale below 1 shrinks. For 100 → 50 the scale is 0.5: the triangle's support widens to 2
    // source pixels, and the kernel is evaluated at half the source distance.
    const double scale = double(dstSize) / double(srcSize);
    const double support = FilterSupport(filter);
    // Shrinking widens the filter over the source so that every source pixel contributes.
    const double width = scale < 1.0 ? support / scale : support;
    const double fscale = scale < 1.0 ? scale : 1.0;
    c.start.reserve(size_t(dstSize) + 1);
    std::vector<double> w;
    std::vector<int> n;
    for (int i = 0; i < dstSize; ++i) {
        c.start.push_back(int(c.index.size()));
        // The centre of target pixel i in source coordinates, with pixel centres at +0.5: at scale
        // 0.5, i = 0 maps to 0.5.
        const double center = (i + 0.5) / scale - 0.5;
        const int left = int(std::ceil(center - width));
        const int right = int(std::floor(center + width));
        w.clear();
        n.clear();
        double sum = 0.0;
        for (int j = left; j <= right; ++j) {
            const double v = FilterValue(filter, (center - j) * fscale);
            // Zero weights are skipped so they don't stretch the span or maxSpan.
            if (v == 0.0)
                continue;
            // Mirror about the edge pixels, then clamp for sources smaller than the filter.
            int k = j < 0 ? -j : j >= srcSize ? 2 * srcSize - j - 2 : j;
            k = std::clamp(k, 0, srcSize - 1);
            w.push_back(v);
            n.push_back(k);
            sum += v;
        }
        // With no weights, or weights that cancel, the source pixel nearest the centre takes the
        // whole weight.
        if (w.empty() || std::fabs(sum) < 1e-9) {
            c.index.push_back(std::clamp(int(std::lround(center)), 0, srcSize - 1));
            c.weight.push_back(1 << kWeightBits);
        } else {
            int32_t total = 0;
            size_t largest = 0;
            const size_t first = c.weight.size();
            for (size_t k = 0; k < w.size(); ++k) {
                // Each weight is normalised by the sum and then rounded to fixed point; the
                // negative lobes of Lanczos and Mitchell stay negative.
                const auto fixed = int32_t(std::lround(w[k] / sum * (1 << kWeightBits)));
                c.index.push_back(n[k]);
                c.weight.push_back(fixed);
                total += fixed;
                if (std::fabs(w[k]) > std::fabs(w[largest]))
                    largest = k;
            }
            // Exactly 1 in total, so that a constant picture stays constant.
            c.weight[first + largest] += (1 << kWeightBits) - total;
        }
        // The span is measured over the source indices actually used, after mirroring.
        const auto [lo, hi] = std::minmax_element(c.index.begin() + c.start.back(), c.index.end());
        c.maxSpan = std::max(c.maxSpan, *hi - *lo + 1);
    }
    c.start.push_back(int(c.index.size()));
    return c;
}

// Separable resampling of an interleaved 8-bit picture with `channels` channels. The row pass
// runs once per source row that is needed, into a small ring of rows that the column pass reads.
void Resample(const uint8_t* src, size_t srcStride, int sw, int sh, int channels, uint8_t* dst, size_t dstStride,
              int dw, int dh, TResizeFilter filter)
{
    const Contributors cx = ComputeContributors(sw, dw, filter);
    const Contributors cy = ComputeContributors(sh, dh, filter);
    const size_t rowValues = size_t(dw) * size_t(channels);
    // Consecutive target rows read overlapping windows of source rows; a ring wider than any one
    // window keeps each filtered row until the window has moved past it.
    const int ringRows = cy.maxSpan + 1;
    std::vector<int16_t> ring(rowValues * size_t(ringRows));
    std::vector<int> tag(size_t(ringRows), -1);
    std::vector<int32_t> acc(rowValues);

    auto filteredRow = [&](int sy) -> const int16_t* {
        const int slot = sy % ringRows;
        int16_t* out = ring.data() + size_t(slot) * rowValues;
        // The tag records which source row a slot holds; on a mismatch the row is filtered again
        // into that slot.
        if (tag[size_t(slot)] == sy)
            return out;
        tag[size_t(slot)] = sy;
        const uint8_t* s = src + size_t(sy) * srcStride;
        for (int x = 0; x < dw; ++x) {
            const int b = cx.start[size_t(x)], e = cx.start[size_t(x) + 1];
            for (int ch = 0; ch < channels; ++ch) {
                int32_t sum = 0;
                for (int k = b; k < e; ++k)
                    sum += cx.weight[size_t(k)] * s[size_t(cx.index[size_t(k)]) * size_t(channels) + size_t(ch)];
                constexpr int shift = kWeightBits - kIntermediateBits;
                // The row pass drops 10 of the 14 weight bits with rounding, which keeps 4
                // fractional bits in int16.
                out[size_t(x) * size_t(channels) + size_t(ch)] = int16_t((sum + (1 << (shift - 1))) >> shift);
            }
        }
        return out;
    };

    // The column pass removes the remaining 14 + 4 = 18 bits: a row value of 4080 at full weight
    // gives 4080 · 16384 >> 18 = 255.
    constexpr int shift = kWeightBits + kIntermediateBits;
    for (int y = 0; y < dh; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        for (int k = cy.start[size_t(y)]; k < cy.start[size_t(y) + 1]; ++k) {
            const int16_t* row = filteredRow(cy.index[size_t(k)]);
            const int32_t wgt = cy.weight[size_t(k)];
            for (size_t i = 0; i < rowValues; ++i)
                acc[i] += wgt * row[i];
        }
        uint8_t* d = dst + size_t(y) * dstStride;
        for (size_t i = 0; i < rowValues; ++i)
            d[i] = uint8_t(std::clamp((acc[i] + (1 << (shift - 1))) >> shift, 0, 255));
    }
}

// Source span [first, end) behind each of n target positions.
void BoxSpans(int srcSize, int dstSize, std::vector<int>& first, std::vector<int>& end)
{
    first.resize(size_t(dstSize));
    end.resize(size_t(dstSize));
    for (int i = 0; i < dstSize; ++i) {
        // Shrinking 10 to 3 gives spans [0,3), [3,6) and [6,10). Enlarging 2 to 5 gives first 0,
        // 0, 0, 1, 1, and each end is raised to at least first + 1, so every span holds one pixel.
        first[size_t(i)] = int(int64_t(i) * srcSize / dstSize);
        end[size_t(i)] = std::max(int(int64_t(i + 1) * srcSize / dstSize), first[size_t(i)] + 1);
    }
}

// Averages the block of source pixels behind each target pixel.
void BoxAverage(const uint8_t* src, size_t srcStride, int sw, int sh, int channels, uint8_t* dst, size_t dstStride,
                int dw, int dh)
{
    std::vector<int> x0, x1, y0, y1;
    BoxSpans(sw, dw, x0, x1);
    BoxSpans(sh, dh, y0, y1);
    // There is one 64-bit sum per channel of each target pixel in the current output row.
    std::vector<uint64_t> acc(size_t(dw) * size_t(channels));
    for (int y = 0; y < dh; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        for (int sy = y0[size_t(y)]; sy < y1[size_t(y)]; ++sy) {
            const uint8_t* s = src + size_t(sy) * srcStride;
            uint64_t* a = acc.data();
            for (int x = 0; x < dw; ++x, a += channels)
                for (int sx = x0[size_t(x)]; sx < x1[size_t(x)]; ++sx)
                    for (int ch = 0; ch < channels; ++ch)
                        a[ch] += s[size_t(sx) * size_t(channels) + size_t(ch)];
        }
        uint8_t* d = dst + size_t(y) * dstStride;
        const uint64_t rows = uint64_t(y1[size_t(y)] - y0[size_t(y)]);
        for (int x = 0; x < dw; ++x) {
            const uint64_t count = rows * uint64_t(x1[size_t(x)] - x0[size_t(x)]);
            for (int ch = 0; ch < channels; ++ch) {
                const size_t i = size_t(x) * size_t(channels) + size_t(ch);
                // This is the rounded mean: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
                d[i] = uint8_t((acc[i] + count / 2) / count);
            }
        }
    }
}

// The source position under the centre of each target position.
std::vector<int> NearestMap(int srcSize, int dstSize)
{
    std::vector<int> map(static_cast<size_t>(dstSize));
    for (int i = 0; i < dstSize; ++i)
        map[size_t(i)] = int((int64_t(2 * i + 1) * srcSize) / (int64_t(2) * dstSize));
    return map;
}

Raster NearestRaster(const Raster& src, int dw, int dh)
{
    Raster out(dw, dh, src.BitCount());
    out.Palette() = src.Palette();
    const std::vector<int> mx = NearestMap(src.Width(), dw);
    const std::vector<int> my = NearestMap(src.Height(), dh);
    // 24- and 32-bit pixels are copied whole; the palette copied above matters only for index
    // rasters.
    if (src.BitCount() >= 24) {
        const int step = src.BitCount() / 8;
        for (int y = 0; y < dh; ++y) {
            const uint8_t* s = src.ScanLine(my[size_t(y)]);
            uint8_t* d = out.ScanLine(y);
            for (int x = 0; x < dw; ++x, d += step)
                std::memcpy(d, s + size_t(mx[size_t(x)]) * size_t(step), size_t(step));
        }
        return out;
    }
    std::vector<uint8_t> in(static_cast<size_t>(src.Width())), res(static_cast<size_t>(dw));
    // Consecutive target rows that map to the same source row reuse the row already unpacked and
    // remapped.
    int unpacked = -1;
    for (int y = 0; y < dh; ++y) {
        if (my[size_t(y)] != unpacked) {
            unpacked = my[size_t(y)];
            UnpackIndices(src.ScanLine(unpacked), src.BitCount(), src.Width(), in.data());
            for (int x = 0; x < dw; ++x)
                res[size_t(x)] = in[size_t(mx[size_t(x)])];
        }
        PackIndices(res.data(), src.BitCount(), dw, out.ScanLine(y));
    }
    return out;
}

std::vector<uint8_t> NearestAlpha(const std::vector<uint8_t>& alpha, int sw, int sh, int dw, int dh)
{
    std::vector<uint8_t> out(size_t(dw) * size_t(dh));
    const std::vector<int> mx = NearestMap(sw, dw);
    const std::vector<int> my = NearestMap(sh, dh);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            out[size_t(y) * size_t(dw) + size_t(x)] = alpha[size_t(my[size_t(y)]) * size_t(sw) + size_t(mx[size_t(x)])];
    return out;
}

}  // namespace

void TResizeTransform::Apply(TDibGraphic& graphic) const
{
    if (width_ <= 0 || height_ <= 0)
        throw EInvalidGraphic(QStringLiteral("Invalid size for resizing: %1 x %2").arg(width_).arg(height_));
    // Dividing avoids overflowing the product: the check tests width > MaxPixels / height.
    if (int64_t(width_) > MaxPixels() / int64_t(height_))
        throw EInvalidGraphic(QStringLiteral("The resized picture would be %1 x %2 pixels, more than the limit of %3 megapixels.")
                                  .arg(width_)
                                  .arg(height_)
                                  .arg(MaxPixels() / 1000000));
    // The output format is checked before any work, so a bad one throws even for an empty picture.
    if (outputFormat_)
        PixelFormatBitCount(*outputFormat_);
    if (graphic.Empty())
        return;

    const Raster& src = graphic.Bitmap();
    const int sw = src.Width(), sh = src.Height();
    const int dw = width_, dh = height_;
    const bool hasAlpha = graphic.HasAlpha();
    std::vector<uint8_t> alpha;
    Raster out;
    int format = graphic.PixelFormat();

    if (!interpolate_) {
        // Only true-colour sources of more than 1024 pixels are box-averaged; smaller ones and
        // every palette picture take the nearest pixel and keep their format.
        if (format == pfTrueColor && int64_t(sw) * sh > 1024) {
            out = Raster(dw, dh, 24);
            BoxAverage(src.Bits(), src.Stride(), sw, sh, 3, out.Bits(), out.Stride(), dw, dh);
            if (hasAlpha) {
                alpha.resize(size_t(dw) * size_t(dh));
                // The alpha channel goes through as a one-channel picture whose stride is its
                // width.
                BoxAverage(graphic.AlphaChannel().data(), size_t(sw), sw, sh, 1, alpha.data(), size_t(dw), dw, dh);
            }
        } else {
            out = NearestRaster(src, dw, dh);
            if (hasAlpha)
                alpha = NearestAlpha(graphic.AlphaChannel(), sw, sh, dw, dh);
        }
    } else {
        // Interpolation always works in 24 bits, so palette and grey sources are converted first
        // and the result is true colour.
        const Raster converted = format == pfTrueColor ? Raster() : ToTrueColorRaster(src);
        const Raster& rgb = format == pfTrueColor ? src : converted;
        out = Raster(dw, dh, 24);
        Resample(rgb.Bits(), rgb.Stride(), sw, sh, 3, out.Bits(), out.Stride(), dw, dh, filter_);
        if (hasAlpha) {
            alpha.resize(size_t(dw) * size_t(dh));
            Resample(graphic.AlphaChannel().data(), size_t(sw), sw, sh, 1, alpha.data(), size_t(dw), dw, dh, filter_);
        }
        format = pfTrueColor;
    }
    graphic.SetRaster(std::move(out), format);
    if (hasAlpha)
        graphic.SetAlphaChannel(std::move(alpha));
    // The conversion runs last, on the resized picture with its alpha already set.
    if (outputFormat_)
        TImageFormatTransform(*outputFormat_).Apply(graphic);
}

}  // namespace vantoric
