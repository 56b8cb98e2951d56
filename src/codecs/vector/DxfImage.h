#pragma once
// TDXFImage: AutoCAD drawing exchange files (DXF, text form) as a vector picture. DXF_Reader turns the
// file into a DXF_Object (layers holding entity lists, and block definitions); Draw scales the drawing
// into any rectangle and draws every entity afresh, so it stays sharp at every zoom. Four settings,
// asked of ViewerServices().GetDxfOptions() at each draw, shape the drawing: vertex marks, solid
// filling, hiding block definitions and the line width. The picture cannot be saved or resized.

#include "codecs/vector/DxfEntities.h"
#include "graphics/Drawing.h"
#include "platform/Graphic.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace vantoric {

struct FormatDescriptor;

// One line of a drawing's outline: the file name, a layer ("  " and its name) or an entity list ("    "
// and its name), with the layer or list it stands for.
struct TDxfOutlineLine {
    QString text;
    const DXF_Layer* layer = nullptr;
    const Entity_List* list = nullptr;
};

// Where the last draw put the drawing: world point (x, y) went to pixel ((x - x0) * scale,
// (y1 - y) * scale), rounded.
struct TDxfView {
    double sx = 1, sy = 1;  // equal after a draw
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

class TDXFImage : public TGraphic, public TBackgroundFill {
public:
    // The serif face that stands in for the drawing's roman font.
    static constexpr const char* kFontFamily = "DejaVu Serif";

    TDXFImage();
    ~TDXFImage() override;

    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Fills rect with BackgroundColor when FillBackground is set, then draws the drawing scaled into rect,
    // centred, with the same scale on both axes. The painter's font, pen, brush and hints are put back.
    void Draw(QPainter& canvas, const QRect& rect) const override;
    bool Empty() const override { return !drawing_; }
    // The extents' width and height, rounded.
    int Width() const override;
    int Height() const override;
    // A drawing has no size of its own to set: these do nothing.
    void SetWidth(int) override {}
    void SetHeight(int) override {}

    // Remembers the file's name (without its directory) for the outline, then loads it.
    void LoadFromFile(const QString& fileName) override;
    // Reads a DXF file from the stream's current position. A picture that already holds a drawing takes
    // the new one's entities into it (layers and entity lists by name, inserts resolved against the held
    // blocks, extents covering both). Empty entity lists and layers are dropped; a file with nothing to
    // draw leaves the picture empty without an error. Bad data ends the reading quietly with what was
    // read (ReadErrors() tells what stopped it); only an insert with more than 16 attributes raises
    // EInvalidGraphic, and the stream's failures raise EFileError. Reports progress after each 4096 bytes.
    void LoadFromStream(QIODevice& stream) override;
    // Writes nothing: the drawing cannot be saved.
    void SaveToStream(QIODevice&) const override {}

    TGraphicKind Kind() const override { return TGraphicKind::Vector; }

    const DXF_Object* Drawing() const { return drawing_.get(); }
    TDxfPoint Upper() const { return drawing_ ? drawing_->upper : TDxfPoint{}; }
    TDxfPoint Lower() const { return drawing_ ? drawing_->lower : TDxfPoint{}; }
    const std::vector<TDxfOutlineLine>& Outline() const { return outline_; }
    // The outline's lines as text.
    QStringList OutlineText() const;
    // The read errors the last load absorbed.
    const QStringList& ReadErrors() const { return readErrors_; }
    TDxfView View() const { return view_; }

private:
    void BuildOutline();

    std::unique_ptr<DXF_Object> drawing_;
    std::vector<TDxfOutlineLine> outline_;
    QStringList readErrors_;
    QString fileName_;
    mutable TDxfView view_;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& DxfFormat();

}  // namespace vantoric
