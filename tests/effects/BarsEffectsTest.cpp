// Bars and criss-cross: the stripes of every mode in both halves against masks written out by
// hand, the worked cases on a 100 x 80 picture, the intersection of code 99, and whole transitions
// of every bars code through DrawEffectStep.

#include "effects/RegionFamilies.h"

#include "support/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantoric;
using namespace vantoric::test;

namespace {

using Predicate = std::function<bool(int, int)>;



// Which pixels of a black buffer one step of the code takes from the new picture.
Mask StepMask(int code, int width, int height, int progress)
{
    Raster picture = CoordinatePicture(width, height);
    Raster buffer = FilledPicture(width, height, 0, 0, 0);
    DrawEffectStep(nullptr, uint8_t(code), TEffectBitmap::Of(picture), TEffectBitmap::Of(buffer), 0, 0,
                   uint8_t(progress), 4, ERect{0, 0, width, height});
    return MatchMask(buffer, picture);
}

bool EvenStripe(int p)
{
    return p % 10 < 5;
}

// The pixels in either mask (union) or in both (intersection).
Mask Either(const Mask& a, const Mask& b)
{
    return MaskOf(int(a[0].size()), int(a.size()),
                  [&](int x, int y) { return a[size_t(y)][size_t(x)] || b[size_t(y)][size_t(x)]; });
}

Mask Both(const Mask& a, const Mask& b)
{
    return MaskOf(int(a[0].size()), int(a.size()),
                  [&](int x, int y) { return a[size_t(y)][size_t(x)] && b[size_t(y)][size_t(x)]; });
}

}  // namespace

// Horizontal stripes on a 23 x 17 frame, each mode in the first half (a <= W) and the second
// (a > W), and the threshold rule. The vertical stripes are the same on the transposed 17 x 23 frame
// with the extent given as y.
TEST(BarsRegion, EveryModeInBothHalvesAndTheirTranspose)
{
    const int w = 23, h = 17;
    struct Case {
        int mode, a, threshold;
        Predicate expected;  // (along the growth, across it)
    };
    const Case cases[] = {
        {1, 10, 0, [](int x, int y) { return EvenStripe(y) && x >= 13; }},
        {1, 30, 0, [](int x, int y) { return EvenStripe(y) || x >= 16; }},
        {2, 10, 0, [](int x, int y) { return EvenStripe(y) && x < 10; }},
        {2, 30, 0, [](int x, int y) { return EvenStripe(y) || x < 7; }},
        {4, 10, 0, [](int x, int y) { return EvenStripe(y) && x < 10; }},
        {4, 30, 0, [](int x, int y) { return EvenStripe(y) || x >= 16; }},
        {5, 10, 0, [](int x, int y) { return EvenStripe(y) && x >= 13; }},
        {5, 30, 0, [](int x, int y) { return EvenStripe(y) || x < 7; }},
        {3, 10, 0, [](int x, int y) { return EvenStripe(y) ? x >= 13 : x < 10; }},
        {3, 20, 0, [](int x, int y) { return EvenStripe(y) ? x >= 3 : x < 20; }},
        // Within the threshold of complete: a becomes W; exactly at it: not yet.
        {2, 20, 4, [](int, int y) { return EvenStripe(y); }},
        {2, 20, 3, [](int x, int y) { return EvenStripe(y) && x < 20; }},
        {3, 20, 4, [](int, int) { return true; }},
        // The threshold does not act in the second half.
        {1, 24, 30, [](int x, int y) { return EvenStripe(y) || x >= 22; }},
        {1, 23, 0, [](int, int y) { return EvenStripe(y); }},
        {1, 46, 0, [](int, int) { return true; }},
        {1, 0, 0, [](int, int) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", extent " << c.a << ", threshold " << c.threshold);
        EXPECT_TRUE(SameMask(MaskOfRegion(BarsRegion(c.a, 0, w, h, 0, c.mode, c.threshold)), MaskOf(w, h, c.expected)))
            << "horizontal";
        EXPECT_TRUE(SameMask(MaskOfRegion(BarsRegion(0, c.a, h, w, c.mode, 0, c.threshold)),
                             MaskOf(h, w, [&](int x, int y) { return c.expected(y, x); })))
            << "vertical";
    }
}

