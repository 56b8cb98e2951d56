#pragma once
// TAutodeskGraphic: Autodesk Animator cels and pictures (CEL, PIC): a 32-byte header, a palette of
// 256 six-bit entries and uncompressed 8-bit rows.

#include "graphics/DibGraphic.h"

namespace vantoric {

struct FormatDescriptor;

class TAutodeskGraphic : public TDibGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // From the stream's position. Data that fails the content check raises the format error for
    // "Autodesk". A file shorter than its palette and rows raises nothing: what is missing stays 0
    // (black palette entries, rows of index 0).
    void LoadFromStream(QIODevice& stream) override;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& AutodeskFormat();

}  // namespace vantoric
