#pragma once
// TScrGraphic: Word 5.x screen captures (SCR), PCX pictures whose first byte is 205 (CD hex) where
// PCX has 10.

#include "codecs/PcxGraphic.h"

namespace vantoric {

struct FormatDescriptor;

class TScrGraphic : public TPcxGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Reads the whole stream from its start. A first byte other than 205 gives the SCR format error;
    // errors in the PCX data after it are the PCX reader's.
    void LoadFromStream(QIODevice& stream) override;
    // Writes the picture as PCX with 205 as its first byte.
    void SaveToStream(QIODevice& stream) const override;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& ScrFormat();

}  // namespace vantoric