TEST(BarsRegion, CrissCrossIsTheUnionOfBothDirections)
{
    const int w = 31, h = 22;
    const struct {
        int a, y, vertical, horizontal, threshold;
    } cases[] = {{12, 30, 1, 2, 0}, {40, 9, 5, 4, 3}, {20, 20, 3, 3, 2}, {60, 40, 2, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.y << ", modes " << c.vertical << "/" << c.horizontal);
        const Mask across = MaskOfRegion(BarsRegion(c.a, c.y, w, h, 0, c.horizontal, c.threshold));
        const Mask down = MaskOfRegion(BarsRegion(c.a, c.y, w, h, c.vertical, 0, c.threshold));
        EXPECT_TRUE(SameMask(MaskOfRegion(BarsRegion(c.a, c.y, w, h, c.vertical, c.horizontal, c.threshold)),
                             Either(across, down)));
    }
}

// "Bars in from right" (code 60) on 100 x 80, T = 4: the even stripes come in from the right until
// a + T passes the width, then the odd stripes follow from the right.
TEST(BarsEffect, InFromRightOnAHundredByEighty)
{
    const struct {
        int progress;
        Predicate expected;
    } cases[] = {
        {24, [](int x, int y) { return EvenStripe(y) && x >= 52; }},  // a = 48
        {48, [](int x, int y) { return EvenStripe(y) && x >= 4; }},   // a = 96, 96 + 4 is not past 100
        {49, [](int, int y) { return EvenStripe(y); }},               // a = 98: completed
        {52, [](int x, int y) { return EvenStripe(y) || x >= 96; }},  // a = 104
        {76, [](int x, int y) { return EvenStripe(y) || x >= 48; }},  // a = 152
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_TRUE(SameMask(StepMask(60, 100, 80, c.progress), MaskOf(100, 80, c.expected)));
    }
}

// "Bars from both sides" (code 64) runs on the single extent without threshold: even rows from the
// right, odd rows from the left, and only the final drawing completes it.
TEST(BarsEffect, FromBothSidesCompletesOnlyAtTheEnd)
{
    const struct {
        int progress, edge;  // even rows from W - edge, odd rows up to edge
    } cases[] = {{50, 50}, {96, 96}, {97, 97}};  // at 97 within T = 4 of complete, and still not completed
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_TRUE(SameMask(StepMask(64, 100, 80, c.progress), MaskOf(100, 80, [&](int x, int y) {
                                 return EvenStripe(y) ? x >= 100 - c.edge : x < c.edge;
                             })));
    }
    EXPECT_TRUE(SameMask(StepMask(64, 100, 80, 100), MaskOf(100, 80, [](int, int) { return true; })));
}

// Code 99 shows where the stripes of code 86 (from bottom right) and code 89 (from top left) meet.
TEST(BarsEffect, BottomLeftTopRightIsTheIntersectionOfTwoCrissCrosses)
{
    // 100 x 80 at 24: a = 48, y = 2 * 19 = 38, T = 4, all in the first half.
    const Mask expected = MaskOf(100, 80, [](int x, int y) {
        const bool fromBottomRight = (EvenStripe(y) && x >= 52) || (EvenStripe(x) && y >= 42);
        const bool fromTopLeft = (EvenStripe(y) && x < 48) || (EvenStripe(x) && y < 38);
        return fromBottomRight && fromTopLeft;
    });
    const Mask at24 = StepMask(99, 100, 80, 24);
    EXPECT_TRUE(SameMask(at24, expected));
    EXPECT_NE(at24, MaskOf(100, 80, [](int, int) { return false; }));

    for (int progress : {12, 40, 60, 88}) {
        SCOPED_TRACE(progress);
        const Mask a = StepMask(86, 100, 80, progress), b = StepMask(89, 100, 80, progress);
        EXPECT_TRUE(SameMask(StepMask(99, 100, 80, progress), Both(a, b)));
    }
}

