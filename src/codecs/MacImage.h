#pragma once
// TMACImage: MacPaint pictures, with or without a MacBinary header, as a 1-bit raster of 576 x 720
// (0 black, 1 white). The bytes of the file loaded are kept, and saving writes them back unchanged;
// nothing is encoded.

#include "codecs/RasterPicture.h"

#include <QByteArray>

namespace vantoric {

struct FormatDescriptor;

class TMACImage : public TRasterPicture {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Another TMACImage: its raster is copied, not its file bytes. Anything else: the default.
    void Assign(const TGraphic* source) override;
    // True until a file has been loaded.
    bool Empty() const override { return data_.isNull(); }

    // Reads the whole stream from its start. A MacBinary-marked file shorter than 640 bytes fails
    // with "File is corrupted"; a file cut short keeps its complete rows.
    void LoadFromStream(QIODevice& stream) override;
    // The file bytes as loaded; EInvalidGraphicOperation "Data buffer is empty" before any load.
    void SaveToStream(QIODevice& stream) const override;

private:
    QByteArray data_;  // shared with copies, never changed after a load
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& MacFormat();

}  // namespace vantoric
