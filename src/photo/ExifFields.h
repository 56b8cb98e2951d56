#pragma once
// The EXIF fields a person looks for in a photograph's properties, read from the block its reader
// kept (TPhotoMetadata::exif) through libexif.

#include <QByteArray>
#include <QString>

#include <vector>

namespace vantoric {

struct TExifField {
    QString key;    // "make", "model", "lens", "date-taken", "exposure-time", "aperture", "iso",
                    // "focal-length", "gps-position", "size", "orientation"
    QString label;  // "Camera make", ... as the properties window shows it
    QString value;
};

// The fields the block holds, in the order above; fields it lacks are left out, so a block without
// any of them (or no block) gives an empty list. Dates are "YYYY-MM-DD HH:MM:SS", exposure "1/250 s"
// or "2.5 s", aperture "f/2.8", focal length "50 mm", the position in degrees as
// "48.858222° N, 2.294500° E", the size (the EXIF pixel dimensions, else those of the first
// directory) "4000 x 3000", the orientation its number and meaning.
std::vector<TExifField> ExifFields(const QByteArray& exif);

// The meaning of an EXIF orientation, "Normal", "Rotate 90 CW", ...; empty outside 1 to 8.
QString OrientationName(int orientation);

}  // namespace vantoric
