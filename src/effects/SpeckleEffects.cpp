// Speckles (codes 123..126): a solid band growing from one side, preceded by loose square speckles
// whose density falls off with the distance from the solid edge.
//
// The picture is cut into strips f pixels thick that overlap by half (rows for the horizontal
// modes, columns for the vertical ones). Each strip holds the solid band and, in the zone of a
// tenth of the picture beyond its edge, n cells f pixels long: cell i (counted from the edge) is
// placed when Random(i) <= near, where near is 1 within the nearer three quarters of the zone and 0
// beyond, so with probability 1/i, doubled near the edge (at most 1). At full extent there is no
// zone.
//
// Horizontal mode 1 comes from the right, any other non-zero mode from the left; vertical mode 1
// from the bottom, any other from the top. The horizontal strips draw first, from the top.

#include "effects/RegionFamilies.h"

#include <algorithm>
#include <vector>

namespace vantoric {

namespace {

// The geometry of the speckle zone for a picture `size` long in the direction of growth.
struct TSpeckleZone {
    int e = 0;          // width of the zone
    int f = 2;          // speckle size and strip thickness
    int n = 0;          // cells in the zone
    int nearLimit = 0;  // cells 1..nearLimit take the doubled probability
    int step = 1;       // from one strip to the next

    TSpeckleZone(int extent, int size)
    {
        e = extent < size ? size / 10 : 0;
        f = std::max(2, e / 20);
        n = e / f;
        nearLimit = ((3 * e) / f) / 4;
        step = f / 2;
    }

    // The cells of one strip, from n down to 1: whether each is placed, indexed by i.
    void Draw(TEffectRandom& random, uint8_t* placed) const
    {
        for (int i = n; i >= 1; --i)
            placed[i] = random.Random(i) <= (i <= nearLimit ? 1 : 0) ? 1 : 0;
    }
};

// Horizontal: strips of rows [s, s + f), each with the solid columns and its placed cells.
void AddRowSpeckles(TRegion& region, TEffectRandom& random, int a, int width, int height, int mode)
{
    const TSpeckleZone zone(a, width);
    const bool fromRight = mode == 1;
    std::vector<uint8_t> placed(size_t(zone.n) + 1);
    for (int s = 0; s < height; s += zone.step) {
        const int bottom = s + zone.f;
        if (fromRight)
            region.AddRect({width - a, s, width, bottom});
        else
            region.AddRect({0, s, a, bottom});
        zone.Draw(random, placed.data());
        for (int i = zone.n; i >= 1; --i) {
            if (!placed[size_t(i)])
                continue;
            if (fromRight)
                region.AddRect({width - a - zone.f * i, s, width - a - zone.f * i + zone.f, bottom});
            else
                region.AddRect({a + zone.f * i - zone.f, s, a + zone.f * i, bottom});
        }
    }
}

// Vertical: strips of columns [s, s + f), drawn from the left. Every strip's solid band covers the
// same rows, and the cells tile the zone beyond it, so a row of the picture is either solid (all
// strips: the whole row), or within one cell index i (the strips whose cell i is placed), or
// empty. The rows are built as runs from the draws.
void AddColumnSpeckles(TRegion& region, TEffectRandom& random, int y, int width, int height, int mode)
{
    const TSpeckleZone zone(y, height);
    const bool fromBottom = mode == 1;
    const size_t cells = size_t(zone.n) + 1;
    std::vector<int> strips;
    for (int s = 0; s < width; s += zone.step)
        strips.push_back(s);
    std::vector<uint8_t> placed(strips.size() * cells);
    for (size_t k = 0; k < strips.size(); ++k)
        zone.Draw(random, placed.data() + k * cells);

    // The solid rows, and the zone's rows [zoneTop, zoneBottom).
    const int solidTop = fromBottom ? height - y : 0, solidBottom = fromBottom ? height : y;
    const int zoneTop = fromBottom ? height - y - zone.f * zone.n : y;
    const int zoneBottom = fromBottom ? height - y : y + zone.f * zone.n;

    for (int row = std::max(0, solidTop); row < std::min(height, solidBottom); ++row)
        region.AddSpan(row, 0, width);
    for (int row = std::max(0, zoneTop); row < std::min(height, zoneBottom); ++row) {
        const int i = fromBottom ? (height - y - row + zone.f - 1) / zone.f : (row - y) / zone.f + 1;
        bool open = false;  // a run is being joined
        int runLeft = 0, runRight = 0;
        for (size_t k = 0; k < strips.size(); ++k) {
            if (!placed[k * cells + size_t(i)])
                continue;
            const int left = strips[k];
            if (open && left <= runRight) {
                runRight = left + zone.f;
                continue;
            }
            if (open)
                region.AddSpan(row, runLeft, runRight);
            open = true;
            runLeft = left;
            runRight = left + zone.f;
        }
        if (open)
            region.AddSpan(row, runLeft, runRight);
    }
}

// Which extents an effect passes and its modes.
struct TSpeckleEntry {
    int Code;
    int VerticalMode, HorizontalMode;
};

constexpr TSpeckleEntry kSpeckles[] = {{123, 0, 1}, {124, 0, 2}, {125, 1, 0}, {126, 2, 0}};

}  // namespace

TRegion SpeckleRegion(int a, int y, int width, int height, int verticalMode, int horizontalMode)
{
    TRegion region(width, height);
    TEffectRandom& random = EffectRandom();
    if (horizontalMode != 0)
        AddRowSpeckles(region, random, a, width, height, horizontalMode);
    if (verticalMode != 0)
        AddColumnSpeckles(region, random, y, width, height, verticalMode);
    return region;
}

TRegion SpeckleEffect(const TEffectContext& ctx)
{
    for (const TSpeckleEntry& entry : kSpeckles) {
        if (entry.Code == ctx.Code)
            return SpeckleRegion(ctx.E.nx, ctx.E.ny, ctx.E.W, ctx.E.H, entry.VerticalMode, entry.HorizontalMode);
    }
    return TRegion(ctx.E.W, ctx.E.H);
}

}  // namespace vantoric
