#pragma once
// What a picture file holds, read from its header where the format allows it: size, pixel format,
// pages and frames without decoding the pixels. `vantoric-cli info` prints it; the file list and the
// batch preview can show it without loading whole pictures.

#include "platform/Graphic.h"

#include <memory>

#include <QString>

class QIODevice;

namespace vantoric {

class TPictureEx;

// The values of TGraphic's Width, Height, ReportedPixelFormat, PageCount and FrameCount, and the
// name of the class that would load the file.
struct TPictureHeader {
    QString className;
    int width = 0;
    int height = 0;
    int pixelFormat = 24;
    int pages = 1;
    int frames = 1;
};

// Fills header (all but className) from the stream's current position, reading only the header;
// raises the format's error where a load would refuse the header. page counts from 1.
using THeaderReader = void (*)(QIODevice& stream, int page, TPictureHeader& header);

// Gives a class its header reader (the codecs do this in RegisterFormats).
void RegisterHeaderReader(const TGraphicClass& cls, THeaderReader reader);
// The class's header reader; nullptr when it has none.
THeaderReader HeaderReaderOf(const TGraphicClass& cls);

// The header of the picture in fileName, as TPictureEx would load it (content first, then extension).
// Formats without a header reader are loaded whole, and loaded (when given) receives that picture.
// Raises what the load raises for a missing file, an unknown extension or a broken header.
// The header of a loaded picture.
TPictureHeader HeaderOf(const TPictureEx& picture);

TPictureHeader ReadPictureHeader(const QString& fileName, std::unique_ptr<TPictureEx>* loaded = nullptr);

}  // namespace vantoric
