#pragma once
// GIF frames built in memory for the tests of the GIF picture, its painter and the animation export.

#include "codecs/gif/GifImage.h"

#include <functional>

namespace vantoric::test {

// A frame of the given rectangle whose pixel (x, y) is index(x, y).
inline TGIFFrame MakeFrame(int left, int top, int width, int height, const std::function<int(int, int)>& index)
{
    TGIFFrame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            f.SetPixel(x, y, index(x, y));
    return f;
}

}  // namespace vantoric::test
