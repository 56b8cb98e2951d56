// vantoric-cli with GIF pictures: frames of an animation rendered as ImageMagick composes them, pictures
// written as GIF with either compression, and the frame count in info.

#include "platform/Bitmap.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// The folder this file's inputs and outputs are written to.
QString Dir()
{
    return CodecDir(QStringLiteral("gif-cli"));
}

// A four-frame animation with offsets, transparency and every disposal method but "none".
QString Animation()
{
    // The base frame is 16 x 10 navy with an orange rectangle. The small 5 x 4 lime frame has its
    // top-left 2 x 2 made transparent and is placed three times at different offsets after the
    // base, with a delay of 5 and endless looping.
    const QString dir = Dir();
    const QString base = dir + "/base.gif", small = dir + "/small.gif", out = dir + "/anim.gif";
    RunTool("convert", {"-size", "16x10", "xc:navy", "-fill", "orange", "-draw", "rectangle 3,2 9,6", base});
    RunTool("convert", {"-size", "5x4", "xc:lime", "-fill", "white", "-draw", "rectangle 0,0 1,1", "-transparent", "white", small});
    RunTool("gifsicle", {"--loopcount=0", "-d", "5", base, "--disposal", "previous", "--position", "2,1", small,
                         "--disposal", "background", "--position", "8,4", small, "--disposal", "asis", "--position",
                         "10,5", small, "-o", out});
    return out;
}

// Reads a BMP the command wrote and converts it to ARGB32 for comparison with the decoded
// reference frames.
QImage ReadBmp(const QString& path)
{
    const QByteArray data = ReadFile(path);
    const Raster r = ReadBitmapFile(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    return r.ToImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

TEST(GifCommandLine, InfoReportsFramesAndRenderComposesEachFrameOverBlack)
{
    const QString gif = Animation();
    const ProcessResult info = Cli({"info", gif});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains("class: TGIFImage\n")) << info.out.toStdString();
    // The animation written above has four frames.
    EXPECT_TRUE(info.out.contains("frames: 4\n")) << info.out.toStdString();

    // ImageMagick's coalesced frames show each frame as composed on the canvas. They are numbered
    // from 0 while --frame counts from 1, hence frame - 1 below.
    const QString pattern = Dir() + "/coalesced-%d.pam";
    RunTool("convert", {gif, "-coalesce", pattern});
    for (int frame = 1; frame <= 4; ++frame) {
        SCOPED_TRACE(frame);
        const QString out = Dir() + QStringLiteral("/frame%1.bmp").arg(frame);
        const ProcessResult r = Cli({"render", gif, out, "--frame", QString::number(frame)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QImage expected = ParseNetpbm(ReadFile(Dir() + QStringLiteral("/coalesced-%1.pam").arg(frame - 1)));
        ASSERT_FALSE(expected.isNull());
        // What shows through is black.
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (qAlpha(expected.pixel(x, y)) == 0)
                    expected.setPixel(x, y, qRgb(0, 0, 0));
        EXPECT_TRUE(SamePixels(expected, ReadBmp(out)));
    }
}

TEST(GifCommandLine, RenderWritesGifWithEitherCompression)
{
    // An 8-bit palette bitmap of 29 x 13 with five colours: columns 0 to 9 use index 1 and the
    // rest use (x * y) % 5, so every entry is used.
    Raster palette(29, 13, 8);
    palette.Palette() = {qRgb(0, 0, 0), qRgb(200, 10, 30), qRgb(10, 220, 40), qRgb(90, 90, 250), qRgb(255, 255, 255)};
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 29; ++x)
            palette.SetIndex(x, y, x < 10 ? 1 : (x * y) % 5);
    const QString bmp = Dir() + "/palette.bmp";
    WriteFile(bmp, WriteBitmapFile(palette));
    QImage source = palette.ToImage().convertToFormat(QImage::Format_ARGB32);

    // Runs without the option and with each of its two values; each output must decode to the same
    // pixels as the source.
    for (const QStringList& extra : {QStringList{}, QStringList{"--gif-compression", "1"}, QStringList{"--gif-compression", "0"}}) {
        SCOPED_TRACE(extra.join(u' ').toStdString());
        // Each run writes its own file: "palette.gif", "palette--gif-compression1.gif" and
        // "palette--gif-compression0.gif".
        const QString out = Dir() + "/palette" + extra.join(QString()) + ".gif";
        const ProcessResult r = Cli(QStringList{"render", bmp, out} + extra);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(SamePixels(source, DecodeWithImageMagick(out)));
        // gifsicle must also be able to read the file.
        EXPECT_EQ(RunProcess("gifsicle", {"--info", out}).exitCode, 0);
    }

    // True colour is reduced to the 216-colour cube: every channel a multiple of 51.
    const QString tc = Dir() + "/colours.bmp";
    WriteFile(tc, WriteBitmapFile(TrueColor(23, 17, [](int x, int y) { return qRgb(x * 11, y * 15, x * y); })));
    const QString out = Dir() + "/colours.gif";
    ASSERT_EQ(Cli({"render", tc, out}).exitCode, 0);
    const QImage reduced = DecodeWithImageMagick(out);
    ASSERT_EQ(reduced.size(), QSize(23, 17));
    for (int y = 0; y < reduced.height(); ++y)
        for (int x = 0; x < reduced.width(); ++x) {
            const QRgb c = reduced.pixel(x, y);
            // 51 is 255 / 5, so each channel has six levels from 0 to 255, and 6 x 6 x 6 gives 216
            // colours.
            ASSERT_TRUE(qRed(c) % 51 == 0 && qGreen(c) % 51 == 0 && qBlue(c) % 51 == 0) << x << "," << y;
        }

    // The option is refused with exit code 2 when the output is not a GIF.
    const ProcessResult wrong = Cli({"render", bmp, Dir() + "/x.bmp", "--gif-compression", "1"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.contains("--gif-compression")) << wrong.err.toStdString();
}
