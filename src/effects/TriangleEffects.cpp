// Triangle reveals (codes 110..117): the region is one triangle or the union of several, each
// filled with the winding rule. Triangles that share an edge split its pixels between them, so
// the pieces of a step close without gaps.

#include "effects/RegionFamilies.h"

#include <array>
#include <initializer_list>

namespace vantoric {

TRegion TriangleRegion(int width, int height, QPoint p0, QPoint p1, QPoint p2)
{
    const std::array<QPoint, 3> corners{p0, p1, p2};
    return PolygonRegion(width, height, corners);
}

namespace {

struct TTriangle {
    QPoint A, B, C;
};

TRegion UnionOf(int width, int height, std::initializer_list<TTriangle> triangles)
{
    TRegion region(width, height);
    for (const TTriangle& t : triangles)
        region.Unite(TriangleRegion(width, height, t.A, t.B, t.C));
    return region;
}

// "Reveal triangular shred": one triangle in each cell of a 10 x 10 grid, its right angle at the
// cell's top-left corner and its legs growing to twice the cell's size. The triangles are one shape
// moved by whole pixels, so its runs are computed once and added at every corner.
TRegion ShredTriangles(const TEffectExtents& e)
{
    const int leg = e.nx / 5;
    const int g = MulDiv(leg, e.H, e.W);
    const TRegion shape = TriangleRegion(leg, g, {0, 0}, {leg, 0}, {0, g});
    TRegion region(e.W, e.H);
    for (int i = 0; i < 10; ++i) {
        const int y0 = e.H * i / 10;
        for (int k = 0; k < 10; ++k) {
            const int x0 = e.W * k / 10;
            for (int y = 0; y < shape.Height(); ++y) {
                for (const TSpan& s : shape.Row(y))
                    region.AddSpan(y0 + y, x0 + s.Left, x0 + s.Right);
            }
        }
    }
    return region;
}

}  // namespace

TRegion TriangleEffect(const TEffectContext& ctx)
{
    const TEffectExtents& e = ctx.E;
    const int W = e.W, H = e.H, nx = e.nx, ny = e.ny, cx = e.cx, cy = e.cy;
    switch (ctx.Code) {
    case 110:  // diagonal from the top left
        return TriangleRegion(W, H, {0, 0}, {2 * nx, 0}, {0, 2 * ny});
    case 111:  // diagonal from the top right
        return TriangleRegion(W, H, {W, 0}, {W - 2 * nx, 0}, {W, 2 * ny});
    case 112:  // diagonal from the bottom left
        return TriangleRegion(W, H, {0, H}, {2 * nx, H}, {0, H - 2 * ny});
    case 113:  // diagonal from the bottom right
        return TriangleRegion(W, H, {W, H}, {W - 2 * nx, H}, {W, H - 2 * ny});
    case 114:  // anticlockwise: from the left and right edges
        return UnionOf(W, H, {{{0, H}, {0, 0}, {nx, H}}, {{W, H}, {W, 0}, {W - nx, 0}}});
    case 115:  // clockwise: from the top and bottom edges
        return UnionOf(W, H, {{{W, 0}, {0, 0}, {W, ny}}, {{W, H}, {0, H}, {0, H - ny}}});
    case 116:  // clockwise from the centre: four wedges sweeping round it
        return UnionOf(W, H,
                       {{{cx, cy}, {0, H}, {0, H - ny}},
                        {{0, 0}, {nx, 0}, {cx, cy}},
                        {{W - nx, H}, {cx, cy}, {W, H}},
                        {{cx, cy}, {W, 0}, {W, ny}}});
    case 117:
        return ShredTriangles(e);
    default:
        return TRegion(W, H);
    }
}

}  // namespace vantoric
