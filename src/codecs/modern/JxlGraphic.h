#pragma once
// TJXLGraphic: JPEG XL pictures through libjxl, bare codestreams and the container alike. The first
// frame is read, oriented as the file says, as 8-bit true colour with its alpha channel beside the
// raster; there is no writer.

#include "graphics/DibGraphic.h"

class QIODevice;

namespace vantoric {

struct FormatDescriptor;

class TJXLGraphic : public TDibGraphic {
public:
    static const TGraphicClass& StaticClass();  // "TJXLGraphic", claims JPEG XL signatures
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Reads from the stream's position to its end. Raises the JXL format error for anything libjxl
    // cannot decode, and the pixel limit's message before decoding a picture above it.
    void LoadFromStream(QIODevice& stream) override;
};

bool AcceptsJxlContent(QIODevice& stream);

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& JxlFormat();

}  // namespace vantoric
