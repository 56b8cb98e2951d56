#include "platform/Bitmap.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"
#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace vantoric;
using namespace vantoric::test;

namespace {

const QString kBmpError = QStringLiteral("Cannot load image. Invalid or unexpected BMP image format.");

// ---- building bitmap files by hand -------------------------------------------------------------

struct Dib {
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    // 40-byte headers: written after the header (BI_BITFIELDS); larger headers: inside it at 40.
    std::vector<uint32_t> masks;
    std::vector<QRgb> palette;
    QByteArray pixels;
};

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// A whole file: BITMAPFILEHEADER, the header, masks, colour table, pixels. offBits overrides the
// pixel offset of the file header.
QByteArray MakeBmp(const Dib& d, std::optional<uint32_t> offBits = {})
{
    QByteArray h;
    PutU32LE(h, d.headerSize);
    if (d.headerSize == 12) {
        PutU16LE(h, uint16_t(d.width));
        PutU16LE(h, uint16_t(d.height));
        PutU16LE(h, 1);
        PutU16LE(h, d.bits);
    } else {
        PutU32LE(h, uint32_t(d.width));
        PutU32LE(h, uint32_t(d.height));
        PutU16LE(h, 1);
        PutU16LE(h, d.bits);
        PutU32LE(h, d.compression);
        PutU32LE(h, uint32_t(d.pixels.size()));
        PutU32LE(h, 2835);
        PutU32LE(h, 2835);
        PutU32LE(h, d.clrUsed);
        PutU32LE(h, 0);
        if (d.headerSize > 40)
            for (uint32_t m : d.masks)
                PutU32LE(h, m);
        h.resize(qsizetype(d.headerSize), '\0');
        if (d.headerSize == 40)
            for (uint32_t m : d.masks)
                PutU32LE(h, m);
    }
    for (QRgb c : d.palette) {
        h.append(char(qBlue(c)));
        h.append(char(qGreen(c)));
        h.append(char(qRed(c)));
        if (d.headerSize != 12)
            h.append('\0');
    }
    QByteArray file("BM");
    PutU32LE(file, uint32_t(14 + h.size() + d.pixels.size()));
    PutU32LE(file, 0);
    PutU32LE(file, offBits ? *offBits : uint32_t(14 + h.size()));
    return file + h + d.pixels;
}

Raster Read(const QByteArray& file)
{
    return ReadBitmapFile(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()));
}

// Indices as hex digits, one string per row, top row first.
std::vector<std::string> IndexRows(const Raster& r)
{
    std::vector<std::string> rows;
    for (int y = 0; y < r.Height(); ++y) {
        std::string row;
        for (int x = 0; x < r.Width(); ++x)
            row += "0123456789abcdef"[r.Index(x, y) & 15];
        rows.push_back(row);
    }
    return rows;
}

// Counts pixels that differ from the reference decode; reports the first few.
int CountDifferences(const Raster& ours, const QImage& reference, const std::string& what)
{
    EXPECT_EQ(ours.Width(), reference.width()) << what;
    EXPECT_EQ(ours.Height(), reference.height()) << what;
    if (ours.Width() != reference.width() || ours.Height() != reference.height())
        return -1;
    int differences = 0;
    for (int y = 0; y < ours.Height(); ++y)
        for (int x = 0; x < ours.Width(); ++x) {
            const QRgb a = ours.Pixel(x, y), b = reference.pixel(x, y);
            if (a != b && ++differences <= 3)
                ADD_FAILURE() << what << ": pixel (" << x << "," << y << ") is " << std::hex << a << ", reference "
                              << b;
        }
    return differences;
}

// ---- pictures written by other tools -----------------------------------------------------------

// A 37 x 23 picture (odd width, so rows are padded) with a gradient and a few flat colours, as PNG
// and PPM; and a variant whose alpha runs from opaque at the top to transparent at the bottom.
struct Sources {
    QString png, ppm, alphaPng;
};

const Sources& GetSources()
{
    static const Sources s = [] {
        Sources out{TempDir() + "/src.png", TempDir() + "/src.ppm", TempDir() + "/srca.png"};
        const QStringList draw = {"-size", "37x23", "gradient:red-blue", "-fill", "lime", "-draw", "rectangle 3,3 12,9",
                                  "-fill", "white", "-draw", "circle 25,14 25,19", "-depth", "8"};
        EXPECT_EQ(RunProcess("convert", draw + QStringList{out.png}).exitCode, 0);
        EXPECT_EQ(RunProcess("convert", {out.png, out.ppm}).exitCode, 0);
        EXPECT_EQ(RunProcess("convert", {out.png, "(", "-size", "37x23", "gradient:white-black", ")", "-compose",
                                         "copy_opacity", "-composite", out.alphaPng})
                      .exitCode,
                  0);
        return out;
    }();
    return s;
}

