// Wireless bitmap: files of netpbm and ImageMagick read as they read them, the header's integers and
// errors, files cut short, and what the writer makes of pictures of every brightness, read back by
// netpbm.

#include "codecs/WBitmap.h"
#include "convert/Writers.h"
#include "graphics/DibGraphic.h"
#include "platform/Bitmap.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

QString Dir()
{
    return CodecDir(QStringLiteral("wbmp"));
}

// A 13 x 6 bitmap with a pattern that differs in every row and column.
QByteArray SourcePbm()
{
    return Pbm(13, 6, [](int x, int y) { return (x * 3 + y * 5) % 7 < 3 || x == 12; });
}

// The picture netpbm reads from a WBMP file.
QImage NetpbmReads(const QByteArray& wbmp)
{
    const QString file = Dir() + QStringLiteral("/readback.pbm");
    WriteFile(file, RunTool(QStringLiteral("wbmptopbm"), {}, wbmp));
    return DecodeWithImageMagick(file);
}

QByteArray Save(const TGraphic& source)
{
    TWBitmap w;
    w.Assign(&source);
    return SaveCodec(w);
}

}  // namespace

TEST(WbmpReader, ReadsWhatNetpbmAndImageMagickWrite)
{
    const QString pbm = Dir() + QStringLiteral("/source.pbm");
    WriteFile(pbm, SourcePbm());
    const QImage expected = DecodeWithImageMagick(pbm);
    for (const QString& file : {ToolFile(Dir(), "netpbm.wbmp", "pbmtowbmp", {pbm}),
                                ToolFile(Dir(), "magick.wbmp", "convert", {pbm, "wbmp:-"})}) {
        SCOPED_TRACE(file.toStdString());
        TWBitmap g;
        ProgressLog progress;
        progress.Attach(g);
        g.LoadFromFile(file);
        EXPECT_FALSE(g.Empty());
        EXPECT_EQ(g.Bitmap().BitCount(), 1);
        EXPECT_TRUE(SamePixels(expected, ImageOf(g.Bitmap())));
        EXPECT_TRUE(progress.Complete());
        EXPECT_EQ(progress.events.size(), 6 + 2);
        // White is 765 and black 0, so a loaded picture saves as it was read.
        EXPECT_EQ(SaveCodec(g), ReadFile(file));
    }
}

