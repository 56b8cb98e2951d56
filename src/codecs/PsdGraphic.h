#pragma once
// TPSDGraphic: Photoshop documents, the merged image that follows the layers. Reads bitmap,
// greyscale, duotone (as grey), indexed, RGB, CMYK and Lab documents, raw or PackBits, at 1 bit
// (bitmap), 8, 16 or 32 (float) bits per channel; deeper samples are rounded to 8 bits. CMYK is
// turned into RGB by R = (1 - C)(1 - K) and likewise for G and B; Lab goes through CIE XYZ with the
// D65 white point to sRGB. Bitmap documents give black and white, greyscale 256 greys, indexed 256
// colours, the rest true colour. The first channel after the colour channels becomes the alpha
// channel, its colours taken as stored (as ImageMagick writes and reads them). The resolution comes
// from the resolution resource.

#include "graphics/DibGraphic.h"

namespace vantoric {

struct FormatDescriptor;

class TPSDGraphic : public TDibGraphic {
public:
    // Carries the content check (AcceptsPsdContent).
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Throws EInvalidGraphic "Cannot load image. Invalid or unexpected PSD image format." for data
    // that is not a Photoshop document this reader knows, and the pixel-limit error for pictures
    // too large.
    void LoadFromStream(QIODevice& stream) override;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& PsdFormat();

}  // namespace vantoric
