// The curved and circular reveals, the triangle reveals and the random squares: how their regions
// grow over a transition, their exact pixels at known steps, and the squares' draws from a fixed
// sequence.

#include "effects/EffectCore.h"
#include "effects/RegionFamilies.h"

#include "support/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace vantoric;
using namespace vantoric::test;

namespace {


const int kCurveCodes[] = {58, 59, 69, 70, 80, 81, 82, 83, 84, 85};
const int kTriangleCodes[] = {110, 111, 112, 113, 114, 115, 116, 117};

// The region code builds at the given progress, as DrawEffectStep asks for it with step 4.
std::optional<TRegion> RegionAt(int code, int width, int height, int progress)
{
    TEffectContext ctx;
    ctx.Code = code;
    ctx.Progress = progress;
    ctx.Step = 4;
    ctx.E = ComputeExtents(width, height, progress, 4);
    return RegionEffect(ctx);
}

TRegion Built(int code, int width, int height, int progress)
{
    std::optional<TRegion> region = RegionAt(code, width, height, progress);
    EXPECT_TRUE(region.has_value()) << "code " << code << " progress " << progress;
    return region ? *region : TRegion(width, height);
}

bool IsSubset(const TRegion& inner, const TRegion& outer)
{
    TRegion both = inner;
    both.Intersect(outer);
    return both.Area() == inner.Area();
}

// The region mirrored left to right and/or top to bottom.
Mask Mirrored(const TRegion& r, bool leftRight, bool topBottom)
{
    const int w = r.Width(), h = r.Height();
    return MaskOf(w, h, [&](int x, int y) { return r.Contains(leftRight ? w - 1 - x : x, topBottom ? h - 1 - y : y); });
}



bool SameRaster(const Raster& a, const Raster& b)
{
    for (int y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0)
            return false;
    }
    return true;
}

// Which pixels one step at progress leaves from the new picture on a black buffer.
Mask DrawnAt(int code, int width, int height, int progress)
{
    Raster picture = CoordinatePicture(width, height);
    Raster buffer = FilledPicture(width, height, 0, 0, 0);
    DrawEffectStep(nullptr, uint8_t(code), TEffectBitmap::Of(picture), TEffectBitmap::Of(buffer), 0, 0,
                   uint8_t(progress), 4, ERect{0, 0, width, height});
    return MatchMask(buffer, picture);
}

// A sequence of n draws of 99 (never chosen) but for the given positions.
std::vector<int> Draws(int n, std::initializer_list<std::pair<int, int>> atValue)
{
    std::vector<int> values(size_t(n), 99);
    for (const auto& [index, value] : atValue)
        values[size_t(index)] = value;
    return values;
}

}  // namespace

TEST(CurveEffects, GrowStepByStepAndCoverThePictureBeforeTheEnd)
{
    // Every curve's moving edge only advances, so each step's region holds the one before. The
    // corner curves reach the picture only once their ellipse passes its near corner (about
    // progress 15); midway every curve shows part of the picture; at progress 96 the curves and
    // the growing ellipse reach past every corner, while "Circular reveal to center" still leaves
    // its ellipse round the centre until the final full drawing.
    for (const auto& [w, h] : {std::pair{64, 40}, std::pair{40, 64}, std::pair{33, 33}}) {
        for (int code : kCurveCodes) {
            SCOPED_TRACE(testing::Message() << "code " << code << " on " << w << " x " << h);
            TRegion previous = Built(code, w, h, 4);
            EXPECT_LT(previous.Area(), w * h);
            for (int progress = 8; progress < 100; progress += 4) {
                TRegion next = Built(code, w, h, progress);
                EXPECT_TRUE(IsSubset(previous, next)) << "progress " << progress;
                if (progress == 48) {
                    EXPECT_GT(next.Area(), 0);
                    EXPECT_LT(next.Area(), w * h);
                }
                previous = std::move(next);
            }
            if (code == 85) {
                EXPECT_FALSE(previous.Contains(w / 2, h / 2));
                EXPECT_TRUE(previous.Contains(0, 0));
                EXPECT_TRUE(previous.Contains(w - 1, h - 1));
            } else {
                EXPECT_EQ(previous.Area(), w * h);
            }
        }
    }
}

