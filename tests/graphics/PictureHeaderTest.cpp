/*
 * Checks that ReadPictureHeader reports what a full TPictureEx load reports for the same file:
 * class name, width, height, pixel format, page count and frame count. It also checks that on a
 * broken file it fails with the same error text. ImageMagick's convert makes the test files from a
 * 37 by 21 Netpbm source written in SetUp, in variants chosen to differ in class, pixel format,
 * pages or frames. Both results are turned into one line of text, so a mismatch shows every field
 * at once.
 */
#include "codecs/Formats.h"
#include "graphics/PictureEx.h"
#include "graphics/PictureHeader.h"
#include "platform/Errors.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// What a full load reports, as the header path must report it.
TPictureHeader FromFullLoad(const QString& path)
{
    // Any load failure leaves this function as the thrown Error, which the refusal test compares
    // as text.
    TPictureEx picture;
    picture.LoadFromFile(path);
    const TGraphic& g = *picture.Graphic();
    return {g.ClassName(), g.Width(), g.Height(), g.ReportedPixelFormat(), g.PageCount(), g.FrameCount()};
}

QString Text(const TPictureHeader& h)
{
    // Puts all six fields into one string, so a single EXPECT_EQ compares them all and prints them
    // all on failure.
    return QStringLiteral("%1 %2x%3 format %4 pages %5 frames %6")
        .arg(h.className).arg(h.width).arg(h.height).arg(h.pixelFormat).arg(h.pages).arg(h.frames);
}

// Returns the message of a thrown Error, or the fixed text "(no error)" when f returns normally;
// other exception types pass through.
QString ErrorText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

class PictureHeaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The source is rewritten in each test's SetUp, so every converted file derives from the
        // same 37 by 21 picture.
        RegisterFormats();
        dir_ = CodecDir(QStringLiteral("picture-header"));
        source_ = dir_ + QStringLiteral("/source.ppm");
        WriteFile(source_, ColourfulPpm(37, 21));
    }

    // The source picture converted by ImageMagick with args into name; a last argument ending in a
    // colon ("PNG8:") is the output's format prefix.
    QString Make(const QString& name, QStringList args)
    {
        const QString path = dir_ + u'/' + name;
        // A trailing prefix argument is taken out of args so that it is joined to the output path
        // rather than passed on its own. For example, {"-colors", "100", "PNG8:"} runs convert
        // source -colors 100 PNG8:path.
        const QString prefix = !args.isEmpty() && args.last().endsWith(u':') ? args.takeLast() : QString();
        RunTool(QStringLiteral("convert"), QStringList{source_} + args + QStringList{prefix + path});
        return path;
    }

    QString dir_, source_;
};

}  // namespace

// Each variant that gives a different class, pixel format, page or frame count.
TEST_F(PictureHeaders, TellWhatTheFullLoadTells)
{
    // Two inputs, the source and its first frame, give a two-page LZW TIFF.
    const QString two = dir_ + QStringLiteral("/two.tif");
    RunTool(QStringLiteral("convert"), {source_, source_ + QStringLiteral("[0]"), QStringLiteral("-compress"),
                                        QStringLiteral("lzw"), two});
    // Three source inputs with a delay give a three-frame animated GIF.
    const QString animated = dir_ + QStringLiteral("/animated.gif");
    RunTool(QStringLiteral("convert"), {QStringLiteral("-delay"), QStringLiteral("10"), source_,
                                        QStringLiteral("-negate"), source_, QStringLiteral("-flip"), source_, animated});
    const QString files[] = {
        Make(QStringLiteral("rgb.jpg"), {}),
        Make(QStringLiteral("grey.jpg"), {QStringLiteral("-colorspace"), QStringLiteral("Gray")}),
        Make(QStringLiteral("progressive.jpg"), {QStringLiteral("-interlace"), QStringLiteral("JPEG")}),
        Make(QStringLiteral("rgb.png"), {QStringLiteral("PNG24:")}),
        Make(QStringLiteral("alpha.png"), {QStringLiteral("-alpha"), QStringLiteral("set"), QStringLiteral("PNG32:")}),
        Make(QStringLiteral("palette.png"), {QStringLiteral("-colors"), QStringLiteral("100"), QStringLiteral("PNG8:")}),
        Make(QStringLiteral("palette4.png"), {QStringLiteral("-colors"), QStringLiteral("12"), QStringLiteral("-define"),
                                              QStringLiteral("png:bit-depth=4"), QStringLiteral("PNG8:")}),
        Make(QStringLiteral("grey16.png"), {QStringLiteral("-colorspace"), QStringLiteral("Gray"), QStringLiteral("-depth"),
                                            QStringLiteral("16")}),
        Make(QStringLiteral("grey2.png"), {QStringLiteral("-colorspace"), QStringLiteral("Gray"), QStringLiteral("-depth"),
                                           QStringLiteral("2")}),
        Make(QStringLiteral("mono.png"), {QStringLiteral("-monochrome")}),
        Make(QStringLiteral("interlaced.png"), {QStringLiteral("-interlace"), QStringLiteral("PNG")}),
        Make(QStringLiteral("rgb.tif"), {QStringLiteral("-compress"), QStringLiteral("none")}),
        Make(QStringLiteral("grey.tif"), {QStringLiteral("-colorspace"), QStringLiteral("Gray")}),
        Make(QStringLiteral("mono.tif"), {QStringLiteral("-monochrome"), QStringLiteral("-compress"), QStringLiteral("Group4")}),
        Make(QStringLiteral("palette.tif"), {QStringLiteral("-colors"), QStringLiteral("16"), QStringLiteral("-type"),
                                             QStringLiteral("Palette")}),
        Make(QStringLiteral("cmyk.tif"), {QStringLiteral("-colorspace"), QStringLiteral("CMYK")}),
        Make(QStringLiteral("alpha.tif"), {QStringLiteral("-alpha"), QStringLiteral("set")}),
        two,
        Make(QStringLiteral("still.gif"), {}),
        animated,
        Make(QStringLiteral("rgb.bmp"), {QStringLiteral("BMP3:")}),
        Make(QStringLiteral("palette.bmp"), {QStringLiteral("-colors"), QStringLiteral("60"), QStringLiteral("-type"),
                                             QStringLiteral("Palette"), QStringLiteral("BMP3:")}),
        Make(QStringLiteral("rle.bmp"), {QStringLiteral("-colors"), QStringLiteral("60"), QStringLiteral("-type"),
                                         QStringLiteral("Palette"), QStringLiteral("-compress"), QStringLiteral("RLE"),
                                         QStringLiteral("BMP3:")}),
        Make(QStringLiteral("alpha.bmp"), {QStringLiteral("-alpha"), QStringLiteral("set"), QStringLiteral("BMP:")}),
        Make(QStringLiteral("rgb565.bmp"), {QStringLiteral("-define"), QStringLiteral("bmp:subtype=RGB565"),
                                            QStringLiteral("BMP:")}),
    };
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // The header path and the full load must agree field for field.
        EXPECT_EQ(Text(ReadPictureHeader(file)), Text(FromFullLoad(file)));
    }
    // The pages of a multi-page file and the frames of an animation are counted, not assumed.
    EXPECT_EQ(ReadPictureHeader(two).pages, 2);
    EXPECT_EQ(ReadPictureHeader(animated).frames, 3);
}

