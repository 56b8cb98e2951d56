// Dr. Halo: run-length rows crafted from the format's layout, the palette file beside the picture,
// and rows whose runs do not fit or whose data ends.

#include "codecs/CutGraphic.h"
#include "codecs/Formats.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"

#include "support/GraphicTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

QString Dir()
{
    return CodecDir(QStringLiteral("cut"));
}

QByteArray U16(int v)
{
    return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8));
}

// A coded row: its byte count, the runs, the end mark.
QByteArray Row(const QByteArray& runs)
{
    return U16(runs.size() + 1) + runs + QByteArray(1, '\0');
}

QByteArray Picture(int width, int height, const QList<QByteArray>& rows)
{
    QByteArray data = U16(width) + U16(height) + U16(0);
    for (const QByteArray& r : rows)
        data += r;
    return data;
}

// A palette file of `count` colours, colour i = (i, 2 i, 255 - i), laid out in 512-byte blocks.
QByteArray PaletteFile(int count)
{
    QByteArray data(512, '\0');
    data.replace(0, 2, "AH");
    data.replace(12, 2, U16(count - 1));
    int offset = 40;
    for (int i = 0; i < count; ++i, offset += 6) {
        if (offset % 512 > 506) {
            offset += 512 - offset % 512;
        }
        if (offset + 6 > data.size())
            data += QByteArray(512, '\0');
        data.replace(offset, 6, U16(i) + U16(2 * i) + U16(255 - i));
    }
    return data;
}

QList<int> Indices(const Raster& r, int y)
{
    QList<int> out;
    for (int x = 0; x < r.Width(); ++x)
        out << r.Index(x, y);
    return out;
}

}  // namespace

TEST(DrHaloReader, DecodesRuns)
{
    // Row 0: a repeat run and a literal run. Row 1: runs past the width, cut at its end; the rest of
    // the row's runs are still read, so row 2 starts in the right place. Row 2: short, the rest 0.
    const QByteArray data = Picture(6, 3, {Row(QByteArray::fromHex("8307 03010203")),
                                           Row(QByteArray::fromHex("8509 8405 02aabb")),
                                           Row(QByteArray::fromHex("0142"))});
    TCUTGraphic g;
    ProgressLog progress;
    progress.Attach(g);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    g.LoadFromStream(buffer);
    ASSERT_EQ(g.Width(), 6);
    ASSERT_EQ(g.Height(), 3);
    EXPECT_EQ(Indices(g.Bitmap(), 0), QList<int>({7, 7, 7, 1, 2, 3}));
    EXPECT_EQ(Indices(g.Bitmap(), 1), QList<int>({9, 9, 9, 9, 9, 5}));
    EXPECT_EQ(Indices(g.Bitmap(), 2), QList<int>({0x42, 0, 0, 0, 0, 0}));
    // Without a palette file, 256 greys.
    EXPECT_EQ(g.Bitmap().Pixel(0, 2), qRgb(0x42, 0x42, 0x42));
    EXPECT_TRUE(progress.Complete());
}

TEST(DrHaloReader, DataEndingInsideARow)
{
    const QByteArray rows = Row(QByteArray::fromHex("8401")) + Row(QByteArray::fromHex("8402"));
    struct Case {
        const char* name;
        QByteArray data;
        int height;
    };
    const Case cases[] = {
        {"third row missing", Picture(4, 3, {rows}), 2},
        {"inside a literal run", Picture(4, 3, {rows, U16(5) + QByteArray::fromHex("040102")}), 2},
        {"end mark of the last row missing", Picture(4, 2, {rows.chopped(1)}), 2},
        {"last row not filled and no end mark", Picture(4, 3, {rows, U16(3) + QByteArray::fromHex("8203")}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = LoadGraphic<TCUTGraphic>(c.data);
        EXPECT_EQ(g->Height(), c.height);
        EXPECT_EQ(Indices(g->Bitmap(), 1), QList<int>({2, 2, 2, 2}));
    }
    const QString error = QStringLiteral("Cannot load image. Invalid or unexpected CUT image format.");
    EXPECT_EQ(LoadGraphicError<TCUTGraphic>(Picture(4, 3, {}) + QByteArray::fromHex("0300 8201")), error);
    EXPECT_EQ(LoadGraphicError<TCUTGraphic>(U16(4)), error);
    EXPECT_EQ(LoadGraphicError<TCUTGraphic>(Picture(0, 3, {rows})), error);
}

TEST(DrHaloReader, TakesThePaletteFileBesideThePicture)
{
    RegisterFormats();
    const QByteArray data = Picture(3, 1, {Row(QByteArray::fromHex("03 00 05 4f"))});
    const QString cut = Dir() + QStringLiteral("/halo.cut");
    WriteFile(cut, data);
    WriteFile(Dir() + QStringLiteral("/halo.pal"), PaletteFile(80));  // entries 78 and 79 in the second block
    TPictureEx picture;
    picture.LoadFromFile(cut);
    auto* g = dynamic_cast<TCUTGraphic*>(picture.Graphic());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Bitmap().Palette().size(), 80u);
    EXPECT_EQ(g->Bitmap().Pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(g->Bitmap().Pixel(1, 0), qRgb(5, 10, 250));
    EXPECT_EQ(g->Bitmap().Pixel(2, 0), qRgb(79, 158, 176));

    // An upper-case palette file name serves too; a picture read from a stream has none.
    const QString upper = Dir() + QStringLiteral("/UPPER.CUT");
    WriteFile(upper, data);
    WriteFile(Dir() + QStringLiteral("/UPPER.PAL"), PaletteFile(6));
    TCUTGraphic fromFile;
    fromFile.LoadFromFile(upper);
    EXPECT_EQ(fromFile.Bitmap().Pixel(1, 0), qRgb(5, 10, 250));
    const auto fromStream = LoadGraphic<TCUTGraphic>(data);
    EXPECT_EQ(fromStream->Bitmap().Pixel(1, 0), qRgb(5, 5, 5));

    // Dr. Halo files are known by their extension alone.
    const QString other = Dir() + QStringLiteral("/halo.xyz");
    WriteFile(other, data);
    try {
        picture.LoadFromFile(other);
        ADD_FAILURE() << "loaded without a known extension";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown picture file extension (.xyz)"));
    }
}

TEST(DrHaloReader, PaletteFileLayout)
{
    // 256 colours span four blocks; a count above 256 is cut to 256; a file cut short gives the
    // entries it holds.
    const std::vector<QRgb> full = TCUTGraphic::ReadPalette(PaletteFile(256));
    ASSERT_EQ(full.size(), 256u);
    for (int i : {0, 77, 78, 162, 163, 255})
        EXPECT_EQ(full[size_t(i)], qRgb(i, (2 * i) & 0xFF, 255 - i)) << i;
    QByteArray tooMany = PaletteFile(256);
    tooMany.replace(12, 2, U16(999));
    EXPECT_EQ(TCUTGraphic::ReadPalette(tooMany).size(), 256u);
    EXPECT_EQ(TCUTGraphic::ReadPalette(PaletteFile(100).left(512)).size(), 78u);
    EXPECT_TRUE(TCUTGraphic::ReadPalette(QByteArray(10, '\0')).empty());
}
