// GEM IMG: files of netpbm read as netpbm reads them and saved back byte for byte; every record kind,
// the header test, files cut short, and rows whose records do not fit.

#include "codecs/ImgImage.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

QString Dir()
{
    return CodecDir(QStringLiteral("img"));
}

// Eight big-endian 16-bit words make the 16-byte header: version 1, header length 8 in words,
// planes, pattern length, two words of 85, then width and height. The error cases alter bytes 1
// and 3 to break the version and the header length.
QByteArray Header(int width, int height, int patternLength = 1, int planes = 1)
{
    QByteArray h;
    // High byte first.
    for (int word : {1, 8, planes, patternLength, 85, 85, width, height}) {
        h.append(char(word >> 8));
        h.append(char(word & 0xFF));
    }
    return h;
}

// Rows as strings of "#" (black) and "." (white).
QStringList Rows(const Raster& r)
{
    QStringList rows;
    for (int y = 0; y < r.Height(); ++y) {
        QString row;
        for (int x = 0; x < r.Width(); ++x)
            row += r.Pixel(x, y) == qRgb(0, 0, 0) ? u'#' : u'.';
        rows << row;
    }
    return rows;
}

}  // namespace

TEST(GemImgReader, ReadsWhatNetpbmWritesAndSavesItBack)
{
    struct Case {
        int width, height;
        std::function<bool(int, int)> black;
    };
    // Each picture goes through netpbm twice: pbmtogem makes the IMG and gemtopnm decodes it back
    // as a reference.
    const Case cases[] = {
        {13, 7, [](int x, int y) { return (x + y) % 3 == 0; }},
        {100, 40, [](int x, int y) { return y % 10 < 4 || (x / 9) % 2 == 0; }},  // repeated rows, runs
        {64, 5, [](int, int) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const QString pbm = Dir() + QStringLiteral("/source.pbm");
        WriteFile(pbm, Pbm(c.width, c.height, c.black));
        const QString img = ToolFile(Dir(), QStringLiteral("netpbm.img"), QStringLiteral("pbmtogem"), {pbm});
        const QString reference = ToolFile(Dir(), QStringLiteral("reference.pbm"), QStringLiteral("gemtopnm"), {img});
        TImgImage g;
        g.LoadFromFile(img);
        EXPECT_EQ(g.Bitmap().BitCount(), 1);
        EXPECT_TRUE(SamePixels(DecodeWithImageMagick(reference), ImageOf(g.Bitmap())));
        // The load must match both netpbm's decoding and the source PBM, so a fault shared by the
        // two tools would still show.
        EXPECT_TRUE(SamePixels(DecodeWithImageMagick(pbm), ImageOf(g.Bitmap())));
        const QString copy = Dir() + QStringLiteral("/copy.img");
        g.SaveToFile(copy);
        // Saving must reproduce netpbm's file byte for byte.
        EXPECT_EQ(ReadFile(copy), ReadFile(img));
    }
}

TEST(GemImgReader, Records)
{
    struct Case {
        const char* name;
        QByteArray data;
        QStringList rows;
    };
    const QString b16(16, u'#'), w16(16, u'.');
    // These cases show the record kinds: 80 nn then nn bytes of bits; 00 00 FF nn repeats the next
    // row nn times; 00 nn then pattern-length bytes repeated nn times. Any other byte is a solid
    // run of its low seven bits in bytes, black when its top bit is set. For example, 81 01 is one
    // black byte then one white, eight pixels each.
    const Case cases[] = {
        {"bit strings", Header(16, 2) + QByteArray::fromHex("8002f00f 8002f00f"),
         {"####........####", "####........####"}},
        {"vertical replication of a black run", Header(16, 3) + QByteArray::fromHex("0000ff03 82"), {b16, b16, b16}},
        {"solid runs", Header(16, 2) + QByteArray::fromHex("81 01 01 81"), {"########........", "........########"}},
        {"pattern run", Header(64, 1, 2) + QByteArray::fromHex("0004aa55"),
         {QStringLiteral("#.#.#.#..#.#.#.#").repeated(4)}},
        {"width not a multiple of 8", Header(10, 2) + QByteArray::fromHex("8002ffc0 800280c0"),
         {"##########", "#.......##"}},
        {"replication count 0 shows the row once", Header(16, 2) + QByteArray::fromHex("0000ff00 82 02"), {b16, w16}},
        {"replication past the last row stops there", Header(16, 2) + QByteArray::fromHex("0000ff09 82"), {b16, b16}},
        // The bit string of row 1 brings three bytes to a row of two: decoding stops there, with the
        // two bytes that fit; the rows below stay black.
        {"row overrun", Header(16, 3) + QByteArray::fromHex("02 800300ff00 02"), {w16, "........########", b16}},
        {"file cut inside row 2", Header(16, 4) + QByteArray::fromHex("82 02 8002ff"), {b16, w16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = LoadGraphic<TImgImage>(c.data);
        EXPECT_EQ(Rows(g->Bitmap()), c.rows);
        // SaveCodec must give back the very bytes loaded, even for the overrun and the cut file.
        EXPECT_EQ(SaveCodec(*g), c.data);
    }
}

TEST(GemImgReader, CutFileKeepsItsCompleteRows)
{
    QByteArray data = Header(16, 20);
    for (int i = 0; i < 10; ++i)
        data += QByteArray::fromHex("8002 0ff0");
    // Two of the four bytes row 10 needs.
    data += QByteArray::fromHex("8002 0f");  // row 10 ends early
    const auto g = LoadGraphic<TImgImage>(data);
    EXPECT_EQ(g->Width(), 16);
    // Height shrinks from the header's 20 to the ten complete rows; the last kept row is row 9,
    // 0ff0.
    EXPECT_EQ(g->Height(), 10);
    EXPECT_EQ(Rows(g->Bitmap()).last(), "....########....");
    EXPECT_TRUE(g->Damaged());
    // The same ten rows in a file of ten rows are whole.
    QByteArray whole = Header(16, 10);
    for (int i = 0; i < 10; ++i)
        whole += QByteArray::fromHex("8002 0ff0");
    EXPECT_FALSE(LoadGraphic<TImgImage>(whole)->Damaged());
}

TEST(GemImgReader, Errors)
{
    const QString corrupted = QString::fromUtf8("\xE6\x96\x87\xE4\xBB\xB6\xE5\xB7\xB2\xE7\xBB\x8F\xE6\x8D\x9F\xE5\x9D\x8F");
    // Checked against the class first, so each case below fails on the message itself rather than
    // on a changed text.
    ASSERT_EQ(TImgImage::CorruptedMessage(), corrupted);
    QByteArray version2 = Header(16, 1) + QByteArray::fromHex("82 82");
    // Low byte of the version word.
    version2[1] = 2;
    QByteArray longHeader = Header(16, 1) + QByteArray::fromHex("82 82");
    // Low byte of the header-length word: 9 words instead of 8.
    longHeader[3] = 9;
    // Every case, from a second plane to an empty file or zero width, must be refused with the
    // same corrupted message.
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"two planes", Header(16, 1, 1, 2) + QByteArray::fromHex("82 82")},
        {"version 2", version2},
        {"nine header words", longHeader},
        {"header cut short", Header(16, 1).left(15)},
        {"empty file", QByteArray()},
        {"no pixels", Header(0, 4)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadGraphicError<TImgImage>(c.data), corrupted) << c.name;
    // A picture with nothing loaded cannot be saved.
    EXPECT_EQ(SaveCodecError(TImgImage()), QStringLiteral("Data buffer is empty"));
}
