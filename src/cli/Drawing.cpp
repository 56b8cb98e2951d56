/*
 * Turns the drawing options of the command line into a DrawingOptions value and into the headless
 * services' DXF settings and background colour, prints their help, and draws a picture with them.
 * Read is expected to run first: ApplyDrawingOptions passes its HP-GL values to a plot, and
 * RenderDrawing uses its size and background.
 */
#include "cli/Drawing.h"

#include "codecs/vector/HpglGraphic.h"
#include "graphics/Drawing.h"
#include "graphics/Services.h"
#include "platform/Graphic.h"
#include "platform/Limits.h"

#include <QImage>
#include <QPainter>
#include <QTextStream>

namespace vantoric::cli {

namespace {

const QString kSize = QStringLiteral("--size");
const QString kBackground = QStringLiteral("--background");
const QString kDxfVertices = QStringLiteral("--dxf-vertices");
const QString kDxfSolidFill = QStringLiteral("--dxf-solid-fill");
const QString kDxfShowBlocks = QStringLiteral("--dxf-show-blocks");
const QString kDxfLineWidth = QStringLiteral("--dxf-line-width");
const QString kHpglRealWidth = QStringLiteral("--hpgl-real-width");
const QString kHpglLineWidth = QStringLiteral("--hpgl-line-width");

}  // namespace

QStringList DrawingOptions::ValueNames()
{
    return {kSize, kBackground, kDxfLineWidth, kHpglLineWidth};
}

QStringList DrawingOptions::FlagNames()
{
    return {kDxfVertices, kDxfSolidFill, kDxfShowBlocks, kHpglRealWidth};
}

DrawingOptions DrawingOptions::Read(const CommandLine& cl, THeadlessServices& services)
{
    DrawingOptions o;
    // The size may be 1 to 1 << 20 pixels on each side; when it is absent the drawing's own size
    // is used at render time.
    o.Size = cl.Size(kSize, 1, 1 << 20);
    // qRgb(0, 0, 0) is opaque black, so the OR only sets alpha: the default 0xFFFFFF becomes
    // opaque white, and #336699 becomes 0xFF336699.
    o.Background = qRgb(0, 0, 0) | cl.Color(kBackground, 0xFFFFFF);
    o.HpglRealWidth = cl.Flag(kHpglRealWidth);
    o.HpglLineWidth = cl.Ranged(kHpglLineWidth, 1, 1, 10);
    // The show-blocks flag is packed inverted, so leaving it out passes true in that position.
    services.DxfOptions = PackDxfOptions(cl.Flag(kDxfVertices), cl.Flag(kDxfSolidFill), !cl.Flag(kDxfShowBlocks),
                                         uint8_t(cl.Ranged(kDxfLineWidth, 1, 1, 10)));
    services.BackgroundColor = o.Background;
    // Given is true as soon as any value option is present or any flag is set; with neither, it
    // stays false.
    for (const QString& name : ValueNames())
        o.Given = o.Given || cl.options.count(name) != 0;
    for (const QString& name : FlagNames())
        o.Given = o.Given || cl.Flag(name);
    return o;
}

void PrintDrawingOptions(QTextStream& out)
{
    out << "Drawings (slides, DXF drawings, HP-GL plots):\n"
           "  --size WxH                 draw at this size in pixels (default: the drawing's own size)\n"
           "  --background #RRGGBB       the colour behind the drawing (default #FFFFFF)\n"
           "  --dxf-vertices             DXF: mark every defining point of an entity\n"
           "  --dxf-solid-fill           DXF: fill closed shapes\n"
           "  --dxf-show-blocks          DXF: also draw the block definitions themselves\n"
           "  --dxf-line-width N         DXF: line width in pixels, 1 to 10 (1)\n"
           "  --hpgl-real-width          HP-GL: draw with the pens' own widths\n"
           "  --hpgl-line-width N        HP-GL: line width in pixels otherwise, 1 to 10 (1)\n";
}

void ApplyDrawingOptions(TGraphic& graphic, const DrawingOptions& options)
{
    // Only HP-GL plots take these settings; any other graphic passes through unchanged.
    if (auto* plot = dynamic_cast<THPGL2Graphic*>(&graphic)) {
        plot->SetPaperColor(options.Background);
        plot->SetRealWidth(options.HpglRealWidth);
        plot->SetLineWidth(options.HpglLineWidth);
    }
}

Raster RenderDrawing(const TGraphic& drawing, const DrawingOptions& options)
{
    const QSize size = options.Size.value_or(QSize(drawing.Width(), drawing.Height()));
    // The pixel limit is checked before the raster is allocated, so an oversized --size or drawing
    // fails without the allocation.
    CheckPixelLimit(size.width(), size.height(), drawing.ClassName());
    Raster out(size.width(), size.height(), 24);
    QImage canvas = out.Image();
    // The canvas is filled first, so any part the drawing leaves unpainted shows the background.
    canvas.fill(QColor::fromRgb(options.Background));
    // The scoped fill lives until the function returns and so covers the Draw call below.
    const TScopedBackgroundFill fill(drawing, options.Background);
    QPainter painter(&canvas);
    drawing.Draw(painter, QRect(QPoint(0, 0), size));
    return out;
}

}  // namespace vantoric::cli
