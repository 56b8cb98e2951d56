// The pixel-format and resize transforms of the library raster.

#include "graphics/DibGraphic.h"
#include "graphics/Transforms.h"
#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Three colours in a 4-bit picture.
Raster SmallPalette(int w, int h)
{
    // The palette gets only three entries, so every index written below is 0, 1 or 2; index (x +
    // 2y) % 3 shifts each row by two, e.g. pixel (1,1) takes index 0, the red (250,10,10).
    Raster r(w, h, 4);
    r.Palette() = {qRgb(250, 10, 10), qRgb(10, 20, 240), qRgb(30, 200, 40)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            r.SetIndex(x, y, (x + 2 * y) % 3);
    return r;
}

int Grey(const TDibGraphic& g, int x, int y)
{
    // Reads the red channel alone, which stands for the grey level only when all three channels
    // are equal, as in the grey and averaged-grey results checked with it.
    return qRed(g.Bitmap().Pixel(x, y));
}

double Distance(QRgb a, QRgb b)
{
    // Euclidean distance in RGB space; black against white gives sqrt(3 * 255 * 255), about 441.7.
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return std::sqrt(double(dr * dr + dg * dg + db * db));
}

}  // namespace

TEST(ImageFormatTransform, ToTrueColourKeepsEveryColour)
{
    TDibGraphic g;
    g.SetRaster(SmallPalette(7, 3), pfColor16);
    // The resolution is set here so the conversion can be checked to carry it over unchanged.
    g.SetResolution(120, 60);
    // A copy of the palette picture, so that each converted pixel can be compared with its colour
    // before the conversion.
    const Raster before = g.Bitmap();
    TImageFormatTransform(pfTrueColor).Apply(g);
    EXPECT_EQ(g.PixelFormat(), pfTrueColor);
    EXPECT_EQ(g.Bitmap().BitCount(), 24);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(g.Bitmap().Pixel(x, y), before.Pixel(x, y));
    EXPECT_EQ(g.XDpi(), 120);
    EXPECT_EQ(g.YDpi(), 60);
}

TEST(ImageFormatTransform, GreysByLuminance)
{
    // Red, green, blue, white, mid grey and a dark colour.
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255), qRgb(128, 128, 128),
                            qRgb(40, 10, 5)};
    // Used only in failure messages; the values follow the weights of the palette check below,
    // e.g. red gives (299 * 255 + 500) / 1000 = 76 and (40,10,5) gives (11960 + 5870 + 570 + 500)
    // / 1000 = 18.
    const int luminance[] = {76, 150, 29, 255, 128, 18};
    const Raster source = TrueColor(6, 1, [&](int x, int) { return colours[x]; });
    struct Case {
        int format;
        int levels[6];
    };
    // In 16 greys, 76 lies 8 from 68 and 9 from 85, so it takes 68; 128 lies 9 from 119 and 8 from
    // 136, so it takes 136. In black and white, 128 itself turns white.
    const Case cases[] = {
        {pfGray256, {76, 150, 29, 255, 128, 18}},
        {pfGray16, {68, 153, 34, 255, 136, 17}},  // nearest of 0, 17, ..., 255
        {pfBlackWhite, {0, 255, 0, 255, 255, 0}},  // threshold at 128
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PixelFormatDescription(c.format).toStdString());
        TDibGraphic g;
        // Each case starts from a fresh graphic holding the same true-colour source, so the
        // conversions never chain.
        g.SetRaster(source, pfTrueColor);
        TImageFormatTransform(c.format).Apply(g);
        EXPECT_EQ(g.PixelFormat(), c.format);
        EXPECT_EQ(g.Bitmap().BitCount(), PixelFormatBitCount(c.format));
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(Grey(g, x, 0), c.levels[x]) << "pixel " << x << " of luminance " << luminance[x];
    }

    // A palette picture goes through its palette.
    TDibGraphic p;
    p.SetRaster(SmallPalette(3, 1), pfColor16);
    TImageFormatTransform(pfGray256).Apply(p);
    // Index 0 is (250,10,10): (74750 + 5870 + 1140 + 500) / 1000 = 82.
    EXPECT_EQ(Grey(p, 0, 0), (299 * 250 + 587 * 10 + 114 * 10 + 500) / 1000);
}

