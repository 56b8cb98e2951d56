#pragma once
// What every reader of photographs does with what it found beside the pixels: the picture turned
// upright by its EXIF orientation and its colours converted from the embedded ICC profile to sRGB,
// each as the viewer's settings allow (ViewerServices().GetAutoOrient(), GetColorManage()). The
// readers only collect the EXIF block and the profile; all the work is here, so a new format needs
// one call.

#include "graphics/DibGraphic.h"

namespace vantoric {

// Applies the metadata to a picture its reader has just filled (raster, alpha channel, resolution)
// and keeps it as the picture's PhotoMetadata. A quarter turn exchanges the two resolutions as well
// as the sides. A profile that cannot be applied leaves the colours as they are.
void ApplyPhotoMetadata(TDibGraphic& graphic, TPhotoMetadata metadata);

// The orientation the metadata gives: its own when the reader set one, else the EXIF block's; 0
// when neither says anything.
int OrientationOf(const TPhotoMetadata& metadata);

// The EXIF block of a JPEG APP1 segment's data: what follows "Exif\0\0", empty for other segments.
QByteArray ExifOfApp1(const QByteArray& segment);

}  // namespace vantoric
