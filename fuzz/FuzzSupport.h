#pragma once
// Shared body of the fuzz targets: load arbitrary bytes with one graphic class and draw the result.

#include "platform/Graphic.h"

#include <cstddef>
#include <cstdint>

namespace vantoric::fuzz {

// Runs the class's content check, loads data as a file of the class and, when that succeeds, draws
// every frame (up to a few) into a small canvas. Errors the readers raise on bad data are the expected
// outcome; anything else (a crash, a sanitizer report, another exception type) is a finding.
int FuzzGraphic(const TGraphicClass& cls, const uint8_t* data, size_t size);

}  // namespace vantoric::fuzz
