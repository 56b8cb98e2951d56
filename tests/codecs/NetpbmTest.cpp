// Netpbm: the six kinds as netpbm and ImageMagick write them (plain and raw, 16-bit too), read as
// ImageMagick reads them; the header's text rules; files cut short; loading by content.

#include "codecs/Formats.h"
#include "codecs/PpmGraphic.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

const QString kStreamError = QStringLiteral("Stream read error in PPM file.");
const QString kFormatError = QStringLiteral("Cannot load image. Invalid or unexpected PBM, PGM or PPM image format.");

QString Dir()
{
    return CodecDir(QStringLiteral("netpbm"));
}

QString Write(const QString& name, const QByteArray& data)
{
    const QString path = Dir() + u'/' + name;
    WriteFile(path, data);
    return path;
}

}  // namespace

TEST(NetpbmReader, ReadsWhatNetpbmAndImageMagickWrite)
{
    const QString ppm = Write(QStringLiteral("colour.ppm"), ColourfulPpm());
    const QString pgm = ToolFile(Dir(), QStringLiteral("grey.pgm"), QStringLiteral("ppmtopgm"), {ppm});
    const QString pbm = Write(QStringLiteral("bits.pbm"), Pbm(21, 9, [](int x, int y) { return (x * y + x) % 5 < 2; }));
    const QString ppm16 = Write(QStringLiteral("deep.ppm"), Netpbm(19, 6, 3, 65535, [](int x, int y, int c) {
                                    return x * 3449 + y * 7001 + c * 20011;
                                }));
    const QString pgm16 = Write(QStringLiteral("deep.pgm"), Netpbm(19, 6, 1, 1000, [](int x, int y, int) { return x * 50 + y * 7; }));
    struct Case {
        QString file;
        int bitCount;
        int tolerance;  // 16-bit samples are scaled to 8 bits, as ImageMagick does, give or take 1
    };
    const Case cases[] = {
        {ppm, 24, 0},
        {pgm, 8, 0},
        {pbm, 1, 0},
        {ToolFile(Dir(), "plain.ppm", "pnmtoplainpnm", {ppm}), 24, 0},
        {ToolFile(Dir(), "plain.pgm", "pnmtoplainpnm", {pgm}), 8, 0},
        {ToolFile(Dir(), "plain.pbm", "pnmtoplainpnm", {pbm}), 1, 0},  // digits without separators
        {ToolFile(Dir(), "magick-plain.ppm", "convert", {ppm, "-compress", "none", "ppm:-"}), 24, 0},
        {ToolFile(Dir(), "magick-plain.pbm", "convert", {pbm, "-compress", "none", "pbm:-"}), 1, 0},
        {ToolFile(Dir(), "magick.pgm", "convert", {ppm, "pgm:-"}), 8, 0},
        {ppm16, 24, 1},
        {pgm16, 8, 1},
        {ToolFile(Dir(), "plain16.ppm", "pnmtoplainpnm", {ppm16}), 24, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        TPPMGraphic g;
        ProgressLog progress;
        progress.Attach(g);
        g.LoadFromFile(c.file);
        EXPECT_EQ(g.Bitmap().BitCount(), c.bitCount);
        EXPECT_TRUE(SamePixels(DecodeWithImageMagick(c.file), ImageOf(g.Bitmap()), c.tolerance));
        EXPECT_TRUE(progress.Complete());
    }
}

TEST(NetpbmReader, HeaderAndSampleRules)
{
    struct Case {
        const char* name;
        QByteArray data;
        QSize size;
        std::vector<QRgb> firstPixels;
    };
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    const Case cases[] = {
        {"plain bits with separators", "P1\n4 1\n1 0 0 1\n", {4, 1}, {black, white, white, black}},
        {"plain bits without separators", "P1\n4 2\n1001\n0110\n", {4, 2}, {black, white, white, black}},
        {"maximum value 15 is not stretched", "P2\n3 1\n15\n0 7 15\n", {3, 1}, {black, qRgb(7, 7, 7), qRgb(15, 15, 15)}},
        {"plain sample above 255 keeps its low bits", "P3\n1 1\n255\n256 511 300\n", {1, 1}, {qRgb(0, 255, 44)}},
        // The rest of the magic number's line is skipped: the size comes from the next digits.
        {"size on the magic line", "P6 9 9 255\n2 1\n255\n\x01\x02\x03\x04\x05\x06", {2, 1},
         {qRgb(1, 2, 3), qRgb(4, 5, 6)}},
        // CR LF ends the first line; after the maximum value one character ends the number.
        {"CR LF line ends", "P5\r\n2 1\r\n255\r\x10\x20", {2, 1}, {qRgb(16, 16, 16), qRgb(32, 32, 32)}},
        {"comments between the numbers", "P5\n# made by hand\n2 # width\n# height next\n1\n255\n\x30\x40", {2, 1},
         {qRgb(48, 48, 48), qRgb(64, 64, 64)}},
        {"maximum value 65535", "P5\n2 1\n65535\n\xff\xff\x80\x01", {2, 1}, {white, qRgb(128, 128, 128)}},
        {"raw bits", QByteArray("P4\n10 2\n") + QByteArray::fromHex("a140 0000"), {10, 2}, {black, white, black, white}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TPPMGraphic> g;
        ASSERT_NO_THROW(g = LoadGraphic<TPPMGraphic>(c.data));
        ASSERT_EQ(QSize(g->Width(), g->Height()), c.size);
        for (size_t x = 0; x < c.firstPixels.size(); ++x)
            EXPECT_EQ(g->Bitmap().Pixel(int(x), 0), c.firstPixels[x]) << x;
    }
}

TEST(NetpbmReader, Errors)
{
    struct Case {
        const char* name;
        QByteArray data;
        QString error;
    };
    const Case cases[] = {
        {"ten bytes", "P5\n1 1\n9\nx", kFormatError},
        {"kind 7", "P7\n1 1\n255\n\x01\x02\x03", kFormatError},
        {"no P", "Q6\n1 1\n255\n\x01\x02\x03", kFormatError},
        {"raw pixels cut short in the first row", "P6\n4 4\n255\n0123456789a", kStreamError},
        {"plain samples cut short in the first row", "P2\n3 3\n255\n1 2", kStreamError},
        {"header cut short", "P3\n# only a comment\n", kStreamError},
        {"digit 2 in a plain bitmap", "P1\n3 1\n1 2 0\n", kFormatError},
        // Sizes and sample ranges that describe no picture.
        {"zero width", "P5\n0 1\n255\nabcdef", kFormatError},
        {"zero height", "P6\n1 0\n255\nabcdef", kFormatError},
        {"negative width", "P5\n-2 1\n255\nabcdef", kFormatError},
        {"negative height", "P2\n2 -1\n255\n1 2\n", kFormatError},
        {"letter before the size", "P5\nx2 1\n255\nabcdef", kFormatError},
        {"maximum value 0", "P5\n2 1\n0\nab", kFormatError},
        {"maximum value 65536", "P5\n1 1\n65536\nabcd", kFormatError},
        {"maximum value beyond 2^40", "P2\n1 1\n99999999999999999999\n1\n", kFormatError},
        {"negative maximum value", "P3\n1 1\n-255\n1 2 3\n", kFormatError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadGraphicError<TPPMGraphic>(c.data), c.error) << c.name;
    // Cut after the first row: the whole rows, marked damaged.
    for (const QByteArray cut : {"P6\n4 4\n255\n0123456789abcdef", "P2\n3 3\n255\n1 2 3 4 5 6 7 8"}) {
        std::unique_ptr<TPPMGraphic> g;
        ASSERT_NO_THROW(g = LoadGraphic<TPPMGraphic>(cut)) << cut.constData();
        EXPECT_TRUE(g->Damaged());
    }
    // A huge size is refused before anything is allocated.
    EXPECT_TRUE(LoadGraphicError<TPPMGraphic>("P5\n99999999999999999999 99999\n255\n").contains("limit"));
    EXPECT_EQ(LoadGraphicError<TPPMGraphic>("P5\n15000 15000\n255\nabcdef"), kStreamError);
}

TEST(NetpbmReader, ContentWinsOverTheExtension)
{
    RegisterFormats();
    const QString bmp = Write(QStringLiteral("netpbm.bmp"), "P5\n2 1\n255\n\x10\x20");
    TPictureEx picture;
    picture.LoadFromFile(bmp);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->ClassName(), QStringLiteral("TPPMGraphic"));
}

TEST(NetpbmReader, ReadsFromTheStreamInBlocks)
{
    // Raw and plain kinds, 16-bit samples, a bitmap whose rows end inside a byte, and rows longer than
    // the reader's block (which go straight into the raster).
    const QByteArray files[] = {
        ColourfulPpm(),
        ColourfulPpm(23000, 3),
        Netpbm(19, 6, 3, 65535, [](int x, int y, int c) { return x * 3449 + y * 7001 + c * 20011; }),
        Netpbm(31, 5, 1, 255, [](int x, int y, int) { return x * 8 + y; }),
        Pbm(21, 9, [](int x, int y) { return (x * y + x) % 5 < 2; }),
        "P3\n2 2\n# a comment\n255\n1 2 3 4 5 6\n7 8 9 10 11 12\n",
        "P1\n5 2\n10101\n0 1 0 1 1\n",
    };
    for (const QByteArray& file : files) {
        SCOPED_TRACE(file.left(12).toStdString());
        const Raster whole = LoadGraphic<TPPMGraphic>(file)->Bitmap();
        ASSERT_FALSE(whole.IsEmpty());
        for (const bool sequential : {false, true}) {
            // From two bytes a read: the content check peeks at the two-byte signature in one.
            for (const qint64 chunk : {2, 7, 4096}) {
                if (chunk == 2 && file.size() > 100000)
                    continue;
                const auto [raster, error] = LoadTrickled<TPPMGraphic>(file, chunk, sequential);
                EXPECT_TRUE(error.isEmpty()) << error.toStdString();
                EXPECT_TRUE(raster == whole) << "chunk " << chunk << (sequential ? ", sequential" : "");
                // Short of its last samples: the rows before the break, as a read of the whole file gives.
                const QByteArray cut = file.left(file.size() - 4);
                const auto [part, cutError] = LoadTrickled<TPPMGraphic>(cut, chunk, sequential);
                EXPECT_TRUE(cutError.isEmpty()) << cutError.toStdString();
                EXPECT_TRUE(part == LoadGraphic<TPPMGraphic>(cut)->Bitmap())
                    << "chunk " << chunk << (sequential ? ", sequential" : "");
            }
        }
    }
}
