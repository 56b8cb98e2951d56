#pragma once
// TPcxGraphic: ZSoft PCX pictures. Reads 1, 2 and 4 bits in one plane, 1 bit in 2 to 4 planes,
// 8 bits (256-colour palette at the end of the file, or greys without one) and 8 bits in 3 planes
// (true colour) or 4 planes (true colour with alpha), RLE or uncompressed. Writes version 5 RLE
// for every pixel format: 1 bit, 16 colours or greys as four 1-bit planes, 256 colours or greys with
// the palette at the end, true colour as three planes; the resolution goes into the header.

#include "graphics/DibGraphic.h"

#include <QByteArray>

namespace vantoric {

struct FormatDescriptor;

class ByteView;

class TPcxGraphic : public TDibGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Throws EInvalidGraphic "Cannot load image. Invalid or unexpected PCX image format." for data
    // that is not a PCX picture, and the pixel-limit error for pictures that are too large.
    void LoadFromStream(QIODevice& stream) override;
    void SaveToStream(QIODevice& stream) const override;

    // The PCX file of this picture. Throws EInvalidGraphicOperation for an empty picture or one
    // wider or taller than the format allows (65536).
    QByteArray EncodePcx() const;

protected:
    // Loads the picture from PCX data that spans exactly `data`; errors name data's format.
    void DecodePcx(const ByteView& data);
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& PcxFormat();

}  // namespace vantoric
