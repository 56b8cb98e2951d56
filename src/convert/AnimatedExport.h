#pragma once
// Animations written with all their frames: an AVI clip or an animated cursor as an animated GIF, an
// animated GIF or an animated cursor as an AVI clip. SaveGraphic picks the writer by the picture's
// class and the target's extension. Failures throw; a failed save leaves no file at the target.

#include "graphics/PictureOption.h"

#include <QString>

namespace vantoric {

class TAniGraphic;
class TAVIGraphic;
class TFrameSequence;
class TGIFImage;
class Raster;

// Appends frame as a new frame of gif (reduced with the GIF's colour reduction when it has more than
// 8 bits), with a control extension of the given delay (hundredths of a second) and, when
// transparent, the colour of its bottom-left pixel as the transparent one; the first frame also gets
// a looping extension that repeats endlessly. Returns the frame's index.
int AddGifFrame(TGIFImage& gif, const Raster& frame, bool transparent, int delay = 30);

// Every frame of the clip, each shown for the clip's frame period (in hundredths, rounded down).
bool AviToGif(const TAVIGraphic& clip, const QString& fileName, const TPictureOption& options);
// Every frame of an animated WebP or AVIF, transparent parts laid on white, each shown for its own
// delay (in hundredths, rounded down).
bool SequenceToGif(const TFrameSequence& sequence, const QString& fileName, const TPictureOption& options);
// Every frame of the cursor drawn onto white, 0.3 s each. The cursor itself is not touched.
bool AniToGif(const TAniGraphic& cursor, const QString& fileName, const TPictureOption& options);
// The GIF read afresh from sourceFileName, each frame as it is shown (composed on the logical screen
// with the disposals of the frames before it), at 100 ÷ delay frames per second.
bool GifToAvi(const QString& sourceFileName, const QString& fileName, const TPictureOption& options);
bool GifToAvi(const TGIFImage& gif, const QString& fileName, const TPictureOption& options);
// Every frame of the cursor drawn onto white, 24 bits, 10 frames per second.
bool AniToAvi(const TAniGraphic& cursor, const QString& fileName, const TPictureOption& options);

}  // namespace vantoric