struct ToolCase {
    const char* name;
    bool alphaSource;
    // ImageMagick: convert <source> <args>, "%out" standing for the output file. Empty: netpbm.
    QStringList convertArgs;
    // netpbm: commands piped one into the next, the first reading the source PPM.
    std::vector<QStringList> pipeline;
    // What the tool must have written, so each case really covers its variant.
    uint32_t headerSize;
    int fileBits;
    uint32_t compression;
    // What the reader must make of it.
    int rasterBits;
    bool alpha;
    // Bit-field files: the green mask the tool must have written (0: not checked).
    uint32_t greenMask = 0;
};

QString MakeWithTool(const ToolCase& c)
{
    const QString out = TempDir() + "/" + c.name + ".bmp";
    const Sources& s = GetSources();
    if (!c.convertArgs.isEmpty()) {
        QStringList args{c.alphaSource ? s.alphaPng : s.png};
        for (const QString& a : c.convertArgs)
            args << QString(a).replace("%out", out);
        const ProcessResult r = RunProcess("convert", args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return out;
    }
    QByteArray data = ReadFile(s.ppm);
    for (const QStringList& step : c.pipeline) {
        const ProcessResult r = RunProcess(step.front(), step.mid(1), data);
        EXPECT_EQ(r.exitCode, 0) << step.join(' ').toStdString() << ": " << r.err.toStdString();
        data = r.out;
    }
    WriteFile(out, data);
    return out;
}

TEST(BitmapRead, MatchesImageMagickOnFilesWrittenByOtherTools)
{
    const std::vector<ToolCase> cases = {
        {"im-bmp3-1bit", false, {"-type", "bilevel", "BMP3:%out"}, {}, 40, 1, 0, 1, false},
        {"im-bmp3-4bit", false, {"-colors", "16", "-type", "palette", "-compress", "none", "BMP3:%out"}, {},
         40, 4, 0, 4, false},
        {"im-bmp3-8bit", false, {"-type", "palette", "-compress", "none", "BMP3:%out"}, {}, 40, 8, 0, 8, false},
        {"im-bmp3-rle8", false, {"-type", "palette", "-compress", "RLE", "BMP3:%out"}, {}, 40, 8, 1, 8, false},
        {"im-bmp3-24bit", false, {"-type", "truecolor", "BMP3:%out"}, {}, 40, 24, 0, 24, false},
        {"im-bmp2-8bit", false, {"-type", "palette", "BMP2:%out"}, {}, 12, 8, 0, 8, false},
        {"im-bmp2-24bit", false, {"-type", "truecolor", "BMP2:%out"}, {}, 12, 24, 0, 24, false},
        {"im-rgb565", false, {"-type", "truecolor", "-define", "bmp:subtype=RGB565", "BMP:%out"}, {},
         124, 16, 3, 24, false, 0x07E0},
        {"im-rgb555", false, {"-type", "truecolor", "-define", "bmp:subtype=RGB555", "BMP:%out"}, {},
         124, 16, 3, 24, false, 0x03E0},
        {"im-v5-alpha", true, {"-type", "truecoloralpha", "BMP:%out"}, {}, 124, 32, 3, 32, true, 0xFF00},
        {"netpbm-1bit", false, {}, {{"pnmquant", "2"}, {"ppmtobmp", "-windows", "-bpp", "1"}}, 40, 1, 0, 1, false},
        {"netpbm-4bit", false, {}, {{"pnmquant", "16"}, {"ppmtobmp", "-windows", "-bpp", "4"}}, 40, 4, 0, 4, false},
        {"netpbm-8bit", false, {}, {{"ppmtobmp", "-windows", "-bpp", "8"}}, 40, 8, 0, 8, false},
        {"netpbm-24bit", false, {}, {{"ppmtobmp", "-windows", "-bpp", "24"}}, 40, 24, 0, 24, false},
        {"netpbm-os2-4bit", false, {}, {{"pnmquant", "16"}, {"ppmtobmp", "-os2"}}, 12, 4, 0, 4, false},
        {"netpbm-os2-24bit", false, {}, {{"ppmtobmp", "-os2", "-bpp", "24"}}, 12, 24, 0, 24, false},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = MakeWithTool(c);
        const QByteArray file = ReadFile(path);
        const ByteView v(file, "BMP");
        ASSERT_TRUE(v.Has(0, 34));
        ASSERT_EQ(v.U32LE(14), c.headerSize);
        if (c.headerSize == 12) {
            ASSERT_EQ(v.U16LE(24), c.fileBits);
        } else {
            ASSERT_EQ(v.U16LE(28), c.fileBits);
            ASSERT_EQ(v.U32LE(30), c.compression);
        }
        if (c.greenMask) {
            ASSERT_EQ(v.U32LE(14 + 44), c.greenMask);
        }

        Raster r;
        ASSERT_NO_THROW(r = Read(file));
        EXPECT_EQ(r.BitCount(), c.rasterBits);
        EXPECT_EQ(r.HasAlpha(), c.alpha);
        EXPECT_EQ(CountDifferences(r, DecodeWithImageMagick(path), c.name), 0);
    }
}

// ---- crafted files with known pixels -----------------------------------------------------------

struct RleCase {
    const char* name;
    int bits;
    int width;
    int height;  // negative: top-down
    QByteArray stream;
    std::vector<std::string> rows;  // indices, top row first
};

TEST(BitmapRead, RunLengthStreams)
{
    const std::vector<RleCase> cases = {
        // Bottom row: a run and an absolute run; middle row skipped by end-of-line; a delta that
        // lands in the top row, then a run there. Skipped pixels stay index 0.
        {"rle8-delta", 8, 6, 3,
         Bytes({3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 2, 1, 2, 5, 0, 1}),
         {"005500", "000000", "111234"}},
        // Odd runs split bytes; an absolute run of 5 pixels takes 3 bytes plus a padding byte.
        {"rle4-runs-absolute-delta", 4, 7, 3,
         Bytes({4, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 5, 0xab, 0xcd, 0xe0, 0, 0, 2, 1, 1, 1, 0xf0, 0, 1}),
         {"000000f", "abcde00", "1212345"}},
        // Ends after a whole command without end-of-bitmap: the decoded rows are kept.
        {"rle8-no-end-of-bitmap", 8, 4, 2, Bytes({4, 7, 0, 0, 2, 9}), {"9900", "7777"}},
        // End-of-line after the last row before end-of-bitmap, as encoders write it.
        {"rle4-final-end-of-line", 4, 3, 2, Bytes({3, 0x21, 0, 0, 3, 0x33, 0, 0, 0, 1}), {"333", "212"}},
        // Runs may fill the row's padding, as encoders that compress whole padded rows write them
        // (width 3: the row ends at 4 pixels at 8 bits, at 8 pixels at 4 bits).
        {"rle8-run-into-padding", 8, 3, 2, Bytes({4, 7, 0, 0, 1, 2, 0, 3, 3, 4, 5, 0, 0, 1}), {"234", "777"}},
        {"rle4-run-into-padding", 4, 3, 1, Bytes({8, 0x56, 0, 1}), {"565"}},
        // Whatever follows end-of-bitmap is not read.
        {"rle8-bytes-after-end-of-bitmap", 8, 2, 1, Bytes({2, 3, 0, 1, 9, 9, 0, 5}), {"33"}},
        // Top-down: the first row of the stream is the top row.
        {"rle8-top-down", 8, 4, -2, Bytes({4, 7, 0, 0, 2, 9, 0, 1}), {"7777", "9900"}},
    };
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Dib d;
        d.width = c.width;
        d.height = c.height;
        d.bits = uint16_t(c.bits);
        d.compression = c.bits == 8 ? 1 : 2;
        d.palette = GreyPalette(1 << c.bits);
        d.pixels = c.stream;
        Raster r;
        ASSERT_NO_THROW(r = Read(MakeBmp(d)));
        EXPECT_EQ(IndexRows(r), c.rows);
        // Also compares the rows' padding bytes, which runs into the padding must leave alone.
        Raster expected(c.width, std::abs(c.height), c.bits);
        expected.Palette() = d.palette;
        for (int y = 0; y < expected.Height(); ++y)
            for (int x = 0; x < expected.Width(); ++x)
                expected.SetIndex(x, y, std::stoi(std::string(1, c.rows[size_t(y)][size_t(x)]), nullptr, 16));
        EXPECT_TRUE(r == expected);
    }
}

