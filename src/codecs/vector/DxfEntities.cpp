/*
 * Implements the DXF drawing model: 4 x 4 row-vector matrices, the mapping of world points to
 * clamped pixels, and how each entity draws itself and widens the extents. DrawOn joins an
 * entity's own transform with the canvas's context and then calls the virtual Draw. Blocks and
 * inserts recurse through DrawNested, which shares the canvas's depth and budget over the whole
 * draw. Extents take a parallel path through Extend, with a budget and depth passed as arguments.
 * DXF_Object finds layers and blocks by case-insensitive name, merges drawings and looks up every
 * insert's block again after a merge.
 */
#include "codecs/vector/DxfEntities.h"

#include "platform/Errors.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantoric {

namespace {

// Pixel coordinates stay within this range: far beyond any canvas, and safe to round into an int.
constexpr double kPixelLimit = 1e9;

double ClampPixel(double v)
{
    // A NaN would turn into an undefined int when rounded, so it becomes 0; infinities clamp to
    // the limit like any other large value.
    if (std::isnan(v))
        return 0;
    return std::clamp(v, -kPixelLimit, kPixelLimit);
}

TDxfPoint Cross(const TDxfPoint& a, const TDxfPoint& b)
{
    // The right-handed cross product a x b, used by the arbitrary axis rule in OfExtrusion.
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

TDxfPoint Normalised(const TDxfPoint& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero, NaN or infinite length returns v unchanged rather than dividing; NormalisedExtrusion
    // then catches the unusable result.
    if (!(length > 0) || !std::isfinite(length))
        return v;
    return {v.x / length, v.y / length, v.z / length};
}

// The transformation an entity's points go through: its own, then the inserts around it.
const TDxfMatrix* Combined(const TDxfMatrix* own, const TDxfMatrix* context, TDxfMatrix& storage)
{
    // No product is needed when only one side exists, so the caller's storage stays untouched.
    if (!own)
        return context;
    if (!context)
        return own;
    // With row vectors p * own * context, own applies first. The returned pointer may point into
    // storage, so the caller must keep storage alive while it uses the result.
    storage = own->Then(*context);
    return &storage;
}

QPolygon MapAll(const TDxfCanvas& canvas, const std::vector<TDxfPoint>& points, const TDxfMatrix* m)
{
    QPolygon polygon;
    polygon.reserve(qsizetype(points.size()));
    for (const TDxfPoint& p : points)
        polygon.append(canvas.Map(p, m));
    return polygon;
}

// The degrees of a direction on the canvas, counter-clockwise as the eye sees it (pixel y grows
// downwards), measured on the unit circle that the box of radii rx, ry stretches.
double CanvasAngle(QPointF from, QPointF to, double rx, double ry)
{
    // Dividing by rx and ry turns the pixel direction into the angle on the ellipse's unit circle.
    // The y difference is negated because pixel y grows downwards.
    return std::atan2(-(to.y() - from.y()) / ry, (to.x() - from.x()) / rx) * 180 / std::numbers::pi;
}

// The box of a circle of radius r around centre after m, or nothing when it is under two pixels wide
// or high: then the caller draws the centre's pixel.
bool CircleBox(const TDxfCanvas& canvas, const TDxfPoint& centre, double r, const TDxfMatrix* m, QPointF& c,
               double& rx, double& ry)
{
    // The mapped radius vectors keep the box's size under a rotated insert, where the mapped corners
    // centre -/+ (r, r, r) would close up; without rotation both give the same box.
    c = canvas.MapF(centre, m);
    rx = canvas.MapLength({r, 0, 0}, m);
    ry = canvas.MapLength({0, r, 0}, m);
    rx = std::min(rx, kPixelLimit);
    ry = std::min(ry, kPixelLimit);
    // The rounded left and right edges must differ by at least 2 pixels, and so must the top and
    // bottom. For example, centre x 10.4 with rx 0.5 rounds to 11 - 10 = 1, so the circle falls
    // back to a single point.
    return std::lround(c.x() + rx) - std::lround(c.x() - rx) > 1 && std::lround(c.y() + ry) - std::lround(c.y() - ry) > 1;
}

QRectF RoundedBox(QPointF c, double rx, double ry)
{
    // Rounding each edge, and not the centre and size, keeps the box on the same pixels that
    // CircleBox measured.
    const double left = double(std::lround(c.x() - rx)), top = double(std::lround(c.y() - ry));
    return QRectF(left, top, double(std::lround(c.x() + rx)) - left, double(std::lround(c.y() + ry)) - top);
}

}  // namespace

TDxfMatrix TDxfMatrix::Identity()
{
    // m starts zero-initialised, so only the diagonal needs setting.
    TDxfMatrix r;
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1;
    return r;
}

TDxfMatrix TDxfMatrix::Translation(const TDxfPoint& by)
{
    TDxfMatrix r = Identity();
    // The fourth row holds the translation, because points are row vectors with w = 1.
    r.m[3] = {by.x, by.y, by.z, 1};
    return r;
}

TDxfMatrix TDxfMatrix::Scaling(double sx, double sy, double sz)
{
    TDxfMatrix r = Identity();
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.m[2][2] = sz;
    return r;
}

TDxfMatrix TDxfMatrix::RotationZ(double radians)
{
    TDxfMatrix r = Identity();
    const double c = std::cos(radians), s = std::sin(radians);
    // In row-vector form, (1, 0, 0) maps to (cos, sin, 0), which is a counter-clockwise turn of
    // the xy plane.
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

TDxfMatrix TDxfMatrix::OfExtrusion(const TDxfPoint& n)
{
    constexpr double kLimit = 1.0 / 64;
    // When n lies within 1/64 of the world z axis in both x and y, the x axis is world y x n;
    // otherwise it is world z x n. This keeps the cross product away from zero.
    const TDxfPoint ax = Normalised(std::abs(n.x) < kLimit && std::abs(n.y) < kLimit ? Cross({0, 1, 0}, n)
                                                                                      : Cross({0, 0, 1}, n));
    // n x ax completes the right-handed frame. The rows ax, ay, n then map object coordinates into
    // world ones.
    const TDxfPoint ay = Normalised(Cross(n, ax));
    TDxfMatrix r = Identity();
    r.m[0] = {ax.x, ax.y, ax.z, 0};
    r.m[1] = {ay.x, ay.y, ay.z, 0};
    r.m[2] = {n.x, n.y, n.z, 0};
    return r;
}

TDxfMatrix TDxfMatrix::Then(const TDxfMatrix& next) const
{
    TDxfMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[i][k] * next.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

TDxfPoint TDxfMatrix::Apply(const TDxfPoint& p) const
{
    // Point times matrix with an implied w of 1, so the fourth row adds the translation.
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

TDxfPoint TDxfMatrix::ApplyVector(const TDxfPoint& v) const
{
    // The fourth row is left out, so directions and lengths ignore translation.
    return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
            v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
}

TDxfPoint NormalisedExtrusion(const TDxfPoint& n)
{
    const TDxfPoint r = Normalised(n);
    // Normalised passes bad vectors through unchanged, so they are caught here and replaced by the
    // default extrusion.
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z) || r.IsZero())
        return {0, 0, 1};
    return r;
}

QRgb DxfColour(int number)
{
    static constexpr QRgb kTable[13] = {
        qRgb(0, 0, 0),     qRgb(255, 0, 0),     qRgb(255, 255, 0), qRgb(0, 255, 0),     qRgb(0, 255, 255),
        qRgb(0, 0, 255),   qRgb(128, 0, 128),   qRgb(0, 0, 0),     qRgb(128, 128, 0),   qRgb(255, 0, 255),
        qRgb(0, 128, 128), qRgb(128, 128, 128), qRgb(128, 128, 128),
    };
    // The magnitude is taken in long long, so negating the smallest int cannot overflow before the
    // modulo.
    const long long n = number < 0 ? -(long long)number : number;
    return kTable[n % 13];
}

void TDxfBox::Add(const TDxfPoint& p)
{
    // The first point sets both corners; after that each axis widens independently.
    if (IsEmpty()) {
        lower = upper = p;
        return;
    }
    lower = {std::min(lower.x, p.x), std::min(lower.y, p.y), std::min(lower.z, p.z)};
    upper = {std::max(upper.x, p.x), std::max(upper.y, p.y), std::max(upper.z, p.z)};
}

TDxfCanvas::TDxfCanvas(QPainter& painter, double scale, double x0, double y1, bool drawVertices)
    : painter(painter), scale(scale), x0(x0), y1(y1), drawVertices(drawVertices)
{
}

QPointF TDxfCanvas::MapF(const TDxfPoint& p, const TDxfMatrix* m) const
{
    const TDxfPoint w = m ? m->Apply(p) : p;
    // x0 is the world left edge and y1 the world top edge. Pixel y is measured downwards from y1,
    // and both axes scale by the same factor.
    return {ClampPixel((w.x - x0) * scale), ClampPixel((y1 - w.y) * scale)};
}

QPoint TDxfCanvas::Map(const TDxfPoint& p, const TDxfMatrix* m) const
{
    const QPointF f = MapF(p, m);
    return {int(std::lround(f.x())), int(std::lround(f.y()))};
}

double TDxfCanvas::MapLength(const TDxfPoint& v, const TDxfMatrix* m) const
{
    const TDxfPoint w = m ? m->ApplyVector(v) : v;
    // Only the x and y components count, so depth along z adds no pixels. For example, scale 2 and
    // the vector (3, 0, 0) give 6.
    const double length = std::hypot(w.x, w.y) * scale;
    // An overflowing length reports the pixel limit so that callers still get a finite number.
    return std::isfinite(length) ? length : kPixelLimit;
}

void TDxfCanvas::SetColour(QRgb colour)
{
    // The colour is cached to skip pen updates when consecutive entities share it. colourSet_
    // forces the first call through whatever colour_ holds.
    if (colourSet_ && colour == colour_)
        return;
    colour_ = colour;
    colourSet_ = true;
    // Starting from the current pen keeps its width and style; only the colour changes.
    QPen pen = painter.pen();
    pen.setColor(QColor(colour));
    painter.setPen(pen);
}

void TDxfCanvas::Cross(QPoint p)
{
    // Both strokes end one pixel short of the corner they head for, (x + 3, y + 3) and (x + 3, y - 3),
    // so the cross is five pixels wide and high.
    painter.drawLine(p.x() - 2, p.y() - 2, p.x() + 2, p.y() + 2);
    painter.drawLine(p.x() - 2, p.y() + 2, p.x() + 2, p.y() - 2);
}

void DXF_Entity::SetColourNumber(int number)
{
    colourNumber = number;
    colour = DxfColour(number);
}

void DXF_Entity::SetExtrusion(const TDxfPoint& n)
{
    extrusion = NormalisedExtrusion(n);
    if (extrusion == TDxfPoint{0, 0, 1})
        transform.reset();
    else
        transform = std::make_unique<TDxfMatrix>(TDxfMatrix::OfExtrusion(extrusion));
}

void DXF_Entity::DrawOn(TDxfCanvas& canvas) const
{
    // Switched-off layers carry negative colour numbers, so their entities draw nothing, not even
    // vertex marks.
    if (colourNumber < 0)
        return;
    TDxfMatrix storage;
    // storage must outlive m, which may point into it.
    const TDxfMatrix* m = Combined(transform.get(), canvas.context, storage);
    canvas.SetColour(colour);
    Draw(canvas, m);
    if (canvas.drawVertices) {
        std::vector<TDxfPoint> points;
        Points(points);
        if (points.empty())
            return;
        // Draw may have changed the pen, because an insert draws its nested entities in their own
        // colours, so the marks set this entity's colour again.
        canvas.SetColour(colour);
        for (const TDxfPoint& p : points)
            canvas.Cross(canvas.Map(p, m));
    }
}

void DXF_Entity::Extend(TDxfBox& box, const TDxfMatrix* context, long& budget, int depth) const
{
    TDxfMatrix storage;
    // The extents use the same own-then-context transformation as drawing does.
    const TDxfMatrix* m = Combined(transform.get(), context, storage);
    std::vector<TDxfPoint> points;
    BoundingPoints(points);
    for (const TDxfPoint& p : points)
        box.Add(m ? m->Apply(p) : p);
}

void Point_::Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const
{
    canvas.Cross(canvas.Map(position, m));
}

void Line_::Points(std::vector<TDxfPoint>& out) const
{
    out.push_back(start);
    out.push_back(end);
}

void Line_::Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const
{
    canvas.painter.drawLine(canvas.Map(start, m), canvas.Map(end, m));
}

void Circle_::BoundingPoints(std::vector<TDxfPoint>& out) const
{
    // Opposite corners of the cube around the centre, with the radius added on every axis, before
    // any transformation.
    out.push_back(centre - TDxfPoint{radius, radius, radius});
    out.push_back(centre + TDxfPoint{radius, radius, radius});
}

void Circle_::Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const
{
    QPointF c;
    double rx, ry;
    if (!CircleBox(canvas, centre, radius, m, c, rx, ry)) {
        // The centre's pixel stands in for circles too small to draw as ellipses.
        canvas.painter.drawPoint(canvas.Map(centre, m));
        return;
    }
    canvas.painter.drawEllipse(RoundedBox(c, rx, ry));
}

void Arc_::Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const
{
    QPointF c;
    double rx, ry;
    if (!CircleBox(canvas, centre, radius, m, c, rx, ry)) {
        canvas.painter.drawPoint(canvas.Map(centre, m));
        return;
    }
    // The arc's end points in the entity's coordinates; mapping them gives their exact directions
    // on the canvas.
    const TDxfPoint from = centre + TDxfPoint{radius * std::cos(startAngle), radius * std::sin(startAngle), 0};
    const TDxfPoint to = centre + TDxfPoint{radius * std::cos(endAngle), radius * std::sin(endAngle), 0};
    const double start = CanvasAngle(c, canvas.MapF(from, m), rx, ry);
    const double end = CanvasAngle(c, canvas.MapF(to, m), rx, ry);
    // The arc runs counter-clockwise in the drawing; a mirroring transformation turns it round.
    double sweep = std::fmod(endAngle - startAngle, 2 * std::numbers::pi);
    if (sweep <= 0)
        sweep += 2 * std::numbers::pi;
    sweep *= 180 / std::numbers::pi;
    // A mirroring transformation reverses the turning direction on the canvas, so the span is
    // measured the other way round and negated before drawing.
    const bool mirrored = m && m->Determinant2D() < 0;
    double span = mirrored ? start - end : end - start;
    // The angles on the canvas give the exact ends; the sweep in the drawing tells which way round
    // and whether the arc is a whole circle.
    span = std::fmod(span, 360.0);
    if (span < 0)
        span += 360;
    // The canvas span in [0, 360) is moved by a full turn when it differs from the drawing's sweep
    // by more than a half turn. Example: equal start and end angles give sweep 360 and span 0; 360
    // - 0 > 180, so the span becomes 360 and a whole circle is drawn.
    if (span - sweep > 180)
        span -= 360;
    else if (sweep - span > 180)
        span += 360;
    if (mirrored)
        span = -span;
    // QPainter takes its angles in sixteenths of a degree, with positive spans counter-clockwise.
    canvas.painter.drawArc(RoundedBox(c, rx, ry), int(std::lround(start * 16)), int(std::lround(span * 16)));
}

void Text_::Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const
{
    if (text.isEmpty())
        return;
    // Glyphs beyond this size are larger than any screen; Qt would still rasterise them whole.
    constexpr double kMaxPixels = 10000;
    // The height is measured as a vertical world vector through m and capped before rounding. A
    // height that maps below half a pixel rounds to 0 and skips drawing.
    const long pixels = std::lround(std::min(canvas.MapLength({0, height, 0}, m), kMaxPixels));
    if (pixels <= 0)
        return;
    // The alignment lives on the canvas, so a text with an unknown justification keeps the
    // alignment of the text drawn before it.
    if (justification >= 0 && justification <= 2)
        canvas.textAlignment = justification;
    QFont font = canvas.painter.font();
    // The font is set only when the size changes, which avoids resetting the painter's font for
    // every text of the same height.
    if (font.pixelSize() != int(pixels) + 2) {
        font.setPixelSize(int(pixels) + 2);
        canvas.painter.setFont(font);
    }
    QPoint at = canvas.Map(alignmentPoint, m);
    if (canvas.textAlignment != 0) {
        const int width = QFontMetrics(font).horizontalAdvance(text);
        // Centre alignment moves the anchor left by half the advance width and right alignment by
        // the whole width. For example, width 40 moves it 20 or 40 pixels.
        at.rx() -= canvas.textAlignment == 1 ? width / 2 : width;
    }
    // Drawn on its baseline, upright: the text's rotation is not applied.
    canvas.painter.drawText(at, text);
}

void Attrib_::Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const
{
    if (visible)
        Text_::Draw(canvas, m);
}

void Polyline_::Points(std::vector<TDxfPoint>& out) const
{
    // Every vertex gets a mark; closing a polyline adds no point.
    out.insert(out.end(), vertices.begin(), vertices.end());
}

void Polyline_::Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const
{
    const QPolygon polygon = MapAll(canvas, vertices, m);
    if (closed)
        canvas.painter.drawPolygon(polygon);
    else
        canvas.painter.drawPolyline(polygon);
}

void Polygon_mesh_::Points(std::vector<TDxfPoint>& out) const
{
    out.insert(out.end(), vertices.begin(), vertices.end());
}

void Polygon_mesh_::Draw(TDxfCanvas& canvas, const TDxfMatrix* matrix) const
{
    // The vertex count must equal exactly m rows of n vertices, or nothing is drawn. This guard
    // keeps the row slices and column indices below in range.
    if (size_t(m) * size_t(n) != vertices.size() || m <= 0 || n <= 0)
        return;
    const QPolygon all = MapAll(canvas, vertices, matrix);
    for (int row = 0; row < m; ++row) {
        // Row r takes vertices r*n to r*n + n - 1. For example, with m = 2 and n = 3 the rows are
        // 0 to 2 and 3 to 5, and the columns are (0, 3), (1, 4) and (2, 5).
        const QPolygon line = all.mid(qsizetype(row) * n, n);
        if (closedN)
            canvas.painter.drawPolygon(line);
        else
            canvas.painter.drawPolyline(line);
    }
    // A closed column needs one extra slot, which repeats the first vertex; the buffer is reused
    // for every column.
    QPolygon column(closedM ? m + 1 : m);
    for (int col = 0; col < n; ++col) {
        for (int row = 0; row < m; ++row)
            column[row] = all[qsizetype(row) * n + col];
        if (closedM)
            column[m] = column[0];
        canvas.painter.drawPolyline(column);
    }
}

void Polyface_mesh_::Points(std::vector<TDxfPoint>& out) const
{
    out.insert(out.end(), vertices.begin(), vertices.end());
}

void Polyface_mesh_::Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const
{
    const QPolygon all = MapAll(canvas, vertices, m);
    for (const auto& face : faces) {
        QPolygon polygon;
        for (int index : face) {
            // The first missing or out-of-range corner ends the face, so the corners after it are
            // dropped too.
            if (index < 0 || index >= all.size())
                break;
            polygon.append(all[index]);
        }
        if (!polygon.isEmpty())
            canvas.painter.drawPolygon(polygon);
    }
}

namespace {

// Draws entities with context as the transformation around them, one insert level deeper.
void DrawNested(TDxfCanvas& canvas, const TDxfEntities& entities, const TDxfMatrix& context)
{
    // The depth is checked before anything changes, so a refused level leaves the canvas as it
    // was.
    if (canvas.depth >= TDxfCanvas::kMaxInsertDepth)
        return;
    const TDxfMatrix* outer = canvas.context;
    canvas.context = &context;
    ++canvas.depth;
    for (const auto& e : entities) {
        // The budget is shared by the whole draw and is never given back, so once it runs out
        // every later nested entity is skipped as well.
        if (canvas.budget <= 0)
            break;
        --canvas.budget;
        e->DrawOn(canvas);
    }
    --canvas.depth;
    // Restoring the outer context lets sibling entities at the outer level draw with their own
    // transformation.
    canvas.context = outer;
}

}  // namespace

void Block_::Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const
{
    const TDxfMatrix shift = TDxfMatrix::Translation(TDxfPoint{} - basePoint);
    // The base point is subtracted first, then the transformation around the block applies.
    DrawNested(canvas, entities, m ? shift.Then(*m) : shift);
}

void Insert_::BuildTransform()
{
    // Order: rotation about z, then scaling, then translation to the insertion point, then the
    // object coordinate system when the extrusion is not the default.
    TDxfMatrix t = TDxfMatrix::RotationZ(rotation)
                       .Then(TDxfMatrix::Scaling(scale.x, scale.y, scale.z))
                       .Then(TDxfMatrix::Translation(insertion));
    if (!(extrusion == TDxfPoint{0, 0, 1}))
        t = t.Then(TDxfMatrix::OfExtrusion(extrusion));
    transform = std::make_unique<TDxfMatrix>(t);
}

void Insert_::Extend(TDxfBox& box, const TDxfMatrix* context, long& budget, int depth) const
{
    // Attributes widen the box with the outer context only; the insert's own transform is not
    // applied to them.
    for (const auto& a : attribs)
        a->Extend(box, context, budget, depth);
    // An unresolved block, or an insert nested too deeply, still contributes its attributes. The
    // depth limit matches the one used for drawing.
    if (!block || depth >= TDxfCanvas::kMaxInsertDepth)
        return;
    TDxfMatrix storage;
    const TDxfMatrix* m = Combined(transform.get(), context, storage);
    const TDxfMatrix shift = TDxfMatrix::Translation(TDxfPoint{} - block->basePoint);
    const TDxfMatrix inner = m ? shift.Then(*m) : shift;
    for (const auto& e : block->entities) {
        if (budget <= 0)
            return;
        --budget;
        // Each block entity costs one unit of budget and goes one level deeper, so nested inserts
        // share the same limit.
        e->Extend(box, &inner, budget, depth + 1);
    }
}

void Insert_::Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const
{
    for (const auto& a : attribs)
        a->DrawOn(canvas);
    if (!block)
        return;
    const TDxfMatrix shift = TDxfMatrix::Translation(TDxfPoint{} - block->basePoint);
    DrawNested(canvas, block->entities, m ? shift.Then(*m) : shift);
}

QStringList DXF_Layer::ListNames() const
{
    QStringList names;
    for (const Entity_List& list : lists)
        names << list.name;
    return names;
}

Entity_List* DXF_Layer::List(const QString& listName)
{
    for (Entity_List& list : lists)
        if (list.name == listName)
            return &list;
    return nullptr;
}

void DXF_Layer::Add(std::unique_ptr<DXF_Entity> entity)
{
    // 0 and 256 both take the layer's colour number, and SetColourNumber refreshes the colour to
    // match.
    if (entity->colourNumber == 0 || entity->colourNumber == 256)
        entity->SetColourNumber(colour);
    const QLatin1StringView listName(entity->ClassName());
    // Lists are found by linear search on the class name. A new kind appends a list, so lists keep
    // the order in which their kinds first appear.
    auto list = std::find_if(lists.begin(), lists.end(), [&](const Entity_List& l) { return l.name == listName; });
    if (list == lists.end()) {
        lists.push_back(Entity_List{listName, {}});
        list = lists.end() - 1;
    }
    list->entities.push_back(std::move(entity));
}

DXF_Layer* DXF_Object::Layer(const QString& name) const
{
    for (const auto& layer : layers)
        if (layer->name.compare(name, Qt::CaseInsensitive) == 0)
            return layer.get();
    return nullptr;
}

DXF_Layer& DXF_Object::CreateLayer(const QString& name, int colour)
{
    if (Layer(name))
        throw EInvalidGraphicOperation(QStringLiteral("Attempted to create layer with existing name"));
    layers.push_back(std::make_unique<DXF_Layer>(name, colour));
    return *layers.back();
}

DXF_Layer& DXF_Object::LayerOrNew(const QString& name)
{
    if (DXF_Layer* layer = Layer(name))
        return *layer;
    return CreateLayer(name, 0);
}

const Block_* DXF_Object::Block(const QString& name) const
{
    DXF_Layer* zero = Layer(QStringLiteral("0"));
    if (!zero)
        return nullptr;
    Entity_List* blocks = zero->List(QStringLiteral("Block_"));
    if (!blocks)
        return nullptr;
    for (const auto& e : blocks->entities) {
        // The static_cast relies on Add naming each list after its entities' class, so the
        // "Block_" list holds only Block_ objects.
        const auto* block = static_cast<const Block_*>(e.get());
        if (block->name.compare(name, Qt::CaseInsensitive) == 0)
            return block;
    }
    return nullptr;
}

void DXF_Object::ExtentsFromEntities()
{
    // Unset means the lower corner lies above the upper one in x or y. Stored extents are kept
    // only when they are set and neither corner is the origin.
    const bool unset = lower.x > upper.x || lower.y > upper.y;
    if (!unset && !lower.IsZero() && !upper.IsZero())
        return;
    TDxfBox box;
    // Set corners seed the box, so extents that are partly given only grow.
    if (!unset) {
        box.Add(lower);
        box.Add(upper);
    }
    // A fresh budget for the extents, separate from any canvas's budget.
    long budget = TDxfCanvas::kInsertBudget;
    for (const auto& layer : layers)
        for (const Entity_List& list : layer->lists)
            for (const auto& e : list.entities)
                e->Extend(box, nullptr, budget, 0);
    if (box.IsEmpty()) {
        lower = upper = {};
        return;
    }
    lower = box.lower;
    upper = box.upper;
}

void ResolveInserts(const TDxfEntities& entities, const DXF_Object& drawing)
{
    for (const auto& e : entities) {
        // Inserts inside block definitions are reached through the recursion. An insert whose
        // block is missing gets nullptr.
        if (auto* insert = dynamic_cast<Insert_*>(e.get()))
            insert->block = drawing.Block(insert->blockName);
        else if (auto* block = dynamic_cast<Block_*>(e.get()))
            ResolveInserts(block->entities, drawing);
    }
}

void DXF_Object::Merge(DXF_Object&& other)
{
    std::vector<const TDxfEntities*> moved;
    for (const auto& source : other.layers) {
        // Layers match by case-insensitive name. A new layer keeps the source layer's colour.
        DXF_Layer* target = Layer(source->name);
        if (!target)
            target = &CreateLayer(source->name, source->colour);
        for (Entity_List& list : source->lists) {
            Entity_List* into = target->List(list.name);
            if (!into) {
                target->lists.push_back(Entity_List{list.name, {}});
                into = &target->lists.back();
            }
            for (auto& e : list.entities)
                into->entities.push_back(std::move(e));
            // The moved-from pointers are cleared, which leaves other with empty lists.
            list.entities.clear();
        }
    }
    // Every insert is looked up again: a block name that both drawings define now means the one held
    // first.
    for (const auto& layer : layers)
        for (const Entity_List& list : layer->lists)
            ResolveInserts(list.entities, *this);
    // Each corner widens component-wise with other's corners, whether or not those were set.
    upper = {std::max(upper.x, other.upper.x), std::max(upper.y, other.upper.y), std::max(upper.z, other.upper.z)};
    lower = {std::min(lower.x, other.lower.x), std::min(lower.y, other.lower.y), std::min(lower.z, other.lower.z)};
}

void DXF_Object::RemoveEmpty()
{
    for (auto& layer : layers)
        std::erase_if(layer->lists, [](const Entity_List& list) { return list.entities.empty(); });
    std::erase_if(layers, [](const auto& layer) { return layer->lists.empty(); });
}

}  // namespace vantoric
