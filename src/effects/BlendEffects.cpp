// The two self-drawing effects that touch every pixel at every step: Fade and Pivot. Both run over
// whole rows with the per-step values worked out beforehand; a step on a large picture has to stay
// within a few milliseconds.

#include "effects/SelfDrawingSteps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace vantoric {

namespace {

// Blends n bytes of in into out: out = out * q / 100 + in * p / 100 with p + q = 100, each quotient
// truncated. Every product is below 2^16, so the arithmetic stays in 16 bits; whole blocks of 16
// bytes with no aliasing are what the compiler turns into vector code at -O2 (the division by the
// constant becomes a multiply-high and shifts, exact for every 16-bit value).
void BlendRow(uint8_t* __restrict out, const uint8_t* __restrict in, size_t n, uint16_t p, uint16_t q)
{
    constexpr size_t kBlock = 16;
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        for (size_t k = 0; k < kBlock; ++k) {
            const uint16_t kept = uint16_t(out[i + k] * q), added = uint16_t(in[i + k] * p);
            out[i + k] = uint8_t(kept / 100 + added / 100);
        }
    }
    for (; i < n; ++i) {
        const uint16_t kept = uint16_t(out[i] * q), added = uint16_t(in[i] * p);
        out[i] = uint8_t(kept / 100 + added / 100);
    }
}

// Adding 1.5 * 2^52 to a double of magnitude below 2^51 leaves it no fraction bits, so the sum is
// rounded to an integer in the current rounding mode (to nearest, ties to even) and subtracting the
// constant again is exact. The same result as std::nearbyint, which at baseline x86-64 is a
// library call per pixel.
constexpr double kRoundingBias = 6755399441055744.0;

inline int Nearest(double v)
{
    return int((v + kRoundingBias) - kRoundingBias);
}

// The first i of [0, n) for which holds(i) is true, n when there is none; holds must be false
// then true along the range.
template <class Predicate>
int FirstWhere(int n, Predicate holds)
{
    int low = 0, high = n;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (holds(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// The columns [first, last) of [0, n) at which 0 <= f(x) < limit, for f nondecreasing (rising)
// or nonincreasing in x.
template <class Function>
std::pair<int, int> ColumnsInside(int n, bool rising, int limit, Function f)
{
    if (rising)
        return {FirstWhere(n, [&](int x) { return f(x) >= 0; }), FirstWhere(n, [&](int x) { return f(x) >= limit; })};
    return {FirstWhere(n, [&](int x) { return f(x) < limit; }), FirstWhere(n, [&](int x) { return f(x) < 0; })};
}

}  // namespace

void BlendStep(const TEffectBitmap& buffer, const TEffectBitmap& newImage, int progress)
{
    const int width = std::min(buffer.Width, newImage.Width), height = std::min(buffer.Height, newImage.Height);
    if (width <= 0 || height <= 0)
        return;
    const uint16_t p = uint16_t(std::clamp(progress, 0, 100)), q = uint16_t(100 - p);
    if (p == 0)
        return;  // every byte stays as it is
    const size_t bytes = size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        if (p == 100)
            std::memcpy(buffer.Row(y), newImage.Row(y), bytes);
        else
            BlendRow(buffer.Row(y), newImage.Row(y), bytes, p, q);
    }
}

void PivotStep(const TEffectBitmap& buffer, const TEffectBitmap& newImage, int px, int py, double theta)
{
    const int sourceWidth = newImage.Width, sourceHeight = newImage.Height;
    const int width = buffer.Width, height = buffer.Height;
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0)
        return;
    const double s = std::sin(theta), c = std::cos(theta);

    // The products with dx are the same for every row. Each is rounded to a double exactly as the
    // per-pixel expression c * dx - s * dy rounds it, so the sums below are bit for bit the same.
    std::vector<double> cdxs(static_cast<size_t>(width)), sdxs(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        cdxs[size_t(x)] = c * double(x - px);
        sdxs[size_t(x)] = s * double(x - px);
    }
    std::vector<const uint8_t*> sourceRows(static_cast<size_t>(sourceHeight));
    for (int y = 0; y < sourceHeight; ++y)
        sourceRows[size_t(y)] = newImage.Row(y);
    const double* cdx = cdxs.data();
    const double* sdx = sdxs.data();
    const uint8_t* const* source = sourceRows.data();

    // One row's products with dy and its columns [First, Last) whose source lies inside the new
    // picture. Along a row the source column moves monotonically with x in the direction of c, the
    // source row in the direction of s (a product with a constant, a sum and the rounding all keep
    // the order), so those columns are one run, found by bisection with the per-pixel arithmetic.
    struct Row {
        double Sdy, Cdy;
        int First, Last;
    };
    const auto rowAt = [&](int y) {
        Row row{s * double(y - py), c * double(y - py), 0, 0};
        const auto sourceX = [&](int x) { return px + Nearest(cdx[x] - row.Sdy); };
        const auto sourceY = [&](int x) { return py + Nearest(sdx[x] + row.Cdy); };
        const auto [firstX, lastX] = ColumnsInside(width, c >= 0, sourceWidth, sourceX);
        const auto [firstY, lastY] = ColumnsInside(width, s >= 0, sourceHeight, sourceY);
        row.First = std::max(firstX, firstY);
        row.Last = std::min(lastX, lastY);
        return row;
    };
    const auto drawRun = [&](int y, const Row& row, int from, int to) {
        uint8_t* out = buffer.Row(y) + ptrdiff_t(from) * 3;
        for (int x = from; x < to; ++x, out += 3) {
            const int u = px + Nearest(cdx[x] - row.Sdy), v = py + Nearest(sdx[x] + row.Cdy);
            const uint8_t* in = source[v] + ptrdiff_t(u) * 3;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    };

    // Rows go in bands of eight, column by column across the columns all eight draw. At small
    // angles neighbouring rows read the same source rows a few pixels apart; one row at a time would
    // sweep through hundreds of source rows before the next came back to them, and the steps near
    // the end took up to twice as long for it.
    constexpr int kBand = 8;
    for (int top = 0; top < height; top += kBand) {
        const int rows = std::min(kBand, height - top);
        Row band[kBand];
        int from = 0, to = width;
        for (int i = 0; i < rows; ++i) {
            band[i] = rowAt(top + i);
            from = std::max(from, band[i].First);
            to = std::min(to, band[i].Last);
        }
        if (rows < kBand || from >= to) {
            for (int i = 0; i < rows; ++i)
                drawRun(top + i, band[i], band[i].First, band[i].Last);
            continue;
        }
        uint8_t* out[kBand];
        for (int i = 0; i < kBand; ++i) {
            drawRun(top + i, band[i], band[i].First, from);
            drawRun(top + i, band[i], to, band[i].Last);
            out[i] = buffer.Row(top + i) + ptrdiff_t(from) * 3;
        }
        for (int x = from; x < to; ++x) {
            const double cx = cdx[x], sx = sdx[x];
            for (int i = 0; i < kBand; ++i) {
                const int u = px + Nearest(cx - band[i].Sdy), v = py + Nearest(sx + band[i].Cdy);
                const uint8_t* in = source[v] + ptrdiff_t(u) * 3;
                out[i][0] = in[0];
                out[i][1] = in[1];
                out[i][2] = in[2];
                out[i] += 3;
            }
        }
    }
}

}  // namespace vantoric