// What the reader of a whole file in memory makes of the bytes, taking a cut file as the file class
// does (the rows before the break): the raster, or the error's message.
std::pair<Raster, QString> ReadInMemory(const QByteArray& file)
{
    try {
        bool damaged = false;
        return {ReadBitmapFile(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()), &damaged),
                QString()};
    } catch (const Error& e) {
        return {Raster(), e.message()};
    }
}

TEST(BitmapRead, StreamInBlocksGivesWhatTheWholeFileGives)
{
    const std::vector<QRgb> pal = {qRgb(0, 0, 0), qRgb(10, 20, 30), qRgb(200, 150, 100), qRgb(1, 2, 3)};
    QByteArray rows24;
    for (int i = 0; i < 4 * 12; ++i)
        rows24.append(char(i * 5));
    const QByteArray files[] = {
        MakeBmp({40, 3, 4, 24, 0, 0, {}, {}, rows24}),                                      // padded rows
        MakeBmp({40, 10, -2, 1, 0, 2, {}, {pal[1], pal[2]}, Bytes({0xA0, 0x7F, 0xFF, 0xFF, 0x5A, 0xC1, 0, 0})}),
        MakeBmp({40, 2, 2, 8, 0, 4, {}, pal, Bytes({1, 2, 0, 0, 3, 0, 0, 0})}),
        MakeBmp({40, 2, 2, 16, 3, 0, {0xF800, 0x07E0, 0x001F}, {}, Bytes({0x1F, 0xF8, 0xE0, 0x07, 1, 2, 3, 4})}),
        MakeBmp({108, 1, 2, 32, 3, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, Bytes({1, 2, 3, 4, 5, 6, 7, 8})}),
        MakeBmp({40, 4, 2, 8, 1, 4, {}, pal, Bytes({4, 2, 0, 0, 2, 1, 2, 3, 0, 1})}),  // run-length
        WriteBitmapFile(TrueColor(25000, 3, [](int x, int y) { return qRgb(x & 255, (x >> 8) + y, y); })),
    };
    for (const QByteArray& file : files) {
        SCOPED_TRACE(file.size());
        const Raster whole = Read(file);
        ASSERT_FALSE(whole.IsEmpty());
        for (const bool sequential : {false, true}) {
            for (const qint64 chunk : {1, 7, 4096}) {
                SCOPED_TRACE(std::to_string(chunk) + (sequential ? ", sequential" : ""));
                if (chunk == 1 && file.size() > 100000)
                    continue;
                const auto [raster, error] = LoadTrickled<TBitmap>(file, chunk, sequential);
                EXPECT_TRUE(error.isEmpty()) << error.toStdString();
                EXPECT_TRUE(raster == whole);
                // A file cut anywhere (the last row's padding, a pixel, the colour table, the headers)
                // fails, or loads, as it does from memory.
                for (const qsizetype cut : {qsizetype(2), qsizetype(1), file.size() / 2, qsizetype(20)}) {
                    const QByteArray part = file.left(cut < 20 ? file.size() - cut : cut);
                    const auto [expected, expectedError] = ReadInMemory(part);
                    const auto [got, gotError] = LoadTrickled<TBitmap>(part, chunk, sequential);
                    EXPECT_EQ(gotError, expectedError) << part.size();
                    EXPECT_TRUE(got == expected) << part.size();
                }
            }
        }
    }
}

