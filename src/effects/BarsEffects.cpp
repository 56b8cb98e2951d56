// Bars and criss-cross (codes 60..64, 71..75, 86..99): stripes 5 pixels thick with a period of 10.
// Horizontal stripes (rows) grow sideways, vertical stripes (columns) grow up or down. Given twice
// the extent, an effect fills the even stripes while the extent is within the picture and the odd
// ones once it has passed the picture's size; given the single extent it fills in one pass.
//
// Modes: 1 from the right (bottom) in both halves, 2 from the left (top) in both halves, 4 left
// (top) then right (bottom), 5 the reverse, 3 the even stripes from the right (bottom) and the odd
// ones from the left (top) at once; 0 adds nothing in that direction.
//
// Every row of a stripe of one direction reaches as far as every other of the same parity, so the
// region is built row by row: a row holds one piece of its horizontal stripe and either no column
// stripe, the even ones, the odd ones or all of them. Each row's runs are joined before they are
// added, which keeps the region small where the directions overlap.

#include "effects/RegionFamilies.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace vantoric {

namespace {

constexpr int kThickness = 5;
constexpr int kPeriod = 2 * kThickness;

// [First, Last) along one side; empty when Last <= First.
struct TRange {
    int First = 0;
    int Last = 0;
    bool Holds(int p) const { return p >= First && p < Last; }
};

// How far the stripes of one direction reach along it: the even ones (the first 5 of every 10
// pixels across the direction) and the odd ones.
struct TStripes {
    TRange Even, Odd;
};

bool IsEven(int p)
{
    return p % kPeriod < kThickness;
}

// The stripes at extent a over a side `size` long in the given mode.
TStripes Stripes(int a, int size, int mode, int threshold)
{
    TStripes s;
    if (mode == 0)
        return s;
    if (a <= size) {
        // First half. A stripe within the threshold of complete is completed.
        if (a + threshold > size)
            a = size;
        switch (mode) {
        case 1:
        case 5:
            s.Even = {size - a, size};
            break;
        case 2:
        case 4:
            s.Even = {0, a};
            break;
        case 3:
            s.Even = {size - a, size};
            s.Odd = {0, a};
            break;
        default:
            break;
        }
        return s;
    }
    // Second half: the even stripes are full, the odd ones grow.
    s.Even = {0, size};
    if (mode == 1 || mode == 4)
        s.Odd = {2 * size - a, size};
    else if (mode == 2 || mode == 5)
        s.Odd = {0, a - size};
    return s;
}

// Appends [left, right) to runs sorted by their left ends, joining it to the last run when they
// touch or overlap.
void Append(std::vector<TSpan>& runs, int left, int right)
{
    if (!runs.empty() && left <= runs.back().Right)
        runs.back().Right = std::max(runs.back().Right, right);
    else
        runs.push_back({left, right});
}

// The stripes of both directions of one effect.
class TBars {
public:
    TBars(int a, int y, int width, int height, int verticalMode, int horizontalMode, int threshold)
        : width_(width), rows_(Stripes(a, width, horizontalMode, threshold)),
          columns_(Stripes(y, height, verticalMode, threshold))
    {
    }

