// The Windows icon and bitmap writers of the library raster, and its Assign / AssignTo rules.

#include "codecs/BitmapGraphic.h"
#include "codecs/IconGraphic.h"
#include "codecs/PcxGraphic.h"
#include "codecs/TgaGraphic.h"
#include "convert/Writers.h"
#include "graphics/Transforms.h"
#include "platform/Bitmap.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Icon.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include <cmath>
#include <functional>

using namespace vantoric;
using namespace vantoric::test;

namespace {

QString Dir()
{
    // The icon subfolder is made on each call, so any test may run first.
    const QString dir = TempDir() + QStringLiteral("/icon");
    QDir().mkpath(dir);
    return dir;
}

// Every pixel of a 100 x 100 picture differs from the others.
QRgb Hundred(int x, int y)
{
    // x and y run 0 to 99, so red and green stay below 200 and never wrap, and together they name
    // a single pixel.
    return qRgb(x * 2, y * 2, (x * 3 + y) % 256);
}

// A picture that is not a raster: draws a red 5 x 4 rectangle at (1, 1) of its 8 x 6 area and
// leaves the rest as it finds it.
class TTestDrawing : public TGraphic {
public:
    // The name given here is the one quoted by the conversion error in the AssignTo test.
    static const TGraphicClass& StaticClass() { return MakeGraphicClass<TTestDrawing>("TTestDrawing"); }
    const TGraphicClass& Class() const override { return StaticClass(); }
    void Draw(QPainter& canvas, const QRect& rect) const override
    {
        // Drawn relative to rect, so a caller drawing at (0, 0) gets red at x 1 to 5 and y 1 to 4.
        canvas.fillRect(QRect(rect.x() + 1, rect.y() + 1, 5, 4), QColor(255, 0, 0));
    }
    bool Empty() const override { return false; }
    int Width() const override { return 8; }
    // Width and Height give the 8 x 6 area that Assign sizes its raster from.
    int Height() const override { return 6; }
};

void ExpectImage(const QImage& image, int w, int h, const std::function<QRgb(int, int)>& expected)
{
    // ASSERTs stop at the first mismatch, so a wrong picture reports one pixel, not thousands.
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), w);
    ASSERT_EQ(image.height(), h);
    // The expectation is ORed with opaque alpha, so any transparent pixel fails.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(image.pixel(x, y), expected(x, y) | 0xFF000000u) << "at " << x << "," << y;
}

