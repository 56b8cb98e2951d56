#pragma once
// The HP-GL and HP-GL/2 interpreter: runs once over a plot file and turns its plotter commands into
// drawing elements, passing over the PJL lines and PCL sequences that printer drivers wrap around the
// plot (and turning PCL raster pictures into image elements).

#include "codecs/vector/HpglElements.h"

#include <QByteArray>
#include <QPointF>

#include <array>
#include <cstddef>
#include <functional>

namespace vantoric::hpgl {

struct TPen {
    QRgb Color = qRgb(0, 0, 0);
    double Width = -1;  // millimetres; negative: not set
};

// The default colour of a pen: 0 to 7 white, black, red, dark green, yellow, blue, purple and cyan,
// the others black.
QRgb DefaultPenColor(int pen);

class TInterpreter {
public:
    // The most points all elements and buffers may hold together, and the most elements; a command
    // that would pass either ends the interpretation like any failing command.
    static constexpr size_t kMaxPoints = 8'000'000;
    static constexpr size_t kMaxElements = 2'000'000;
    // The default scaling points: a 48 x 36 inch plot.
    static constexpr QPoint kDefaultP1{0, 0}, kDefaultP2{48768, 36576};

    // Called after each step with the bytes interpreted so far; returns false to stop (aborted).
    using TStep = std::function<bool(qint64 done)>;

    // The elements go to elements, which should be empty.
    TInterpreter(const QByteArray& data, TElementList& elements);

    // Interprets until the plot is complete, the data ends, a mnemonic outside the table or a failing
    // command stops it, or step returns false. A pen-down path still open at the end (not aborted)
    // becomes a polyline, so a plot that never lifts its pen keeps its last lines.
    // Returns false when step stopped it.
    bool Run(const TStep& step);

    // A command (PG, SP 0 outside HP-GL/2, PJL EOJ) completed the plot.
    bool Completed() const { return completed_; }
    qint64 Position() const { return qint64(pos_); }

private:
    struct TParams;

    // One step of the main loop; false ends the interpretation.
    bool Step();
    bool Command();
    bool Pjl();
    bool Pcl();
    bool PclGroup(uint8_t kind, uint8_t group);
    bool PclParameter(uint8_t kind, uint8_t group, double value, bool sign, char letter);

    TParams ReadParams();
    // A copy of count bytes of the data from from.
    QByteArray Bytes(size_t from, size_t count) const;
    void SkipBytes(double count);

    // The coordinate pair (x, y) in plotter units: rounded, user-scaled, made absolute.
    QPoint ToPlot(double x, double y, bool relative) const;
    QPoint Rotate(QPoint p) const;
    // Moves the pen; with the pen down the move is recorded in the path or the polygon buffer.
    void MoveTo(QPoint target);
    void MovePairs(const TParams& params);
    void Append(THpNodeList& buffer, QPoint p);
    void AddElement(std::unique_ptr<TCustomElem> element);
    // The path, when it holds a line, becomes a polyline; the path is emptied.
    void FlushPath();
    void SelectPen(int pen);
    void Initialise(bool full);
    void UpdateScaling();
    // A plot, paper or picture frame wider than long turns the plot by 90 degrees.
    void TurnIfWide(double width, double length);

    void Arc(const TParams& params, bool relative);
    void Circle(const TParams& params);
    void Rectangle(const TParams& params, bool relative, bool fill);
    void EncodedPolyline();
    void Label();
    void Terminator();

    void StartRaster(int left);
    void RasterRow(qint64 count);
    void AddRasterRows(const QByteArray& row, qint64 count);
    void EndRaster();
    QPointF PenToCursor(QPoint p) const;
    QPoint CursorToPen(QPointF cursor) const;

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    TElementList& elements_;

    QPoint p1_ = kDefaultP1, p2_ = kDefaultP2;
    bool scaling_ = false;
    double userMinX_ = 0, userMaxX_ = 1, userMinY_ = 0, userMaxY_ = 1;
    double factorX_ = 1, factorY_ = 1;
    int rotation_ = 0;
    bool widerThanLong_ = false;
    double plotWidth_ = 0, plotLength_ = 0;

    QPoint at_;  // the pen position, before rotation
    bool relative_ = false;
    bool penDown_ = false;
    THpNodeList path_, polygon_, window_;
    bool polygonMode_ = false;

    std::array<TPen, 256> pens_;
    std::array<TPen, 256> savedPens_;
    int pen_ = 1;
    int numberOfPens_ = 8;
    uint8_t terminator_ = 3;
    double resolution_ = 300;
    bool hpgl2_ = false;
    bool completed_ = false;

    // PCL: the cursor in dots, the picture frame, the colour being defined, and the raster picture.
    bool pclMode_ = false;
    QPointF cursor_;
    double frameWidth_ = 0, frameLength_ = 0;
    int red_ = 0, green_ = 0, blue_ = 0;
    double rasterResolution_ = 0;  // 0: the plot resolution
    bool rasterActive_ = false;
    double rasterLeft_ = 0, rasterTop_ = 0;
    int rasterWidth_ = 0, rasterHeight_ = 0;
    int compression_ = 0;
    QByteArray imageConfig_;  // the first bytes of the image data configuration; empty until configured
    QByteArray rasterRows_, seedRow_;
    int rasterRowCount_ = 0;
    int64_t imagePixels_ = 0;
};

}  // namespace vantoric::hpgl
