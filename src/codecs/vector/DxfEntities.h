#pragma once
// The drawing a DXF file holds once it is read: points and transformations, the entity classes, the
// entity lists of a layer, and DXF_Object, the whole drawing with its layers, blocks and extents.
//
// Every entity draws itself through a TDxfCanvas, which maps world coordinates to pixels the same way for
// all of them, and tells which of its points widen the drawing's extents and get vertex marks.

#include <QPoint>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class QPainter;

namespace vantoric {

struct TDxfPoint {
    double x = 0, y = 0, z = 0;

    friend bool operator==(const TDxfPoint&, const TDxfPoint&) = default;
    TDxfPoint operator+(const TDxfPoint& o) const { return {x + o.x, y + o.y, z + o.z}; }
    TDxfPoint operator-(const TDxfPoint& o) const { return {x - o.x, y - o.y, z - o.z}; }
    bool IsZero() const { return x == 0 && y == 0 && z == 0; }
};

// A 4 x 4 transformation of row vectors: p' = p * M, the translation in the fourth row.
struct TDxfMatrix {
    std::array<std::array<double, 4>, 4> m{};

    static TDxfMatrix Identity();
    static TDxfMatrix Translation(const TDxfPoint& by);
    static TDxfMatrix Scaling(double sx, double sy, double sz);
    static TDxfMatrix RotationZ(double radians);
    // The object coordinate system of a normalised extrusion direction n by the arbitrary axis rule:
    // rows x axis, y axis, n.
    static TDxfMatrix OfExtrusion(const TDxfPoint& n);

    // This transformation followed by next.
    TDxfMatrix Then(const TDxfMatrix& next) const;
    TDxfPoint Apply(const TDxfPoint& p) const;
    // The linear part alone, for directions and lengths.
    TDxfPoint ApplyVector(const TDxfPoint& v) const;
    // The sign of the xy part: negative when the transformation mirrors the plane.
    double Determinant2D() const { return m[0][0] * m[1][1] - m[0][1] * m[1][0]; }
};

// The extrusion direction as read, normalised; (0, 0, 1) for a zero or unusable vector.
TDxfPoint NormalisedExtrusion(const TDxfPoint& n);

// The colour of a colour number: entry n mod 13 of the drawing's 13-colour table. Negative numbers
// (layers switched off) take the entry of their magnitude.
QRgb DxfColour(int number);

// A box that grows by points; empty until the first one.
struct TDxfBox {
    TDxfPoint lower{1, 1, 1}, upper{0, 0, 0};
    bool IsEmpty() const { return lower.x > upper.x; }
    void Add(const TDxfPoint& p);
};

class DXF_Entity;
class Block_;

// What one Draw needs: the painter, the mapping from world coordinates to pixels, the settings and the
// state that the entities share while they are drawn (the transformation of the inserts around them,
// the text alignment, the budget of entities drawn through inserts).
class TDxfCanvas {
public:
    // Inserts nested deeper than this are not drawn.
    static constexpr int kMaxInsertDepth = 16;
    // Entities drawn through inserts in one draw at most: nested blocks multiply, so a small file can
    // ask for billions.
    static constexpr long kInsertBudget = 2'000'000;

    TDxfCanvas(QPainter& painter, double scale, double x0, double y1, bool drawVertices);

    QPainter& painter;
    const double scale, x0, y1;
    const bool drawVertices;
    // Where text is anchored horizontally: 0 left, 1 centre, 2 right. Justifications outside these
    // keep what the text before used.
    int textAlignment = 0;
    // The transformation of the inserts being drawn, none at the top level.
    const TDxfMatrix* context = nullptr;
    int depth = 0;
    long budget = kInsertBudget;

    // The pixel of a world point, after the transformation m when given.
    QPoint Map(const TDxfPoint& p, const TDxfMatrix* m) const;
    // The same without rounding.
    QPointF MapF(const TDxfPoint& p, const TDxfMatrix* m) const;
    // The length in pixels of a world vector, after the linear part of m when given.
    double MapLength(const TDxfPoint& v, const TDxfMatrix* m) const;
    void SetColour(QRgb colour);
    // The cross of a point entity and of the vertex marks, centred on pixel p.
    void Cross(QPoint p);

private:
    QRgb colour_ = 0;
    bool colourSet_ = false;
};

class DXF_Entity {
public:
    virtual ~DXF_Entity() = default;
    // The name of the class, which is also the name of the entity list that holds it ("Line_").
    virtual const char* ClassName() const = 0;

