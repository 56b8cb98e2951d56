#pragma once
// TSGIGraphic: SGI image files. Reads verbatim and run-length encoded files of one to four channels
// (grey, grey with alpha, RGB, RGBA) at 8 or 16 bits per channel; 16-bit samples are rounded to 8
// bits. Grey files give 256 greys; the others true colour, with the alpha channel kept beside the
// raster unless it is opaque everywhere. Channels past the fourth are ignored.

#include "graphics/DibGraphic.h"

namespace vantoric {

struct FormatDescriptor;

class TSGIGraphic : public TDibGraphic {
public:
    // Carries the content check (AcceptsSgiContent).
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Throws EInvalidGraphic "Cannot load image. Invalid or unexpected SGI image format." for data
    // that is not an SGI image this reader knows, and the pixel-limit error for pictures too large.
    void LoadFromStream(QIODevice& stream) override;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& SgiFormat();

}  // namespace vantoric
