// Rounded rectangles and polygons: small shapes worked out by hand, and tables of shapes checked
// pixel by pixel against the plain definition (pixel centres inside), computed in exact integer
// arithmetic on half-pixel coordinates.

#include "effects/EffectCore.h"
#include "effects/RegionFamilies.h"

#include "support/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace vantoric;
using namespace vantoric::test;

namespace {

using Wide = __int128;


// A mask drawn as text, one string a row, 'X' for a pixel in.
Mask Drawn(std::initializer_list<std::string> rows)
{
    Mask mask;
    for (const std::string& row : rows) {
        mask.emplace_back();
        for (char c : row)
            mask.back().push_back(c == 'X');
    }
    return mask;
}


// The rounded rectangle by its definition: the pixel's centre lies in the rectangle and, within a
// corner box, in that corner's quarter ellipse or on it. Coordinates in half pixels.
bool InRoundRect(int x, int y, const ERect& r, int w, int h)
{
    const int64_t px = 2 * int64_t(x) + 1, py = 2 * int64_t(y) + 1;
    const int64_t left = 2 * int64_t(r.Left), right = 2 * int64_t(r.Right);
    const int64_t top = 2 * int64_t(r.Top), bottom = 2 * int64_t(r.Bottom);
    if (px < left || px > right || py < top || py > bottom)
        return false;
    if (w <= 0 || h <= 0)
        return true;
    const int64_t a = std::min<int64_t>(w, int64_t(r.Right) - r.Left);  // semi-axes in half pixels
    const int64_t b = std::min<int64_t>(h, int64_t(r.Bottom) - r.Top);
    const Wide dx = std::max<int64_t>({0, left + a - px, px - (right - a)});
    const Wide dy = std::max<int64_t>({0, top + b - py, py - (bottom - b)});
    return dx * dx * b * b + dy * dy * a * a <= Wide(a) * a * b * b;
}

// The triangle by its definition: the pixel's centre lies on the inner side of all three edges.
// A centre exactly on an edge counts when the inside lies to its right, so that of two triangles
// sharing the edge exactly one takes it.
bool InTriangle(int x, int y, QPoint p0, QPoint p1, QPoint p2)
{
    const QPoint corners[3] = {p0, p1, p2};
    const Wide px = 2 * Wide(x) + 1, py = 2 * Wide(y) + 1;
    const Wide area = Wide(p1.x() - p0.x()) * (p2.y() - p0.y()) - Wide(p1.y() - p0.y()) * (p2.x() - p0.x());
    if (area == 0)
        return false;
    const int sign = area > 0 ? 1 : -1;
    for (int i = 0; i < 3; ++i) {
        const QPoint a = corners[i], b = corners[(i + 1) % 3];
        const Wide ex = Wide(b.x() - a.x()), ey = Wide(b.y() - a.y());
        const Wide side = sign * (ex * (py - 2 * Wide(a.y())) - ey * (px - 2 * Wide(a.x())));
        const Wide towardsRight = sign * -ey;  // how the side changes as the point moves right
        if (side < 0 || (side == 0 && towardsRight <= 0))
            return false;
    }
    return true;
}

void ExpectSortedRuns(const TRegion& r)
{
    for (int y = 0; y < r.Height(); ++y) {
        const auto row = r.Row(y);
        for (size_t i = 0; i < row.size(); ++i) {
            EXPECT_LT(row[i].Left, row[i].Right) << "row " << y;
            if (i > 0) {
                EXPECT_LT(row[i - 1].Right, row[i].Left) << "row " << y;
            }
        }
    }
}

}  // namespace

TEST(RoundRectRegion, SmallShapesWorkedOutByHand)
{
    // Corners 8 x 6 (semi-axes 4 and 3) on a 12 x 7 rectangle. Row 0 (centre 2.5 above the corner
    // centre, dy = 5/6): the ellipse reaches 4 sqrt(1 - 25/36) = 2.21 across, so the centre of
    // column 1 (3.5 away) and of column 2 (2.5 away) are out; row 1 (dy = 1/2): 3.46, column 0
    // out; row 2 (dy = 1/6): 3.94, all in.
    EXPECT_EQ(MaskText(MaskOfRegion(RoundRectRegion(12, 7, {0, 0, 12, 7}, 8, 6))),
              MaskText(Drawn({"..XXXXXXXX..",  //
                          ".XXXXXXXXXX.",  //
                          "XXXXXXXXXXXX",  //
                          "XXXXXXXXXXXX",  //
                          "XXXXXXXXXXXX",  //
                          ".XXXXXXXXXX.",  //
                          "..XXXXXXXX.."})));
    // Corners at least the rectangle's size give the full ellipse, here with semi-axes 4 and 3
    // centred at (5, 4): row 1 (dy = 5/6) reaches 2.21 across, row 2 (dy = 1/2) 3.46, row 3
    // (dy = 1/6) 3.94.
    EXPECT_EQ(MaskText(MaskOfRegion(RoundRectRegion(10, 8, {1, 1, 9, 7}, 100, 30))),
              MaskText(Drawn({"..........",  //
                          "...XXXX...",  //
                          "..XXXXXX..",  //
                          ".XXXXXXXX.",  //
                          ".XXXXXXXX.",  //
                          "..XXXXXX..",  //
                          "...XXXX...",  //
                          ".........."})));
}

