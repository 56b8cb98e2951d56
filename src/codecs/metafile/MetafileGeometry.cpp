#include "codecs/metafile/MetafileGeometry.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantoric::metafile {

namespace {

// Halving a curve 100 times takes a piece of the largest finite size down to a few units only for
// sizes far beyond anything drawable; the budget bounds the lines one path may turn into.
constexpr int kMaxDepth = 100;
constexpr int kMaxSegments = 1 << 18;

// a + t (b - a), written so that it cannot overflow for t in [0, 1].
QPointF Mix(QPointF a, QPointF b, double t)
{
    return QPointF(a.x() * (1 - t) + b.x() * t, a.y() * (1 - t) + b.y() * t);
}

class Flattener {
public:
    Flattener(QPainterPath& out, const QRectF& guard, double tolerance)
        : out_(out), guard_(guard), limit_(16 * tolerance * tolerance)
    {
    }

    void Cubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3, int depth)
    {
        if (depth == 0 || budget_ <= 0 || !Near(p0, p1, p2, p3) || Straight(p0, p1, p2, p3)) {
            out_.lineTo(p3);
            --budget_;
            return;
        }
        // de Casteljau at t = 1/2.
        const QPointF a = Mix(p0, p1, 0.5), b = Mix(p1, p2, 0.5), c = Mix(p2, p3, 0.5);
        const QPointF d = Mix(a, b, 0.5), e = Mix(b, c, 0.5);
        const QPointF m = Mix(d, e, 0.5);
        Cubic(p0, a, d, m, depth - 1);
        Cubic(m, e, c, p3, depth - 1);
    }

private:
    // Whether the hull of the four points meets the guard.
    bool Near(QPointF p0, QPointF p1, QPointF p2, QPointF p3) const
    {
        const double left = std::min({p0.x(), p1.x(), p2.x(), p3.x()});
        const double right = std::max({p0.x(), p1.x(), p2.x(), p3.x()});
        const double top = std::min({p0.y(), p1.y(), p2.y(), p3.y()});
        const double bottom = std::max({p0.y(), p1.y(), p2.y(), p3.y()});
        return right >= guard_.left() && left <= guard_.right() && bottom >= guard_.top() && top <= guard_.bottom();
    }

    // The curve keeps within tolerance of its chord (the control points' distance from the chord's
    // thirds bounds it).
    bool Straight(QPointF p0, QPointF p1, QPointF p2, QPointF p3) const
    {
        const double ux = 3 * p1.x() - 2 * p0.x() - p3.x(), uy = 3 * p1.y() - 2 * p0.y() - p3.y();
        const double vx = 3 * p2.x() - p0.x() - 2 * p3.x(), vy = 3 * p2.y() - p0.y() - 2 * p3.y();
        return std::max(ux * ux, vx * vx) + std::max(uy * uy, vy * vy) <= limit_;
    }

    QPainterPath& out_;
    QRectF guard_;
    double limit_;
    int budget_ = kMaxSegments;
};

template <class Inside, class Cross>
QPolygonF ClipEdge(const QPolygonF& in, Inside inside, Cross cross)
{
    QPolygonF out;
    if (in.isEmpty())
        return out;
    out.reserve(in.size() + 4);
    QPointF previous = in.last();
    bool previousIn = inside(previous);
    for (const QPointF& p : in) {
        const bool pIn = inside(p);
        if (pIn != previousIn)
            out << cross(previous, p);
        if (pIn)
            out << p;
        previous = p;
        previousIn = pIn;
    }
    return out;
}

// The point of a-b where x (or y, with swapped) equals edge.
QPointF CrossX(QPointF a, QPointF b, double edge)
{
    const double t = (edge - a.x()) / (b.x() - a.x());
    return QPointF(edge, Mix(a, b, std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0).y());
}

QPointF CrossY(QPointF a, QPointF b, double edge)
{
    const double t = (edge - a.y()) / (b.y() - a.y());
    return QPointF(Mix(a, b, std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0).x(), edge);
}

// The parameter range [t0, t1] of a-b inside rect (Liang-Barsky); false when none is.
bool ClipSegment(QPointF a, QPointF b, const QRectF& rect, double& t0, double& t1)
{
    t0 = 0;
    t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(), rect.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (!std::isfinite(r))
            return false;
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    return true;
}

// Calls f(points) for each figure of a path of lines.
template <class F>
void ForEachFigure(const QPainterPath& flat, F f)
{
    QPolygonF figure;
    for (int i = 0; i < flat.elementCount(); ++i) {
        const QPainterPath::Element e = flat.elementAt(i);
        if (e.isMoveTo() && !figure.isEmpty()) {
            f(figure);
            figure.clear();
        }
        figure << QPointF(e.x, e.y);
    }
    if (!figure.isEmpty())
        f(figure);
}

}  // namespace

