#pragma once
// The drawing elements of an HP-GL plot: the interpreter turns the plotter commands into a list of
// elements in plotter units (1016 to the inch, y pointing up), and drawing replays that list onto a
// canvas, scaled so that the elements' bounds fill the target rectangle. Each element copies the
// list's current attributes (pen colour, line style, fill, pen width, transparency and merge flags)
// when it is made.

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QRgb>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace vantoric::hpgl {

// Plotter units per inch.
constexpr int kPlotterUnitsPerInch = 1016;
constexpr double kPlotterUnitsPerMm = kPlotterUnitsPerInch / 25.4;  // 40

// The integer points of a path, a polygon or a window, in plotter units.
using THpNodeList = std::vector<QPoint>;

enum class TLineStyle : uint8_t { Solid, Dotted, Dashed, DashDot, DashDotDot };

// The fill of polygons: solid, hatch and cross-hatch by angle, shading by level, or the user's
// pattern (drawn with the brush style in force).
enum class TFillKind : uint8_t { Solid = 0, Hatch = 1, CrossHatch = 2, Shading = 3, User = 4 };

struct TElemAttributes {
    QRgb PenColor = qRgb(0, 0, 0);
    TLineStyle LineStyle = TLineStyle::Solid;
    TFillKind FillKind = TFillKind::Solid;
    int FillParameter = 100;  // the hatch angle in degrees or the shading level in percent
    double PenWidth = 0.35;   // millimetres
    bool Transparent = true;
    bool Merge = false;
};

// The smallest box around a set of points, in plotter units; Valid is false for none.
struct TPlotBounds {
    int MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    bool Valid = false;

    void Include(QPoint p);
    void Include(const TPlotBounds& other);
};

// Where a plot point lands on the canvas: x' = OffsetX + x * ScaleX, y' = OffsetY + y * ScaleY,
// rounded (ScaleY is negative: y points up on the plot and down on the canvas).
struct TViewTransform {
    double ScaleX = 1, ScaleY = -1, OffsetX = 0, OffsetY = 0;

    QPoint Map(QPoint p) const;
    QPointF MapF(QPoint p) const;
};

// What one replay of the list draws with.
struct TDrawSettings {
    QRgb PaperColor = qRgb(255, 255, 255);
    bool RealWidth = false;  // each element's own pen width instead of LineWidth
    int LineWidth = 1;       // pixels
    // Checked before each element: set, the replay stops there.
    const bool* Aborted = nullptr;
};

class TElementList;

// The state of one replay that elements share: the canvas, the view, the pen width in force, the
// brush style that fills of an unlisted angle keep, and the clip the canvas had before any window.
struct TDrawContext {
    TDrawContext(QPainter& canvas, const TViewTransform& view, const TDrawSettings& settings, double scale)
        : Canvas(canvas), View(view), Settings(settings), Scale(scale)
    {
    }

    QPainter& Canvas;
    TViewTransform View;
    TDrawSettings Settings;
    double Scale = 1;            // canvas pixels per plotter unit
    int BrushStyle = 1;          // a Qt::BrushStyle; starts solid
    bool OuterClipping = false;  // the canvas was clipped before the replay, to OuterClip
    QRegion OuterClip;

    // The pen width for an element drawn with the given attributes.
    int PenWidth(const TElemAttributes& attributes) const;
};

enum class TElemKind : uint8_t { Polyline = 1, Polygon = 2, Arc = 4, Pie = 5, Window = 6, FullWindow = 7, Image = 9 };

class TCustomElem {
public:
    explicit TCustomElem(THpNodeList points = {});
    virtual ~TCustomElem() = default;
    TCustomElem(const TCustomElem&) = delete;
    TCustomElem& operator=(const TCustomElem&) = delete;

    virtual TElemKind Kind() const = 0;
    virtual void Draw(TDrawContext& dc) const = 0;

    const THpNodeList& Points() const { return points_; }
    // The element's extent in plotter units: its points' box (an arc's is its circle's box).
    const TPlotBounds& Bounds() const { return bounds_; }
    const TElemAttributes& Attributes() const { return attributes_; }
    void SetAttributes(const TElemAttributes& attributes) { attributes_ = attributes; }

protected:
    THpNodeList points_;
    TPlotBounds bounds_;
    TElemAttributes attributes_;
};

// An open polyline: no fill, the element's pen colour and line style.
class TPolyline : public TCustomElem {
public:
    using TCustomElem::TCustomElem;
    TElemKind Kind() const override { return TElemKind::Polyline; }
    void Draw(TDrawContext& dc) const override;
};

// A filled polygon without outline (even-odd rule), the brush from the fill kind. With merge control
// on, a polygon of more than 2 x 2 pixels is filled on an off-screen raster over the paper colour and
// laid over the canvas with the paper colour left out.
class TPolygon : public TCustomElem {
public:
    using TCustomElem::TCustomElem;
    TElemKind Kind() const override { return TElemKind::Polygon; }
    void Draw(TDrawContext& dc) const override;
};

// An arc of the circle in box, counter-clockwise (as the plot is seen) from the direction of start to
// that of end; start equal to end draws the whole circle. Points() holds the box's corners, start and
// end.
class TArc : public TCustomElem {
public:
    TArc(QPoint centre, int radius, QPoint start, QPoint end);
    TElemKind Kind() const override { return TElemKind::Arc; }
    void Draw(TDrawContext& dc) const override;

    QPoint Centre() const { return centre_; }
    int Radius() const { return radius_; }
    QPoint Start() const { return points_[2]; }
    QPoint End() const { return points_[3]; }

private:
    QPoint centre_;
    int radius_;
};

// A pie wedge: the plotter's wedges are read but never drawn, so no pie is ever made.
class TPie : public TCustomElem {
public:
    using TCustomElem::TCustomElem;
    TElemKind Kind() const override { return TElemKind::Pie; }
    void Draw(TDrawContext&) const override {}
};

// The input window: clips what follows to the rectangle between its two corners.
class TWindow : public TCustomElem {
public:
    TWindow(QPoint corner1, QPoint corner2);
    TElemKind Kind() const override { return TElemKind::Window; }
    void Draw(TDrawContext& dc) const override;
};

// The input window removed: what follows is clipped as the canvas was before the replay.
class TFullWindow : public TCustomElem {
public:
    TFullWindow() = default;
    TElemKind Kind() const override { return TElemKind::FullWindow; }
    void Draw(TDrawContext& dc) const override;
};

// A one-bit raster picture (set bits ink, clear bits paper) stretched into its rectangle and combined
// with what is below by AND, so ink darkens and paper leaves the canvas as it was (on white paper).
class THpImage : public TCustomElem {
public:
    // rows: rowBytes bytes per row, most significant bit first, the top row first; topLeft and
    // bottomRight in plotter units.
    THpImage(QPoint topLeft, QPoint bottomRight, int width, int height, QByteArray rows);
    TElemKind Kind() const override { return TElemKind::Image; }
    void Draw(TDrawContext& dc) const override;

    int PixelWidth() const { return width_; }
    int PixelHeight() const { return height_; }
    bool Ink(int x, int y) const;

private:
    int width_, height_;
    QByteArray rows_;
};

class TElementList {
public:
    // What new elements copy.
    TElemAttributes Current;
    // The paper colour behind merged fills and raster pictures.
    QRgb BackgroundColor = qRgb(255, 255, 255);

    void Clear();
    // Adds element with the current attributes and widens the bounds by its own.
    TCustomElem& Add(std::unique_ptr<TCustomElem> element);

    bool Empty() const { return elements_.empty(); }
    size_t Count() const { return elements_.size(); }
    const TCustomElem& operator[](size_t index) const { return *elements_[index]; }
    // The union of the elements' bounds.
    const TPlotBounds& Bounds() const { return bounds_; }
    // Points held by all elements together (the interpreter bounds it).
    size_t PointCount() const { return points_; }

    // Replays the elements into rect less its right column and bottom row, the bounds' lower-left
    // corner at the view's lower-left corner and one scale for both axes. Nothing is drawn when the
    // bounds have no width or no height. Elements wholly outside the view, the canvas or its clip are
    // skipped (windows always run). Returns the view transformation used.
    TViewTransform Draw(QPainter& canvas, const QRect& rect, const TDrawSettings& settings) const;

private:
    std::vector<std::unique_ptr<TCustomElem>> elements_;
    TPlotBounds bounds_;
    size_t points_ = 0;
};

// The canvas colour of a fill: shading lightens each channel by (100 - level) * 2.55, rounded, within
// 0 to 255; every other kind is the pen colour.
QRgb FillColor(const TElemAttributes& attributes);

}  // namespace vantoric::hpgl
