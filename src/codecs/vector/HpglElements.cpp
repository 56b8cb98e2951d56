/*
 * Draws the elements of an HP-GL plot and keeps their bounds. TElementList::Add gives each element
 * the list's current attributes and widens the list's bounds by the element's own.
 * TElementList::Draw derives one scale from those bounds and builds a TDrawContext that every
 * element shares during the replay. It skips elements whose padded box misses the visible area and
 * draws the rest in order. Polygons leave their brush style in the context for later fills, and
 * windows change the painter's clip for what follows, so the replay saves and restores the painter
 * around the whole run.
 */
#include "codecs/vector/HpglElements.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantoric::hpgl {

namespace {

Qt::PenStyle PenStyleOf(TLineStyle style)
{
    switch (style) {
    case TLineStyle::Dotted:
        return Qt::DotLine;
    case TLineStyle::Dashed:
        return Qt::DashLine;
    case TLineStyle::DashDot:
        return Qt::DashDotLine;
    case TLineStyle::DashDotDot:
        return Qt::DashDotDotLine;
    case TLineStyle::Solid:
        break;
    }
    // Solid, and any value outside the enumeration, ends here as a solid line.
    return Qt::SolidLine;
}

// The brush style of a fill; hatches at an angle other than the four and the user's pattern keep the
// style in force.
Qt::BrushStyle BrushStyleOf(const TElemAttributes& a, Qt::BrushStyle kept)
{
    switch (a.FillKind) {
    case TFillKind::Solid:
    case TFillKind::Shading:
        return Qt::SolidPattern;
    case TFillKind::Hatch:
        switch (a.FillParameter) {
        case 0:
            return Qt::HorPattern;
        case 45:
            return Qt::BDiagPattern;
        case 90:
            return Qt::VerPattern;
        case 135:
            return Qt::FDiagPattern;
        default:
            return kept;
        }
    case TFillKind::CrossHatch:
        // Cross-hatch at angle 0 gives the upright cross; every other angle gives the diagonal
        // cross.
        return a.FillParameter == 0 ? Qt::CrossPattern : Qt::DiagCrossPattern;
    case TFillKind::User:
        break;
    }
    return kept;
}

QPen PenOf(const TDrawContext& dc, const TElemAttributes& a)
{
    const Qt::PenStyle style = PenStyleOf(a.LineStyle);
    // Round ends join the segments of wide lines; dashes and dots keep their own length.
    return QPen(QColor::fromRgb(a.PenColor), dc.PenWidth(a), style, style == Qt::SolidLine ? Qt::RoundCap : Qt::FlatCap,
                Qt::RoundJoin);
}

// The points on the canvas, each pixel once in a row: a dense plot drawn small passes far fewer points
// to the painter. A polyline that shrinks to one point keeps two, so it still shows as a dot.
QPolygon MapAll(const TViewTransform& view, const THpNodeList& points)
{
    QPolygon out;
    out.reserve(qsizetype(points.size()));
    for (const QPoint& p : points) {
        const QPoint q = view.Map(p);
        // Only a point equal to the one just kept is dropped; a point revisited later is kept
        // again.
        if (out.isEmpty() || out.constLast() != q)
            out << q;
    }
    if (out.size() == 1)
        out << out.constFirst();
    return out;
}

// The part of the canvas a replay can reach, in the painter's coordinates.
QRect ReachableArea(const QPainter& canvas)
{
    // With no device or no invertible transform, a square reaching 2^29 each way from the origin
    // stands for no limit; its width still fits in an int.
    QRect area(QPoint(-(1 << 29), -(1 << 29)), QPoint(1 << 29, 1 << 29));
    if (const QPaintDevice* device = canvas.device()) {
        bool invertible = false;
        // The combined transform maps logical to device coordinates, so its inverse brings the
        // device rectangle back into the coordinates the elements are drawn in.
        const QTransform toLogical = canvas.combinedTransform().inverted(&invertible);
        if (invertible)
            area = toLogical.mapRect(QRect(0, 0, device->width(), device->height()));
    }
    // The clip bounding rect is already in logical coordinates; toAlignedRect rounds it outward to
    // whole pixels.
    if (canvas.hasClipping())
        area &= canvas.clipBoundingRect().toAlignedRect();
    return area;
}

}  // namespace

