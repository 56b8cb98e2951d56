#pragma once
// The largest picture a reader may allocate. Readers call CheckPixelLimit with the size a file
// declares before they allocate anything for it.

#include "platform/DefaultLimits.h"

#include <QString>
#include <cstdint>

namespace vantoric {

// Current limit in pixels. Read once from the registry store, value "MaxMegapixels" (DWORD) under
// "Software\Vantoric\Limits"; a missing or zero value gives kDefaultMaxMegapixels.
int64_t MaxPixels();
// Overrides the limit for this process (tests, command-line tools). 0 restores the stored setting.
void SetMaxPixels(int64_t pixels);

// Throws EInvalidGraphic when width or height is not positive or width * height exceeds MaxPixels().
// formatName names the format in the message ("BMP").
void CheckPixelLimit(int64_t width, int64_t height, const QString& formatName);

}  // namespace vantoric
