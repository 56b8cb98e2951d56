// The run-based region: pieces clipped to the frame, merged runs, and the set operations checked
// pixel by pixel against plain boolean masks.

#include "effects/EffectCore.h"

#include "support/EffectTestSupport.h"

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {



// Builds the reference mask, with no region code involved. A pixel is set when it lies in any
// rectangle, with Left/Top inclusive and Right/Bottom exclusive, so overlapping rectangles count
// once.
Mask RectMask(int w, int h, const std::vector<ERect>& rects)
{
    return MaskOf(w, h, [&](int x, int y) {
        for (const ERect& r : rects)
            if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
                return true;
        return false;
    });
}

// Builds the same rectangles as a region, one AddRect at a time, so the clipping and run merging
// under test happen here.
TRegion RectRegion(int w, int h, const std::vector<ERect>& rects)
{
    TRegion r(w, h);
    for (const ERect& rect : rects)
        r.AddRect(rect);
    return r;
}

}  // namespace

TEST(Region, PiecesAreClippedAndMergedIntoSortedRuns)
{
    TRegion r(10, 4);
    r.AddRect({-5, -2, 3, 2});  // partly outside: columns 0..2 of rows 0..1
    r.AddRect({6, 1, 20, 3});   // columns 6..9 of rows 1..2
    r.AddRect({3, 1, 5, 2});    // touches the first piece on row 1
    r.AddRect({4, 3, 2, 4});    // reversed: nothing
    r.AddSpan(3, 8, 8);         // empty: nothing
    r.AddSpan(7, 0, 5);         // outside the frame: nothing
    // Row 1 gets [0, 3) from the first piece and [3, 5) from the third; they touch, so they merge
    // into [0, 5), while [6, 10) stays separate.
    EXPECT_EQ(std::vector<TSpan>(r.Row(0).begin(), r.Row(0).end()), (std::vector<TSpan>{{0, 3}}));
    EXPECT_EQ(std::vector<TSpan>(r.Row(1).begin(), r.Row(1).end()), (std::vector<TSpan>{{0, 5}, {6, 10}}));
    EXPECT_EQ(std::vector<TSpan>(r.Row(2).begin(), r.Row(2).end()), (std::vector<TSpan>{{6, 10}}));
    EXPECT_TRUE(r.Row(3).empty());
    // A row index outside the frame gives an empty row rather than failing.
    EXPECT_TRUE(r.Row(-1).empty());
    EXPECT_EQ(r.Area(), 3 + 9 + 4);
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_TRUE(TRegion(10, 4).IsEmpty());
}

TEST(Region, SetOperationsMatchPixelMasks)
{
    const int w = 23, h = 9;
    // The rectangles of a and b overlap, touch and stand apart, so every operation meets pixels in
    // both, in one only, and in neither.
    const std::vector<ERect> a{{0, 0, 10, 5}, {12, 2, 20, 9}, {5, 7, 7, 8}, {21, 0, 23, 9}};
    const std::vector<ERect> b{{4, 3, 15, 8}, {18, 0, 22, 1}, {0, 8, 23, 9}, {7, 7, 9, 8}};
    const Mask ma = RectMask(w, h, a), mb = RectMask(w, h, b);
    struct Case {
        const char* name;
        // The member pointer lets one loop drive each operation, while keep gives the per-pixel
        // rule it must match.
        void (TRegion::*op)(const TRegion&);
        bool (*keep)(bool, bool);
    };
    const Case cases[] = {
        {"union", &TRegion::Unite, [](bool p, bool q) { return p || q; }},
        {"intersection", &TRegion::Intersect, [](bool p, bool q) { return p && q; }},
        {"exclusive or", &TRegion::Xor, [](bool p, bool q) { return p != q; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new region for each case, because op changes r in place.
        TRegion r = RectRegion(w, h, a);
        (r.*c.op)(RectRegion(w, h, b));
        const Mask expected =
            MaskOf(w, h, [&](int x, int y) { return c.keep(ma[size_t(y)][size_t(x)], mb[size_t(y)][size_t(x)]); });
        EXPECT_EQ(MaskOfRegion(r), expected);
        // Runs stay sorted, disjoint and apart, so drawing never copies a pixel twice.
        for (int y = 0; y < h; ++y) {
            const auto row = r.Row(y);
            for (size_t i = 0; i < row.size(); ++i) {
                EXPECT_LT(row[i].Left, row[i].Right);
                if (i > 0) {
                    // Strict: runs like [0, 3) and [3, 5) must already be merged, not merely
                    // non-overlapping.
                    EXPECT_LT(row[i - 1].Right, row[i].Left);
                }
            }
        }
    }
}

TEST(Region, DrawingThroughItCopiesExactlyItsPixels)
{
    Raster fresh = CoordinatePicture(17, 6);
    Raster buffer = FilledPicture(17, 6, 0, 0, 0);
    TRegion r = RectRegion(17, 6, {{2, 1, 9, 4}, {12, 0, 30, 6}});
    // Row 2 holds [2, 9) and [12, 17) after clipping at 17; xor with [4, 14) leaves [2, 4), [9,
    // 12) and [14, 17).
    r.Xor(RectRegion(17, 6, {{4, 2, 14, 3}}));
    DrawThroughRegion(TEffectBitmap::Of(buffer), TEffectBitmap::Of(fresh), r);
    EXPECT_EQ(MatchMask(buffer, fresh), MaskOfRegion(r));
}
