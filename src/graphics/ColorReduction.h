#pragma once
// Colour reduction of a true-colour raster to an 8-bit palette raster: a choice of palettes (fixed,
// grey, colour cube, or an optimal one from an octree quantizer) and of error-diffusion dithers.

#include "platform/Raster.h"

#include <QRgb>

#include <vector>

namespace vantoric {

using Palette = std::vector<QRgb>;

// Reduction methods:
//   0 none (24-bit copy)          5 256 greys
//   1 the 20 static colours       6 6 x 6 x 6 colour cube
//   2 the 256-colour halftone     7 optimal palette of 2^reductionBits colours
//   3 four greys                  8 optimal 236 colours between the static colours' two halves
//   4 black and white             9 givenPalette (at most 256 entries)
// Dither modes: 0 nearest colour, 1 Floyd-Steinberg, 2 Stucki, 3 Sierra, 4 Jarvis-Judice-Ninke,
// 5 Stevenson-Arce, 6 Burkes. Rows alternate direction (serpentine).
//
// Returns an 8-bit palette raster of source's size (method 0: a 24-bit copy; an empty source gives an
// empty Raster). Throws EInvalidGraphicOperation for a method outside 0 to 9 ("Invalid reduction
// method"), a dither mode outside 0 to 6 ("Invalid dither mode"), reduction bits outside 1 to 8 with
// method 7 (they would ask for no colours or more than a byte can index) or a given palette without
// entries or with more than 256 with method 9. The source may have 1, 4, 8, 24 or 32
// bits per pixel; it is read as 24-bit colour. When the quantizer finds fewer colours than the
// palette of method 7 or 8 holds, the entries left over are black and no pixel refers to them.
Raster ReduceToPalette(const Raster& source, int method, int ditherMode, const Palette& givenPalette = {},
                       int reductionBits = 8);

// The fixed palettes of methods 1 and 2.
const Palette& StaticColorsPalette();    // 20 entries
const Palette& HalftonePalette();        // 256 entries

}  // namespace vantoric
