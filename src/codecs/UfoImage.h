#pragma once
// TUFOImage: UFO pictures, JPEG (JFIF) streams whose first ten bytes were replaced. Saving writes a
// plain JPEG.

#include "codecs/JpegGraphic.h"

namespace vantoric {

struct FormatDescriptor;

class TUFOImage : public TJpegGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Reads the whole stream from its start, puts the JFIF head back over the first ten bytes and
    // decodes the JPEG; the JPEG reader's errors stand. Data shorter than the head gives the UFO
    // format error.
    void LoadFromStream(QIODevice& stream) override;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& UfoFormat();

}  // namespace vantoric
