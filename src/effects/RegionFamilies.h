#pragma once
// The families of region effects: each builds the clip region of its codes from the extents of
// the step. Internal to src/effects.

#include "effects/EffectCore.h"

#include <QPoint>

namespace vantoric {

// Curved and circular reveals, one rounded rectangle each (codes 58, 59, 69, 70, 80..85).
TRegion CurveEffect(const TEffectContext& ctx);

// Stripes 5 pixels thick with a period of 10, growing from the modes' sides (codes 60..64, 71..75,
// 86..99).
TRegion BarsRegion(int a, int y, int width, int height, int verticalMode, int horizontalMode, int threshold);
TRegion BarsEffect(const TEffectContext& ctx);

// Bands whose moving edges are jittered at random (codes 65..68, 76..79, 100..109).
TRegion ShredRegion(int a, int y, int width, int height, int verticalMode, int horizontalMode);
TRegion ShredEffect(const TEffectContext& ctx);

// A solid part preceded by loose speckles (codes 123..126).
TRegion SpeckleRegion(int a, int y, int width, int height, int verticalMode, int horizontalMode);
TRegion SpeckleEffect(const TEffectContext& ctx);

// Random squares (code 127); none when no square was chosen.
std::optional<TRegion> SquaresRegion(int width, int height, int progress);

// Triangles (codes 110..117).
TRegion TriangleRegion(int width, int height, QPoint p0, QPoint p1, QPoint p2);
TRegion TriangleEffect(const TEffectContext& ctx);

}  // namespace vantoric