TEST(ImageFormatTransform, ColourFormatsKeepExactColoursWhileTheyFit)
{
    // 3 colours in a true-colour picture: exact in 16 and 256 colours.
    const Raster three = TrueColor(9, 4, [](int x, int y) {
        // The colour cycles along the diagonals, so each of the three colours appears twelve times
        // in the 9 x 4 picture.
        return (x + y) % 3 == 0 ? qRgb(1, 2, 3) : (x + y) % 3 == 1 ? qRgb(200, 100, 50) : qRgb(7, 255, 9);
    });
    for (int format : {pfColor16, pfColor256}) {
        TDibGraphic g;
        g.SetRaster(three, pfTrueColor);
        TImageFormatTransform(format).Apply(g);
        EXPECT_EQ(g.PixelFormat(), format);
        // The palette holds just the three colours in use, not the full 16 or 256 entries the
        // format allows.
        EXPECT_EQ(g.Bitmap().Palette().size(), 3u);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(g.Bitmap().Pixel(x, y), three.Pixel(x, y));
    }

    // A 16-colour picture becomes 256 colours with the same indices and palette, and back.
    TDibGraphic p;
    p.SetRaster(SmallPalette(5, 5), pfColor16);
    const Raster before = p.Bitmap();
    TImageFormatTransform(pfColor256).Apply(p);
    EXPECT_EQ(p.Bitmap().BitCount(), 8);
    // Widening to 8 bits keeps the palette and the indices; only the bit count changes.
    EXPECT_EQ(p.Bitmap().Palette(), before.Palette());
    TImageFormatTransform(pfColor16).Apply(p);
    // The round trip back to 16 colours restores a raster equal to the original, bit count and
    // all.
    EXPECT_EQ(p.Bitmap(), before);
}

TEST(ImageFormatTransform, TooManyColoursTakeAnOptimalPalette)
{
    // Each pixel takes the palette entry nearest to it, give or take the 5-bit steps of the lookup
    // (a colour lies at most 8 per channel, 14 in all, from its step: twice that as slack). The
    // palette fits the picture: with 256 entries it comes far closer than the 6 x 6 x 6 cube would.
    const Raster many = TrueColor(40, 20, [](int x, int y) { return qRgb(x * 6, y * 12, (x * y) % 256); });
    for (const auto& [format, paletteSize] : {std::pair{pfColor256, size_t(256)}, std::pair{pfColor16, size_t(16)}}) {
        SCOPED_TRACE(format);
        TDibGraphic g;
        g.SetRaster(many, pfTrueColor);
        TImageFormatTransform(format).Apply(g);
        EXPECT_EQ(g.PixelFormat(), format);
        const std::vector<QRgb>& palette = g.Bitmap().Palette();
        // The palette may not exceed the format's limit, yet must fill more than half of it, e.g.
        // more than 8 of 16 entries.
        ASSERT_LE(palette.size(), paletteSize);
        ASSERT_GT(palette.size(), paletteSize / 2);
        std::set<int> used;
        double total = 0, totalCube = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                const QRgb original = many.Pixel(x, y);
                double best = 1e9;
                for (QRgb p : palette)
                    best = std::min(best, Distance(p, original));
                const double d = Distance(g.Bitmap().Pixel(x, y), original);
                // The 28 is the doubled 14 of the comment above: a pixel may miss its nearest
                // entry by that much.
                ASSERT_LE(d, best + 28) << x << "," << y;
                total += d;
                // Rounds a channel to the nearest of 0, 51, ..., 255, the six levels of the cube;
                // e.g. 130 gives (155 / 51) * 51 = 153.
                auto level = [](int v) { return (v + 25) / 51 * 51; };
                totalCube += Distance(qRgb(level(qRed(original)), level(qGreen(original)), level(qBlue(original))), original);
                used.insert(g.Bitmap().Index(x, y));
            }
        // More than a quarter of the entries must actually be used, e.g. more than 64 of 256.
        EXPECT_GT(used.size(), paletteSize / 4);
        if (format == pfColor256) {
            // Only the 256-colour result is held to half the cube's total error.
            EXPECT_LT(total, totalCube / 2);
        }
    }
}

TEST(ImageFormatTransform, RefusesAnUnknownFormat)
{
    TDibGraphic g;
    g.SetRaster(SmallPalette(2, 2), pfColor16);
    // A format number the transform does not accept must throw rather than leave a half-converted
    // picture.
    EXPECT_THROW(TImageFormatTransform(6).Apply(g), Error);
}

