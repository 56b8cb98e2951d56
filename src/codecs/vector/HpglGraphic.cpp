/*
 * Loads and shows HP-GL plots. LoadFromStream reads the whole stream and resets the element list
 * and load state. It then runs the interpreter with a callback that records progress, reports it
 * in fixed percent steps and can abort the run. Afterwards it sizes the graphic from the plot's
 * bounds in whole inches at the screen's resolution. Draw fills the target with the paper colour
 * and replays the element list, passing the abort flag so a replay can stop early.
 */
#include "codecs/vector/HpglGraphic.h"

#include "codecs/vector/HpglInterpreter.h"
#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vantoric {

namespace {

const QString kFormatName = QStringLiteral("HGL");

}  // namespace

double ScreenPixelsPerInch(bool horizontal)
{
    // Without a GUI application or a primary screen, 96 pixels per inch is used.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    return 96;
}

const TGraphicClass& THPGL2Graphic::StaticClass()
{
    return MakeGraphicClass<THPGL2Graphic>("THPGL2Graphic");
}

void THPGL2Graphic::Draw(QPainter& canvas, const QRect& rect) const
{
    if (Empty() || rect.isEmpty())
        return;
    // With FillBackground set, BackgroundColor is used as the paper colour instead of the
    // graphic's own paper colour.
    const QRgb paper = FillBackground ? BackgroundColor : paperColor_;
    canvas.save();
    canvas.fillRect(rect, QColor::fromRgb(paper));
    hpgl::TDrawSettings settings;
    settings.PaperColor = paper;
    settings.RealWidth = realWidth_;
    settings.LineWidth = lineWidth_;
    settings.Aborted = &aborted_;
    // Error is caught here so a failed replay still reaches restore, leaving the painter balanced.
    try {
        elements_.Draw(canvas, rect, settings);
    } catch (const Error&) {
        // A failure while drawing ends the drawing; what was drawn stays.
    }
    canvas.restore();
}

void THPGL2Graphic::SetWidth(int width)
{
    if (width == width_)
        return;
    width_ = width;
    Changed();
}

void THPGL2Graphic::SetHeight(int height)
{
    if (height == height_)
        return;
    height_ = height;
    Changed();
}

void THPGL2Graphic::LoadFromFile(const QString& fileName)
{
    // The name is stored before the base loader runs.
    fileName_ = fileName;
    TGraphic::LoadFromFile(fileName);
}

void THPGL2Graphic::LoadFromStream(QIODevice& stream)
{
    const QByteArray data = ReadRemaining(stream, kFormatName);
    if (data.isEmpty())
        throw EInvalidGraphic(QStringLiteral("File size is zero bytes"));

    elements_.Clear();
    elements_.BackgroundColor = paperColor_;
    plotReady_ = false;
    aborted_ = false;
    dataDone_ = 0;
    width_ = height_ = 0;
    // A step of zero or less would report nothing useful or divide by zero in the modulo, so it
    // falls back to 10 percent.
    if (increment_ <= 0)
        increment_ = 10;
    Progress(ProgressStage::Starting, 0);

    hpgl::TInterpreter interpreter(data, elements_);
    int reported = 0;
    const qint64 size = data.size();
    interpreter.Run([&](qint64 done) {
        dataDone_ = done;
        // For example, 300 of 2000 bytes is 15 percent, which is not reported with a step of 10;
        // 20 percent is reported.
        const int percent = int(done * 100 / size);
        if (percent != reported && percent > 0 && percent % increment_ == 0) {
            reported = percent;
            Progress(ProgressStage::Running, percent);
        }
        // Returning false asks the interpreter to stop.
        return !aborted_;
    });

    Progress(ProgressStage::Ending, 100);
    // An aborted load drops everything it parsed and does not raise the empty-list error.
    if (aborted_) {
        elements_.Clear();
        Changed();
        return;
    }
    plotReady_ = true;
    if (elements_.Empty())
        throw EInvalidGraphic(QStringLiteral("Empty element list"));
    const hpgl::TPlotBounds& b = elements_.Bounds();
    if (b.Valid) {
        // The sizes are rounded to whole inches. For example, 1524 units is 1.5 inches, rounds to
        // 2, and gives 192 pixels at 96 per inch; a plot under half an inch wide gets width 0.
        const double inchesWide = std::round((double(b.MaxX) - b.MinX) / hpgl::kPlotterUnitsPerInch);
        const double inchesHigh = std::round((double(b.MaxY) - b.MinY) / hpgl::kPlotterUnitsPerInch);
        width_ = int(std::lround(inchesWide * ScreenPixelsPerInch(true)));
        height_ = int(std::lround(inchesHigh * ScreenPixelsPerInch(false)));
    }
    Changed();
}

void THPGL2Graphic::SetPaperColor(QRgb color)
{
    paperColor_ = color;
    elements_.BackgroundColor = color;
}

void THPGL2Graphic::SetLineWidth(int width)
{
    // The fixed line width is kept between 1 and 10 pixels.
    lineWidth_ = std::clamp(width, 1, 10);
}

void THPGL2Graphic::SetViewMode(int mode)
{
    // Any mode of 1 or more selects pan; anything lower selects zoom.
    viewMode_ = mode >= 1 ? TViewMode::vmPan : TViewMode::vmZoom;
}

const FormatDescriptor& HpglFormat()
{
    static const FormatDescriptor format{
        THPGL2Graphic::StaticClass(),
        "HPGL Graphic",
        {{"HGL"}, {"PLT"}, {"HG", "", false, true}, {"HPG"}, {"PLO", "", false, true}},
        false,
    };
    return format;
}

}  // namespace vantoric
