// PCX: files written by other tools read as those tools read them, what the program writes read
// back by ImageMagick, and damaged files refused with the format error.

#include "codecs/PcxGraphic.h"
#include "graphics/Transforms.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>

#include <cstring>
#include <memory>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Tests compare whole strings, so every refused PCX file must produce exactly this text; the
// truncation test accepts no other message either.
const QString kPcxError = QStringLiteral("Cannot load image. Invalid or unexpected PCX image format.");

QString Dir()
{
    // mkpath also succeeds when the folder already exists, so every helper can call Dir() whatever
    // test ran first.
    const QString dir = TempDir() + QStringLiteral("/pcx");
    QDir().mkpath(dir);
    return dir;
}

// Runs a tool that writes the picture on its standard output and stores it under name.
QString ToolOutput(const QString& name, const QString& program, const QStringList& args, const QByteArray& input = {})
{
    // The exit code is checked with EXPECT rather than ASSERT, so a failing tool is reported but
    // its output, possibly empty, is still written and the path returned.
    const ProcessResult r = RunProcess(program, args, input);
    EXPECT_EQ(r.exitCode, 0) << program.toStdString() << ": " << r.err.toStdString();
    const QString path = Dir() + u'/' + name;
    WriteFile(path, r.out);
    return path;
}

// A small PPM from ImageMagick's built-in patterns: odd width, many colours.
QByteArray SourcePpm(const QStringList& extra = {})
{
    // The odd width matters because PCX lines hold an even number of bytes, so writers must pad
    // each 13-pixel line and the reader has to skip that padding. Extra options go before the
    // "ppm:-" target, which sends the PPM to standard output.
    QStringList args{QStringLiteral("-size"), QStringLiteral("13x7"), QStringLiteral("gradient:red-blue")};
    args << extra << QStringLiteral("ppm:-");
    const ProcessResult r = RunProcess(QStringLiteral("convert"), args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
}

// ours has its alpha forced to 0xFF, so without compareAlpha only red, green and blue count, the
// reference being made opaque too. With compareAlpha and an alpha channel, ours takes its alpha
// from AlphaChannel(), one byte per pixel in row-major order: pixel (3, 2) of a 13-wide picture is
// byte 2 × 13 + 3 = 29. ASSERT failures return from this helper only, so the first mismatch ends
// the scan but not the calling test.
void ExpectPixels(const TDibGraphic& g, const QImage& expected, bool compareAlpha = false)
{
    ASSERT_FALSE(expected.isNull());
    ASSERT_EQ(g.Width(), expected.width());
    ASSERT_EQ(g.Height(), expected.height());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            QRgb ours = g.Bitmap().Pixel(x, y) | 0xFF000000u;
            QRgb theirs = expected.pixel(x, y);
            if (compareAlpha && g.HasAlpha())
                ours = (ours & 0xFFFFFFu) | uint32_t(g.AlphaChannel()[size_t(y) * size_t(g.Width()) + size_t(x)]) << 24;
            if (!compareAlpha)
                theirs |= 0xFF000000u;
            ASSERT_EQ(ours, theirs) << "at " << x << "," << y;
        }
}

// Same pixel colours and, for palette pictures, the same indices.
void ExpectSameRaster(const TDibGraphic& a, const TDibGraphic& b)
{
    // Whether indices are compared is decided from a alone, so callers pass two pictures of one
    // format; for palette pictures, equal colours under different indices still fail.
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    const bool indexed = a.Bitmap().BitCount() <= 8;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            ASSERT_EQ(a.Bitmap().Pixel(x, y), b.Bitmap().Pixel(x, y)) << "at " << x << "," << y;
            if (indexed) {
                ASSERT_EQ(a.Bitmap().Index(x, y), b.Bitmap().Index(x, y)) << "at " << x << "," << y;
            }
        }
}

std::unique_ptr<TPcxGraphic> LoadPcx(const QByteArray& bytes)
{
    return LoadGraphic<TPcxGraphic>(bytes);
}

// Returns the load's error text, an empty string when the load succeeds, as the check on good data
// below relies on.
QString LoadError(const QByteArray& bytes)
{
    return LoadGraphicError<TPcxGraphic>(bytes);
}

// Fills the fixed 128-byte header at the PCX offsets: 10 marks the format, 5 is the version, byte
// 2 the encoding (1 run-length, 0 raw), byte 3 bits per pixel. Bytes 8 to 11 hold the right and
// bottom edges as width − 1 and height − 1, little-endian, with the left and top edges at 4 to 7
// left 0. Byte 65 is the plane count and 66 to 67 the bytes per line. Width 5 gives bytes 8 and 9
// of 4 and 0. Header palette and resolution stay zero.
QByteArray Header(int bits, int planes, int width, int height, int bytesPerLine, int encoding = 1)
{
    QByteArray h(128, '\0');
    h[0] = 10;
    h[1] = 5;
    h[2] = char(encoding);
    h[3] = char(bits);
    h[8] = char((width - 1) & 0xFF);
    h[9] = char((width - 1) >> 8);
    h[10] = char((height - 1) & 0xFF);
    h[11] = char((height - 1) >> 8);
    h[65] = char(planes);
    h[66] = char(bytesPerLine & 0xFF);
    h[67] = char(bytesPerLine >> 8);
    return h;
}

