// Curved and circular reveals (codes 58, 59, 69, 70, 80..85): the region is one rounded
// rectangle. For the curves it is a very large one, reaching far outside the picture on the fixed
// sides, whose moving side advances at twice the extent so that its rounded edge sweeps the picture.

#include "effects/RegionFamilies.h"

namespace vantoric {

TRegion CurveEffect(const TEffectContext& ctx)
{
    const TEffectExtents& e = ctx.E;
    const int W = e.W, H = e.H, nx = e.nx, ny = e.ny;
    const auto rounded = [&](const ERect& r, int w, int h) { return RoundRectRegion(W, H, r, w, h); };
    switch (ctx.Code) {
    case 58:  // from the left
        return rounded({-2 * W, -5, 2 * nx, H + 5}, 2 * W, 2 * W);
    case 59:  // from the right
        return rounded({W - 2 * nx, -5, 3 * W, H + 5}, 2 * W, 2 * W);
    case 69:  // from the top
        return rounded({-5, -2 * H, W + 5, 2 * ny}, 2 * H, 2 * H);
    case 70:  // from the bottom
        return rounded({-5, H - 2 * ny, W + 5, 3 * H}, 2 * H, 2 * H);
    case 80:  // from the top left
        return rounded({-2 * W, -2 * H, 2 * nx, 2 * ny}, 2 * W, 2 * H);
    case 81:  // from the top right
        return rounded({W - 2 * nx, -2 * H, 3 * W, 2 * ny}, 2 * W, 2 * H);
    case 82:  // from the bottom left
        return rounded({-2 * W, H - 2 * ny, 2 * nx, 3 * H}, 2 * W, 2 * H);
    case 83:  // from the bottom right; this corner is 2H wide, not 2W like the other three
        return rounded({W - 2 * nx, H - 2 * ny, 3 * W, 3 * H}, 2 * H, 2 * H);
    case 84:  // an ellipse growing out of the centre
        return rounded({e.cx - nx, e.cy - ny, e.cx + nx, e.cy + ny}, 9 * nx / 5, 9 * ny / 5);
    case 85: {  // the picture but for an ellipse shrinking into the centre
        TRegion region(W, H);
        region.AddRect(ctx.Whole());
        region.Xor(rounded({nx - e.cx, ny - e.cy, 3 * W / 2 - nx, 3 * H / 2 - ny}, 9 * (W - nx) / 5,
                           9 * (H - ny) / 5));
        return region;
    }
    default:
        return TRegion(W, H);
    }
}

}  // namespace vantoric
