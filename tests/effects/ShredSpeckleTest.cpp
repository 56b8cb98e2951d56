// Uneven shreds and speckles: the regions built from a scripted generator against masks written out
// by hand (band edges from known jitter, which speckle cells are placed), the order of the draws,
// full extent, and whole transitions of every code through DrawEffectStep.

#include "effects/RegionFamilies.h"

#include "support/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantoric;
using namespace vantoric::test;

namespace {

using Predicate = std::function<bool(int, int)>;



Mask Transposed(int width, int height, const Predicate& p)
{
    return MaskOf(height, width, [&](int x, int y) { return p(y, x); });
}

// The pixels in either mask.
Mask Either(const Mask& a, const Mask& b)
{
    return MaskOf(int(a[0].size()), int(a.size()),
                  [&](int x, int y) { return a[size_t(y)][size_t(x)] || b[size_t(y)][size_t(x)]; });
}

bool In(int p, int first, int last)
{
    return p >= first && p < last;
}

// The region a builder gives with a fresh scripted generator, and how many draws it took.
template <class Build>
Mask Scripted(const std::vector<int>& script, int* calls, Build build)
{
    TScriptedRandom random(script);
    ScopedEffectRandom scoped(random);
    const Mask mask = MaskOfRegion(build());
    if (calls)
        *calls = random.Calls;
    return mask;
}

// Which pixels of a black buffer one step of the code takes from the new picture, with the
// program's generator seeded.
Mask SeededStepMask(int code, int width, int height, int progress, uint32_t seed)
{
    TSeededRandom random(seed);
    ScopedEffectRandom scoped(random);
    Raster picture = CoordinatePicture(width, height);
    Raster buffer = FilledPicture(width, height, 0, 0, 0);
    DrawEffectStep(nullptr, uint8_t(code), TEffectBitmap::Of(picture), TEffectBitmap::Of(buffer), 0, 0,
                   uint8_t(progress), 4, ERect{0, 0, width, height});
    return MatchMask(buffer, picture);
}

}  // namespace

