/*
 * Plays metafile drawing commands against a device-context model: a state struct (s_) holds
 * mapping, pen, brush, font, clip, text settings and the current position, alongside a table of
 * created objects and a stack of saved states. Each shape is built in logical units, mapped by
 * world × page × device into device pixels, and then either painted through the QPainter using its
 * original transform (base_) or, with no painter, only added to bounds_. Between BeginPath and the
 * end of the bracket, figures go into path_ in device coordinates; FillPath or SelectClipPath then
 * consume it. Clipping is a device-space QRegion intersected with the painter's own clip. The
 * constructor saves the painter's state and the destructor restores it, so the object must live
 * exactly as long as one playback.
 */
#include "codecs/metafile/MetafileDc.h"

#include "codecs/metafile/MetafileGeometry.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantoric::metafile {

namespace {

// Arc angles come from atan2 in radians and are turned into the degrees QPainterPath::arcTo takes.
constexpr double kPi = 3.14159265358979323846;
// Regions are integer rectangles; everything is kept well inside the int range.
constexpr double kRegionLimit = 1 << 26;
// Caps both the object table and the saved-state stack, so a file cannot grow them without limit.
constexpr size_t kMaxObjects = 65536;
// Text larger than this many device pixels is not drawn: no picture shows it and the glyph
// rendering would be costly.
constexpr double kMaxTextPixels = 8192;

// Pen styles as they appear in the low four bits of a pen's style word; MakePen reads the cap and
// join from the higher bits separately.
enum : uint32_t {
    PS_SOLID = 0, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME, PS_USERSTYLE, PS_ALTERNATE,
};
// Brush styles; any other value is treated as a pattern brush in MakeBrush.
enum : uint32_t { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2 };
// Text alignment bits. TA_CENTER (6) contains the TA_RIGHT bit and TA_BASELINE (24) contains the
// TA_BOTTOM bit, so TextOut tests the wider value first.
enum : uint32_t { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
// Text output options tested in TextOut.
enum : uint32_t { ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 0x10 };

// False as soon as any edge or extent is infinite or NaN; callers use it to drop shapes that a
// degenerate mapping has blown up.
bool Finite(const QRectF& r)
{
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Rounds to the nearest integer after clamping to ±2^26 (67108864), so the later subtraction of
// two clamped edges stays within int.
int ClampCoord(double v)
{
    return int(std::lround(std::clamp(v, -kRegionLimit, kRegionLimit)));
}

// Length of a mapped unit vector, used to read the scale a transform gives each axis.
double Length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

// Device coordinates are whole pixels on the platform; without antialiasing the same rounding keeps
// edges where it puts them.
void SnapToPixels(QPainterPath& path, const QPainter& painter)
{
    // With antialiasing the painter can show fractional edges, so rounding would only move them.
    if (painter.testRenderHint(QPainter::Antialiasing))
        return;
    // Every element is rounded, curve control points too, so a straight edge and its neighbour
    // land on the same pixel boundary.
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        path.setElementPositionAt(i, std::round(e.x), std::round(e.y));
    }
}

// The length of one repeat of a dash pattern, in units of the pen's width.
double DashPeriod(const QPen& pen)
{
    // Sums dash and gap lengths; Qt keeps them in units of the pen width, so callers multiply by
    // the width for pixels.
    double period = 0;
    for (qreal d : pen.dashPattern())
        period += d;
    return period;
}

// Dashing a line of millions of dashes takes the stroker minutes; so long a line is drawn solid.
void DrawLongLinesSolid(QPen& pen, double length)
{
    // Solid and no-pen styles have no dashes, so there is nothing to simplify.
    if (pen.style() != Qt::CustomDashLine)
        return;
    // A cosmetic (zero-width) pen still dashes at one pixel per unit, hence the floor of 1.0.
    // Example: PS_DASH gives {18, 6}, a period of 24; at width 1 a line longer than 480000 pixels
    // is drawn solid.
    const double period = DashPeriod(pen) * std::max(1.0, pen.widthF());
    // A non-finite length also takes the solid path, since the ratio cannot be compared.
    if (!std::isfinite(length) || length / period > 20000)
        pen.setStyle(Qt::SolidLine);
}

// Subtracting the mapped origin removes the translation, leaving only how the transform scales and
// rotates a direction.
QPointF MapVector(const QTransform& t, QPointF v)
{
    return t.map(v) - t.map(QPointF(0, 0));
}

// Maps a binary raster-operation number to the matching composition mode; 11 is handled by Emit
// returning early, and 13 and any unknown value fall to plain source-over painting.
QPainter::CompositionMode Rop2Mode(int rop2)
{
    // Each case is the QPainter raster op with the same truth table over source and destination.
    switch (rop2) {
    case 1: return QPainter::RasterOp_ClearDestination;
    case 2: return QPainter::RasterOp_NotSourceAndNotDestination;
    case 3: return QPainter::RasterOp_NotSourceAndDestination;
    case 4: return QPainter::RasterOp_NotSource;
    case 5: return QPainter::RasterOp_SourceAndNotDestination;
    case 6: return QPainter::RasterOp_NotDestination;
    case 7: return QPainter::RasterOp_SourceXorDestination;
    case 8: return QPainter::RasterOp_NotSourceOrNotDestination;
    case 9: return QPainter::RasterOp_SourceAndDestination;
    case 10: return QPainter::RasterOp_NotSourceXorDestination;
    case 12: return QPainter::RasterOp_NotSourceOrDestination;
    case 14: return QPainter::RasterOp_SourceOrNotDestination;
    case 15: return QPainter::RasterOp_SourceOrDestination;
    case 16: return QPainter::RasterOp_SetDestination;
    // Source-over is also the result for 13, the value TextOut sets while it paints an opaque box.
    default: return QPainter::CompositionMode_SourceOver;
    }
}

// The ternary raster operations that blits use: those that combine source and destination only,
// and those that use the brush (pattern) or neither.
enum class BltKind { Source, Pattern, None, Skip };
// What a blit needs (source image, brush, nothing, or no drawing) and the composition mode it
// draws with.
struct BltOp {
    BltKind kind;
    QPainter::CompositionMode mode;
};

// Classifies a ternary raster operation by its high word, which holds the operation index; the low
// word is ignored.
BltOp BltOperation(uint32_t rop)
{
    // Example: SRCCOPY's high word is 0xCC, so it draws the source with source-over.
    switch (rop >> 16) {
    case 0xCC: return {BltKind::Source, QPainter::CompositionMode_SourceOver};       // SRCCOPY
    case 0xEE: return {BltKind::Source, QPainter::RasterOp_SourceOrDestination};     // SRCPAINT
    case 0x88: return {BltKind::Source, QPainter::RasterOp_SourceAndDestination};    // SRCAND
    case 0x66: return {BltKind::Source, QPainter::RasterOp_SourceXorDestination};    // SRCINVERT
    case 0x44: return {BltKind::Source, QPainter::RasterOp_SourceAndNotDestination}; // SRCERASE
    case 0x33: return {BltKind::Source, QPainter::RasterOp_NotSource};               // NOTSRCCOPY
    case 0x11: return {BltKind::Source, QPainter::RasterOp_NotSourceAndNotDestination};
    case 0xBB: return {BltKind::Source, QPainter::RasterOp_NotSourceOrDestination};  // MERGEPAINT
    // Drawn as a plain source copy; the brush part of the operation is left out.
    case 0xC0: return {BltKind::Source, QPainter::CompositionMode_SourceOver};       // MERGECOPY, approximated
    case 0xF0: return {BltKind::Pattern, QPainter::CompositionMode_SourceOver};      // PATCOPY
    case 0x5A: return {BltKind::Pattern, QPainter::RasterOp_SourceXorDestination};   // PATINVERT
    case 0x00: return {BltKind::None, QPainter::RasterOp_ClearDestination};          // BLACKNESS
    case 0xFF: return {BltKind::None, QPainter::RasterOp_SetDestination};            // WHITENESS
    case 0x55: return {BltKind::None, QPainter::RasterOp_NotDestination};            // DSTINVERT
    // The result equals the destination, so StretchBlt returns without drawing.
    case 0xAA: return {BltKind::Skip, QPainter::CompositionMode_SourceOver};         // destination kept
    default: return {BltKind::Source, QPainter::CompositionMode_SourceOver};
    }
}

// Maps hatch numbers 0 to 4 to Qt patterns; every other value, including 5, becomes a diagonal
// cross.
Qt::BrushStyle HatchStyle(uint32_t hatch)
{
    switch (hatch) {
    case 0: return Qt::HorPattern;
    case 1: return Qt::VerPattern;
    case 2: return Qt::FDiagPattern;
    case 3: return Qt::BDiagPattern;
    case 4: return Qt::CrossPattern;
    default: return Qt::DiagCrossPattern;
    }
}

}  // namespace

// Records the painter's transform as base_, the map from this class's device pixels to the paint
// device; everything drawn later is set up relative to it.
MetafileDc::MetafileDc(QPainter* painter) : painter_(painter)
{
    // A null painter is the measuring mode: shapes only extend bounds_.
    if (painter_) {
        painter_->save();
        base_ = painter_->transform();
        // view_ is the canvas brought back into device-pixel coordinates with a two-pixel margin;
        // when the transform cannot be inverted it stays empty and the painting methods draw
        // nothing.
        if (painter_->device() && base_.isInvertible()) {
            view_ = base_.inverted()
                        .mapRect(QRectF(0, 0, painter_->device()->width(), painter_->device()->height()))
                        .adjusted(-2, -2, 2, 2);
            // Flattening tolerance of a quarter pixel on the paint device, in device units: if
            // base_ scales both axes by 2 the determinant is 4 and the tolerance 0.125.
            tolerance_ = 0.25 / std::sqrt(std::abs(base_.determinant()));
        }
        if (painter_->hasClipping())
            baseClip_ = painter_->clipRegion();
        // Opaque background is the starting mode; Paint and TextOut set it from s_.bkOpaque before
        // each use.
        painter_->setBackgroundMode(Qt::OpaqueMode);
    }
}

// Undoes the save in the constructor, returning transform, clip, pen and the rest to the caller's
// values.
MetafileDc::~MetafileDc()
{
    if (painter_)
        painter_->restore();
}

// ---- mapping ----

void MetafileDc::SetDeviceTransform(const QTransform& t, double pixelsPerMmX, double pixelsPerMmY)
{
    // device_ maps page space to device pixels and is the last factor in Transform; the millimetre
    // densities feed the metric map modes.
    device_ = t;
    pxPerMmX_ = pixelsPerMmX;
    pxPerMmY_ = pixelsPerMmY;
}

// Values outside the MM_TEXT to MM_ANISOTROPIC range leave the mode unchanged.
void MetafileDc::SetMapMode(int mode)
{
    // The range check relies on those constants being consecutive.
    if (mode >= MM_TEXT && mode <= MM_ANISOTROPIC)
        s_.mapMode = mode;
}

void MetafileDc::SetWindowOrg(QPointF p) { s_.windowOrg = p; }
void MetafileDc::SetViewportOrg(QPointF p) { s_.viewportOrg = p; }
void MetafileDc::OffsetWindowOrg(QPointF d) { s_.windowOrg += d; }
void MetafileDc::OffsetViewportOrg(QPointF d) { s_.viewportOrg += d; }

// A zero extent would divide by zero in PageTransform, so it is ignored and the previous extent
// kept.
void MetafileDc::SetWindowExt(QPointF e)
{
    // Negative extents pass, and flip the axis in PageTransform.
    if (e.x() != 0 && e.y() != 0)
        s_.windowExt = e;
}

void MetafileDc::SetViewportExt(QPointF e)
{
    if (e.x() != 0 && e.y() != 0)
        s_.viewportExt = e;
}

// Zero denominators are ignored; a zero numerator produces a zero extent that SetWindowExt then
// rejects.
void MetafileDc::ScaleWindowExt(double xNum, double xDen, double yNum, double yDen)
{
    if (xDen != 0 && yDen != 0)
        SetWindowExt(QPointF(s_.windowExt.x() * xNum / xDen, s_.windowExt.y() * yNum / yDen));
}

void MetafileDc::ScaleViewportExt(double xNum, double xDen, double yNum, double yDen)
{
    if (xDen != 0 && yDen != 0)
        SetViewportExt(QPointF(s_.viewportExt.x() * xNum / xDen, s_.viewportExt.y() * yNum / yDen));
}

// A non-invertible world transform would collapse everything, so it is rejected and the old one
// kept.
void MetafileDc::SetWorldTransform(const QTransform& t)
{
    if (t.isInvertible())
        s_.world = t;
}

// Mode 1 resets to identity, 2 applies t before the current world transform, 3 after it, and 4
// replaces it; other values do nothing. Modes 2 to 4 keep the invertibility check of
// SetWorldTransform.
void MetafileDc::ModifyWorldTransform(const QTransform& t, int mode)
{
    switch (mode) {
    case 1: s_.world = QTransform(); break;
    case 2: SetWorldTransform(t * s_.world); break;
    case 3: SetWorldTransform(s_.world * t); break;
    case 4: SetWorldTransform(t); break;
    default: break;
    }
}

// Scales logical page units to device units for the current map mode, then places the window
// origin on the viewport origin.
QTransform MetafileDc::PageTransform() const
{
    double sx = 1, sy = 1;
    switch (s_.mapMode) {
    // Metric and English modes have y growing upwards, hence the negative y scale. Example: at 96
    // dpi, 3.7795 px/mm, MM_LOMETRIC gives 0.378 px per unit horizontally and -0.378 vertically.
    case MM_LOMETRIC: sx = 0.1 * pxPerMmX_; sy = -0.1 * pxPerMmY_; break;
    case MM_HIMETRIC: sx = 0.01 * pxPerMmX_; sy = -0.01 * pxPerMmY_; break;
    case MM_LOENGLISH: sx = 0.254 * pxPerMmX_; sy = -0.254 * pxPerMmY_; break;
    case MM_HIENGLISH: sx = 0.0254 * pxPerMmX_; sy = -0.0254 * pxPerMmY_; break;
    case MM_TWIPS: sx = 25.4 / 1440 * pxPerMmX_; sy = -25.4 / 1440 * pxPerMmY_; break;
    // Both extents are nonzero by the guards in the setters, so the ratios are finite for finite
    // extents.
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        sx = s_.viewportExt.x() / s_.windowExt.x();
        sy = s_.viewportExt.y() / s_.windowExt.y();
        // Isotropic mode uses the smaller magnitude on both axes and keeps each sign: viewport
        // (200, 100) over window (100, 100) gives 2 and 1, and both become 1.
        if (s_.mapMode == MM_ISOTROPIC) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    default: break;
    }
    // The translation maps windowOrg exactly onto viewportOrg: windowOrg·s + (viewportOrg −
    // windowOrg·s) = viewportOrg.
    return QTransform(sx, 0, 0, sy, s_.viewportOrg.x() - s_.windowOrg.x() * sx, s_.viewportOrg.y() - s_.windowOrg.y() * sy);
}

// The full logical-to-device map; QTransform composes left to right, so world applies first and
// device_ last.
QTransform MetafileDc::Transform() const
{
    return s_.world * PageTransform() * device_;
}

// ---- objects ----

bool MetafileDc::CreateObject(long long index, GdiObject object)
{
    // A negative index asks for the first empty slot, as window metafiles number objects;
    // otherwise the given slot is filled.
    if (index < 0) {
        auto free = std::find_if(objects_.begin(), objects_.end(), [](const GdiObject& o) { return o.kind == ObjectKind::Empty; });
        if (free != objects_.end()) {
            *free = std::move(object);
            return true;
        }
        // Appending is refused past the cap; the caller sees false and no object is created.
        if (objects_.size() >= kMaxObjects)
            return false;
        objects_.push_back(std::move(object));
        return true;
    }
    // An explicit index past the cap is refused before resize can allocate for it; slots in
    // between become empty objects.
    if (size_t(index) >= kMaxObjects)
        return false;
    if (size_t(index) >= objects_.size())
        objects_.resize(size_t(index) + 1);
    objects_[size_t(index)] = std::move(object);
    return true;
}

// Copies the stored pen, brush or font into the current state, so deleting or replacing the table
// entry later does not change what is selected.
bool MetafileDc::SelectObject(long long index)
{
    if (index < 0 || size_t(index) >= objects_.size())
        return false;
    const GdiObject& o = objects_[size_t(index)];
    switch (o.kind) {
    case ObjectKind::Pen: s_.pen = o.pen; return true;
    case ObjectKind::Brush: s_.brush = o.brush; return true;
    case ObjectKind::Font: s_.font = o.font; return true;
    // Other objects are accepted without changing any drawing state.
    case ObjectKind::Other: return true;
    case ObjectKind::Empty: return false;
    }
    return false;
}

// Builds a stock object by number: 0 to 4 and 18 are brushes, 5 a null brush, 6, 7 and 19 pens, 8
// a null pen, 10 to 17 except 15 fonts, 15 an object that changes nothing. Any other number
// returns false.
bool MetafileDc::StockObject(uint32_t stock, GdiObject& out)
{
    static const int greys[] = {255, 192, 128, 64, 0};
    out = GdiObject();
    // Brushes 0 to 4 step from white to black; 18 is white as well.
    if (stock <= 4 || stock == 18) {
        out.kind = ObjectKind::Brush;
        // stock is at most 4 here when it is not 18, so greys[stock] is in range.
        const int g = stock == 18 ? 255 : greys[stock];
        out.brush.color = qRgb(g, g, g);
    } else if (stock == 5) {
        out.kind = ObjectKind::Brush;
        out.brush.style = BS_NULL;
    } else if (stock == 6 || stock == 7 || stock == 19) {
        out.kind = ObjectKind::Pen;
        out.pen.color = stock == 6 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    } else if (stock == 8) {
        out.kind = ObjectKind::Pen;
        out.pen.style = PS_NULL;
    } else if (stock >= 10 && stock <= 17 && stock != 15) {
        out.kind = ObjectKind::Font;
        const bool fixed = stock == 10 || stock == 11 || stock == 16;
        out.font.face = fixed ? QStringLiteral("Monospace") : QStringLiteral("Sans Serif");
        // A positive 16 is a cell height, converted in TextOut through the font's ascent and
        // descent.
        out.font.height = stock == 17 ? -11 : 16;
        out.font.weight = stock == 13 ? 700 : 400;
    } else if (stock == 15) {
        out.kind = ObjectKind::Other;
    } else {
        return false;
    }
    return true;
}

// Unknown stock numbers leave the state alone, and the Other kind changes nothing either.
void MetafileDc::SelectStockObject(uint32_t stock)
{
    GdiObject o;
    if (!StockObject(stock, o))
        return;
    if (o.kind == ObjectKind::Pen)
        s_.pen = o.pen;
    else if (o.kind == ObjectKind::Brush)
        s_.brush = o.brush;
    else if (o.kind == ObjectKind::Font)
        s_.font = o.font;
}

// The slot becomes empty and is reused by the next CreateObject with a negative index; a selected
// copy in s_ is not affected.
bool MetafileDc::DeleteObject(long long index)
{
    if (index < 0 || size_t(index) >= objects_.size())
        return false;
    objects_[size_t(index)] = GdiObject();
    return true;
}

// Returns a pointer into objects_, which a later CreateObject may move when it grows the table.
const GdiObject* MetafileDc::Object(long long index) const
{
    if (index < 0 || size_t(index) >= objects_.size())
        return nullptr;
    return &objects_[size_t(index)];
}

// Past the cap further saves are dropped, so a RestoreDc that depends on them finds fewer states.
void MetafileDc::SaveDc()
{
    // The whole state is copied, the clip region and current position included.
    if (saved_.size() < kMaxObjects)
        saved_.push_back(s_);
}

// Restores one saved state and discards it together with every state saved after it.
void MetafileDc::RestoreDc(int which)
{
    // Negative: relative to the newest saved state; positive: the state saved as number `which`.
    const long long n = (long long)saved_.size();
    // Example: with three saved states, -1 gives index 2 (the newest) and 1 gives index 0; a
    // restore at index 0 empties the stack.
    const long long index = which < 0 ? n + which : (long long)which - 1;
    if (which == 0 || index < 0 || index >= n)
        return;
    // The clip is part of the restored state, so the painter's clip has to be rebuilt from it.
    s_ = saved_[size_t(index)];
    // Truncating to index removes the restored state as well as the newer ones.
    saved_.resize(size_t(index));
    // ApplyClip also resets the painter transform to base_.
    ApplyClip();
}

// ---- clipping ----

QRegion MetafileDc::DeviceRectRegion(const QRectF& logical) const
{
    // Turns a logical rectangle into a device-pixel region for clipping.
    const QTransform t = Transform();
    const QPolygonF poly = t.map(QPolygonF(logical.normalized()));
    // Without rotation or shear the mapped rectangle stays axis-aligned and a single integer
    // rectangle describes it exactly.
    if (t.m12() == 0 && t.m21() == 0) {
        const QRectF d = poly.boundingRect();
        if (!Finite(d))
            return {};
        const int l = ClampCoord(d.left()), tp = ClampCoord(d.top());
        return QRegion(l, tp, ClampCoord(d.right()) - l, ClampCoord(d.bottom()) - tp);
    }
    // A rotated or sheared rectangle becomes a four-point polygon and goes through scan
    // conversion.
    return PolygonRegion(poly, Qt::OddEvenFill);
}

// Converts a device polygon to a QRegion; empty with no painter, an empty view, or non-finite
// points.
QRegion MetafileDc::PolygonRegion(const QPolygonF& poly, Qt::FillRule rule) const
{
    // Scan conversion costs time in proportion to the polygon's height: only the part on the canvas
    // is converted.
    if (!painter_ || view_.isEmpty() || !Finite(poly.boundingRect()))
        return {};
    // Polygons wholly inside the view are used as they are; larger ones are cut to view_ first.
    const QPolygonF part = view_.contains(poly.boundingRect()) ? poly : ClipPolygon(poly, view_);
    QPolygon ip;
    for (const QPointF& p : part)
        ip << QPoint(ClampCoord(p.x()), ClampCoord(p.y()));
    return QRegion(ip, rule);
}

// Clip regions matter only where they meet the canvas; kept within a canvas's size of it (so that an
// offset clip can still come back), their cost is that of the canvas, whatever the file combines.
QRect MetafileDc::RegionBound() const
{
    // The bound is the view grown by its own width and height on every side: an 800×600 view gives
    // a 2400×1800 area centred on it.
    const QRect view = view_.toAlignedRect();
    return view.adjusted(-view.width(), -view.height(), view.width(), view.height());
}

// Builds a device region from rectangles in page space: each goes through device_ and is cut to
// RegionBound before they are joined.
QRegion MetafileDc::DeviceRegion(const std::vector<QRect>& rects) const
{
    const QRect bound = RegionBound();
    std::vector<QRegion> parts;
    parts.reserve(rects.size());
    for (const QRect& r : rects) {
        // Only device_ applies here; world and page mappings are left out for these rectangles.
        const QRectF d = device_.mapRect(QRectF(r));
        const int l = ClampCoord(d.left()), t = ClampCoord(d.top());
        // Parts wholly outside the bound are dropped, so distant rectangles add no cost.
        const QRect part = QRect(l, t, ClampCoord(d.right()) - l, ClampCoord(d.bottom()) - t) & bound;
        if (!part.isEmpty())
            parts.emplace_back(part);
    }
    // Pairwise unions keep the cost near n log n for many rectangles.
    while (parts.size() > 1) {
        // Each round halves the count; an odd last part is carried to the next round unchanged.
        std::vector<QRegion> next;
        next.reserve(parts.size() / 2 + 1);
        for (size_t i = 0; i + 1 < parts.size(); i += 2)
            next.push_back(parts[i] | parts[i + 1]);
        if (parts.size() % 2)
            next.push_back(parts.back());
        parts.swap(next);
    }
    return parts.empty() ? QRegion() : parts.front();
}

// Combines a device region with the current clip by the region mode and applies the result to the
// painter.
void MetafileDc::CombineClip(const QRegion& rIn, int mode)
{
    // Without a painter nothing is clipped: the bounds of a picture are those of what it draws.
    if (!painter_ || view_.isEmpty())
        return;
    // The incoming region is cut to the bound first, so every stored clip stays within it.
    const QRect bound = RegionBound();
    const QRegion r = rIn & bound;
    // No clip yet means everything is visible, represented by the whole bound so that AND, XOR and
    // DIFF have a left side.
    const QRegion current = s_.clip ? *s_.clip : QRegion(bound);
    switch (mode) {
    case RGN_AND: s_.clip = current & r; break;
    case RGN_OR: s_.clip = current | r; break;
    case RGN_XOR: s_.clip = current ^ r; break;
    case RGN_DIFF: s_.clip = current - r; break;
    case RGN_COPY: s_.clip = r; break;
    // Unknown modes leave the clip and painter untouched.
    default: return;
    }
    // The stored clip only takes effect on the painter through ApplyClip.
    ApplyClip();
}

// Pushes the current clip to the painter, intersected with the clip the caller had before
// playback.
void MetafileDc::ApplyClip()
{
    if (!painter_)
        return;
    // The stored regions are in device pixels, and setClipRegion reads them in the painter's
    // current transform, so base_ must be set first.
    painter_->setTransform(base_);
    // With neither a file clip nor a caller clip, clipping is switched off entirely.
    if (!s_.clip && !baseClip_) {
        painter_->setClipping(false);
        return;
    }
    // With only the caller's clip, the bound stands in for the file clip before the intersection.
    QRegion r = s_.clip ? *s_.clip : QRegion(RegionBound());
    // The caller's clip always narrows the result, so a file cannot draw outside it.
    if (baseClip_)
        r &= *baseClip_;
    painter_->setClipRegion(r);
}

// Intersects the clip with the rectangle in logical units.
void MetafileDc::IntersectClipRect(const QRectF& r)
{
    CombineClip(DeviceRectRegion(r), RGN_AND);
}

// Removes the rectangle in logical units from the clip.
void MetafileDc::ExcludeClipRect(const QRectF& r)
{
    CombineClip(DeviceRectRegion(r), RGN_DIFF);
}

// Moves the clip by a logical offset; with no clip there is nothing to move.
void MetafileDc::OffsetClip(QPointF d)
{
    if (!s_.clip)
        return;
    // Only the direction and length of the offset matter, so the mapped origin is subtracted.
    const QPointF dev = MapVector(Transform(), d);
    if (!std::isfinite(dev.x()) || !std::isfinite(dev.y()))
        return;
    // The shift is rounded to whole pixels, since regions are integer.
    s_.clip = s_.clip->translated(ClampCoord(dev.x()), ClampCoord(dev.y()));
    ApplyClip();
}

// A null region with RGN_COPY removes the clip; a null region with any other mode is ignored.
void MetafileDc::SelectClipRegion(const std::vector<QRect>* deviceRegion, int mode)
{
    // Clearing still calls ApplyClip so the painter drops the clip too.
    if (!deviceRegion) {
        if (mode == RGN_COPY) {
            s_.clip.reset();
            ApplyClip();
        }
        return;
    }
    // The region's rectangles are in page units; DeviceRegion maps them through device_.
    if (painter_ && !view_.isEmpty())
        CombineClip(DeviceRegion(*deviceRegion), mode);
}

// ---- pens and brushes ----

QPen MetafileDc::MakePen(const QTransform& t) const
{
    // Only the low four bits select the dash style; the cap bits are at 0xF00 and the join bits at
    // 0xF000.
    const uint32_t style = s_.pen.style & 0xF;
    if (style == PS_NULL)
        return Qt::NoPen;
    // The mean scale of t, so a pen width in logical units becomes device pixels even under
    // unequal axis scales.
    const double scale = std::sqrt(std::abs(t.determinant()));
    const double width = s_.pen.width * scale;
    // Widths under 1.5 pixels become 0, Qt's cosmetic one-pixel pen; at unit scale a width of 1
    // therefore draws one pixel wide.
    QPen pen(QColor(s_.pen.color), width < 1.5 ? 0.0 : width);
    // Square or flat caps are taken as given; otherwise thin pens get flat caps and wider ones
    // round caps.
    switch (s_.pen.style & 0xF00) {
    case 0x100: pen.setCapStyle(Qt::SquareCap); break;
    case 0x200: pen.setCapStyle(Qt::FlatCap); break;
    default: pen.setCapStyle(width < 1.5 ? Qt::FlatCap : Qt::RoundCap); break;
    }
    // Bevel and mitre joins are taken as given; anything else is round.
    switch (s_.pen.style & 0xF000) {
    case 0x1000: pen.setJoinStyle(Qt::BevelJoin); break;
    case 0x2000: pen.setJoinStyle(Qt::MiterJoin); break;
    default: pen.setJoinStyle(Qt::RoundJoin); break;
    }
    // Dash lengths are in units of the pen width, as Qt reads them.
    QList<qreal> dashes;
    switch (style) {
    case PS_DASH: dashes = {18, 6}; break;
    case PS_DOT: case PS_ALTERNATE: dashes = {3, 3}; break;
    case PS_DASHDOT: dashes = {9, 6, 3, 6}; break;
    case PS_DASHDOTDOT: dashes = {9, 3, 3, 3, 3, 3}; break;
    default: break;
    }
    // Dashed lines always use flat caps, so the gaps keep their set length.
    if (!dashes.isEmpty()) {
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern(dashes);
    }
    return pen;
}

// MakePen with the width capped, so very wide pens cost no more than the canvas needs.
QPen MetafileDc::StrokePen(const QTransform& t) const
{
    QPen pen = MakePen(t);
    // From any point within three canvas diagonals of the canvas a pen of this width covers all of it;
    // wider pens only cost the stroker time.
    const double widest = 8 * std::hypot(view_.width(), view_.height()) + 64;
    // Example: an 800×600 view has a diagonal of 1000, so pens wider than 8064 pixels are drawn at
    // 8064.
    if (pen.widthF() > widest)
        pen.setWidthF(widest);
    return pen;
}

// Builds the Qt brush for a metafile brush. Null and solid brushes return at once; hatched and
// pattern brushes may get a transform.
QBrush MetafileDc::MakeBrush(const Brush& b, const QTransform& t) const
{
    QBrush brush;
    switch (b.style) {
    case BS_NULL: return Qt::NoBrush;
    case BS_SOLID: return QBrush(QColor(b.color));
    case BS_HATCHED: brush = QBrush(QColor(b.color), HatchStyle(b.hatch)); break;
    default:
        // A pattern brush without an image paints as solid in the brush colour.
        if (b.pattern.isNull())
            return QBrush(QColor(b.color));
        brush = QBrush(b.pattern);
        break;
    }
    // Patterns stay in device pixels, as on the platform.
    if (t.isInvertible() && !t.isIdentity())
        brush.setTransform(t.inverted());
    // The callers shown pass an identity transform, so brushes come back without a transform of
    // their own.
    return brush;
}

// Extends bounds_ in measuring mode; a null bounds_ is replaced by the first finite rectangle.
void MetafileDc::Note(const QRectF& r)
{
    // Non-finite rectangles are left out, so one bad shape does not spoil the bounds.
    if (Finite(r))
        bounds_ = bounds_.isNull() ? r : bounds_.united(r);
}

// ---- paths and shapes ----

void MetafileDc::AddToPath(const QPainterPath& logical)
{
    // path_ holds device coordinates, so each logical figure is mapped before it joins.
    path_.addPath(Transform().map(logical));
}

// Routes a logical shape: into the path bracket when one is open, otherwise to the bounds or to
// the painter.
void MetafileDc::Emit(const QPainterPath& logical, bool fill, bool stroke)
{
    // Inside a bracket shapes are only collected; fill and stroke apply later through FillPath.
    if (inPath_) {
        AddToPath(logical);
        return;
    }
    const QTransform t = Transform();
    const QPainterPath dev = t.map(logical);
    const QRectF bounds = dev.controlPointRect();
    if (!Finite(bounds))
        return;
    // The control-point rectangle encloses every curve, so it is a safe bound even though it may
    // exceed the drawn area.
    if (!painter_) {
        Note(bounds);
        return;
    }
    // The painter has no no-operation mode, so this operation is handled by drawing nothing.
    if (s_.rop2 == 11)  // R2_NOP
        return;
    Paint(dev, fill, stroke, t);
}

// Draws a device-space path with the current pen, brush, background and raster operation; t is the
// logical transform and scales the pen width.
void MetafileDc::Paint(QPainterPath dev, bool fill, bool stroke, const QTransform& t)
{
    if (view_.isEmpty())
        return;
    // The state's fill mode decides how overlapping figures fill.
    dev.setFillRule(s_.winding ? Qt::WindingFill : Qt::OddEvenFill);
    // dev is already in device pixels, so the painter only needs base_.
    painter_->setTransform(base_);
    painter_->setCompositionMode(Rop2Mode(s_.rop2));
    painter_->setBackground(QColor(s_.bkColor));
    painter_->setBackgroundMode(s_.bkOpaque ? Qt::OpaqueMode : Qt::TransparentMode);
    QPen pen = stroke ? StrokePen(t) : QPen(Qt::NoPen);
    // Brush patterns are not scaled with the mapping, hence the identity transform.
    const QBrush brush = fill ? MakeBrush(s_.brush, QTransform()) : QBrush(Qt::NoBrush);
    // How far from its path a stroke can paint: half the width, twice that at a mitre.
    const double reach = pen.style() == Qt::NoPen ? 0 : 2 * std::max(1.0, pen.widthF()) + 2;

    // What stays within a canvas's size of the canvas goes to the painter as it is.
    const double near = std::hypot(view_.width(), view_.height()) + reach;
    // Shapes close to the canvas are drawn whole; the margin of a diagonal plus the stroke's reach
    // keeps clipping away from what can be seen.
    if (view_.adjusted(-near, -near, near, near).contains(dev.controlPointRect())) {
        SnapToPixels(dev, *painter_);
        // Dashing only matters for lines long enough to make the stroker slow; shorter ones keep
        // their dashes.
        DrawLongLinesSolid(pen, OutlineLength(dev));
        painter_->setPen(pen);
        painter_->setBrush(brush);
        painter_->drawPath(dev);
        // The painter is shared with the caller, so the composition mode goes back to source-over
        // after every draw.
        painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }

    // Anything larger is flattened where it comes near the canvas and cut to the band around it
    // where it can still paint: filled first, then stroked, as the painter does it.
    const QRectF guard = view_.adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1);
    // Curves are flattened at tolerance_ only where they come near the guard band, which is the
    // view grown by the stroke's reach.
    const QPainterPath flat = FlattenNear(dev, guard, tolerance_);
    if (fill) {
        // The fill is cut to the view plus one pixel, enough for antialiased edges.
        QPainterPath area = ClipFill(flat, view_.adjusted(-1, -1, 1, 1));
        SnapToPixels(area, *painter_);
        painter_->setPen(Qt::NoPen);
        painter_->setBrush(brush);
        painter_->drawPath(area);
    }
    if (pen.style() != Qt::NoPen) {
        // Each stroke run is a piece of the outline inside the guard, with its distance along the
        // outline in run.offset.
        std::vector<StrokeRun> runs = ClipStroke(flat, guard);
        double length = 0;
        for (const StrokeRun& run : runs)
            length += OutlineLength(run.path);
        // The total length of all runs decides whether dashes are kept, as for an uncut path.
        DrawLongLinesSolid(pen, length);
        // A dash pattern goes on where the part cut away left it (in units of the pen's width).
        const double period = DashPeriod(pen);
        const double unit = std::max(1.0, pen.widthF());
        painter_->setBrush(Qt::NoBrush);
        // Each run starts its dash pattern at the phase reached by the distance cut away before
        // it, so the dashes line up with where they would fall on the whole outline.
        for (StrokeRun& run : runs) {
            if (pen.style() == Qt::CustomDashLine && period > 0) {
                // Example: a run that starts 100 pixels along with a width-1 PS_DASH pen (period
                // 24) gets an offset of 100 mod 24 = 4.
                const double phase = std::fmod(run.offset / unit, period);
                pen.setDashOffset(std::isfinite(phase) ? phase : 0);
            }
            SnapToPixels(run.path, *painter_);
            painter_->setPen(pen);
            painter_->drawPath(run.path);
        }
    }
    // Restored once for both the fill and the stroke pass.
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Sets the current position; inside a path bracket it also starts a new figure at that point.
void MetafileDc::MoveTo(QPointF p)
{
    s_.current = p;
    // The path point is in device coordinates, while s_.current stays logical.
    if (inPath_) {
        path_.moveTo(Transform().map(p));
        figureOpen_ = true;
    }
}

// Draws from the current position through each point and leaves the current position at the last
// one.
void MetafileDc::PolylineTo(const QPolygonF& pts)
{
    if (pts.isEmpty())
        return;
    if (inPath_) {
        const QTransform t = Transform();
        // A figure that is not open begins at the current position, so the first segment starts
        // there.
        if (!figureOpen_)
            path_.moveTo(t.map(s_.current));
        for (const QPointF& p : pts)
            path_.lineTo(t.map(p));
        figureOpen_ = true;
    } else {
        QPainterPath path(s_.current);
        for (const QPointF& p : pts)
            path.lineTo(p);
        Emit(path, false, true);
    }
    // The current position is updated whether or not a bracket is open.
    s_.current = pts.last();
}

void MetafileDc::LineTo(QPointF p)
{
    PolylineTo(QPolygonF{p});
}

// Draws through at least two points; the current position is neither used nor changed.
void MetafileDc::Polyline(const QPolygonF& pts)
{
    if (pts.size() < 2)
        return;
    QPainterPath path(pts[0]);
    for (qsizetype i = 1; i < pts.size(); ++i)
        path.lineTo(pts[i]);
    if (inPath_) {
        AddToPath(path);
        figureOpen_ = true;
        return;
    }
    Emit(path, false, true);
}

// Draws cubic Béziers; from the current position three points make each segment, otherwise one
// start point and then three per segment. Points beyond the last full triple are ignored.
void MetafileDc::PolyBezier(const QPolygonF& pts, bool fromCurrent)
{
    // Without the current position the first point starts the curve; then three points a segment.
    const qsizetype first = fromCurrent ? 0 : 1;
    // Example: without the current position 4 points make one curve and 7 make two; fewer than 4
    // draw nothing.
    if (pts.size() < first + 3)
        return;
    // The curve starts at the current position or at the first point.
    QPainterPath path(fromCurrent ? s_.current : pts[0]);
    qsizetype i = first;
    // i stops at the first index past the last complete triple, so pts[i - 1] is the last point
    // used.
    for (; i + 3 <= pts.size(); i += 3)
        path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    if (inPath_) {
        // connectPath joins the curve to the open figure with a line instead of starting a new
        // subpath.
        if (fromCurrent && figureOpen_)
            path_.connectPath(Transform().map(path));
        else
            AddToPath(path);
        figureOpen_ = true;
    } else {
        Emit(path, false, true);
    }
    // Only the variant from the current position moves it.
    if (fromCurrent)
        s_.current = pts[i - 1];
}

// Closed outline, filled and stroked; a polygon ends any open figure in a path bracket.
void MetafileDc::Polygon(const QPolygonF& pts)
{
    if (pts.size() < 2)
        return;
    QPainterPath path;
    path.addPolygon(pts);
    path.closeSubpath();
    Emit(path, true, true);
    // A following LineTo inside a bracket starts afresh from the current position.
    figureOpen_ = false;
}

// All polygons go into one path, so the fill mode decides how they overlap; polygons with fewer
// than two points are skipped.
void MetafileDc::PolyPolygon(const std::vector<QPolygonF>& polys)
{
    QPainterPath path;
    for (const QPolygonF& p : polys) {
        if (p.size() < 2)
            continue;
        path.addPolygon(p);
        path.closeSubpath();
    }
    Emit(path, true, true);
    figureOpen_ = false;
}

// Each polyline is drawn on its own, stroked only.
void MetafileDc::PolyPolyline(const std::vector<QPolygonF>& polys)
{
    for (const QPolygonF& p : polys)
        Polyline(p);
}

// Normalizing accepts corners given in any order.
void MetafileDc::Rectangle(const QRectF& r)
{
    QPainterPath path;
    path.addRect(r.normalized());
    Emit(path, true, true);
    figureOpen_ = false;
}

// The corner sizes are full ellipse widths and heights, hence the halving for Qt's radii.
void MetafileDc::RoundRect(const QRectF& r, double cornerW, double cornerH)
{
    QPainterPath path;
    // Negative corner sizes are taken by magnitude.
    path.addRoundedRect(r.normalized(), std::abs(cornerW) / 2, std::abs(cornerH) / 2);
    Emit(path, true, true);
    figureOpen_ = false;
}

// The ellipse fills the normalized box.
void MetafileDc::Ellipse(const QRectF& r)
{
    QPainterPath path;
    path.addEllipse(r.normalized());
    Emit(path, true, true);
    figureOpen_ = false;
}

// Builds an arc, chord or pie on the ellipse in boxIn, from the ray through start to the ray
// through end; an empty box gives an empty path.
QPainterPath MetafileDc::ArcPath(ArcKind kind, const QRectF& boxIn, QPointF start, QPointF end, bool fromCurrent) const
{
    const QRectF box = boxIn.normalized();
    QPainterPath path;
    // A zero width or height has no centre angle, so nothing is drawn.
    if (box.width() <= 0 || box.height() <= 0)
        return path;
    const QPointF c = box.center();
    const double rx = box.width() / 2, ry = box.height() / 2;
    // Angles are measured on the ellipse's own axes, so points on the same ray give the same angle
    // whatever their distance; y is negated because Qt's angles turn counter-clockwise on screen.
    auto angle = [&](QPointF p) { return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180 / kPi; };
    const double a0 = angle(start), a1 = angle(end);
    // Counter-clockwise as seen on the device, unless the arc direction says otherwise; a mapping
    // that mirrors turns the logical direction round.
    bool ccw = !s_.clockwise;
    if (Transform().determinant() < 0)
        ccw = !ccw;
    // Adding 720 keeps the fmod argument positive. Example: start at 0° and end at 90° give 90,
    // drawn counter-clockwise; clockwise it becomes −270.
    double sweep = std::fmod(a1 - a0 + 720, 360);
    // Equal start and end angles mean a full ellipse.
    if (sweep <= 1e-9)
        sweep = 360;
    // Clockwise sweeps are the complement taken in the negative direction.
    if (!ccw)
        sweep -= 360;
    // A full clockwise ellipse (360 − 360) becomes −360 rather than nothing.
    if (sweep == 0)
        sweep = -360;
    // ArcTo draws a line from the current position to the arc's start, which arcTo adds from the
    // last point.
    if (fromCurrent)
        path.moveTo(s_.current);
    // A pie starts at the centre, so arcTo adds the first radius and closeSubpath the second.
    if (kind == kPie) {
        path.moveTo(c);
        path.arcTo(box, a0, sweep);
        path.closeSubpath();
    } else {
        // Moving to the arc's start first avoids a line from the origin.
        if (!fromCurrent)
            path.arcMoveTo(box, a0);
        path.arcTo(box, a0, sweep);
        if (kind == kChord)
            path.closeSubpath();
    }
    return path;
}

// Only the open arc is stroke-only; chords and pies are filled as well.
void MetafileDc::Arc(ArcKind kind, const QRectF& box, QPointF start, QPointF end)
{
    Emit(ArcPath(kind, box, start, end, false), kind != kArc, true);
    figureOpen_ = false;
}

// Draws an arc joined to the current position and moves the current position to the arc's end.
void MetafileDc::ArcTo(const QRectF& box, QPointF start, QPointF end)
{
    const QPainterPath path = ArcPath(kArc, box, start, end, true);
    // An empty path means the box was degenerate; the current position stays put.
    if (path.elementCount() == 0)
        return;
    if (inPath_) {
        if (figureOpen_)
            path_.connectPath(Transform().map(path));
        else
            AddToPath(path);
        figureOpen_ = true;
    } else {
        Emit(path, false, true);
    }
    // The last point of the path is the arc's end point.
    s_.current = path.currentPosition();
}

// Arc of a circle from a start angle over a sweep, joined by a line from the current position.
void MetafileDc::AngleArc(QPointF centre, double radius, double startDeg, double sweepDeg)
{
    // Non-finite angles and non-positive radii draw nothing and leave the current position.
    if (!std::isfinite(startDeg) || !std::isfinite(sweepDeg) || radius <= 0)
        return;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path(s_.current);
    // The sweep is limited to ten turns, enough to show any full circle without unbounded work.
    path.arcTo(box, startDeg, std::clamp(sweepDeg, -3600.0, 3600.0));
    if (inPath_) {
        if (figureOpen_)
            path_.connectPath(Transform().map(path));
        else
            AddToPath(path);
        figureOpen_ = true;
    } else {
        Emit(path, false, true);
    }
    s_.current = path.currentPosition();
}

// Fills the one device pixel that holds the mapped point; ignored inside a path bracket.
void MetafileDc::SetPixel(QPointF p, uint32_t color)
{
    const QPointF d = Transform().map(p);
    // The bracket check comes after the mapping, but nothing is drawn either way.
    if (!std::isfinite(d.x()) || !std::isfinite(d.y()) || inPath_)
        return;
    // Flooring picks the pixel whose square contains the point.
    const QRectF px(std::floor(d.x()), std::floor(d.y()), 1, 1);
    if (!painter_) {
        Note(px);
        return;
    }
    painter_->setTransform(base_);
    painter_->fillRect(px, QColor(ColorRef(color)));
}

// ---- text ----

void MetafileDc::TextOut(QPointF ref, const QString& text, const std::vector<double>& dx, uint32_t options,
                         const std::optional<QRectF>& rect, int graphicsMode)
{
    // Text adds nothing to a path bracket here.
    if (inPath_)
        return;
    const QTransform t = Transform();
    // The opaque box is drawn with the background colour as a solid brush, with no outline and
    // raster operation 13 (source-over), then the user's brush and raster op return.
    if ((options & ETO_OPAQUE) && rect) {
        const Brush saved = s_.brush;
        const int savedRop = s_.rop2;
        s_.brush = Brush{BS_SOLID, s_.bkColor, 0, {}};
        s_.rop2 = 13;
        QPainterPath box;
        box.addRect(rect->normalized());
        Emit(box, true, false);
        s_.brush = saved;
        s_.rop2 = savedRop;
    }
    // Glyph-index text has no characters to draw, so only the box above appears.
    if (text.isEmpty() || (options & ETO_GLYPH_INDEX))
        return;

    // With TA_UPDATECP the reference point is the current position, not the given one.
    if (s_.textAlign & TA_UPDATECP)
        ref = s_.current;
    const QPointF origin = t.map(ref);
    // ux and uy are the device images of the logical axes; their lengths scale widths and heights.
    const QPointF ux = MapVector(t, QPointF(1, 0)), uy = MapVector(t, QPointF(0, 1));
    const double sx = Length(ux), sy = Length(uy);
    if (!std::isfinite(origin.x()) || !std::isfinite(origin.y()) || !std::isfinite(sx) || !std::isfinite(sy))
        return;

    const Font& f = s_.font;
    QFont font(f.face.isEmpty() ? QStringLiteral("Sans Serif") : f.face);
    // A zero height in the font gives this default.
    double em = 12;  // device pixels, when the font leaves the height to the platform
    // A negative height is the em size: −12 with a vertical scale of 2 gives 24 pixels.
    if (f.height < 0) {
        em = -double(f.height) * sy;
    } else if (f.height > 0) {
        // A positive height is the cell height: ascent and descent together.
        font.setPixelSize(1000);
        // A 1000-pixel probe gives a precise ratio of em to cell: if ascent plus descent were
        // 1200, a height of 20 at scale 1 would give an em of about 16.7.
        const QFontMetricsF probe(font);
        const double cell = probe.ascent() + probe.descent();
        em = f.height * sy * (cell > 0 ? 1000 / cell : 1);
    }
    // The size tried is checked before clamping, so text too small or too large is measured but
    // not painted.
    const bool drawable = em >= 1 && em <= kMaxTextPixels;
    // The size is clamped so that even undrawn text yields font metrics for the bounds.
    font.setPixelSize(std::max(1, int(std::lround(std::min(em, kMaxTextPixels)))));
    font.setWeight(QFont::Weight(std::clamp(f.weight == 0 ? 400 : f.weight, 100, 900)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeout);
    font.setStyleStrategy(QFont::PreferOutline);
    // A nonzero width sets the average character width through the stretch: width 5, scale 2 and a
    // natural average of 8 give 100·5·2/8 = 125.
    if (f.width != 0) {
        const double average = QFontMetricsF(font).averageCharWidth();
        if (average > 0)
            font.setStretch(int(std::clamp(std::round(100 * std::abs(double(f.width)) * sx / average), 1.0, 4000.0)));
    }
    const QFontMetricsF fm(font);

    // Advances along the baseline, in device pixels.
    std::vector<double> advance;
    double total = 0;
    // Per-character advances are used only when there is one for every UTF-16 unit; otherwise the
    // font's own advance applies.
    const bool perChar = dx.size() >= size_t(text.size());
    if (perChar) {
        advance.reserve(size_t(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i) {
            advance.push_back(dx[size_t(i)] * sx);
            total += advance.back();
        }
    } else {
        // Without advances the whole string's width comes from the font.
        total = fm.horizontalAdvance(text);
    }
    if (!std::isfinite(total))
        return;
    // x0 places the start of the string relative to the reference point.
    double x0 = 0;
    // Centre is tested first because its value contains the right bit.
    if ((s_.textAlign & TA_CENTER) == TA_CENTER)
        x0 = -total / 2;
    else if (s_.textAlign & TA_RIGHT)
        x0 = -total;
    // By default the reference point is the top of the cell, so the baseline lies one ascent below
    // it.
    double baseline = fm.ascent();
    // Baseline is tested first because its value contains the bottom bit.
    if ((s_.textAlign & TA_BASELINE) == TA_BASELINE)
        baseline = 0;
    else if (s_.textAlign & TA_BOTTOM)
        baseline = -fm.descent();

    // The current position moves by the text's width in logical units; centred text leaves it
    // where it was.
    if (s_.textAlign & TA_UPDATECP) {
        const double move = sx > 0 ? total / sx : 0;
        // The empty statement is the centred case, which keeps the current position.
        if ((s_.textAlign & TA_CENTER) == TA_CENTER)
            ;
        else if (s_.textAlign & TA_RIGHT)
            s_.current.rx() -= move;
        else
            s_.current.rx() += move;
    }

    // Escapement is in tenths of a degree.
    double angle = f.escapement / 10.0;
    // In advanced graphics mode the text also turns with the mapped x axis.
    if (graphicsMode == 2)
        angle += std::atan2(-ux.y(), ux.x()) * 180 / kPi;
    QTransform placement;
    placement.translate(origin.x(), origin.y());
    // Counter-clockwise escapement becomes a negative rotation on the y-down device.
    placement.rotate(-angle);

    // In measuring mode the text cell, placed and rotated, extends the bounds.
    if (!painter_) {
        Note(placement.mapRect(QRectF(x0, baseline - fm.ascent(), total, fm.ascent() + fm.descent())));
        return;
    }
    // Text outside the drawable range has already moved the current position and is then skipped.
    if (!drawable)
        return;
    painter_->save();
    // The clip rectangle is in logical units, converted with base_ set so that the region means
    // device pixels.
    if ((options & ETO_CLIPPED) && rect) {
        painter_->setTransform(base_);
        painter_->setClipRegion(DeviceRectRegion(*rect), painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    // The text is then laid out in a frame at the reference point, rotated by the angle.
    painter_->setTransform(placement * base_);
    if (s_.bkOpaque)
        painter_->fillRect(QRectF(x0, baseline - fm.ascent(), total, fm.ascent() + fm.descent()), QColor(s_.bkColor));
    painter_->setFont(font);
    painter_->setPen(QColor(s_.textColor));
    // The background was painted as a box above, so glyphs must not paint their own.
    painter_->setBackgroundMode(Qt::TransparentMode);
    // With per-character advances each character is placed on its own, with the advances summed
    // for the position.
    if (!perChar) {
        painter_->drawText(QPointF(x0, baseline), text);
    } else {
        double x = x0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            qsizetype n = 1;
            double step = advance[size_t(i)];
            // A surrogate pair is drawn as one character, with both units' advances added.
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                n = 2;
                step += advance[size_t(i + 1)];
            }
            painter_->drawText(QPointF(x, baseline), text.mid(i, n));
            x += step;
            // Skips the low surrogate already drawn.
            i += n - 1;
        }
    }
    painter_->restore();
}

// ---- bitmaps and regions ----

void MetafileDc::StretchBlt(const QRectF& dest, const QImage* source, const QRectF& sourceRect, uint32_t rop)
{
    // Draws a source image, a brush or a plain fill into dest according to the ternary raster
    // operation; bitmaps add nothing to a path bracket.
    if (inPath_)
        return;
    // A raster op whose result is the destination returns before any mapping.
    const BltOp op = BltOperation(rop);
    if (op.kind == BltKind::Skip)
        return;
    const QTransform t = Transform();
    const QRectF devBounds = t.mapRect(dest.normalized());
    if (!Finite(devBounds))
        return;
    // Brush and no-source operations fill the mapped rectangle and need no image.
    if (op.kind != BltKind::Source) {
        QPainterPath path;
        path.addRect(dest.normalized());
        if (!painter_) {
            Note(devBounds);
            return;
        }
        painter_->setTransform(base_);
        painter_->setCompositionMode(op.mode);
        // The no-source operations ignore the colour; only the composition mode matters.
        const QBrush brush = op.kind == BltKind::Pattern ? MakeBrush(s_.brush, QTransform()) : QBrush(Qt::black);
        painter_->fillPath(t.map(path), brush);
        painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    // A source operation without an image draws nothing.
    if (!source || source->isNull())
        return;
    if (!painter_) {
        Note(devBounds);
        return;
    }
    // Only the part of the source that exists is drawn, onto the matching part of the target.
    const QRectF src = sourceRect.normalized();
    // Only the part of the source rectangle that lies inside the image is used.
    const QRectF part = src & QRectF(source->rect());
    if (part.isEmpty() || src.width() <= 0 || src.height() <= 0)
        return;
    const QRectF d = dest.normalized();
    const double fx = d.width() / src.width(), fy = d.height() / src.height();
    // Mirroring follows from the signs of the given widths and heights: a negative width on only
    // one side flips that axis.
    const bool mirrorX = (dest.width() < 0) != (sourceRect.width() < 0);
    const bool mirrorY = (dest.height() < 0) != (sourceRect.height() < 0);
    // Example: source rect (0, 0, 100, 100) on a 50-pixel-wide image into a 200-wide dest gives fx
    // 2 and a target 100 wide at x 0; mirrored in x, left is 100 − 50 = 50, so the target starts
    // at x 100.
    const double left = mirrorX ? src.right() - part.right() : part.left() - src.left();
    const double top = mirrorY ? src.bottom() - part.bottom() : part.top() - src.top();
    // target stays in logical units and is mapped by t through the painter transform.
    const QRectF target(d.left() + left * fx, d.top() + top * fy, part.width() * fx, part.height() * fy);
    // toAlignedRect grows a fractional part to whole pixels.
    QImage piece = source->copy(part.toAlignedRect());
    if (mirrorX || mirrorY)
        piece = piece.mirrored(mirrorX, mirrorY);
    // The image is drawn under the full logical transform, so it rotates and scales with the
    // mapping.
    painter_->setTransform(t * base_);
    // Smooth scaling only for stretch mode 4; other modes take nearest pixels.
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, s_.stretchMode == 4);
    painter_->setCompositionMode(op.mode);
    painter_->drawImage(target, piece);
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Draws the source part with the constant alpha as opacity; per-pixel alpha comes from the image
// format itself.
void MetafileDc::AlphaBlend(const QRectF& dest, const QImage& source, const QRectF& sourceRect, int constantAlpha)
{
    if (inPath_ || source.isNull())
        return;
    const QTransform t = Transform();
    const QRectF devBounds = t.mapRect(dest.normalized());
    if (!Finite(devBounds))
        return;
    if (!painter_) {
        Note(devBounds);
        return;
    }
    // The source rectangle is cut to the image, but dest is not shrunk to match, so a clipped
    // source is stretched over the whole of dest.
    const QRectF part = sourceRect.normalized() & QRectF(source.rect());
    if (part.isEmpty())
        return;
    painter_->setTransform(t * base_);
    // A constant alpha of 255 draws fully opaque and 0 draws nothing.
    painter_->setOpacity(constantAlpha / 255.0);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_->drawImage(dest.normalized(), source, part);
    painter_->setOpacity(1);
}

// Fills a region given in page units with the given brush, or the selected brush when none is
// passed.
void MetafileDc::FillRegion(const std::vector<QRect>& deviceRegion, const Brush* brush)
{
    if (inPath_)
        return;
    // In measuring mode each rectangle is mapped by device_ and noted on its own.
    if (!painter_) {
        for (const QRect& r : deviceRegion)
            Note(device_.mapRect(QRectF(r)));
        return;
    }
    if (view_.isEmpty())
        return;
    QPainterPath path;
    // The combined region's rectangles do not overlap, so the fill shows no seams.
    for (const QRect& r : DeviceRegion(deviceRegion))
        path.addRect(r);
    painter_->setTransform(base_);
    painter_->fillPath(path, MakeBrush(brush ? *brush : s_.brush, QTransform()));
}

// Inverts the destination inside the region; in measuring mode this adds nothing to the bounds.
void MetafileDc::InvertRegion(const std::vector<QRect>& deviceRegion)
{
    if (inPath_ || !painter_ || view_.isEmpty())
        return;
    QPainterPath path;
    for (const QRect& r : DeviceRegion(deviceRegion))
        path.addRect(r);
    painter_->setTransform(base_);
    // RasterOp_NotDestination ignores the black brush colour and inverts what is there.
    painter_->setCompositionMode(QPainter::RasterOp_NotDestination);
    painter_->fillPath(path, Qt::black);
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// ---- path bracket ----

void MetafileDc::BeginPath()
{
    // Starts a new bracket and throws away any path from before.
    path_ = QPainterPath();
    inPath_ = true;
    figureOpen_ = false;
}

// Ends the bracket and discards its path without drawing.
void MetafileDc::AbortPath()
{
    path_ = QPainterPath();
    inPath_ = false;
}

// Closing the figure makes the next segment start a new subpath from the current position.
void MetafileDc::CloseFigure()
{
    if (inPath_) {
        path_.closeSubpath();
        figureOpen_ = false;
    }
}

// Works only after the bracket is closed (inPath_ false) and consumes path_; a second call finds
// it empty.
void MetafileDc::FillPath(bool fill, bool stroke)
{
    // Inside an open bracket nothing is drawn and the path is kept.
    if (inPath_ || path_.isEmpty())
        return;
    // path_ is cleared before drawing, so the path is used up even when it is not drawn.
    const QPainterPath dev = path_;
    path_ = QPainterPath();
    const QRectF bounds = dev.controlPointRect();
    if (!Finite(bounds))
        return;
    if (!painter_) {
        Note(bounds);
        return;
    }
    // path_ is already in device pixels; the current transform only scales the pen.
    Paint(dev, fill, stroke, Transform());
}

// Turns the closed path into a clip region combined by mode; the path is used up.
void MetafileDc::SelectClipPath(int mode)
{
    if (inPath_)
        return;
    QRegion region;
    if (painter_ && !view_.isEmpty()) {
        path_.setFillRule(s_.winding ? Qt::WindingFill : Qt::OddEvenFill);
        // The path is flattened and cut near the view before conversion, so the region costs no
        // more than the canvas.
        region = PathRegion(ClipFill(FlattenNear(path_, view_, tolerance_), view_), view_.toAlignedRect());
    }
    // In measuring mode the region stays empty and CombineClip returns at once, but the path is
    // still consumed.
    path_ = QPainterPath();
    CombineClip(region, mode);
}

}  // namespace vantoric::metafile
