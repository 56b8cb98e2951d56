#pragma once
// How the window turns a picture into its view at a zoom without a full-size copy of the picture: the
// picture's raster seen in place, the whole view rendered for the view bitmap, and any part of a view
// too large to keep drawn straight from the raster.

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>

class QPainter;

namespace vantoric {

class TGraphic;

// A read-only QImage over the picture's own raster memory when the picture is an opaque raster that
// QPainter reads as it is (1, 8 and 24 bits); null for anything else (drawings, animations, pictures
// with transparency, 4-bit rasters, 32-bit rasters whose fourth byte is unused), which the window draws
// through TGraphic::Draw. Valid while the picture is neither changed nor destroyed.
QImage ViewSource(const TGraphic& graphic);

// The whole view (size) of a ViewSource, as Format_RGB32: reductions average every source pixel that
// falls into a view pixel, magnifications below kSmoothMagnificationLimit interpolate, larger ones show
// sharp squares. A source above maxConvertedPixels is reduced band by band (three times as fast as Qt's
// scaling, and no true-colour copy of the whole picture is made); smaller ones are converted whole and
// scaled by Qt.
constexpr int64_t kMaxConvertedPixels = 1000000;
QImage RenderView(const QImage& source, QSize size, int64_t maxConvertedPixels = kMaxConvertedPixels);

// Draws the part of the view that lies in dirty (painter coordinates); view is where the whole view lies
// in the painter. Only the source pixels under that part (and two round it, for the interpolation) are
// read. Returns the source rectangle read.
QRect DrawViewPart(QPainter& painter, const QImage& source, const QRect& view, const QRect& dirty);

}  // namespace vantoric