TEST(BitmapRead, RowPadding)
{
    // Set bits past the last pixel and junk padding bytes do not reach the raster.
    const std::vector<QRgb> bw = BlackWhitePalette();
    Raster expected(10, 1, 1);
    expected.Palette() = bw;
    for (int x : {0, 2, 9})
        expected.SetIndex(x, 0, 1);
    EXPECT_TRUE(Read(MakeBmp({40, 10, 1, 1, 0, 0, {}, bw, Bytes({0xA0, 0x7F, 0xFF, 0xFF})})) == expected);

    // The last row may lack its padding; one pixel byte less is cut short.
    const QByteArray file = MakeBmp({40, 3, 2, 24, 0, 0, {}, {}, QByteArray(12 + 9, '\x11')});
    EXPECT_EQ(Read(file).Pixel(2, 0), qRgb(0x11, 0x11, 0x11));
    EXPECT_THROW(Read(file.left(file.size() - 1)), EInvalidGraphic);
}

QByteArray Le32(std::initializer_list<uint32_t> values)
{
    QByteArray out;
    for (uint32_t v : values)
        PutU32LE(out, v);
    return out;
}

struct PixelCase {
    const char* name;
    Dib dib;
    int bits;
    bool alpha;
    std::vector<QRgb> pixels;  // top row first
};

