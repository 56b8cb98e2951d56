// Word screen captures: what the program writes is PCX with 205 as its first byte, which ImageMagick
// and netpbm read as PCX once that byte is put back, and which reads back unchanged.

#include "codecs/Formats.h"
#include "codecs/ScrGraphic.h"
#include "convert/Writers.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "platform/Errors.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// A file not starting with 205 (or empty) gets the SCR message. Once the marker is accepted, a
// broken body gets the PCX message.
const QString kScrError = QStringLiteral("Cannot load image. Invalid or unexpected SCR image format.");
const QString kPcxError = QStringLiteral("Cannot load image. Invalid or unexpected PCX image format.");

// A 19 x 11 indexed raster with `colours` palette entries. Pixel (x, y) gets index (x * 3 + y) %
// colours.
Raster Indexed(int bitCount, int colours)
{
    Raster r(19, 11, bitCount);
    for (int i = 0; i < colours; ++i)
        r.Palette().push_back(qRgb(i * 37 % 256, 255 - i * 13 % 256, i * 91 % 256));
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            r.SetIndex(x, y, (x * 3 + y) % colours);
    return r;
}

}  // namespace

TEST(ScreenCapture, WritesPcxMarkedWith205AndReadsItBack)
{
    const QString dir = CodecDir(QStringLiteral("scr"));
    // One-, four- and eight-bit indexed rasters and a true-colour one, each written, read by
    // outside tools and read back.
    const Raster rasters[] = {Indexed(1, 2), Indexed(4, 16), Indexed(8, 200),
                              TrueColor(19, 11, [](int x, int y) { return qRgb(x * 13, y * 23, (x ^ y) * 9); })};
    for (const Raster& source : rasters) {
        SCOPED_TRACE(source.BitCount());
        TScrGraphic scr;
        scr.SetRaster(source);
        const QByteArray data = SaveCodec(scr);
        ASSERT_FALSE(data.isEmpty());
        // The capture is marked by 205 where a PCX file has its first byte.
        EXPECT_EQ(uint8_t(data[0]), 205);

        QByteArray pcx = data;
        // Putting back 10, the byte PCX files start with, makes the data an ordinary PCX file for
        // the outside tools.
        pcx[0] = char(10);
        const QString path = dir + QStringLiteral("/as%1.pcx").arg(source.BitCount());
        WriteFile(path, pcx);
        // ImageMagick maps 0 to white in one-bit files whatever their header says; netpbm reads those.
        const QImage theirs = source.BitCount() == 1 ? ParseNetpbm(RunTool(QStringLiteral("pcxtoppm"), {path})) : DecodeWithImageMagick(path);
        EXPECT_TRUE(SamePixels(source.ToImage().convertToFormat(QImage::Format_ARGB32), theirs));

        // The marked data, not the PCX copy, must read back to the same pixels.
        const auto back = LoadGraphic<TScrGraphic>(data);
        EXPECT_EQ(Pixels(back->Bitmap()), Pixels(source));
    }
}

TEST(ScreenCapture, GoesThroughTheWriterAndFormatTables)
{
    // The .SCR name must make the writer table pick the capture writer (first byte 205). The
    // picture loader must then pick TScrGraphic for the same file.
    RegisterFormats();
    TScrGraphic source;
    source.SetRaster(Indexed(8, 40));
    const QString path = CodecDir(QStringLiteral("scr")) + QStringLiteral("/written.SCR");
    WriteByExtension(source, path);
    EXPECT_EQ(uint8_t(ReadFile(path)[0]), 205);
    TPictureEx picture;
    picture.LoadFromFile(path);
    ASSERT_EQ(picture.Graphic()->ClassName(), "TScrGraphic");
    EXPECT_EQ(Pixels(static_cast<TScrGraphic*>(picture.Graphic())->Bitmap()), Pixels(source.Bitmap()));
}

TEST(ScreenCapture, RefusesPcxFilesAndBrokenCaptures)
{
    TScrGraphic source;
    source.SetRaster(Indexed(4, 16));
    const QByteArray good = SaveCodec(source);
    QByteArray pcx = good;
    pcx[0] = char(10);
    // A plain PCX file and an empty one fail on the marker. A 100-byte cut ends inside the
    // 128-byte PCX header, and the 128-byte cut has a header but no pixels; both fail in the PCX
    // body.
    const struct {
        const char* name;
        QByteArray data;
        QString message;
    } cases[] = {
        {"a PCX file", pcx, kScrError},
        {"empty", QByteArray(), kScrError},
        {"header cut short", good.left(100), kPcxError},
        {"pixels missing", good.left(128), kPcxError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadGraphicError<TScrGraphic>(c.data), c.message);
    }
}