void TPlotBounds::Include(QPoint p)
{
    // The first point sets all four edges, so the zero defaults never pull the box toward the
    // origin.
    if (!Valid) {
        MinX = MaxX = p.x();
        MinY = MaxY = p.y();
        Valid = true;
        return;
    }
    MinX = std::min(MinX, p.x());
    MaxX = std::max(MaxX, p.x());
    MinY = std::min(MinY, p.y());
    MaxY = std::max(MaxY, p.y());
}

void TPlotBounds::Include(const TPlotBounds& other)
{
    // A box holding no points adds nothing; otherwise its two opposite corners widen this box
    // enough to cover it.
    if (!other.Valid)
        return;
    Include(QPoint(other.MinX, other.MinY));
    Include(QPoint(other.MaxX, other.MaxY));
}

QPoint TViewTransform::Map(QPoint p) const
{
    // For example, ScaleX 0.5, OffsetX 10 and x 3 give 11.5, which lround takes away from zero to
    // 12.
    return QPoint(int(std::lround(OffsetX + p.x() * ScaleX)), int(std::lround(OffsetY + p.y() * ScaleY)));
}

QPointF TViewTransform::MapF(QPoint p) const
{
    return QPointF(OffsetX + p.x() * ScaleX, OffsetY + p.y() * ScaleY);
}

int TDrawContext::PenWidth(const TElemAttributes& attributes) const
{
    // With real width off, every element gets the same fixed width in pixels.
    if (!Settings.RealWidth)
        return Settings.LineWidth;
    // A pen's width in millimetres is 40 plotter units each, drawn at the scale of the plot, so a wide pen
    // grows with the view as its lines do.
    const double pixels = attributes.PenWidth * kPlotterUnitsPerMm * Scale;
    // For example, a 0.35 mm pen is 14 plotter units, which at a scale of 0.1 is 1.4 and rounds to
    // 1. The width is kept between 1 and 65536, and a non-finite product gives 1.
    return std::isfinite(pixels) ? int(std::clamp<double>(std::lround(pixels), 1, 1 << 16)) : 1;
}

TCustomElem::TCustomElem(THpNodeList points) : points_(std::move(points))
{
    // An element made with no points keeps invalid bounds, and the list's replay then skips it.
    for (const QPoint& p : points_)
        bounds_.Include(p);
}

void TPolyline::Draw(TDrawContext& dc) const
{
    dc.Canvas.setPen(PenOf(dc, attributes_));
    // This clears the brush that an earlier polygon left on the shared painter.
    dc.Canvas.setBrush(Qt::NoBrush);
    dc.Canvas.drawPolyline(MapAll(dc.View, points_));
}

void TPolygon::Draw(TDrawContext& dc) const
{
    // The resolved style is written back to the context, so a later hatch at an unlisted angle or
    // a user fill repeats the last style drawn.
    const Qt::BrushStyle style = BrushStyleOf(attributes_, Qt::BrushStyle(dc.BrushStyle));
    dc.BrushStyle = style;
    const QBrush brush(QColor::fromRgb(FillColor(attributes_)), style);
    const QPolygon polygon = MapAll(dc.View, points_);
    QPainter& canvas = dc.Canvas;

    const QRect box = polygon.boundingRect();
    // A box of 2 pixels or less in either direction skips the off-screen path and is filled
    // straight onto the canvas.
    if (attributes_.Merge && box.width() > 2 && box.height() > 2) {
        // Filled apart over the paper and laid on the canvas with the paper left out, so the
        // fill's gaps show what is below.
        const QRect area = box & ReachableArea(canvas);
        if (area.isEmpty())
            return;
        // The paper colour is forced opaque so that it compares equal to the untouched pixels of
        // the ARGB32 layer.
        const QRgb paper = dc.Settings.PaperColor | 0xFF000000u;
        QImage layer(area.size(), QImage::Format_ARGB32);
        layer.fill(paper);
        {
            QPainter p(&layer);
            // The polygon is in canvas coordinates; this shift puts the area's top-left corner at
            // the layer's origin.
            p.translate(-area.topLeft());
            p.setPen(Qt::NoPen);
            p.setBrush(brush);
            p.drawPolygon(polygon, Qt::OddEvenFill);
        }
        // Every pixel still exactly the paper colour becomes fully transparent, so a fill in the
        // paper colour leaves nothing on the canvas.
        for (int y = 0; y < layer.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
            for (int x = 0; x < layer.width(); ++x)
                if (row[x] == paper)
                    row[x] = 0;
        }
        canvas.drawImage(area.topLeft(), layer);
        return;
    }
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(brush);
    canvas.drawPolygon(polygon, Qt::OddEvenFill);
}