TEST(BitmapRead, CraftedLayoutsAndMasks)
{
    const std::vector<QRgb> pal = {qRgb(0, 0, 0), qRgb(10, 20, 30), qRgb(200, 150, 100), qRgb(1, 2, 3)};
    const std::vector<PixelCase> cases = {
        {"24-bit top-down, rows padded",
         {40, 3, -2, 24, 0, 0, {}, {},
          Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0})},
         24, false,
         {qRgb(3, 2, 1), qRgb(6, 5, 4), qRgb(9, 8, 7), qRgb(13, 12, 11), qRgb(16, 15, 14), qRgb(19, 18, 17)}},
        {"8-bit bottom-up, biClrUsed 4",
         {40, 2, 2, 8, 0, 4, {}, pal, Bytes({1, 2, 0, 0, 3, 0, 0, 0})},
         8, false, {pal[3], pal[0], pal[1], pal[2]}},
        {"1-bit top-down",
         {40, 10, -1, 1, 0, 2, {}, {pal[1], pal[2]}, Bytes({0xA0, 0x40, 0, 0})},
         1, false,
         {pal[2], pal[1], pal[2], pal[1], pal[1], pal[1], pal[1], pal[1], pal[1], pal[2]}},
        // OS/2 2.x header of 64 bytes: an info header for uncompressed data.
        {"OS/2 2.x 4-bit",
         {64, 3, 1, 4, 0, 4, {}, pal, Bytes({0x12, 0x30, 0, 0})},
         4, false, {pal[1], pal[2], pal[3]}},
        // 16-bit without masks is 5-5-5: 31 becomes 255, 16 becomes 132.
        {"16-bit 5-5-5",
         {40, 2, 1, 16, 0, 0, {}, {}, Bytes({0x1F, 0x7C, 0x10, 0x02, 0, 0, 0, 0})},
         24, false, {qRgb(255, 0, 255), qRgb(0, 132, 132)}},
        // Masks after a 40-byte header: red in the low 4 bits, green 6 bits, blue the top 6 bits.
        // 0xFE05: blue 63 -> 255, green 32 -> 130, red 5 -> 85.
        {"16-bit fields 6-6-4 reversed",
         {40, 1, 1, 16, 3, 0, {0x000F, 0x03F0, 0xFC00}, {}, Bytes({0x05, 0xFE, 0, 0})},
         24, false, {qRgb(85, 130, 255)}},
        // 2-10-10-10 in a V4 header with its alpha mask: 10-bit channels keep their top 8 bits, the
        // 2-bit alpha 2 becomes 170.
        {"32-bit fields 10-10-10 with 2-bit alpha (V4)",
         {108, 2, 1, 32, 3, 0, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, {},
          Le32({0x3FF00000u | (0x200u << 10) | 1u | (2u << 30), 0xFFFFFFFFu})},
         32, true, {qRgba(255, 128, 0, 170), qRgba(255, 255, 255, 255)}},
        // Alpha mask in use but every alpha byte 0: opaque, the way Windows programs write it.
        {"32-bit V5 fields, all alpha 0",
         {124, 2, 1, 32, 3, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, Le32({0x00102030, 0x00A0B0C0})},
         32, false, {qRgb(0x10, 0x20, 0x30), qRgb(0xA0, 0xB0, 0xC0)}},
        // Uncompressed with a V5 header whose alpha mask is the fourth byte: straight alpha.
        {"32-bit BI_RGB V5 with alpha mask",
         {124, 2, 1, 32, 0, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, Le32({0x40102030, 0x00A0B0C0})},
         32, true, {qRgba(0x10, 0x20, 0x30, 0x40), qRgba(0xA0, 0xB0, 0xC0, 0)}},
        // The same alpha mask left in the header of a 16-bit picture means nothing there.
        {"16-bit BI_RGB V5 with a stray alpha mask",
         {124, 1, 1, 16, 0, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, Bytes({0x1F, 0x7C, 0, 0})},
         24, false, {qRgb(255, 0, 255)}},
        // Plain 32-bit: the fourth byte is not alpha.
        {"32-bit BI_RGB",
         {40, 2, 1, 32, 0, 0, {}, {}, Le32({0x7F102030, 0x00A0B0C0})},
         32, false, {qRgb(0x10, 0x20, 0x30), qRgb(0xA0, 0xB0, 0xC0)}},
        // Green and blue swapped, alpha after a 40-byte header (BI_ALPHABITFIELDS).
        {"32-bit alpha bit fields after the header",
         {40, 1, 1, 32, 6, 0, {0x00FF0000, 0x000000FF, 0x0000FF00, 0xFF000000}, {}, Le32({0x80112233})},
         32, true, {qRgba(0x11, 0x33, 0x22, 0x80)}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster r = Read(MakeBmp(c.dib));
        EXPECT_EQ(r.BitCount(), c.bits);
        EXPECT_EQ(r.HasAlpha(), c.alpha);
        EXPECT_EQ(Pixels(r), c.pixels);
    }
}

