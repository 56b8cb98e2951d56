#pragma once
// The writer picture class for each target extension the converter knows, with the writer's own
// option values. The full save path (options, pixel-format rules, animations, containers) builds on
// this table.

#include "platform/Graphic.h"

#include <memory>

namespace vantoric {

// ext: upper case with the dot (".PNG"). nullptr when no writer is known for it.
std::unique_ptr<TGraphic> CreateWriter(const QString& ext);

// Writes graphic to fileName in the format its extension names, as the converter assigns it: a
// raster keeps its pixel format, anything else is drawn onto a true-colour raster that starts
// black. Throws EInvalidGraphic "Unknown extension type" for an extension without a writer.
void WriteByExtension(const TGraphic& graphic, const QString& fileName);

// The steps after the writer is made and given its options: assigns graphic to it, turns the pixel
// format into one the writer takes (JPEG: 256 greys or true colour; TARGA also 256 colours; others as
// assigned) and saves it to fileName.
void WriteWith(TGraphic& writer, const TGraphic& graphic, const QString& fileName);

}  // namespace vantoric
