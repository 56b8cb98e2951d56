#pragma once
// The EXIF block of a TIFF page. A JPEG carries its EXIF as one block; a TIFF photograph keeps the same
// fields in its own directories: the camera, date and orientation in the page's directory, the
// exposure in the EXIF sub-directory (tag 34665) and the position in the GPS one (tag 34853).

#include <QByteArray>

#include <cstdint>

class QIODevice;

namespace vantoric {

// A small TIFF block in the file's byte order holding the page's directory at `directoryOffset` and
// its EXIF and GPS sub-directories, as a JPEG's EXIF segment would (ExifFields, ExifOrientation read
// it the same way). Only the directories' entries and their values are read from the device, by
// offset from `base` (where the TIFF header starts), never the pixels; entries that locate pixel
// data or other pictures, and the large profile and text packets the reader keeps elsewhere, are
// left out. The device's position is kept. Empty for a BigTIFF or a directory that cannot be read.
QByteArray TiffExifBlock(QIODevice& device, qint64 base, uint64_t directoryOffset);

}  // namespace vantoric