TEST(RoundRectRegion, MatchesTheDefinitionPixelByPixel)
{
    struct Case {
        int width, height;
        ERect r;
        int w, h;
    };
    const Case cases[] = {
        {12, 7, {0, 0, 12, 7}, 8, 6},
        {15, 11, {2, 1, 13, 10}, 5, 7},                   // odd corners
        {20, 9, {-3, 0, 17, 9}, 30, 4},                   // width clamped, height not
        {16, 10, {-6, -4, 12, 13}, 10, 9},                // partly outside the frame
        {9, 9, {4, 0, 5, 9}, 1, 9},                       // one column
        {9, 3, {0, 1, 9, 2}, 9, 1},                       // one row
        {11, 11, {0, 0, 11, 11}, 11, 11},                 // a circle of odd size
        {64, 40, {-128, -5, 20, 45}, 128, 128},           // a curved reveal's rectangle
        {64, 40, {30, 20, 192, 120}, 80, 80},             // its corner lower right of the frame
        {40, 30, {-100000000, -5, 80, 35}, 200000000, 40},  // far larger than the frame
        {40, 30, {-2000000000, -2000000000, 2000000000, 2000000000}, 2000000000, 2000000000},
        {10, 6, {2, 1, 8, 5}, 0, 4},                      // no corner width: the plain rectangle
        {10, 6, {2, 1, 8, 5}, 4, 0},                      // no corner height: the same
        {10, 6, {2, 1, 8, 5}, -3, 4},                     // a negative size counts as none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rectangle " << c.r.Left << ", " << c.r.Top << ", " << c.r.Right << ", "
                                        << c.r.Bottom << " corners " << c.w << " x " << c.h);
        const TRegion region = RoundRectRegion(c.width, c.height, c.r, c.w, c.h);
        const Mask expected =
            MaskOf(c.width, c.height, [&](int x, int y) { return InRoundRect(x, y, c.r, c.w, c.h); });
        EXPECT_EQ(MaskText(MaskOfRegion(region)), MaskText(expected));
        ExpectSortedRuns(region);
    }
}

TEST(RoundRectRegion, EmptyAndReversedRectanglesCoverNothing)
{
    EXPECT_TRUE(RoundRectRegion(10, 10, {8, 2, 3, 7}, 4, 4).IsEmpty());
    EXPECT_TRUE(RoundRectRegion(10, 10, {2, 7, 8, 3}, 4, 4).IsEmpty());
    EXPECT_TRUE(RoundRectRegion(10, 10, {4, 4, 4, 9}, 4, 4).IsEmpty());
    EXPECT_TRUE(RoundRectRegion(10, 10, {12, 0, 30, 10}, 4, 4).IsEmpty());  // wholly outside
}

