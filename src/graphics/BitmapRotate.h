#pragma once
// Turning a picture by quarter turns, as the window's Rotate commands and `vantoric-cli rotate` do it.
// With W x H the source size and (x, y) counted from the top-left corner:
// - RotateBitmap90, a quarter turn clockwise: the result is H x W, result (H - 1 - y, x) = source (x, y);
// - RotateBitmap180, a half turn: the result is W x H, result (W - 1 - x, H - 1 - y) = source (x, y);
// - RotateBitmap270, a quarter turn counterclockwise: the result is H x W, result (y, W - 1 - x) =
//   source (x, y).
// Each replaces the raster it is given by the turned one; an empty raster stays as it is.

#include "platform/Raster.h"

#include <QImage>

namespace vantoric {

// The quarter turns keep the bit count and the palette (and the alpha flag of a 32-bit raster).
// 1- and 4-bit pixels move bit by bit; the padding bits at the end of the source rows never reach
// the result, whose own padding is 0.
void RotateBitmap90(Raster& bitmap);
void RotateBitmap270(Raster& bitmap);

// The half turn gives a 32-bit raster, the pixel format the window shows pictures in
// (QImage::Format_RGB32): palette indices are looked up (an index past the palette gives black) and
// the fourth byte is 255, except that a 32-bit raster with alpha keeps its alpha.
void RotateBitmap180(Raster& bitmap);

// The same turns of a QImage (the window's view bitmap), by clockwise quarter turns: 1 as
// RotateBitmap90, 2 as RotateBitmap180, 3 as RotateBitmap270, 0 (and any multiple of 4) a copy.
// An image of 32 bits per pixel keeps its format; any other is converted to Format_ARGB32 when it
// has an alpha channel and to Format_RGB32 otherwise, then turned. A null image stays null, and so
// does the result when there is no memory for it.
QImage RotatedImage(const QImage& image, int quarterTurns);

}  // namespace vantoric
