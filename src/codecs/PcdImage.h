#pragma once
// TPCDImage: one picture out of a Photo CD image pack, at one of the three uncompressed resolutions
// (192 x 128, 384 x 256 or 768 x 512), chosen by the viewer's PhotoSize setting at each load. The
// luminance and chrominance samples become a 24-bit raster. Nothing is written.

#include "codecs/RasterPicture.h"

#include <QRgb>

#include <vector>

namespace vantoric {

struct FormatDescriptor;

class TPCDImage : public TRasterPicture {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Another TPCDImage: its raster is copied (no change notification). Anything else: the default.
    void Assign(const TGraphic* source) override;
    bool Empty() const override { return empty_; }

    // Reads the resolution that ViewerServices().GetPhotoSize() names (below 0 counts as 0, above
    // 2 as 2). A file too short for it fails with EFileError "Stream read error"; the rows read up
    // to then stay in the raster and the picture stays empty.
    void LoadFromStream(QIODevice& stream) override;
    // Writes nothing.
    void SaveToStream(QIODevice& stream) const override;

    struct Resolution {
        int width;
        int height;
        qint64 offset;
    };
    static Resolution ResolutionFor(int photoSize);
    // One sample triple as blue, green, red.
    static void YccToBgr(int y, int c1, int c2, uint8_t* bgr);

private:
    bool empty_ = true;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& PcdFormat();

}  // namespace vantoric
