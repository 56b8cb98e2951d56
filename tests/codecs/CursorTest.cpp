// Cursor files: those ImageMagick writes read as ImageMagick reads them, drawn onto white; the
// masks of hand-made cursors; damaged files refused with the CUR format error.

#include "codecs/CursorGraphic.h"
#include "codecs/Formats.h"
#include "codecs/IconGraphic.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

#include "codecs/CursorTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Every refused cursor gives this message. A picture loading through the format table reports the
// same one.
const QString kCurError = QStringLiteral("Cannot load image. Invalid or unexpected CUR image format.");

// The shared directory for the cursor, PNG and text files these tests write.
QString Dir()
{
    return CodecDir(QStringLiteral("cur"));
}

// A transparent canvas with an opaque red rectangle and a partly transparent circle. This gives
// each cursor opaque, partly transparent and fully transparent pixels.
QStringList Shapes(const QString& size)
{
    return {QStringLiteral("-size"), size, QStringLiteral("xc:none"), QStringLiteral("-fill"), QStringLiteral("red"),
            QStringLiteral("-draw"), QStringLiteral("rectangle 2,3 12,20"), QStringLiteral("-fill"),
            QStringLiteral("#0040ff80"), QStringLiteral("-draw"), QStringLiteral("circle 20,20 27,26")};
}

}  // namespace

TEST(Cursor, ReadsImageMagickCursorsDrawnOntoWhite)
{
    struct Case {
        const char* name;
        QStringList source;
        int type;
    };
    const QStringList gradient{QStringLiteral("-size"), QStringLiteral("32x32"), QStringLiteral("gradient:yellow-navy")};
    // Alpha is turned off and the image is cut to five colours, then black is made the only
    // transparent colour. This is the case named palette.
    const QStringList fewColours = QStringList(Shapes(QStringLiteral("32x32")))
                                   << QStringLiteral("-alpha") << QStringLiteral("off") << QStringLiteral("-colors")
                                   << QStringLiteral("5") << QStringLiteral("-transparent") << QStringLiteral("black");
    const Case cases[] = {
        {"alpha", Shapes(QStringLiteral("32x32")), 2},
        {"icon-type", Shapes(QStringLiteral("32x32")), 1},
        {"opaque", gradient, 2},
        {"palette", fewColours, 2},
        {"small", Shapes(QStringLiteral("16x16")), 2},
        {"large", Shapes(QStringLiteral("40x48")), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Dir() + u'/' + QLatin1String(c.name) + QStringLiteral(".cur");
        const QByteArray data = ImageMagickCursor(path, c.source, c.type);
        // The reference is ImageMagick's own decoding, blended onto white and sampled
        // nearest-neighbour to 32 x 32. The reader gives a 32 x 32 picture even for the 16 x 16
        // and 40 x 48 sources.
        const QImage theirs = Sampled(OnWhite(DecodeWithImageMagick(path)), 32, 32);

        const auto cursor = LoadGraphic<TCursorGraphic>(data);
        EXPECT_FALSE(cursor->Empty());
        // The result is a 24-bit raster. Transparency has already been settled against white
        // instead of kept as alpha.
        EXPECT_EQ(cursor->Bitmap().BitCount(), 24);
        EXPECT_TRUE(SamePixels(theirs, ImageOf(cursor->Bitmap()), 1));
    }
}

TEST(Cursor, TakesTheImageMadeForA32PixelCursor)
{
    const QString dir = Dir();
    const QString sizes[] = {QStringLiteral("16x16"), QStringLiteral("32x32"), QStringLiteral("48x48")};
    const QString colours[] = {QStringLiteral("red"), QStringLiteral("lime"), QStringLiteral("blue")};
    QStringList args;
    for (int i = 0; i < 3; ++i) {
        const QString png = dir + QStringLiteral("/entry%1.png").arg(i);
        RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), sizes[i], QStringLiteral("xc:") + colours[i], png});
        args << png;
    }
    const QString path = dir + QStringLiteral("/sizes.cur");
    const auto cursor = LoadGraphic<TCursorGraphic>(ImageMagickCursor(path, args));
    // The entries are 16, 32 and 48 pixels square in red, lime and blue. The reader must take the
    // 32 pixel one, which ImageMagick decodes as entry [1]. A lime pixel at (31, 31) confirms it.
    EXPECT_TRUE(SamePixels(OnWhite(DecodeWithImageMagick(path + QStringLiteral("[1]"))), ImageOf(cursor->Bitmap())));
    EXPECT_EQ(cursor->Bitmap().Pixel(31, 31), qRgb(0, 255, 0));
}

