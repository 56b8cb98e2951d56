#pragma once
// Pictures with an embedded ICC profile, converted to sRGB through Little CMS so that they show and
// convert as their maker saw them. The rendering intent is perceptual without black point
// compensation, as lcms2's own converters do by default.

#include "platform/Raster.h"

#include <QByteArray>
#include <QString>

namespace vantoric {

// Converts the raster's colours from the profile to sRGB in place: 24 and 32 bits pixel by pixel
// (the alpha byte kept), palettes entry by entry; a grey raster (256-entry grey ramp) with a grey
// profile stays grey, its levels converted to the sRGB tone curve. Returns false and leaves the
// raster untouched when the profile cannot be read or is not of the raster's colour space (a CMYK
// or Lab profile, an RGB profile on a grey raster and the reverse).
bool ConvertToSrgb(Raster& raster, const QByteArray& icc);

// The profile's description ("Adobe RGB (1998)"), empty when it has none or cannot be read.
QString ProfileDescription(const QByteArray& icc);

}  // namespace vantoric