// The file header's pixel offset leaves room for fewer colours than the header declares: the
// table is cut short there, and the pixels are read where the file says.
TEST(BitmapRead, ColourTableShorterThanDeclared)
{
    Dib d{40, 3, 1, 8, 0, 0, {}, {qRgb(1, 1, 1), qRgb(2, 2, 2)}, Bytes({1, 0, 1, 0})};
    const Raster r = Read(MakeBmp(d));  // biClrUsed 0 declares 256 entries, 2 are present
    EXPECT_EQ(r.Palette(), d.palette);
    EXPECT_EQ(IndexRows(r), std::vector<std::string>{"101"});

    // Without the file header the declared table must be there in full: it is not.
    const QByteArray file = MakeBmp(d);
    EXPECT_THROW(ReadDib(reinterpret_cast<const uint8_t*>(file.constData()) + 14, size_t(file.size()) - 14),
                 EInvalidGraphic);
}

// ---- writing -----------------------------------------------------------------------------------

Raster Pattern(int width, int height, int bits)
{
    Raster r(width, height, bits);
    if (bits <= 8) {
        const int n = bits == 8 ? 200 : 1 << bits;  // 8 bits: a partial table, written as biClrUsed
        for (int i = 0; i < n; ++i)
            r.Palette().push_back(qRgb(i * 37 % 256, i * 91 % 256, 255 - i));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                r.SetIndex(x, y, (x * 7 + y * 13) % n);
        return r;
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* p = r.ScanLine(y);
        for (int i = 0; i < width * bits / 8; ++i)
            p[i] = uint8_t(i * 29 + y * 71 + 5);
    }
    return r;
}

TEST(BitmapWrite, RoundTripsEveryBitCount)
{
    for (int bits : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(bits);
        const Raster original = Pattern(13, 5, bits);
        const QByteArray file = WriteBitmapFile(original);
        EXPECT_EQ(Read(file), original);
        // The same DIB without its file header, pixels right after the colour table.
        EXPECT_EQ(ReadDib(reinterpret_cast<const uint8_t*>(file.constData()) + 14, size_t(file.size()) - 14),
                  original);
    }
}

TEST(BitmapWrite, ImageMagickReadsWhatWeWrite)
{
    for (int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        const Raster original = Pattern(13, 5, bits);
        const QString path = TempDir() + QStringLiteral("/written-%1.bmp").arg(bits);
        WriteFile(path, WriteBitmapFile(original, 96, 300));
        EXPECT_EQ(CountDifferences(original, DecodeWithImageMagick(path), "written"), 0);
    }
}

TEST(BitmapWrite, HeaderFields)
{
    const QByteArray file = WriteBitmapFile(Pattern(13, 5, 4), 96, 300);
    const ByteView v(file, "BMP");
    EXPECT_EQ(v.U32LE(2), uint32_t(file.size()));
    EXPECT_EQ(v.U32LE(10), 14u + 40u + 16u * 4u);  // pixels after the 16-entry table
    EXPECT_EQ(v.U32LE(14), 40u);
    EXPECT_EQ(v.I32LE(22), 5);                     // positive: bottom-up
    EXPECT_EQ(v.U32LE(30), 0u);                    // BI_RGB
    EXPECT_EQ(v.U32LE(34), 5u * 8u);               // 13 pixels at 4 bits: 7 bytes padded to 8
    EXPECT_EQ(v.U32LE(38), 3780u);                 // 96 dpi
    EXPECT_EQ(v.U32LE(42), 11811u);                // 300 dpi
    EXPECT_EQ(ByteView(WriteBitmapFile(Pattern(3, 1, 24)), "BMP").U32LE(38), 0u);  // no dpi given
    EXPECT_TRUE(WriteBitmapFile(Raster()).isEmpty());
}

// ---- bad data ----------------------------------------------------------------------------------

QByteArray Valid24()
{
    return MakeBmp({40, 5, 4, 24, 0, 0, {}, {}, QByteArray(16 * 4, '\x40')});
}

QByteArray WithU32(QByteArray file, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[offset + i] = char(value >> (8 * i));
    return file;
}

QByteArray Rle8(int width, int height, const QByteArray& stream)
{
    return MakeBmp({40, width, height, 8, 1, 0, {}, GreyPalette(256), stream});
}