double OutlineLength(const QPainterPath& path)
{
    double length = 0;
    for (int i = 1; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo())
            continue;
        const QPainterPath::Element p = path.elementAt(i - 1);
        length += std::hypot(e.x - p.x, e.y - p.y);
    }
    return length;
}

QPainterPath FlattenNear(const QPainterPath& path, const QRectF& guard, double tolerance)
{
    QPainterPath out;
    out.setFillRule(path.fillRule());
    Flattener flattener(out, guard, tolerance);
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            out.moveTo(e);
        } else if (e.isLineTo()) {
            out.lineTo(e);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPointF p0 = out.currentPosition();
            const QPointF p1 = e, p2 = path.elementAt(i + 1), p3 = path.elementAt(i + 2);
            flattener.Cubic(p0, p1, p2, p3, kMaxDepth);
            i += 2;
        }
    }
    return out;
}

QPolygonF ClipPolygon(const QPolygonF& polygon, const QRectF& rect)
{
    const double l = rect.left(), r = rect.right(), t = rect.top(), b = rect.bottom();
    QPolygonF p = ClipEdge(polygon, [&](QPointF q) { return q.x() >= l; }, [&](QPointF a, QPointF c) { return CrossX(a, c, l); });
    p = ClipEdge(p, [&](QPointF q) { return q.x() <= r; }, [&](QPointF a, QPointF c) { return CrossX(a, c, r); });
    // Mixing two x within [l, r] can land an ulp outside.
    auto crossY = [&](QPointF a, QPointF c, double edge) {
        const QPointF q = CrossY(a, c, edge);
        return QPointF(std::clamp(q.x(), l, r), q.y());
    };
    p = ClipEdge(p, [&](QPointF q) { return q.y() >= t; }, [&](QPointF a, QPointF c) { return crossY(a, c, t); });
    return ClipEdge(p, [&](QPointF q) { return q.y() <= b; }, [&](QPointF a, QPointF c) { return crossY(a, c, b); });
}

QPainterPath ClipFill(const QPainterPath& flat, const QRectF& rect)
{
    QPainterPath out;
    out.setFillRule(flat.fillRule());
    ForEachFigure(flat, [&](const QPolygonF& figure) {
        const QPolygonF clipped = ClipPolygon(figure, rect);
        if (clipped.size() >= 3) {
            out.addPolygon(clipped);
            out.closeSubpath();
        }
    });
    return out;
}

QRegion PathRegion(const QPainterPath& path, const QRect& boxIn)
{
    const QRect box = boxIn & path.controlPointRect().toAlignedRect();
    if (box.isEmpty())
        return {};
    QImage mask(box.size(), QImage::Format_Grayscale8);
    if (mask.isNull())
        return {};
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.translate(-box.topLeft());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(path);
    }
    // One band per run of equal rows, its spans side by side: the sorted, banded form QRegion keeps.
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> spans, previous;
    int bandTop = 0;
    auto flush = [&](int bottom) {
        for (const auto& [x, w] : previous)
            rects.emplace_back(box.left() + x, box.top() + bandTop, w, bottom - bandTop);
    };
    for (int y = 0; y < box.height(); ++y) {
        const uchar* row = mask.constScanLine(y);
        spans.clear();
        for (int x = 0; x < box.width();) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < box.width() && row[x])
                ++x;
            spans.emplace_back(start, x - start);
        }
        if (spans != previous) {
            flush(y);
            previous.swap(spans);
            bandTop = y;
        }
    }
    flush(box.height());
    QRegion region;
    if (!rects.empty())
        region.setRects(rects.data(), int(rects.size()));
    return region;
}

std::vector<StrokeRun> ClipStroke(const QPainterPath& flat, const QRectF& rect)
{
    std::vector<StrokeRun> runs;
    ForEachFigure(flat, [&](const QPolygonF& figure) {
        if (rect.contains(figure.boundingRect())) {
            QPainterPath whole;
            whole.addPolygon(figure);  // a closed figure ends on its start, which keeps it closed
            runs.push_back({whole, 0});
            return;
        }
        double along = 0;  // the outline's length before the current segment
        bool open = false;  // whether the last run goes on at the current segment's start
        for (qsizetype i = 1; i < figure.size(); ++i) {
            const QPointF a = figure[i - 1], b = figure[i];
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            double t0, t1;
            if (ClipSegment(a, b, rect, t0, t1)) {
                if (!open || t0 > 0) {
                    runs.push_back({QPainterPath(Mix(a, b, t0)), along + t0 * length});
                }
                runs.back().path.lineTo(Mix(a, b, t1));
                open = t1 >= 1;
            } else {
                open = false;
            }
            along += length;
        }
    });
    return runs;
}

}  // namespace vantoric::metafile
