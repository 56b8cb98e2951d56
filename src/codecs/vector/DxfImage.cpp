/*
 * Shows a DXF drawing as a vector picture. LoadFromStream hands the bytes to DXF_Reader, merges
 * the result into any drawing already held, drops empty parts and rebuilds the outline, whose
 * lines point into that drawing. Draw fits the extents into the target rectangle at one scale,
 * records the mapping in view_ and draws the entity lists named by the outline through a
 * TDxfCanvas. So the outline must be rebuilt whenever drawing_ changes, and Draw draws only what
 * the outline lists.
 */
#include "codecs/vector/DxfImage.h"

#include "codecs/vector/DxfReader.h"
#include "graphics/FormatDescriptor.h"
#include "graphics/Services.h"
#include "platform/Bytes.h"

#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace vantoric {

namespace {

// Zero, negative and NaN extents give 0, since NaN fails the > test; anything past INT_MAX is
// capped before rounding, so 12.5 gives 13 and 1e300 gives INT_MAX.
int RoundedSize(double extent)
{
    if (!(extent > 0))
        return 0;
    return int(std::lround(std::min(extent, double(INT_MAX))));
}

// Puts the painter's state (font, pen, brush, hints) back however the drawing ends.
class PainterState {
public:
    // Restoring in the destructor covers Draw's early return; copying is deleted so one save is
    // never restored twice.
    explicit PainterState(QPainter& painter) : painter_(painter) { painter_.save(); }
    ~PainterState() { painter_.restore(); }
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    QPainter& painter_;
};

}  // namespace

TDXFImage::TDXFImage() = default;
TDXFImage::~TDXFImage() = default;

const TGraphicClass& TDXFImage::StaticClass()
{
    return MakeGraphicClass<TDXFImage>("TDXFImage");
}

int TDXFImage::Width() const
{
    return drawing_ ? RoundedSize(drawing_->upper.x - drawing_->lower.x) : 0;
}

int TDXFImage::Height() const
{
    return drawing_ ? RoundedSize(drawing_->upper.y - drawing_->lower.y) : 0;
}

void TDXFImage::Draw(QPainter& canvas, const QRect& rect) const
{
    // Four byte-wide settings, lowest byte first; a width byte of 0 becomes 1 and one above 10
    // becomes 10.
    const uint32_t options = ViewerServices().GetDxfOptions();
    const bool drawVertices = (options & 0xFF) != 0;
    const bool fillSolid = (options >> 8 & 0xFF) != 0;
    const bool hideBlock = (options >> 16 & 0xFF) != 0;
    const int lineWidth = std::clamp(int(options >> 24 & 0xFF), 1, 10);

    PainterState keep(canvas);
    if (FillBackground)
        canvas.fillRect(rect, QColor(BackgroundColor));
    if (!drawing_ || rect.isEmpty())
        return;

    const TDxfPoint upper = drawing_->upper, lower = drawing_->lower;
    const double w = rect.width(), h = rect.height(), m = std::min(w, h);
    // The smaller scale fits both axes and keeps proportions; a flat axis gets 1. Example: a
    // 200x100 rect with extents 0..50 by 0..20 gives m = 100, sx = 2, sy = 5, s = 2.
    const double sx = upper.x - lower.x != 0 ? m / (upper.x - lower.x) : 1;
    const double sy = upper.y - lower.y != 0 ? m / (upper.y - lower.y) : 1;
    double s = std::min(sx, sy);
    if (!std::isfinite(s) || s == 0)
        s = 1;
    const double cx = (upper.x + lower.x) / 2, cy = (upper.y + lower.y) / 2;
    view_.sx = view_.sy = s;
    // Continuing the example with the rect at the origin: cx = 25 and cy = 10 give x0 = -25 and y1
    // = 35, so world (0, 20) lands on pixel (50, 30) and the drawing is centred.
    view_.x0 = cx - (w / 2) / s - rect.left() / s;
    view_.x1 = cx + (w / 2) / s + rect.left() / s;
    view_.y0 = cy - (h / 2) / s - rect.top() / s;
    view_.y1 = cy + (h / 2) / s + rect.top() / s;

    QFont font(QString::fromLatin1(kFontFamily));
    font.setStyleHint(QFont::Serif);
    canvas.setFont(font);
    QPen pen(Qt::black, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    canvas.setPen(pen);
    canvas.setBrush(fillSolid ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
    canvas.setRenderHint(QPainter::Antialiasing, false);

    TDxfCanvas target(canvas, s, view_.x0, view_.y1, drawVertices);
    for (const TDxfOutlineLine& line : outline_) {
        // The file-name and layer lines carry no list and are skipped, so each list draws once.
        if (!line.list || (hideBlock && line.list->name == QLatin1String("Block_")))
            continue;
        for (const auto& entity : line.list->entities)
            entity->DrawOn(target);
    }
}

void TDXFImage::LoadFromFile(const QString& fileName)
{
    // Kept only while this load runs and cleared whether it succeeds or throws, so a later load
    // straight from a stream gets no file name.
    fileName_ = QFileInfo(fileName).fileName();
    try {
        TGraphic::LoadFromFile(fileName);
    } catch (...) {
        fileName_.clear();
        throw;
    }
    fileName_.clear();
}

void TDXFImage::LoadFromStream(QIODevice& stream)
{
    Progress(ProgressStage::Starting, 0);
    const QByteArray data = ReadRemaining(stream, QStringLiteral("DXF"));
    DXF_Reader reader(data, [this](int percent) { Progress(ProgressStage::Running, percent); });
    std::unique_ptr<DXF_Object> drawing = reader.Read(fileName_);
    // Read errors are kept, not thrown, so a partly read drawing still loads.
    readErrors_ = reader.Errors();
    Progress(ProgressStage::Ending, 100);

    if (drawing_)
        drawing_->Merge(std::move(*drawing));
    else
        drawing_ = std::move(drawing);
    drawing_->RemoveEmpty();
    if (drawing_->layers.empty())
        drawing_.reset();
    // Must follow every change to drawing_: the outline holds pointers into its layers and lists,
    // and the reset frees them.
    BuildOutline();
    Changed();
}

void TDXFImage::BuildOutline()
{
    outline_.clear();
    if (!drawing_)
        return;
    outline_.push_back({drawing_->fileName});
    for (const auto& layer : drawing_->layers) {
        outline_.push_back({QStringLiteral("  ") + layer->name, layer.get()});
        for (const Entity_List& list : layer->lists)
            outline_.push_back({QStringLiteral("    ") + list.name, layer.get(), &list});
    }
}

QStringList TDXFImage::OutlineText() const
{
    QStringList lines;
    for (const TDxfOutlineLine& line : outline_)
        lines << line.text;
    return lines;
}

const FormatDescriptor& DxfFormat()
{
    // Built once, on the first call.
    static const FormatDescriptor format{TDXFImage::StaticClass(), "Autodesk DXF Images", {{"DXF"}}, true};
    return format;
}

}  // namespace vantoric