    int colourNumber = 0;
    QRgb colour = DxfColour(0);
    // To world coordinates, for entities whose extrusion is not (0, 0, 1) and for inserts.
    std::unique_ptr<TDxfMatrix> transform;
    TDxfPoint extrusion{0, 0, 1};

    void SetColourNumber(int number);
    // Sets the extrusion and, when it is not (0, 0, 1), the object coordinate system as transform.
    void SetExtrusion(const TDxfPoint& n);

    // Draws the entity in its colour, with vertex marks when the canvas asks for them. Entities on a
    // layer that is switched off (negative colour number) are not drawn.
    void DrawOn(TDxfCanvas& canvas) const;
    // Widens box by the entity's points in world coordinates, after context when given.
    virtual void Extend(TDxfBox& box, const TDxfMatrix* context, long& budget, int depth) const;
    // The points the entity is defined by, in its own coordinates: the ones that get vertex marks.
    virtual void Points(std::vector<TDxfPoint>& out) const = 0;

protected:
    // m: transform, then the canvas's context; nullptr when there is neither.
    virtual void Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const = 0;
    // The points that bound the entity, for the extents; Points unless an entity reaches further.
    virtual void BoundingPoints(std::vector<TDxfPoint>& out) const { Points(out); }
};

using TDxfEntities = std::vector<std::unique_ptr<DXF_Entity>>;

class Point_ : public DXF_Entity {
public:
    const char* ClassName() const override { return "Point_"; }
    TDxfPoint position;
    void Points(std::vector<TDxfPoint>& out) const override { out.push_back(position); }

protected:
    void Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const override;
};

class Line_ : public DXF_Entity {
public:
    const char* ClassName() const override { return "Line_"; }
    TDxfPoint start, end;
    void Points(std::vector<TDxfPoint>& out) const override;

protected:
    void Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const override;
};

class Circle_ : public DXF_Entity {
public:
    const char* ClassName() const override { return "Circle_"; }
    TDxfPoint centre;
    double radius = 0;
    void Points(std::vector<TDxfPoint>& out) const override { out.push_back(centre); }

protected:
    void Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const override;
    // The corners centre - (r, r, r) and centre + (r, r, r).
    void BoundingPoints(std::vector<TDxfPoint>& out) const override;
};

class Arc_ : public Circle_ {
public:
    const char* ClassName() const override { return "Arc_"; }
    double startAngle = 0, endAngle = 0;  // radians, counter-clockwise from start to end

protected:
    void Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const override;
};

class Text_ : public DXF_Entity {
public:
    const char* ClassName() const override { return "Text_"; }
    TDxfPoint insertion, alignmentPoint;
    double height = 0;
    int justification = 0;  // group 72: 0 left, 1 centre, 2 right
    QString text;
    void Points(std::vector<TDxfPoint>& out) const override { out.push_back(alignmentPoint); }

protected:
    void Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const override;
};

class Attrib_ : public Text_ {
public:
    const char* ClassName() const override { return "Attrib_"; }
    QString tag;
    bool visible = true;

protected:
    void Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const override;
};

class Attdef_ : public Attrib_ {
public:
    const char* ClassName() const override { return "Attdef_"; }

protected:
    void Draw(TDxfCanvas&, const TDxfMatrix*) const override {}
};

class Polyline_ : public DXF_Entity {
public:
    const char* ClassName() const override { return "Polyline_"; }
    std::vector<TDxfPoint> vertices;
    bool closed = false;
    void Points(std::vector<TDxfPoint>& out) const override;

protected:
    void Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const override;
};

class Face3D_ : public Polyline_ {
public:
    Face3D_() { closed = true; }
    const char* ClassName() const override { return "Face3D_"; }
};

class Solid_ : public Face3D_ {
public:
    const char* ClassName() const override { return "Solid_"; }
    double thickness = 0;
};

class Polygon_mesh_ : public DXF_Entity {
public:
    const char* ClassName() const override { return "Polygon_mesh_"; }
    int m = 0, n = 0;  // M rows of N vertices each
    bool closedM = false, closedN = false;
    std::vector<TDxfPoint> vertices;
    void Points(std::vector<TDxfPoint>& out) const override;

protected:
    void Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const override;
};

class Polyface_mesh_ : public DXF_Entity {
public:
    const char* ClassName() const override { return "Polyface_mesh_"; }
    std::vector<TDxfPoint> vertices;
    // Indices into vertices; -1 (or any index out of range) marks a missing corner.
    std::vector<std::array<int, 4>> faces;
    void Points(std::vector<TDxfPoint>& out) const override;

protected:
    void Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const override;
};

class Block_ : public DXF_Entity {
public:
    const char* ClassName() const override { return "Block_"; }
    QString name;
    TDxfPoint basePoint;
    TDxfEntities entities;
    // Block definitions mark no points of their own; their entities do.
    void Points(std::vector<TDxfPoint>&) const override {}
    // Block definitions are not part of the drawing's extents.
    void Extend(TDxfBox&, const TDxfMatrix*, long&, int) const override {}

protected:
    // The entities at their own coordinates, shifted by minus the base point.
    void Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const override;
};

class Insert_ : public DXF_Entity {
public:
    static constexpr int kMaxAttribs = 16;

