#pragma once
// What the families of effects share: the extents every step starts from, the drawing primitives
// and the entry point of each family. Internal to src/effects.

#include "effects/Effects.h"
#include "effects/Region.h"

#include <optional>

namespace vantoric {

// a * b / c with a 64-bit intermediate, rounded to the nearest integer, halves away from zero;
// -1 when c is 0.
int MulDiv(int a, int b, int c);

// The values every step computes from the picture's size and the progress alone. Divisions
// truncate toward zero, as C++ does.
struct TEffectExtents {
    int W = 0, H = 0;
    int nx = 0, ny = 0;  // extents that grow from 0 to W and H, driven by the longer side
    int T = 0;           // how far the longer side advances in about one step
    double theta = 0;    // (100 - progress) * pi / 200: a quarter turn at 0, none at 100
    int hx = 0, hy = 0, cx = 0, cy = 0, rx = 0, ry = 0, mx = 0, my = 0;
};
TEffectExtents ComputeExtents(int width, int height, int progress, int step);

// One call of DrawEffectStep as the families see it.
struct TEffectContext {
    TEffectControl* Control = nullptr;
    TEffectBitmap NewImage;
    TEffectBitmap Buffer;
    uint16_t X = 0, Y = 0;
    ERect ClipRect;
    int Code = 0;
    int Progress = 0;
    int Step = 0;
    TEffectExtents E;

    void Invalidate(const ERect& r) const { InvalidateClipped(Control, X, Y, ClipRect, r); }
    ERect Whole() const { return {0, 0, E.W, E.H}; }
};

// Copies r (clipped to both pictures) from src to the same place in dst.
void CopyRect(const TEffectBitmap& dst, const TEffectBitmap& src, ERect r);

// Nearest-pixel stretch of the source rectangle s of src into the destination rectangle d of dst.
// Destination pixel x (of d.Left <= x < d.Right) samples source column
// s.Left + floor((2 (x - d.Left) + 1) * width(s) / (2 width(d))), rows alike. A reversed
// destination (Left > Right, or Top > Bottom) covers [Right, Left) and mirrors: its pixel at
// Left - 1 takes the first source column. Only the part of d inside dst is computed; destination
// pixels whose sample falls outside src are left as they are; an empty source draws nothing.
void StretchCopy(const TEffectBitmap& dst, ERect d, const TEffectBitmap& src, ERect s);

// Draws src at (0, 0) onto dst through the region (pixels outside it are left as they are).
void DrawThroughRegion(const TEffectBitmap& dst, const TEffectBitmap& src, const TRegion& region);

// The three families. Each is called only for its own codes, after the common start.
// Codes 1..57: draws the intermediate pieces (reporting each) and leaves the final piece in d, s.
void RectangleEffect(const TEffectContext& ctx, ERect& d, ERect& s);
// Codes 58..117 and 123..127: the clip region the new picture is drawn through; none draws nothing.
std::optional<TRegion> RegionEffect(const TEffectContext& ctx);
// Codes 118..122 and 128..138: draws into the buffer itself (the line and block steps report
// what they draw).
void SelfDrawingEffect(const TEffectContext& ctx);

}  // namespace vantoric
