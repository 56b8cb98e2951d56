// Shutters and Lattice: each step copies single lines of pixels from the new picture and reports
// every line it copies, so the window repaints only those.

#include "effects/EffectCore.h"
#include "effects/SelfDrawingSteps.h"

#include <algorithm>

namespace vantoric {

namespace {

constexpr int kShutterSlats = 40;
constexpr int kShutterMinimumSlat = 4;
constexpr int kLatticeSpacing = 10;

// Copies r (clipped to the pictures) and reports it as it is; InvalidateClipped clamps the report.
void CopyLine(const TEffectBitmap& buffer, const TEffectBitmap& newImage, TEffectControl* control, uint16_t x,
              uint16_t y, const ERect& clipRect, const ERect& r)
{
    CopyRect(buffer, newImage, r);
    InvalidateClipped(control, x, y, clipRect, r);
}

}  // namespace

void ShutterStep(const TEffectBitmap& buffer, const TEffectBitmap& newImage, int progress, int flags,
                 TEffectControl* control, uint16_t x, uint16_t y, const ERect& clipRect)
{
    const int width = newImage.Width, height = newImage.Height;
    const bool vertical = (flags & 1) != 0;
    const int extent = vertical ? width : height;
    const int size = std::max(extent / kShutterSlats, kShutterMinimumSlat);
    const int count = extent / size;
    const int offset = MulDiv(progress, size, 100);
    bool forward = (flags & 2) != 0;
    const bool alternate = (flags & 4) != 0;
    for (int slat = 0; slat < count; ++slat) {
        // A backward slat at offset 0 reaches the first line of the next slat (or of the remainder).
        const int line = forward ? slat * size + offset : slat * size + size - offset;
        const ERect r = vertical ? ERect{line, 0, line + 1, height} : ERect{0, line, width, line + 1};
        CopyLine(buffer, newImage, control, x, y, clipRect, r);
        if (alternate)
            forward = !forward;
    }
}

void LatticeStep(const TEffectBitmap& buffer, const TEffectBitmap& newImage, int progress, TEffectControl* control,
                 uint16_t x, uint16_t y, const ERect& clipRect)
{
    const int width = newImage.Width, height = newImage.Height;
    // Every tenth column and row; the residue runs 9, 0, 1, ..., 9 as progress grows (progress 0
    // starts at -1, outside the picture, so its first visible lines are 9, 19, ...).
    for (int off = MulDiv(progress, kLatticeSpacing, 100) - 1; off <= height || off <= width;
         off += kLatticeSpacing) {
        CopyLine(buffer, newImage, control, x, y, clipRect, {off, 0, off + 1, height});
        CopyLine(buffer, newImage, control, x, y, clipRect, {0, off, width, off + 1});
    }
}

}  // namespace vantoric
