// Cutting metafile geometry down to the canvas: fills keep their winding numbers inside the clip
// rectangle, outlines keep their dash phase, and curves of any size flatten in bounded work.

#include "codecs/metafile/MetafileGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantoric::metafile;

namespace {

// The clip rectangle for every test, and also the area where winding numbers are sampled and where
// flattened points are checked against the circle.
const QRectF kRect(0, 0, 100, 100);

// Winding number of polygon (taken as closed) around p.
int Winding(const QPolygonF& polygon, QPointF p)
{
    // Counts edge crossings of a ray from p towards +x. An edge crossing p's height upwards with p
    // on its left adds 1, and one crossing downwards with p on its right subtracts 1. For the
    // square (0,0),(10,0),(10,10),(0,10) and p = (5,5), only the edge at x = 10 counts (side =
    // 50), so the result is 1. The half-open y test counts a vertex lying exactly at p's height
    // once.
    int winding = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        // The modulo joins the last vertex back to the first, so the polygon is treated as closed
        // without repeating its first point.
        const QPointF a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double side = (b.x() - a.x()) * (p.y() - a.y()) - (p.x() - a.x()) * (b.y() - a.y());
        if (a.y() <= p.y() && b.y() > p.y() && side > 0)
            ++winding;
        else if (a.y() > p.y() && b.y() <= p.y() && side < 0)
            --winding;
    }
    return winding;
}

// Builds a QPolygonF from a brace list so the case tables can write their polygons inline.
QPolygonF Points(std::initializer_list<QPointF> points)
{
    return QPolygonF(QList<QPointF>(points));
}

// Equal winding numbers at every sample mean the clipped polygon fills the same pixels inside the
// rectangle under both odd-even and nonzero rules, including for reversed, doubly wound, enclosing
// and disjoint polygons.
TEST(MetafileGeometry, ClippedPolygonKeepsEveryWindingNumberInsideTheRectangle)
{
    struct Case {
        const char* name;
        QPolygonF polygon;
    };
    const Case cases[] = {
        {"triangle over two edges", Points({{-50, 20}, {80, -40}, {60, 90}})},
        {"star of five points, wound twice in its middle",
         Points({{50, -60}, {85, 160}, {-60, 20}, {160, 20}, {15, 160}})},
        {"square turning the other way round", Points({{20, 20}, {20, 140}, {140, 140}, {140, 20}})},
        {"astronomic triangle with an edge across the rectangle", Points({{-1e30, 50}, {1e30, 40}, {0, 1e30}})},
        {"surrounds the rectangle", Points({{-1e9, -1e9}, {1e9, -1e9}, {1e9, 1e9}, {-1e9, 1e9}})},
        {"beside the rectangle", Points({{200, 0}, {300, 0}, {300, 100}})},
    };
    for (const Case& c : cases) {
        const QPolygonF clipped = ClipPolygon(c.polygon, kRect);
        for (const QPointF& q : clipped) {
            EXPECT_GE(q.x(), kRect.left()) << c.name;
            EXPECT_LE(q.x(), kRect.right()) << c.name;
            EXPECT_GE(q.y(), kRect.top()) << c.name;
            EXPECT_LE(q.y(), kRect.bottom()) << c.name;
        }
        // Steps of 7 from 0.5 and 0.25 give 15 x 15 samples, all off the whole-number coordinates
        // where the cases' edges and the rectangle's sides lie.
        for (double y = 0.5; y < 100; y += 7)
            for (double x = 0.25; x < 100; x += 7)
                ASSERT_EQ(Winding(clipped, {x, y}), Winding(c.polygon, {x, y})) << c.name << " at " << x << "," << y;
    }
}

TEST(MetafileGeometry, CurvesOfAnySizeFlattenWithLinesThatFollowThemNearTheGuard)
{
    // From 1e30 up, the spacing between doubles near the radius is already far above the 0.5
    // tolerance, so those radii are checked only for bounded element count and absence of curves.
    for (double radius : {60.0, 1e6, 1e9, 1e30, 1e300}) {
        // A circle whose top touches y = 50 inside the guard.
        const QPointF centre(50, 50 + radius);
        QPainterPath circle;
        circle.addEllipse(centre, radius, radius);
        const QPainterPath flat = FlattenNear(circle, kRect, 0.25);
        // The same bound holds for a radius of 1e300, so the work done does not grow with the
        // curve's size.
        ASSERT_LT(flat.elementCount(), 5000) << radius;
        int near = 0;
        for (int i = 0; i < flat.elementCount(); ++i) {
            const QPainterPath::Element e = flat.elementAt(i);
            ASSERT_FALSE(e.isCurveTo()) << radius;
            // Only points inside the rectangle are held to the circle; the rest of the curve may
            // be replaced by anything coarse.
            if (radius <= 1e9 && kRect.contains(QPointF(e.x, e.y))) {
                ++near;
                EXPECT_NEAR(std::hypot(e.x - centre.x(), e.y - centre.y()), radius, 0.5) << radius;
            }
        }
        // With radius 60 and centre (50, 110), the arc from y = 50 down to the rectangle's bottom
        // at y = 100 is long, so more than 8 points must land inside.
        if (radius == 60.0) {
            EXPECT_GT(near, 8);  // the part inside is really flattened, not left as a chord
        }
    }
}

