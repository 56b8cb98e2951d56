// "Random squares appear" (code 127): squares of half-size d centred on a grid of pitch d, each
// chosen with a probability of Progress percent. Neighbouring squares overlap; the mosaic fills in
// because the buffer keeps what earlier steps drew.

#include "effects/RegionFamilies.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vantoric {

std::optional<TRegion> SquaresRegion(int width, int height, int progress)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const int d = std::max(1, progress / 10 + std::min(width, height) / 50);
    const int columns = (width + d - 1) / d, rows = (height + d - 1) / d;

    // Draw for every cell in the order x then y; the square of cell (i, j) covers
    // [i d - d, i d + d) x [j d - d, j d + d).
    std::vector<uint8_t> chosen(size_t(columns) * size_t(rows));
    bool any = false;
    TEffectRandom& random = EffectRandom();
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            if (random.Random(100) < progress) {
                chosen[size_t(i) * size_t(rows) + size_t(j)] = 1;
                any = true;
            }
        }
    }
    if (!any)
        return std::nullopt;

    // Pixel rows [q d, q d + d) are covered by the squares of cell rows q and q + 1 alone, so each
    // band of d rows shares one set of runs. Squares of one band overlap or touch whenever at most
    // one column lies between them, so the runs come out sorted and are joined as they are found.
    TRegion region(width, height);
    std::vector<TSpan> runs;
    runs.reserve(size_t(columns));
    for (int q = 0; q < rows; ++q) {
        runs.clear();
        const uint8_t* upper = &chosen[size_t(q)];
        const bool hasLower = q + 1 < rows;
        for (int i = 0; i < columns; ++i) {
            const size_t cell = size_t(i) * size_t(rows);
            if (!upper[cell] && !(hasLower && upper[cell + 1]))
                continue;
            const int left = i * d - d, right = i * d + d;
            if (!runs.empty() && runs.back().Right >= left)
                runs.back().Right = right;
            else
                runs.push_back({left, right});
        }
        const int bandEnd = std::min(height, q * d + d);
        for (int y = q * d; y < bandEnd; ++y) {
            for (const TSpan& run : runs)
                region.AddSpan(y, run.Left, run.Right);
        }
    }
    return region;
}

}  // namespace vantoric