// A broken header is refused with the error the full load gives; a format without a header reader
// (here PCX) is loaded whole and reports the same.
TEST_F(PictureHeaders, RefuseWhatTheFullLoadRefuses)
{
    // Whole files in each format, whose prefixes make the cut cases below.
    const QByteArray jpeg = ReadFile(Make(QStringLiteral("whole.jpg"), {}));
    const QByteArray png = ReadFile(Make(QStringLiteral("whole.png"), {}));
    const QByteArray tif = ReadFile(Make(QStringLiteral("whole.tif"), {}));
    const QByteArray gif = ReadFile(Make(QStringLiteral("whole.gif"), {}));
    const QByteArray bmp = ReadFile(Make(QStringLiteral("whole.bmp"), {QStringLiteral("BMP3:")}));
    // Each case is an empty, cut or foreign file under an extension the header path handles; the
    // GIF made of the first 13 bytes and a terminator has no frame.
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"empty.jpg", {}},
        {"header-cut.jpg", jpeg.left(40)},
        {"not.jpg", QByteArray("not a picture at all")},
        {"signature.png", png.left(6)},
        {"header-cut.png", png.left(20)},
        {"not.png", QByteArray(100, 'x')},
        {"header-cut.tif", tif.left(10)},
        {"garbage.gif", QByteArray("GIF89a") + QByteArray(3, '\0')},
        {"no-frame.gif", gif.left(13) + QByteArray(1, ';')},
        {"header-cut.bmp", bmp.left(20)},
        {"no-row.bmp", bmp.left(54 + 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir_ + u'/' + QString::fromLatin1(c.name);
        WriteFile(path, c.data);
        // The full load must fail first, since otherwise both sides could give "(no error)" and
        // the comparison would pass without testing a refusal.
        const QString full = ErrorText([&] { FromFullLoad(path); });
        EXPECT_NE(full, QStringLiteral("(no error)"));
        EXPECT_EQ(ErrorText([&] { ReadPictureHeader(path); }), full);
    }
    // PCX has no header reader, so ReadPictureHeader loads this file whole and must still report
    // the same fields.
    const QString pcx = Make(QStringLiteral("whole.pcx"), {});
    EXPECT_EQ(Text(ReadPictureHeader(pcx)), Text(FromFullLoad(pcx)));
    // A bitmap cut in its rows loads as a damaged picture: its header tells the same.
    const QString cut = dir_ + QStringLiteral("/rows-missing.bmp");
    // Half of the file keeps the header but loses rows.
    WriteFile(cut, bmp.left(bmp.size() / 2));
    EXPECT_EQ(Text(ReadPictureHeader(cut)), Text(FromFullLoad(cut)));
}
