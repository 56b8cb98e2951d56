#pragma once
// THPGL2Graphic: plotter files in HP-GL and HP-GL/2 (HGL, PLT, HG, HPG, PLO), also inside the PJL
// and PCL wrappers that printer drivers put around them. The file is interpreted once, when it is
// loaded, into a list of drawing elements in plotter units; Draw replays the list scaled into any
// rectangle on the paper colour, so the plot stays sharp at every zoom.

#include "codecs/vector/HpglElements.h"
#include "graphics/Drawing.h"
#include "platform/Graphic.h"

#include <QRgb>
#include <QString>

namespace vantoric {

struct FormatDescriptor;

class THPGL2Graphic : public TGraphic, public TBackgroundFill {
public:
    enum class TViewMode { vmZoom = 0, vmPan = 1 };

    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Nothing unless the plot is ready and has elements. Fills rect with the paper colour (with
    // FillBackground set, with BackgroundColor instead), then replays the elements into rect less its
    // right column and bottom row: one scale for both axes, the plot's lower-left corner at the view's
    // lower-left corner, y pointing up. Lines are LineWidth pixels wide, or with RealWidth each
    // element's pen width in millimetres drawn at the plot's scale (40 plotter units a millimetre; at least 1).
    // Setting Aborted stops the replay; a failure while drawing ends it. The canvas's state is put back.
    void Draw(QPainter& canvas, const QRect& rect) const override;
    // True unless the plot is ready and has at least one element.
    bool Empty() const override { return !plotReady_ || elements_.Empty(); }
    // Set by loading: the elements' bounds in whole inches (rounded) times the screen's pixels per inch.
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Store a differing value and announce a change.
    void SetWidth(int width) override;
    void SetHeight(int height) override;

    // Remembers the file name (FileName) and loads the file.
    void LoadFromFile(const QString& fileName) override;
    // Interprets everything from the stream's position to its end. Throws EInvalidGraphic "File size
    // is zero bytes" for no data and "Empty element list" for a plot that draws nothing. A mnemonic
    // outside the command table, or a command that fails, ends the plot with what was read before it.
    // Reports progress: starting, every Increment percent of the bytes interpreted, ending. Setting
    // Aborted from a progress report stops the load and leaves the picture empty.
    void LoadFromStream(QIODevice& stream) override;

    TGraphicKind Kind() const override { return TGraphicKind::Vector; }

    // The settings the window and the command line hand over.
    QRgb PaperColor() const { return paperColor_; }
    // Also the element list's background colour.
    void SetPaperColor(QRgb color);
    bool RealWidth() const { return realWidth_; }
    void SetRealWidth(bool realWidth) { realWidth_ = realWidth; }
    int LineWidth() const { return lineWidth_; }
    // Kept within 1 to 10.
    void SetLineWidth(int width);

    bool Aborted() const { return aborted_; }
    void SetAborted(bool aborted) { aborted_ = aborted; }
    // Bytes interpreted by the last load so far.
    qint64 DataDone() const { return dataDone_; }
    bool DoZoom() const { return doZoom_; }
    void SetDoZoom(bool doZoom) { doZoom_ = doZoom; }
    bool DoViewport() const { return doViewport_; }
    void SetDoViewport(bool doViewport) { doViewport_ = doViewport; }
    const QString& FileName() const { return fileName_; }
    void SetFileName(const QString& fileName) { fileName_ = fileName; }
    // Progress step in percent; 0 becomes 10 at the next load.
    int Increment() const { return increment_; }
    void SetIncrement(int increment) { increment_ = increment; }
    bool PlotReady() const { return plotReady_; }
    TViewMode ViewMode() const { return viewMode_; }
    // Values above 1 become 1 (vmPan).
    void SetViewMode(int mode);
    bool Messages() const { return messages_; }
    void SetMessages(bool messages) { messages_ = messages; }

    const hpgl::TElementList& Elements() const { return elements_; }

private:
    hpgl::TElementList elements_;
    QRgb paperColor_ = qRgb(255, 255, 255);
    bool realWidth_ = false;
    int lineWidth_ = 1;
    bool aborted_ = false;
    qint64 dataDone_ = 0;
    bool doZoom_ = true;
    bool doViewport_ = true;
    QString fileName_;
    int increment_ = 10;
    bool plotReady_ = false;
    TViewMode viewMode_ = TViewMode::vmZoom;
    bool messages_ = false;
    int width_ = 0;
    int height_ = 0;
};

// The screen's pixels per inch across (horizontal) or down, 96 without a screen.
double ScreenPixelsPerInch(bool horizontal);

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& HpglFormat();

}  // namespace vantoric
