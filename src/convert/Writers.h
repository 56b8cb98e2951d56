#pragma once
// Writing a picture with the writer of a target extension, as the converter does it. The full save
// path (options, animations, containers) builds on this.

#include "graphics/FormatDescriptor.h"
#include "platform/Graphic.h"

namespace vantoric {

// The writer of a target extension that writes pictures (with or without the dot, any case); throws
// EInvalidGraphic "Unknown extension type" for any other.
const WriterInfo& RequireWriter(const QString& extension);

// Writes graphic to fileName in the format its extension names, with the writer's own option values:
// a raster keeps its pixel format where the writer takes it, anything else is drawn onto a
// true-colour raster that starts black. Throws EInvalidGraphic "Unknown extension type" for an
// extension without a writer.
void WriteByExtension(const TGraphic& graphic, const QString& fileName);

// The steps after the writer is made and given its options: assigns graphic to it, turns the pixel
// format into true colour where the writer does not take it as it is, and saves it to fileName.
void WriteWith(const WriterInfo& info, TGraphic& writer, const TGraphic& graphic, const QString& fileName);

// The Kind of the save options that the writer of this extension takes ("JPG" or ".jpg" give
// okJpeg, "AVI" okAvi); okNone for any other extension. Compared without regard to case, whole.
TOptionKind OptionKindForExtension(const QString& extension);

}  // namespace vantoric
