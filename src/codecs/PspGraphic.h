#pragma once
// TPSPGraphic: Paint Shop Pro images, file format version 3 and later. Reads the full composite
// image when the file has one (raster or JPEG), else merges the visible raster layers in normal
// mode with their opacity and transparency masks. Channels may be stored plain, run-length encoded
// or deflated; pictures of 1, 4 and 8 bits (palette or grey), 24 and 48 bits are read, 48 bits
// rounded to 8 per channel. Greyscale pictures give 256 greys, the others true colour; transparency
// becomes the alpha channel. The resolution comes from the image attributes.

#include "graphics/DibGraphic.h"

namespace vantoric {

struct FormatDescriptor;

class TPSPGraphic : public TDibGraphic {
public:
    // Carries the content check (AcceptsPspContent).
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Throws EInvalidGraphic "Cannot load image. Invalid or unexpected PSP image format." for data
    // that is not a Paint Shop Pro image this reader knows, and the pixel-limit error for pictures
    // too large.
    void LoadFromStream(QIODevice& stream) override;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& PspFormat();

}  // namespace vantoric
