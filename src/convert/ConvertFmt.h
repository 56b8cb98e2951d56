#pragma once
// Writing a picture to a file in the format its extension names, with the save options that belong to
// that format: the path behind Save As, the wallpaper, the batch conversion and the album thumbnails.

#include "graphics/PictureOption.h"
#include "platform/Graphic.h"

#include <QColor>
#include <QSize>

namespace vantoric {

// Converts the file source to target without holding the picture, where the pair allows it: a raw
// grey or pixel map of samples up to 255 (P5, P6) to JPEG, its rows passed from the file to the
// encoder a band at a time, so that any size converts in a few megabytes. The result is the file
// SaveGraphic writes for the loaded picture, byte for byte. damaged is set when the source ended
// before its last row (the rest is black, as when loaded). Returns false, having read no more than the
// header and written nothing, for any other pair or kind of map and for a file whose header the
// whole load would refuse (so that it reports it); raises what writing the target raises.
bool ConvertStreaming(const QString& source, const QString& target, const TPictureOption& options, bool* damaged);

// Writes graphic to fileName. The writer takes options only when options.Kind names its format;
// otherwise it keeps its own values. ".CIF" encrypts the bytes of sourceFileName (or, for animated
// pictures, of a temporary bitmap of the current frame). allFrames asks for every frame of an
// animation. Returns false when there was nothing to write (no graphic; a container whose source file
// is gone); raises every failure. A failed write leaves any earlier file at fileName untouched.
bool SaveGraphic(const TGraphic* graphic, const QString& fileName, const TPictureOption& options,
                 const QString& sourceFileName, QRgb backgroundColor, bool allFrames);

// Resize flags of SaveThumbnail: the low four bits are the filter (0 "None" .. 6 "Mitchell").
constexpr int kThumbnailKeepAspect = 16;

// Writes a resized copy of graphic as ".JPG" or ".GIF". With kThumbnailKeepAspect in resizeFlags,
// size is the largest size wanted and receives the size used.
bool SaveThumbnail(const TGraphic* graphic, const QString& fileName, const TPictureOption& options,
                   QRgb backgroundColor, int resizeFlags, QSize& size);

}  // namespace vantoric
