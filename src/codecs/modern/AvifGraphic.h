#pragma once
// TAVIFGraphic: AVIF pictures through libavif. A still picture reads as true colour (samples of
// more than 8 bits rounded to 8) with its alpha channel beside the raster; an image sequence reads
// every frame and plays as a clip. The writer saves the frame shown, lossy at a quality or
// lossless (4:4:4 with the identity matrix and quantizer 0), keeping the alpha channel.

#include "codecs/modern/LibrarySequence.h"

#include <QByteArray>
#include <QList>

class QIODevice;

namespace vantoric {

struct FormatDescriptor;

class TAVIFGraphic : public TLibrarySequence {
public:
    TAVIFGraphic() : TLibrarySequence(QStringLiteral("AVIF"), 60) {}
    static const TGraphicClass& StaticClass();  // "TAVIFGraphic", claims files of the AVIF brands
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Reads from the stream's position to its end. Raises the AVIF format error for anything libavif
    // cannot parse or decode, and the pixel limit's message before decoding a picture (all frames of
    // a sequence together) above it.
    void LoadFromStream(QIODevice& stream) override;
    // Quality(): 0 to 100, higher is better; mapped onto the quantizers 63 (quality 0) to 0 (quality 100).

protected:
    QByteArray Encode(std::vector<uint8_t>& rgba) const override;
};

// The quantizer libavif is given for a quality of 0 to 100.
int AvifQuantizer(int quality);

// The ISO base media file's brands (major and compatible) from its leading "ftyp" box; empty when
// the stream does not start with one.
QList<QByteArray> IsoBrands(QIODevice& stream);
bool AcceptsAvifContent(QIODevice& stream);

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& AvifFormat();

}  // namespace vantoric
