// What every effect builds on: the rounding of MulDiv, the extents of a step, the reporting of
// changed rectangles, and the plain and nearest-pixel copies between pictures.

#include "effects/EffectCore.h"

#include "support/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>
#include <vector>

using namespace vantoric;
using namespace vantoric::test;

namespace {

struct TMulDivCase {
    int A, B, C, Expected;
};

TEST(EffectCore, MulDivRoundsHalvesAwayFromZero)
{
    const TMulDivCase cases[] = {
        {300, 50, 100, 150},
        {1, 1, 2, 1},     // 0.5
        {3, 1, 2, 2},     // 1.5
        {5, 1, 4, 1},     // 1.25
        {7, 1, 4, 2},     // 1.75
        {-1, 1, 2, -1},   // -0.5
        {-3, 1, 2, -2},   // -1.5
        {5, 1, -2, -3},   // -2.5
        {-5, -1, 2, 3},   // 2.5
        {-7, 1, 4, -2},   // -1.75
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {0, 7, 5, 0},
        {2000000000, 2000000000, 2000000000, 2000000000},  // the product needs 64 bits
        {-2000000000, 1500000000, 2000000000, -1500000000},
        {12, 34, 0, -1},
    };
    for (const TMulDivCase& c : cases)
        EXPECT_EQ(MulDiv(c.A, c.B, c.C), c.Expected) << c.A << " * " << c.B << " / " << c.C;
}

struct TExtentsCase {
    int W, H, Progress, Step;
    int nx, ny, T, hx, hy, cx, cy, rx, ry, mx, my;
};

TEST(EffectCore, ExtentsFollowTheLongerSide)
{
    const TExtentsCase cases[] = {
        // W   H   p  st  nx   ny   T  hx  hy  cx   cy   rx  ry   mx   my
        {300, 200, 50, 4, 150, 100, 13, 75, 50, 150, 100, 75, 50, 225, 150},
        {200, 300, 50, 4, 100, 150, 13, 50, 75, 100, 150, 50, 75, 150, 225},
        // Square: the width branch; nx and ny come out equal either way.
        {64, 64, 33, 4, 21, 21, 3, 10, 10, 32, 32, 21, 21, 42, 42},
        // Odd sizes: every derived value truncates.
        {41, 31, 37, 4, 15, 11, 2, 7, 5, 20, 15, 13, 10, 28, 21},
        // nx = 12.5 rounds up, then ny = 13 * 10 / 50 = 2.6 rounds to 3.
        {50, 10, 25, 4, 13, 3, 2, 6, 1, 25, 5, 18, 3, 31, 6},
        // Tall: ny = 12.5 rounds up, nx = 13 * 9 / 50 = 2.34 rounds down; T from the height.
        {9, 50, 25, 9, 2, 13, 5, 1, 6, 4, 25, 3, 18, 5, 31},
        {40, 30, 0, 4, 0, 0, 2, 0, 0, 20, 15, 20, 15, 20, 15},
        {40, 30, 100, 4, 40, 30, 2, 20, 15, 20, 15, 0, 0, 40, 30},
    };
    for (const TExtentsCase& c : cases) {
        const TEffectExtents e = ComputeExtents(c.W, c.H, c.Progress, c.Step);
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " at " << c.Progress);
        EXPECT_EQ(e.W, c.W);
        EXPECT_EQ(e.H, c.H);
        const std::vector<int> got{e.nx, e.ny, e.T, e.hx, e.hy, e.cx, e.cy, e.rx, e.ry, e.mx, e.my};
        const std::vector<int> expected{c.nx, c.ny, c.T, c.hx, c.hy, c.cx, c.cy, c.rx, c.ry, c.mx, c.my};
        EXPECT_EQ(got, expected);
    }
    EXPECT_DOUBLE_EQ(ComputeExtents(40, 30, 0, 4).theta, std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(ComputeExtents(40, 30, 50, 4).theta, std::numbers::pi / 4);
    EXPECT_DOUBLE_EQ(ComputeExtents(40, 30, 100, 4).theta, 0.0);
}

struct TInvalidateCase {
    const char* Name;
    ERect R;
    uint16_t X, Y;
    ERect Clip;
    std::vector<ERect> Expected;
};

TEST(EffectCore, InvalidateClippedMovesThenCutsToTheClipRect)
{
    const TInvalidateCase cases[] = {
        {"moved", {1, 2, 5, 6}, 10, 20, {0, 0, 100, 100}, {{11, 22, 15, 26}}},
        {"cut on every side", {-5, -5, 50, 50}, 3, 4, {2, 1, 30, 40}, {{2, 1, 30, 40}}},
        {"partly outside the picture", {-24, 0, 16, 30}, 0, 0, {0, 0, 40, 30}, {{0, 0, 16, 30}}},
        {"wholly outside the clip", {40, 0, 80, 30}, 0, 0, {0, 0, 40, 30}, {}},
        {"touching the clip", {0, 30, 40, 31}, 0, 0, {0, 0, 40, 30}, {}},
        {"empty clip", {0, 0, 40, 30}, 0, 0, {0, 0, 0, 0}, {}},
        {"empty rectangle", {5, 5, 5, 9}, 0, 0, {0, 0, 40, 30}, {}},
        {"reversed rectangle", {9, 5, 5, 9}, 0, 0, {0, 0, 40, 30}, {}},
        // Positions are unsigned: 65535 moves right by 65535, never left by one.
        {"largest offset", {0, 0, 10, 10}, 65535, 65535, {0, 0, 70000, 70000}, {{65535, 65535, 65545, 65545}}},
        {"largest offset, clip near the origin", {0, 0, 10, 10}, 65535, 0, {0, 0, 100, 100}, {}},
    };
    for (const TInvalidateCase& c : cases) {
        TRecordingControl control;
        InvalidateClipped(&control, c.X, c.Y, c.Clip, c.R);
        EXPECT_EQ(control.Rects, c.Expected) << c.Name;
    }
    InvalidateClipped(nullptr, 0, 0, {0, 0, 10, 10}, {0, 0, 5, 5});  // no control: nothing to tell
}

// A copy between pictures, seen per destination pixel: the source column each destination column
// takes and the source row each destination row takes (-1: the pixel is left as it was).
struct TCopyCase {
    const char* Name;
    int SrcW, SrcH, DstW, DstH;
    ERect D, S;
    std::vector<int> Columns, Rows;
};

// The destination starts with pixel (x, y) = (x, y, 200), which no source pixel of the
// coordinate picture holds, so every pixel tells whether it was written and from where.
Raster MarkedPicture(int width, int height)
{
    Raster r = CoordinatePicture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            r.ScanLine(y)[x * 3 + 2] = 200;
    }
    return r;
}

