#pragma once
// THEIFGraphic: HEIF pictures (HEIC from phones and the other HEIF brands) through libheif. The
// primary image is read, turned and mirrored as the file's transformations ask, as true colour with
// its alpha channel beside the raster. Other images of the file (thumbnails, bursts) are left out;
// there is no writer.

#include "graphics/DibGraphic.h"

class QIODevice;

namespace vantoric {

struct FormatDescriptor;

class THEIFGraphic : public TDibGraphic {
public:
    static const TGraphicClass& StaticClass();  // "THEIFGraphic", claims files of the HEIF brands
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Reads from the stream's position to its end. Raises the HEIF format error for anything libheif
    // cannot read or decode, and the pixel limit's message before decoding a picture above it.
    void LoadFromStream(QIODevice& stream) override;
};

bool AcceptsHeifContent(QIODevice& stream);

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& HeifFormat();

}  // namespace vantoric
