// Photographs as the readers hand them over: turned upright by their orientation tag and converted
// from their embedded colour profile to sRGB, each as the settings allow, against the pictures
// ImageMagick and lcms2's converters make of the same files (tests/fixtures/photo/make-fixtures.sh).
#include "codecs/JpegGraphic.h"
#include "codecs/PngGraphic.h"
#include "codecs/PsdGraphic.h"
#include "codecs/TiffGraphic.h"
#include "codecs/modern/AvifGraphic.h"
#include "codecs/modern/HeifGraphic.h"
#include "codecs/modern/JxlGraphic.h"
#include "codecs/modern/WebpGraphic.h"
#include "graphics/Services.h"
#include "photo/Orientation.h"

#include "support/GraphicTestSupport.h"

#include <QDir>

using namespace vantoric;
using namespace vantoric::test;

namespace {

QString Photo(const QString& name)
{
    return FixturePath(QStringLiteral("photo/") + name);
}

QImage Expected(const QString& name)
{
    QImage image(Photo(name));
    EXPECT_FALSE(image.isNull()) << name.toStdString();
    return image.convertToFormat(QImage::Format_ARGB32);
}

template <class T>
QImage Read(const QString& name, bool autoOrient = true, bool colorManage = true)
{
    THeadlessServices services;
    services.AutoOrient = autoOrient;
    services.ColorManage = colorManage;
    const TInstallServices installed(services);
    return PixelsOf(*LoadGraphicFile<T>(Photo(name)));
}

}  // namespace

TEST(PhotoOrientation, JpegOfEachOrientationReadsAsImageMagickShowsIt)
{
    for (int n = 1; n <= 8; ++n) {
        const QString name = QStringLiteral("orient-%1").arg(n);
        EXPECT_TRUE(SamePixels(Expected(name + "-upright.png"), Read<TJpegGraphic>(name + ".jpg"))) << n;
    }
}

TEST(PhotoOrientation, PngExifChunkAndTiffTagTurnToo)
{
    EXPECT_TRUE(SamePixels(Expected("orient-6-png-upright.png"), Read<TPngGraphic>("orient-6.png")));
    // The PNG and TIFF files hold the same pixels: ImageMagick's upright TIFF is the reference of both.
    for (int n = 1; n <= 8; ++n) {
        const QString name = QStringLiteral("orient-%1").arg(n);
        const QImage expected = Expected(name + "-tif-upright.png");
        EXPECT_TRUE(SamePixels(expected, Read<TTiffGraphic>(name + ".tif"))) << n;
        EXPECT_TRUE(SamePixels(expected, Read<TPngGraphic>(name + ".png"))) << n;
    }
}

TEST(PhotoOrientation, SettingOffReadsThePictureAsStored)
{
    const QImage stored = Read<TJpegGraphic>("orient-1.jpg");
    for (int n = 2; n <= 8; ++n)
        EXPECT_TRUE(SamePixels(stored, Read<TJpegGraphic>(QStringLiteral("orient-%1.jpg").arg(n), false))) << n;
}

TEST(PhotoOrientation, QuarterTurnSwapsTheResolutionAndKeepsTheMetadata)
{
    QByteArray jpeg = ReadFile(Photo("orient-6.jpg"));
    // JFIF density 72 x 144 dots per inch (the APP0 segment that follows the SOI marker).
    ASSERT_EQ(jpeg.mid(6, 4), QByteArray("JFIF"));
    jpeg[13] = 1;
    jpeg[14] = 0, jpeg[15] = 72;
    jpeg[16] = 0, jpeg[17] = char(144);
    const auto g = LoadGraphic<TJpegGraphic>(jpeg);
    EXPECT_EQ(g->Width(), 16);
    EXPECT_EQ(g->Height(), 24);
    EXPECT_EQ(g->XDpi(), 144);
    EXPECT_EQ(g->YDpi(), 72);
    EXPECT_EQ(ExifOrientation(g->PhotoMetadata().exif), 6);
}

TEST(PhotoColour, EmbeddedProfilesConvertToSrgbAsLcmsConvertersDo)
{
    struct Case {
        const char* file;
        const char* expected;
        QImage (*read)(const QString&, bool, bool);
    };
    const Case cases[] = {
        {"icc-wide.png", "icc-wide-srgb.png", &Read<TPngGraphic>},
        {"icc-romm.tif", "icc-romm-srgb.png", &Read<TTiffGraphic>},
        {"icc-wide.jpg", "icc-wide-jpg-srgb.png", &Read<TJpegGraphic>},
        {"icc-romm.jpg", "icc-romm-jpg-srgb.png", &Read<TJpegGraphic>},
        {"icc-wide.psd", "icc-wide-srgb.png", &Read<TPSDGraphic>},
        {"icc-wide.webp", "icc-wide-srgb.png", &Read<TWebPGraphic>},
        {"icc-wide.avif", "icc-wide-srgb.png", &Read<TAVIFGraphic>},
        {"icc-wide.jxl", "icc-wide-srgb.png", &Read<TJXLGraphic>},
        {"icc-wide.heic", "icc-wide-heic-srgb.png", &Read<THEIFGraphic>},
    };
    for (const Case& c : cases) {
        const QImage expected = Expected(QString::fromLatin1(c.expected));
        EXPECT_TRUE(SamePixels(expected, c.read(QString::fromLatin1(c.file), true, true), 2)) << c.file;
        // Without the conversion the wide-gamut colours are far off: the comparison above means something.
        EXPECT_FALSE(SamePixels(expected, c.read(QString::fromLatin1(c.file), true, false), 2)) << c.file;
    }
}

TEST(PhotoColour, PngGammaAndChromaticityWithoutProfileAreLeftAlone)
{
    // orient-6.png carries gAMA and cHRM (ImageMagick writes both) and no iCCP.
    EXPECT_TRUE(SamePixels(Read<TPngGraphic>("orient-6.png", false, false), Read<TPngGraphic>("orient-6.png", false, true)));
}
