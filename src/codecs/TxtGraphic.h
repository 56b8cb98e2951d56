#pragma once
// TTxtGraphic: the plain text picture file (PTF). A true-colour picture as text: "PTEXT", then the
// width and the height, then for each row from the top three lines "R ...", "G ...", "B ..." of
// decimal values. Written with CR LF line ends and each value right-aligned in four characters;
// read with values separated by any white space, only the low 8 bits of each counting.

#include "codecs/RasterPicture.h"

namespace vantoric {

struct FormatDescriptor;

class TTxtGraphic : public TRasterPicture {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // A platform bitmap or another text picture: the raster is copied as it is (nullptr empties it).
    // Any other picture is drawn at (0, 0) at its own size onto a black true-colour raster, without
    // announcing a change; the empty flag is left as it was in every case.
    void Assign(const TGraphic* source) override;
    bool Empty() const override { return empty_; }

    // Throws EInvalidGraphic with the PTF format error for a first line other than "PTEXT" or a size
    // past the pixel limit, EInvalidGraphic "Invalid tag" for a row line without its letter, and
    // EFileError for a value that is no number or data that ends inside a row. On failure the raster
    // keeps the rows read so far and the empty flag is unchanged.
    void LoadFromStream(QIODevice& stream) override;
    // Writes the raster as true colour (palette and 32-bit rasters are converted on the way).
    void SaveToStream(QIODevice& stream) const override;

    Raster& Bitmap() { return MutableBitmap(); }
    const Raster& Bitmap() const { return TRasterPicture::Bitmap(); }

private:
    bool empty_ = true;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& TxtFormat();

}  // namespace vantoric
