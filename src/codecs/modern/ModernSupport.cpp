/*
 * Converts between libraries' 8-bit RGBA and the 24-bit library raster, which stores pixels in
 * blue, green, red order. Alpha is split out into its own channel on the way in, and joined back,
 * or filled with 255, on the way out. Frames are converted to sRGB only when a profile exists and
 * colour management is on.
 */
#include "codecs/modern/ModernSupport.h"

#include "graphics/Services.h"
#include "photo/ColorProfile.h"
#include "platform/Errors.h"

namespace vantoric {

void ConvertFramesToSrgb(std::vector<TSequenceFrame>& frames, const QByteArray& icc)
{
    // An empty profile or colour management switched off leaves every frame unchanged.
    if (icc.isEmpty() || !ViewerServices().GetColorManage())
        return;
    for (TSequenceFrame& frame : frames)
        ConvertToSrgb(frame.raster, icc);
}

TSequenceFrame FrameFromRgba(const uint8_t* rgba, int width, int height, size_t stride)
{
    TSequenceFrame frame;
    frame.raster = Raster(width, height, 24);
    std::vector<uint8_t> alpha(size_t(width) * size_t(height));
    bool opaque = true;
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = rgba + size_t(y) * stride;
        uint8_t* out = frame.raster.ScanLine(y);
        uint8_t* a = alpha.data() + size_t(y) * size_t(width);
        // Red and blue swap places, and each pixel's alpha goes to the separate channel.
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            a[x] = in[3];
            opaque = opaque && in[3] == 255;
        }
    }
    // When every alpha is 255, the channel is dropped and the frame stays opaque.
    if (!opaque)
        frame.alpha = std::move(alpha);
    return frame;
}

void ShowFrame(TDibGraphic& graphic, const TSequenceFrame& frame)
{
    graphic.SetRaster(frame.raster, pfTrueColor);
    graphic.SetAlphaChannel(frame.alpha);
}

std::vector<uint8_t> RgbaOf(const TDibGraphic& graphic)
{
    const Raster& raster = graphic.Bitmap();
    // Only 24-bit rasters are taken; any other bit count raises before anything is allocated.
    if (raster.BitCount() != 24)
        throw EInvalidGraphicOperation(QStringLiteral("Invalid pixel format for this writer"));
    const int width = raster.Width(), height = raster.Height();
    const std::vector<uint8_t>& alpha = graphic.AlphaChannel();
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    uint8_t* out = rgba.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = raster.ScanLine(y);
        for (int x = 0; x < width; ++x, in += 3, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            // Without an alpha channel, every pixel is written fully opaque.
            out[3] = alpha.empty() ? 255 : alpha[size_t(y) * size_t(width) + size_t(x)];
        }
    }
    return rgba;
}

}  // namespace vantoric
