#pragma once
// TBitmapGraphic: the library's Windows bitmap picture. Reads bitmap files through the platform's
// bitmap codec (pictures with an alpha mask come in as true colour with an alpha channel) and writes
// them with the file header, the info header, the palette unless true colour, and the pixels; the
// resolution goes into the pixels-per-metre fields.

#include "graphics/DibGraphic.h"

namespace vantoric {

struct FormatDescriptor;

class TBitmapGraphic : public TDibGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Throws EInvalidGraphic with the BMP format error.
    void LoadFromStream(QIODevice& stream) override;
    // Throws EInvalidGraphicOperation for an empty picture.
    void SaveToStream(QIODevice& stream) const override;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& BitmapFormat();

}  // namespace vantoric
