/*
 * Maps an effect code to the family that builds its clip region, and returns that region; a code
 * in no family gives no region at all.
 */
#include "effects/RegionFamilies.h"

namespace vantoric {

std::optional<TRegion> RegionEffect(const TEffectContext& ctx)
{
    const int code = ctx.Code;
    if (code == 58 || code == 59 || code == 69 || code == 70 || (code >= 80 && code <= 85))
        return CurveEffect(ctx);
    if ((code >= 60 && code <= 64) || (code >= 71 && code <= 75) || (code >= 86 && code <= 99))
        return BarsEffect(ctx);
    if ((code >= 65 && code <= 68) || (code >= 76 && code <= 79) || (code >= 100 && code <= 109))
        return ShredEffect(ctx);
    if (code >= 110 && code <= 117)
        return TriangleEffect(ctx);
    if (code >= 123 && code <= 126)
        return SpeckleEffect(ctx);
    // Squares return no region, rather than an empty one, when no square is chosen or the frame is
    // empty.
    if (code == 127)
        return SquaresRegion(ctx.E.W, ctx.E.H, ctx.Progress);
    return std::nullopt;
}

}  // namespace vantoric
