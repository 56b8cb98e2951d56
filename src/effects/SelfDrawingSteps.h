#pragma once
// The effects that draw into the buffer themselves rather than through a rectangle or a region:
// the per-pixel steps (Fade, Pivot) and the line and block steps (Shutters, Lattice, Diagonal
// blocks), which report every line or block they draw. Internal to src/effects.

#include "effects/Effects.h"

#include <cstdint>

namespace vantoric {

// Fade (code 118): every byte of buffer becomes byte * (100 - progress) div 100 + new byte *
// progress div 100, each product divided and truncated on its own, so successive steps compound.
// A progress outside 0..100 counts as the nearer end.
void BlendStep(const TEffectBitmap& buffer, const TEffectBitmap& newImage, int progress);

// Pivot (codes 119..122): the new picture turned by theta about (px, py). With s = sin theta and
// c = cos theta, buffer pixel (x, y) takes new pixel (px + nearest(c dx - s dy), py + nearest(s dx
// + c dy)) with dx = x - px, dy = y - py and ties rounded to even; pixels whose source falls
// outside the new picture keep their value.
void PivotStep(const TEffectBitmap& buffer, const TEffectBitmap& newImage, int px, int py, double theta);

// Shutters (codes 128..135): one line of pixels copied in every slat, at an offset that moves across
// the slat with progress. Flag bit 0: vertical slats (columns) rather than horizontal ones (rows);
// bit 1: the first slat runs left to right or top to bottom; bit 2: neighbouring slats alternate.
void ShutterStep(const TEffectBitmap& buffer, const TEffectBitmap& newImage, int progress, int flags,
                 TEffectControl* control, uint16_t x, uint16_t y, const ERect& clipRect);

// Lattice (code 136): every tenth column and row, at a residue that moves with progress.
void LatticeStep(const TEffectBitmap& buffer, const TEffectBitmap& newImage, int progress, TEffectControl* control,
                 uint16_t x, uint16_t y, const ERect& clipRect);

// Diagonal blocks (codes 137, 138): the diagonals of 6 x 6 blocks that the progress from progress to
// progress + step covers. Flag bit 0 counts the columns of the even diagonals from the left, bit 1
// their rows from the top; the odd diagonals count from the opposite corner.
void DiagonalBlockStep(const TEffectBitmap& buffer, const TEffectBitmap& newImage, int progress, int step, int flags,
                       TEffectControl* control, uint16_t x, uint16_t y, const ERect& clipRect);

}  // namespace vantoric