    // The runs of one row, sorted, disjoint and within the picture.
    void Row(int row, std::vector<TSpan>& runs) const
    {
        runs.clear();
        const TRange& across = IsEven(row) ? rows_.Even : rows_.Odd;
        const int left = std::max(across.First, 0), right = std::min(across.Last, width_);
        const bool even = columns_.Even.Holds(row), odd = columns_.Odd.Holds(row);
        if (even && odd) {
            runs.push_back({0, width_});
            return;
        }
        bool pending = left < right;  // the row's horizontal stripe, added in its place
        if (even || odd) {
            for (int x = even ? 0 : kThickness; x < width_; x += kPeriod) {
                if (pending && left <= x) {
                    Append(runs, left, right);
                    pending = false;
                }
                Append(runs, x, std::min(x + kThickness, width_));
            }
        }
        if (pending)
            Append(runs, left, right);
    }

private:
    int width_;
    TStripes rows_;     // horizontal stripes, along x
    TStripes columns_;  // vertical stripes, along y
};

// Which extents an effect passes (0, the single or twice the extent), its modes and whether it
// completes a stripe within T of complete.
struct TBarsEntry {
    int Code;
    int XFactor, YFactor;
    int VerticalMode, HorizontalMode;
    bool Threshold;
};

constexpr TBarsEntry kBars[] = {
    {60, 2, 0, 0, 1, true},  {61, 2, 0, 0, 2, true},  {62, 2, 0, 0, 4, true},  {63, 2, 0, 0, 5, true},
    {64, 1, 0, 0, 3, false}, {71, 0, 2, 1, 0, true},  {72, 0, 2, 2, 0, true},  {73, 0, 2, 4, 0, true},
    {74, 0, 2, 5, 0, true},  {75, 0, 1, 3, 0, false}, {86, 2, 2, 1, 1, true},  {87, 2, 2, 2, 1, true},
    {88, 2, 2, 1, 2, true},  {89, 2, 2, 2, 2, true},  {90, 2, 2, 4, 4, true},  {91, 2, 2, 5, 4, true},
    {92, 2, 2, 4, 5, true},  {93, 2, 2, 5, 5, true},  {94, 1, 1, 3, 1, true},  {95, 1, 1, 3, 2, true},
    {96, 1, 1, 1, 3, true},  {97, 1, 1, 2, 3, true},  {98, 1, 1, 3, 3, false},
};

const TBarsEntry* FindBars(int code)
{
    const auto it =
        std::find_if(std::begin(kBars), std::end(kBars), [code](const TBarsEntry& b) { return b.Code == code; });
    return it == std::end(kBars) ? nullptr : it;
}

TBars BarsOf(const TEffectContext& ctx, const TBarsEntry& entry)
{
    const TEffectExtents& e = ctx.E;
    return TBars(entry.XFactor * e.nx, entry.YFactor * e.ny, e.W, e.H, entry.VerticalMode, entry.HorizontalMode,
                 entry.Threshold ? e.T : 0);
}

TRegion RegionOf(const TBars& bars, int width, int height)
{
    TRegion region(width, height);
    std::vector<TSpan> runs;
    for (int row = 0; row < height; ++row) {
        bars.Row(row, runs);
        for (const TSpan& r : runs)
            region.AddSpan(row, r.Left, r.Right);
    }
    return region;
}

// The pixels both sets of bars hold, row by row.
TRegion IntersectionOf(const TBars& first, const TBars& second, int width, int height)
{
    TRegion region(width, height);
    std::vector<TSpan> a, b;
    for (int row = 0; row < height; ++row) {
        first.Row(row, a);
        second.Row(row, b);
        size_t i = 0, j = 0;
        while (i < a.size() && j < b.size()) {
            const int left = std::max(a[i].Left, b[j].Left), right = std::min(a[i].Right, b[j].Right);
            if (left < right)
                region.AddSpan(row, left, right);
            if (a[i].Right < b[j].Right)
                ++i;
            else
                ++j;
        }
    }
    return region;
}

}  // namespace

TRegion BarsRegion(int a, int y, int width, int height, int verticalMode, int horizontalMode, int threshold)
{
    return RegionOf(TBars(a, y, width, height, verticalMode, horizontalMode, threshold), width, height);
}

TRegion BarsEffect(const TEffectContext& ctx)
{
    if (ctx.Code == 99) {
        // "Criss Cross reveal from bottom left top right": where the stripes of "from bottom right"
        // (code 86) and of "from top left" (code 89) meet.
        return IntersectionOf(BarsOf(ctx, *FindBars(86)), BarsOf(ctx, *FindBars(89)), ctx.E.W, ctx.E.H);
    }
    const TBarsEntry* entry = FindBars(ctx.Code);
    return entry ? RegionOf(BarsOf(ctx, *entry), ctx.E.W, ctx.E.H) : TRegion(ctx.E.W, ctx.E.H);
}

}  // namespace vantoric
