#pragma once
// Shared body of the fuzz targets: load arbitrary bytes with one graphic class and draw the result.

#include "graphics/DibGraphic.h"
#include "graphics/FormatDescriptor.h"
#include "platform/Graphic.h"

#include <cstddef>
#include <cstdint>

namespace vantoric::fuzz {

// Runs the class's content check, loads data as a file of the class and, when that succeeds, draws
// every frame (up to a few) into a small canvas. Errors the readers raise on bad data are the expected
// outcome; anything else (a crash, a sanitizer report, another exception type) is a finding.
int FuzzGraphic(const TGraphicClass& cls, const uint8_t* data, size_t size);

// Builds a small raster from data (a pixel format among `formats`, its size, palette and pixels),
// writes it with the writer of `extension` as the converter does, reads the bytes back with the
// reader of that extension and aborts unless every pixel has the colour it was written with. For the
// lossless writers; `formats` keeps out what a writer would change (colours a GIF cannot hold).
int FuzzRoundTrip(const char* extension, PixelFormatSet formats, const uint8_t* data, size_t size);

}  // namespace vantoric::fuzz
