#pragma once
// Raster transforms of the library pictures: the pixel-format transform, which converts a picture in
// place to any of the six pixel formats, and the resize transform, which stretches or resamples it.
// Also the row helpers the readers and writers share.

#include "graphics/DibGraphic.h"

#include <optional>

namespace vantoric {

// Converts a picture in place to the target pixel format:
// - true colour from anything (palette entries looked up);
// - the grey formats by luminance (0.299 R + 0.587 G + 0.114 B, rounded); black and white is the
//   luminance thresholded at 128, 16 greys the nearest of the 16 evenly spaced levels;
// - 16 and 256 colours: a palette picture whose palette fits keeps its palette and indices; otherwise
//   the picture keeps its exact colours when there are few enough of them (palette in order of first
//   appearance, rows from the top), and beyond that the picture is reduced to an optimal palette of
//   16 or 256 colours from the octree quantizer (ReduceToPalette method 7, nearest colour).
// Resolution and page number are kept; an alpha channel survives only a conversion to true colour.
class TImageFormatTransform {
public:
    explicit TImageFormatTransform(int pixelFormat = pfTrueColor) : pixelFormat_(pixelFormat) {}
    int PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(int pixelFormat) { pixelFormat_ = pixelFormat; }

    // Throws "Internal error: Invalid image format" for a target outside 0 to 5. An empty picture
    // stays empty.
    void Apply(TDibGraphic& graphic) const;

private:
    int pixelFormat_;
};

// The resampling filters, numbered as the thumbnail options number them (0 is "no interpolation").
enum class TResizeFilter : int {
    Triangle = 1,  // support 1
    Hermite = 2,   // support 1
    Bell = 3,      // support 1.5
    BSpline = 4,   // support 2
    Lanczos3 = 5,  // support 3
    Mitchell = 6,  // support 2 (B = C = 1/3)
};
double FilterSupport(TResizeFilter filter);
// The filter's kernel at distance t (in source pixels at scale 1).
double FilterValue(TResizeFilter filter, double t);

// Resizes a picture to a target width and height.
// Without interpolation the picture is stretched: true-colour pictures of more than 1024 pixels
// (width x height) are reduced by averaging the block of source pixels behind each target pixel
// ("halftone"), every other picture by taking the source pixel under each target pixel's centre
// ("colour on colour"), which keeps palette pictures in their pixel format.
// With interpolation the picture is resampled by the filter in two separable passes (rows, then
// columns) with fixed-point weights computed once per target column and row; pixels beyond the
// edges are mirrored. Palette and grey pictures are turned into true colour first.
// An alpha channel is resized with the picture. The output pixel format, when set, is applied last
// with TImageFormatTransform.
class TResizeTransform {
public:
    TResizeTransform(int width, int height, bool interpolate = false, TResizeFilter filter = TResizeFilter::Triangle)
        : width_(width), height_(height), interpolate_(interpolate), filter_(filter) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetSize(int width, int height) { width_ = width; height_ = height; }
    bool Interpolate() const { return interpolate_; }
    void SetInterpolate(bool on) { interpolate_ = on; }
    TResizeFilter Filter() const { return filter_; }
    void SetFilter(TResizeFilter filter) { filter_ = filter; }
    const std::optional<int>& OutputPixelFormat() const { return outputFormat_; }
    void SetOutputPixelFormat(std::optional<int> pixelFormat) { outputFormat_ = pixelFormat; }

    // Throws EInvalidGraphic when the target size is not positive or beyond the pixel limit. An
    // empty picture stays empty.
    void Apply(TDibGraphic& graphic) const;

private:
    int width_;
    int height_;
    bool interpolate_;
    TResizeFilter filter_;
    std::optional<int> outputFormat_;
};

// --- Row helpers shared by the readers and writers ---

// The indices of one row of a 1-, 4- or 8-bit raster, one byte per pixel (most significant bits
// first, as in a DIB).
void UnpackIndices(const uint8_t* row, int bitCount, int width, uint8_t* indices);
void PackIndices(const uint8_t* indices, int bitCount, int width, uint8_t* row);
// A raster of 1, 4, 8, 24 or 32 bits as 24 bits (palette looked up; a 32-bit raster loses its fourth
// byte).
Raster ToTrueColorRaster(const Raster& raster);
// The picture as it shows over black: true colour, an alpha channel composed over black.
Raster FlattenOverBlack(const TDibGraphic& graphic);

}  // namespace vantoric
