#pragma once
// What the readers and writers of the library-decoded formats (WebP, AVIF, HEIF, JPEG XL) share:
// turning a decoded RGBA picture into a frame of the library raster and a library raster back into
// RGBA rows for an encoder.

#include "codecs/modern/FrameSequence.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantoric {

// A 24-bit frame from 8-bit RGBA rows (stride bytes apart); the alpha channel is kept only where
// some pixel is not opaque.
TSequenceFrame FrameFromRgba(const uint8_t* rgba, int width, int height, size_t stride);

// Converts the frames' colours from the file's embedded ICC profile to sRGB, as the viewer's settings
// allow (ViewerServices().GetColorManage()); nothing without a profile. A profile that cannot be
// applied leaves the colours as they are.
void ConvertFramesToSrgb(std::vector<TSequenceFrame>& frames, const QByteArray& icc);

// Puts a decoded frame into a library raster (true colour, with its alpha channel).
void ShowFrame(TDibGraphic& graphic, const TSequenceFrame& frame);

// The picture's pixels as 8-bit RGBA rows without padding, alpha 255 where it has no alpha channel.
// The raster must be true colour (the writers take only that pixel format).
std::vector<uint8_t> RgbaOf(const TDibGraphic& graphic);

}  // namespace vantoric
