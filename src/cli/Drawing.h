#pragma once
// The options of vantoric-cli for drawings (slides, DXF drawings, HP-GL plots): the raster
// size and background they are drawn on, and the DXF and HP-GL settings the window keeps in its options.

#include "cli/CommandLine.h"
#include "platform/Raster.h"

#include <QRgb>
#include <QSize>

#include <cstdint>
#include <optional>

class QTextStream;

namespace vantoric {
class TGraphic;
class THeadlessServices;
}

namespace vantoric::cli {

struct DrawingOptions {
    std::optional<QSize> Size;             // --size WxH; the drawing's own size when not given
    QRgb Background = qRgb(255, 255, 255);  // --background #RRGGBB
    bool HpglRealWidth = false;            // --hpgl-real-width
    int HpglLineWidth = 1;                 // --hpgl-line-width N
    bool Given = false;                    // any of the options above was given

    // The value options and the flags, for CommandLine::Parse.
    static QStringList ValueNames();
    static QStringList FlagNames();
    // Reads the options and puts the DXF settings into services.
    static DrawingOptions Read(const CommandLine& cl, THeadlessServices& services);
};

// The lines of --help that describe the options.
void PrintDrawingOptions(QTextStream& out);

// Gives an HP-GL plot its paper colour and line settings; other pictures are left alone.
void ApplyDrawingOptions(TGraphic& graphic, const DrawingOptions& options);

// The drawing drawn on the background at the options' size (or its own), as 24 bits a pixel.
Raster RenderDrawing(const TGraphic& drawing, const DrawingOptions& options);

}  // namespace vantoric::cli
