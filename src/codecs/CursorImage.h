#pragma once
// CursorImage: one image of a cursor or icon, kept the way the screen draws it. Where a bit of the
// AND mask is set the pixel keeps what lies under it, elsewhere it is cleared; the colour image is
// then XORed over the result. On white a transparent pixel (mask 1, colour black) stays white and
// an inverting one (mask 1, colour white) turns black. Images with an alpha channel are blended
// instead and their mask is not used.

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <vector>

namespace vantoric {

class ByteView;

class CursorImage {
public:
    bool IsEmpty() const { return width_ == 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Decodes the data of one image: a DIB whose height counts colour bitmap and AND mask, or a PNG.
    // The view may run on past the image. Errors are the view's format error.
    static CursorImage Decode(const ByteView& image);

    // Checks the header of an image (DIB or PNG) and its size against the pixel limit, without
    // decoding it. Errors are the view's format error.
    static void Peek(const ByteView& image);

    // The same image resized with nearest-neighbour sampling, so mask bits stay bits.
    CursorImage Scaled(int width, int height) const;

    // Draws the image with its top-left corner at (x, y) onto a 32-bit image (Format_RGB32 or
    // Format_ARGB32, whose alpha is left alone), clipped to the target.
    void DrawOnto(QImage& target, int x, int y) const;

private:
    int width_ = 0;
    int height_ = 0;
    bool alpha_ = false;
    std::vector<QRgb> color_;   // rows top-down; the alpha byte counts only with alpha_
    std::vector<uint8_t> mask_; // 1: keep the pixel under it
};

// The image of a cursor (or icon) file that fits a size x size cursor best, chosen by the sizes in
// the images' own headers. Checks the directory against the data; errors name the view's format.
CursorImage ReadCursorFile(const ByteView& file, int size);

}  // namespace vantoric
