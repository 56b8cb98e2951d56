// The codes of the self-drawing effects and the arguments each passes to its step.

#include "effects/EffectCore.h"
#include "effects/SelfDrawingSteps.h"

namespace vantoric {

namespace {

// Shutter flags of codes 128..135: bit 0 vertical slats, bit 1 the first slat runs forward, bit 2
// alternating slats.
constexpr int kShutterFlags[] = {3, 1, 2, 0, 6, 4, 7, 5};

}  // namespace

void SelfDrawingEffect(const TEffectContext& ctx)
{
    const int code = ctx.Code;
    const int w = ctx.E.W, h = ctx.E.H;
    // Fade and Pivot change no pixel that the full drawing of the last step does not draw again
    // and report nothing themselves, so they do no work from progress 100 on.
    const bool finished = ctx.Progress >= 100;
    if (code == 118) {
        if (!finished)
            BlendStep(ctx.Buffer, ctx.NewImage, ctx.Progress);
    } else if (code >= 119 && code <= 122) {
        // The pivot lies just outside a corner: top left, bottom left, top right, bottom right.
        const int px = code <= 120 ? -1 : w;
        const int py = code == 119 || code == 121 ? -1 : h;
        if (!finished)
            PivotStep(ctx.Buffer, ctx.NewImage, px, py, ctx.E.theta);
    } else if (code >= 128 && code <= 135) {
        ShutterStep(ctx.Buffer, ctx.NewImage, ctx.Progress, kShutterFlags[code - 128], ctx.Control, ctx.X, ctx.Y,
                    ctx.ClipRect);
    } else if (code == 136) {
        LatticeStep(ctx.Buffer, ctx.NewImage, ctx.Progress, ctx.Control, ctx.X, ctx.Y, ctx.ClipRect);
    } else if (code == 137 || code == 138) {
        DiagonalBlockStep(ctx.Buffer, ctx.NewImage, ctx.Progress, ctx.Step, code - 137, ctx.Control, ctx.X, ctx.Y,
                          ctx.ClipRect);
    }
}

}  // namespace vantoric
