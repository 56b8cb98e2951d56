// The two curved and slanted shapes the region effects are built from, rounded rectangles and
// polygons. Both are computed row by row as runs, and only for the rows inside the frame, so a
// shape many times larger than the picture costs no more than one that fits.

#include "effects/Effects.h"
#include "effects/Region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vantoric {

namespace {

// Exact products of coordinates: squared ellipse terms of rectangles several times a picture's
// size overflow 64 bits.
using Wide = __int128;

// Floor and ceiling of n / d for d > 0, also for negative n.
int64_t FloorDiv(Wide n, Wide d)
{
    Wide q = n / d;
    if (n % d != 0 && n < 0)
        --q;
    return int64_t(q);
}

int64_t CeilDiv(Wide n, Wide d)
{
    return -FloorDiv(-n, d);
}

// The rounded corners, measured in half pixels so that pixel centres have integer coordinates.
// A corner ellipse of width w and height h (in pixels) has semi-axes w and h half pixels. A pixel
// whose centre lies dx half pixels across and dy half pixels up or down from its corner ellipse's
// centre belongs to the shape when dx^2 h^2 + dy^2 w^2 <= w^2 h^2: centres inside the ellipse or
// on it are in.
class TCorner {
public:
    TCorner(int w, int h) : w_(w), h_(h) {}

    // How many pixels the row k rows in from the top or bottom edge loses at each end (0 for the
    // rows between the corners).
    int64_t Inset(int64_t k) const
    {
        const Wide dy = Wide(h_) - (2 * Wide(k) + 1);
        if (dy <= 0)
            return 0;
        // The widest allowed dx: the largest m with m^2 h^2 <= w^2 (h^2 - dy^2), first estimated
        // in floating point, then settled exactly.
        const Wide bound = Wide(w_) * w_ * (Wide(h_) * h_ - dy * dy);
        const double ratio = double(dy) / h_;
        Wide m = Wide(std::floor(w_ * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))));
        while (m > 0 && m * m * h_ * h_ > bound)
            --m;
        while ((m + 1) * (m + 1) * h_ * h_ <= bound)
            ++m;
        // Column j from the edge has its centre w - (2j + 1) half pixels outside the ellipse's
        // centre (a column past the centre counts as 0): the first column with that at most m.
        return std::max<int64_t>(0, CeilDiv(Wide(w_) - 1 - m, 2));
    }

private:
    int w_;
    int h_;
};

}  // namespace

// The rectangle is taken as given: a reversed one (Left > Right or Top > Bottom) is empty, as in
// every other rectangle of the effects. A corner of width or height 0 (or below) leaves the
// plain rectangle; one larger than the rectangle is cut to its size.
TRegion RoundRectRegion(int width, int height, const ERect& r, int w, int h)
{
    TRegion region(width, height);
    const int64_t rectWidth = int64_t(r.Right) - r.Left, rectHeight = int64_t(r.Bottom) - r.Top;
    if (rectWidth <= 0 || rectHeight <= 0)
        return region;
    if (w <= 0 || h <= 0) {
        region.AddRect(r);
        return region;
    }
    const TCorner corner(int(std::min<int64_t>(w, rectWidth)), int(std::min<int64_t>(h, rectHeight)));
    const int top = std::max(r.Top, 0), bottom = std::min(r.Bottom, region.Height());
    for (int y = top; y < bottom; ++y) {
        // Rows are measured from the nearer edge and columns from both ends alike, so the shape is
        // symmetric about both of its axes.
        const int64_t inset = corner.Inset(std::min(int64_t(y) - r.Top, int64_t(r.Bottom) - 1 - y));
        const int64_t left = r.Left + inset, right = r.Right - inset;
        if (left < right)
            region.AddSpan(y, int(std::clamp<int64_t>(left, 0, width)), int(std::clamp<int64_t>(right, 0, width)));
    }
    return region;
}

// Each row y is cut at the height of its pixel centres, y + 0.5, which no corner can lie on (they
// have integer coordinates), so every non-horizontal edge either crosses the row once or not at
// all. A pixel belongs to the run between two crossings when its centre lies at or right of the
// left crossing and left of the right one. The crossing's pixel boundary is computed exactly from
// the edge alone, whichever way it runs, so two polygons that share an edge split its pixels
// between them: none is covered twice and none is lost.
TRegion PolygonRegion(int width, int height, std::span<const QPoint> points)
{
    TRegion region(width, height);
    const size_t n = points.size();
    if (n < 3)
        return region;

    // The edges that are not horizontal, from their upper to their lower end, with the winding
    // they add when crossed.
    struct TEdge {
        int64_t x0, y0, x1, y1;
        int winding;
    };
    std::vector<TEdge> edges;
    edges.reserve(n);
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (size_t i = 0; i < n; ++i) {
        const QPoint a = points[i], b = points[(i + 1) % n];
        if (a.y() == b.y())
            continue;
        if (a.y() < b.y())
            edges.push_back({a.x(), a.y(), b.x(), b.y(), 1});
        else
            edges.push_back({b.x(), b.y(), a.x(), a.y(), -1});
        top = std::min<int64_t>(top, std::min(a.y(), b.y()));
        bottom = std::max<int64_t>(bottom, std::max(a.y(), b.y()));
    }
    if (edges.empty())
        return region;

    struct TCrossing {
        int x;  // the first pixel whose centre lies at or right of the crossing, kept within the frame
        int winding;
    };
    std::vector<TCrossing> crossings;
    crossings.reserve(edges.size());
    const int firstRow = int(std::max<int64_t>(top, 0)), endRow = int(std::min<int64_t>(bottom, height));
    for (int y = firstRow; y < endRow; ++y) {
        crossings.clear();
        for (const TEdge& e : edges) {
            if (y < e.y0 || y >= e.y1)
                continue;
            // The crossing lies at x0 + (y + 0.5 - y0) (x1 - x0) / (y1 - y0); the first pixel at or
            // right of it is the ceiling of that minus one half.
            const Wide dy = e.y1 - e.y0;
            const Wide numerator = 2 * Wide(e.x0) * dy + (2 * Wide(y) + 1 - 2 * Wide(e.y0)) * (e.x1 - e.x0) - dy;
            const int64_t x = CeilDiv(numerator, 2 * dy);
            crossings.push_back({int(std::clamp<int64_t>(x, 0, width)), e.winding});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const TCrossing& a, const TCrossing& b) { return a.x < b.x; });
        int winding = 0, start = 0;
        for (const TCrossing& c : crossings) {
            const int before = winding;
            winding += c.winding;
            if (before == 0 && winding != 0)
                start = c.x;
            else if (before != 0 && winding == 0)
                region.AddSpan(y, start, c.x);
        }
    }
    return region;
}

}  // namespace vantoric