TEST(PolygonRegion, TrianglesMatchTheirPixelCentres)
{
    struct Case {
        int width, height;
        QPoint p0, p1, p2;
    };
    const Case cases[] = {
        {20, 15, {0, 0}, {20, 0}, {0, 15}},
        {20, 15, {0, 0}, {0, 15}, {20, 0}},  // the other way round
        {20, 15, {3, 1}, {17, 6}, {7, 14}},
        {20, 15, {0, 0}, {19, 1}, {18, 2}},  // a sliver
        {20, 15, {10, -3}, {11, 20}, {9, 18}},  // steep
        {20, 15, {-10, -5}, {30, 8}, {5, 25}},  // corners outside the frame
        {20, 15, {2, 2}, {16, 2}, {9, 9}},      // a horizontal edge
        {24, 16, {0, 0}, {10, 0}, {0, 6}},       // centres exactly on the long edge
        {24, 16, {24, 16}, {14, 16}, {24, 10}},  // the same turned round
        {30, 20, {-1000000, -1000000}, {1000000, 3}, {7, 1000000}},
        {20, 15, {4, 4}, {4, 4}, {15, 9}},  // two equal corners
        {20, 15, {0, 0}, {5, 5}, {15, 15}},  // no area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.p0.x() << ", " << c.p0.y() << ") (" << c.p1.x() << ", " << c.p1.y()
                                        << ") (" << c.p2.x() << ", " << c.p2.y() << ")");
        const QPoint corners[3] = {c.p0, c.p1, c.p2};
        const TRegion region = PolygonRegion(c.width, c.height, corners);
        const Mask expected =
            MaskOf(c.width, c.height, [&](int x, int y) { return InTriangle(x, y, c.p0, c.p1, c.p2); });
        EXPECT_EQ(MaskText(MaskOfRegion(region)), MaskText(expected));
        ExpectSortedRuns(region);
    }
}

TEST(PolygonRegion, TrianglesSharingEdgesCoverEachPixelOnce)
{
    // Each set of triangles tiles the 13 x 9 picture; the sum of their areas equals the picture's
    // only when no pixel is covered twice, and the union is whole only when none is lost.
    const int w = 13, h = 9;
    struct Tri {
        QPoint a, b, c;
    };
    const std::vector<std::vector<Tri>> tilings = {
        {{{0, 0}, {13, 0}, {13, 9}}, {{0, 0}, {13, 9}, {0, 9}}},     // one diagonal, same turn
        {{{13, 0}, {0, 9}, {0, 0}}, {{13, 0}, {13, 9}, {0, 9}}},     // the other, opposite turns
        {{{6, 4}, {0, 9}, {0, 0}},                                   // a fan round an inner point
         {{0, 0}, {13, 0}, {6, 4}},
         {{13, 9}, {6, 4}, {0, 9}},
         {{6, 4}, {13, 0}, {13, 9}}},
        {{{0, 0}, {13, 0}, {13, 3}},  // a fan from a corner with steep and shallow edges
         {{0, 0}, {13, 3}, {13, 9}},
         {{0, 0}, {13, 9}, {6, 9}},
         {{0, 0}, {6, 9}, {0, 9}}},
        {{{-7, -2}, {20, 5}, {-7, 14}},  // reaching past the frame
         {{20, 5}, {20, -2}, {-7, -2}},
         {{-7, 14}, {20, 14}, {20, 5}}},
    };
    for (size_t t = 0; t < tilings.size(); ++t) {
        SCOPED_TRACE(testing::Message() << "tiling " << t);
        TRegion all(w, h);
        int64_t areas = 0;
        for (const Tri& tri : tilings[t]) {
            const TRegion piece = TriangleRegion(w, h, tri.a, tri.b, tri.c);
            areas += piece.Area();
            all.Unite(piece);
        }
        EXPECT_EQ(areas, w * h);
        EXPECT_EQ(all.Area(), w * h);
    }
}

TEST(PolygonRegion, FillsByTheWindingRule)
{
    // A square traced twice the same way has winding 2 inside (in by the winding rule, out by
    // even-odd); traced once each way it cancels out; two overlapping squares joined by an edge
    // that goes there and back are their union, the overlap included.
    struct Case {
        const char* name;
        std::vector<QPoint> points;
        std::vector<ERect> expected;
    };
    const Case cases[] = {
        {"square twice", {{1, 1}, {7, 1}, {7, 6}, {1, 6}, {1, 1}, {7, 1}, {7, 6}, {1, 6}}, {{1, 1, 7, 6}}},
        {"square there and back", {{1, 1}, {7, 1}, {7, 6}, {1, 6}, {1, 1}, {1, 6}, {7, 6}, {7, 1}}, {}},
        {"two squares",
         {{0, 0}, {6, 0}, {6, 6}, {0, 6}, {0, 0}, {3, 3}, {9, 3}, {9, 9}, {3, 9}, {3, 3}},
         {{0, 0, 6, 6}, {3, 3, 9, 9}}},
        {"too few corners", {{0, 0}, {9, 9}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRegion region = PolygonRegion(10, 10, c.points);
        const Mask expected = MaskOf(10, 10, [&](int x, int y) {
            for (const ERect& r : c.expected)
                if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
                    return true;
            return false;
        });
        EXPECT_EQ(MaskText(MaskOfRegion(region)), MaskText(expected));
    }
}
