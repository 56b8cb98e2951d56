#pragma once
// The mirrored stretch of the Unroll effects. The rectangle effects themselves (codes 1..57) are
// reached through RectangleEffect (EffectCore.h).

#include "effects/EffectCore.h"

namespace vantoric {

// Stretch-copies source of newImage, first cut to newImage's bounds, into destination of buffer,
// mirrored left to right (leftRight) and/or top to bottom (topBottom). A mirrored side of the
// destination is reversed as Left := old Right + 1, Right := old Left - 1 (Top and Bottom alike),
// so the copy covers one pixel more on each mirrored side than destination: columns old Left - 1
// to old Right inclusive, old Right taking the first source column (see StretchCopy).
void MirrorStretch(const TEffectBitmap& buffer, ERect destination, const TEffectBitmap& newImage, bool topBottom,
                   bool leftRight, ERect source);

}  // namespace vantoric