TArc::TArc(QPoint centre, int radius, QPoint start, QPoint end)
    : TCustomElem({QPoint(centre.x() - radius, centre.y() - radius), QPoint(centre.x() + radius, centre.y() + radius),
                   start, end}),
      centre_(centre),
      radius_(radius)
{
    // Only the circle's box counts: start and end lie on the circle.
    bounds_ = {};
    bounds_.Include(points_[0]);
    bounds_.Include(points_[1]);
}

void TArc::Draw(TDrawContext& dc) const
{
    // The radius is scaled by dc.Scale, which the list's replay sets equal to the view's x scale.
    const QPointF c = dc.View.MapF(centre_);
    const double r = radius_ * dc.Scale;
    const QPointF s = dc.View.MapF(Start()), e = dc.View.MapF(End());
    // Angles as the canvas shows them, counter-clockwise from three o'clock.
    const double toDegrees = 180 / std::numbers::pi;
    // Canvas y grows downward, so c.y - s.y makes the angle grow counter-clockwise as the canvas
    // shows it.
    const double a0 = std::atan2(c.y() - s.y(), s.x() - c.x()) * toDegrees;
    const double a1 = std::atan2(c.y() - e.y(), e.x() - c.x()) * toDegrees;
    // Adding 720 keeps the difference positive before fmod. For example, a0 350 and a1 10 give
    // fmod(380, 360) = 20 degrees.
    double span = std::fmod(a1 - a0 + 720, 360);
    // Equal points, or two points in the same direction, draw the whole circle rather than
    // nothing.
    if (Start() == End() || span == 0)
        span = 360;
    dc.Canvas.setPen(PenOf(dc, attributes_));
    dc.Canvas.setBrush(Qt::NoBrush);
    // Qt takes arc angles in sixteenths of a degree.
    dc.Canvas.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), int(std::lround(a0 * 16)),
                      int(std::lround(span * 16)));
}

TWindow::TWindow(QPoint corner1, QPoint corner2) : TCustomElem({corner1, corner2}) {}

