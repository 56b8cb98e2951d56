#pragma once
// TDibGraphic: the raster base of the library picture classes. Its pictures always come in one of
// six pixel formats, carry a resolution in dots per inch, and know which page of a multi-page file
// they hold.

#include "platform/Graphic.h"
#include "platform/Raster.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace vantoric {

// What a photograph carries beside its pixels, as its reader found it: the EXIF block (the TIFF
// header and its directories, without the "Exif\0\0" of a JPEG segment; a TIFF page's is copied
// from its own directories) and the embedded ICC profile. orientation is the EXIF orientation (1 to
// 8) where the reader knows it without the block (a TIFF page's tag); 0 takes it from the block.
struct TPhotoMetadata {
    QByteArray exif;
    QByteArray icc;
    int orientation = 0;
};

enum TPixelFormat : int {
    pfBlackWhite = 0,  // 1 bit
    pfGray16 = 1,      // 4 bits, grey palette
    pfGray256 = 2,     // 8 bits, grey palette
    pfColor16 = 3,     // 4 bits, palette  (ifColor16)
    pfColor256 = 4,    // 8 bits, palette  (ifColor256)
    pfTrueColor = 5,   // 24 bits
};

// "Black and white", "16 shades of gray", ... "True color"; throws for a value outside 0 to 5 with
// "Internal error: Invalid image format".
QString PixelFormatDescription(int pixelFormat);
int PixelFormatBitCount(int pixelFormat);
// The pixel format a raster of this bit count and palette is in: grey palettes give the grey
// formats. 32-bit rasters have none (they are converted to true colour first); throws
// "Unsupported bit count" for any count other than 1, 4, 8, 24.
int PixelFormatOf(const Raster& raster);

class TDibGraphic : public TGraphic {
public:
    static const TGraphicClass& StaticClass();
    const TGraphicClass& Class() const override { return StaticClass(); }

    // Another library raster: copied (pixel format, size, resolution, palette, pixels). nullptr:
    // emptied. The platform bitmap: its raster, 32 bits becoming true colour. Anything else: drawn
    // at (0, 0) at its own size onto a new true-colour raster that starts black.
    void Assign(const TGraphic* source) override;
    void AssignTo(TGraphic& target) const override;

    void Draw(QPainter& canvas, const QRect& rect) const override;
    bool Empty() const override { return raster_.IsEmpty(); }
    int Width() const override { return raster_.Width(); }
    int Height() const override { return raster_.Height(); }

    int PixelFormat() const { return pixelFormat_; }
    int ReportedPixelFormat() const override { return pixelFormat_; }
    // Takes a raster of 1, 4, 8 or 24 bits; the pixel format follows from it (PixelFormatOf).
    void SetRaster(Raster raster);
    // Takes a raster together with its pixel format (which must match its bit count).
    void SetRaster(Raster raster, int pixelFormat);
    const Raster& Bitmap() const { return raster_; }
    Raster& Bitmap() { return raster_; }

    // True-colour pictures may carry an alpha channel beside the raster: one byte per pixel, rows
    // top-down without padding, 0 transparent to 255 opaque. Draw composes it over the canvas, so a
    // viewer shows transparent parts over its background colour; conversions to other pixel formats
    // and writers that know no alpha ignore it. Empty when the picture is opaque.
    const std::vector<uint8_t>& AlphaChannel() const { return alpha_; }
    bool HasAlpha() const { return !alpha_.empty(); }
    // Takes width * height bytes for the current raster (an empty vector removes the channel).
    void SetAlphaChannel(std::vector<uint8_t> alpha);

    uint16_t XDpi() const { return xDpi_; }
    uint16_t YDpi() const { return yDpi_; }
    void SetResolution(uint16_t xDpi, uint16_t yDpi) { xDpi_ = xDpi; yDpi_ = yDpi; }

    // The page to load from a multi-page file, counted from 1.
    int PageNumber() const { return pageNumber_; }
    void SetPageNumber(int page) { pageNumber_ = page; }

    // The EXIF block and ICC profile of the last load (empty for files without them). The pixels
    // are already turned upright and converted to sRGB where the settings asked for it
    // (photo/PhotoAdjust.h), so these describe the file, not the raster.
    const TPhotoMetadata& PhotoMetadata() const { return photo_; }
    void SetPhotoMetadata(TPhotoMetadata metadata) { photo_ = std::move(metadata); }

protected:
    void CopyFrom(const TDibGraphic& other);

private:
    Raster raster_;
    std::vector<uint8_t> alpha_;
    int pixelFormat_ = pfBlackWhite;
    uint16_t xDpi_ = 0;
    uint16_t yDpi_ = 0;
    int pageNumber_ = 1;
    TPhotoMetadata photo_;
};

// What the save path assigns into a raster: a raster picture's own raster as it is, any other
// picture drawn at (0, 0) at its own size onto a 24-bit raster that starts black.
Raster RasterOf(const TGraphic& graphic);

}  // namespace vantoric
