#pragma once
// TWebPGraphic: WebP pictures through libwebp. Lossy and lossless files, with or without an alpha
// channel, read as true colour with the alpha channel beside the raster; an animated file reads
// every frame composed on its canvas (libwebpdemux's animation decoder) and plays as a clip. The
// writer saves the frame shown, lossy at a quality or lossless, keeping the alpha channel.

#include "codecs/modern/LibrarySequence.h"

class QIODevice;

namespace vantoric {

struct FormatDescriptor;

class TWebPGraphic : public TLibrarySequence {
public:
    TWebPGraphic() : TLibrarySequence(QStringLiteral("WebP"), 75) {}
    static const TGraphicClass& StaticClass();  // "TWebPGraphic", claims "RIFF....WEBP" files
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Reads from the stream's position to its end. Raises the WebP format error for anything
    // libwebp cannot decode, and the pixel limit's message before decoding a canvas (all frames
    // together) above it.
    void LoadFromStream(QIODevice& stream) override;
    // Quality(): 0 to 100, the lossy encoder's quality, the lossless one's effort.

protected:
    QByteArray Encode(std::vector<uint8_t>& rgba) const override;
};

bool AcceptsWebpContent(QIODevice& stream);

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& WebpFormat();

}  // namespace vantoric
