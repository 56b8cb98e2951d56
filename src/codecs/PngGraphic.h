#pragma once
// TPngGraphic: PNG pictures through libpng. Every bit depth and colour type reads into one of the six
// pixel formats; pictures with an alpha channel or a transparent colour read as true colour with the
// alpha channel beside the raster. Writing keeps the pixel format and adds the gAMA, tRNS, bKGD and
// pHYs chunks from the options below.

#include "graphics/DibGraphic.h"

#include <cstdint>

namespace vantoric {

struct FormatDescriptor;

class TPngGraphic : public TDibGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Reads from the stream's position. Palette pictures of 1, 2 and 4 bits give 16 colours, of 8 bits
    // 256 colours; greys of 1 bit black and white, of 2 and 4 bits 16 greys, of 8 and 16 bits 256
    // greys; RGB gives true colour (16-bit samples rounded to 8 bits). Reading stops after the last
    // row, so a file cut off after its pixel data still loads; one cut off before fails with the PNG
    // format error.
    void LoadFromStream(QIODevice& stream) override;
    // Throws "Gray scale transparent PNG images are not supported.\rUse the ifColor16 or ifColor256
    // image format instead." when transparency is on for a grey picture (pixel formats 0 to 2).
    void SaveToStream(QIODevice& stream) const override;

    double Gamma() const { return gamma_; }
    void SetGamma(double gamma) { gamma_ = gamma; }
    // 0 low (zlib level 1), 1 medium (level 5), 2 high (level 9); other values are clamped.
    int Compression() const { return compression_; }
    void SetCompression(int index);
    bool Interlaced() const { return interlaced_; }
    void SetInterlaced(bool interlaced) { interlaced_ = interlaced; }

    // Colours here are red * 65536 + green * 256 + blue.
    bool TransparencyOn() const { return transparent_; }
    uint32_t TransparentColor() const { return transparentColor_; }
    void SetTransparency(bool on, uint32_t color);
    bool BackgroundOn() const { return background_; }
    uint32_t BackgroundColor() const { return backgroundColor_; }
    void SetBackground(bool on, uint32_t color);

private:
    double gamma_ = 0.5;
    int compression_ = 1;
    bool interlaced_ = true;
    bool transparent_ = false;
    uint32_t transparentColor_ = 0;
    bool background_ = false;
    uint32_t backgroundColor_ = 0;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& PngFormat();

}  // namespace vantoric
