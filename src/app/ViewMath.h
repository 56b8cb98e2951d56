#pragma once
// The arithmetic of the picture view and the status bar, kept apart from the widgets so that it can be
// checked on its own: displayed sizes at a zoom, the fit into an area, the centring offsets and the
// load-time text.

#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace vantoric {

// The zoom step of "Less" and "More".
constexpr double kZoomStep = 1.4;
// Magnifications below this factor are interpolated; from it on every picture pixel shows as a sharp
// square.
constexpr int kSmoothMagnificationLimit = 3;

// Trunc(zoom * size). The product is taken in extended precision: the double nearest to 1.4 lies just
// below it, so 1.4 * 100 must give 139, while a double product would round back up to 140.
int ScaledExtent(double zoom, int size);
// Trunc(zoom * 100), the zoom as the status bar shows it.
int ZoomPercent(double zoom);
// One zoom step up or down, rounded to a double as the field stores it.
double ZoomedIn(double zoom);    // zoom * 1.4
double ZoomedOut(double zoom);   // zoom / 1.4

// The zoom that fits a width x height picture into an area: the height decides when the picture is
// relatively taller than the area, else the width; none for a picture of no width.
std::optional<double> BestFitZoom(int width, int height, int areaWidth, int areaHeight);

// Offsets that centre a displayed extent in the area on each axis where it is smaller; 0 elsewhere.
QPoint CenteredOffset(QSize displayed, QSize area);
// An offset clamped to the range (area - displayed) .. 0 that panning allows.
int ClampOffset(int offset, int displayed, int area);

// Load time in seconds with one decimal and at most three significant digits ("0.3" for 345 ms,
// "12.3", "123.0"); a thousand seconds and more in exponent form ("1.23E+3").
QString FormatLoadTime(int64_t milliseconds);

}  // namespace vantoric