// A picture of the given pixel format, 13 x 7, with varied pixels.
std::unique_ptr<TPcxGraphic> Sample(int format)
{
    // Three bytes per pixel, each following x or y so that neighbouring pixels differ. Values wrap
    // in uint8_t: at (12, 6) they are 228, 222 and 255 − 132 − 30 = 93. TImageFormatTransform then
    // converts this true-colour picture to format.
    Raster tc(13, 7, 24);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) {
            uint8_t* p = tc.ScanLine(y) + x * 3;
            p[0] = uint8_t(x * 19), p[1] = uint8_t(y * 37), p[2] = uint8_t(255 - x * 11 - y * 5);
        }
    auto g = std::make_unique<TPcxGraphic>();
    g->SetRaster(std::move(tc), pfTrueColor);
    TImageFormatTransform(format).Apply(*g);
    return g;
}

}  // namespace

// The 4-colour source lets ppmtopcx write several plane and packing layouts, all expected as
// pfColor16. The 8-bit grey file is still expected as pfColor256, unlike the 8-bit file without a
// trailing palette in the next test. convert reads the PPM from a path, ppmtopcx from standard
// input.
TEST(PcxReader, ReadsWhatOtherToolsWrite)
{
    const QString ppm = Dir() + QStringLiteral("/source.ppm");
    WriteFile(ppm, SourcePpm());
    const QByteArray few = SourcePpm({QStringLiteral("-colors"), QStringLiteral("4")});
    const QByteArray grey = SourcePpm({QStringLiteral("-colorspace"), QStringLiteral("gray")});
    struct Case {
        QString file;
        int pixelFormat;
    };
    const Case cases[] = {
        {ToolOutput("im-24.pcx", "convert", {ppm, "pcx:-"}), pfTrueColor},
        {ToolOutput("im-8.pcx", "convert", {ppm, "-colors", "16", "pcx:-"}), pfColor256},
        {ToolOutput("pbm-planes4.pcx", "ppmtopcx", {"-planes", "4"}, few), pfColor16},
        {ToolOutput("pbm-planes3.pcx", "ppmtopcx", {"-planes", "3"}, few), pfColor16},
        {ToolOutput("pbm-planes2.pcx", "ppmtopcx", {"-planes", "2"}, few), pfColor16},
        {ToolOutput("pbm-packed2.pcx", "ppmtopcx", {"-packed"}, few), pfColor16},
        {ToolOutput("pbm-8bit.pcx", "ppmtopcx", {"-8bit"}, SourcePpm()), pfColor256},
        {ToolOutput("pbm-8bit-grey.pcx", "ppmtopcx", {"-8bit"}, grey), pfColor256},
        {ToolOutput("pbm-24bit.pcx", "ppmtopcx", {"-24bit"}, SourcePpm()), pfTrueColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        TPcxGraphic g;
        g.LoadFromFile(c.file);
        EXPECT_EQ(g.PixelFormat(), c.pixelFormat);
        ExpectPixels(g, DecodeWithImageMagick(c.file));
    }
}

TEST(PcxReader, PackedFourBitsAndGreyPaletteGiveTheirFormats)
{
    // Nine colours: too many for two bits, so -packed writes one plane of 4 bits.
    QByteArray ppm("P6\n9 2\n255\n");
    // Red (i % 9) × 28 gives nine values from 0 to 224, so nine colours each appear twice across
    // the 9 × 2 pixels. Byte 3, the bits per pixel, is checked to be 4 so that the case really
    // covers 4-bit packing.
    for (int i = 0; i < 18; ++i)
        ppm += QByteArray(1, char((i % 9) * 28)) + QByteArray(1, char(i % 3 * 100)) + QByteArray(1, char(200));
    const QString packed = ToolOutput("pbm-packed4.pcx", "ppmtopcx", {"-packed"}, ppm);
    ASSERT_EQ(ReadFile(packed).at(3), 4);
    TPcxGraphic g;
    g.LoadFromFile(packed);
    EXPECT_EQ(g.PixelFormat(), pfColor16);
    ExpectPixels(g, DecodeWithImageMagick(packed));

    // 8 bits without the palette at the end: 256 greys.
    const QByteArray data = Header(8, 1, 5, 2, 6, 0) + QByteArray::fromHex("00407fc0ff00 ffc07f400000");
    const auto grey = LoadPcx(data);
    EXPECT_EQ(grey->PixelFormat(), pfGray256);
    EXPECT_EQ(grey->Bitmap().Pixel(1, 0), qRgb(0x40, 0x40, 0x40));
}

TEST(PcxReader, OneBitUsesTheHeaderColours)
{
    // ImageMagick ignores the header colours of 1-bit files (and maps 0 to white); netpbm uses them
    // as the format describes, which is what this reader does too.
    QByteArray pbm("P1\n11 3\n1 0 1 1 0 0 0 1 1 1 1\n0 1 0 0 1 1 1 0 0 0 0\n1 1 1 1 1 0 0 0 0 0 1\n");
    // Bytes 3 and 65 are checked so that the file really has one bit in one plane.
    const QString file = ToolOutput("pbm-1.pcx", "ppmtopcx", {}, pbm);
    ASSERT_EQ(ReadFile(file).at(3), 1);
    ASSERT_EQ(ReadFile(file).at(65), 1);
    TPcxGraphic g;
    g.LoadFromFile(file);
    EXPECT_EQ(g.PixelFormat(), pfBlackWhite);
    // pcxtoppm, netpbm's reader, serves as the reference here because it applies the header
    // colours.
    const ProcessResult reference = RunProcess(QStringLiteral("pcxtoppm"), {file});
    ASSERT_EQ(reference.exitCode, 0);
    ExpectPixels(g, ParseNetpbm(reference.out));

    // Equal header colours (a writer that left them empty) mean black and white.
    QByteArray data = Header(1, 1, 8, 1, 2, 0) + QByteArray::fromHex("f000");
    const auto bw = LoadPcx(data);
    EXPECT_EQ(bw->Bitmap().Pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(bw->Bitmap().Pixel(7, 0), qRgb(0, 0, 0));
}

TEST(PcxReader, AlphaPlaneAndResolution)
{
    // The second gradient becomes the opacity of the first, giving an RGBA picture. 150x75 differs
    // per axis, so swapped resolutions would show. Byte 65 equal to 4 confirms a fourth plane for
    // alpha, which ExpectPixels then compares as well.
    const QString file = ToolOutput("im-alpha.pcx", "convert",
                                    {"-size", "13x7", "gradient:red-blue", "(", "-size", "13x7", "gradient:white-black", ")",
                                     "-alpha", "off", "-compose", "CopyOpacity", "-composite", "-density", "150x75",
                                     "-units", "PixelsPerInch", "pcx:-"});
    ASSERT_EQ(ReadFile(file).at(65), 4);
    TPcxGraphic g;
    g.LoadFromFile(file);
    EXPECT_EQ(g.PixelFormat(), pfTrueColor);
    EXPECT_TRUE(g.HasAlpha());
    ExpectPixels(g, DecodeWithImageMagick(file), true);
    EXPECT_EQ(g.XDpi(), 150);
    EXPECT_EQ(g.YDpi(), 75);
}

TEST(PcxReader, RunsThatCrossScanLinesCarryOn)
{
    // 5 x 2 at 8 bits, 6 bytes per line: one run of 9 bytes spans the first line and half the next.
    QByteArray data = Header(8, 1, 5, 2, 6) + QByteArray::fromHex("c9 2a 11 22 33");
    // 0x0C introduces the 768-byte palette after the pixels. Entry i is (i, 255 − i, i / 2), so a
    // wrong index would show as a wrong colour against ImageMagick.
    data += QByteArray(1, 0x0C);
    for (int i = 0; i < 256; ++i)
        data += QByteArray(1, char(i)) + QByteArray(1, char(255 - i)) + QByteArray(1, char(i / 2));
    const QString file = Dir() + QStringLiteral("/crossing.pcx");
    WriteFile(file, data);
    TPcxGraphic g;
    g.LoadFromFile(file);
    ExpectPixels(g, DecodeWithImageMagick(file));
    EXPECT_EQ(g.Bitmap().Index(2, 1), 0x2a);
    EXPECT_EQ(g.Bitmap().Index(3, 1), 0x11);
}

TEST(PcxWriter, EveryPixelFormatReadsBackWithItsResolution)
{
    // The loop runs over every integer from pfBlackWhite to pfTrueColor; the ASSERT below confirms
    // that Sample really produced each one.
    for (int format = pfBlackWhite; format <= pfTrueColor; ++format) {
        SCOPED_TRACE(PixelFormatDescription(format).toStdString());
        const auto sample = Sample(format);
        TPcxGraphic& g = *sample;
        ASSERT_EQ(g.PixelFormat(), format);
        // Unequal horizontal and vertical values catch swapped axes, both in identify's "%x %y"
        // output and in the reread picture.
        g.SetResolution(200, 96);
        const QString file = Dir() + QStringLiteral("/written-%1.pcx").arg(format);
        g.SaveToFile(file);
        const QByteArray bytes = ReadFile(file);
        EXPECT_EQ(bytes.at(1), 5);  // version
        EXPECT_EQ(bytes.at(2), 1);  // RLE

        if (format != pfBlackWhite)  // ImageMagick inverts 1-bit files, see above
            ExpectPixels(g, DecodeWithImageMagick(file));
        const ProcessResult id = RunProcess(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%x %y"), file});
        EXPECT_EQ(id.out.trimmed(), "200 96");

        TPcxGraphic back;
        back.LoadFromFile(file);
        EXPECT_EQ(back.PixelFormat(), format);
        ExpectSameRaster(back, g);
        EXPECT_EQ(back.XDpi(), 200);
        EXPECT_EQ(back.YDpi(), 96);
    }
}

TEST(PcxWriter, LongRunsAndHighBytesAreEncoded)
{
    // 200 equal bytes need several runs; single bytes of 0xC0 and above need a run of one.
    Raster r(201, 1, 8);
    r.Palette() = GreyPalette(256);
    std::memset(r.ScanLine(0), 0xC7, 200);
    r.ScanLine(0)[200] = 0xC0;
    TPcxGraphic g;
    g.SetRaster(r, pfGray256);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    g.SaveToStream(out);
    EXPECT_EQ(LoadPcx(out.data())->Bitmap(), r);
    // The bound is 128 header bytes, at most 20 for the pixel line, and 769 for the 0x0C marker
    // plus 256 × 3 palette bytes. Four runs of 0xC7 and one of 0xC0 take 10 bytes, plus padding
    // for the odd width of 201.
    EXPECT_LT(out.data().size(), 128 + 20 + 769);
}

TEST(PcxReader, DamagedFilesAreRefused)
{
    const QByteArray good = Header(8, 1, 4, 2, 4) + QByteArray::fromHex("c4 10 c4 20");
    struct Case {
        const char* what;
        QByteArray data;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header only, no pixels", good.left(128)},
        {"short header", good.left(100)},
        {"not a PCX file", QByteArray("GIF89a") + good.mid(6)},
        {"unknown encoding", [&] { QByteArray d = good; d[2] = 7; return d; }()},
        {"three bits per pixel", [&] { QByteArray d = good; d[3] = 3; return d; }()},
        {"two planes of 8 bits", [&] { QByteArray d = good; d[65] = 2; return d; }()},
        {"right edge before left", [&] { QByteArray d = good; d[4] = 9; return d; }()},
        {"line shorter than the width", [&] { QByteArray d = good; d[66] = 3; return d; }()},
        {"huge picture from a few bytes", Header(8, 1, 16000, 16000, 16000) + QByteArray::fromHex("c1 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadError(c.data), kPcxError);
    }
    // The clean data loads with no error and without the damaged mark, so each case above is
    // refused for the one field it changes.
    EXPECT_EQ(LoadError(good), QString());
    EXPECT_FALSE(LoadGraphic<TPcxGraphic>(good)->Damaged());
    // Pixel data that breaks off after the first line: the lines before the break, marked damaged.
    for (const QByteArray& cut : {good.left(good.size() - 2), good.left(good.size() - 1),
                                  Header(8, 1, 4, 2, 4, 0) + QByteArray(7, 'x')}) {
        std::unique_ptr<TPcxGraphic> g;
        ASSERT_NO_THROW(g = LoadGraphic<TPcxGraphic>(cut));
        EXPECT_TRUE(g->Damaged());
    }

    // Beyond the pixel limit: refused before anything is allocated.
    SetMaxPixels(1000);
    const QString tooLarge = LoadError(Header(8, 1, 40, 40, 40) + QByteArray(2000, '\0'));
    SetMaxPixels(0);
    EXPECT_TRUE(tooLarge.contains("more than the limit")) << tooLarge.toStdString();
}

TEST(PcxReader, EveryTruncationOfAValidFileIsRefusedOrMarkedDamaged)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The writer's own 13 × 7 16-colour output, so every cut point falls somewhere in a layout the
    // program really produces.
    Sample(pfColor16)->SaveToStream(out);
    const QByteArray file = out.data();
    // Cut before its first line is whole: refused; after it: the whole lines, marked damaged.
    for (qsizetype n = 0; n < file.size(); ++n) {
        const QString error = LoadError(file.left(n));
        if (error.isEmpty())
            ASSERT_TRUE(LoadGraphic<TPcxGraphic>(file.left(n))->Damaged()) << "cut at " << n;
        else
            ASSERT_EQ(error, kPcxError) << "cut at " << n;
    }
    // 128 bytes is the header with no pixel data at all.
    EXPECT_EQ(LoadError(file.left(128)), kPcxError);
    EXPECT_TRUE(LoadGraphic<TPcxGraphic>(file.left(file.size() - 1))->Damaged());
}
