/*
 * Tests how TPictureEx::LoadFromFile picks a graphic class for a file. The file's content wins
 * over its extension, extensions match without regard to case, and an unknown extension is an
 * error. It also checks that a failed load leaves the previous graphic in place and fires no
 * change event. Test files are written into a temporary directory, some by the fixture's bitmap
 * writer and some by external converters run through RunTool.
 */
#include "codecs/Formats.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

#include "codecs/BitmapGraphic.h"
#include "codecs/gif/GifImage.h"
#include "codecs/JpegGraphic.h"
#include "codecs/PngGraphic.h"
#include "codecs/TiffGraphic.h"
#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace vantoric;
using namespace vantoric::test;

namespace {

class PictureLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFormats();
        dir_ = TempDir() + QStringLiteral("/picture-ex");
        QDir().mkpath(dir_);
    }

    // Writes data under name in the fixture's directory and returns the full path, overwriting any
    // earlier file of that name.
    QString Put(const QString& name, const QByteArray& data)
    {
        const QString path = dir_ + u'/' + name;
        WriteFile(path, data);
        return path;
    }

    // Fills a 24-bit raster with the bytes x*7+y cut to 8 bits, so rows differ; at x=40, y=2 the
    // byte is 282 mod 256 = 26.
    static QByteArray SmallBitmapFile(int width, int height)
    {
        Raster r(width, height, 24);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 3; ++x)
                r.ScanLine(y)[x] = uint8_t(x * 7 + y);
        return WriteBitmapFile(r);
    }

    // Runs a load and returns the error text, or "" when it succeeded.
    static QString LoadError(TPictureEx& picture, const QString& path)
    {
        try {
            picture.LoadFromFile(path);
            return {};
        } catch (const Error& e) {
            return e.message();
        }
    }

    QString dir_;
};

}  // namespace

TEST_F(PictureLoading, ExtensionDecidesWithoutRegardToCase)
{
    TPictureEx picture;
    int changes = 0;
    // Counts OnChange calls to show that a successful load fires exactly one.
    picture.SetOnChange([&](TPicture&) { ++changes; });
    ASSERT_EQ(LoadError(picture, Put("mixed.BmP", SmallBitmapFile(5, 3))), "");
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->ClassName(), "TBitmap");
    EXPECT_EQ(picture.Width(), 5);
    EXPECT_EQ(picture.Height(), 3);
    EXPECT_EQ(changes, 1);
}

TEST_F(PictureLoading, ContentComesBeforeExtension)
{
    TPictureEx picture;
    // A Netpbm file named .bmp goes to the portable map class.
    const QString ppm = Put("netpbm.bmp", QByteArray("P6\n2 2\n255\n") + QByteArray(12, '\x7f'));
    EXPECT_EQ(LoadError(picture, ppm), "");
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->ClassName(), "TPPMGraphic");
    // Ten bytes are too few for the content check, so the extension decides.
    const QString shortPpm = Put("short.bmp", QByteArray("P6\n1 1\n255"));
    // The text is ten bytes, one fewer than the Netpbm check needs, so the BMP reader chosen by
    // the extension reports the failure.
    EXPECT_EQ(LoadError(picture, shortPpm), "Cannot load image. Invalid or unexpected BMP image format.");
    // Dr. Halo files are never claimed by content.
    EXPECT_EQ(LoadError(picture, Put("halo.xyz", QByteArray(64, '\1'))), "Unknown picture file extension (.xyz)");
    // A name with no dot reports "." as its extension.
    EXPECT_EQ(LoadError(picture, Put("noextension", QByteArray(64, '\1'))), "Unknown picture file extension (.)");
}

TEST_F(PictureLoading, FailedLoadKeepsThePreviousGraphic)
{
    TPictureEx picture;
    ASSERT_EQ(LoadError(picture, Put("good.bmp", SmallBitmapFile(4, 4))), "");
    const TGraphic* before = picture.Graphic();
    int changes = 0;
    // The handler is attached after the good load, so any count here comes only from the failing
    // loads.
    picture.SetOnChange([&](TPicture&) { ++changes; });

    // Covers bad contents, an empty file, a missing path, a .pcd file of filler bytes and a
    // directory; each must throw and leave the same graphic object.
    const QStringList failures = {
        Put("bad.bmp", QByteArray("BM garbage")),
        Put("empty.bmp", QByteArray()),
        dir_ + QStringLiteral("/missing.bmp"),
        Put("later.pcd", QByteArray(100, '\xff')),
        dir_,  // a directory
    };
    for (const QString& path : failures) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_NE(LoadError(picture, path), "");
        EXPECT_EQ(picture.Graphic(), before);
    }
    EXPECT_EQ(changes, 0);
}


TEST_F(PictureLoading, ContentBeatsAWrongExtension)
{
    // Files written by independent tools, each named with the extension of another format.
    const QByteArray ppm = ColourfulPpm(9, 7);
    // The GIF comes from the picture cut to 16 colours by pnmquant and then converted by ppmtogif.
    const QByteArray gif = RunTool(QStringLiteral("ppmtogif"), {}, RunTool(QStringLiteral("pnmquant"), {"16"}, ppm));
    const struct {
        const char* name;
        QByteArray bytes;
        const FormatDescriptor& format;
    } cases[] = {
        {"photo.png", RunTool(QStringLiteral("cjpeg"), {}, ppm), JpegFormat()},
        {"photo.jpg", RunTool(QStringLiteral("pnmtopng"), {}, ppm), PngFormat()},
        {"photo.bmp", RunTool(QStringLiteral("pnmtotiff"), {}, ppm), TiffFormat()},
        {"photo.tif", gif, GifFormat()},
        {"photo.gif", SmallBitmapFile(9, 7), BitmapFormat()},
        {"photo.xyz", RunTool(QStringLiteral("cjpeg"), {}, ppm), JpegFormat()},  // no reader for the extension
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPictureEx picture;
        ASSERT_EQ(LoadError(picture, Put(QString::fromLatin1(c.name), c.bytes)), "");
        ASSERT_NE(picture.Graphic(), nullptr);
        // Compares reader class addresses, so the graphic must come from that format's own reader;
        // the 9 by 7 size shows it decoded the picture.
        EXPECT_EQ(&picture.Graphic()->Class(), &c.format.readerClass);
        EXPECT_EQ(picture.Width(), 9);
        EXPECT_EQ(picture.Height(), 7);
    }
}

TEST_F(PictureLoading, AFileNoReaderKnowsKeepsTheExtensionsError)
{
    TPictureEx picture;
    ASSERT_EQ(LoadError(picture, Put("good.bmp", SmallBitmapFile(4, 4))), "");
    const TGraphic* before = picture.Graphic();
    // A damaged PNG under its own name: its signature names the reader that refused it, nobody else.
    const QString damaged = Put("damaged.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, '\x55'));
    // A PNG signature cut short under another name: the PNG reader is tried, and its refusal does not count.
    const QString cut = Put("cut.bmp", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, '\x55'));
    EXPECT_NE(LoadError(picture, damaged), "");
    // The error is the BMP reader's, chosen by the extension, and not the PNG reader's that the
    // signature tried.
    EXPECT_EQ(LoadError(picture, cut), "Cannot load image. Invalid or unexpected BMP image format.");
    // Neither failure replaces the graphic loaded first.
    EXPECT_EQ(picture.Graphic(), before);
}
