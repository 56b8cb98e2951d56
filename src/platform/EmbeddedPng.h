#pragma once
// PNG pictures inside other files (icon and cursor entries, metafile bitmaps), decoded by Qt's PNG
// reader. Its libpng allocates an ancillary chunk whole, as large as the chunk says it is, before
// reading it: a cursor of a few hundred bytes whose PNG claimed a 2 GB text chunk made it allocate and
// clear 2 GB. So the reader gets a copy of the PNG with only the chunks its pixels depend on, none
// of them longer than 16 MB except the image data, which libpng reads in pieces.

#include <QImage>

#include <cstddef>
#include <cstdint>

namespace vantoric {

// Null when Qt cannot read what is left (as QImage::fromData).
QImage DecodeEmbeddedPng(const uint8_t* data, size_t size);

// Whether the bytes start with the PNG signature.
bool HasPngSignature(const uint8_t* data, size_t size);

}  // namespace vantoric
