#pragma once
// TEPSGraphic: the TIFF preview of a DOS binary encapsulated PostScript file (EPS). The PostScript
// itself is not interpreted; saving writes a plain TIFF.

#include "codecs/TiffGraphic.h"

namespace vantoric {

struct FormatDescriptor;

class TEPSGraphic : public TTiffGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Reads the 30-byte binary header from the stream's position (EPS format error unless it starts
    // with C5 D0 D3 C6) and the TIFF at its TIFF preview offset, counted from the header's start; a
    // missing or broken preview fails with the TIFF reader's error.
    void LoadFromStream(QIODevice& stream) override;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& EpsFormat();

}  // namespace vantoric
