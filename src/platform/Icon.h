#pragma once
// TIcon: the Windows icon file (ICO). Loading picks the entry that fits the standard icon size best
// and keeps it as a 32-bit raster with alpha: the AND mask (or the entry's own alpha channel)
// decides which pixels show. Drawn onto a black true-colour raster it gives the icon as the
// platform shows it there.

#include "platform/Bitmap.h"
#include "platform/Graphic.h"
#include "platform/Raster.h"

#include <QByteArray>

namespace vantoric {

class ByteView;

class TIcon : public TGraphic {
public:
    // The platform's standard icon size.
    static constexpr int kStandardSize = 32;

    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    void Assign(const TGraphic* source) override;
    void Draw(QPainter& canvas, const QRect& rect) const override;
    bool Empty() const override { return image_.IsEmpty(); }
    int Width() const override { return image_.Width(); }
    int Height() const override { return image_.Height(); }
    bool Transparent() const override { return true; }

    // Throws EInvalidGraphic with the ICO format error.
    void LoadFromStream(QIODevice& stream) override;
    // Writes the icon file as it was loaded.
    void SaveToStream(QIODevice& stream) const override;

    // The chosen entry, 32 bits with straight alpha.
    const Raster& Image() const { return image_; }
    int ReportedPixelFormat() const override { return image_.BitCount(); }
    // The icon file's bytes.
    const QByteArray& Data() const { return data_; }

private:
    Raster image_;
    QByteArray data_;
};

// Index of the directory entry that fits `size` best, from (width, height, bit count) per entry;
// -1 for an empty list. Exposed for the cursor reader, which picks its entry the same way.
struct IconEntryInfo {
    int width;
    int height;
    int bitCount;
};
int BestIconEntry(const std::vector<IconEntryInfo>& entries, int size);

// How a picture is fitted into the 32 x 32 icon that the icon writer makes.
enum TIconRenderMethod : int {
    irCrop = 0,     // unscaled, top-left corner at the icon's
    irStretch = 1,  // stretched over the whole icon
    irCenter = 2,   // unscaled, centred: a larger picture shows its middle
};
// The 32 x 32 true-colour image of a 24-bit raster fitted by the render method (any value but
// stretch and centre crops), black where the picture does not reach.
Raster FitIconImage(const Raster& source, int renderMethod);
// The icon file of that image: one 24-bit image with an all-opaque mask. Throws
// EInvalidGraphicOperation for an empty raster.
QByteArray EncodeIconFile(const Raster& source, int renderMethod);

// Icon and cursor entries may hold a PNG instead of a DIB.
bool IsPngEntry(const ByteView& entry);
// Size of a PNG entry from its IHDR chunk, which must come first; ranked as full colour with alpha.
// Fails with the entry's format error when the chunk is missing or a side is 0 or beyond 2^31.
DibSize PeekPngEntry(const ByteView& entry);

}  // namespace vantoric
