#pragma once
// What the program knows about one file format, kept beside its codec: the class that reads it, the
// extensions it is read under with their descriptions, whether an encrypted container may hold it,
// and the writer that saves under its target extension. The format table, the file filters, the
// writer table, the save dialog's types, the container's inner formats and the command line's help
// are all built from the list of descriptors (codecs/Formats.h), so a format is added in one place.

#include "graphics/PictureOption.h"
#include "platform/Graphic.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vantoric {

struct ExtensionInfo {
    const char* name;              // upper case, without the dot: "JPG"
    const char* description = "";  // the row's own description; empty: the class's
    // Registered after every format's first rows and withdrawn again at shutdown: the rows that the
    // extended graphics library adds (RLE and DIB of the bitmaps, and every content-checking format).
    bool late = false;
    // Left out of the open dialog's "All images", which lists only the common patterns.
    bool rare = false;
};

// A set of the library raster's pixel formats (TPixelFormat), one bit each.
using PixelFormatSet = uint32_t;
constexpr PixelFormatSet kAnyPixelFormat = ~PixelFormatSet(0);
constexpr PixelFormatSet PixelFormatBit(int pixelFormat)
{
    return PixelFormatSet(1) << pixelFormat;
}

struct WriterInfo {
    const char* extension;    // the target extension, upper case without the dot: "JPG"
    const char* description;  // its name in the Save As type list: "JPEG images"
    // Its place in that list, from 1 (the first six places are also the option kinds). 0: a
    // target of "Save animated file as" only.
    int saveIndex;
    TOptionKind optionKind;  // whose save options the writer takes; okNone for none
    // A new writer; null while only the animation export writes the format.
    std::unique_ptr<TGraphic> (*create)() = nullptr;
    // Gives the writer the options of its kind; called only when the options are of optionKind.
    void (*applyOptions)(TGraphic& writer, const TPictureOption& options) = nullptr;
    // The pixel formats the writer takes as they are; a picture in any other goes to true colour.
    PixelFormatSet takes = kAnyPixelFormat;
    // Saves the file the picture was loaded from, not the picture (the encrypted container).
    bool wrapsSourceFile = false;

    bool Takes(int pixelFormat) const { return (takes & PixelFormatBit(pixelFormat)) != 0; }
};

struct FormatDescriptor {
    const TGraphicClass& readerClass;
    const char* classDescription;
    std::vector<ExtensionInfo> extensions;
    bool inContainer = true;  // may be the picture inside an encrypted container
    std::optional<WriterInfo> writer{};
};

// A writer of class T, for WriterInfo::create.
template <class T>
std::unique_ptr<TGraphic> CreateGraphic()
{
    return std::make_unique<T>();
}

}  // namespace vantoric
