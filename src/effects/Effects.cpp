/*
 * Runs one step of a transition. It rejects unknown codes and empty pictures, fills a context with
 * the step's values and extents, and lets the family the code belongs to draw its part. It then
 * finishes the same way for every family: the whole new picture is copied at progress 100 or for
 * code 0, and otherwise rectangle effects stretch their final piece and region effects draw
 * through their region. Last, the destination d is reported.
 */
#include "effects/EffectCore.h"

namespace vantoric {

namespace {

enum class Family { AtOnce, Rectangle, Region, SelfDrawing };

Family FamilyOf(int code)
{
    if (code == 0)
        return Family::AtOnce;
    if (code <= 57)
        return Family::Rectangle;
    // Codes 118..122 and 128..138 fall through to the self-drawing family.
    if (code <= 117 || (code >= 123 && code <= 127))
        return Family::Region;
    return Family::SelfDrawing;
}

}  // namespace

void DrawEffectStep(TEffectControl* control, uint8_t code, const TEffectBitmap& newImage, const TEffectBitmap& buffer,
                    uint16_t x, uint16_t y, uint8_t progress, uint8_t step, const ERect& clipRect)
{
    if (code > kEffectCount || newImage.IsEmpty() || buffer.IsEmpty())
        return;

    TEffectContext ctx;
    ctx.Control = control;
    ctx.NewImage = newImage;
    ctx.Buffer = buffer;
    ctx.X = x;
    ctx.Y = y;
    ctx.ClipRect = clipRect;
    ctx.Code = code;
    ctx.Progress = progress;
    ctx.Step = step;
    ctx.E = ComputeExtents(newImage.Width, newImage.Height, progress, step);

    // The destination and source of the final piece; for every family but the rectangle effects
    // the destination stays the whole picture, which is what the finish reports.
    ERect d = ctx.Whole(), s = ctx.Whole();
    std::optional<TRegion> region;
    int finishAt = progress;
    const Family family = FamilyOf(code);
    switch (family) {
    case Family::AtOnce:
        finishAt = 100;
        break;
    case Family::Rectangle:
        RectangleEffect(ctx, d, s);
        break;
    case Family::Region:
        // No region is computed at 0 or 100: at 100 the whole picture is copied below, and at 0
        // nothing is drawn.
        if (finishAt > 0 && finishAt < 100)
            region = RegionEffect(ctx);
        break;
    case Family::SelfDrawing:
        SelfDrawingEffect(ctx);
        break;
    }

    // Self-drawing effects also get the whole copy here once progress reaches 100.
    if (finishAt >= 100) {
        CopyRect(buffer, newImage, ctx.Whole());
    } else if (finishAt > 0) {
        if (family == Family::Rectangle)
            StretchCopy(buffer, d, newImage, s);
        else if (family == Family::Region && region)
            DrawThroughRegion(buffer, newImage, *region);
    }
    ctx.Invalidate(d);
}

}  // namespace vantoric