TEST(BitmapRead, BadDataRaisesTheFormatErrorQuickly)
{
    QByteArray garbage;
    for (int i = 0; i < 300; ++i)
        garbage.append(char(i * 113 + 7));
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"zero-length", QByteArray()},
        {"file header only", Valid24().left(14)},
        {"headers, no pixels", Valid24().left(54)},
        {"100000 x 100000 in 54 bytes", MakeBmp({40, 100000, 100000, 24, 0, 0, {}, {}, {}})},
        {"100000 x -100000 in 54 bytes", MakeBmp({40, 100000, -100000, 32, 0, 0, {}, {}, {}})},
        {"height -2^31", MakeBmp({40, 1, INT32_MIN, 24, 0, 0, {}, {}, QByteArray(4, 0)})},
        {"bit count 0", MakeBmp({40, 2, 2, 0, 0, 0, {}, {}, QByteArray(16, 0)})},
        {"bit count 2", MakeBmp({40, 2, 2, 2, 0, 0, {}, {}, QByteArray(16, 0)})},
        {"bit count 64", MakeBmp({40, 2, 2, 64, 0, 0, {}, {}, QByteArray(64, 0)})},
        {"RLE8 at 4 bits", MakeBmp({40, 2, 2, 4, 1, 0, {}, GreyPalette(16), Bytes({2, 1, 0, 1})})},
        {"RLE4 at 8 bits", MakeBmp({40, 2, 2, 8, 2, 0, {}, GreyPalette(256), Bytes({2, 1, 0, 1})})},
        {"bit fields at 24 bits", MakeBmp({40, 2, 2, 24, 3, 0, {0xFF, 0xFF00, 0xFF0000}, {}, QByteArray(16, 0)})},
        {"JPEG compression", MakeBmp({40, 2, 2, 24, 4, 0, {}, {}, QByteArray(16, 0)})},
        {"non-contiguous mask", MakeBmp({40, 1, 1, 16, 3, 0, {0xF00F, 0x0F0, 0x0}, {}, QByteArray(4, 0)})},
        {"16-bit mask above bit 15", MakeBmp({40, 1, 1, 16, 3, 0, {0x1F0000, 0x7E0, 0x1F}, {}, QByteArray(4, 0)})},
        {"header size 41", WithU32(Valid24(), 14, 41)},
        {"width 0", WithU32(Valid24(), 18, 0)},
        {"width negative", WithU32(Valid24(), 18, uint32_t(-5))},
        {"height 0", WithU32(Valid24(), 22, 0)},
        {"pixel offset negative", WithU32(Valid24(), 10, 0xFFFFFFF0u)},
        {"pixel offset inside the header", WithU32(Valid24(), 10, 20)},
        {"pixel offset past the end", WithU32(Valid24(), 10, 5000)},
        {"not BM", WithU32(Valid24(), 0, 0x4D42 << 16 | 0x4142)},
        {"garbage", garbage},
        {"garbage after BM", "BM" + garbage},
        // Width 4 at 8 bits: the padded row ends at 4 pixels too.
        {"RLE8 run past the row end", Rle8(4, 2, Bytes({5, 1, 0, 1}))},
        {"RLE8 absolute run past the row end", Rle8(4, 2, Bytes({2, 1, 0, 3, 1, 2, 3, 0, 0, 1}))},
        {"RLE8 delta past the row end", Rle8(4, 2, Bytes({0, 2, 5, 0, 0, 1}))},
        {"RLE8 delta past the picture", Rle8(4, 2, Bytes({0, 2, 1, 5, 0, 1}))},
        {"RLE8 absolute run cut off", Rle8(4, 2, Bytes({0, 4, 1, 2}))},
        {"RLE8 delta cut off", Rle8(4, 2, Bytes({1, 1, 0, 2, 1}))},
        {"RLE8 without any data", Rle8(4, 2, QByteArray())},
        {"RLE8 cut inside a command", Rle8(4, 2, Bytes({4, 1, 0}))},
        {"RLE4 run past the padded row end",
         MakeBmp({40, 3, 1, 4, 2, 0, {}, GreyPalette(16), Bytes({9, 0x12, 0, 1})})},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        TBitmap bmp;
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QElapsedTimer timer;
        timer.start();
        try {
            bmp.LoadFromStream(buffer);
            ADD_FAILURE() << "loaded a " << bmp.Width() << " x " << bmp.Height() << " picture";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.message(), kBmpError);
        }
        EXPECT_LT(timer.elapsed(), 500);
        EXPECT_TRUE(bmp.Empty());
    }

    // Rows cut short after the first, or run-length data going on past the last row: a file loads the
    // rows before the break, marked damaged; the codec without room for damage refuses it.
    const std::vector<std::pair<const char*, QByteArray>> damaged = {
        {"pixel data cut short", Valid24().left(Valid24().size() - 20)},
        {"RLE8 rows past the picture", Rle8(4, 2, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 0, 1}))},
        {"RLE8 run above the last row", Rle8(4, 2, Bytes({0, 0, 0, 0, 1, 1, 0, 1}))},
        {"RLE8 end-of-line past the last row", Rle8(4, 2, Bytes({0, 0, 0, 0, 0, 0, 0, 1}))},
    };
    for (const auto& [name, data] : damaged) {
        SCOPED_TRACE(name);
        TBitmap bmp;
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        ASSERT_NO_THROW(bmp.LoadFromStream(buffer));
        EXPECT_TRUE(bmp.Damaged());
        EXPECT_THROW(Read(data), EInvalidGraphic);
    }
}

