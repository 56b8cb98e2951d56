// Uneven shreds (codes 65..68, 76..79, 100..109): bands 5 pixels thick whose moving edges are
// jittered at random in every band and at every step. A band is thicker by the remainder of the
// picture's size across the bands divided by 5, so the bands overlap a little and the last one
// reaches the edge. The jitter of an edge is Random(c) - Random(c), c a seventh of the picture's
// size while the extent is short of it and 0 at full extent, where the edges close.
//
// Horizontal modes: 1 from the right, 2 from the left, 3 out from the vertical middle, 4 in to it;
// vertical modes the same with bottom, top and the horizon. The horizontal bands draw their jitter
// first, top band first, then the vertical bands from the left.

#include "effects/RegionFamilies.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace vantoric {

namespace {

constexpr int kBand = 5;

// Two fresh draws, the first added and the second subtracted: a value in (-c, c).
int Jitter(TEffectRandom& random, int c)
{
    const int added = random.Random(c);
    const int subtracted = random.Random(c);
    return added - subtracted;
}

// A band's extent along its length: up to two pieces [First, Last).
struct TBandPieces {
    int First1 = 0, Last1 = 0;
    int First2 = 0, Last2 = 0;
    bool Holds(int p) const { return (p >= First1 && p < Last1) || (p >= First2 && p < Last2); }
};

// The pieces of one band of length `size` at extent a in the given mode, drawing its jitter.
TBandPieces BandPieces(TEffectRandom& random, int a, int size, int c, int mode)
{
    TBandPieces band;
    switch (mode) {
    case 1: {
        const int j = Jitter(random, c);
        band.First1 = size - a + j;
        band.Last1 = size;
        break;
    }
    case 2: {
        const int j = Jitter(random, c);
        band.Last1 = a + j;
        break;
    }
    case 3: {
        const int j1 = Jitter(random, c);
        const int j2 = Jitter(random, c);
        band.First1 = (size - a + j1) / 2;
        band.Last1 = size / 2;
        band.First2 = size / 2;
        band.Last2 = (size + a + j2) / 2;
        break;
    }
    case 4: {
        const int j1 = Jitter(random, c);
        const int j2 = Jitter(random, c);
        band.First1 = size - (a + j1) / 2;
        band.Last1 = size;
        band.Last2 = (a + j2) / 2;
        break;
    }
    default:
        break;
    }
    return band;
}

bool KnownMode(int mode)
{
    return mode >= 1 && mode <= 4;
}

// Horizontal bands: rows [i, i + 5 + H mod 5) for i = 0, 5, ... below H.
void AddRowBands(TRegion& region, TEffectRandom& random, int a, int width, int height, int mode)
{
    const int c = a < width ? width / 7 : 0;
    const int thickness = kBand + height % kBand;
    for (int i = 0; i < height; i += kBand) {
        const TBandPieces band = BandPieces(random, a, width, c, mode);
        region.AddRect({band.First1, i, band.Last1, i + thickness});
        region.AddRect({band.First2, i, band.Last2, i + thickness});
    }
}

// Vertical bands: columns [i, i + 5 + W mod 5) for i = 0, 5, ... left of W. The jitter is drawn
// band by band from the left; then every row is built as runs by walking the bands from the left
// and joining those that hold the row (neighbours touch or overlap).
void AddColumnBands(TRegion& region, TEffectRandom& random, int y, int width, int height, int mode)
{
    const int c = y < height ? height / 7 : 0;
    const int thickness = kBand + width % kBand;
    std::vector<TBandPieces> bands;
    bands.reserve(size_t(width / kBand + 1));
    int top = height, bottom = 0;  // the rows any band holds
    for (int i = 0; i < width; i += kBand) {
        const TBandPieces& band = bands.emplace_back(BandPieces(random, y, height, c, mode));
        if (band.Last1 > band.First1) {
            top = std::min(top, band.First1);
            bottom = std::max(bottom, band.Last1);
        }
        if (band.Last2 > band.First2) {
            top = std::min(top, band.First2);
            bottom = std::max(bottom, band.Last2);
        }
    }

    top = std::max(top, 0);
    bottom = std::min(bottom, height);
    for (int row = top; row < bottom; ++row) {
        bool open = false;  // a run is being joined
        int runLeft = 0, runRight = 0;
        for (size_t b = 0; b < bands.size(); ++b) {
            if (!bands[b].Holds(row))
                continue;
            const int left = int(b) * kBand;
            if (open && left <= runRight) {
                runRight = left + thickness;
                continue;
            }
            if (open)
                region.AddSpan(row, runLeft, runRight);
            open = true;
            runLeft = left;
            runRight = left + thickness;
        }
        if (open)
            region.AddSpan(row, runLeft, runRight);
    }
}

// Which extents an effect passes (0 or the single extent) and its modes.
struct TShredEntry {
    int Code;
    bool UsesX, UsesY;
    int VerticalMode, HorizontalMode;
};

constexpr TShredEntry kShreds[] = {
    {65, true, false, 0, 1},  {66, true, false, 0, 2},  {67, true, false, 0, 3},  {68, true, false, 0, 4},
    {76, false, true, 1, 0},  {77, false, true, 2, 0},  {78, false, true, 3, 0},  {79, false, true, 4, 0},
    {100, true, true, 1, 1},  {101, true, true, 2, 1},  {102, true, true, 1, 2},  {103, true, true, 2, 2},
    {104, true, true, 3, 1},  {105, true, true, 3, 2},  {106, true, true, 1, 3},  {107, true, true, 2, 3},
    {108, true, true, 3, 3},  {109, true, true, 4, 4},
};

}  // namespace

TRegion ShredRegion(int a, int y, int width, int height, int verticalMode, int horizontalMode)
{
    TRegion region(width, height);
    TEffectRandom& random = EffectRandom();
    if (KnownMode(horizontalMode))
        AddRowBands(region, random, a, width, height, horizontalMode);
    if (KnownMode(verticalMode))
        AddColumnBands(region, random, y, width, height, verticalMode);
    return region;
}

TRegion ShredEffect(const TEffectContext& ctx)
{
    const int code = ctx.Code;
    const auto it =
        std::find_if(std::begin(kShreds), std::end(kShreds), [code](const TShredEntry& s) { return s.Code == code; });
    if (it == std::end(kShreds))
        return TRegion(ctx.E.W, ctx.E.H);
    return ShredRegion(it->UsesX ? ctx.E.nx : 0, it->UsesY ? ctx.E.ny : 0, ctx.E.W, ctx.E.H, it->VerticalMode,
                       it->HorizontalMode);
}

}  // namespace vantoric