void TWindow::Draw(TDrawContext& dc) const
{
    const QPoint a = dc.View.Map(points_[0]), b = dc.View.Map(points_[1]);
    // The corners are sorted on each axis because the view flips y, so a mapped top-left corner
    // can land below or right of the other corner.
    const QRect window(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                       QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    // Each window replaces the previous one rather than nesting inside it; intersecting with the
    // outer clip keeps drawing inside what the caller allowed.
    if (dc.OuterClipping)
        dc.Canvas.setClipRegion(dc.OuterClip.intersected(window));
    else
        dc.Canvas.setClipRect(window);
}

void TFullWindow::Draw(TDrawContext& dc) const
{
    if (dc.OuterClipping)
        dc.Canvas.setClipRegion(dc.OuterClip);
    else
        dc.Canvas.setClipping(false);
}

THpImage::THpImage(QPoint topLeft, QPoint bottomRight, int width, int height, QByteArray rows)
    : TCustomElem({topLeft, bottomRight}), width_(width), height_(height), rows_(std::move(rows))
{
}

bool THpImage::Ink(int x, int y) const
{
    // For example, width 10 gives 2 bytes per row, and pixel (9, 1) is byte 3 tested with mask
    // 0x40.
    const qsizetype rowBytes = (width_ + 7) / 8;
    const qsizetype at = y * rowBytes + x / 8;
    // A pixel past the end of the data reads as paper.
    return at < rows_.size() && (uint8_t(rows_[at]) & (0x80 >> (x % 8))) != 0;
}

void THpImage::Draw(TDrawContext& dc) const
{
    if (width_ <= 0 || height_ <= 0)
        return;
    // Bits set are ink (index 1), clear bits paper; one row of the picture is rowBytes bytes.
    QImage picture(width_, height_, QImage::Format_Mono);
    // Index 0 is the opaque paper colour and index 1 is black, matching clear and set bits.
    picture.setColorTable({dc.Settings.PaperColor | 0xFF000000u, qRgb(0, 0, 0)});
    const qsizetype rowBytes = (width_ + 7) / 8;
    for (int y = 0; y < height_; ++y) {
        uchar* line = picture.scanLine(y);
        const qsizetype at = y * rowBytes;
        // When the data runs short, the missing bytes of a row are zeroed, so those pixels show
        // paper.
        const qsizetype n = std::clamp<qsizetype>(rows_.size() - at, 0, rowBytes);
        std::copy_n(rows_.constData() + at, n, line);
        std::fill(line + n, line + rowBytes, uchar(0));
    }
    const QPointF a = dc.View.MapF(points_[0]), b = dc.View.MapF(points_[1]);
    // The rectangle is normalized because mapping flips y and can swap the corners' order.
    const QRectF target = QRectF(a, b).normalized();
    const QPainter::CompositionMode mode = dc.Canvas.compositionMode();
    // ANDing with the destination lets black ink clear the pixel, while white paper leaves the
    // canvas unchanged. The previous composition mode is put back afterwards.
    dc.Canvas.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    dc.Canvas.drawImage(target, picture);
    dc.Canvas.setCompositionMode(mode);
}

void TElementList::Clear()
{
    elements_.clear();
    bounds_ = {};
    points_ = 0;
    // The current attributes return to their defaults; BackgroundColor is kept.
    Current = {};
}

TCustomElem& TElementList::Add(std::unique_ptr<TCustomElem> element)
{
    // Any attributes set on the element before it is added are overwritten here.
    element->SetAttributes(Current);
    bounds_.Include(element->Bounds());
    points_ += element->Points().size();
    elements_.push_back(std::move(element));
    return *elements_.back();
}

TViewTransform TElementList::Draw(QPainter& canvas, const QRect& rect, const TDrawSettings& settings) const
{
    if (elements_.empty() || !bounds_.Valid || rect.isEmpty())
        return {};
    // The spans are taken in double so that subtracting extreme coordinates cannot overflow an
    // int.
    const double width = double(bounds_.MaxX) - bounds_.MinX, height = double(bounds_.MaxY) - bounds_.MinY;
    if (width <= 0 || height <= 0)
        return {};
    // The view is rect less its right column and bottom row.
    const int left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    // For example, a rect at (0,0) of 101 x 51 gives right 100 and bottom 50. Bounds of 1000 x 200
    // units then give s = min(0.1, 0.25) = 0.1.
    const double s = std::min((right - left) / width, (bottom - top) / height);
    // MinX lands on left and MinY on bottom; the y offset adds MinY * s because ScaleY is -s.
    const TViewTransform view{s, -s, left - bounds_.MinX * s, bottom + bounds_.MinY * s};

    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    TDrawContext dc(canvas, view, settings, s);
    // The canvas's clip is taken before any window runs, so windows and full windows can fall back
    // to it.
    dc.OuterClipping = canvas.hasClipping();
    if (dc.OuterClipping)
        dc.OuterClip = canvas.clipRegion();
    const QRect visible = QRect(QPoint(left, top), QPoint(right, bottom)) & ReachableArea(canvas);

    for (const auto& element : elements_) {
        // The abort flag is read before each element, so a replay in progress stops between
        // elements.
        if (settings.Aborted && *settings.Aborted)
            break;
        const TElemKind kind = element->Kind();
        // Windows are never culled, because they change the clip for every element that follows.
        if (kind != TElemKind::Window && kind != TElemKind::FullWindow) {
            const TPlotBounds& b = element->Bounds();
            if (!b.Valid)
                continue;
            const int margin = dc.PenWidth(element->Attributes());
            // Because y flips, MinX,MaxY maps to the top-left corner on the canvas. The box is
            // padded by the pen width so that wide lines just outside the view still draw.
            const QRect box = QRect(view.Map(QPoint(b.MinX, b.MaxY)), view.Map(QPoint(b.MaxX, b.MinY)))
                                  .adjusted(-margin, -margin, margin, margin);
            if (!box.intersects(visible))
                continue;
        }
        element->Draw(dc);
    }
    canvas.restore();
    return view;
}

QRgb FillColor(const TElemAttributes& attributes)
{
    const QRgb c = attributes.PenColor;
    if (attributes.FillKind != TFillKind::Shading)
        return c;
    // For example, a level of 30 lightens by 70 * 2.55 = 178.5, rounded to 179, so a red of 100
    // clamps to 255.
    const int lighten = int(std::lround((100 - attributes.FillParameter) * 2.55));
    const auto channel = [lighten](int v) { return std::clamp(v + lighten, 0, 255); };
    return qRgb(channel(qRed(c)), channel(qGreen(c)), channel(qBlue(c)));
}

}  // namespace vantoric::hpgl
