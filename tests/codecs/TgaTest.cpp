// TARGA: the variants other tools write, read as ImageMagick reads them; hand-made files for the
// variants those tools do not write; what the program writes; refusals and damaged files.

#include "codecs/TgaGraphic.h"
#include "convert/Writers.h"
#include "graphics/DibGraphic.h"
#include "graphics/Transforms.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>

#include <memory>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// The message every refused TARGA file must produce.
const QString kTgaError = QStringLiteral("Cannot load image. Invalid or unexpected TGA image format.");

QString Dir()
{
    // Created on each call, so files can be written in any test without setup.
    const QString dir = TempDir() + QStringLiteral("/tga");
    QDir().mkpath(dir);
    return dir;
}

QString Put(const QString& name, const QByteArray& data)
{
    const QString path = Dir() + u'/' + name;
    WriteFile(path, data);
    return path;
}

QString ToolOutput(const QString& name, const QString& program, const QStringList& args, const QByteArray& input = {})
{
    // Feeds `input` to the program's stdin and saves its stdout under `name`. A failed run is
    // reported but the path is still returned.
    const ProcessResult r = RunProcess(program, args, input);
    EXPECT_EQ(r.exitCode, 0) << program.toStdString() << ": " << r.err.toStdString();
    return Put(name, r.out);
}

// Compares colours and, when the expected image has transparent parts, our alpha channel; each
// colour channel may differ by `tolerance`.
void ExpectPixels(const TDibGraphic& g, const QImage& expected, int tolerance = 0)
{
    ASSERT_FALSE(expected.isNull());
    ASSERT_EQ(g.Width(), expected.width());
    ASSERT_EQ(g.Height(), expected.height());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            // The alpha channel is a separate array of one byte per pixel, row-major with the
            // picture's width as stride. Without one, every pixel counts as 255.
            const uint8_t alpha = g.HasAlpha() ? g.AlphaChannel()[size_t(y) * size_t(g.Width()) + size_t(x)] : 255;
            const QRgb ours = (g.Bitmap().Pixel(x, y) & 0xFFFFFFu) | uint32_t(alpha) << 24;
            const QRgb theirs = expected.pixel(x, y);
            // With no tolerance the whole ARGB value must match. Otherwise alpha must still match
            // exactly.
            if (tolerance == 0) {
                ASSERT_EQ(ours, theirs) << "at " << x << "," << y;
            } else {
                ASSERT_EQ(qAlpha(ours), qAlpha(theirs)) << "at " << x << "," << y;
                ASSERT_NEAR(qRed(ours), qRed(theirs), tolerance) << "at " << x << "," << y;
                ASSERT_NEAR(qGreen(ours), qGreen(theirs), tolerance) << "at " << x << "," << y;
                ASSERT_NEAR(qBlue(ours), qBlue(theirs), tolerance) << "at " << x << "," << y;
            }
        }
}

