// UFO pictures: JPEG streams whose first ten bytes were replaced, read as the JPEG reader reads the
// stream with its JFIF head back in place.

#include "codecs/Formats.h"
#include "codecs/JpegGraphic.h"
#include "codecs/UfoImage.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "platform/Errors.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

const QString kUfoError = QStringLiteral("Cannot load image. Invalid or unexpected UFO image format.");
const QString kJpgError = QStringLiteral("Cannot load image. Invalid or unexpected JPG image format.");

// JPEG of ColourfulPpm made by convert, which reads the PPM from standard input and writes the
// JPEG to standard output.
QByteArray Jpeg(const QStringList& options = {})
{
    return RunTool(QStringLiteral("convert"), QStringList{QStringLiteral("ppm:-")} << options << QStringLiteral("jpg:-"), ColourfulPpm());
}

}  // namespace

TEST(Ufo, ReadsTheJpegUnderAReplacedHead)
{
    const struct {
        const char* name;
        QByteArray jpeg;
    } sources[] = {
        {"colour", Jpeg()},
        {"grey", Jpeg({QStringLiteral("-colorspace"), QStringLiteral("gray")})},
        {"progressive", Jpeg({QStringLiteral("-interlace"), QStringLiteral("plane")})},
    };
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        // The fixture must begin with the ten-byte JFIF head that a UFO file replaces.
        ASSERT_TRUE(s.jpeg.startsWith(QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)));
        const auto jpeg = LoadGraphic<TJpegGraphic>(s.jpeg);
        // A text head, ten zero bytes and the original head must all decode to the same pixel
        // format and bitmap as the untouched JPEG, so the first ten bytes are never read as image
        // data.
        for (const QByteArray& head : {QByteArray("UFO.IMAGE!"), QByteArray(10, '\0'), s.jpeg.left(10)}) {
            const auto ufo = LoadGraphic<TUFOImage>(head + s.jpeg.mid(10));
            EXPECT_EQ(ufo->PixelFormat(), jpeg->PixelFormat());
            EXPECT_TRUE(ufo->Bitmap() == jpeg->Bitmap()) << head.toStdString();
        }
    }
}

TEST(Ufo, RefusesShortFilesAndLeavesOtherErrorsToTheJpegReader)
{
    const QByteArray jpeg = Jpeg();
    // Input under ten bytes is refused as UFO; from ten bytes on, the data go to the JPEG reader,
    // whose message then appears, even for a head with nothing after it.
    const struct {
        const char* name;
        QByteArray data;
        QString message;
    } cases[] = {
        {"empty", QByteArray(), kUfoError},
        {"nine bytes", jpeg.left(9), kUfoError},
        {"head only", jpeg.left(10), kJpgError},
        {"no JPEG after the head", QByteArray(500, 'u'), kJpgError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadGraphicError<TUFOImage>(c.data), c.message);
    }
}

TEST(Ufo, LoadsThroughTheFormatTable)
{
    RegisterFormats();
    const QString path = CodecDir(QStringLiteral("ufo")) + QStringLiteral("/photo.ufo");
    // A ten-character text head takes the place of the JPEG's first ten bytes, and the file is
    // opened by its .ufo name through the format table.
    WriteFile(path, "GESUFO 1.0" + Jpeg().mid(10));
    TPictureEx picture;
    picture.LoadFromFile(path);
    ASSERT_EQ(picture.Graphic()->ClassName(), "TUFOImage");
    EXPECT_EQ(picture.Graphic()->Width(), 23);
}
