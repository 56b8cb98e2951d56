// vantoric-cli driven as a user drives it: a separate process, its output, its exit status.

#include "platform/Bitmap.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// The fixture is a 7x5, 8-bit picture with a three-colour palette, in which pixel (x, y) uses
// index (x + y) % 3. It is written as palette.bmp, and source_ keeps the raster for comparisons.
class CommandLineTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = TempDir() + QStringLiteral("/cli");
        QDir().mkpath(dir_);
        Raster r(7, 5, 8);
        r.Palette() = {qRgb(0, 0, 0), qRgb(200, 10, 30), qRgb(10, 220, 40)};
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                r.SetIndex(x, y, (x + y) % 3);
        source_ = r;
        bmp_ = dir_ + QStringLiteral("/palette.bmp");
        WriteFile(bmp_, WriteBitmapFile(r));
    }

    QString dir_;
    QString bmp_;
    Raster source_;
};

}  // namespace

TEST_F(CommandLineTool, InfoPrintsOneFieldPerLine)
{
    const ProcessResult r = Cli({QStringLiteral("info"), bmp_});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Standard output must be exactly these six lines, one field each, for the one-page, one-frame
    // paletted bitmap.
    EXPECT_EQ(QString::fromUtf8(r.out),
              "class: TBitmap\nwidth: 7\nheight: 5\npixel-format: 8\npages: 1\nframes: 1\n");
}

