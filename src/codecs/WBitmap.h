#pragma once
// TWBitmap: the one-bit wireless bitmap (type 0). Reads into a 1-bit raster (0 black, 1 white);
// writes any picture by ordered threshold bands of its brightness.

#include "codecs/RasterPicture.h"

#include <QByteArray>

namespace vantoric {

struct FormatDescriptor;

class TWBitmap : public TRasterPicture {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // A platform bitmap, another TWBitmap or nullptr: the raster takes it as a platform bitmap
    // would. Any other picture is drawn at (0, 0) onto a 24-bit raster of its size that starts black.
    // Signals a change and leaves the empty flag as it was.
    void Assign(const TGraphic* source) override;
    bool Empty() const override { return empty_; }

    // Type above 0: the WBMP format error; width or height 0: "Invalid image parameters.". A file
    // cut off inside the rows keeps the rows read; the rest stay black.
    void LoadFromStream(QIODevice& stream) override;
    void SaveToStream(QIODevice& stream) const override;

    // The file of this picture. Throws EInvalidGraphic "Invalid image paremeters" for an empty
    // picture and EInvalidGraphicOperation for one wider or taller than 16383.
    QByteArray EncodeWbmp() const;

private:
    bool empty_ = true;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& WbmpFormat();

}  // namespace vantoric
