#pragma once
// TRasterPicture: the common part of the own picture classes that keep their picture in a platform
// raster (Photo CD, wireless bitmap, MacPaint, GEM IMG): drawing, size, and handing the raster on.

#include "platform/Bitmap.h"
#include "platform/Graphic.h"
#include "platform/Raster.h"

namespace vantoric {

class TRasterPicture : public TGraphic {
public:
    // The destination takes the raster as a platform bitmap.
    void AssignTo(TGraphic& target) const override;
    // Stretches the raster into rect.
    void Draw(QPainter& canvas, const QRect& rect) const override;
    // The raster's size; the stored size while the raster is empty.
    int Width() const override;
    int Height() const override;
    // Store a differing value and signal a change; the raster keeps its size.
    void SetWidth(int width) override;
    void SetHeight(int height) override;

    const Raster& Bitmap() const { return bitmap_.Bitmap(); }

protected:
    Raster& MutableBitmap() { return bitmap_.Bitmap(); }
    void SetBitmap(Raster raster) { bitmap_.Bitmap() = std::move(raster); }
    // Copies the raster of another picture of the same class, without a change notification.
    void CopyRaster(const TRasterPicture& other) { bitmap_.Bitmap() = other.bitmap_.Bitmap(); }
    void SetStoredSize(int width, int height) { width_ = width; height_ = height; }
    const TBitmap& PlatformBitmap() const { return bitmap_; }

private:
    TBitmap bitmap_;
    int width_ = 0;
    int height_ = 0;
};

// The first `rows` rows of a raster (its palette kept); an empty raster for 0 rows.
Raster FirstRows(const Raster& raster, int rows);

}  // namespace vantoric