TEST_F(CommandLineTool, RenderWritesTheRasterAsItIs)
{
    const QString out = dir_ + QStringLiteral("/copy.bmp");
    // --page counts from 1. Rendering must keep the 8-bit paletted form and every pixel's colour.
    const ProcessResult r = Cli({QStringLiteral("render"), bmp_, out, QStringLiteral("--page"), QStringLiteral("1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray written = ReadFile(out);
    const Raster back = ReadBitmapFile(reinterpret_cast<const uint8_t*>(written.constData()), size_t(written.size()));
    EXPECT_EQ(back.BitCount(), 8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(back.Pixel(x, y), source_.Pixel(x, y)) << x << "," << y;
}

TEST_F(CommandLineTool, ReduceWritesPaletteAndIndices)
{
    // The fixture's black, (200, 10, 30) and (10, 220, 40) fall on cube entries 0, 108 (153, 0, 0)
    // and 24 (0, 204, 0).
    const QString out = dir_ + QStringLiteral("/cube.bmp");
    const ProcessResult r = Cli({QStringLiteral("reduce"), bmp_, out, QStringLiteral("--method"), QStringLiteral("6"),
                                 QStringLiteral("--dither"), QStringLiteral("0")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray written = ReadFile(out);
    const Raster back = ReadBitmapFile(reinterpret_cast<const uint8_t*>(written.constData()), size_t(written.size()));
    ASSERT_EQ(back.BitCount(), 8);
    ASSERT_EQ(back.Palette().size(), 216u);
    EXPECT_EQ(back.Palette()[108], qRgb(153, 0, 0));
    EXPECT_EQ(back.Palette()[24], qRgb(0, 204, 0));
    // Maps each fixture palette index to its cube entry: 0 to 0, 1 to 108, 2 to 24.
    const int cube[3] = {0, 108, 24};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(back.Index(x, y), cube[(x + y) % 3]) << x << "," << y;

    // Method 0 writes the picture as true colour.
    const QString copy = dir_ + QStringLiteral("/copy24.bmp");
    // --dither is still required with method 0, and a mode of 3 is accepted there.
    ASSERT_EQ(Cli({QStringLiteral("reduce"), bmp_, copy, QStringLiteral("--method"), QStringLiteral("0"),
                   QStringLiteral("--dither"), QStringLiteral("3")})
                  .exitCode,
              0);
    const QByteArray copied = ReadFile(copy);
    const Raster tc = ReadBitmapFile(reinterpret_cast<const uint8_t*>(copied.constData()), size_t(copied.size()));
    EXPECT_EQ(tc.BitCount(), 24);
    // True colour keeps every source colour exactly, so the pixel lists match.
    EXPECT_EQ(Pixels(tc), Pixels(source_));
}

TEST_F(CommandLineTool, FailuresAndUsage)
{
    // Each case gives the arguments, the expected exit status and text that standard error must
    // contain. An empty stderrHas matches any output.
    struct Case { QStringList args; int status; QString stderrHas; };
    const QString out = dir_ + QStringLiteral("/out.bmp");
    const QString garbage = dir_ + QStringLiteral("/garbage.bmp");
    // The file starts with the "BM" signature, followed by junk, so the BMP loader is chosen and
    // then fails.
    WriteFile(garbage, QByteArray("BM\x01\x02 not a bitmap at all"));
    // Status 1 marks a command that ran and failed, and 2 marks bad usage. A missing file fails to
    // open whatever its extension. --max-megapixels before the command is a global option, and a
    // 7x5 picture is well within 1 megapixel. A reduce message gives the default of 8 bits when
    // --bits is not given.
    const Case cases[] = {
        {{QStringLiteral("info"), garbage}, 1, QStringLiteral("Cannot load image. Invalid or unexpected BMP image format.")},
        {{QStringLiteral("info"), dir_ + QStringLiteral("/x.unknown")}, 1, QStringLiteral("Cannot open file")},
        {{QStringLiteral("render"), bmp_, dir_ + QStringLiteral("/out.xyz")}, 1, QStringLiteral("Unknown extension type")},
        {{QStringLiteral("render"), bmp_, out, QStringLiteral("--page"), QStringLiteral("2")}, 1, QStringLiteral("Page 2 is out of range")},
        {{QStringLiteral("render"), bmp_, out, QStringLiteral("--frame"), QStringLiteral("0")}, 1, QStringLiteral("Frame 0 is out of range")},
        {{QStringLiteral("--max-megapixels"), QStringLiteral("1"), QStringLiteral("info"), bmp_}, 0, QString()},
        {{}, 2, QStringLiteral("Usage: vantoric-cli")},
        {{QStringLiteral("frobnicate")}, 2, QStringLiteral("unknown command frobnicate")},
        {{QStringLiteral("info")}, 2, QStringLiteral("Usage:")},
        {{QStringLiteral("render"), bmp_, out, QStringLiteral("--page")}, 2, QStringLiteral("--page needs a value")},
        {{QStringLiteral("render"), bmp_, out, QStringLiteral("--page"), QStringLiteral("two")}, 2, QStringLiteral("whole number")},
        {{QStringLiteral("render"), bmp_, out, QStringLiteral("--bogus"), QStringLiteral("1")}, 2, QStringLiteral("unknown option --bogus")},
        {{QStringLiteral("reduce"), bmp_, out, QStringLiteral("--method"), QStringLiteral("10"), QStringLiteral("--dither"), QStringLiteral("0")}, 1,
         QStringLiteral("Cannot reduce the picture with method 10, dither mode 0 and 8 bits.")},
        {{QStringLiteral("reduce"), bmp_, out, QStringLiteral("--method"), QStringLiteral("7"), QStringLiteral("--dither"), QStringLiteral("1"), QStringLiteral("--bits"), QStringLiteral("9")}, 1,
         QStringLiteral("Cannot reduce")},
        {{QStringLiteral("reduce"), bmp_, out, QStringLiteral("--method"), QStringLiteral("6")}, 2, QStringLiteral("reduce needs --method and --dither")},
        {{QStringLiteral("reduce"), bmp_, QStringLiteral("--method"), QStringLiteral("6"), QStringLiteral("--dither"), QStringLiteral("0")}, 2, QStringLiteral("reduce takes FILE and OUT")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, c.status);
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.stderrHas)) << r.err.toStdString();
    }
    // None of the failing render or reduce cases may leave its output file behind.
    EXPECT_FALSE(QFile::exists(out)) << "a failed render left a file behind";
}

TEST_F(CommandLineTool, StandardErrorCarriesOnlyTheProgramsMessage)
{
    // Without a runtime directory Qt has something to say about the session; the tool keeps it out.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString garbage = dir_ + QStringLiteral("/garbage2.bmp");
    WriteFile(garbage, QByteArray("BM\x01\x02 not a bitmap at all"));
    const ProcessResult r = Cli({QStringLiteral("info"), garbage});
    EXPECT_EQ(r.exitCode, 1);
    // Standard error must be exactly the program's one message and its newline.
    EXPECT_EQ(QString::fromUtf8(r.err), "Cannot load image. Invalid or unexpected BMP image format.\n");
    EXPECT_TRUE(r.out.isEmpty());
}

// info reads the header of these formats; what it prints is what the full load reported.
TEST_F(CommandLineTool, InfoOfHeaderFormats)
{
    const QString ppm = dir_ + QStringLiteral("/info-source.ppm");
    WriteFile(ppm, ColourfulPpm(37, 21));
    const QString multi = dir_ + QStringLiteral("/info-pages.tif");
    // Listing two inputs, the PPM and a grey copy of it, makes a two-page TIFF, hence "pages: 2".
    RunTool(QStringLiteral("convert"), {ppm, QStringLiteral("-colorspace"), QStringLiteral("Gray"), ppm, multi});
    const QString animated = dir_ + QStringLiteral("/info-frames.gif");
    // The original and a negated copy become a two-frame GIF, hence "frames: 2".
    RunTool(QStringLiteral("convert"), {ppm, QStringLiteral("-negate"), ppm, animated});
    const struct {
        QString file;
        const char* expected;
    } cases[] = {
        {ToolFile(dir_, QStringLiteral("info.jpg"), QStringLiteral("cjpeg"), {ppm}),
         "class: TJpegGraphic\nwidth: 37\nheight: 21\npixel-format: 5\npages: 1\nframes: 1\n"},
        {ToolFile(dir_, QStringLiteral("info.png"), QStringLiteral("pnmtopng"), {ppm}),
         "class: TPngGraphic\nwidth: 37\nheight: 21\npixel-format: 5\npages: 1\nframes: 1\n"},
        {multi, "class: TTiffGraphic\nwidth: 37\nheight: 21\npixel-format: 2\npages: 2\nframes: 1\n"},
        {animated, "class: TGIFImage\nwidth: 37\nheight: 21\npixel-format: 24\npages: 1\nframes: 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const ProcessResult r = Cli({QStringLiteral("info"), c.file});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.out), QString::fromLatin1(c.expected));
    }
}