TEST(Cursor, MasksDecideWhatShowsOnWhite)
{
    // Columns of four pixels each: AND bit and XOR colour, and what the screen shows on white.
    struct Band {
        MaskedPixel pixel;
        QRgb shown;
    };
    // On white the screen shows (white AND mask) XOR colour. Mask 1 with colour (200, 30, 60)
    // gives 255 XOR each channel, which is (55, 225, 195).
    const Band bands[] = {
        {{false, qRgb(0, 0, 0)}, qRgb(0, 0, 0)},
        {{false, qRgb(255, 255, 255)}, qRgb(255, 255, 255)},
        {{true, qRgb(0, 0, 0)}, qRgb(255, 255, 255)},        // transparent
        {{true, qRgb(255, 255, 255)}, qRgb(0, 0, 0)},        // inverting
        {{false, qRgb(200, 30, 60)}, qRgb(200, 30, 60)},
        {{true, qRgb(200, 30, 60)}, qRgb(55, 225, 195)},     // inverts the white under it
    };
    for (int bitCount : {1, 4, 8, 24}) {
        SCOPED_TRACE(bitCount);
        // The palette holds the colours in order of first use, and at one bit only two fit. Those
        // are black and white from the first four bands. std::min repeats the last band across the
        // remaining columns.
        const int bandCount = bitCount == 1 ? 4 : 6;  // two colours only at one bit
        const QByteArray file = CraftedCursor(32, 32, bitCount, [&](int x, int) { return bands[std::min(x / 4, bandCount - 1)].pixel; });
        const auto cursor = LoadGraphic<TCursorGraphic>(file);
        // Column band * 4 + 1 is inside each band. Rows 0, 17 and 31 check top, middle and bottom,
        // since the rows are stored bottom-up.
        for (int band = 0; band < bandCount; ++band)
            for (int y : {0, 17, 31})
                EXPECT_EQ(cursor->Bitmap().Pixel(band * 4 + 1, y), bands[band].shown) << "band " << band << " row " << y;
    }
}

TEST(Cursor, RefusesWhatIsNoCursor)
{
    // The base for every patch is a sound 32 x 32, 4-bit cursor. The patch offsets follow the file
    // layout: type at 2, count at 4, and in the directory entry the image size at 14 and its
    // offset at 18.
    const QByteArray good = CraftedCursor(32, 32, 4, [](int x, int y) { return MaskedPixel{(x + y) % 3 == 0, qRgb(x * 8, y * 8, 0)}; });
    auto patched = [&good](int offset, QByteArray bytes) {
        QByteArray out = good;
        out.replace(offset, bytes.size(), bytes);
        return out;
    };
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"text", QByteArray("This is not a cursor, just some text that goes on for a while.\r\n")},
        {"empty", QByteArray()},
        {"header only", good.left(6)},
        {"type 3", patched(2, QByteArray("\x03\x00", 2))},
        {"no images", patched(4, QByteArray("\x00\x00", 2))},
        {"directory past the end", patched(4, QByteArray("\xff\xff", 2))},
        {"offset past the end", patched(18, QByteArray("\x00\x10\x00\x00", 4))},
        {"directory cut short", good.left(good.size() - 40)},
        {"mask cut off", [&good] {
             // Forty bytes are dropped from the end, which is inside the mask, and the directory's
             // size is rewritten to match what is left. The file agrees with itself but the mask
             // is short.
             QByteArray d = good.left(good.size() - 40);
             QByteArray bytes;
             PutU32LE(bytes, uint32_t(d.size() - 22));
             return d.replace(14, 4, bytes);
         }()},
        {"image header cut off", patched(14, QByteArray("\x10\x00\x00\x00", 4)).left(22 + 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadGraphicError<TCursorGraphic>(c.data), kCurError);
    }
    // A size past the pixel limit is refused before anything is allocated.
    const QString huge = LoadGraphicError<TCursorGraphic>(patched(22 + 4, QByteArray("\x00\x00\x01\x00\x00\x00\x02\x00", 8)));
    EXPECT_TRUE(huge.contains("CUR")) << huge.toStdString();
    // The unpatched file loads, so each refusal above comes from its own patch.
    EXPECT_FALSE(LoadGraphic<TCursorGraphic>(good)->Empty());
}

