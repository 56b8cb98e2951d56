// Autodesk Animator cels: header, six-bit palette and rows, crafted from the format's layout; the
// content test; files shorter than their rows.

#include "codecs/AutodeskGraphic.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// A cel of width x height whose pixel (x, y) is index (x + 2 y) mod 4, with palette entries 0 to 3
// of (63, 0, 0), (0, 63, 0), (0, 0, 63), (10, 20, 30); the other entries grey.
QByteArray Cel(int width, int height, int bits = 8, int compression = 0)
{
    QByteArray h(32, '\0');
    auto put16 = [&](int offset, int v) {
        h[offset] = char(v & 0xFF);
        h[offset + 1] = char(v >> 8);
    };
    put16(0, 0x9119);
    put16(2, width);
    put16(4, height);
    put16(6, 17);  // position, not used
    h[10] = char(bits);
    h[11] = char(compression);
    QByteArray palette;
    const int first[4][3] = {{63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {10, 20, 30}};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            palette.append(char(i < 4 ? first[i][c] : i / 4));
    QByteArray pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.append(char((x + 2 * y) % 4));
    return h + palette + pixels;
}

}  // namespace

TEST(AutodeskReader, ReadsPaletteAndRows)
{
    TAutodeskGraphic g;
    ProgressLog progress;
    progress.Attach(g);
    QBuffer buffer;
    buffer.setData(Cel(7, 3));
    buffer.open(QIODevice::ReadOnly);
    g.LoadFromStream(buffer);
    ASSERT_EQ(g.Width(), 7);
    ASSERT_EQ(g.Height(), 3);
    EXPECT_EQ(g.Bitmap().BitCount(), 8);
    const QRgb colours[4] = {qRgb(252, 0, 0), qRgb(0, 252, 0), qRgb(0, 0, 252), qRgb(40, 80, 120)};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(g.Bitmap().Pixel(x, y), colours[(x + 2 * y) % 4]) << x << "," << y;
    EXPECT_EQ(g.Bitmap().Palette()[200], qRgb(200, 200, 200));
    EXPECT_TRUE(progress.Complete());
    EXPECT_EQ(progress.events.size(), 3 + 2);
}

TEST(AutodeskReader, ShortFileKeepsTheRowsItHas)
{
    // Two and a half rows of four: the rest is index 0.
    const QByteArray data = Cel(4, 4).left(32 + 768 + 10);
    const auto g = LoadGraphic<TAutodeskGraphic>(data);
    ASSERT_EQ(g->Height(), 4);
    EXPECT_EQ(g->Bitmap().Index(1, 2), 1);
    EXPECT_EQ(g->Bitmap().Index(2, 2), 0);
    EXPECT_EQ(g->Bitmap().Index(3, 3), 0);
    EXPECT_TRUE(g->Damaged());
    EXPECT_FALSE(LoadGraphic<TAutodeskGraphic>(Cel(4, 4))->Damaged());
    // Cut inside the palette: the missing entries are black.
    const auto noRows = LoadGraphic<TAutodeskGraphic>(Cel(4, 4).left(32 + 6));
    EXPECT_EQ(noRows->Bitmap().Palette()[1], qRgb(0, 252, 0));
    EXPECT_EQ(noRows->Bitmap().Palette()[2], qRgb(0, 0, 0));
}

TEST(AutodeskReader, ContentTest)
{
    const QString error = QStringLiteral("Cannot load image. Invalid or unexpected Autodesk image format.");
    QByteArray badMagic = Cel(4, 4);
    badMagic[0] = 0x18;
    const struct {
        const char* name;
        QByteArray data;
        QString error;
    } cases[] = {
        {"16 bits", Cel(4, 4, 16), error},
        {"compressed", Cel(4, 4, 8, 1), error},
        {"magic", badMagic, error},
        {"32 bytes", Cel(4, 4).left(32), error},
        {"33 bytes", Cel(4, 4).left(33), QString()},
        {"width 0", Cel(0, 4), error},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadGraphicError<TAutodeskGraphic>(c.data), c.error) << c.name;
}
