#pragma once
// TTgaGraphic: Truevision TARGA pictures. Reads uncompressed and run-length encoded colour-mapped
// (8-bit indices into a 15-, 16-, 24- or 32-bit map), grey (8 bits, or 8 bits with alpha) and true
// colour (15, 16, 24, 32 bits) pictures with either vertical origin and either horizontal
// direction. Alpha (32 bits, 16 bits with an attribute bit, grey with alpha) comes in as the
// picture's alpha channel, unless it is zero everywhere: such files are opaque pictures whose
// writers left the fourth byte empty. Writes 256 greys, 256 colours (24-bit colour map) and true
// colour (24 bits), uncompressed, with the bottom-left origin.

#include "graphics/DibGraphic.h"

namespace vantoric {

struct FormatDescriptor;

class TTgaGraphic : public TDibGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Throws EInvalidGraphic "Cannot load image. Invalid or unexpected TGA image format." for data
    // that is not a TARGA picture this reader knows.
    void LoadFromStream(QIODevice& stream) override;
    // Throws EInvalidGraphicOperation "TARGA image must be true color or 8 bit with palette" for the
    // pixel formats other than 256 greys, 256 colours and true colour.
    void SaveToStream(QIODevice& stream) const override;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& TgaFormat();

}  // namespace vantoric
