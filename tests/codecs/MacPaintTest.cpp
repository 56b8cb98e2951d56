// MacPaint: files of netpbm read as netpbm reads them, with and without a MacBinary header, saved
// back byte for byte; the packing's edge cases and files cut short.

#include "codecs/MacImage.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

QString Dir()
{
    return CodecDir(QStringLiteral("mac"));
}

// A 128-byte MacBinary header of a MacPaint document.
QByteArray MacBinary()
{
    QByteArray h(128, '\0');
    h[1] = 5;
    h.replace(2, 5, "paint");
    h.replace(65, 4, "PNTG");
    h.replace(69, 4, "MPNT");
    return h;
}

// 512 header bytes and 720 rows packed as the run "185, 0": 72 zero bytes, white.
QByteArray WhiteFile(int rows = 720)
{
    QByteArray data(512, '\0');
    for (int i = 0; i < rows; ++i)
        data += QByteArray::fromHex("b900");
    return data;
}

bool AllWhite(const Raster& r)
{
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            if (r.Pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

}  // namespace

TEST(MacPaintReader, ReadsWhatNetpbmWritesAndSavesItBack)
{
    const QString pbm = Dir() + QStringLiteral("/source.pbm");
    WriteFile(pbm, Pbm(300, 200, [](int x, int y) { return (x / 5 + y / 3) % 4 == 0 || x == y; }));
    const QString mac = ToolFile(Dir(), QStringLiteral("netpbm.mac"), QStringLiteral("pbmtomacp"), {pbm});
    const QString reference = ToolFile(Dir(), QStringLiteral("reference.pbm"), QStringLiteral("macptopbm"), {mac});
    const QImage expected = DecodeWithImageMagick(reference);

    const QString binary = Dir() + QStringLiteral("/binary.mac");
    WriteFile(binary, MacBinary() + ReadFile(mac));
    for (const QString& file : {mac, binary}) {
        SCOPED_TRACE(file.toStdString());
        TMACImage g;
        EXPECT_TRUE(g.Empty());
        g.LoadFromFile(file);
        EXPECT_FALSE(g.Empty());
        EXPECT_EQ(g.Width(), 576);
        EXPECT_EQ(g.Height(), 720);
        EXPECT_EQ(g.Bitmap().BitCount(), 1);
        EXPECT_TRUE(SamePixels(expected, ImageOf(g.Bitmap())));

        const QString copy = Dir() + QStringLiteral("/copy.mac");
        g.SaveToFile(copy);
        EXPECT_EQ(ReadFile(copy), ReadFile(file));
    }
}

TEST(MacPaintReader, PackingAndLengths)
{
    const QByteArray white = WhiteFile();
    auto plain = LoadGraphic<TMACImage>(white);
    EXPECT_TRUE(AllWhite(plain->Bitmap()));
    EXPECT_EQ(plain->Height(), 720);
    auto withHeader = LoadGraphic<TMACImage>(MacBinary() + white);
    EXPECT_TRUE(SamePixels(ImageOf(plain->Bitmap()), ImageOf(withHeader->Bitmap())));

    // Cut after 100 rows, or in the middle of row 100's literal run: 100 rows.
    for (const QByteArray& cut : {WhiteFile(100), WhiteFile(100) + QByteArray::fromHex("05ffff")}) {
        const auto g = LoadGraphic<TMACImage>(cut);
        EXPECT_EQ(g->Width(), 576);
        EXPECT_EQ(g->Height(), 100);
        EXPECT_TRUE(AllWhite(g->Bitmap()));
        EXPECT_TRUE(g->Damaged());
        EXPECT_EQ(SaveCodec(*g), cut);
    }
    EXPECT_FALSE(LoadGraphic<TMACImage>(WhiteFile(720))->Damaged());
    // Shorter than the header: a loaded picture of no rows.
    const auto none = LoadGraphic<TMACImage>(QByteArray(100, '\0'));
    EXPECT_FALSE(none->Empty());
    EXPECT_EQ(none->Height(), 0);

    // Row 0: 0x80 (no meaning, skipped), a literal run of three bytes, a run of 69 black bytes.
    // Row 1: one literal run of 128 bytes, cut at the row end; the bytes after it still belong to
    // the run, so row 2 starts after them.
    QByteArray data(512, '\0');
    data += QByteArray::fromHex("80 02 f0 0f aa bc ff");
    data += QByteArray::fromHex("7f") + QByteArray(72, '\xFF') + QByteArray(56, '\x0F');
    data += QByteArray::fromHex("b9 00");
    const auto g = LoadGraphic<TMACImage>(data);
    ASSERT_EQ(g->Height(), 3);
    const Raster& r = g->Bitmap();
    const QRgb black = qRgb(0, 0, 0), white_ = qRgb(255, 255, 255);
    EXPECT_EQ(r.Pixel(0, 0), black);
    EXPECT_EQ(r.Pixel(4, 0), white_);
    EXPECT_EQ(r.Pixel(12, 0), black);
    EXPECT_EQ(r.Pixel(16, 0), black);
    EXPECT_EQ(r.Pixel(17, 0), white_);
    EXPECT_EQ(r.Pixel(24, 0), black);
    EXPECT_EQ(r.Pixel(575, 0), black);
    EXPECT_EQ(r.Pixel(575, 1), black);
    EXPECT_EQ(r.Pixel(300, 2), white_);
}

TEST(MacPaintReader, Errors)
{
    EXPECT_EQ(LoadGraphicError<TMACImage>(MacBinary() + QByteArray(600 - 128, '\0')), QStringLiteral("File is corrupted"));
    EXPECT_EQ(SaveCodecError(TMACImage()), QStringLiteral("Data buffer is empty"));
    // A failed load leaves the picture as it was.
    TMACImage g;
    QBuffer good;
    good.setData(WhiteFile(5));
    good.open(QIODevice::ReadOnly);
    g.LoadFromStream(good);
    QBuffer bad;
    bad.setData(MacBinary() + QByteArray(10, '\0'));
    bad.open(QIODevice::ReadOnly);
    EXPECT_THROW(g.LoadFromStream(bad), EInvalidGraphic);
    EXPECT_EQ(g.Height(), 5);
}
