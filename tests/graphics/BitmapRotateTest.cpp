// The three raster turns: where each pixel goes at every bit count, turns that undo each other, row
// padding that must not leak into pixels, and the window's QImage turn against the raster's.

#include "graphics/BitmapRotate.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantoric;
using namespace vantoric::test;

namespace {

const QRgb kLetterColours[6] = {qRgb(200, 0, 0),  qRgb(0, 180, 0),   qRgb(0, 0, 220),
                                qRgb(250, 250, 0), qRgb(0, 240, 240), qRgb(130, 40, 90)};

struct Format {
    int bits;
    bool alpha;  // 32 bits only
    const char* name;
};
const Format kFormats[] = {{1, false, "1 bit"},   {4, false, "4 bits"},  {8, false, "8 bits"},
                           {24, false, "24 bits"}, {32, false, "32 bits"}, {32, true, "32 bits with alpha"}};

// The 3 x 2 picture A B C / D E F. Letter i shows kLetterColours[i] (at 32 bits with alpha, with an
// alpha of its own); at 1 bit only letter `lit` is white and the others black.
Raster Letters(const Format& f, int lit)
{
    Raster r(3, 2, f.bits);
    r.SetHasAlpha(f.alpha);
    if (f.bits == 1)
        r.Palette() = BlackWhitePalette();
    else if (f.bits <= 8)
        r.Palette().assign(size_t(1) << f.bits, qRgb(128, 128, 128));
    for (int i = 0; i < 6; ++i) {
        const int x = i % 3, y = i / 3;
        if (f.bits == 1) {
            r.SetIndex(x, y, i == lit ? 1 : 0);
        } else if (f.bits <= 8) {
            // Indices from the top of the range, so that every bit of a 4-bit pixel is used.
            const int index = (1 << f.bits) - 1 - i;
            r.Palette()[size_t(index)] = kLetterColours[i];
            r.SetIndex(x, y, index);
        } else {
            const QRgb c = kLetterColours[i];
            uint8_t* p = r.ScanLine(y) + x * (f.bits / 8);
            p[0] = uint8_t(qBlue(c));
            p[1] = uint8_t(qGreen(c));
            p[2] = uint8_t(qRed(c));
            if (f.bits == 32)
                p[3] = uint8_t(f.alpha ? 40 * i + 10 : 0);
        }
    }
    return r;
}

QRgb LetterColour(const Format& f, int lit, int letter)
{
    if (f.bits == 1)
        return letter == lit ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    const QRgb c = kLetterColours[letter];
    return f.alpha ? qRgba(qRed(c), qGreen(c), qBlue(c), 40 * letter + 10) : c;
}

// A picture of odd size whose pixels (and nothing else) vary: bytes past the row's pixels stay 0.
Raster Pattern(int bits, int w, int h)
{
    Raster r(w, h, bits);
    if (bits <= 8) {
        for (int i = 0; i < (1 << bits); ++i)
            r.Palette().push_back(qRgb(i * 37 % 256, i * 91 % 256, i * 13 % 256));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                r.SetIndex(x, y, (x * 7 + y * 3 + x * y) % (1 << bits));
    } else {
        const int bytes = bits / 8;
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w * bytes; ++i)
                r.ScanLine(y)[i] = uint8_t(i * 29 + y * 71 + (i * y) % 13);
    }
    return r;
}

Raster Turned(Raster r, void (*rotate)(Raster&), int times = 1)
{
    for (int i = 0; i < times; ++i)
        rotate(r);
    return r;
}

}  // namespace