TEST(WbmpReader, HeaderIntegersAndErrors)
{
    struct Case {
        const char* name;
        QByteArray data;
        QString error;
    };
    const QString format = QStringLiteral("Cannot load image. Invalid or unexpected WBMP image format.");
    const QString parameters = QStringLiteral("Invalid image parameters.");
    const Case cases[] = {
        {"type 1", QByteArray::fromHex("01000101ff"), format},
        {"two-byte type", QByteArray::fromHex("8100000101ff"), format},
        {"width 0", QByteArray::fromHex("00000001ff"), parameters},
        {"height 0", QByteArray::fromHex("00000100ff"), parameters},
        {"empty file", QByteArray(), format},
        {"header cut inside the width", QByteArray::fromHex("000081"), format},
        {"fixed header ignored", QByteArray::fromHex("00 7f 01 01 80"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadGraphicError<TWBitmap>(c.data), c.error) << c.name;

    // 200 x 1: the width takes two bytes, 129 72; a 9-pixel row takes two bytes, the ninth pixel in
    // the top bit of the second.
    const auto wide = LoadGraphic<TWBitmap>(QByteArray::fromHex("0000814801") + QByteArray(25, '\xAA'));
    EXPECT_EQ(wide->Width(), 200);
    EXPECT_EQ(wide->Height(), 1);
    const auto nine = LoadGraphic<TWBitmap>(QByteArray::fromHex("00000902 0080 ff00"));
    EXPECT_EQ(nine->Bitmap().Pixel(8, 0), qRgb(255, 255, 255));
    EXPECT_EQ(nine->Bitmap().Pixel(7, 0), qRgb(0, 0, 0));
    EXPECT_EQ(nine->Bitmap().Pixel(7, 1), qRgb(255, 255, 255));
    EXPECT_EQ(nine->Bitmap().Pixel(8, 1), qRgb(0, 0, 0));
}

TEST(WbmpReader, FileCutInsideTheRowsKeepsTheWholeRows)
{
    // 16 x 3 white, cut after a row and a half: the whole row stays, the half row and the rest are
    // black, and the picture is marked damaged.
    const auto g = LoadGraphic<TWBitmap>(QByteArray::fromHex("00001003 ffff ff"));
    EXPECT_FALSE(g->Empty());
    EXPECT_TRUE(g->Damaged());
    ASSERT_EQ(g->Height(), 3);
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    EXPECT_EQ(g->Bitmap().Pixel(12, 0), white);
    EXPECT_EQ(g->Bitmap().Pixel(3, 1), black);
    EXPECT_EQ(g->Bitmap().Pixel(12, 1), black);
    EXPECT_EQ(g->Bitmap().Pixel(3, 2), black);
    // Not even the first row: nothing to show, refused.
    EXPECT_EQ(LoadGraphicError<TWBitmap>(QByteArray::fromHex("00001003 ff")), FormatErrorText("WBMP"));
}

TEST(WbmpWriter, ThresholdBandsOfBrightness)
{
    // A 60 x 60 picture of one colour: white pixels by the band of blue + green + red. The counts
    // follow from each band's pattern; the neighbours of every band edge fall in different bands.
    struct Case {
        QRgb colour;  // its sum is the band edge named
        int white;
    };
    const Case cases[] = {
        {qRgb(255, 255, 255), 3600}, {qRgb(255, 255, 151), 3600},  // 765, 661
        {qRgb(255, 255, 150), 3200}, {qRgb(255, 255, 76), 3200},    // 660, 586: all but 1 in 9
        {qRgb(255, 255, 75), 2700}, {qRgb(255, 226, 0), 2700},     // 585, 481: 3 in 4
        {qRgb(255, 225, 0), 1800}, {qRgb(255, 121, 0), 1800},      // 480, 376: a checkerboard
        {qRgb(255, 120, 0), 400}, {qRgb(255, 16, 0), 400},         // 375, 271: 1 in 9
        {qRgb(255, 15, 0), 225}, {qRgb(181, 0, 0), 225},           // 270, 181: 1 in 16
        {qRgb(180, 0, 0), 144}, {qRgb(61, 0, 0), 144},             // 180, 61: 1 in 25
        {qRgb(60, 0, 0), 0}, {qRgb(0, 0, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qRed(c.colour) + qGreen(c.colour) + qBlue(c.colour));
        const TBitmap source(TrueColor(60, 60, [&](int, int) { return c.colour; }));
        const QImage back = NetpbmReads(Save(source));
        ASSERT_EQ(back.size(), QSize(60, 60));
        int white = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                white += back.pixel(x, y) == qRgb(255, 255, 255);
        EXPECT_EQ(white, c.white);
    }

    // Mid grey (384) is a checkerboard; dark grey (100) one white pixel in 5 x 5, at (1, 3).
    const QImage mid = NetpbmReads(Save(TBitmap(TrueColor(10, 10, [](int, int) { return qRgb(128, 128, 128); }))));
    const QImage dark = NetpbmReads(Save(TBitmap(TrueColor(10, 10, [](int, int) { return qRgb(34, 33, 33); }))));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(mid.pixel(x, y) == qRgb(255, 255, 255), (x + y) % 2 == 1) << x << "," << y;
            EXPECT_EQ(dark.pixel(x, y) == qRgb(255, 255, 255), x % 5 == 1 && y % 5 == 3) << x << "," << y;
        }
}

TEST(WbmpWriter, PicturesOfOtherKindsAreDrawnOverBlack)
{
    // A picture with a transparent left half: drawn onto black, so that half saves black.
    TDibGraphic source;
    source.SetRaster(TrueColor(16, 4, [](int, int) { return qRgb(255, 255, 255); }));
    std::vector<uint8_t> alpha(16 * 4);
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = i % 16 < 8 ? 0 : 255;
    source.SetAlphaChannel(alpha);
    const QImage back = NetpbmReads(Save(source));
    ASSERT_EQ(back.size(), QSize(16, 4));
    EXPECT_EQ(back.pixel(2, 1), qRgb(0, 0, 0));
    EXPECT_EQ(back.pixel(12, 1), qRgb(255, 255, 255));

}

TEST(WbmpWriter, WriterTableTakesTheExtension)
{
    // 200 pixels wide: the width is written as the two bytes 129, 72.
    TDibGraphic source;
    source.SetRaster(TrueColor(200, 3, [](int x, int y) { return x % 7 == y ? qRgb(255, 255, 255) : qRgb(0, 0, 0); }));
    const QString file = Dir() + QStringLiteral("/wide.wbmp");
    WriteByExtension(source, file);
    const QByteArray written = ReadFile(file);
    EXPECT_EQ(written.left(5).toHex(), QByteArray("0000814803"));
    EXPECT_EQ(written.size(), 5 + 3 * 25);
    EXPECT_TRUE(SamePixels(PixelsOf(source), DecodeWithImageMagick(file)));
}

TEST(WbmpWriter, RefusesWhatItCannotWrite)
{
    EXPECT_EQ(SaveCodecError(TWBitmap()), QStringLiteral("Invalid image paremeters"));
    const TBitmap wide(Raster(16384, 1, 1));
    TWBitmap tooWide;
    tooWide.Assign(&wide);
    EXPECT_EQ(SaveCodecError(tooWide), "The picture is too large for the WBMP format");
}