TEST(Cursor, LoadsThroughTheFormatTableByExtension)
{
    RegisterFormats();
    // An upper-case extension must still select the cursor class.
    const QString good = Dir() + QStringLiteral("/table.CUR");
    ImageMagickCursor(good, Shapes(QStringLiteral("32x32")));
    const QString text = Dir() + QStringLiteral("/text.cur");
    WriteFile(text, "hello, world\n");

    TPictureEx picture;
    picture.LoadFromFile(good);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->ClassName(), "TCursorGraphic");
    EXPECT_EQ(picture.Graphic()->Width(), 32);
    EXPECT_EQ(picture.Graphic()->Height(), 32);
    // A text file with a .cur extension is given to the cursor reader and must throw
    // EInvalidGraphic with the CUR message.
    try {
        picture.LoadFromFile(text);
        ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.what(), kCurError);
    }
    // The failed load leaves the picture holding the cursor it had before.
    EXPECT_EQ(picture.Graphic()->ClassName(), "TCursorGraphic");
}

TEST(Cursor, CopiesItsRasterOnAssignment)
{
    const auto cursor = LoadGraphic<TCursorGraphic>(CraftedCursor(32, 32, 8, [](int x, int y) { return MaskedPixel{x > y, qRgb(x * 8, 0, y * 8)}; }));
    TCursorGraphic copy;
    copy.Assign(cursor.get());
    EXPECT_FALSE(copy.Empty());
    // Assign and AssignTo both give a raster equal to the cursor's own.
    EXPECT_EQ(copy.Bitmap(), cursor->Bitmap());
    TBitmap bitmap;
    cursor->AssignTo(bitmap);
    EXPECT_EQ(bitmap.Bitmap(), cursor->Bitmap());
    TBitmap other;
    // Assigning from a plain TBitmap is refused with EConvertError.
    EXPECT_THROW(copy.Assign(&other), EConvertError);
}

TEST(Cursor, APngEntryClaimingAGigabyteChunkCostsNoMemory)
{
    // An 8 x 8 PNG entry whose text chunk, before the end, says it holds 2 GB. Qt's PNG reader would
    // allocate and clear that much; the entry reaches it without the chunk.
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000080000000808020000004b6d29dc"
                                         "0000001249444154789c63f8cfc0801561171db4120028ff3fc16eecdf61");
    const QByteArray end = QByteArray::fromHex("0000000049454e44ae426082");
    QByteArray bomb = png + QByteArray::fromHex("7a000025") + "tEXtdate:2026-12-15" + end;
    png += end;
    for (const int type : {1, 2}) {  // icon, cursor
        SCOPED_TRACE(type);
        // Builds a header of the given type with one image and a 16-byte directory entry for an 8
        // x 8 picture. The entry's size goes in two little-endian bytes, so an entry must stay
        // under 64 KB. The image starts right after the 22 bytes of header and directory.
        const auto file = [type](const QByteArray& entry) {
            QByteArray f = QByteArray::fromHex("0000") + char(type) + QByteArray::fromHex("000100");
            f += QByteArray::fromHex("0808000001002000");
            f += char(entry.size() & 0xFF) + QByteArray(1, char(entry.size() >> 8)) + QByteArray(2, '\0');
            f += QByteArray::fromHex("16000000") + entry;
            return f;
        };
        const auto load = [type](const QByteArray& data) -> std::unique_ptr<TGraphic> {
            if (type == 1)
                return LoadGraphic<TIconGraphic>(data);
            return LoadGraphic<TCursorGraphic>(data);
        };
        // The entry without the chunk loads, so any growth measured below comes from the chunk
        // alone.
        ASSERT_NO_THROW(load(file(png))) << "the entry without the chunk is a good picture";
        // ru_maxrss is the peak resident size in kilobytes and never falls. Its growth across the
        // load is what this load alone pushed it to.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        try {
            load(file(bomb));
        } catch (const EInvalidGraphic&) {
            // what a cut PNG gives; what matters is what it cost
        }
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // The limit of 64 * 1024 KB is 64 MB, far below what reading the chunk's claimed size
        // would take.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024) << "peak grew by " << after.ru_maxrss - before.ru_maxrss << " KB";
    }
}