void ExpectCopied(const TCopyCase& c, const Raster& dst, const Raster& src)
{
    ASSERT_EQ(c.Columns.size(), size_t(c.DstW)) << c.Name;
    ASSERT_EQ(c.Rows.size(), size_t(c.DstH)) << c.Name;
    const Raster marked = MarkedPicture(c.DstW, c.DstH);
    for (int y = 0; y < c.DstH; ++y) {
        for (int x = 0; x < c.DstW; ++x) {
            const int sx = c.Columns[size_t(x)], sy = c.Rows[size_t(y)];
            const bool copied = sx >= 0 && sy >= 0;
            const bool same = copied ? SamePixel(dst, x, y, src, sx, sy) : SamePixel(dst, x, y, marked, x, y);
            if (!same) {
                const uint8_t* p = PixelAt(dst, x, y);
                ADD_FAILURE() << c.Name << ": pixel (" << x << ", " << y << ") holds (" << int(p[0]) << ", "
                              << int(p[1]) << ", " << int(p[2]) << "), expected source (" << sx << ", " << sy << ")";
                return;
            }
        }
    }
}

TEST(EffectCore, StretchCopySamplesTheNearestSourcePixel)
{
    const std::vector<int> none4{-1, -1, -1, -1};
    const TCopyCase cases[] = {
        {"magnified", 4, 1, 10, 1, {0, 0, 10, 1}, {0, 0, 4, 1}, {0, 0, 1, 1, 1, 2, 2, 3, 3, 3}, {0}},
        {"shrunk into a part", 10, 1, 10, 1, {2, 0, 6, 1}, {0, 0, 10, 1}, {-1, -1, 1, 3, 6, 8, -1, -1, -1, -1}, {0}},
        {"shifted at the same size", 8, 1, 8, 1, {3, 0, 7, 1}, {1, 0, 5, 1}, {-1, -1, -1, 1, 2, 3, 4, -1}, {0}},
        {"cut by the destination picture", 8, 1, 5, 1, {-3, 0, 5, 1}, {0, 0, 8, 1}, {3, 4, 5, 6, 7}, {0}},
        {"source left of its picture", 6, 1, 6, 1, {0, 0, 6, 1}, {-2, 0, 4, 1}, {-1, -1, 0, 1, 2, 3}, {0}},
        {"source right of its picture", 6, 1, 6, 1, {0, 0, 6, 1}, {3, 0, 9, 1}, {3, 4, 5, -1, -1, -1}, {0}},
        // A reversed destination covers [Right, Left); its pixel at Left - 1 takes the first column.
        {"mirrored", 4, 1, 6, 1, {5, 0, 1, 1}, {0, 0, 4, 1}, {-1, 3, 2, 1, 0, -1}, {0}},
        {"mirrored and magnified", 8, 1, 8, 1, {8, 0, 0, 1}, {2, 0, 6, 1}, {5, 5, 4, 4, 3, 3, 2, 2}, {0}},
        {"empty source", 4, 1, 4, 1, {0, 0, 4, 1}, {2, 0, 2, 1}, none4, {0}},
        {"reversed source", 4, 1, 4, 1, {0, 0, 4, 1}, {3, 0, 1, 1}, none4, {0}},
        {"empty destination", 4, 1, 4, 1, {2, 0, 2, 1}, {0, 0, 4, 1}, none4, {0}},
        {"destination outside the picture", 4, 1, 4, 1, {4, 0, 9, 1}, {0, 0, 4, 1}, none4, {0}},
        {"magnified both ways", 2, 3, 4, 7, {0, 0, 4, 7}, {0, 0, 2, 3}, {0, 0, 1, 1}, {0, 0, 1, 1, 1, 2, 2}},
        {"mirrored top to bottom", 2, 3, 4, 7, {0, 7, 4, 0}, {0, 0, 2, 3}, {0, 0, 1, 1}, {2, 2, 1, 1, 1, 0, 0}},
        // Repeated rows must not carry the untouched pixels of the row above.
        {"magnified rows, some columns outside the source", 2, 2, 4, 4, {0, 0, 4, 4}, {-1, 0, 1, 2}, {-1, -1, 0, 0},
         {0, 0, 1, 1}},
        {"shrunk and cut on two sides", 6, 6, 4, 4, {-1, -1, 3, 3}, {0, 0, 6, 6}, {2, 3, 5, -1}, {2, 3, 5, -1}},
    };
    for (const TCopyCase& c : cases) {
        Raster src = CoordinatePicture(c.SrcW, c.SrcH);
        Raster dst = MarkedPicture(c.DstW, c.DstH);
        StretchCopy(TEffectBitmap::Of(dst), c.D, TEffectBitmap::Of(src), c.S);
        ExpectCopied(c, dst, src);
    }
}

TEST(EffectCore, CopyRectCopiesInPlaceClippedToBothPictures)
{
    const TCopyCase cases[] = {
        {"inside", 6, 5, 6, 5, {1, 1, 4, 3}, {}, {-1, 1, 2, 3, -1, -1}, {-1, 1, 2, -1, -1}},
        {"beyond both pictures", 6, 5, 5, 4, {-2, 1, 9, 9}, {}, {0, 1, 2, 3, 4}, {-1, 1, 2, 3}},
        {"beyond the smaller source", 3, 2, 5, 4, {0, 0, 5, 4}, {}, {0, 1, 2, -1, -1}, {0, 1, -1, -1}},
        {"empty", 6, 5, 6, 5, {3, 1, 3, 4}, {}, {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}},
        {"reversed", 6, 5, 6, 5, {4, 1, 2, 4}, {}, {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}},
    };
    for (const TCopyCase& c : cases) {
        Raster src = CoordinatePicture(c.SrcW, c.SrcH);
        Raster dst = MarkedPicture(c.DstW, c.DstH);
        CopyRect(TEffectBitmap::Of(dst), TEffectBitmap::Of(src), c.D);
        ExpectCopied(c, dst, src);
    }
}

}  // namespace
