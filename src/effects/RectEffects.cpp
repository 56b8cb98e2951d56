// The rectangle effects (codes 1..57): every step places the new picture, or parts of it, by
// stretch copies from a source rectangle of the new picture to a destination rectangle of the
// buffer. Each code is one row below giving its pieces as expressions of the step's extents; the
// drawing is the same for all of them.

#include "effects/RectEffects.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace vantoric {

void MirrorStretch(const TEffectBitmap& buffer, ERect destination, const TEffectBitmap& newImage, bool topBottom,
                   bool leftRight, ERect source)
{
    source.Left = std::max(source.Left, 0);
    source.Top = std::max(source.Top, 0);
    source.Right = std::min(source.Right, newImage.Width);
    source.Bottom = std::min(source.Bottom, newImage.Height);
    if (leftRight) {
        const int left = destination.Left;
        destination.Left = destination.Right + 1;
        destination.Right = left - 1;
    }
    if (topBottom) {
        const int top = destination.Top;
        destination.Top = destination.Bottom + 1;
        destination.Bottom = top - 1;
    }
    StretchCopy(buffer, destination, newImage, source);
}

namespace {

enum class TMirror { None, LeftRight, TopBottom };

// One piece of a step: destination D in the buffer, source S in the new picture.
struct TPiece {
    ERect D;
    ERect S;
    TMirror Mirror = TMirror::None;
};

// A step's pieces in drawing order. The last is the final piece, which the common finish draws
// (and only when 0 < progress < 100); the others are drawn here at every progress.
struct TLayout {
    std::array<TPiece, 4> Pieces{};
    int Count = 0;
};

TLayout Layout(std::initializer_list<TPiece> pieces)
{
    TLayout layout;
    for (const TPiece& p : pieces)
        layout.Pieces[size_t(layout.Count++)] = p;
    return layout;
}

// A piece drawn in place.
TPiece Reveal(const ERect& r)
{
    return {r, r};
}

TLayout LayoutOf(int code, const TEffectExtents& e)
{
    const int W = e.W, H = e.H, nx = e.nx, ny = e.ny;
    const int hx = e.hx, hy = e.hy, cx = e.cx, cy = e.cy, rx = e.rx, ry = e.ry, mx = e.mx, my = e.my;
    const ERect whole{0, 0, W, H};
    // The roll widths of Unroll: half the uncovered part at the start, half the covered part at
    // the end, a tenth of the picture in between.
    const int r = nx < W / 5 ? hx : W < nx + W / 5 ? rx : W / 10;
    const int rv = ny < H / 5 ? hy : H < ny + H / 5 ? ry : H / 10;
    constexpr TMirror leftRight = TMirror::LeftRight, topBottom = TMirror::TopBottom;

    switch (code) {
    // One piece, horizontal.
    case 1: return Layout({{{W - nx, 0, W, H}, whole}});                    // Expand from right
    case 2: return Layout({{{0, 0, nx, H}, whole}});                        // Expand from left
    case 3: return Layout({{{W - nx, 0, 2 * W - nx, H}, whole}});           // Slide in from right
    case 4: return Layout({{{nx - W, 0, nx, H}, whole}});                   // Slide in from left
    case 5: return Layout({Reveal({0, 0, nx, H})});                         // Reveal from left
    case 6: return Layout({Reveal({W - nx, 0, W, H})});                     // Reveal from right
    case 7: return Layout({{{0, 0, 2 * W - nx, H}, {0, 0, nx, H}}});        // Expand in from right
    case 8: return Layout({{{nx - W, 0, W, H}, {W - nx, 0, W, H}}});        // Expand in from left
    case 9: return Layout({{{nx - W, 0, 2 * W - nx, H}, {rx, 0, mx, H}}});  // Expand in to middle
    case 10: return Layout({{{rx, 0, mx, H}, whole}});                      // Expand out from middle
    case 11: return Layout({Reveal({rx, 0, mx, H})});                       // Reveal out from middle

    // One piece, vertical.
    case 18: return Layout({{{0, H - ny, W, H}, whole}});                    // Expand from bottom
    case 19: return Layout({{{0, 0, W, ny}, whole}});                        // Expand from top
    case 20: return Layout({{{0, H - ny, W, 2 * H - ny}, whole}});           // Slide in from bottom
    case 21: return Layout({{{0, ny - H, W, ny}, whole}});                   // Slide in from top
    case 22: return Layout({Reveal({0, 0, W, ny})});                         // Reveal from top
    case 23: return Layout({Reveal({0, H - ny, W, H})});                     // Reveal from bottom
    case 24: return Layout({{{0, 0, W, 2 * H - ny}, {0, 0, W, ny}}});        // Expand in from bottom
    case 25: return Layout({{{0, ny - H, W, H}, {0, H - ny, W, H}}});        // Expand in from top
    case 26: return Layout({{{0, ny - H, W, 2 * H - ny}, {0, ry, W, my}}});  // Expand in to middle (horiz)
    case 27: return Layout({{{0, ry, W, my}, whole}});                       // Expand out from middle (horiz)
    case 28: return Layout({Reveal({0, ry, W, my})});                        // Reveal from middle (horiz)

    // One piece, corners and centre.
    case 35: return Layout({{{W - nx, H - ny, W, H}, whole}});                    // Expand from bottom right
    case 36: return Layout({{{W - nx, 0, W, ny}, whole}});                        // Expand from top right
    case 37: return Layout({{{0, 0, nx, ny}, whole}});                            // Expand from top left
    case 38: return Layout({{{0, H - ny, nx, H}, whole}});                        // Expand from bottom left
    case 39: return Layout({{{W - nx, H - ny, 2 * W - nx, 2 * H - ny}, whole}});  // Slide in from bottom right
    case 40: return Layout({{{W - nx, ny - H, 2 * W - nx, ny}, whole}});          // Slide in from top right
    case 41: return Layout({{{nx - W, ny - H, nx, ny}, whole}});                  // Slide in from top left
    case 42: return Layout({{{nx - W, H - ny, nx, 2 * H - ny}, whole}});          // Slide in from bottom left
    case 43: return Layout({Reveal({0, 0, nx, ny})});                             // Reveal from top left
    case 44: return Layout({Reveal({0, H - ny, nx, H})});                         // Reveal from bottom left
    case 45: return Layout({Reveal({W - nx, H - ny, W, H})});                     // Reveal from bottom right
    case 46: return Layout({Reveal({W - nx, 0, W, ny})});                         // Reveal from top right
    // Appear and Contract: a magnified part that shrinks to the whole picture.
    case 47: return Layout({{{0, 0, 2 * W - nx, 2 * H - ny}, {0, 0, nx, ny}}});              // to top left
    case 48: return Layout({{{0, ny - H, 2 * W - nx, H}, {0, H - ny, nx, H}}});              // to bottom left
    case 49: return Layout({{{nx - W, ny - H, W, H}, {W - nx, H - ny, W, H}}});              // to bottom right
    case 50: return Layout({{{nx - W, 0, W, 2 * H - ny}, {W - nx, 0, W, ny}}});              // to top right
    case 51: return Layout({{{nx - W, ny - H, 2 * W - nx, 2 * H - ny}, {rx, ry, mx, my}}});  // to middle
    case 52: return Layout({{{rx, ry, mx, my}, whole}});                                     // Expand out from center
    case 53: return Layout({Reveal({rx, ry, mx, my})});                                      // Reveal out from center

    // Several pieces.
    case 12:  // Reveal in from sides
        return Layout({Reveal({0, 0, hx + 1, H}), Reveal({W - hx - 1, 0, W, H})});
    case 13:  // Expand in from sides
        return Layout({{{0, 0, hx + 1, H}, {0, 0, cx + 1, H}}, {{W - hx - 1, 0, W, H}, {cx, 0, W, H}}});
    case 29:  // Reveal in from top / bottom
        return Layout({Reveal({0, 0, W, hy + 1}), Reveal({0, H - hy - 1, W, H})});
    case 30:  // Expand in from top / bottom
        return Layout({{{0, 0, W, hy + 1}, {0, 0, W, cy + 1}}, {{0, H - hy - 1, W, H}, {0, cy, W, H}}});
    // Aggrade: a strip a twentieth of the picture just beyond the uncovered part, smeared across
    // the part not yet uncovered.
    case 16:  // Aggrade from right
        return Layout({Reveal({0, 0, nx, H}), {{nx, 0, W, H}, {nx, 0, nx + W / 20, H}}});
    case 17:  // Aggrade from left
        return Layout({Reveal({W - nx, 0, W, H}), {{0, 0, W - nx, H}, {W - nx - W / 20, 0, W - nx, H}}});
    case 33:  // Aggrade from bottom
        return Layout({Reveal({0, 0, W, ny}), {{0, ny, W, H}, {0, ny, W, ny + H / 20}}});
    case 34:  // Aggrade from top
        return Layout({Reveal({0, H - ny, W, H}), {{0, 0, W, H - ny}, {0, H - ny - H / 20, W, H - ny}}});
    case 54:  // Reveal in to center
        return Layout({Reveal({0, 0, W, hy}), Reveal({0, H - hy, W, H}), Reveal({0, 0, hx, H}),
                       Reveal({W - hx, 0, W, H})});
    case 55:  // Quarters Reveal in to middle
        return Layout({Reveal({0, 0, hx + 1, hy + 1}), Reveal({0, H - hy - 1, hx + 1, H}),
                       Reveal({W - hx - 1, H - hy - 1, W, H}), Reveal({W - hx - 1, 0, W, hy + 1})});
    case 56:  // Quarters Expand to middle
        return Layout({{{0, 0, hx + 1, hy + 1}, {0, 0, cx + 1, cy + 1}},
                       {{0, H - hy, hx + 1, H}, {0, cy + 1, cx + 1, H}},
                       {{W - hx, H - hy, W, H}, {cx + 1, cy + 1, W, H}},
                       {{W - hx, 0, W, hy + 1}, {cx + 1, 0, W, cy + 1}}});
    case 57:  // Quarters Slide in to middle: from the left, the top, the right, then the bottom
        return Layout({{{(nx - W) / 2, 0, hx + 1, cy + 1}, {0, 0, cx + 1, cy + 1}},
                       {{cx - 1, (ny - H) / 2, W, hy + 1}, {cx - 1, 0, W, cy + 1}},
                       {{W - hx, cy - 1, W + rx, H}, {cx + 1, cy - 1, W, H}},
                       {{0, H - hy, cx + 1, H + ry}, {0, cy + 1, cx + 1, H}}});

    // Unroll: the uncovered part in place, and beside its moving edge a roll showing, mirrored,
    // the strip just beyond the roll.
    case 14:  // Unroll from left
        return Layout({{{nx, 0, nx + r, H}, {nx + r, 0, nx + 2 * r, H}, leftRight}, Reveal({0, 0, nx, H})});
    case 15:  // Unroll from right
        return Layout({{{W - nx - r, 0, W - nx, H}, {W - nx - 2 * r, 0, W - nx - r, H}, leftRight},
                       Reveal({W - nx, 0, W, H})});
    case 31:  // Unroll from top
        return Layout({{{0, ny, W, ny + rv}, {0, ny + rv, W, ny + 2 * rv}, topBottom}, Reveal({0, 0, W, ny})});
    case 32:  // Unroll from bottom
        return Layout({{{0, H - ny - rv, W, H - ny}, {0, H - ny - 2 * rv, W, H - ny - rv}, topBottom},
                       Reveal({0, H - ny, W, H})});
    default: return {};
    }
}

}  // namespace

void RectangleEffect(const TEffectContext& ctx, ERect& d, ERect& s)
{
    const TLayout layout = LayoutOf(ctx.Code, ctx.E);
    if (layout.Count == 0)
        return;
    for (int i = 0; i + 1 < layout.Count; ++i) {
        const TPiece& p = layout.Pieces[size_t(i)];
        if (p.Mirror == TMirror::None)
            StretchCopy(ctx.Buffer, p.D, ctx.NewImage, p.S);
        else
            MirrorStretch(ctx.Buffer, p.D, ctx.NewImage, p.Mirror == TMirror::TopBottom,
                          p.Mirror == TMirror::LeftRight, p.S);
        ctx.Invalidate(p.D);
    }
    const TPiece& last = layout.Pieces[size_t(layout.Count - 1)];
    d = last.D;
    s = last.S;
}

}  // namespace vantoric
