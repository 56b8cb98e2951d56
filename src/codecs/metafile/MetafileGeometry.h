#pragma once
// Geometry cut down to what can show on a canvas. A metafile may name coordinates, arcs and pens of
// any size, and QPainter's flattening, stroking and dashing take time in proportion to the size of
// what they are given, not to what lands on the canvas. The context hands QPainter a path that
// reaches far beyond the canvas only after flattening it where it comes near the canvas and clipping
// it to a band around it, so that drawing costs what the canvas shows.

#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QRegion>

#include <vector>

namespace vantoric::metafile {

// The length of the path's control polygon: an upper bound of its length, found in one pass.
// (QPainterPath::length() halves each curve until its pieces are straight to a hundredth of a unit,
// which for a curve of astronomic size does not end.)
double OutlineLength(const QPainterPath& path);

// The path with lines only: each curve is split where it comes within guard until its pieces are
// straight to within tolerance, and any piece wholly outside guard becomes its chord. A chord lies
// inside the hull of its piece, so it stays outside guard as well, and neither the fill nor the
// stroke of the path changes inside guard. The work is bounded whatever the curves' size.
QPainterPath FlattenNear(const QPainterPath& path, const QRectF& guard, double tolerance);

// A polygon clipped to rect (Sutherland-Hodgman). The polygon is taken as closed; the winding number
// of every point inside rect stays as it was, so either fill rule fills the same points there.
QPolygonF ClipPolygon(const QPolygonF& polygon, const QRectF& rect);

// The fill of a path of lines (as FlattenNear gives) within rect: each figure clipped to rect.
QPainterPath ClipFill(const QPainterPath& flat, const QRectF& rect);

// The pixels within box that a path fills, by its fill rule, as a region. Scan conversion costs what
// box holds, however many figures the path has.
QRegion PathRegion(const QPainterPath& path, const QRect& box);

// The outline of a path of lines cut into the runs that lie within rect. Figures wholly inside stay
// as they are, closed ones closed. offset is the length of the outline before the run begins, so that
// a dash pattern can continue where it was.
struct StrokeRun {
    QPainterPath path;
    double offset = 0;
};
std::vector<StrokeRun> ClipStroke(const QPainterPath& flat, const QRectF& rect);

}  // namespace vantoric::metafile
