#pragma once
// The header readers of the formats that have one (graphics/PictureHeader.h): JPEG, PNG, TIFF, GIF
// and Windows bitmaps.

class QIODevice;

namespace vantoric {

struct TPictureHeader;

// Size and pixel format from the frame header (JpegGraphic.cpp).
void ReadJpegHeader(QIODevice& stream, int page, TPictureHeader& header);
// Size and pixel format from the chunks before the image data (PngGraphic.cpp).
void ReadPngHeader(QIODevice& stream, int page, TPictureHeader& header);
// Size, pixel format and page count from the image directories (TiffGraphic.cpp).
void ReadTiffHeader(QIODevice& stream, int page, TPictureHeader& header);
// Screen size and frame count, walking the blocks without decoding them.
void ReadGifHeader(QIODevice& stream, int page, TPictureHeader& header);
// Size and bit count from the file and info headers.
void ReadBitmapHeader(QIODevice& stream, int page, TPictureHeader& header);

// Gives each of those classes its header reader; RegisterFormats calls it.
void RegisterHeaderReaders();

}  // namespace vantoric
