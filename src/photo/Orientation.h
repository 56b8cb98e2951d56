#pragma once
// The eight EXIF orientations: which of the ways a camera stored its rows turns back into the
// upright picture. 1 is stored upright; 2 to 4 are mirrored or turned half-way; 5 to 8 have rows and
// columns exchanged, so the upright picture is as wide as the stored one is high.

#include "platform/Raster.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace vantoric {

// The orientation tag (0x0112) of the first directory of an EXIF block (a TIFF header, "II" or
// "MM", and its directories): 1 to 8, or 0 when the block has none, a value outside 1 to 8, or is
// cut short.
int ExifOrientation(const QByteArray& exif);

// Whether the orientation exchanges width and height (5 to 8).
constexpr bool OrientationSwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// The upright picture of a raster stored with this orientation, in the same bit count and palette.
// 1 and values outside 2 to 8 give a copy.
Raster OrientRaster(const Raster& raster, int orientation);
// The same for an alpha channel of width * height bytes, rows without padding.
std::vector<uint8_t> OrientPlane(const std::vector<uint8_t>& plane, int width, int height, int orientation);

}  // namespace vantoric
