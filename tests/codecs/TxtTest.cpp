// Plain text picture files: the exact text written, what reading tolerates, what it refuses, and
// pictures written through the writer table read back unchanged.

#include "codecs/Formats.h"
#include "codecs/PcxGraphic.h"
#include "codecs/TxtGraphic.h"
#include "convert/Writers.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Message for input the reader does not recognise at all; failures inside the data carry their own
// shorter messages, checked below.
const QString kPtfError = QStringLiteral("Cannot load image. Invalid or unexpected PTF image format.");

QString Dir()
{
    return CodecDir(QStringLiteral("ptf"));
}

// Wraps the raster in a TBitmap and assigns it, so the graphic receives pixels as from any bitmap,
// not through its loader.
std::unique_ptr<TTxtGraphic> FromRaster(const Raster& raster)
{
    auto g = std::make_unique<TTxtGraphic>();
    const TBitmap bitmap(raster);
    g->Assign(&bitmap);
    return g;
}

}  // namespace

TEST(PlainTextPicture, WritesRowsAsThreeLinesOfFourCharacterValues)
{
    const auto g = FromRaster(TrueColor(2, 1, [](int x, int) { return x == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255); }));
    // Each value is right-aligned in four characters after the row letter, and every line ends in
    // CR LF: "R  255   0" is R, " 255", "   0".
    EXPECT_EQ(SaveCodec(*g), QByteArray("PTEXT\r\n2 1\r\nR  255   0\r\nG    0   0\r\nB    0 255\r\n"));

    // A four-bit palette picture with every index 0 except (1, 1), written as palette colours: the
    // second row's middle column shows entry 1 as 1, 2, 3.
    Raster palette(3, 2, 4);
    palette.Palette() = {qRgb(12, 34, 56), qRgb(1, 2, 3)};
    palette.SetIndex(1, 1, 1);
    EXPECT_EQ(SaveCodec(*FromRaster(palette)),
              QByteArray("PTEXT\r\n3 2\r\nR   12  12  12\r\nG   34  34  34\r\nB   56  56  56\r\n"
                         "R   12   1  12\r\nG   34   2  34\r\nB   56   3  56\r\n"));
}

TEST(PlainTextPicture, ReadsBackWhatItWrites)
{
    const Raster source = TrueColor(23, 17, [](int x, int y) { return qRgb(x * 11, y * 15, (x * y * 7) & 0xFF); });
    auto read = LoadGraphic<TTxtGraphic>(SaveCodec(*FromRaster(source)));
    EXPECT_FALSE(read->Empty());
    EXPECT_EQ(read->Bitmap(), source);

    // Through the writer table and the format table, from another format's picture.
    RegisterFormats();
    TPcxGraphic pcx;
    pcx.SetRaster(source);
    const QString path = Dir() + QStringLiteral("/written.ptf");
    WriteByExtension(pcx, path);
    TPictureEx picture;
    picture.LoadFromFile(path);
    ASSERT_EQ(picture.Graphic()->ClassName(), "TTxtGraphic");
    EXPECT_EQ(static_cast<TTxtGraphic*>(picture.Graphic())->Bitmap(), source);
}

TEST(PlainTextPicture, ReadsValuesSpreadOverTheLineAndKeepsTheirLowEightBits)
{
    const struct {
        const char* name;
        QByteArray text;
        std::vector<QRgb> pixels;
    } cases[] = {
        {"written form", "PTEXT\r\n2 1\r\nR  255   0\r\nG    0   0\r\nB    0 255\r\n", {qRgb(255, 0, 0), qRgb(0, 0, 255)}},
        {"256 and -1", "PTEXT\n2 1\nR 256 -1\nG 0 511\nB -256 257\n", {qRgb(0, 0, 0), qRgb(255, 255, 1)}},
        {"blanks and tabs", "PTEXT\n2 1\nR\t 7 \t\t  8   \nG 9\t10\nB      11 12\n", {qRgb(7, 9, 11), qRgb(8, 10, 12)}},
        {"values run on over line ends", "PTEXT\n2\n1 and the rest\nR 1\n 2 3\nG 4 5\nB 6 7", {qRgb(1, 4, 6), qRgb(2, 5, 7)}},
        {"extra values ignored", "PTEXT\n1 1\nR 1 99 98\nG 2 97\nB 3\n", {qRgb(1, 2, 3)}},
    };
    // Values keep their low eight bits: 256 → 0, -1 → 255, 511 → 255, -256 → 0, 257 → 1. Blanks,
    // tabs and line ends all separate numbers, text after the height on its line is skipped, and
    // values past the width are ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = LoadGraphic<TTxtGraphic>(c.text);
        // ASSERT so a wrong size stops the case before the pixels are compared.
        ASSERT_EQ(size_t(g->Width()) * size_t(g->Height()), c.pixels.size());
        EXPECT_EQ(Pixels(g->Bitmap()), c.pixels);
    }
}