TEST(CurveEffects, OppositeCurvesAreMirrorImages)
{
    // On a square picture the four corner curves are mirror images of one another: the bottom
    // right one's corner is 2H wide, which there equals the others' 2W.
    for (int progress : {20, 40, 72}) {
        SCOPED_TRACE(testing::Message() << "progress " << progress);
        const TRegion topLeft = Built(80, 48, 48, progress);
        EXPECT_EQ(MaskText(MaskOfRegion(Built(81, 48, 48, progress))), MaskText(Mirrored(topLeft, true, false)));
        EXPECT_EQ(MaskText(MaskOfRegion(Built(82, 48, 48, progress))), MaskText(Mirrored(topLeft, false, true)));
        EXPECT_EQ(MaskText(MaskOfRegion(Built(83, 48, 48, progress))), MaskText(Mirrored(topLeft, true, true)));
        // Left and right, top and bottom are mirror images whatever the picture's shape.
        EXPECT_EQ(MaskText(MaskOfRegion(Built(59, 64, 40, progress))),
                  MaskText(Mirrored(Built(58, 64, 40, progress), true, false)));
        EXPECT_EQ(MaskText(MaskOfRegion(Built(70, 64, 40, progress))),
                  MaskText(Mirrored(Built(69, 64, 40, progress), false, true)));
    }
    // On a wide picture the bottom right curve is rounder than the mirrored top left one (seen
    // midway; early both are still empty and late both cover the picture).
    EXPECT_NE(MaskText(MaskOfRegion(Built(83, 64, 40, 40))), MaskText(Mirrored(Built(80, 64, 40, 40), true, true)));
}

