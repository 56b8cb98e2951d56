#pragma once
// TImgImage: one-plane GEM bit images as a 1-bit raster (0 black, 1 white). The bytes of the file
// loaded are kept, and saving writes them back unchanged; nothing is encoded.

#include "codecs/RasterPicture.h"

#include <QByteArray>

namespace vantoric {

struct FormatDescriptor;

class TImgImage : public TRasterPicture {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Another TImgImage: its raster is copied, not its file bytes. Anything else: the default.
    void Assign(const TGraphic* source) override;
    // True until a file has been loaded.
    bool Empty() const override { return data_.isNull(); }

    // Reads the whole stream from its start. A header that is not a one-plane version-1 header of
    // eight words (or a picture of no pixels) fails with the reader's "file is corrupted" message. A
    // file cut short keeps its complete rows; a row whose records overrun it ends the decoding and
    // the rows below stay black.
    void LoadFromStream(QIODevice& stream) override;
    // The file bytes as loaded; EInvalidGraphicOperation "Data buffer is empty" before any load.
    void SaveToStream(QIODevice& stream) const override;

    // The message of a damaged file.
    static QString CorruptedMessage();

private:
    QByteArray data_;  // shared with copies, never changed after a load
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& ImgFormat();

}  // namespace vantoric
