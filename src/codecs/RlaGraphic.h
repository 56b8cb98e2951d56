#pragma once
// TRLAGraphic: Wavefront RLA and RPF images. Reads the active window's colour channels (one grey or
// three RGB channels) and the first matte channel, which becomes the alpha channel unless it is
// opaque everywhere; auxiliary channels are skipped. Channels of 8, 16 and 32-bit integers
// (run-length encoded, the bytes of each sample in planes) and 32-bit floats (stored plain) are
// scaled to 8 bits by their bit count. Rows are found through the scan-line offset table.

#include "graphics/DibGraphic.h"

namespace vantoric {

struct FormatDescriptor;

class TRLAGraphic : public TDibGraphic {
public:
    // Carries the content check (AcceptsRlaContent).
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Throws EInvalidGraphic "Cannot load image. Invalid or unexpected RLA image format." for data
    // that is not an RLA image this reader knows, and the pixel-limit error for pictures too large.
    void LoadFromStream(QIODevice& stream) override;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& RlaFormat();

}  // namespace vantoric
