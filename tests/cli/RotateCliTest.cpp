// vantoric-cli rotate: each turn against ImageMagick's, a palette bitmap that stays a palette bitmap,
// and the turn the command insists on.

#include "graphics/BitmapRotate.h"
#include "platform/Bitmap.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTransform>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// The folder this file's inputs and outputs are written to.
QString Dir()
{
    return CodecDir(QStringLiteral("rotate-cli"));
}

// Loads a BMP the command wrote into a Raster for exact comparison.
Raster ReadBmp(const QString& path)
{
    const QByteArray data = ReadFile(path);
    return ReadBitmapFile(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
}

// The bits per pixel a bitmap file's information header gives.
int HeaderBitCount(const QString& path)
{
    const QByteArray data = ReadFile(path);
    // Bytes 28 and 29 hold the bit count, read little-endian, so 0x18 0x00 gives 24. A file
    // shorter than 30 bytes gives -1.
    return data.size() < 30 ? -1 : uint8_t(data[28]) | uint8_t(data[29]) << 8;
}

// A 4-bit picture 7 x 5 (odd in both directions) with a colourful palette of 16 entries.
Raster SixteenColours()
{
    // Indices are (x * 5 + y * 3) % 16, so neighbours in each direction differ and a wrongly
    // turned picture shows.
    Raster r(7, 5, 4);
    for (int i = 0; i < 16; ++i)
        r.Palette().push_back(qRgb(i * 16, 255 - i * 9, (i * 83) % 256));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            r.SetIndex(x, y, (x * 5 + y * 3) % 16);
    return r;
}

}  // namespace

TEST(RotateCommandLine, EachTurnMatchesImageMagicksRotation)
{
    struct Source {
        const char* name;
        Raster raster;
    };
    const Source sources[] = {
        {"true colour", TrueColor(7, 4, [](int x, int y) { return qRgb(x * 35, y * 60, (x * y * 17) % 256); })},
        {"16 colours", SixteenColours()},
    };
    for (const Source& s : sources) {
        // The source name without spaces names the input file, "truecolour.bmp" or
        // "16colours.bmp".
        const QString in = Dir() + QStringLiteral("/%1.bmp").arg(QString::fromLatin1(s.name).remove(u' '));
        WriteFile(in, WriteBitmapFile(s.raster));
        for (const char* turn : {"90", "180", "270"}) {
            SCOPED_TRACE(std::string(s.name) + ", turn " + turn);
            // Output and reference files reuse one name per turn for both sources; the output is
            // removed first so that a file from an earlier run cannot pass.
            const QString out = Dir() + QStringLiteral("/out-%1.bmp").arg(QLatin1String(turn));
            const QString reference = Dir() + QStringLiteral("/reference-%1.png").arg(QLatin1String(turn));
            QFile::remove(out);
            const ProcessResult r = Cli({"rotate", in, out, "--turn", turn});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            // ImageMagick's own turn of the same input is the reference the output must match
            // pixel for pixel.
            RunTool("convert", {in, "-rotate", turn, reference});
            EXPECT_TRUE(SamePixels(DecodeWithImageMagick(reference), DecodeWithImageMagick(out)));
            // Quarter turns keep the bit count; the half turn writes true colour.
            EXPECT_EQ(HeaderBitCount(out), QLatin1String(turn) == QLatin1String("180") ? 24 : s.raster.BitCount());
        }
    }
}

TEST(RotateCommandLine, QuarterTurnKeepsFourBitsAndThePalette)
{
    const Raster source = SixteenColours();
    const QString in = Dir() + "/palette.bmp", out = Dir() + "/palette-90.bmp";
    WriteFile(in, WriteBitmapFile(source));
    const ProcessResult r = Cli({"rotate", in, out, "--turn", "90"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const Raster turned = ReadBmp(out);
    ASSERT_EQ(turned.BitCount(), 4);
    EXPECT_EQ(turned.Palette(), source.Palette());
    // A 7 x 5 picture turned a quarter is 5 x 7.
    EXPECT_EQ(turned.Width(), 5);
    EXPECT_EQ(turned.Height(), 7);
    Raster expected = source;
    // The command's result must equal RotateBitmap90 applied to the same raster.
    RotateBitmap90(expected);
    EXPECT_EQ(turned, expected);
}

TEST(RotateCommandLine, TransparencyTurnsWithThePicture)
{
    // An icon composes a picture's alpha channel over black; the turned icon must show the rendered
    // one turned, not the colours under the transparency.
    const QString in = Dir() + "/translucent.png", rendered = Dir() + "/translucent.ico";
    // The picture is 7 x 5 in 30% blue, with a half-transparent red pixel at (0, 0) and an opaque
    // lime one at (6, 4), so alpha varies and two opposite corners are marked.
    RunTool("convert", {"-size", "7x5", "xc:rgba(0,0,255,0.3)", "-fill", "rgba(255,0,0,0.5)", "-draw", "point 0,0",
                        "-fill", "lime", "-draw", "point 6,4", in});
    ASSERT_EQ(Cli({"render", in, rendered}).exitCode, 0);
    // Only the top-left 7 x 5 region of the decoded icon is kept and compared.
    const QImage flat = DecodeWithImageMagick(rendered).copy(0, 0, 7, 5);
    ASSERT_LT(qBlue(flat.pixel(1, 0)), 100);  // 30% blue over black, not the full blue under it
    for (int turn : {90, 180, 270}) {
        SCOPED_TRACE(turn);
        const QString out = Dir() + QStringLiteral("/translucent-%1.ico").arg(turn);
        const ProcessResult r = Cli({"rotate", in, out, "--turn", QString::number(turn)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The expected picture is the flat rendering turned by QTransform's rotation of turn
        // degrees.
        const QImage expected = flat.transformed(QTransform().rotate(turn));
        EXPECT_TRUE(SamePixels(expected, DecodeWithImageMagick(out).copy(QRect(QPoint(0, 0), expected.size()))));
    }
}

TEST(RotateCommandLine, TurnMustBeNinetyOneEightyOrTwoSeventy)
{
    const QString in = Dir() + "/usage.bmp", out = Dir() + "/usage-out.bmp";
    WriteFile(in, WriteBitmapFile(SixteenColours()));
    // The cases are: no --turn, angles other than the three allowed turns, a value with a unit,
    // --turn without a value, and no destination file.
    const QStringList cases[] = {
        {"rotate", in, out},
        {"rotate", in, out, "--turn", "45"},
        {"rotate", in, out, "--turn", "-90"},
        {"rotate", in, out, "--turn", "360"},
        {"rotate", in, out, "--turn", "90deg"},
        {"rotate", in, out, "--turn"},
        {"rotate", in, "--turn", "90"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.mid(1).join(u' ').toStdString());
        QFile::remove(out);
        const ProcessResult r = Cli(args);
        // Every case is a usage error with exit code 2, and no output file may be left behind.
        EXPECT_EQ(r.exitCode, 2);
        // The reason first, then the usage text.
        EXPECT_TRUE(r.err.startsWith("vantoric-cli: rotate ") || r.err.startsWith("vantoric-cli: --turn "))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("\nUsage:")) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}