// ImageMagick keeps a TARGA file's rows in the order they are stored and records the origin as the
// picture's orientation; turned upright, it shows the picture as the format means it.
QImage DecodeUpright(const QString& file)
{
    // -auto-orient applies the stored origin, and the picture comes back as 8-bit PAM on stdout
    // for ParseNetpbm.
    const ProcessResult r = RunProcess(QStringLiteral("convert"),
                                       {file, QStringLiteral("-auto-orient"), QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("pam:-")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage image = ParseNetpbm(r.out);
    EXPECT_FALSE(image.isNull()) << file.toStdString();
    return image;
}

std::unique_ptr<TTgaGraphic> Load(const QByteArray& bytes)
{
    return LoadGraphic<TTgaGraphic>(bytes);
}

QString LoadError(const QByteArray& bytes)
{
    return LoadGraphicError<TTgaGraphic>(bytes);
}

// The 18-byte TARGA header, little-endian: ID length, map type (1 when there is a map), image
// type, map start 0, map length, map entry bits, origin 0,0, width, height, pixel depth (byte 16)
// and descriptor (byte 17).
QByteArray Header(int type, int width, int height, int depth, int descriptor = 0, int mapLength = 0, int mapBits = 0,
                  int idLength = 0)
{
    QByteArray h;
    h.append(char(idLength));
    h.append(char(mapLength ? 1 : 0));
    h.append(char(type));
    PutU16LE(h, 0);
    PutU16LE(h, uint16_t(mapLength));
    h.append(char(mapBits));
    PutU16LE(h, 0);
    PutU16LE(h, 0);
    PutU16LE(h, uint16_t(width));
    PutU16LE(h, uint16_t(height));
    h.append(char(depth));
    h.append(char(descriptor));
    return h;
}

const QStringList kGradient{"-size", "13x7", "gradient:red-blue"};

QStringList Gradient(const QStringList& extra)
{
    return kGradient + extra;
}

}  // namespace

TEST(TgaReader, ReadsWhatOtherToolsWrite)
{
    // The PPM and PGM gradients are stdin for pamtotga; the alpha list copies a white-to-black
    // gradient into the colour gradient's opacity.
    const QByteArray ppm = RunProcess("convert", Gradient({"ppm:-"})).out;
    const QByteArray pgm = RunProcess("convert", {"-size", "13x7", "gradient:white-black", "pgm:-"}).out;
    const QStringList alpha{"-size", "13x7", "gradient:red-blue", "(", "-size", "13x7", "gradient:white-black", ")",
                            "-alpha", "off", "-compose", "CopyOpacity", "-composite"};
    struct Case {
        QString file;
        int type;
        int pixelFormat;
    };
    // Types 1, 2 and 3 are uncompressed colour-mapped, true colour and grey; 9, 10 and 11 are
    // their RLE forms.
    const Case cases[] = {
        {ToolOutput("im-24.tga", "convert", Gradient({"-compress", "none", "tga:-"})), 2, pfTrueColor},
        {ToolOutput("im-24-rle.tga", "convert", Gradient({"-compress", "RLE", "tga:-"})), 10, pfTrueColor},
        {ToolOutput("im-top.tga", "convert", Gradient({"-orient", "TopLeft", "tga:-"})), 2, pfTrueColor},
        {ToolOutput("im-grey.tga", "convert", {"-size", "13x7", "gradient:white-black", "-type", "Grayscale", "tga:-"}), 3, pfGray256},
        {ToolOutput("im-grey-rle.tga", "convert", {"-size", "13x7", "gradient:white-black", "-type", "Grayscale", "-compress", "RLE", "tga:-"}), 11, pfGray256},
        {ToolOutput("im-map.tga", "convert", Gradient({"-colors", "9", "-type", "Palette", "tga:-"})), 1, pfColor256},
        {ToolOutput("im-map-rle.tga", "convert", Gradient({"-colors", "9", "-type", "Palette", "-compress", "RLE", "tga:-"})), 9, pfColor256},
        {ToolOutput("im-alpha.tga", "convert", alpha + QStringList{"tga:-"}), 2, pfTrueColor},
        {ToolOutput("im-alpha-rle.tga", "convert", alpha + QStringList{"-compress", "RLE", "tga:-"}), 10, pfTrueColor},
        {ToolOutput("pam.tga", "pamtotga", {}, ppm), 9, pfColor256},
        {ToolOutput("pam-rgb.tga", "pamtotga", {"-rgb", "-norle"}, ppm), 2, pfTrueColor},
        {ToolOutput("pam-rgb-rle.tga", "pamtotga", {"-rgb"}, ppm), 10, pfTrueColor},
        {ToolOutput("pam-grey.tga", "pamtotga", {"-norle"}, pgm), 3, pfGray256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ASSERT_EQ(ReadFile(c.file).at(2), c.type);  // the variant is the one meant
        TTgaGraphic g;
        g.LoadFromFile(c.file);
        EXPECT_EQ(g.PixelFormat(), c.pixelFormat);
        ExpectPixels(g, DecodeUpright(c.file));
    }
    TTgaGraphic withAlpha;
    withAlpha.LoadFromFile(Dir() + "/im-alpha.tga");
    // Of the cases, only the alpha file from ImageMagick is also checked for an alpha channel.
    EXPECT_TRUE(withAlpha.HasAlpha());
}

TEST(TgaReader, OriginsAndDirections)
{
    // Rows stored top-down or right-to-left, marked as such, read as the same picture.
    const QString reference = ToolOutput("plain.tga", "convert", Gradient({"-compress", "none", "tga:-"}));
    struct Case {
        const char* what;
        QStringList flips;
        char descriptor;
    };
    // Descriptor bit 0x20 marks rows stored top-down and 0x10 pixels stored right-to-left. Each
    // flipped file with its bit set must read as the unflipped reference.
    const Case cases[] = {
        {"top-down", {"-flip"}, 0x20},
        {"right-to-left", {"-flop"}, 0x10},
        {"top-down and right-to-left", {"-flip", "-flop"}, 0x30},
    };
    TTgaGraphic expected;
    expected.LoadFromFile(reference);
    ExpectPixels(expected, DecodeUpright(reference));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray data = RunProcess("convert", Gradient(c.flips + QStringList{"-compress", "none", "tga:-"})).out;
        ASSERT_GT(data.size(), 18);
        // The flag is ORed into byte 17 so the alpha bits ImageMagick put there stay.
        data[17] = char(data[17] | c.descriptor);
        const QString file = Put(QStringLiteral("flipped-%1.tga").arg(int(c.descriptor)), data);
        TTgaGraphic g;
        g.LoadFromFile(file);
        EXPECT_EQ(g.Bitmap(), expected.Bitmap());
        ExpectPixels(g, DecodeUpright(file));
    }
}

TEST(TgaReader, HandMadeVariants)
{
    // 15/16-bit pixels and maps, 32-bit map entries, an image ID, RLE packets that cross rows.
    // Five bits widen to eight as v * 255 / 31 rounded; ImageMagick's 8-bit output of that can be
    // one lower (its own pixel listing agrees with the rounding), hence the tolerance.
    const QByteArray px16 = QByteArray::fromHex("0f7c 00c2 ff7f 2100");  // 4 pixels, 5 bits a channel
    // Map entries are stored blue, green, red, alpha, so the first is red 30, green 20, blue 10.
    QByteArray map32;
    for (int i = 0; i < 3; ++i)
        map32 += QByteArray::fromHex(i == 0 ? "102030ff" : i == 1 ? "405060ff" : "a0b0c0ff");
    QByteArray map16 = QByteArray::fromHex("1f00 e003 007c");
    struct Case {
        const char* name;
        QByteArray data;
        bool alpha;
        int tolerance;
    };
    const Case cases[] = {
        {"rgb15.tga", Header(2, 2, 2, 15) + px16, false, 1},
        {"rgb16.tga", Header(2, 2, 2, 16) + px16, false, 1},
        {"rgb16-alpha.tga", Header(2, 2, 2, 16, 0x01) + px16, true, 1},
        {"map32.tga", Header(1, 3, 2, 8, 0, 3, 32) + map32 + QByteArray::fromHex("000102 020100"), false, 0},
        {"map16-rle.tga", Header(9, 3, 2, 8, 0, 3, 16) + map16 + QByteArray::fromHex("8401 00 02"), false, 0},
        {"image-id.tga", Header(3, 2, 1, 8, 0, 0, 0, 5) + QByteArray("hello") + QByteArray::fromHex("40c0"), false, 0},
        // A 3 x 3 picture: a run of 4, a raw packet of 3 crossing into the last row, a run of 2.
        {"rle-cross.tga", Header(10, 3, 3, 24) + QByteArray::fromHex("83 0a141e 02 ff0000 00ff00 0000ff 81 808080"), false, 0},
        {"rle-32.tga", Header(10, 2, 2, 32, 0x08) + QByteArray::fromHex("81 11223340 81 44556680"), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Put(c.name, c.data);
        TTgaGraphic g;
        g.LoadFromFile(file);
        EXPECT_EQ(g.HasAlpha(), c.alpha);
        ExpectPixels(g, DecodeUpright(file), c.tolerance);
    }
}

TEST(TgaReader, AllZeroAlphaCountsAsOpaque)
{
    // Many writers leave the fourth byte empty; ImageMagick then shows nothing, the program the colours.
    const auto g = Load(Header(2, 2, 1, 32, 0x08) + QByteArray::fromHex("0a141e00 28323c00"));
    EXPECT_FALSE(g->HasAlpha());
    EXPECT_EQ(g->PixelFormat(), pfTrueColor);
    EXPECT_EQ(g->Bitmap().Pixel(0, 0), qRgb(30, 20, 10));
    EXPECT_EQ(g->Bitmap().Pixel(1, 0), qRgb(60, 50, 40));
}

TEST(TgaWriter, WritesGreysColoursAndTrueColourBottomUp)
{
    Raster tc(13, 7, 24);
    // 39 bytes are 13 pixels of three bytes. Values wrap in uint8_t, so rows hold varied colours.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 39; ++x)
            tc.ScanLine(y)[x] = uint8_t(x * 6 + y * 30);
    struct Case {
        int format;
        int type;
        int depth;
    };
    const Case cases[] = {{pfGray256, 3, 8}, {pfColor256, 1, 8}, {pfTrueColor, 2, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TTgaGraphic g;
        g.SetRaster(tc, pfTrueColor);
        // The true-colour raster is turned into each target format before saving, and the header
        // must show the matching type and depth.
        TImageFormatTransform(c.format).Apply(g);
        const QString file = Dir() + QStringLiteral("/written-%1.tga").arg(c.format);
        g.SaveToFile(file);
        const QByteArray bytes = ReadFile(file);
        EXPECT_EQ(bytes.at(2), c.type);
        EXPECT_EQ(bytes.at(16), c.depth);
        EXPECT_EQ(bytes.at(17), 0);  // bottom-left origin
        if (c.format == pfColor256) {
            // Mapped output must have map type 1 and 24-bit map entries at byte 7.
            EXPECT_EQ(bytes.at(1), 1);
            EXPECT_EQ(bytes.at(7), 24);
        }
        ExpectPixels(g, DecodeUpright(file));
        TTgaGraphic back;
        back.LoadFromFile(file);
        EXPECT_EQ(back.PixelFormat(), c.format);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(back.Bitmap().Pixel(x, y), g.Bitmap().Pixel(x, y));
    }
}

TEST(TgaWriter, RefusesTheOtherFormatsButTheWriterTableConverts)
{
    Raster r(6, 4, 4);
    r.Palette() = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(10, 200, 30)};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            r.SetIndex(x, y, (x + y) % 3);
    for (int format : {pfBlackWhite, pfGray16, pfColor16}) {
        TTgaGraphic g;
        // Only the 16-colour case gets the three-colour raster. The others are blank one- or
        // four-bit rasters, with a grey palette for the 16-grey one.
        Raster source = format == pfColor16 ? r : Raster(6, 4, format == pfBlackWhite ? 1 : 4);
        if (format == pfGray16)
            source.Palette() = GreyPalette(16);
        g.SetRaster(source, format);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        try {
            g.SaveToStream(out);
            ADD_FAILURE() << "format " << format << " was written";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "TARGA image must be true color or 8 bit with palette");
        }
    }

    // Through the writer table a 16-colour picture becomes true colour, a 256-colour one stays.
    TDibGraphic sixteen;
    sixteen.SetRaster(r, pfColor16);
    const QString file16 = Dir() + "/table16.tga";
    WriteByExtension(sixteen, file16);
    // The writer table turns the 16-colour picture into uncompressed 24-bit true colour (type 2).
    EXPECT_EQ(ReadFile(file16).at(2), 2);
    EXPECT_EQ(ReadFile(file16).at(16), 24);
    ExpectPixels(sixteen, DecodeUpright(file16));

    TDibGraphic colours;
    colours.SetRaster(r, pfColor16);
    // Turned into 256 colours first, the picture is written as colour-mapped (type 1).
    TImageFormatTransform(pfColor256).Apply(colours);
    const QString file256 = Dir() + "/table256.tga";
    WriteByExtension(colours, file256);
    EXPECT_EQ(ReadFile(file256).at(2), 1);
    ExpectPixels(colours, DecodeUpright(file256));
}

TEST(TgaReader, DamagedFilesAreRefused)
{
    // A 2 x 2 picture of 24-bit pixels, 12 bytes of data, all 0x40.
    const QByteArray good = Header(2, 2, 2, 24) + QByteArray(12, '\x40');
    struct Case {
        const char* what;
        QByteArray data;
    };
    // Each case must fail with the TARGA message. The last claims 16000 x 16000 pixels with one
    // run packet of 128.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"short header", good.left(17)},
        {"no image data (type 0)", Header(0, 2, 2, 24) + QByteArray(12, 0)},
        {"unknown type", Header(4, 2, 2, 24) + QByteArray(12, 0)},
        {"colour-mapped without a map", Header(1, 2, 2, 8) + QByteArray(4, 0)},
        {"colour map of 12-bit entries", Header(1, 2, 2, 8, 0, 2, 12) + QByteArray(8, 0)},
        {"colour map past the end", Header(1, 2, 2, 8, 0, 200, 24) + QByteArray(20, 0)},
        {"true colour of 12 bits", Header(2, 2, 2, 12) + QByteArray(12, 0)},
        {"grey of 24 bits", Header(3, 2, 2, 24) + QByteArray(12, 0)},
        {"zero width", Header(2, 0, 2, 24)},
        {"image ID past the end", Header(2, 1, 1, 24, 0, 0, 0, 200) + QByteArray(3, 0)},
        {"RLE run cut short", Header(10, 2, 2, 24) + QByteArray::fromHex("83 0102")},
        {"huge picture from a few bytes", Header(10, 16000, 16000, 24) + QByteArray::fromHex("ff 000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadError(c.data), kTgaError);
    }
    EXPECT_EQ(LoadError(good), QString());
    EXPECT_FALSE(Load(good)->Damaged());
    // Pixels that break off after the first row: the rows before the break, marked damaged.
    for (const QByteArray& cut : {good.left(good.size() - 1),
                                  Header(10, 2, 2, 24) + QByteArray::fromHex("03 010203 040506"),
                                  Header(10, 2, 2, 24) + QByteArray::fromHex("81 010203")}) {
        ASSERT_EQ(LoadError(cut), QString());
        EXPECT_TRUE(Load(cut)->Damaged());
    }

    // Every cut of a valid RLE file fails cleanly or, once its first row is whole, is marked damaged.
    const QByteArray rle = RunProcess("convert", Gradient({"-compress", "RLE", "tga:-"})).out;
    ASSERT_GT(rle.size(), 18);
    ASSERT_EQ(LoadError(rle), QString());
    // Every prefix from empty upwards either fails with exactly the TARGA message or loads with
    // the damage flag set. None may raise any other error or pass as whole.
    for (qsizetype n = 0; n < rle.size(); ++n) {
        const QString error = LoadError(rle.left(n));
        if (error.isEmpty())
            ASSERT_TRUE(Load(rle.left(n))->Damaged()) << "cut at " << n;
        else
            ASSERT_EQ(error, kTgaError) << "cut at " << n;
    }
    EXPECT_TRUE(Load(rle.left(rle.size() - 1))->Damaged());
}