TEST(TriangleEffects, RegionsAtAKnownStep)
{
    // 40 x 30 at progress 30: nx = 12, ny = 9. Predicates on doubled pixel centres (X, Y) =
    // (2x + 1, 2y + 1); none of these edges passes through a pixel centre.
    const int w = 40, h = 30, nx = 12, ny = 9, a = 2 * nx, b = 2 * ny;
    struct Case {
        int code;
        std::function<bool(int64_t, int64_t)> in;
    };
    const Case cases[] = {
        {110, [&](int64_t X, int64_t Y) { return X * b + Y * a < 2 * a * b; }},
        {111, [&](int64_t X, int64_t Y) { return (2 * w - X) * b + Y * a < 2 * a * b; }},
        {112, [&](int64_t X, int64_t Y) { return X * b + (2 * h - Y) * a < 2 * a * b; }},
        {113, [&](int64_t X, int64_t Y) { return (2 * w - X) * b + (2 * h - Y) * a < 2 * a * b; }},
        // Left of the edge from (0, 0) to (nx, H), and right of the one from (W - nx, 0) to (W, H).
        {114, [&](int64_t X, int64_t Y) { return X * h < nx * Y || X * h > 2 * h * (w - nx) + nx * Y; }},
        // Above the edge from (0, 0) to (W, ny), and below the one from (0, H - ny) to (W, H).
        {115, [&](int64_t X, int64_t Y) { return Y * w < ny * X || Y * w > 2 * w * (h - ny) + ny * X; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        EXPECT_EQ(MaskText(DrawnAt(c.code, w, h, 30)),
                  MaskText(MaskOf(w, h, [&](int x, int y) { return c.in(2 * x + 1, 2 * y + 1); })));
    }

    // "Reveal triangular shred" on 100 x 60 at progress 50: nx = 50, legs 10 across and
    // g = MulDiv(10, 60, 100) = 6 down from each 10 x 6 cell's top-left corner, so each cell shows
    // its top-left half. Centres on the diagonal (such as 7.5, 1.5) stay out, as the triangle lies
    // left of them.
    EXPECT_EQ(MaskText(DrawnAt(117, 100, 60, 50)), MaskText(MaskOf(100, 60, [](int x, int y) {
                  const int X = 2 * (x % 10) + 1, Y = 2 * (y % 6) + 1;
                  return X * 6 + Y * 10 < 2 * 10 * 6;
              })));
}

TEST(TriangleEffects, GrowStepByStepAndCloseAtFullExtent)
{
    // The triangles grow from fixed corners and edges, and at full extent they tile the whole
    // picture (100 x 60 so that the shred's grid cells are equal).
    for (int code : kTriangleCodes) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        TRegion previous = Built(code, 100, 60, 4);
        // The shred's triangles have legs nx div 5, so they appear only from progress 12.
        EXPECT_EQ(previous.IsEmpty(), code == 117);
        for (int progress = 8; progress <= 100; progress += 4) {
            TRegion next = Built(code, 100, 60, progress);
            EXPECT_TRUE(IsSubset(previous, next)) << "progress " << progress;
            previous = std::move(next);
        }
        EXPECT_EQ(previous.Area(), 100 * 60);
    }
}

TEST(SquaresRegion, ChoosesCellsInOrderFromTheGenerator)
{
    struct Case {
        const char* name;
        int width, height, progress;
        int d;      // half-size of the squares
        int draws;  // one per cell, columns then rows
        std::vector<int> values;
        std::vector<QPoint> centres;  // the squares expected, none for no region
    };
    const Case cases[] = {
        // d = 30 div 10 + 20 div 50 = 3; 10 x 7 cells; draws below 30 choose: 29 does, 30 does not.
        {"30 x 20", 30, 20, 30, 3, 70, Draws(70, {{0, 0}, {23, 5}, {40, 29}, {41, 30}, {69, 10}}),
         {{0, 0}, {9, 6}, {15, 15}, {27, 18}}},
        // d = 25 div 10 + 100 div 50 = 4; 30 x 25 cells; cell (10, 12) is draw 10 * 25 + 12.
        {"120 x 100", 120, 100, 25, 4, 750, Draws(750, {{0, 3}, {262, 24}}), {{0, 0}, {40, 48}}},
        // d = 4 div 10 + 2 div 50 = 0, raised to 1: 3 x 2 cells.
        {"3 x 2", 3, 2, 4, 1, 6, Draws(6, {{4, 0}}), {{2, 0}}},
        {"3 x 2, none chosen", 3, 2, 4, 1, 6, Draws(6, {}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedRandom random(c.values);
        ScopedEffectRandom scoped(random);
        const std::optional<TRegion> region = SquaresRegion(c.width, c.height, c.progress);
        EXPECT_EQ(random.Calls, c.draws);
        if (c.centres.empty()) {
            EXPECT_FALSE(region.has_value());
            continue;
        }
        ASSERT_TRUE(region.has_value());
        EXPECT_EQ(MaskText(MaskOfRegion(*region)), MaskText(MaskOf(c.width, c.height, [&](int x, int y) {
                      for (const QPoint& p : c.centres)
                          if (x >= p.x() - c.d && x < p.x() + c.d && y >= p.y() - c.d && y < p.y() + c.d)
                              return true;
                      return false;
                  })));
    }
}

TEST(SquaresRegion, DenseChoicesMatchSquareBySquare)
{
    // Many neighbouring and lone squares at once, against the squares added one by one.
    const int w = 57, h = 31, progress = 50, d = 5;
    std::vector<int> values;
    for (int i = 0; i < 12 * 7; ++i)
        values.push_back((i * 37 + i / 5) % 100);
    TScriptedRandom random(values);
    ScopedEffectRandom scoped(random);
    const std::optional<TRegion> region = SquaresRegion(w, h, progress);
    ASSERT_TRUE(region.has_value());
    TRegion expected(w, h);
    int index = 0;
    for (int x = 0; x < w; x += d) {
        for (int y = 0; y < h; y += d) {
            if (values[size_t(index++)] < progress)
                expected.AddRect({x - d, y - d, x + d, y + d});
        }
    }
    EXPECT_EQ(index, random.Calls);
    EXPECT_EQ(MaskText(MaskOfRegion(*region)), MaskText(MaskOfRegion(expected)));
}

TEST(SquaresRegion, AStepWithoutSquaresDrawsNothing)
{
    TScriptedRandom random({99});
    ScopedEffectRandom scoped(random);
    Raster picture = CoordinatePicture(3, 2);
    Raster buffer = FilledPicture(3, 2, 0, 0, 0);
    DrawEffectStep(nullptr, 127, TEffectBitmap::Of(picture), TEffectBitmap::Of(buffer), 0, 0, 4, 4, ERect{0, 0, 3, 2});
    EXPECT_EQ(MaskText(MatchMask(buffer, picture)), "...\n...\n");
}

TEST(RegionShapeEffects, WholeTransitionsEndWithTheNewPicture)
{
    // Whole transitions of every code, also on pictures of a single row, column or pixel; the last
    // step leaves exactly the new picture.
    std::vector<int> codes(std::begin(kCurveCodes), std::end(kCurveCodes));
    codes.insert(codes.end(), std::begin(kTriangleCodes), std::end(kTriangleCodes));
    codes.push_back(127);
    for (const auto& [w, h] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{2, 9}, std::pair{9, 1}}) {
        for (int code : codes) {
            SCOPED_TRACE(testing::Message() << "code " << code << " on " << w << " x " << h);
            Raster picture = CoordinatePicture(w, h);
            Raster buffer = FilledPicture(w, h, 0, 0, 0);
            RunTransition(uint8_t(code), picture, buffer);
            EXPECT_TRUE(SameRaster(buffer, picture));
        }
    }
}
