#pragma once
// Reading a bitmap file's headers alone (the header path of graphics/PictureHeader.h).

#include "platform/Bitmap.h"

#include <cstddef>
#include <cstdint>

namespace vantoric {

// The size and bit count of the raster ReadBitmapFile gives, from the start of the file up to its
// pixels (head: at least the headers and the colour table); fileSize is the whole file's size, which
// must hold the first row of an uncompressed picture (a file cut after it loads as damaged). Raises the
// BMP format error.
DibSize PeekBitmapFile(const uint8_t* head, size_t headSize, uint64_t fileSize);

}  // namespace vantoric