TEST(ResizeTransform, FilterSupports)
{
    EXPECT_EQ(FilterSupport(TResizeFilter::Triangle), 1.0);
    EXPECT_EQ(FilterSupport(TResizeFilter::Hermite), 1.0);
    EXPECT_EQ(FilterSupport(TResizeFilter::Bell), 1.5);
    EXPECT_EQ(FilterSupport(TResizeFilter::BSpline), 2.0);
    EXPECT_EQ(FilterSupport(TResizeFilter::Lanczos3), 3.0);
    EXPECT_EQ(FilterSupport(TResizeFilter::Mitchell), 2.0);
    // Casts 1 through 6 to filters and checks each one: positive at the centre, exactly zero just
    // past its support, and symmetric about zero.
    for (int f = 1; f <= 6; ++f) {
        const auto filter = TResizeFilter(f);
        EXPECT_GT(FilterValue(filter, 0.0), 0.0) << f;
        // Exactly zero past the support, so samples beyond it add no weight.
        EXPECT_EQ(FilterValue(filter, FilterSupport(filter) + 0.01), 0.0) << f;
        EXPECT_DOUBLE_EQ(FilterValue(filter, 0.3), FilterValue(filter, -0.3)) << f;
    }
}

TEST(ResizeTransform, ConstantPictureStaysConstantWithEveryFilter)
{
    const Raster flat = TrueColor(13, 9, [](int, int) { return qRgb(201, 37, 90); });
    // The sizes shrink, keep, enlarge, shrink one side while enlarging the other, and go down to a
    // single pixel.
    const std::pair<int, int> sizes[] = {{5, 4}, {13, 9}, {31, 17}, {2, 30}, {1, 1}};
    for (int f = 1; f <= 6; ++f)
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(testing::Message() << "filter " << f << " to " << w << "x" << h);
            TDibGraphic g;
            g.SetRaster(flat, pfTrueColor);
            // The third argument turns interpolation on, so the chosen filter is actually used.
            TResizeTransform(w, h, true, TResizeFilter(f)).Apply(g);
            ASSERT_EQ(g.Width(), w);
            ASSERT_EQ(g.Height(), h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(g.Bitmap().Pixel(x, y), qRgb(201, 37, 90)) << x << "," << y;
        }
}

TEST(ResizeTransform, TriangleHalvingAveragesACheckerboard)
{
    const Raster checker = TrueColor(16, 10, [](int x, int y) { return (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); });
    TDibGraphic g;
    g.SetRaster(checker, pfTrueColor);
    TResizeTransform(8, 5, true, TResizeFilter::Triangle).Apply(g);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) {
            const int v = Grey(g, x, y);
            // Each output averages equal amounts of 0 and 255, i.e. 127.5, so either rounding is
            // accepted.
            ASSERT_TRUE(v == 127 || v == 128) << x << "," << y << ": " << v;
        }
}

TEST(ResizeTransform, DoublingARampInterpolatesIt)
{
    // A ramp of 10 per pixel, doubled: target pixel i sits at source position (i + 0.5) / 2 - 0.5,
    // so away from the edges it is 10 times that. Filters that reproduce straight lines keep it;
    // Lanczos comes close.
    const Raster ramp = TrueColor(16, 3, [](int x, int) { return qRgb(x * 10 + 40, x * 10 + 40, x * 10 + 40); });
    const std::pair<TResizeFilter, int> filters[] = {{TResizeFilter::Triangle, 1}, {TResizeFilter::Bell, 1},
                                                     {TResizeFilter::BSpline, 1}, {TResizeFilter::Mitchell, 1},
                                                     {TResizeFilter::Lanczos3, 2}};
    for (const auto& [filter, tolerance] : filters) {
        SCOPED_TRACE(int(filter));
        TDibGraphic g;
        g.SetRaster(ramp, pfTrueColor);
        TResizeTransform(32, 3, true, filter).Apply(g);
        // Columns 6 to 25 keep the filters' supports inside the source, away from edge handling.
        for (int x = 6; x < 26; ++x) {
            // E.g. x = 10 sits at source position 4.75, so 40 + 47.5 = 87.5.
            const double expected = 40 + 10 * ((x + 0.5) / 2 - 0.5);
            ASSERT_NEAR(Grey(g, x, 1), expected, tolerance) << "x " << x;
        }
    }
    // Hermite flattens the ramp between source pixels instead.
    TDibGraphic h;
    h.SetRaster(ramp, pfTrueColor);
    TResizeTransform(32, 3, true, TResizeFilter::Hermite).Apply(h);
    // Source pixel 5 (90) takes weight 0.844 and pixel 4 (80) takes 0.156, giving 88.4, against
    // 87.5 on the straight line.
    EXPECT_EQ(Grey(h, 10, 1), 40 + 10 * 5 - 2);  // (10.5 / 2 - 0.5 = 4.75: weights 0.156 and 0.844)
}

