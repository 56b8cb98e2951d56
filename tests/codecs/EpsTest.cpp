// Encapsulated PostScript with a TIFF preview, built here from TIFFs that ImageMagick and tiffcp
// write and a small PostScript part: the preview read as the TIFF reader reads the TIFF alone.

#include "codecs/EpsGraphic.h"
#include "codecs/Formats.h"
#include "codecs/TiffGraphic.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// The message for faults in the EPS header itself.
const QString kEpsError = QStringLiteral("Cannot load image. Invalid or unexpected EPS image format.");
// The TIFF reader's message, given for faults once the header is accepted and the preview is being
// read.
const QString kTifError = QStringLiteral("Cannot load image. Invalid or unexpected TIF image format.");

// The PostScript part of every built file; with no padding the TIFF starts right after it, at 30
// plus its size.
const QByteArray kPostScript =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 23 17\n%%EndComments\n"
    "newpath 0 0 moveto 23 17 lineto stroke\nshowpage\n%%EOF\n";

// The 30-byte binary header, then the PostScript, then the TIFF at tiffOffset (the PostScript padded
// with blanks up to there when it is shorter).
QByteArray Eps(const QByteArray& tiff, uint32_t tiffOffset = 1000)
{
    // The DOS EPS binary header follows these four magic bytes: six little-endian 32-bit words and
    // a 16-bit checksum. They hold the PostScript offset and length at 4 and 8, a metafile
    // preview's offset and length at 12 and 16 (zero here), and the TIFF offset and length at 20
    // and 24. The checksum at 28 is 0xFFFF here and ends the header at 30.
    QByteArray out("\xC5\xD0\xD3\xC6", 4);
    QByteArray ps = kPostScript;
    // Padding goes into the PostScript and its length field, so the TIFF lands exactly at
    // tiffOffset. When tiffOffset is at or below 30 plus the PostScript's size, nothing is padded
    // and the TIFF simply follows the PostScript, whatever the offset field says.
    if (30 + ps.size() < qsizetype(tiffOffset))
        ps.append(QByteArray(qsizetype(tiffOffset) - 30 - ps.size(), ' '));
    PutU32LE(out, 30);
    PutU32LE(out, uint32_t(ps.size()));
    PutU32LE(out, 0);
    PutU32LE(out, 0);
    PutU32LE(out, tiffOffset);
    PutU32LE(out, uint32_t(tiff.size()));
    PutU16LE(out, 0xFFFF);
    return out + ps + tiff;
}

// ImageMagick reads the colourful PPM from standard input and writes a TIFF to standard output,
// with the given options between the two.
QByteArray ConvertedTiff(const QStringList& options)
{
    return RunTool(QStringLiteral("convert"), QStringList{QStringLiteral("ppm:-")} << options << QStringLiteral("tif:-"), ColourfulPpm());
}

}  // namespace

TEST(EpsPreview, ShowsTheTiffPreviewAsTheTiffReaderReadsIt)
{
    const QString dir = CodecDir(QStringLiteral("eps"));
    const QString plain = dir + QStringLiteral("/plain.tif");
    WriteFile(plain, ConvertedTiff({}));
    const QString zipped = dir + QStringLiteral("/zipped.tif");
    // tiffcp recompresses the plain file with deflate at 3 rows per strip, so the preview is split
    // into several compressed strips.
    RunTool(QStringLiteral("tiffcp"), {QStringLiteral("-c"), QStringLiteral("zip"), QStringLiteral("-r"), QStringLiteral("3"), plain, zipped});

    const struct {
        const char* name;
        QByteArray tiff;
    } cases[] = {
        {"true colour", ReadFile(plain)},
        {"tiffcp deflate strips", ReadFile(zipped)},
        {"palette", ConvertedTiff({QStringLiteral("-type"), QStringLiteral("palette")})},
        {"grey, big-endian", ConvertedTiff({QStringLiteral("-colorspace"), QStringLiteral("gray"), QStringLiteral("-endian"), QStringLiteral("MSB")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The TIFF reader's result on the bare TIFF is the reference each EPS load must equal.
        const auto tiff = LoadGraphic<TTiffGraphic>(c.tiff);
        // The TIFF is placed once padded to 1000 and once right after the PostScript, so the
        // reader has to seek to the header's offset rather than assume either place.
        for (uint32_t offset : {1000u, uint32_t(30 + kPostScript.size())}) {
            const auto eps = LoadGraphic<TEPSGraphic>(Eps(c.tiff, offset));
            EXPECT_EQ(eps->PixelFormat(), tiff->PixelFormat());
            EXPECT_TRUE(eps->Bitmap() == tiff->Bitmap()) << "offset " << offset;
        }
    }
}

TEST(EpsPreview, RefusesFilesWithoutAReadablePreview)
{
    const QByteArray tiff = ConvertedTiff({});
    const QByteArray good = Eps(tiff);
    // The first three cases break the header and bring the EPS message. The rest point at bytes
    // that are no readable TIFF: bytes 20 to 23 set to 0x1e, that is 30, the start of the
    // PostScript; a huge little-endian offset; or a file cut at 1040, leaving 40 bytes of the
    // TIFF.
    const struct {
        const char* name;
        QByteArray data;
        QString message;
    } cases[] = {
        {"PostScript only", kPostScript, kEpsError},
        {"header cut short", good.left(29), kEpsError},
        {"wrong magic", QByteArray("\xC5\xD0\xD3\xC7", 4) + good.mid(4), kEpsError},
        {"no TIFF preview (offset 0)", Eps(QByteArray(), 0), kTifError},
        {"offset at the PostScript", QByteArray(good).replace(20, 4, QByteArray("\x1e\x00\x00\x00", 4)), kTifError},
        {"offset past the end", QByteArray(good).replace(20, 4, QByteArray("\x00\x00\x00\x7f", 4)), kTifError},
        {"preview cut short", good.left(1000 + 40), kTifError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadGraphicError<TEPSGraphic>(c.data), c.message);
    }
}

TEST(EpsPreview, LoadsThroughTheFormatTableAndSavesAPlainTiff)
{
    // Registration lets LoadFromFile choose the reader by the .eps extension.
    RegisterFormats();
    const QByteArray tiff = ConvertedTiff({});
    const QString path = CodecDir(QStringLiteral("eps")) + QStringLiteral("/drawing.eps");
    WriteFile(path, Eps(tiff));
    TPictureEx picture;
    picture.LoadFromFile(path);
    ASSERT_EQ(picture.Graphic()->ClassName(), "TEPSGraphic");
    const auto& eps = static_cast<const TEPSGraphic&>(*picture.Graphic());
    // 23 x 17 is also the %%BoundingBox of kPostScript.
    EXPECT_EQ(eps.Width(), 23);
    EXPECT_EQ(eps.Height(), 17);
    // Saving gives a plain TIFF. The start is checked against the little-endian "II*" or
    // big-endian "MM" byte-order mark, and the file reloads to the same bitmap.
    const QByteArray saved = SaveCodec(eps);
    ASSERT_TRUE(saved.startsWith("II*") || saved.startsWith("MM"));
    EXPECT_TRUE(LoadGraphic<TTiffGraphic>(saved)->Bitmap() == eps.Bitmap());
}