TEST(BitmapRotate, ThreeByTwoLettersLandWhereEachTurnPutsThem)
{
    struct Turn {
        const char* name;
        void (*rotate)(Raster&);
        int width, height;
        const char* rows;  // the letters of the result, rows from the top
    };
    const Turn turns[] = {
        {"90", RotateBitmap90, 2, 3, "DA"
                                     "EB"
                                     "FC"},
        {"180", RotateBitmap180, 3, 2, "FED"
                                       "CBA"},
        {"270", RotateBitmap270, 2, 3, "CF"
                                       "BE"
                                       "AD"},
    };
    for (const Format& f : kFormats) {
        // At 1 bit two colours cannot tell six letters apart: each letter is lit in turn.
        for (int lit = 0; lit < (f.bits == 1 ? 6 : 1); ++lit) {
            const Raster source = Letters(f, lit);
            for (const Turn& t : turns) {
                SCOPED_TRACE(std::string(f.name) + ", letter " + char('A' + lit) + ", turn " + t.name);
                const Raster r = Turned(source, t.rotate);
                ASSERT_EQ(r.Width(), t.width);
                ASSERT_EQ(r.Height(), t.height);
                const bool quarter = t.rotate != RotateBitmap180;
                EXPECT_EQ(r.BitCount(), quarter ? f.bits : 32);
                EXPECT_EQ(r.HasAlpha(), f.alpha);
                if (quarter) {
                    EXPECT_EQ(r.Palette(), source.Palette());
                }
                for (int y = 0; y < t.height; ++y)
                    for (int x = 0; x < t.width; ++x)
                        EXPECT_EQ(r.Pixel(x, y), LetterColour(f, lit, t.rows[y * t.width + x] - 'A'))
                            << "at " << x << "," << y << ": " << t.rows[y * t.width + x];
            }
        }
    }
}

TEST(BitmapRotate, TurnsThatMakeAWholeTurnGiveTheStartBack)
{
    // Odd sizes leave padding in every row; 67 x 130 crosses the blocks the turns move pixels in.
    const QSize sizes[] = {{1, 1}, {1, 7}, {9, 5}, {13, 3}, {3, 13}, {67, 130}};
    for (const Format& f : kFormats) {
        for (const QSize& size : sizes) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            Raster source = Pattern(f.bits, size.width(), size.height());
            source.SetHasAlpha(f.alpha);
            // Raster equality compares every byte, the padding included.
            EXPECT_EQ(Turned(source, RotateBitmap90, 4), source);
            EXPECT_EQ(Turned(source, RotateBitmap270, 4), source);
            EXPECT_EQ(Turned(Turned(source, RotateBitmap90), RotateBitmap270), source);
            EXPECT_EQ(Turned(Turned(source, RotateBitmap270), RotateBitmap90), source);
            // Two quarter turns the same way are the half turn; two half turns show the start's colours.
            const Raster half = Turned(source, RotateBitmap180);
            EXPECT_EQ(Pixels(Turned(source, RotateBitmap90, 2)), Pixels(half));
            EXPECT_EQ(Pixels(Turned(source, RotateBitmap270, 2)), Pixels(half));
            EXPECT_EQ(Pixels(Turned(half, RotateBitmap180)), Pixels(source));
        }
    }
}

TEST(BitmapRotate, PaddingBitsOfTheSourceNeverBecomePixels)
{
    // A 1-bit picture 9 pixels wide uses one bit of its second byte; a 4-bit picture 3 pixels wide
    // half of its second byte. Everything after that in each row is set in the dirty copy.
    struct Case {
        int bits, width;
    };
    for (const Case c : {Case{1, 9}, Case{4, 3}, Case{1, 33}, Case{4, 9}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.width) + " wide");
        const int height = 5;
        const Raster clean = Pattern(c.bits, c.width, height);
        Raster dirty = clean;
        const int usedBits = c.width * c.bits;
        for (int y = 0; y < height; ++y) {
            uint8_t* row = dirty.ScanLine(y);
            if (usedBits % 8)
                row[usedBits / 8] |= uint8_t(0xFF >> (usedBits % 8));
            for (size_t i = size_t(usedBits + 7) / 8; i < dirty.Stride(); ++i)
                row[i] = 0xFF;
        }
        ASSERT_NE(dirty, clean);
        ASSERT_EQ(Pixels(dirty), Pixels(clean));
        for (void (*rotate)(Raster&) : {RotateBitmap90, RotateBitmap180, RotateBitmap270})
            EXPECT_EQ(Turned(dirty, rotate), Turned(clean, rotate));
    }
}

