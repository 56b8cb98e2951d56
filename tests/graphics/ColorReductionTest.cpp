// Colour reduction: the lookups, the octree palette, the error-diffusion dithers (checked against
// hand-worked pictures and a plain two-dimensional formulation of the same kernels).

#include "graphics/ColorReduction.h"
#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// A picture from rows of colours.
Raster Picture(const std::vector<std::vector<QRgb>>& rows)
{
    return TrueColor(int(rows[0].size()), int(rows.size()), [&](int x, int y) { return rows[size_t(y)][size_t(x)]; });
}

Raster GreyPicture(const std::vector<std::vector<int>>& rows)
{
    return TrueColor(int(rows[0].size()), int(rows.size()), [&](int x, int y) {
        const int v = rows[size_t(y)][size_t(x)];
        return qRgb(v, v, v);
    });
}

std::vector<std::vector<int>> Indices(const Raster& r)
{
    std::vector<std::vector<int>> out(size_t(r.Height()), std::vector<int>(size_t(r.Width())));
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            out[size_t(y)][size_t(x)] = r.ScanLine(y)[x];
    return out;
}

}  // namespace

TEST(ColorReduction, LookupsOfSinglePixels)
{
    struct Case {
        int method;
        QRgb colour;
        int index;
        QRgb entry;
    };
    const Case cases[] = {
        // Cube: levels change at 48, 99, ..., 252.
        {6, qRgb(255, 0, 0), 180, qRgb(255, 0, 0)},
        {6, qRgb(47, 47, 47), 0, qRgb(0, 0, 0)},
        {6, qRgb(48, 48, 48), 43, qRgb(51, 51, 51)},
        {6, qRgb(251, 251, 251), 172, qRgb(204, 204, 204)},
        {6, qRgb(252, 100, 0), 36 * 5 + 6 * 2, qRgb(255, 102, 0)},
        // Black and white: white from L = 77 R + 150 G + 29 B = 32513 on.
        {4, qRgb(128, 128, 128), 1, qRgb(255, 255, 255)},  // L = 32768
        {4, qRgb(127, 127, 127), 0, qRgb(0, 0, 0)},        // L = 32512
        {4, qRgb(0, 169, 247), 1, qRgb(255, 255, 255)},    // L = 32513
        {4, qRgb(0, 192, 128), 0, qRgb(0, 0, 0)},          // L = 32512
        // 256 greys: L div 256.
        {5, qRgb(10, 20, 30), 18, qRgb(18, 18, 18)},
        {5, qRgb(255, 255, 255), 255, qRgb(255, 255, 255)},
        // Four greys 0, 128, 192, 255 by the sum of channel distances; a tie goes to the first.
        {3, qRgb(100, 100, 100), 1, qRgb(128, 128, 128)},
        {3, qRgb(160, 160, 160), 1, qRgb(128, 128, 128)},
        {3, qRgb(224, 224, 224), 3, qRgb(255, 255, 255)},
        // Static colours: the grey (128, 128, 128) is nearest; the cream entry owns its 5-5-5 cell
        // even where white is nearer.
        {1, qRgb(65, 130, 200), 12, qRgb(128, 128, 128)},
        {1, qRgb(248, 255, 247), 10, qRgb(255, 251, 240)},
        // Halftone: the cube follows the first ten static colours.
        {2, qRgb(51, 102, 153), 10 + 36 + 12 + 3, qRgb(51, 102, 153)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " colour " << std::hex << c.colour);
        const Raster out = ReduceToPalette(Picture({{c.colour}}), c.method, 0);
        ASSERT_EQ(out.BitCount(), 8);
        EXPECT_EQ(out.ScanLine(0)[0], c.index);
        ASSERT_LT(size_t(c.index), out.Palette().size());
        EXPECT_EQ(out.Palette()[size_t(c.index)], c.entry);
    }
}

