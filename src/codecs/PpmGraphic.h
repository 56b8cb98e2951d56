#pragma once
// TPPMGraphic: the Netpbm formats P1 to P6. Bitmaps become 1 bit (index 0 white, 1 black), grey
// maps 8 bits with 256 greys, pixel maps 24 bits. Samples of a maximum value up to 255 are taken as
// they are, without scaling; 16-bit files (maximum value above 255) are scaled to 8 bits.

#include "graphics/DibGraphic.h"

namespace vantoric {

struct FormatDescriptor;

class TPPMGraphic : public TDibGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // From the stream's position. Data that fails the content check raises the format error for
    // "PBM, PGM or PPM"; data that ends before the picture is complete "Stream read error in PPM
    // file.".
    void LoadFromStream(QIODevice& stream) override;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& PpmFormat();

}  // namespace vantoric
