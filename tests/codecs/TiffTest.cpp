/*
 * Checks the TIFF codec against command-line tools. pnmtotiff and tiffcp build input files from
 * generated netpbm pictures, ImageMagick's convert both builds files and supplies the reference
 * pixels, and tiffdump exposes the tag table. The fixture keeps every file under the directory
 * CodecDir gives for "tiff": Make builds files there, Magick turns a file into reference pixels,
 * and Tags turns a dump into a map from tag number to value. Reading tests load each file and
 * compare its pixels with the reference. Writing tests save pictures made by Picture, check their
 * tags, then compare both ImageMagick's view and a reload with the source.
 */
#include "codecs/TiffGraphic.h"
#include "platform/Limits.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <map>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Exact text the loader reports for malformed, truncated or empty TIFF data; tests compare it
// verbatim, and also look for it in command-line output.
const char kFormatError[] = "Cannot load image. Invalid or unexpected TIF image format.";

class TiffTest : public ::testing::Test {
protected:
    // Every path built by Path lands in this directory; tests reuse file names such as res.tif and
    // progress, so a later write replaces an earlier file.
    void SetUp() override { dir_ = CodecDir(QStringLiteral("tiff")); }

    QString Path(const QString& name) const { return dir_ + u'/' + name; }

    // pnmtotiff's TIFF of a netpbm source, optionally passed through tiffcp with more options.
    QString Make(const QString& name, const QByteArray& source, const QStringList& pnmtotiff,
                 const QStringList& tiffcp = {})
    {
        // The netpbm source is written first because pnmtotiff is given its path as the last
        // argument.
        const QString src = Path(name + ".pnm");
        WriteFile(src, source);
        // Without tiffcp, pnmtotiff's output is the result; with it, that output gets its own name
        // so tiffcp can write name.tif, which is returned in both cases.
        const QString first = Path(name + (tiffcp.isEmpty() ? ".tif" : ".pnmtotiff.tif"));
        // The bytes RunTool returns for pnmtotiff are saved as the file.
        WriteFile(first, RunTool("pnmtotiff", pnmtotiff + QStringList{src}));
        if (tiffcp.isEmpty())
            return first;
        RunTool("tiffcp", tiffcp + QStringList{first, Path(name + ".tif")});
        return Path(name + ".tif");
    }

