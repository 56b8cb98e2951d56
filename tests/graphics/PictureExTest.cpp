#include "codecs/Formats.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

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

    QString Put(const QString& name, const QByteArray& data)
    {
        const QString path = dir_ + u'/' + name;
        WriteFile(path, data);
        return path;
    }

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
    EXPECT_EQ(LoadError(picture, shortPpm), "Cannot load image. Invalid or unexpected BMP image format.");
    // Dr. Halo files are never claimed by content.
    EXPECT_EQ(LoadError(picture, Put("halo.xyz", QByteArray(64, '\1'))), "Unknown picture file extension (.xyz)");
    EXPECT_EQ(LoadError(picture, Put("noextension", QByteArray(64, '\1'))), "Unknown picture file extension (.)");
}

TEST_F(PictureLoading, FailedLoadKeepsThePreviousGraphic)
{
    TPictureEx picture;
    ASSERT_EQ(LoadError(picture, Put("good.bmp", SmallBitmapFile(4, 4))), "");
    const TGraphic* before = picture.Graphic();
    int changes = 0;
    picture.SetOnChange([&](TPicture&) { ++changes; });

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