// Each code passes the extents, modes and threshold of its row of the table: the step's mask on a
// 100 x 80 picture equals BarsRegion's with those arguments (nx = 36, ny = 29 at 36; nx = 64,
// ny = 51 at 64; T = 4), so both halves are seen.
TEST(BarsEffect, CodesPassTheirExtentsAndModes)
{
    const struct {
        int code, xFactor, yFactor, vertical, horizontal;
        bool threshold;
    } table[] = {
        {60, 2, 0, 0, 1, true},  {61, 2, 0, 0, 2, true},  {62, 2, 0, 0, 4, true},  {63, 2, 0, 0, 5, true},
        {64, 1, 0, 0, 3, false}, {71, 0, 2, 1, 0, true},  {72, 0, 2, 2, 0, true},  {73, 0, 2, 4, 0, true},
        {74, 0, 2, 5, 0, true},  {75, 0, 1, 3, 0, false}, {86, 2, 2, 1, 1, true},  {87, 2, 2, 2, 1, true},
        {88, 2, 2, 1, 2, true},  {89, 2, 2, 2, 2, true},  {90, 2, 2, 4, 4, true},  {91, 2, 2, 5, 4, true},
        {92, 2, 2, 4, 5, true},  {93, 2, 2, 5, 5, true},  {94, 1, 1, 3, 1, true},  {95, 1, 1, 3, 2, true},
        {96, 1, 1, 1, 3, true},  {97, 1, 1, 2, 3, true},  {98, 1, 1, 3, 3, false},
    };
    const struct {
        int progress, nx, ny;
    } steps[] = {{36, 36, 29}, {64, 64, 51}};
    for (const auto& t : table) {
        for (const auto& s : steps) {
            SCOPED_TRACE(testing::Message() << "code " << t.code << " at " << s.progress);
            const TRegion region = BarsRegion(t.xFactor * s.nx, t.yFactor * s.ny, 100, 80, t.vertical, t.horizontal,
                                              t.threshold ? 4 : 0);
            EXPECT_TRUE(SameMask(StepMask(t.code, 100, 80, s.progress), MaskOfRegion(region)));
        }
    }
}

// A whole transition of every bars code ends on the new picture; half-way it has drawn some of it
// but not all.
TEST(BarsEffect, TransitionsEndOnTheNewPicture)
{
    const int w = 61, h = 43;
    Raster picture = CoordinatePicture(w, h);
    const Mask none = MaskOf(w, h, [](int, int) { return false; });
    const Mask all = MaskOf(w, h, [](int, int) { return true; });
    for (int code = 60; code <= 99; ++code) {
        if ((code >= 65 && code <= 70) || (code >= 76 && code <= 85))
            continue;
        SCOPED_TRACE(code);
        Raster buffer = FilledPicture(w, h, 0, 0, 0);
        const TEffectBitmap in = TEffectBitmap::Of(picture), out = TEffectBitmap::Of(buffer);
        for (int progress = 0; progress <= 48; progress += 4)
            DrawEffectStep(nullptr, uint8_t(code), in, out, 0, 0, uint8_t(progress), 4, ERect{0, 0, w, h});
        const Mask halfway = MatchMask(buffer, picture);
        EXPECT_NE(halfway, none);
        EXPECT_NE(halfway, all);
        for (int progress = 52; progress <= 100; progress += 4)
            DrawEffectStep(nullptr, uint8_t(code), in, out, 0, 0, uint8_t(progress), 4, ERect{0, 0, w, h});
        EXPECT_EQ(MatchMask(buffer, picture), all);
    }
}
