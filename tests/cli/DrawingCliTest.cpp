// vantoric-cli with drawings: their natural size, drawing them at a size on a background, the DXF and
// HP-GL settings as flags, and the refusals of drawing options for raster pictures.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace vantoric::test;

namespace {

// A red DXF line from (0, 0) to (100, 100).
const QByteArray kDxfLine = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n62\n1\n10\n0\n20\n0\n11\n100\n21\n100\n0\nENDSEC\n0\nEOF\n";
// An HP-GL square of one inch (1016 plotter units) with pen 1.
const QByteArray kPlotSquare = "IN;SP1;PU0,0;PD1016,0,1016,1016,0,1016,0,0;";

// Writes data into the test's temporary folder under name and returns the path; a later call with
// the same name replaces the file.
QString Put(const QString& name, const QByteArray& data)
{
    const QString path = TempDir() + u'/' + name;
    WriteFile(path, data);
    return path;
}

QImage Drawn(const QStringList& args)
{
    // A failed run is only expected, not asserted, so the file is still read; a missing file gives
    // a null image, and the caller's size assertion then fails.
    const ProcessResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // args[2] is the destination in every render and convert call; converting to RGB32 lets pixels
    // be compared whatever format the file was written in.
    return QImage(args[2]).convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(DrawingCli, InfoGivesTheNaturalSize)
{
    const ProcessResult dxf = Cli({QStringLiteral("info"), Put(QStringLiteral("line.dxf"), kDxfLine)});
    // The DXF line spans 100 units in each direction, which gives a natural size of 100 x 100.
    EXPECT_TRUE(dxf.out.contains("class: TDXFImage\nwidth: 100\nheight: 100\n")) << dxf.out.toStdString();
    const ProcessResult plot = Cli({QStringLiteral("info"), Put(QStringLiteral("square.plt"), kPlotSquare)});
    // 1016 plotter units make one inch, drawn at 96 pixels per inch, so the square is 96 x 96.
    EXPECT_TRUE(plot.out.contains("class: THPGL2Graphic\nwidth: 96\nheight: 96\n")) << plot.out.toStdString();
}

TEST(DrawingCli, RenderAndConvertDrawAtTheSizeOnTheBackground)
{
    const QString line = Put(QStringLiteral("line.dxf"), kDxfLine);
    const QString square = Put(QStringLiteral("square.plt"), kPlotSquare);
    const QString dir = TempDir() + u'/';
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    // Each case gives the expected size of the written picture, one pixel to check and that
    // pixel's expected colour.
    const struct {
        const char* name;
        QStringList args;
        QSize size;
        QPoint at;
        QRgb expected;
    } cases[] = {
        {"line on its background", {"render", line, dir + "a.png", "--size", "50x50", "--background", "#00ff00"}, {50, 50}, {0, 0}, green},
        {"line drawn across", {"render", line, dir + "b.png", "--size", "50x50"}, {50, 50}, {25, 25}, red},
        {"default white, own size", {"render", line, dir + "c.png"}, {100, 100}, {99, 0}, white},
        {"thin DXF line", {"render", line, dir + "d.png", "--size", "50x50"}, {50, 50}, {27, 25}, white},
        {"wide DXF line", {"render", line, dir + "e.png", "--size", "50x50", "--dxf-line-width", "5"}, {50, 50}, {27, 25}, red},
        {"plot paper", {"render", square, dir + "f.png", "--background", "#0000ff"}, {96, 96}, {48, 48}, blue},
        {"thin plot pen", {"render", square, dir + "g.png"}, {96, 96}, {2, 2}, white},
        {"wide plot pen", {"render", square, dir + "h.png", "--hpgl-line-width", "5"}, {96, 96}, {2, 2}, qRgb(0, 0, 0)},
        {"convert at a size", {"convert", line, dir + "i.bmp", "--size", "40x30", "--background", "#0000ff"}, {40, 30}, {39, 0}, blue},
    };
    // The points are chosen against the drawing. (25, 25) lies on the scaled diagonal, and (27,
    // 25) two pixels beside it, where only a 5-wide line reaches. (48, 48) is the middle of the
    // square, where the background shows, and (2, 2) is just inside its corner, where only a
    // 5-wide pen reaches.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = Drawn(c.args);
        ASSERT_EQ(image.size(), c.size);
        // The mask drops alpha, so only the colour is compared.
        EXPECT_EQ(image.pixel(c.at) & 0xFFFFFF, c.expected & 0xFFFFFF);
    }
}

TEST(DrawingCli, DrawingOptionsAreRefusedForRasterPictures)
{
    // This fixture is not a drawing, so each drawing option given for it is expected to be
    // refused.
    const QString bitmap = FixturePath(QStringLiteral("metafile/scene.wmf"));
    for (const QString& command : {QStringLiteral("render"), QStringLiteral("convert")}) {
        const ProcessResult r = Cli({command, bitmap, TempDir() + QStringLiteral("/x.bmp"), QStringLiteral("--size"),
                                     QStringLiteral("10x10")});
        // A refused option is a usage error with exit code 2, for both commands.
        EXPECT_EQ(r.exitCode, 2) << command.toStdString();
        EXPECT_TRUE(r.err.contains("to drawings; ")) << r.err.toStdString();
    }
    const ProcessResult bad = Cli({QStringLiteral("render"), Put(QStringLiteral("l.dxf"), kDxfLine),
                                   TempDir() + QStringLiteral("/y.png"), QStringLiteral("--dxf-line-width"), QStringLiteral("11")});
    EXPECT_EQ(bad.exitCode, 2);
    // The DXF line width is accepted only from 1 to 10, so 11 is refused with exit code 2.
    EXPECT_TRUE(bad.err.contains("--dxf-line-width takes 1 to 10, not 11")) << bad.err.toStdString();
}