TEST(PlainTextPicture, RefusesBadFilesWithTheirOwnMessages)
{
    const struct {
        const char* name;
        QByteArray text;
        QString message;
    } cases[] = {
        {"lower-case head", "ptext\n1 1\nR 1\nG 2\nB 3\n", kPtfError},
        {"head with a blank", "PTEXT \n1 1\nR 1\nG 2\nB 3\n", kPtfError},
        {"empty", "", kPtfError},
        {"zero width", "PTEXT\n0 5\n", kPtfError},
        {"negative height", "PTEXT\n5 -2\n", kPtfError},
        {"ends before a row letter", "PTEXT\n1 2\nR 1\nG 2\nB 3\n", "Invalid tag"},
        {"large picture without rows", "PTEXT\n15000 15000\n", "Invalid tag"},
        {"large picture cut short", "PTEXT\n15000 15000\nR 1 2 3\n", "Read beyond end of file"},
        {"rows out of order", "PTEXT\n1 1\nG 1\nR 2\nB 3\n", "Invalid tag"},
        {"blank line between rows", "PTEXT\n1 2\nR 1\nG 2\nB 3\n\nR 1\nG 2\nB 3\n", "Invalid tag"},
        {"not a number", "PTEXT\n2 1\nR 1 x\nG 2 2\nB 3 3\n", "Invalid numeric input"},
        {"number with letters", "PTEXT\n1 1\nR 12ab\nG 2\nB 3\n", "Invalid numeric input"},
        {"number too large", "PTEXT\n1 1\nR 99999999999\nG 2\nB 3\n", "Invalid numeric input"},
        {"values missing at the end", "PTEXT\n3 1\nR 1 2 3\nG 1 2 3\nB 1", "Read beyond end of file"},
        {"no size", "PTEXT\n", "Read beyond end of file"},
    };
    // Head and size faults give the format message. A row letter missing or out of place gives
    // "Invalid tag", an unreadable number "Invalid numeric input", and text ending early "Read
    // beyond end of file".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadGraphicError<TTxtGraphic>(c.text), c.message);
    }
    // A declared size past the pixel limit is refused before the rows are read.
    const QString huge = LoadGraphicError<TTxtGraphic>("PTEXT\n2000000000 2000000000\n");
    EXPECT_TRUE(huge.contains("PTF")) << huge.toStdString();
}

TEST(PlainTextPicture, KeepsTheRowsReadBeforeAFailure)
{
    TTxtGraphic g;
    QBuffer buffer;
    buffer.setData("PTEXT\n2 2\nR 10 20\nG 30 40\nB 50 60\nR 1 2\nQ\n");
    buffer.open(QIODevice::ReadOnly);
    // The second row fails at "Q" after two red values; the load throws, yet the bitmap keeps the
    // first row and those reds, with green and blue still 0.
    EXPECT_THROW(g.LoadFromStream(buffer), EInvalidGraphic);
    // Empty() stays true after the failure even though pixels were kept.
    EXPECT_TRUE(g.Empty());
    ASSERT_EQ(g.Width(), 2);
    EXPECT_EQ(g.Bitmap().Pixel(0, 0), qRgb(10, 30, 50));
    EXPECT_EQ(g.Bitmap().Pixel(1, 1), qRgb(2, 0, 0));
}

TEST(PlainTextPicture, ReportsProgressRowByRow)
{
    const QByteArray text = SaveCodec(*FromRaster(TrueColor(5, 8, [](int x, int y) { return qRgb(x, y, 0); })));
    TTxtGraphic g;
    ProgressLog log;
    std::vector<QRect> rects;
    g.SetOnProgress([&](TGraphic&, ProgressStage stage, int percent, const QRect& rect) {
        log.events << QStringLiteral("%1:%2").arg(int(stage)).arg(percent);
        rects.push_back(rect);
    });
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    g.LoadFromStream(buffer);
    EXPECT_TRUE(log.Complete());
    // Eight rows give row percents of 100 * y / 8, rounded: 12.5 → 13, 37.5 → 38, 62.5 → 63, 87.5
    // → 88; the first event, before the rows, is left out.
    EXPECT_EQ(log.events.mid(1, 8).join(u' '), "1:0 1:13 1:25 1:38 1:50 1:63 1:75 1:88");
    ASSERT_EQ(rects.size(), 10u);
    EXPECT_EQ(rects[0], QRect(0, 0, 5, 1));
    // Event 4 is the fourth row event, row 3, a one-row band across the full width of 5.
    EXPECT_EQ(rects[4], QRect(0, 3, 5, 1));
}

TEST(PlainTextPicture, AssignPaintsOtherPicturesWithoutFillingTheEmptyFlag)
{
    TPcxGraphic pcx;
    const Raster source = TrueColor(4, 3, [](int x, int y) { return qRgb(x * 60, y * 80, 7); });
    pcx.SetRaster(source);
    TTxtGraphic g;
    g.Assign(&pcx);
    // Assign copies the other picture's pixels but leaves Empty() true.
    EXPECT_TRUE(g.Empty());
    EXPECT_EQ(g.Bitmap(), source);

    TBitmap back;
    g.AssignTo(back);
    EXPECT_EQ(back.Bitmap(), source);
    // Assigning null clears the picture to zero width.
    g.Assign(nullptr);
    EXPECT_EQ(g.Width(), 0);
}