TEST(BitmapRotate, HalfTurnLooksUpEveryIndexAndMakesOpaqueTrueColour)
{
    // Indices past a short palette are black; the unused fourth byte of a 32-bit raster becomes 255.
    Raster palette(4, 1, 8);
    palette.Palette() = {qRgb(10, 20, 30), qRgb(200, 100, 50)};
    for (int x = 0; x < 4; ++x)
        palette.SetIndex(x, 0, x == 0 ? 1 : x == 1 ? 0 : 200);
    RotateBitmap180(palette);
    ASSERT_EQ(palette.BitCount(), 32);
    EXPECT_FALSE(palette.HasAlpha());
    EXPECT_EQ(Pixels(palette), (std::vector<QRgb>{qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(10, 20, 30), qRgb(200, 100, 50)}));

    Raster unused(2, 1, 32);
    unused.ScanLine(0)[0] = 7;  // blue of the first pixel; both fourth bytes are 0
    RotateBitmap180(unused);
    for (const Raster& r : {palette, unused})
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x)
                EXPECT_EQ(r.ScanLine(y)[x * 4 + 3], 255);
    EXPECT_EQ(unused.ScanLine(0)[4], 7);
}

TEST(BitmapRotate, EmptyRasterStaysEmpty)
{
    for (void (*rotate)(Raster&) : {RotateBitmap90, RotateBitmap180, RotateBitmap270}) {
        Raster r;
        rotate(r);
        EXPECT_TRUE(r.IsEmpty());
    }
}

TEST(BitmapRotate, ImageTurnsMoveThePixelsAsTheRasterTurnsDo)
{
    QImage image(13, 7, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 19, y * 37, (x * y * 5) % 256));
    image.setDotsPerMeterX(3000);
    image.setDotsPerMeterY(5000);
    const Raster raster = Raster::FromImage(image);
    const struct {
        int turns;
        void (*rotate)(Raster&);
    } cases[] = {{1, RotateBitmap90},   {2, RotateBitmap180}, {3, RotateBitmap270},
                 {-1, RotateBitmap270}, {5, RotateBitmap90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turns);
        const QImage turned = RotatedImage(image, c.turns);
        const Raster expected = Turned(raster, c.rotate);
        ASSERT_EQ(turned.format(), QImage::Format_RGB32);
        ASSERT_EQ(turned.size(), QSize(expected.Width(), expected.Height()));
        EXPECT_EQ(turned.dotsPerMeterX(), c.turns % 2 ? 5000 : 3000);
        EXPECT_EQ(turned.dotsPerMeterY(), c.turns % 2 ? 3000 : 5000);
        for (int y = 0; y < turned.height(); ++y)
            for (int x = 0; x < turned.width(); ++x)
                ASSERT_EQ(turned.pixel(x, y), expected.Pixel(x, y)) << x << "," << y;
    }
    EXPECT_EQ(RotatedImage(image, 4), image);
    EXPECT_TRUE(RotatedImage(QImage(), 1).isNull());

    // Other formats are turned as 32-bit images, with their alpha when they have one.
    QImage indexed(3, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(4, 5, 6)});
    indexed.fill(0);
    indexed.setPixel(0, 0, 1);
    const QImage turnedIndexed = RotatedImage(indexed, 1);
    EXPECT_EQ(turnedIndexed.format(), QImage::Format_RGB32);
    EXPECT_EQ(turnedIndexed.pixel(1, 0), qRgb(4, 5, 6));
    EXPECT_EQ(turnedIndexed.pixel(0, 0), qRgb(1, 2, 3));
    QImage translucent(2, 2, QImage::Format_RGBA8888);
    translucent.fill(Qt::transparent);
    translucent.setPixel(1, 0, qRgba(255, 0, 0, 128));
    const QImage turnedTranslucent = RotatedImage(translucent, 3);
    EXPECT_EQ(turnedTranslucent.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(turnedTranslucent.pixel(0, 0), qRgba(255, 0, 0, 128));
    EXPECT_EQ(qAlpha(turnedTranslucent.pixel(1, 1)), 0);
}
