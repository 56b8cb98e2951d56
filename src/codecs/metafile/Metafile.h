#pragma once
// TMetafile: Windows metafiles (WMF, with or without the placeable header) and enhanced metafiles
// (EMF). The records are kept as loaded and played onto the canvas whenever the picture is drawn,
// so the drawing stays sharp at any size; the picture's own size comes from the placeable header
// (WMF) or the frame (EMF), at 96 dots per inch.
//
// TMetaFileGraphic: the enhanced metafile writer. A raster picture becomes a metafile of its size
// holding one bitmap record that draws it at (0, 0).

#include "codecs/metafile/MetafilePlayer.h"
#include "graphics/DibGraphic.h"

#include <QByteArray>

namespace vantoric {

struct FormatDescriptor;

class TMetafile : public TGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Another metafile is copied; nullptr empties.
    void Assign(const TGraphic* source) override;
    // Plays the records so that the picture fills rect. Parts the records leave alone stay as they
    // were: a metafile is transparent.
    void Draw(QPainter& canvas, const QRect& rect) const override;
    bool Empty() const override { return data_.isEmpty(); }
    int Width() const override { return header_.width; }
    int Height() const override { return header_.height; }
    bool Transparent() const override { return true; }

    // Errors name the file's extension (EMF or WMF) when it is one of them.
    void LoadFromFile(const QString& fileName) override;
    // Throws EInvalidGraphic "Cannot load image. Invalid or unexpected WMF image format." (EMF for
    // enhanced metafiles) for damaged data, and the pixel-limit error for a picture too large.
    void LoadFromStream(QIODevice& stream) override;
    // Writes the metafile as it was loaded.
    void SaveToStream(QIODevice& stream) const override;

    bool Enhanced() const { return header_.enhanced; }
    const QByteArray& Data() const { return data_; }

private:
    QByteArray data_;
    metafile::Header header_;
    QString formatName_ = QStringLiteral("WMF");
};

class TMetaFileGraphic : public TDibGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    void SaveToStream(QIODevice& stream) const override;

    // The enhanced metafile: EMR_HEADER, EMR_STRETCHDIBITS with the picture as a DIB in its own
    // pixel format, EMR_EOF. The reference device has 96 dots per inch, so the frame is the
    // picture's size at that resolution. Throws EInvalidGraphicOperation for an empty picture.
    QByteArray EncodeEmf() const;
};

// The format's descriptor, one of the list in codecs/Formats.h.
const FormatDescriptor& MetafileFormat();

}  // namespace vantoric