// Horizontal bands on 35 x 12 (c = 5; bands of 5 + 12 mod 5 = 7 rows at 0, 5 and 10, so rows 5, 6
// and 10, 11 belong to two bands) at extent 10, and the vertical bands on the transposed frame.
// Each jitter is the first draw minus the second; the scripted draws are reduced modulo 5.
TEST(ShredRegion, KnownJitterGivesExactBandEdges)
{
    const int w = 35, h = 12;
    struct Case {
        int mode;
        std::vector<int> script;
        int calls;
        Predicate expected;  // (along the bands, across them)
    };
    const Case cases[] = {
        // j = -4, 2, 0: edges at 21, 27, 25.
        {1, {0, 4, 3, 1, 2, 2}, 6,
         [](int x, int y) { return y < 7 ? x >= 21 : y < 10 ? x >= 27 : x >= 25; }},
        // j = 4, -4, 0: edges at 14, 6, 10.
        {2, {4, 0, 0, 4, 1, 1}, 6, [](int x, int y) { return y < 7 ? x < 14 : y < 10 ? x < 6 : x < 10; }},
        // (j1, j2) = (4, -3), (1, -1), (-4, 4): [14, 21), [13, 22), [10, 24).
        {3, {4, 0, 0, 3, 1, 0, 0, 1, 0, 4, 4, 0}, 12,
         [](int x, int y) { return y < 5 ? In(x, 14, 21) : y < 10 ? In(x, 13, 22) : In(x, 10, 24); }},
        // (j1, j2) = (4, -3), (0, 2), (-4, 4): right pieces from 28, 30, 32, left pieces to 3, 6, 7.
        {4, {4, 0, 0, 3, 0, 0, 2, 0, 0, 4, 4, 0}, 12,
         [](int x, int y) {
             if (y < 5)
                 return x >= 28 || x < 3;
             if (y < 7)
                 return x >= 28 || x < 6;
             return y < 10 ? x >= 30 || x < 6 : x >= 30 || x < 7;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        int calls = 0;
        EXPECT_TRUE(SameMask(Scripted(c.script, &calls, [&] { return ShredRegion(10, 0, w, h, 0, c.mode); }),
                             MaskOf(w, h, c.expected)))
            << "horizontal";
        EXPECT_EQ(calls, c.calls);
        EXPECT_TRUE(SameMask(Scripted(c.script, &calls, [&] { return ShredRegion(0, 10, h, w, c.mode, 0); }),
                             Transposed(w, h, c.expected)))
            << "vertical";
        EXPECT_EQ(calls, c.calls);
    }
}

// At full extent c is 0, so whatever the generator holds the edges close: the whole frame.
TEST(ShredRegion, FullExtentClosesEveryMode)
{
    const int w = 36, h = 12;
    const Mask all = MaskOf(w, h, [](int, int) { return true; });
    const Mask allDown = MaskOf(h, w, [](int, int) { return true; });
    for (int mode = 1; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        const std::vector<int> script{3, 1, 4, 0};
        EXPECT_TRUE(SameMask(Scripted(script, nullptr, [&] { return ShredRegion(w, 0, w, h, 0, mode); }), all));
        EXPECT_TRUE(SameMask(Scripted(script, nullptr, [&] { return ShredRegion(0, w, h, w, mode, 0); }), allDown));
    }
}

// With both directions the horizontal bands draw first (6 bands, 12 draws), then the vertical ones.
TEST(ShredRegion, HorizontalBandsDrawBeforeVerticalOnes)
{
    const int w = 40, h = 30;
    std::vector<int> script;
    for (int i = 0; i < 28; ++i)
        script.push_back((i * 7 + 3) % 11);
    std::vector<int> rest(script.begin() + 12, script.end());
    rest.insert(rest.end(), script.begin(), script.begin() + 12);

    int calls = 0;
    const Mask both = Scripted(script, &calls, [&] { return ShredRegion(17, 11, w, h, 2, 1); });
    EXPECT_EQ(calls, 12 + 16);
    const Mask across = Scripted(script, nullptr, [&] { return ShredRegion(17, 11, w, h, 0, 1); });
    const Mask down = Scripted(rest, nullptr, [&] { return ShredRegion(17, 11, w, h, 2, 0); });
    EXPECT_TRUE(SameMask(both, Either(across, down)));
}

// Speckles on 800 x 4 at extent 100: zone e = 80, speckle size f = 4, n = 20 cells, the nearer 15
// doubled, strips of rows [0, 4) and [2, 6). The first strip places cells 20 (draw 0), 15 (draw 1,
// doubled) and 2, 1 (always), but not 16 (draw 1, not doubled); the second places 3, 2, 1.
TEST(SpeckleRegion, ScriptedDrawsPlaceKnownCells)
{
    std::vector<int> script{0, -1, -1, -1, 1, 1};
    script.insert(script.end(), 14, -1);  // cells 14..1 of the first strip (-1 reduces to i - 1)
    script.insert(script.end(), 17, -1);  // cells 20..4 of the second strip
    script.insert(script.end(), {0, -1, -1});
    ASSERT_EQ(script.size(), 40u);

    const int w = 800, h = 4;
    const Predicate fromLeft = [](int x, int y) {
        return x < (y < 2 ? 108 : 112) || In(x, 156, 160) || In(x, 176, 180);
    };
    const Predicate fromRight = [](int x, int y) {
        return x >= (y < 2 ? 692 : 688) || In(x, 640, 644) || In(x, 620, 624);
    };
    const struct {
        int mode;
        const Predicate& expected;
    } cases[] = {{1, fromRight}, {2, fromLeft}, {3, fromLeft}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        int calls = 0;
        EXPECT_TRUE(SameMask(Scripted(script, &calls, [&] { return SpeckleRegion(100, 0, w, h, 0, c.mode); }),
                             MaskOf(w, h, c.expected)))
            << "horizontal";
        EXPECT_EQ(calls, 40);
        EXPECT_TRUE(SameMask(Scripted(script, &calls, [&] { return SpeckleRegion(0, 100, h, w, c.mode, 0); }),
                             Transposed(w, h, c.expected)))
            << "vertical";
        EXPECT_EQ(calls, 40);
    }
}

// With every draw 0 every cell is placed, so the speckles fill the zone: on 950 x 5 e = 95, f = 4 and
// n = 23 cells reach 92 pixels beyond the solid edge; the strips start at rows 0, 2 and 4.
TEST(SpeckleRegion, EveryCellPlacedFillsTheZone)
{
    const int w = 950, h = 5;
    const struct {
        int mode;
        Predicate expected;
    } cases[] = {{1, [](int x, int) { return x >= 950 - 100 - 92; }}, {2, [](int x, int) { return x < 100 + 92; }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        int calls = 0;
        EXPECT_TRUE(SameMask(Scripted({0}, &calls, [&] { return SpeckleRegion(100, 0, w, h, 0, c.mode); }),
                             MaskOf(w, h, c.expected)));
        EXPECT_EQ(calls, 3 * 23);
        EXPECT_TRUE(SameMask(Scripted({0}, &calls, [&] { return SpeckleRegion(0, 100, h, w, c.mode, 0); }),
                             Transposed(w, h, c.expected)));
        EXPECT_EQ(calls, 3 * 23);
    }
}

// At full extent there is no zone: the solid band alone, and nothing is drawn from the generator.
TEST(SpeckleRegion, FullExtentIsSolidWithoutDraws)
{
    const int w = 90, h = 7;
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        int calls = -1;
        EXPECT_TRUE(SameMask(Scripted({0}, &calls, [&] { return SpeckleRegion(w, 0, w, h, 0, mode); }),
                             MaskOf(w, h, [](int, int) { return true; })));
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(SameMask(Scripted({0}, &calls, [&] { return SpeckleRegion(0, w, h, w, mode, 0); }),
                             MaskOf(h, w, [](int, int) { return true; })));
        EXPECT_EQ(calls, 0);
    }
}

// Each code passes its extents and modes: with the same seed, the step's mask on 100 x 80 at
// progress 36 (nx = 36, ny = 29) equals the builder's with those arguments.
TEST(ShredSpeckleEffect, CodesPassTheirExtentsAndModes)
{
    const struct {
        int code;
        bool speckle, usesX, usesY;
        int vertical, horizontal;
    } table[] = {
        {65, false, true, false, 0, 1},  {66, false, true, false, 0, 2},  {67, false, true, false, 0, 3},
        {68, false, true, false, 0, 4},  {76, false, false, true, 1, 0},  {77, false, false, true, 2, 0},
        {78, false, false, true, 3, 0},  {79, false, false, true, 4, 0},  {100, false, true, true, 1, 1},
        {101, false, true, true, 2, 1},  {102, false, true, true, 1, 2},  {103, false, true, true, 2, 2},
        {104, false, true, true, 3, 1},  {105, false, true, true, 3, 2},  {106, false, true, true, 1, 3},
        {107, false, true, true, 2, 3},  {108, false, true, true, 3, 3},  {109, false, true, true, 4, 4},
        {123, true, true, true, 0, 1},   {124, true, true, true, 0, 2},   {125, true, true, true, 1, 0},
        {126, true, true, true, 2, 0},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.code);
        TSeededRandom random(21);
        ScopedEffectRandom scoped(random);
        const int a = t.usesX ? 36 : 0, y = t.usesY ? 29 : 0;
        const TRegion region = t.speckle ? SpeckleRegion(a, y, 100, 80, t.vertical, t.horizontal)
                                         : ShredRegion(a, y, 100, 80, t.vertical, t.horizontal);
        EXPECT_TRUE(SameMask(SeededStepMask(t.code, 100, 80, 36, 21), MaskOfRegion(region)));
    }
}

// A whole transition of every shred and speckle code: half-way it has drawn some of the picture but
// not all, the same seed gives the same buffer and another seed another one, and it ends on the new
// picture.
TEST(ShredSpeckleEffect, TransitionsAreSeededAndEndOnTheNewPicture)
{
    const int w = 61, h = 43;
    Raster picture = CoordinatePicture(w, h);
    const TEffectBitmap in = TEffectBitmap::Of(picture);
    const Mask none = MaskOf(w, h, [](int, int) { return false; });
    const Mask all = MaskOf(w, h, [](int, int) { return true; });
    const auto halfway = [&](int code, uint32_t seed, Raster& buffer) {
        TSeededRandom random(seed);
        ScopedEffectRandom scoped(random);
        for (int progress = 0; progress <= 48; progress += 4)
            DrawEffectStep(nullptr, uint8_t(code), in, TEffectBitmap::Of(buffer), 0, 0, uint8_t(progress), 4,
                           ERect{0, 0, w, h});
        return MatchMask(buffer, picture);
    };
    std::vector<int> codes;
    for (int code = 65; code <= 126; ++code) {
        if (In(code, 65, 69) || In(code, 76, 80) || In(code, 100, 110) || In(code, 123, 127))
            codes.push_back(code);
    }
    for (int code : codes) {
        SCOPED_TRACE(code);
        Raster buffer = FilledPicture(w, h, 0, 0, 0), same = FilledPicture(w, h, 0, 0, 0);
        Raster other = FilledPicture(w, h, 0, 0, 0);
        const Mask first = halfway(code, 5, buffer);
        EXPECT_NE(first, none);
        EXPECT_NE(first, all);
        EXPECT_EQ(halfway(code, 5, same), first);
        EXPECT_NE(halfway(code, 6, other), first);

        for (int progress = 52; progress <= 100; progress += 4)
            DrawEffectStep(nullptr, uint8_t(code), in, TEffectBitmap::Of(buffer), 0, 0, uint8_t(progress), 4,
                           ERect{0, 0, w, h});
        EXPECT_EQ(MatchMask(buffer, picture), all);
    }
}
