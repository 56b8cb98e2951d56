#pragma once
// TCUTGraphic: Dr. Halo pictures (CUT), run-length coded 8-bit rows, with the colours of the palette
// file beside the picture (same name, extension ".pal"), or 256 greys without one.

#include "graphics/DibGraphic.h"

namespace vantoric {

struct FormatDescriptor;

class TCUTGraphic : public TDibGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Notes the palette file beside fileName, then loads.
    void LoadFromFile(const QString& fileName) override;
    // From the stream's position. Runs that reach past a row's width are cut at its end. Data that
    // ends inside a row keeps the rows before it; with no complete row at all, the CUT format error.
    void LoadFromStream(QIODevice& stream) override;

    // The palette of a Dr. Halo palette file: the number of colours less one at offset 12, then
    // entries of 16-bit red, green and blue (low bytes used) from offset 40, in blocks of 512 bytes
    // that no entry crosses. At most 256 colours; entries past the data are left out.
    static std::vector<QRgb> ReadPalette(const QByteArray& data);

private:
    QString paletteFile_;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& CutFormat();

}  // namespace vantoric