TEST(ResizeTransform, WithoutInterpolationPalettePicturesKeepTheirIndices)
{
    TDibGraphic g;
    g.SetRaster(SmallPalette(3, 2), pfColor16);
    const Raster before = g.Bitmap();
    // Without interpolation, 3 x 2 stretched to 6 x 6 repeats each source index over 2 columns and
    // 3 rows, hence x / 2 and y / 3.
    TResizeTransform(6, 6).Apply(g);
    EXPECT_EQ(g.PixelFormat(), pfColor16);
    EXPECT_EQ(g.Bitmap().Palette(), before.Palette());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(g.Bitmap().Index(x, y), before.Index(x / 2, y / 3)) << x << "," << y;

    // Interpolating turns it into true colour.
    TResizeTransform(4, 4, true).Apply(g);
    // Interpolation mixes colours that need not be in the palette, so the result is true colour.
    EXPECT_EQ(g.PixelFormat(), pfTrueColor);
}

TEST(ResizeTransform, LargeTrueColourPicturesAreAveragedWithoutInterpolation)
{
    // 64 x 64 (more than 1024 pixels) in 2 x 2 blocks of two greys: halving averages each block.
    const Raster blocks = TrueColor(64, 64, [](int x, int y) {
        // Pixels whose x and y have the same parity get 100, the others 201, so every 2 x 2 block
        // holds two of each.
        const int v = (x % 2 == 0) == (y % 2 == 0) ? 100 : 201;
        return qRgb(v, v, v);
    });
    TDibGraphic g;
    g.SetRaster(blocks, pfTrueColor);
    TResizeTransform(32, 32).Apply(g);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(Grey(g, x, y), 151) << x << "," << y;  // (2 * 100 + 2 * 201) / 4 rounded

    // At 1024 pixels and below the stretch picks pixels.
    g.SetRaster(TrueColor(32, 32, [](int x, int y) {
                    const int v = (x % 2 == 0) == (y % 2 == 0) ? 100 : 201;
                    return qRgb(v, v, v);
                }),
                pfTrueColor);
    TResizeTransform(16, 16).Apply(g);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(Grey(g, x, y), 100) << x << "," << y;  // the pixel under each centre
}

TEST(ResizeTransform, AlphaResolutionAndOutputFormat)
{
    TDibGraphic g;
    // Red rises 60 per column: 0, 60, 120, 180.
    g.SetRaster(TrueColor(4, 4, [](int x, int) { return qRgb(x * 60, 0, 0); }), pfTrueColor);
    std::vector<uint8_t> alpha(16);
    for (int i = 0; i < 16; ++i)
        alpha[size_t(i)] = i % 4 < 2 ? 0 : 255;
    g.SetAlphaChannel(alpha);
    g.SetResolution(300, 300);
    TResizeTransform(8, 2, true, TResizeFilter::Triangle).Apply(g);
    ASSERT_TRUE(g.HasAlpha());
    // 8 x 2 is again 16 pixels; index 0 is the left end of the first row (transparent) and index 7
    // its right end (opaque).
    ASSERT_EQ(g.AlphaChannel().size(), 16u);
    EXPECT_EQ(g.AlphaChannel()[0], 0);
    EXPECT_EQ(g.AlphaChannel()[7], 255);
    EXPECT_EQ(g.XDpi(), 300);

    TResizeTransform t(3, 3, true, TResizeFilter::Mitchell);
    // Choosing an output format converts after resizing; the grey result carries no alpha channel.
    t.SetOutputPixelFormat(pfGray256);
    t.Apply(g);
    EXPECT_EQ(g.PixelFormat(), pfGray256);
    EXPECT_EQ(g.Width(), 3);
    EXPECT_FALSE(g.HasAlpha());
}

TEST(ResizeTransform, RefusesEmptyAndHugeTargets)
{
    TDibGraphic g;
    g.SetRaster(SmallPalette(3, 3), pfColor16);
    EXPECT_THROW(TResizeTransform(0, 5).Apply(g), EInvalidGraphic);
    EXPECT_THROW(TResizeTransform(5, -1).Apply(g), EInvalidGraphic);
    // 2^20 by 2^20 is 2^40 pixels, refused like the zero and negative sizes.
    EXPECT_THROW(TResizeTransform(1 << 20, 1 << 20).Apply(g), EInvalidGraphic);
    // A refused resize leaves the graphic untouched at its old width.
    EXPECT_EQ(g.Width(), 3);
}
