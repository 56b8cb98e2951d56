// Diagonal blocks: the picture cut into 6 x 6 blocks, drawn diagonal by diagonal from two fronts
// that meet in the middle. Each block is reported as it is drawn.

#include "effects/EffectCore.h"
#include "effects/SelfDrawingSteps.h"

#include <algorithm>

namespace vantoric {

namespace {

constexpr int kBlock = 6;

}  // namespace

void DiagonalBlockStep(const TEffectBitmap& buffer, const TEffectBitmap& newImage, int progress, int step, int flags,
                       TEffectControl* control, uint16_t x, uint16_t y, const ERect& clipRect)
{
    // Blocks are numbered from 1 in both directions; diagonal d holds those whose numbers add up to
    // d + 1. A walk may start on a block just past the grid, which is drawn as far as it lies in the
    // picture.
    const int across = newImage.Width / kBlock, down = newImage.Height / kBlock;
    const int diagonals = across + down - 1;
    const int first = MulDiv(progress, diagonals, 100), last = MulDiv(progress + step, diagonals, 100);
    for (int d = first; d <= last; ++d) {
        // Odd diagonals come from the corner opposite to the even ones.
        const int dir = d % 2 != 0 ? flags ^ 3 : flags;
        int j = std::min(across, d);
        int k = std::max(0, d - across) + 1;
        // Past the middle of a grid with an odd number of diagonals the walk starts one row early:
        // d > (across + down) / 2 + 1 in real numbers.
        if (2 * d > across + down + 2 && (across + down) % 2 != 0)
            --k;
        do {
            const int u = (dir & 1) != 0 ? j : across - j + 1;
            const int v = (dir & 2) != 0 ? k : down - k + 1;
            const ERect block{(u - 1) * kBlock, (v - 1) * kBlock, u * kBlock, v * kBlock};
            CopyRect(buffer, newImage, block);
            InvalidateClipped(control, x, y, clipRect, block);
            --j;
            ++k;
        } while (j >= 1 && j <= across && k >= 1 && k <= down);
    }
}

}  // namespace vantoric