QImage ImageOf(const Raster& r)
{
    // ARGB32 keeps the alpha in pixel(), so the opaque check in ExpectImage applies to rasters as
    // well.
    return r.ToImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

TEST(IconWriter, FitsA100By100PictureByEachMethod)
{
    const Raster picture = TrueColor(100, 100, Hundred);
    struct Case {
        int method;
        std::function<QRgb(int, int)> expected;
    };
    // For stretch, the centre of icon pixel x lies at (x + 0.5) * 100 / 32 = (2x + 1) * 100 / 64,
    // cut to an integer: x 0 takes source 1, x 31 takes 98.
    const Case cases[] = {
        {irCrop, [](int x, int y) { return Hundred(x, y); }},
        // (32 - 100) div 2 = -34: the middle 32 x 32 pixels.
        {irCenter, [](int x, int y) { return Hundred(x + 34, y + 34); }},
        // The source pixel under the centre of each icon pixel.
        {irStretch, [](int x, int y) { return Hundred((2 * x + 1) * 100 / 64, (2 * y + 1) * 100 / 64); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        TIconGraphic icon;
        icon.SetRaster(picture, pfTrueColor);
        icon.SetRenderMethod(c.method);
        const QString file = Dir() + QStringLiteral("/fit-%1.ico").arg(c.method);
        // Written to a file so that ImageMagick, not the library's own reader, checks it.
        icon.SaveToFile(file);

        const QByteArray bytes = ReadFile(file);
        const ByteView v(bytes, QStringLiteral("ICO"));
        // ICO header fields: the type at 2, the image count at 4, then the first directory entry's
        // width and height bytes at 6 and 7.
        EXPECT_EQ(v.U16LE(2), 1);  // icon
        EXPECT_EQ(v.U16LE(4), 1);  // one image
        EXPECT_EQ(v.U8(6), 32);
        EXPECT_EQ(v.U8(7), 32);
        // ImageMagick sees 32 x 32, every pixel opaque (the alpha of its output is compared too).
        ExpectImage(DecodeWithImageMagick(file), 32, 32, c.expected);
    }
}

TEST(IconWriter, SmallPicturesLeaveBlackAround)
{
    const auto small = [](int x, int y) { return qRgb(100 + x * 10, 200 - y * 20, 50); };
    const Raster picture = TrueColor(10, 6, small);
    struct Case {
        int method;
        std::function<QRgb(int, int)> expected;
    };
    // Crop leaves the picture at the top left. Stretch enlarges it: x 0 takes 10 / 64 = 0 and x 31
    // takes 630 / 64 = 9, the last column.
    const Case cases[] = {
        {irCrop, [&](int x, int y) { return x < 10 && y < 6 ? small(x, y) : qRgb(0, 0, 0); }},
        // At ((32 - 10) div 2, (32 - 6) div 2) = (11, 13).
        {irCenter, [&](int x, int y) {
             return x >= 11 && x < 21 && y >= 13 && y < 19 ? small(x - 11, y - 13) : qRgb(0, 0, 0);
         }},
        {irStretch, [&](int x, int y) { return small((2 * x + 1) * 10 / 64, (2 * y + 1) * 6 / 64); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        TIconGraphic icon;
        icon.SetRaster(picture, pfTrueColor);
        icon.SetRenderMethod(c.method);
        ExpectImage(ImageOf(icon.IconImage()), 32, 32, c.expected);
    }

    // Palette pictures and pictures with alpha show their colours over black.
    TIconGraphic palette;
    Raster r(3, 1, 8);
    r.Palette() = {qRgb(9, 8, 7), qRgb(200, 100, 0)};
    // Pixel 1 uses the second palette entry, which must come through as its colour rather than its
    // index.
    r.SetIndex(1, 0, 1);
    palette.SetRaster(r, pfColor256);
    EXPECT_EQ(palette.IconImage().Pixel(1, 0), qRgb(200, 100, 0));
    TIconGraphic withAlpha;
    withAlpha.SetRaster(TrueColor(2, 1, [](int, int) { return qRgb(200, 100, 50); }), pfTrueColor);
    // Pixel 0 is opaque and keeps its colour; pixel 1 is fully transparent.
    withAlpha.SetAlphaChannel({255, 0});
    EXPECT_EQ(withAlpha.IconImage().Pixel(0, 0), qRgb(200, 100, 50));
    EXPECT_EQ(withAlpha.IconImage().Pixel(1, 0), qRgb(0, 0, 0));
}

TEST(IconWriter, WriterTableCropsAndTheIconReaderDrawsOnBlack)
{
    TDibGraphic picture;
    picture.SetRaster(TrueColor(100, 100, Hundred), pfTrueColor);
    const QString file = Dir() + QStringLiteral("/table.ico");
    // WriteByExtension goes through the writer table, which crops for ICO: the top-left 32 x 32 of
    // Hundred.
    WriteByExtension(picture, file);
    ExpectImage(DecodeWithImageMagick(file), 32, 32, Hundred);

    // An icon with transparent parts, read by the library's icon class: its colours over black.
    const QString made = Dir() + QStringLiteral("/im.ico");
    // xc:none makes a fully transparent 16 x 16 canvas; the rectangle from (2, 3) to (9, 12), both
    // corners included, is its only opaque part.
    const ProcessResult r = RunProcess(QStringLiteral("convert"),
                                       {"-size", "16x16", "xc:none", "-fill", "rgb(10,200,90)", "-draw", "rectangle 2,3 9,12", made});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    TIconGraphic loaded;
    loaded.LoadFromFile(made);
    // The loader flattens onto black, so the result is true colour with no alpha left.
    EXPECT_EQ(loaded.PixelFormat(), pfTrueColor);
    EXPECT_FALSE(loaded.HasAlpha());
    ExpectImage(ImageOf(loaded.Bitmap()), 16, 16, [](int x, int y) {
        return x >= 2 && x <= 9 && y >= 3 && y <= 12 ? qRgb(10, 200, 90) : qRgb(0, 0, 0);
    });
}

TEST(BitmapWriter, EveryPixelFormatWithPaletteAndResolution)
{
    // Walks the pixel-format values from pfBlackWhite to pfTrueColor, relying on them being
    // consecutive.
    for (int format = pfBlackWhite; format <= pfTrueColor; ++format) {
        SCOPED_TRACE(PixelFormatDescription(format).toStdString());
        TBitmapGraphic g;
        g.SetRaster(TrueColor(13, 7, [](int x, int y) { return qRgb(x * 19, y * 37, 255 - x * 11); }), pfTrueColor);
        // The true-colour picture is converted to the format under test, so its palette and pixels
        // are whatever the transform makes.
        TImageFormatTransform(format).Apply(g);
        g.SetResolution(150, 300);
        const QString file = Dir() + QStringLiteral("/written-%1.bmp").arg(format);
        g.SaveToFile(file);

        const QByteArray bytes = ReadFile(file);
        const ByteView v(bytes, QStringLiteral("BMP"));
        const int bits = PixelFormatBitCount(format);
        // Bits per pixel sit at 28: the 14-byte file header plus 14 bytes into the 40-byte info
        // header.
        EXPECT_EQ(v.U16LE(28), bits);
        // The pixel-data offset at 10, less both headers, is the palette's size in bytes; true
        // colour has none.
        const uint32_t paletteBytes = v.U32LE(10) - 14 - 40;
        if (format == pfTrueColor)
            EXPECT_EQ(paletteBytes, 0u);
        else
            EXPECT_GT(paletteBytes, 0u);

        ExpectImage(DecodeWithImageMagick(file), 13, 7, [&](int x, int y) { return g.Bitmap().Pixel(x, y); });
        // identify gives BMP resolution per centimetre; times 2.54 it is dots per inch again, so
        // 150 dpi shows as about 59.06.
        const ProcessResult id = RunProcess(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%x %y"), file});
        const QList<QByteArray> perCm = id.out.trimmed().split(' ');
        ASSERT_EQ(perCm.size(), 2);
        EXPECT_EQ(std::lround(perCm[0].toDouble() * 2.54), 150);
        EXPECT_EQ(std::lround(perCm[1].toDouble() * 2.54), 300);

        // Reading back with the library must give the same format, pixels and dpi.
        TBitmapGraphic back;
        back.LoadFromFile(file);
        EXPECT_EQ(back.PixelFormat(), format);
        EXPECT_EQ(back.Bitmap(), g.Bitmap());
        EXPECT_EQ(back.XDpi(), 150);
        EXPECT_EQ(back.YDpi(), 300);
    }
}

TEST(LibraryRasterAssign, FromEachKindOfSource)
{
    // Another library raster: format, size, resolution, palette and pixels.
    TPcxGraphic pcx;
    // A four-bit raster with three palette entries; pixel i gets index i mod 3.
    Raster pal(4, 3, 4);
    pal.Palette() = {qRgb(1, 2, 3), qRgb(40, 50, 60), qRgb(250, 0, 7)};
    for (int i = 0; i < 12; ++i)
        pal.SetIndex(i % 4, i / 4, i % 3);
    pcx.SetRaster(pal, pfColor16);
    pcx.SetResolution(72, 144);
    TTgaGraphic tga;
    // Between two library rasters Assign copies format, pixels, palette and both resolutions.
    tga.Assign(&pcx);
    EXPECT_EQ(tga.PixelFormat(), pfColor16);
    EXPECT_EQ(tga.Bitmap(), pal);
    EXPECT_EQ(tga.XDpi(), 72);
    EXPECT_EQ(tga.YDpi(), 144);

    // Nothing empties it.
    tga.Assign(nullptr);
    EXPECT_TRUE(tga.Empty());

    // The platform bitmap through its device-independent form: palette kept.
    Raster eight(5, 2, 8);
    eight.Palette() = {qRgb(0, 0, 0), qRgb(9, 99, 199)};
    eight.SetIndex(3, 1, 1);
    TBitmap bitmap(eight);
    // An 8-bit TBitmap arrives as pfColor256 with its palette unchanged.
    tga.Assign(&bitmap);
    EXPECT_EQ(tga.PixelFormat(), pfColor256);
    EXPECT_EQ(tga.Bitmap(), eight);

    // Anything else is drawn at (0, 0) at its own size onto true colour that starts black.
    TTestDrawing drawing;
    // 8 x 6 from TTestDrawing's Width and Height; outside its red rectangle the raster stays
    // black.
    tga.Assign(&drawing);
    EXPECT_EQ(tga.PixelFormat(), pfTrueColor);
    ExpectImage(ImageOf(tga.Bitmap()), 8, 6, [](int x, int y) {
        return x >= 1 && x <= 5 && y >= 1 && y <= 4 ? qRgb(255, 0, 0) : qRgb(0, 0, 0);
    });
}

TEST(LibraryRasterAssign, ToBitmapIconAndOthers)
{
    TDibGraphic g;
    Raster pal(3, 2, 4);
    pal.Palette() = {qRgb(10, 20, 30), qRgb(200, 150, 100)};
    pal.SetIndex(2, 1, 1);
    g.SetRaster(pal, pfColor16);

    // A 24-bit bitmap of the same size with the same colours.
    TBitmap bitmap;
    // A pfColor16 picture becomes a 24-bit bitmap with its palette colours spelt out per pixel.
    g.AssignTo(bitmap);
    ASSERT_EQ(bitmap.Bitmap().BitCount(), 24);
    ExpectImage(ImageOf(bitmap.Bitmap()), 3, 2, [&](int x, int y) { return pal.Pixel(x, y); });

    // Transparent parts become black on the bitmap.
    TDibGraphic withAlpha;
    withAlpha.SetRaster(TrueColor(2, 1, [](int, int) { return qRgb(200, 100, 50); }), pfTrueColor);
    // Alpha 0 on pixel 0 and 255 on pixel 1.
    withAlpha.SetAlphaChannel({0, 255});
    withAlpha.AssignTo(bitmap);
    EXPECT_EQ(bitmap.Bitmap().Pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(bitmap.Bitmap().Pixel(1, 0), qRgb(200, 100, 50));

    // The icon gets what the icon writer makes of the picture: 32 x 32, cropped, opaque.
    TIcon icon;
    // The 3 x 2 picture sits at the top left of the 32 x 32 icon, with black elsewhere, for
    // example at (20, 20).
    g.AssignTo(icon);
    ASSERT_EQ(icon.Width(), 32);
    ASSERT_EQ(icon.Height(), 32);
    EXPECT_EQ(icon.Image().Pixel(2, 1), qRgb(200, 150, 100));
    EXPECT_EQ(icon.Image().Pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(icon.Image().Pixel(20, 20), qRgb(0, 0, 0));

    TTestDrawing drawing;
    // A drawing is no target. AssignTo throws EConvertError naming the target class first, then
    // the source class.
    try {
        g.AssignTo(drawing);
        ADD_FAILURE() << "assigned to a drawing";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.message(), "Cannot assign a TTestDrawing to a TDibGraphic");
    }
}
