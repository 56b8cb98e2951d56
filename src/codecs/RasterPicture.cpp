/*
 * Keeps the picture in a platform bitmap wrapper that draws it, hands it to other graphics and
 * reports its size. The stored width and height answer only while the raster is empty. FirstRows
 * cuts a raster down to its top rows.
 */
#include "codecs/RasterPicture.h"

#include <QPainter>

#include <cstring>

namespace vantoric {

void TRasterPicture::AssignTo(TGraphic& target) const
{
    target.Assign(&bitmap_);
}

void TRasterPicture::Draw(QPainter& canvas, const QRect& rect) const
{
    bitmap_.Draw(canvas, rect);
}

int TRasterPicture::Width() const
{
    return Bitmap().IsEmpty() ? width_ : Bitmap().Width();
}

int TRasterPicture::Height() const
{
    return Bitmap().IsEmpty() ? height_ : Bitmap().Height();
}

void TRasterPicture::SetWidth(int width)
{
    if (width != width_) {
        width_ = width;
        Changed();
    }
}

void TRasterPicture::SetHeight(int height)
{
    if (height != height_) {
        height_ = height;
        Changed();
    }
}

// Copies Stride times rows bytes from the start of Bits, so the top rows must come first in
// memory. For 0 rows the width becomes 0, so the result is empty, no bytes are copied and only the
// palette is kept.
Raster FirstRows(const Raster& raster, int rows)
{
    if (rows >= raster.Height())
        return raster;
    Raster out(rows > 0 ? raster.Width() : 0, rows, raster.BitCount());
    if (!out.IsEmpty())
        std::memcpy(out.Bits(), raster.Bits(), raster.Stride() * size_t(rows));
    out.Palette() = raster.Palette();
    return out;
}

}  // namespace vantoric
