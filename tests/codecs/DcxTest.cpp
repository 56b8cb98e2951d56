// DCX: the page table, multi-page files from another tool, the single-page file the program writes
// and the header errors.

#include "codecs/DcxGraphic.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Every malformed table or page number in BadTablesAreRefused must fail with exactly this text;
// damage inside a page gives the PCX reader's text instead.
const QString kHeaderError = QStringLiteral("The DCX file header is not valid");

QString Dir()
{
    // mkpath creates the folder before SaveToFile or the external tool writes into it, and returns
    // quietly when it already exists.
    const QString dir = TempDir() + QStringLiteral("/dcx");
    QDir().mkpath(dir);
    return dir;
}

// Compares the decoded bitmap with an expected image pixel by pixel. The expected pixel gets a
// full alpha byte ORed in, so an image decoded without alpha still matches the opaque pixels of
// the bitmap.
void ExpectPixels(const TDibGraphic& g, const QImage& expected)
{
    ASSERT_FALSE(expected.isNull());
    ASSERT_EQ(g.Width(), expected.width());
    ASSERT_EQ(g.Height(), expected.height());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            ASSERT_EQ(g.Bitmap().Pixel(x, y), expected.pixel(x, y) | 0xFF000000u) << "at " << x << "," << y;
}

// A small 8-bit PCX whose palette sits in its last 769 bytes: cut short, it loses its colours.
QByteArray PalettePcx(int width, int height, uint8_t seed)
{
    // Palette entry i is (i, i*3+seed, 255-i) and pixel (x, y) takes index (x*7+y*3+seed) & 0xFF.
    // With seed 1, pixel (1, 0) is index 8, colour (8, 25, 247), which is the value checked in
    // TwoOffsetsMakeTwoPages.
    Raster r(width, height, 8);
    for (int i = 0; i < 256; ++i)
        r.Palette().push_back(qRgb(i, uint8_t(i * 3 + seed), uint8_t(255 - i)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            r.SetIndex(x, y, (x * 7 + y * 3 + seed) & 0xFF);
    TPcxGraphic g;
    g.SetRaster(r, pfColor256);
    return g.EncodePcx();
}

// The table holds the magic number, one offset per page, then extraZeroEntries+1 zero entries, the
// first of which ends the table. The first page starts right after the table: two pages and five
// extras give 4 + 4*(2+1+5) = 36, and each later offset adds the size of the page before it.
QByteArray Dcx(const std::vector<QByteArray>& pages, int extraZeroEntries = 0)
{
    QByteArray out;
    PutU32LE(out, TDcxGraphic::kMagic);
    uint32_t offset = uint32_t(4 + 4 * (pages.size() + 1 + size_t(extraZeroEntries)));
    for (const QByteArray& p : pages) {
        PutU32LE(out, offset);
        offset += uint32_t(p.size());
    }
    for (int i = 0; i <= extraZeroEntries; ++i)
        PutU32LE(out, 0);
    for (const QByteArray& p : pages)
        out += p;
    return out;
}

// Loads `page` of the DCX data; the error text, or "" on success.
QString LoadPage(const QByteArray& data, int page, TDcxGraphic* into = nullptr)
{
    // Only EInvalidGraphic becomes a returned message. Any other exception escapes and fails the
    // test. Passing `into` keeps the loaded graphic for later checks.
    TDcxGraphic local;
    TDcxGraphic& g = into ? *into : local;
    g.SetPageNumber(page);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    try {
        g.LoadFromStream(buffer);
        return {};
    } catch (const EInvalidGraphic& e) {
        return e.message();
    }
}

}  // namespace

TEST(DcxReader, PagesOfAFileFromAnotherTool)
{
    const QString file = Dir() + QStringLiteral("/im.dcx");
    // The three frames have different sizes, so a page read from the wrong offset would fail the
    // size check in ExpectPixels.
    const ProcessResult r = RunProcess(QStringLiteral("convert"),
                                       {"-size", "13x7", "gradient:red-blue", "-size", "6x9", "gradient:yellow-black",
                                        "-size", "5x3", "xc:teal", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    f.seek(0);
    EXPECT_EQ(TDcxGraphic::CountPages(f), 3);
    // CountPages must leave the stream where it found it, because the loads below read from the
    // same device.
    EXPECT_EQ(f.pos(), 0);

    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        TDcxGraphic g;
        g.SetPageNumber(page);
        // Each load moves the file position, so every page is loaded from offset 0 again.
        f.seek(0);
        g.LoadFromStream(f);
        EXPECT_EQ(g.PageCount(), 3);
        // The external decoder numbers frames from 0 and SetPageNumber numbers them from 1.
        ExpectPixels(g, DecodeWithImageMagick(file + QStringLiteral("[%1]").arg(page - 1)));
    }
}

TEST(DcxReader, TwoOffsetsMakeTwoPagesAndTheLastRunsToTheEnd)
{
    const QByteArray first = PalettePcx(5, 4, 1);
    const QByteArray second = PalettePcx(9, 3, 60);
    const QByteArray data = Dcx({first, second}, 5);  // a few unused entries after the terminator
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(TDcxGraphic::CountPages(buffer), 2);

    // Page 2's palette is in the file's last bytes: found only when the page runs to the end.
    TDcxGraphic g;
    ASSERT_EQ(LoadPage(data, 2, &g), "");
    EXPECT_EQ(g.PageCount(), 2);
    EXPECT_EQ(g.Width(), 9);
    TPcxGraphic expected;
    QBuffer alone;
    alone.setData(second);
    alone.open(QIODevice::ReadOnly);
    expected.LoadFromStream(alone);
    EXPECT_EQ(g.Bitmap(), expected.Bitmap());
    EXPECT_EQ(g.PixelFormat(), pfColor256);

    // Page 1 ends where page 2 starts, so its palette is found as well.
    ASSERT_EQ(LoadPage(data, 1, &g), "");
    EXPECT_EQ(g.Width(), 5);
    EXPECT_EQ(g.PixelFormat(), pfColor256);
    EXPECT_EQ(g.Bitmap().Pixel(1, 0), qRgb(8, uint8_t(8 * 3 + 1), 255 - 8));
}

TEST(DcxWriter, OnePageAfterATableOf1024Entries)
{
    // 24 bits per pixel over 11 columns gives 33 bytes per scan line, so the inner loop fills
    // whole rows byte by byte.
    Raster r(11, 5, 24);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 33; ++x)
            r.ScanLine(y)[x] = uint8_t(x * 7 + y * 40);
    TDcxGraphic g;
    g.SetRaster(r, pfTrueColor);
    g.SetResolution(300, 150);
    const QString file = Dir() + QStringLiteral("/written.dcx");
    g.SaveToFile(file);

    const QByteArray bytes = ReadFile(file);
    const ByteView v(bytes, QStringLiteral("DCX"));
    // The magic number and 1024 four-byte entries take 4100 bytes. The PCX header alone is 128
    // bytes, so the page must add at least that much.
    ASSERT_GT(v.Size(), 4100u + 128u);
    EXPECT_EQ(v.U32LE(0), 987654321u);
    EXPECT_EQ(v.U32LE(4), 4100u);
    for (size_t at = 8; at < 4100; at += 4)
        ASSERT_EQ(v.U32LE(at), 0u) << at;
    EXPECT_EQ(v.U8(4100), 10);  // the PCX manufacturer byte opens the page

    ExpectPixels(g, DecodeWithImageMagick(file));
    TDcxGraphic back;
    ASSERT_EQ(LoadPage(bytes, 1, &back), "");
    EXPECT_EQ(back.PageCount(), 1);
    EXPECT_EQ(back.Bitmap(), r);
    EXPECT_EQ(back.XDpi(), 300);
    EXPECT_EQ(back.YDpi(), 150);
}

TEST(DcxReader, BadTablesAreRefused)
{
    const QByteArray page = PalettePcx(4, 2, 9);
    const QByteArray good = Dcx({page, page});
    // Overwrites table entry `index` (0-based, so 1 is the second page's offset) in little-endian
    // order, leaving the rest of the file as it was.
    auto withEntry = [&](int index, uint32_t value) {
        QByteArray d = good;
        for (int i = 0; i < 4; ++i)
            d[4 + 4 * index + i] = char((value >> (8 * i)) & 0xFF);
        return d;
    };
    struct Case {
        const char* what;
        QByteArray data;
        int page;
    };
    // In `good`, page 1 starts at 16 (4 + 4*3). Setting entry 1 to 8 puts the next page before
    // page 1. Setting it past the file makes page 1's end lie outside the data.
    const Case cases[] = {
        {"empty file", QByteArray(), 1},
        {"wrong number", [&] { QByteArray d = good; d[0] = 0; return d; }(), 1},
        {"a PCX file without table", page, 1},
        {"page past the table", good, 3},
        {"page 0", good, 0},
        {"table cut short", good.left(8), 2},
        {"offset past the end", withEntry(1, uint32_t(good.size() + 1)), 2},
        {"first page ends past the file", withEntry(1, uint32_t(good.size() + 1)), 1},
        {"next offset before this one", withEntry(1, 8), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadPage(c.data, c.page), kHeaderError);
    }
    EXPECT_EQ(LoadPage(good, 2), "");

    // Damage inside a page is the PCX reader's error, naming DCX.
    QByteArray damaged = good;
    // The table ends at byte 16, so this byte opens page 1.
    damaged[int(4 + 3 * 4)] = 'X';  // first byte of page 1: no longer the PCX manufacturer byte
    EXPECT_EQ(LoadPage(damaged, 1), "Cannot load image. Invalid or unexpected DCX image format.");

    QBuffer wrong;
    wrong.setData(page);
    wrong.open(QIODevice::ReadOnly);
    EXPECT_THROW(TDcxGraphic::CountPages(wrong), EInvalidGraphic);
}

// None of the 1100 entries is zero, so no terminator is found. The count is expected to stop at
// 1023 even though every offset of 5000 lies past the 4404-byte data.
TEST(DcxReader, PageCountStopsAt1023)
{
    QByteArray data;
    PutU32LE(data, TDcxGraphic::kMagic);
    for (int i = 0; i < 1100; ++i)
        PutU32LE(data, 5000);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(TDcxGraphic::CountPages(buffer), 1023);
}