    const char* ClassName() const override { return "Insert_"; }
    QString blockName;
    TDxfPoint insertion;
    TDxfPoint scale{1, 1, 1};
    double rotation = 0;  // radians
    std::vector<std::unique_ptr<Attrib_>> attribs;
    const Block_* block = nullptr;

    // The transformation of the block's coordinates: rotation about z, scaling, translation to the
    // insertion point, the object coordinate system. Kept as transform.
    void BuildTransform();
    void Points(std::vector<TDxfPoint>&) const override {}
    // The attributes, and the block's entities through the insert's transformation.
    void Extend(TDxfBox& box, const TDxfMatrix* context, long& budget, int depth) const override;

protected:
    // The visible attributes where they stand, then the block's entities through the transformation.
    void Draw(TDxfCanvas& canvas, const TDxfMatrix* m) const override;
};

// The entities of one kind on one layer; the list's name is their class name.
struct Entity_List {
    QString name;
    TDxfEntities entities;
};

class DXF_Layer {
public:
    DXF_Layer(const QString& name, int colour) : name(name), colour(colour) {}

    QString name;
    int colour = 0;  // group 62 of the layer's table entry, 0 when absent
    std::vector<Entity_List> lists;

    QStringList ListNames() const;
    // The list of that name, or nullptr.
    Entity_List* List(const QString& listName);
    // Adds an entity to the list of its kind, made when missing. An entity with colour number 0
    // (none given) or 256 (by layer) takes the layer's colour.
    void Add(std::unique_ptr<DXF_Entity> entity);
};

class DXF_Object {
public:
    QString fileName;  // without its directory
    std::vector<std::unique_ptr<DXF_Layer>> layers;
    TDxfPoint upper, lower;

    // Names of layers, blocks, tables and entries compare without regard to case.
    DXF_Layer* Layer(const QString& name) const;
    // Throws EInvalidGraphicOperation "Attempted to create layer with existing name" when there is one.
    DXF_Layer& CreateLayer(const QString& name, int colour);
    DXF_Layer& LayerOrNew(const QString& name);
    // The definition of that name in the "Block_" list of layer "0", or nullptr.
    const Block_* Block(const QString& name) const;

    // Takes the extents from the entities when the stored ones are unset (lower corner above the upper
    // one) or either corner is (0, 0, 0); zero corners widen from where they are.
    void ExtentsFromEntities();
    // Moves other's entities into this drawing, layer by layer and list by list, resolves the inserts
    // among them against this drawing's blocks, and widens the extents to cover both.
    void Merge(DXF_Object&& other);
    // Drops empty entity lists, then empty layers.
    void RemoveEmpty();
};

// Resolves every insert in entities (blocks' entities included) against drawing's blocks.
void ResolveInserts(const TDxfEntities& entities, const DXF_Object& drawing);

}  // namespace vantoric