TEST(MetafileGeometry, OutlineIsCutIntoRunsThatKnowHowFarAlongTheyStart)
{
    // In at x = 0 (30 along), out at y = 100, back in at y = 100 and out at x = 100.
    QPainterPath zigzag(QPointF(-30, 50));
    zigzag.lineTo(50, 50);
    zigzag.lineTo(50, 150);
    zigzag.lineTo(70, 150);
    zigzag.lineTo(70, 50);
    zigzag.lineTo(130, 50);
    // A closed figure wholly inside stays one closed run.
    zigzag.moveTo(10, 10);
    zigzag.lineTo(20, 10);
    zigzag.lineTo(20, 20);
    zigzag.closeSubpath();

    // Offsets add up whole segment lengths: 80 for the first, 100 for the drop, 20 across, then 50
    // back up to y = 100, so the second run starts 250 along.
    const std::vector<StrokeRun> runs = ClipStroke(zigzag, kRect);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_DOUBLE_EQ(runs[0].offset, 30);
    EXPECT_EQ(runs[0].path.elementAt(0), QPointF(0, 50));
    EXPECT_EQ(runs[0].path.currentPosition(), QPointF(50, 100));
    EXPECT_DOUBLE_EQ(runs[1].offset, 30 + 50 + 50 + 50 + 20 + 50);
    EXPECT_EQ(runs[1].path.elementAt(0), QPointF(70, 100));
    EXPECT_EQ(runs[1].path.currentPosition(), QPointF(100, 50));
    // A new subpath restarts the length count at 0, and a closed figure's run ends at its own
    // start.
    EXPECT_DOUBLE_EQ(runs[2].offset, 0);
    EXPECT_EQ(runs[2].path.elementAt(0), QPointF(10, 10));
    EXPECT_EQ(runs[2].path.currentPosition(), QPointF(10, 10));
}

}  // namespace

// At (80, 80) the outer square and the added rectangle overlap without the reversed inner square,
// giving winding 2: inside for nonzero fill, outside for odd-even. At (65, 65) all three overlap,
// giving 3 crossings and winding 1, so both rules fill it.
TEST(MetafileGeometry, RegionOfAPathFollowsItsFillRule)
{
    // An outer square and an inner one turning the other way, and a square over both.
    QPainterPath path;
    path.addPolygon(Points({{10, 10}, {90, 10}, {90, 90}, {10, 90}}));
    path.closeSubpath();
    path.addPolygon(Points({{30, 30}, {30, 70}, {70, 70}, {70, 30}}));
    path.closeSubpath();
    path.addRect(60, 60, 35, 35);
    struct Case {
        Qt::FillRule rule;
        QPoint point;
        bool inside;
    };
    const Case cases[] = {
        {Qt::OddEvenFill, {20, 20}, true},  {Qt::OddEvenFill, {50, 50}, false}, {Qt::OddEvenFill, {65, 65}, true},
        {Qt::OddEvenFill, {80, 80}, false}, {Qt::OddEvenFill, {92, 92}, true},  {Qt::OddEvenFill, {5, 5}, false},
        {Qt::WindingFill, {20, 20}, true},  {Qt::WindingFill, {50, 50}, false}, {Qt::WindingFill, {65, 65}, true},
        {Qt::WindingFill, {80, 80}, true},  {Qt::WindingFill, {92, 92}, true},  {Qt::WindingFill, {5, 5}, false},
    };
    for (const Case& c : cases) {
        path.setFillRule(c.rule);
        const QRegion region = PathRegion(path, QRect(0, 0, 100, 100));
        EXPECT_EQ(region.contains(c.point), c.inside) << c.rule << " at " << c.point.x() << "," << c.point.y();
    }
    path.setFillRule(Qt::OddEvenFill);
    // The outer square spans 10 to 90 and the added rectangle 60 to 95, so their union's box is 85
    // wide from 10.
    EXPECT_EQ(PathRegion(path, QRect(0, 0, 100, 100)).boundingRect(), QRect(10, 10, 85, 85));
    // A clip rectangle away from the path yields no region at all.
    EXPECT_TRUE(PathRegion(path, QRect(200, 0, 50, 50)).isEmpty());
}
