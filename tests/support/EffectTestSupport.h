#pragma once
// Helpers of the transition effect tests: pictures whose every pixel tells where it came from,
// a control that records what it is told, and a generator that plays a fixed sequence.

#include "effects/Effects.h"
#include "effects/Region.h"
#include "platform/Raster.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantoric::test {

// A 24-bit picture whose pixel (x, y) holds bytes (x & 255, y & 255, 1 + (x >> 8) + 16 * (y >> 8)): never
// black, and distinct for pictures up to 4096 x 4096.
inline Raster CoordinatePicture(int width, int height)
{
    Raster r(width, height, 24);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = r.ScanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(1 + (x >> 8) + 16 * (y >> 8));
        }
    }
    return r;
}

// A 24-bit picture of one colour (bytes b, g, r in memory order).
inline Raster FilledPicture(int width, int height, uint8_t b, uint8_t g, uint8_t r)
{
    Raster raster(width, height, 24);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = raster.ScanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
    return raster;
}

inline const uint8_t* PixelAt(const Raster& r, int x, int y)
{
    return r.ScanLine(y) + x * 3;
}

inline bool SamePixel(const Raster& a, int ax, int ay, const Raster& b, int bx, int by)
{
    return std::memcmp(PixelAt(a, ax, ay), PixelAt(b, bx, by), 3) == 0;
}

// Which pixels of buffer equal the same pixel of picture, row by row.
inline std::vector<std::vector<bool>> MatchMask(const Raster& buffer, const Raster& picture)
{
    std::vector<std::vector<bool>> mask(size_t(buffer.Height()), std::vector<bool>(size_t(buffer.Width()), false));
    for (int y = 0; y < buffer.Height(); ++y) {
        for (int x = 0; x < buffer.Width(); ++x)
            mask[size_t(y)][size_t(x)] = SamePixel(buffer, x, y, picture, x, y);
    }
    return mask;
}

// The pixels for which predicate(x, y) is true, as a mask of the same shape.
inline std::vector<std::vector<bool>> MaskOf(int width, int height, const std::function<bool(int, int)>& predicate)
{
    std::vector<std::vector<bool>> mask(static_cast<size_t>(height), std::vector<bool>(static_cast<size_t>(width), false));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            mask[size_t(y)][size_t(x)] = predicate(x, y);
    }
    return mask;
}

using Mask = std::vector<std::vector<bool>>;

// The pixels of a region, as a mask of its frame.
inline Mask MaskOfRegion(const TRegion& r)
{
    return MaskOf(r.Width(), r.Height(), [&](int x, int y) { return r.Contains(x, y); });
}

// A mask as text, one line a row, 'X' for a pixel in: readable when a comparison fails.
inline std::string MaskText(const Mask& mask)
{
    std::string s;
    for (const auto& row : mask) {
        for (bool in : row)
            s += in ? 'X' : '.';
        s += '\n';
    }
    return s;
}

// Equal masks, or where they first differ and by how many pixels.
inline ::testing::AssertionResult SameMask(const Mask& got, const Mask& want)
{
    if (got.size() != want.size() || (!got.empty() && got[0].size() != want[0].size()))
        return ::testing::AssertionFailure() << "masks of different sizes";
    int differ = 0, fx = -1, fy = -1;
    for (size_t y = 0; y < got.size(); ++y) {
        for (size_t x = 0; x < got[y].size(); ++x) {
            if (got[y][x] != want[y][x] && differ++ == 0) {
                fx = int(x);
                fy = int(y);
            }
        }
    }
    if (differ == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differ << " pixels differ, the first at (" << fx << ", " << fy
                                         << "), expected " << want[size_t(fy)][size_t(fx)];
}

class TRecordingControl final : public TEffectControl {
public:
    void InvalidateRect(const ERect& rect) override { Rects.push_back(rect); }
    std::vector<ERect> Rects;
};

// Plays its values in turn (each reduced into 0 <= r < n), then starts over.
class TScriptedRandom final : public TEffectRandom {
public:
    explicit TScriptedRandom(std::vector<int> values) : values_(std::move(values)) {}
    int Random(int n) override
    {
        ++Calls;
        if (n <= 0 || values_.empty())
            return 0;
        const int v = values_[next_++ % values_.size()];
        return ((v % n) + n) % n;
    }
    int Calls = 0;

private:
    std::vector<int> values_;
    size_t next_ = 0;
};

// Runs a whole transition as a caller does: progress 0, step, 2 step, ... while <= 100.
inline void RunTransition(uint8_t code, Raster& newImage, Raster& buffer, TEffectControl* control = nullptr,
                          int step = 4)
{
    const TEffectBitmap in = TEffectBitmap::Of(newImage), out = TEffectBitmap::Of(buffer);
    for (int progress = 0; progress <= 100; progress += step)
        DrawEffectStep(control, code, in, out, 0, 0, uint8_t(progress), uint8_t(step), ERect{0, 0, in.Width, in.Height});
}

}  // namespace vantoric::test