QString LimitMessage(int64_t width, int64_t height)
{
    try {
        CheckPixelLimit(width, height, "BMP");
    } catch (const EInvalidGraphic& e) {
        return e.message();
    }
    return {};
}

TEST(BitmapRead, PicturesAboveThePixelLimitGetTheLimitMessage)
{
    struct Reset {
        ~Reset() { SetMaxPixels(0); }
    } reset;
    SetMaxPixels(100);
    const QString limit = LimitMessage(11, 10);
    ASSERT_TRUE(limit.contains("limit")) << limit.toStdString();
    EXPECT_NE(limit, kBmpError);
    auto message = [](const QByteArray& file) {
        try {
            Read(file);
        } catch (const EInvalidGraphic& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(message(MakeBmp({40, 11, 10, 8, 0, 0, {}, GreyPalette(256), QByteArray(12 * 10, 0)})), limit);
    SetMaxPixels(0);
    // A run-length picture has no size to check its data against: only the limit stops it.
    EXPECT_EQ(message(Rle8(100000, 100000, Bytes({0, 1}))), LimitMessage(100000, 100000));
}

// ---- the picture class -------------------------------------------------------------------------

TEST(BitmapGraphic, LoadSaveAssignDraw)
{
    EXPECT_EQ(TBitmap::StaticClass().name, "TBitmap");
    EXPECT_EQ(TBitmap().ClassName(), "TBitmap");

    const Raster original = Pattern(9, 4, 8);
    const QString path = TempDir() + "/graphic.bmp";
    WriteFile(path, WriteBitmapFile(original));

    TBitmap bmp;
    int changes = 0;
    bmp.SetOnChange([&](TGraphic&) { ++changes; });
    bmp.LoadFromFile(path);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bmp.Bitmap(), original);
    EXPECT_EQ(bmp.Width(), 9);
    EXPECT_EQ(bmp.Height(), 4);

    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    bmp.SaveToStream(saved);
    EXPECT_EQ(saved.data(), WriteBitmapFile(original));

    // A failed load leaves the picture as it was.
    QBuffer bad;
    bad.setData("BMxx");
    bad.open(QIODevice::ReadOnly);
    EXPECT_THROW(bmp.LoadFromStream(bad), EInvalidGraphic);
    EXPECT_EQ(bmp.Bitmap(), original);

    TBitmap copy;
    copy.Assign(&bmp);
    EXPECT_EQ(copy.Bitmap(), original);
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    bmp.AssignTo(copy);
    EXPECT_EQ(copy.Bitmap(), original);

    // Drawn at twice the size, each pixel covers a 2 x 2 block.
    QImage canvas(18, 8, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        bmp.Draw(painter, QRect(0, 0, 18, 8));
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 18; ++x)
            ASSERT_EQ(canvas.pixel(x, y), original.Pixel(x / 2, y / 2)) << x << "," << y;

    // Any other picture is drawn at its own size onto a 24-bit raster that starts black.
    struct Square : TGraphic {
        const TGraphicClass& Class() const override { return MakeGraphicClass<Square>("TSquare"); }
        void Draw(QPainter& c, const QRect& r) const override
        {
            c.fillRect(r.adjusted(1, 1, -1, -1), QColor(9, 99, 199));
        }
        bool Empty() const override { return false; }
        int Width() const override { return 4; }
        int Height() const override { return 3; }
    } square;
    copy.Assign(&square);
    ASSERT_EQ(copy.Bitmap().BitCount(), 24);
    EXPECT_EQ(copy.Bitmap().Pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(copy.Bitmap().Pixel(1, 1), qRgb(9, 99, 199));
    EXPECT_EQ(copy.Bitmap().Pixel(2, 1), qRgb(9, 99, 199));
    EXPECT_EQ(copy.Bitmap().Pixel(3, 2), qRgb(0, 0, 0));

    changes = 0;
    bmp.SetBitmap(Raster(2, 2, 24));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bmp.Width(), 2);
}

}  // namespace