    // ImageMagick's reading, in RGB(A) also for CMYK files.
    QImage Magick(const QString& path)
    {
        // Asks for sRGB at 8 bits per sample as a PAM stream on standard output, so CMYK and
        // 16-bit files compare with the codec's 8-bit RGB pixels; a non-zero exit is reported with
        // convert's error text, but whatever came out is still parsed.
        const ProcessResult r = RunProcess("convert", {path, "-colorspace", "sRGB", "-depth", "8", "pam:-"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return ParseNetpbm(r.out);
    }

    QString dir_;
};

// One-channel netpbm picture, 23 x 17 unless told otherwise, whose sample at (x, y) is f(x, y)
// under the given maxval; maxval 1, 3 and 15 give two, four and sixteen levels.
QByteArray Grey(int maxval, const std::function<int(int, int)>& f, int width = 23, int height = 17)
{
    return Netpbm(width, height, 1, maxval, [f](int x, int y, int) { return f(x, y); });
}

QByteArray Palette(int colours)
{
    return Netpbm(23, 17, 3, 255, [colours](int x, int y, int c) {
        // The index i = (x + 3y) mod colours picks one of at most `colours` colour triples. For
        // example, x = 1, y = 2 and colours = 4 give i = 3 and the triple (166, 211, 63).
        const int i = (x + 3 * y) % colours;
        return c == 0 ? i * 53 + 7 : c == 1 ? 250 - i * 13 : (i * i * 7) % 256;
    });
}

QByteArray Rgb16()
{
    return Netpbm(23, 17, 3, 65535, [](int x, int y, int c) { return (x * 2900 + y * 3001 * c + 129) * (c + 1); });
}

// Tag number -> value text of the first directory, as tiffdump prints it ("8 8 8", "Vantoric\0").
std::map<int, QString> Tags(const QString& path)
{
    std::map<int, QString> tags;
    const ProcessResult r = RunProcess("tiffdump", {path});
    // Matches tiffdump lines of the form name (tag) type (code) count<value>, capturing the tag
    // number and the text inside the angle brackets.
    static const QRegularExpression line(QStringLiteral("^\\S+ \\((\\d+)\\) \\S+ \\(\\d+\\) \\d+<(.*)>$"));
    for (const QString& text : QString::fromLatin1(r.out).split(u'\n')) {
        // Stops at the second directory so multi-page files report only their first; within it, a
        // repeated tag keeps its last value.
        if (text.startsWith(QLatin1String("Directory 1")))
            break;
        const QRegularExpressionMatch m = line.match(text);
        // Header, blank and other non-entry lines do not match and are skipped.
        if (m.hasMatch())
            tags[m.captured(1).toInt()] = m.captured(2);
    }
    return tags;
}

}  // namespace

TEST_F(TiffTest, ReadsCommonVariantsAsImageMagickDoes)
{
    WriteFile(Path("alpha.pgm"), Grey(255, [](int x, int y) { return x * y * 13; }));
    const QString alpha = Path("alpha.pgm");
    const QByteArray bilevel = Grey(1, [](int x, int y) { return (x + y) / 3; });
    const QByteArray grey8 = Grey(255, [](int x, int y) { return x * 11 + y * 5; });
    const QStringList tile16 = {"-t", "-w", "16", "-l", "16"};
    // pixelFormat is the pf constant the loader must report, and alpha is the expected HasAlpha().
    struct Case {
        const char* name;
        QByteArray source;
        QStringList pnmtotiff, tiffcp;
        int pixelFormat;
        bool alpha = false;
        int tolerance = 0;  // 16-bit samples: rounded here, truncated by ImageMagick
        // ImageMagick shows min-is-white greys of 2 and 4 bits inverted; for those the reference is
        // libtiff's own RGBA converter.
        bool viaLibtiff = false;
    };
    // Each case gives a netpbm source, pnmtotiff options and tiffcp options; an empty tiffcp list
    // keeps pnmtotiff's own file. Palettes of 2, 4 and 16 colours are expected as pfColor16, while
    // 19 colours exceed 16 and need 8-bit indices.
    const Case cases[] = {
        {"palette 1 bit", Palette(2), {"-indexbits=1,2,4,8"}, {}, pfColor16},
        {"palette 2 bits", Palette(4), {"-indexbits=1,2,4,8"}, {}, pfColor16},
        {"palette 4 bits", Palette(16), {"-indexbits=1,2,4,8"}, {}, pfColor16},
        {"palette 8 bits", Palette(19), {}, {}, pfColor256},
        {"palette lzw tiled", Palette(19), {}, QStringList{"-c", "lzw"} + tile16, pfColor256},
        {"min-is-black 1 bit", bilevel, {"-minisblack"}, {}, pfBlackWhite},
        {"min-is-white 1 bit", bilevel, {"-miniswhite"}, {}, pfBlackWhite},
        {"1 bit tiled", bilevel, {"-minisblack"}, tile16, pfBlackWhite},
        {"group 3 1-d", bilevel, {}, {"-c", "g3:1d"}, pfBlackWhite},
        {"group 3 2-d", bilevel, {}, {"-c", "g3:2d"}, pfBlackWhite},
        {"group 4", bilevel, {}, {"-c", "g4"}, pfBlackWhite},
        {"grey 2 bits", Grey(3, [](int x, int y) { return x + y; }), {}, {}, pfGray16},
        {"grey 2 bits min-is-white", Grey(3, [](int x, int y) { return x + y; }), {"-miniswhite"}, {}, pfGray16, false, 0, true},
        {"grey 4 bits", Grey(15, [](int x, int y) { return x + 2 * y; }), {}, {}, pfGray16},
        {"grey 4 bits min-is-white", Grey(15, [](int x, int y) { return x + 2 * y; }), {"-miniswhite"}, {}, pfGray16, false, 0, true},
        {"grey 8 bits", grey8, {}, {}, pfGray256},
        {"grey 8 bits min-is-white packbits", grey8, {"-miniswhite", "-packbits"}, {}, pfGray256},
        {"grey 8 bits jpeg", grey8, {}, {"-c", "jpeg", "-r", "16"}, pfGray256},
        {"grey 16 bits", Grey(65535, [](int x, int y) { return x * 2900 + y * 977 + 129; }), {}, {}, pfGray256, false, 1},
        {"grey 16 bits min-is-white", Grey(65535, [](int x, int y) { return x * 2900 + y * 977; }), {"-miniswhite"}, {}, pfGray256, false, 1},
        {"rgb", ColourfulPpm(), {"-truecolor"}, {}, pfTrueColor},
        {"rgb lzw predictor", ColourfulPpm(), {"-truecolor"}, {"-c", "lzw:2", "-r", "5"}, pfTrueColor},
        {"rgb deflate", ColourfulPpm(), {"-truecolor", "-flate"}, {}, pfTrueColor},
        {"rgb planes", ColourfulPpm(), {"-truecolor"}, {"-p", "separate", "-r", "4"}, pfTrueColor},
        {"rgb tiled", ColourfulPpm(), {"-truecolor"}, tile16, pfTrueColor},
        {"rgb tiled planes", ColourfulPpm(), {"-truecolor"}, QStringList{"-p", "separate", "-c", "zip"} + tile16, pfTrueColor},
        {"rgb jpeg ycbcr", ColourfulPpm(), {"-truecolor"}, {"-c", "jpeg"}, pfTrueColor},
        {"rgb 16 bits", Rgb16(), {"-truecolor"}, {}, pfTrueColor, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Spaces become hyphens so each case writes its own file.
        const QString path = Make(QString::fromLatin1(c.name).replace(u' ', u'-'), c.source, c.pnmtotiff, c.tiffcp);
        const auto g = LoadGraphicFile<TTiffGraphic>(path);
        EXPECT_EQ(g->PixelFormat(), c.pixelFormat);
        EXPECT_EQ(g->HasAlpha(), c.alpha);
        // Every file built here has a single directory, so one page.
        EXPECT_EQ(g->PageCount(), 1);
        QString reference = path;
        // For min-is-white greys below 8 bits, ImageMagick reads tiff2rgba's conversion of the
        // file instead of the file itself.
        if (c.viaLibtiff) {
            reference = path + ".rgba.tif";
            RunTool("tiff2rgba", {path, reference});
        }
        // The tolerance applies per sample, so only the 16-bit cases may be off by one.
        EXPECT_TRUE(SamePixels(Magick(reference), PixelsOf(*g), c.tolerance));
    }
}

TEST_F(TiffTest, AlphaAndCmykBecomeTrueColour)
{
    WriteFile(Path("colour.ppm"), ColourfulPpm());
    WriteFile(Path("grey.pgm"), Grey(255, [](int x, int y) { return x * 11 + y * 5; }));
    WriteFile(Path("alpha.pgm"), Grey(255, [](int x, int y) { return x * y * 13; }));
    // convert arguments that use alpha.pgm's greys as the opacity of the picture before them.
    const QStringList mask = {Path("alpha.pgm"), "-compose", "CopyOpacity", "-composite"};
    const struct {
        const char* name;
        QStringList convert;
        const char* photometric;  // as tiffdump prints it, to be sure of the fixture
        bool alpha;
        int tolerance;  // CMYK: both sides compute red = (255 - C)(255 - K) / 255 but round apart
    } cases[] = {
        {"rgba", QStringList{Path("colour.ppm")} + mask, "2", true, 0},
        {"rgba planes", QStringList{Path("colour.ppm")} + mask + QStringList{"-interlace", "plane"}, "2", true, 0},
        {"grey alpha", QStringList{Path("grey.pgm")} + mask, "1", true, 0},
        {"cmyk", {Path("colour.ppm"), "-colorspace", "CMYK"}, "5", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QString::fromLatin1(c.name).replace(u' ', u'-') + ".tif");
        RunTool("convert", c.convert + QStringList{path});
        // ASSERT stops the case if convert did not write the intended photometric interpretation
        // (1 min-is-black, 2 RGB, 5 separated), since pixels of a different fixture would prove
        // nothing.
        ASSERT_EQ(Tags(path)[262], c.photometric);
        const auto g = LoadGraphicFile<TTiffGraphic>(path);
        // Alpha and CMYK files all decode to true colour; only the alpha cases keep HasAlpha.
        EXPECT_EQ(g->PixelFormat(), pfTrueColor);
        EXPECT_EQ(g->HasAlpha(), c.alpha);
        EXPECT_TRUE(SamePixels(Magick(path), PixelsOf(*g), c.tolerance));
    }
}

TEST_F(TiffTest, PagesAreTheImageDirectories)
{
    // Three pages of different kinds: colour, palette and grey.
    const QByteArray pages[] = {ColourfulPpm(), Palette(19), Grey(255, [](int x, int y) { return x * y; })};
    QStringList sources;
    for (int i = 0; i < 3; ++i) {
        sources << Path(QStringLiteral("page%1.pnm").arg(i + 1));
        WriteFile(sources.last(), pages[i]);
    }
    const QString path = Path("three.tif");
    // Given several inputs, convert writes one directory per input, in order.
    RunTool("convert", sources + QStringList{path});
    const QByteArray file = ReadFile(path);

    for (int page = 1; page <= 3; ++page) {
        // Pages are numbered from 1 here, while ImageMagick's [n] suffix counts from 0, hence page
        // - 1.
        const auto g = LoadGraphic<TTiffGraphic>(file, page);
        EXPECT_EQ(g->PageCount(), 3);
        EXPECT_TRUE(SamePixels(Magick(path + QStringLiteral("[%1]").arg(page - 1)), PixelsOf(*g))) << page;
    }
    EXPECT_EQ(LoadGraphicError<TTiffGraphic>(file.left(0)), kFormatError);
    // Page 4 of a three-page file is refused with EInvalidGraphic; only the exception type is
    // checked.
    auto beyond = std::make_unique<TTiffGraphic>();
    beyond->SetPageNumber(4);
    QBuffer plain;
    plain.setData(file);
    plain.open(QIODevice::ReadOnly);
    EXPECT_THROW(beyond->LoadFromStream(plain), EInvalidGraphic);

    // A TIFF embedded in a larger file counts its offsets from where it starts.
    QBuffer outer;
    outer.setData(QByteArray(1000, 'x') + file + QByteArray(77, 'y'));
    outer.open(QIODevice::ReadOnly);
    outer.seek(1000);
    // CountPages reads from the stream's current position, treating offset 1000 as the file's byte
    // 0. It must leave the position where it was, so the load below starts at the TIFF too.
    EXPECT_EQ(TTiffGraphic::CountPages(outer), 3);
    EXPECT_EQ(outer.pos(), 1000);
    TTiffGraphic second;
    second.SetPageNumber(2);
    // Loading from the embedded start must give the same page 2 as loading the bare file.
    second.LoadFromStream(outer);
    EXPECT_EQ(second.PageCount(), 3);
    const auto direct = LoadGraphic<TTiffGraphic>(file, 2);
    EXPECT_EQ(second.PixelFormat(), direct->PixelFormat());
    EXPECT_TRUE(SamePixels(PixelsOf(*direct), PixelsOf(second)));
}

TEST_F(TiffTest, ResolutionIsInDotsPerInch)
{
    WriteFile(Path("res.ppm"), ColourfulPpm(4, 3));
    const struct {
        QStringList options;
        int x, y;
    } cases[] = {
        {{"-units", "PixelsPerCentimeter", "-density", "118"}, 300, 300},
        {{"-units", "PixelsPerInch", "-density", "72x96"}, 72, 96},
    };
    for (const auto& c : cases) {
        // Each case rewrites res.tif before loading it.
        RunTool("convert", QStringList{Path("res.ppm")} + c.options + QStringList{Path("res.tif")});
        const auto g = LoadGraphicFile<TTiffGraphic>(Path("res.tif"));
        EXPECT_EQ(g->XDpi(), c.x);
        EXPECT_EQ(g->YDpi(), c.y);
    }
}

TEST_F(TiffTest, BadDataGivesTheFormatMessage)
{
    const QByteArray good = ReadFile(Make("good", ColourfulPpm(), {"-truecolor"}));
    // Only the 8-byte header is kept; bytes 4 to 7 hold the offset of the first directory, and
    // with nothing past byte 8 any such offset points past the end.
    QByteArray badOffset = good.left(8);
    badOffset[4] = char(0xF0);  // first directory far beyond the end
    // A second valid file, whose width entry is patched below.
    QByteArray huge = ReadFile(Make("huge", ColourfulPpm(), {"-truecolor"}, {"-c", "lzw"}));
    const std::map<int, QString> tags = Tags(Path("huge.tif"));
    // Confirms the width is 23, the value the search pattern below contains.
    ASSERT_EQ(tags.at(256), "23");
    // Widen the picture to 60000 x 17 in place: the ImageWidth entry's value is at offset 8 of it.
    const qsizetype entry = huge.indexOf(QByteArray::fromHex("00010300010000001700"));
    ASSERT_GT(entry, 0);
    // The entry's value is little-endian, so the bytes 0x60 and 0xEA make 0xEA60 = 60000. 60000 x
    // 17 = 1,020,000 pixels, just over the 1,000,000 limit set below, and the message gives that
    // limit as 1 megapixels.
    huge[entry + 8] = char(0x60);
    huge[entry + 9] = char(0xEA);
    const struct {
        const char* name;
        QByteArray data;
        QString error;
    } cases[] = {
        {"empty", {}, kFormatError},
        {"garbage", QByteArray(600, '\x42'), kFormatError},
        {"header only", good.left(8), kFormatError},
        {"directory beyond the end", badOffset, kFormatError},
        {"big-endian garbage", QByteArray("MM\0*", 4) + QByteArray(100, '\xFF'), kFormatError},
        {"cut in the pixel data", good.left(good.size() / 3), kFormatError},
        {"over the pixel limit", huge,
         "Cannot load image. The TIF picture is 60000 x 17 pixels, more than the limit of 1 megapixels."},
    };
    // The limit is set only around this loop and put to 0 after it.
    SetMaxPixels(1000000);
    for (const auto& c : cases)
        EXPECT_EQ(LoadGraphicError<TTiffGraphic>(c.data), c.error) << c.name;
    SetMaxPixels(0);
}

TEST_F(TiffTest, TheCommandLinePrintsNoLibraryMessages)
{
    // A third of a valid file cuts into the strip data, so the failure comes from libtiff while it
    // reads pixels.
    const QByteArray good = ReadFile(Make("cli", ColourfulPpm(), {"-truecolor"}));
    WriteFile(Path("cut.tif"), good.left(good.size() / 3));
    // Runs the program's info command on the cut file and captures its exit code and error output.
    const ProcessResult r = Cli({"info", Path("cut.tif")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(kFormatError)) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("TIFF")) << r.err.toStdString();  // libtiff: "TIFFFillStrip: Read error ..."
}

TEST_F(TiffTest, ReportsProgressWhileDecoding)
{
    // Plain strips, JPEG with 16 rows per strip, and tiles; each decoding path must report
    // progress.
    for (const QStringList& tiffcp : {QStringList{}, QStringList{"-c", "jpeg", "-r", "16"}, QStringList{"-t"}}) {
        SCOPED_TRACE(tiffcp.join(u' ').toStdString());
        // 40 x 300 pixels give enough rows or tiles for more than four events.
        const QString path = Make("progress", ColourfulPpm(40, 300), {"-truecolor"}, tiffcp);
        TTiffGraphic g;
        ProgressLog log;
        log.Attach(g);
        g.LoadFromFile(path);
        EXPECT_TRUE(log.Complete());
        EXPECT_GT(log.events.size(), 4);
    }
}

namespace {

// 23 x 17 source picture for the writing tests, with a palette fitting its pixel format, a
// deterministic pattern and a 300 x 150 dpi resolution.
std::unique_ptr<TTiffGraphic> Picture(int pixelFormat)
{
    Raster r(23, 17, PixelFormatBitCount(pixelFormat));
    switch (pixelFormat) {
    case pfBlackWhite: r.Palette() = BlackWhitePalette(); break;
    case pfGray16: r.Palette() = GreyPalette(16); break;
    case pfGray256: r.Palette() = GreyPalette(256); break;
    case pfColor16:
    case pfColor256:
        // Palette formats get 16 or 256 entries built from simple formulas.
        for (int i = 0; i < (pixelFormat == pfColor16 ? 16 : 256); ++i)
            r.Palette().push_back(qRgb(i * 37 % 256, i * 91 % 256, 255 - i));
        break;
    default: break;
    }
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) {
            if (pixelFormat == pfTrueColor) {
                // True colour is written straight into the row, three bytes per pixel.
                uint8_t* p = r.ScanLine(y) + x * 3;
                p[0] = uint8_t(x * 9);
                p[1] = uint8_t(y * 12);
                p[2] = uint8_t(128 + x * y / 3);
            } else if (pixelFormat == pfGray256) {
                // The largest index is 22 * 5 + 16 * 6 = 206, inside the 256 grey levels.
                r.SetIndex(x, y, x * 5 + y * 6);  // smooth, for the JPEG case
            } else {
                // Indices cycle through the whole palette; for two colours this is (x * 7 + y * 3)
                // mod 2.
                r.SetIndex(x, y, (x * 7 + y * 3) % int(r.Palette().size()));
            }
        }
    auto g = std::make_unique<TTiffGraphic>();
    g->SetRaster(std::move(r), pixelFormat);
    g->SetResolution(300, 150);
    return g;
}

}  // namespace

TEST_F(TiffTest, WritesEveryPixelFormatWithTheTagTable)
{
    const struct {
        int pixelFormat;
        const char* bits;
        int samples, photometric;
    } formats[] = {{pfBlackWhite, "1", 1, 1}, {pfGray16, "4", 1, 1}, {pfGray256, "8", 1, 1},
                   {pfColor16, "4", 1, 3},    {pfColor256, "8", 1, 3}, {pfTrueColor, "8 8 8", 3, 2}};
    // Expected Compression tag (259) values, indexed by the compression constant from tcNone to
    // tcJpeg: 1 none, 32773 PackBits, 3 for both Group 3 kinds, 4 Group 4, 32946 deflate, 7 JPEG.
    const int codes[] = {1, 32773, 3, 3, 4, 32946, 7};
    // The DateTime tag's layout is YYYY:MM:DD HH:MM:SS.
    const QRegularExpression dateTime(QStringLiteral("^\\d{4}:\\d\\d:\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    for (const auto& f : formats) {
        for (int compression = tcNone; compression <= tcJpeg; ++compression) {
            // Only combinations the codec accepts are written; the refusals are tested separately.
            if (!TTiffGraphic::CompressionAccepted(compression, f.pixelFormat))
                continue;
            SCOPED_TRACE(testing::Message() << "pixel format " << f.pixelFormat << ", compression " << compression);
            auto g = Picture(f.pixelFormat);
            g->SetCompression(compression);
            const QString path = Path(QStringLiteral("written-%1-%2.tif").arg(f.pixelFormat).arg(compression));
            WriteFile(path, SaveCodec(*g));

            // The two Group 3 constants and Group 4 are adjacent, so one range covers the CCITT
            // kinds, whose files must be min-is-white (photometric 0).
            const bool ccitt = compression >= tcGroup3_1D && compression <= tcGroup4;
            std::map<int, QString> tags = Tags(path);
            // Tags checked: 256 and 257 are the size, 258 bits per sample, 277 samples per pixel,
            // 278 rows per strip, 284 planar configuration, 296 resolution unit (2 is inch), 282
            // and 283 resolution, 305 software and 306 date and time.
            EXPECT_EQ(tags[256], "23");
            EXPECT_EQ(tags[257], "17");
            EXPECT_EQ(tags[258], f.bits);
            EXPECT_EQ(tags[259].toInt(), codes[compression]);
            EXPECT_EQ(tags[262].toInt(), ccitt ? 0 : f.photometric);
            EXPECT_EQ(tags[277].toInt(), f.samples);
            EXPECT_EQ(tags[278].toInt(), compression == tcJpeg ? 8 : 16);
            EXPECT_EQ(tags[284], "1");
            EXPECT_EQ(tags[296], "2");
            EXPECT_EQ(tags[282], "300");
            EXPECT_EQ(tags[283], "150");
            EXPECT_TRUE(tags[305].startsWith("Vantoric")) << tags[305].toStdString();
            EXPECT_TRUE(dateTime.match(tags[306]).hasMatch()) << tags[306].toStdString();
            // T4Options (292) exists only for Group 3; its value 1 marks 2-D coding, 0 marks 1-D.
            EXPECT_EQ(tags.count(292), compression == tcGroup3_1D || compression == tcGroup3_2D ? 1u : 0u);
            if (tags.count(292)) {
                EXPECT_EQ(tags[292], compression == tcGroup3_2D ? "1" : "0");
            }
            // A colour map (320) is written exactly for palette images, photometric 3.
            EXPECT_EQ(tags.count(320), f.photometric == 3 ? 1u : 0u);
            // The directory comes right after the header, before the strips (a cut file keeps it),
            // except with JPEG compression, whose tables join the directory only with the first strip.
            const QByteArray dump = RunProcess("tiffdump", {path}).out;
            EXPECT_EQ(dump.contains("Directory 0: offset 8 (0x8) next 0"), compression != tcJpeg) << dump.left(200).toStdString();

            const auto back = LoadGraphicFile<TTiffGraphic>(path);
            EXPECT_EQ(back->PageCount(), 1);
            EXPECT_EQ(back->PixelFormat(), f.pixelFormat);
            EXPECT_EQ(back->XDpi(), 300);
            EXPECT_EQ(back->YDpi(), 150);
            const QImage seen = Magick(path);
            // JPEG is lossy, so the source may differ from ImageMagick's view by up to 24 per
            // sample, while the codec's own reading must match ImageMagick exactly in every case.
            EXPECT_TRUE(SamePixels(PixelsOf(*g), seen, compression == tcJpeg ? 24 : 0));
            EXPECT_TRUE(SamePixels(seen, PixelsOf(*back)));
        }
    }
}

TEST_F(TiffTest, BlackAndWhiteWithWhiteFirstKeepsItsLook)
{
    auto g = Picture(pfBlackWhite);
    // Index 0 becomes white; both uncompressed and Group 4 files must still look like the source.
    g->Bitmap().Palette() = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
    for (const int compression : {tcNone, tcGroup4}) {
        g->SetCompression(compression);
        const QString path = Path(QStringLiteral("white-first-%1.tif").arg(compression));
        WriteFile(path, SaveCodec(*g));
        EXPECT_TRUE(SamePixels(PixelsOf(*g), Magick(path))) << compression;
    }
}

TEST_F(TiffTest, CompressionAcceptanceFollowsThePixelFormat)
{
    // Rows: pixel formats 0 to 5; columns: compressions 0 to 6.
    const char* const accepted[] = {"1111110", "1100010", "1100011", "1100010", "1100010", "1100011"};
    // In the table, Group 3 and Group 4 are accepted only in the first row, and JPEG only in the
    // third and last rows.
    for (int format = pfBlackWhite; format <= pfTrueColor; ++format)
        for (int compression = tcNone; compression <= tcJpeg; ++compression)
            EXPECT_EQ(TTiffGraphic::CompressionAccepted(compression, format), accepted[format][compression] == '1')
                << format << " " << compression;

    auto g = Picture(pfColor16);
    g->SetCompression(tcJpeg);
    // Refusals name the compression and the pixel format in words.
    EXPECT_EQ(SaveCodecError(*g), "JPEG compression not supported with 16 color images");
    g = Picture(pfTrueColor);
    g->SetCompression(tcGroup4);
    EXPECT_EQ(SaveCodecError(*g), "CCITT Group 4 compression not supported with True color images");
    g = Picture(pfGray16);
    g->SetCompression(tcGroup3_2D);
    EXPECT_EQ(SaveCodecError(*g), "CCITT Group 3, 2D compression not supported with 16 shades of gray images");
    // 7, one past the last column, is refused when it is set, not later when saving.
    EXPECT_THROW(g->SetCompression(7), Error);
}
