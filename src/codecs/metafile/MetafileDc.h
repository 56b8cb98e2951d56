#pragma once
// The drawing state a metafile plays into, as the Windows device context keeps it: pens, brushes,
// fonts, the object table, mapping (window, viewport, world transform), clipping, colours, the
// current position and the path bracket. The WMF and EMF players turn their records into calls on
// it; it draws with QPainter. Without a painter it only follows the state and collects the bounds
// of what would be drawn, which the reader uses to size a metafile that does not give its size.

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace vantoric::metafile {

// Colours as the files store them: 0x00BBGGRR.
inline QRgb ColorRef(uint32_t c)
{
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

struct Pen {
    uint32_t style = 0;  // PS_* with end cap and join bits
    double width = 0;    // logical units; 0 is one device pixel
    QRgb color = qRgb(0, 0, 0);
};

struct Brush {
    uint32_t style = 0;  // BS_SOLID, BS_NULL, BS_HATCHED, pattern
    QRgb color = qRgb(255, 255, 255);
    uint32_t hatch = 0;
    QImage pattern;      // pattern brushes
};

struct Font {
    int height = 0;
    int width = 0;
    int escapement = 0;  // tenths of a degree, counter-clockwise
    int weight = 0;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    uint8_t charset = 0;
    QString face;
};

enum class ObjectKind { Empty, Pen, Brush, Font, Other };

struct GdiObject {
    ObjectKind kind = ObjectKind::Empty;
    Pen pen;
    Brush brush;
    Font font;
};

enum MapMode { MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS, MM_ISOTROPIC, MM_ANISOTROPIC };
enum ArcKind { kArc, kChord, kPie };
enum RegionMode { RGN_AND = 1, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY };

class MetafileDc {
public:
    // painter may be null. Without one nothing is drawn and Bounds() collects the device
    // rectangle of what would be. Painter coordinates are those the painter has on entry; its
    // state is restored when the context is destroyed.
    explicit MetafileDc(QPainter* painter);
    ~MetafileDc();
    MetafileDc(const MetafileDc&) = delete;
    MetafileDc& operator=(const MetafileDc&) = delete;

    // Mapping. Device units are those of the metafile's reference device; deviceTransform maps
    // them onto the painter. pixelsPerMm serves the metric mapping modes.
    void SetDeviceTransform(const QTransform& t, double pixelsPerMmX, double pixelsPerMmY);
    void SetMapMode(int mode);
    void SetWindowOrg(QPointF p);
    void SetWindowExt(QPointF e);
    void SetViewportOrg(QPointF p);
    void SetViewportExt(QPointF e);
    void OffsetWindowOrg(QPointF d);
    void OffsetViewportOrg(QPointF d);
    void ScaleWindowExt(double xNum, double xDen, double yNum, double yDen);
    void ScaleViewportExt(double xNum, double xDen, double yNum, double yDen);
    void SetWorldTransform(const QTransform& t);
    // mode: 1 identity, 2 left multiply, 3 right multiply, 4 set.
    void ModifyWorldTransform(const QTransform& t, int mode);
    void SetGraphicsMode(int mode) { s_.graphicsMode = mode; }
    // Logical to painter coordinates.
    QTransform Transform() const;

    // Object table. Index -1 takes the lowest free slot (WMF); a given index replaces (EMF).
    // Returns false for an index outside the table.
    void SetObjectTableSize(size_t size) { objects_.resize(size); }
    bool CreateObject(long long index, GdiObject object);
    bool SelectObject(long long index);
    void SelectStockObject(uint32_t stock);
    bool DeleteObject(long long index);
    // The object at index, or null.
    const GdiObject* Object(long long index) const;

    void SaveDc();
    void RestoreDc(int which);

    // Attributes.
    void SetTextColor(uint32_t c) { s_.textColor = ColorRef(c); }
    void SetBkColor(uint32_t c) { s_.bkColor = ColorRef(c); }
    void SetBkMode(int mode) { s_.bkOpaque = mode == 2; }
    void SetPolyFillMode(int mode) { s_.winding = mode == 2; }
    void SetTextAlign(uint32_t align) { s_.textAlign = align; }
    void SetRop2(int rop) { s_.rop2 = rop; }
    void SetStretchMode(int mode) { s_.stretchMode = mode; }
    void SetArcDirection(int dir) { s_.clockwise = dir == 2; }
    const Font& CurrentFont() const { return s_.font; }

    // Clipping. Rectangles in logical units; regions are rectangles in device units, which may
    // overlap. Regions are kept only as far as they can matter on the canvas (see RegionBound).
    void IntersectClipRect(const QRectF& r);
    void ExcludeClipRect(const QRectF& r);
    void OffsetClip(QPointF d);
    void SelectClipRegion(const std::vector<QRect>* deviceRegion, int mode);

    // Drawing, in logical units.
    QPointF CurrentPosition() const { return s_.current; }
    void MoveTo(QPointF p);
    void LineTo(QPointF p);
    void Polyline(const QPolygonF& pts);
    void PolylineTo(const QPolygonF& pts);
    void PolyBezier(const QPolygonF& pts, bool fromCurrent);
    void Polygon(const QPolygonF& pts);
    void PolyPolygon(const std::vector<QPolygonF>& polys);
    void PolyPolyline(const std::vector<QPolygonF>& polys);
    void Rectangle(const QRectF& r);
    void RoundRect(const QRectF& r, double cornerW, double cornerH);
    void Ellipse(const QRectF& r);
    void Arc(ArcKind kind, const QRectF& box, QPointF start, QPointF end);
    void ArcTo(const QRectF& box, QPointF start, QPointF end);
    void AngleArc(QPointF centre, double radius, double startDeg, double sweepDeg);
    void SetPixel(QPointF p, uint32_t color);
    // dx: advances in logical units, one per character (may be empty). options: ETO_* bits.
    void TextOut(QPointF ref, const QString& text, const std::vector<double>& dx, uint32_t options,
                 const std::optional<QRectF>& rect, int graphicsMode);
    // A block transfer: source is null for the raster operations without a source.
    void StretchBlt(const QRectF& dest, const QImage* source, const QRectF& sourceRect, uint32_t rop);
    void AlphaBlend(const QRectF& dest, const QImage& source, const QRectF& sourceRect, int constantAlpha);
    // Regions in device units.
    void FillRegion(const std::vector<QRect>& deviceRegion, const Brush* brush);
    void InvertRegion(const std::vector<QRect>& deviceRegion);

    // Paths.
    void BeginPath();
    void EndPath() { inPath_ = false; }
    void AbortPath();
    void CloseFigure();
    void FillPath(bool fill, bool stroke);
    void SelectClipPath(int mode);

    // Device rectangle of everything drawn so far (painterless mode).
    QRectF Bounds() const { return bounds_; }

    // Pen and brush of a stock object number (WHITE_BRUSH = 0 ... DC_PEN = 19).
    static bool StockObject(uint32_t stock, GdiObject& out);

private:
    struct State {
        Pen pen;
        Brush brush;
        Font font;
        QRgb textColor = qRgb(0, 0, 0);
        QRgb bkColor = qRgb(255, 255, 255);
        bool bkOpaque = true;
        bool winding = false;
        uint32_t textAlign = 0;
        int rop2 = 13;
        int stretchMode = 3;
        bool clockwise = false;
        int graphicsMode = 1;
        int mapMode = MM_TEXT;
        QPointF windowOrg{0, 0}, windowExt{1, 1}, viewportOrg{0, 0}, viewportExt{1, 1};
        QTransform world;
        QPointF current{0, 0};
        std::optional<QRegion> clip;  // painter coordinates
    };

    QTransform PageTransform() const;
    void Emit(const QPainterPath& logical, bool fill, bool stroke);
    void AddToPath(const QPainterPath& logical);
    void Note(const QRectF& deviceRect);
    void ApplyClip();
    void CombineClip(const QRegion& r, int mode);
    QRect RegionBound() const;
    QRegion DeviceRegion(const std::vector<QRect>& rects) const;
    QRegion DeviceRectRegion(const QRectF& logical) const;
    QRegion PolygonRegion(const QPolygonF& poly, Qt::FillRule rule) const;
    QPen MakePen(const QTransform& t) const;
    QPen StrokePen(const QTransform& t) const;
    // Draws a path in painter coordinates; t maps logical units there, for the pen's width.
    void Paint(QPainterPath dev, bool fill, bool stroke, const QTransform& t);
    QBrush MakeBrush(const Brush& b, const QTransform& t) const;
    void PrepareRop2();
    QPainterPath ArcPath(ArcKind kind, const QRectF& box, QPointF start, QPointF end, bool moveToStart) const;

    QPainter* painter_;
    State s_;
    std::vector<State> saved_;
    std::vector<GdiObject> objects_;
    QTransform device_;
    QTransform base_;  // the painter's own transform when playback began
    QRectF view_;  // the painter's device in painter coordinates, with a small margin
    double tolerance_ = 0.25;  // a quarter of a device pixel, in painter coordinates
    double pxPerMmX_ = 96 / 25.4, pxPerMmY_ = 96 / 25.4;
    std::optional<QRegion> baseClip_;
    bool inPath_ = false;
    bool figureOpen_ = false;
    QPainterPath path_;  // painter coordinates
    QRectF bounds_;
};

}  // namespace vantoric::metafile