TEST(ColorReduction, PalettesOfTheFixedMethods)
{
    const Raster pixel = Picture({{qRgb(1, 2, 3)}});
    EXPECT_EQ(ReduceToPalette(pixel, 1, 0).Palette(), StaticColorsPalette());
    EXPECT_EQ(ReduceToPalette(pixel, 2, 0).Palette(), HalftonePalette());
    EXPECT_EQ(ReduceToPalette(pixel, 3, 0).Palette(),
              (Palette{qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(192, 192, 192), qRgb(255, 255, 255)}));
    EXPECT_EQ(ReduceToPalette(pixel, 4, 0).Palette(), (Palette{qRgb(0, 0, 0), qRgb(255, 255, 255)}));

    const Palette greys = ReduceToPalette(pixel, 5, 0).Palette();
    const Palette cube = ReduceToPalette(pixel, 6, 0).Palette();
    ASSERT_EQ(greys.size(), 256u);
    ASSERT_EQ(cube.size(), 216u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(greys[size_t(i)], qRgb(i, i, i));
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                EXPECT_EQ(cube[size_t(36 * r + 6 * g + b)], qRgb(51 * r, 51 * g, 51 * b));

    // The halftone palette starts and ends with the static colours.
    const Palette& halftone = HalftonePalette();
    const Palette& statics = StaticColorsPalette();
    ASSERT_EQ(statics.size(), 20u);
    ASSERT_EQ(halftone.size(), 256u);
    EXPECT_TRUE(std::equal(statics.begin(), statics.begin() + 10, halftone.begin()));
    EXPECT_TRUE(std::equal(statics.begin() + 10, statics.end(), halftone.begin() + 246));

    // A given palette is used as it is.
    const Palette given{qRgb(255, 0, 0), qRgb(0, 0, 255)};
    const Raster out = ReduceToPalette(Picture({{qRgb(200, 0, 50), qRgb(20, 0, 140)}}), 9, 0, given);
    EXPECT_EQ(out.Palette(), given);
    EXPECT_EQ(Indices(out), (std::vector<std::vector<int>>{{0, 1}}));
}

TEST(ColorReduction, NearestColourCacheKeepsTheFirstAnswerOfEachCell)
{
    // With the four greys, 64 is as near to 0 as to 128 (the first wins) and 66 is nearer to 128;
    // both lie in the same 5-5-5 cell, so whichever comes first decides for both.
    const QRgb g64 = qRgb(64, 64, 64), g66 = qRgb(66, 66, 66);
    EXPECT_EQ(Indices(ReduceToPalette(Picture({{g64, g66}}), 3, 0)), (std::vector<std::vector<int>>{{0, 0}}));
    EXPECT_EQ(Indices(ReduceToPalette(Picture({{g66, g64}}), 3, 0)), (std::vector<std::vector<int>>{{1, 1}}));

    // Channels that differ only below a multiple of 8 share the entry found for the first.
    const Raster pair = ReduceToPalette(Picture({{qRgb(65, 130, 200), qRgb(66, 131, 201)}}), 1, 0);
    EXPECT_EQ(pair.ScanLine(0)[0], pair.ScanLine(0)[1]);
}

TEST(ColorReduction, OddRowsRunRightToLeft)
{
    // Row 1 is visited from the right, so 161 (nearest 192) decides its cell before 160 (a tie
    // between 128 and 192 that goes to 128).
    const Raster out = ReduceToPalette(GreyPicture({{64, 66}, {160, 161}}), 3, 0);
    EXPECT_EQ(Indices(out), (std::vector<std::vector<int>>{{0, 0}, {2, 2}}));
}

TEST(ColorReduction, OctreePalette)
{
    struct Case {
        const char* what;
        int bits;
        std::vector<QRgb> pixels;  // one row, added left to right
        Palette palette;           // the first entries
        std::vector<int> indices;
    };
    const QRgb a = qRgb(0, 0, 0), b = qRgb(0, 0, 1), e = qRgb(0, 128, 0), c = qRgb(128, 0, 0), d = qRgb(128, 0, 1);
    const Case cases[] = {
        // Child order from the top bits (red 4, green 2, blue 1): (127, 255, 0) is child 2, (0, 255,
        // 255) child 3, (128, 0, 0) child 4.
        {"three colours in child order", 3,
         {qRgb(128, 0, 0), qRgb(0, 255, 255), qRgb(127, 255, 0), qRgb(128, 0, 0)},
         {qRgb(127, 255, 0), qRgb(0, 255, 255), qRgb(128, 0, 0)},
         {2, 1, 0, 2}},
        // Five colours for four entries: at level 7 the newest reducible node (the parent of c
        // and d) is merged, not the oldest (the parent of a and b). b shares a's 5-5-5 cell, so
        // the lookup gives it a's entry.
        {"newest node reduced first", 2, {a, b, e, c, d}, {a, b, e, qRgb(128, 0, 0)}, {0, 0, 2, 3, 3}},
        // Two entries: the third colour reduces every single-child node of level 7 and then the
        // level-6 node holding (0, 0, 0) and (0, 0, 2); (255, 255, 255) then lands in the leaf
        // that (255, 255, 254) became at level 6.
        {"reduced nodes take later pixels", 1,
         {qRgb(0, 0, 0), qRgb(0, 0, 2), qRgb(255, 255, 254), qRgb(255, 255, 255)},
         {qRgb(0, 0, 1), qRgb(255, 255, 254)},
         {0, 0, 1, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Raster out = ReduceToPalette(Picture({k.pixels}), 7, 0, {}, k.bits);
        ASSERT_EQ(out.Palette().size(), size_t(1) << k.bits);
        EXPECT_TRUE(std::equal(k.palette.begin(), k.palette.end(), out.Palette().begin()));
        EXPECT_EQ(Indices(out), (std::vector<std::vector<int>>{k.indices}));
    }

    // Averages: a leaf's colour is its sums divided by its pixel count, rounded down.
    const Raster merged = ReduceToPalette(
        Picture({{qRgb(10, 20, 30), qRgb(11, 21, 33), qRgb(11, 21, 33), qRgb(250, 250, 250)}}), 7, 0, {}, 1);
    EXPECT_EQ(merged.Palette()[0], qRgb(10, 20, 32));
}

TEST(ColorReduction, OptimalPaletteBetweenTheStaticColours)
{
    const Raster out =
        ReduceToPalette(Picture({{qRgb(200, 100, 50), qRgb(10, 20, 30), qRgb(0, 0, 0)}}), 8, 0);
    const Palette& p = out.Palette();
    ASSERT_EQ(p.size(), 256u);
    const Palette& statics = StaticColorsPalette();
    EXPECT_TRUE(std::equal(statics.begin(), statics.begin() + 10, p.begin()));
    EXPECT_TRUE(std::equal(statics.begin() + 10, statics.end(), p.begin() + 246));
    EXPECT_EQ(p[10], qRgb(0, 0, 0));
    EXPECT_EQ(p[11], qRgb(10, 20, 30));
    EXPECT_EQ(p[12], qRgb(200, 100, 50));
    // Black is found at entry 0 first.
    EXPECT_EQ(Indices(out), (std::vector<std::vector<int>>{{12, 11, 0}}));
}

TEST(ColorReduction, FloydSteinbergWorkedByHand)
{
    struct Case {
        const char* what;
        std::vector<std::vector<int>> greys;
        std::vector<std::vector<int>> expected;
    };
    const Case cases[] = {
        // Black and white of grey 100. Row 0 leaves E = 300 167 -299 518 667 0; row 1 runs from
        // index 5 down and reads 667 + 700 at x = 2 (t = 185); row 2 reads the 300 that row 0
        // left in E[0] (t = 119).
        {"uniform grey",
         {{100, 100, 100, 100}, {100, 100, 100, 100}, {100, 100, 100, 100}},
         {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 1}}},
        // The two white pixels have no error, so the running share p = 500 of the first pixel is
        // still what ends row 0 in E[3]; row 1 reads it at x = 1: 110 + 508 div 16 = 141, white.
        {"a share carried over pixels without error", {{100, 255, 255}, {0, 110, 0}}, {{0, 1, 1}, {0, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Indices(ReduceToPalette(GreyPicture(c.greys), 4, 1)), c.expected);
    }
}

TEST(ColorReduction, StuckiWorkedByHand)
{
    // Row 0: 100 (e 100), 100 + 821 div 42 = 119 (e 119), 100 + 1373 div 42 = 132 (white, e -123).
    // Row 1 from the right: 100 + (-287 div 42) = 94, 100 + 1633 div 42 = 138 (white),
    // 100 + 491 div 42 = 111.
    const Raster out = ReduceToPalette(GreyPicture({{100, 100, 100}, {100, 100, 100}}), 4, 2);
    EXPECT_EQ(Indices(out), (std::vector<std::vector<int>>{{0, 0, 1}, {0, 1, 0}}));
}

namespace {

struct Weight {
    int dy, dx, weight;  // dx in the row's direction
};

// The kernels as a plain two-dimensional diffusion over the whole picture, shares past the edges
// dropped, cube lookup.
std::vector<std::vector<int>> ReferenceCubeDither(const Raster& pic, int divisor, const std::vector<Weight>& kernel)
{
    const int w = pic.Width(), h = pic.Height();
    std::vector<std::vector<std::array<int, 3>>> err(static_cast<size_t>(h), std::vector<std::array<int, 3>>(static_cast<size_t>(w)));
    std::vector<std::vector<int>> out(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w)));
    for (int y = 0; y < h; ++y) {
        const int dir = y % 2 == 0 ? 1 : -1;
        for (int i = 0; i < w; ++i) {
            const int x = dir == 1 ? i : w - 1 - i;
            const QRgb p = pic.Pixel(x, y);
            const int v[3] = {qRed(p), qGreen(p), qBlue(p)};
            int level[3], e[3];
            for (int ch = 0; ch < 3; ++ch) {
                int num = err[size_t(y)][size_t(x)][size_t(ch)] + divisor / 2;
                // Division toward zero, written out.
                const int q = num >= 0 ? num / divisor : -((-num) / divisor);
                const int t = std::clamp(v[ch] + q, 0, 255);
                level[ch] = (t + 3) / 51;
                e[ch] = t - 51 * level[ch];
            }
            out[size_t(y)][size_t(x)] = 36 * level[0] + 6 * level[1] + level[2];
            for (const Weight& k : kernel) {
                const int tx = x + dir * k.dx, ty = y + k.dy;
                if (tx < 0 || tx >= w || ty >= h)
                    continue;
                for (int ch = 0; ch < 3; ++ch)
                    err[size_t(ty)][size_t(tx)][size_t(ch)] += e[ch] * k.weight;
            }
        }
    }
    return out;
}

std::vector<Weight> FiveWide(int dy, const std::array<int, 5>& w)
{
    std::vector<Weight> out;
    for (int i = 0; i < 5; ++i)
        if (w[size_t(i)] != 0)
            out.push_back({dy, i - 2, w[size_t(i)]});
    return out;
}

std::vector<Weight> Join(std::initializer_list<std::vector<Weight>> parts)
{
    std::vector<Weight> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(ColorReduction, KernelDithersMatchAPlainDiffusion)
{
    struct Case {
        int mode;
        int divisor;
        std::vector<Weight> kernel;
    };
    const Case cases[] = {
        {2, 42, Join({{{0, 1, 8}, {0, 2, 4}}, FiveWide(1, {2, 4, 8, 4, 2}), FiveWide(2, {1, 2, 4, 2, 1})})},
        {3, 32, Join({{{0, 1, 5}, {0, 2, 3}}, FiveWide(1, {2, 4, 5, 4, 2}), FiveWide(2, {0, 2, 3, 2, 0})})},
        {4, 48, Join({{{0, 1, 7}, {0, 2, 5}}, FiveWide(1, {3, 5, 7, 5, 3}), FiveWide(2, {1, 3, 5, 3, 1})})},
        {5, 200,
         {{0, 2, 32}, {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16}, {2, -2, 12}, {2, 0, 26}, {2, 2, 12},
          {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}},
        {6, 32, Join({{{0, 1, 8}, {0, 2, 4}}, FiveWide(1, {2, 4, 8, 4, 2})})},
    };
    // Smooth ramps in all three channels with a few saturated pixels, so that errors of both signs
    // and clamping occur; widths of 1 and 2 send most shares past the edges.
    for (const auto& [w, h] : {std::pair{17, 9}, std::pair{1, 5}, std::pair{2, 4}}) {
        const Raster pic = TrueColor(w, h, [](int x, int y) {
            if ((x * 7 + y * 3) % 11 == 0)
                return qRgb(255, 0, 255);
            return qRgb((x * 37 + y * 11) % 256, (x * 13 + y * 29 + 90) % 256, (200 - x * 9 - y * 17 + 512) % 256);
        });
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << w << "x" << h);
            EXPECT_EQ(Indices(ReduceToPalette(pic, 6, c.mode)), ReferenceCubeDither(pic, c.divisor, c.kernel));
        }
    }
}

TEST(ColorReduction, ColoursOfThePaletteDitherToThemselves)
{
    const Raster pic = TrueColor(9, 5, [](int, int) { return qRgb(51, 102, 153); });
    for (int mode = 0; mode <= 6; ++mode) {
        SCOPED_TRACE(mode);
        const Raster out = ReduceToPalette(pic, 6, mode);
        for (const auto& row : Indices(out))
            for (int index : row)
                ASSERT_EQ(index, 36 + 12 + 3);
    }
    // Every mode keeps a two-colour picture exact with its octree palette.
    const Raster two = TrueColor(7, 6, [](int x, int y) { return (x + y) % 2 ? qRgb(250, 1, 2) : qRgb(3, 4, 200); });
    for (int mode = 0; mode <= 6; ++mode) {
        const Raster out = ReduceToPalette(two, 7, mode, {}, 3);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(out.Pixel(x, y), two.Pixel(x, y)) << "mode " << mode;
    }
}

TEST(ColorReduction, BadArgumentsThrow)
{
    const Raster pic = TrueColor(3, 2, [](int x, int y) { return qRgb(x * 80, y * 100, 7); });
    const struct {
        int method, dither, bits;
        Palette given;
        const char* message;
    } cases[] = {
        {10, 0, 8, {}, "Invalid reduction method"},
        {-1, 0, 8, {}, "Invalid reduction method"},
        {6, 7, 8, {}, "Invalid dither mode"},
        {6, -1, 8, {}, "Invalid dither mode"},
        {9, 0, 8, {}, "Invalid palette"},                            // no entries
        {9, 0, 8, Palette(257, qRgb(1, 1, 1)), "Invalid palette"},   // beyond a byte
        {7, 0, 0, {}, "Invalid number of reduction bits"},
        {7, 0, 9, {}, "Invalid number of reduction bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method * 100 + c.dither);
        try {
            ReduceToPalette(pic, c.method, c.dither, c.given, c.bits);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
    }
    // Nothing to reduce is no error: an empty picture stays empty.
    EXPECT_TRUE(ReduceToPalette(Raster(), 6, 0).IsEmpty());

    // Method 0 copies the picture as 24 bits.
    const Raster copy = ReduceToPalette(pic, 0, 0);
    EXPECT_EQ(copy, pic);
}

TEST(ColorReduction, PaletteAndThirtyTwoBitSourcesReadAsTrueColour)
{
    const Palette colours{qRgb(255, 0, 0), qRgb(10, 200, 30), qRgb(40, 50, 240), qRgb(128, 128, 128)};
    auto colourAt = [&](int x, int y, int count) { return colours[size_t((x + 2 * y) % count)]; };
    for (const auto& [bits, count] : {std::pair{1, 2}, std::pair{4, 4}, std::pair{8, 4}, std::pair{32, 4}}) {
        SCOPED_TRACE(bits);
        Raster src(6, 3, bits);
        if (bits <= 8)
            src.Palette() = Palette(colours.begin(), colours.begin() + count);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) {
                if (bits <= 8) {
                    src.SetIndex(x, y, (x + 2 * y) % count);
                } else {
                    uint8_t* p = src.ScanLine(y) + x * 4;
                    const QRgb c = colourAt(x, y, count);
                    p[0] = uint8_t(qBlue(c)), p[1] = uint8_t(qGreen(c)), p[2] = uint8_t(qRed(c)), p[3] = 0x55;
                }
            }
        const Raster truth = TrueColor(6, 3, [&](int x, int y) { return colourAt(x, y, count); });
        for (int mode : {0, 1, 4}) {
            const Raster out = ReduceToPalette(src, 6, mode);
            EXPECT_EQ(out, ReduceToPalette(truth, 6, mode)) << "mode " << mode;
        }
        EXPECT_EQ(ReduceToPalette(src, 0, 0), truth);
    }
}
