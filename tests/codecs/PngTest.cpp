/*
 * Checks the PNG codec against outside tools. pnmtopng and ImageMagick's convert write files
 * across the PNG bit depths and colour types, which must load with the expected pixel format,
 * alpha and pixels as ImageMagick decodes them. Pictures the codec writes are checked at fixed
 * IHDR offsets and by chunk contents, then decoded by ImageMagick and read back. Chunks, ChunkData
 * and HasChunk walk the chunk list, and FixCrc recomputes a chunk's CRC after an edit, so that
 * only the edited value can cause a refusal. The PngTest fixture gives each test its folder, where
 * MakeWithPnmtopng keeps both the netpbm source and the PNG.
 */
#include "codecs/PngGraphic.h"
#include "platform/Limits.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include <QtEndian>

#include <sys/resource.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// type holds the four type letters; data holds the payload only, without the length field or the
// CRC.
struct Chunk {
    QByteArray type;
    QByteArray data;
};

// The chunks of a PNG file in order (no CRC check: the tools that read the files check those).
std::vector<Chunk> Chunks(const QByteArray& png)
{
    // Reading starts at 8, past the signature. Each chunk takes 4 length bytes, 4 type bytes, its
    // data and a 4-byte CRC, so the next one starts 12 + length later: the 13-byte IHDR at 8 ends
    // at 33, where the next chunk starts. The loop stops when fewer than 12 bytes remain, and a
    // length that runs past the end yields whatever data is left, since mid clamps.
    std::vector<Chunk> out;
    qsizetype pos = 8;
    while (pos + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + pos);
        out.push_back({png.mid(pos + 4, 4), png.mid(pos + 8, qsizetype(length))});
        pos += 12 + qsizetype(length);
    }
    return out;
}

// Returns the first chunk of that type, or an empty array when there is none, so comparisons
// against expected bytes also fail for a missing chunk.
QByteArray ChunkData(const QByteArray& png, const char* type)
{
    for (const Chunk& c : Chunks(png))
        if (c.type == type)
            return c.data;
    return {};
}

// Sets the CRC of the chunk whose type starts at typeOffset (after editing its data).
void FixCrc(QByteArray& png, qsizetype typeOffset)
{
    // Computes PNG's CRC-32 over the type and the data: start from all ones, shift bit by bit with
    // the reflected polynomial 0xEDB88320, and invert at the end. 0u − (crc & 1) is all ones when
    // the low bit is set and zero otherwise, so the polynomial is XORed in only then. The result
    // is stored big-endian right after the data, so the whole chunk must already lie in png. For
    // IHDR the type starts at 12.
    const quint32 length = qFromBigEndian<quint32>(png.constData() + typeOffset - 4);
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = typeOffset; i < typeOffset + 4 + qsizetype(length); ++i) {
        crc ^= uchar(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    qToBigEndian<quint32>(~crc, png.data() + typeOffset + 4 + length);
}

bool HasChunk(const QByteArray& png, const char* type)
{
    for (const Chunk& c : Chunks(png))
        if (c.type == type)
            return true;
    return false;
}

class PngTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = CodecDir(QStringLiteral("png")); }

    QString Path(const QString& name) const { return dir_ + u'/' + name; }

    // Writes the netpbm source and turns it into a PNG with pnmtopng and the given options.
    QString MakeWithPnmtopng(const QString& name, const QByteArray& source, QStringList options)
    {
        // options is taken by value, so the source path can be appended as the last argument
        // without touching the caller's list. The PNG is what RunTool returns for pnmtopng,
        // written beside its source.
        const QString src = Path(name + QStringLiteral(".pnm"));
        WriteFile(src, source);
        options << src;
        const QString out = Path(name + QStringLiteral(".png"));
        WriteFile(out, RunTool(QStringLiteral("pnmtopng"), options));
        return out;
    }

    QString dir_;
};

QByteArray GreyPgm(int maxval, const std::function<int(int, int)>& f)
{
    // The lambda drops the channel argument, so each pixel gets the single grey sample f(x, y) of
    // a 23 × 17 picture.
    return Netpbm(23, 17, 1, maxval, [f](int x, int y, int) { return f(x, y); });
}

QByteArray PalettePpm(int colours)
{
    // Pixel (x, y) takes entry (x + 3y) % colours, so only the first colours entries appear: with
    // 4 colours, pixel (1, 2) gives 7 % 4 = 3, yellow (250, 250, 0). The first entry (200, 10, 10)
    // is C8 0A 0A, the red that the tests' "-transparent" option names. 19 colours are more than a
    // 4-bit palette holds, which is why the 19-colour case expects depth 8.
    static const int palette[][3] = {{200, 10, 10}, {10, 200, 30},  {0, 0, 250},    {250, 250, 0},  {255, 0, 255},
                                     {0, 255, 255}, {128, 64, 0},   {64, 0, 128},   {30, 30, 30},   {220, 220, 220},
                                     {100, 150, 200}, {90, 40, 10}, {5, 90, 60},    {160, 0, 60},   {70, 200, 120},
                                     {250, 128, 10}, {1, 2, 3},     {4, 5, 6},      {7, 8, 9}};
    return Netpbm(23, 17, 3, 255, [colours](int x, int y, int c) { return palette[(x + 3 * y) % colours][c]; });
}

QByteArray AlphaPgm()
{
    // The alpha varies across the picture: (22, 16) gives 4576 % 256 = 224, while the first row
    // and column are 0.
    return GreyPgm(255, [](int x, int y) { return (x * y * 13) % 256; });
}

}  // namespace

TEST_F(PngTest, ReadsEveryBitDepthAndColourTypeAsImageMagickDoes)
{
    WriteFile(Path("alpha.pgm"), AlphaPgm());
    const QString alpha = QStringLiteral("-alpha=") + Path("alpha.pgm");
    const QString red = QStringLiteral("-transparent==rgb:c8/0a/0a");
    struct Case {
        const char* name;
        QByteArray source;
        QStringList options;
        int depth, colourType;  // what the tool wrote, checked so that the case means what it says
        int pixelFormat;
        bool alpha;
        // 16-bit samples: we round to 8 bits, ImageMagick truncates, so they may differ by one.
        int tolerance = 0;
    };
    // Bytes 24 and 25 of a PNG are the IHDR bit depth and colour type (8 signature bytes, 8 for
    // length and type, 4 each for width and height), which the loop checks before loading. Palette
    // and grey files with tRNS transparency are expected as pfTrueColor with alpha. A two-colour
    // palette stays pfColor16 rather than pfBlackWhite.
    const Case cases[] = {
        {"grey1", GreyPgm(1, [](int x, int y) { return (x + y) / 3; }), {}, 1, 0, pfBlackWhite, false},
        {"grey2", GreyPgm(3, [](int x, int y) { return x + y; }), {}, 2, 0, pfGray16, false},
        {"grey2-interlaced", GreyPgm(3, [](int x, int y) { return x + y; }), {"-interlace"}, 2, 0, pfGray16, false},
        {"grey4", GreyPgm(15, [](int x, int y) { return x + 2 * y; }), {}, 4, 0, pfGray16, false},
        {"grey8", GreyPgm(255, [](int x, int y) { return x * 11 + y * 5; }), {}, 8, 0, pfGray256, false},
        {"grey16", GreyPgm(65535, [](int x, int y) { return x * 2900 + y * 977 + 129; }), {}, 16, 0, pfGray256, false, 1},
        {"palette1", PalettePpm(2), {}, 1, 3, pfColor16, false},
        {"palette2", PalettePpm(4), {}, 2, 3, pfColor16, false},
        {"palette2-interlaced", PalettePpm(4), {"-interlace"}, 2, 3, pfColor16, false},
        {"palette4", PalettePpm(16), {}, 4, 3, pfColor16, false},
        {"palette8", PalettePpm(19), {}, 8, 3, pfColor256, false},
        {"rgb8", ColourfulPpm(), {}, 8, 2, pfTrueColor, false},
        {"rgb8-interlaced", ColourfulPpm(), {"-interlace"}, 8, 2, pfTrueColor, false},
        {"rgb16", Netpbm(23, 17, 3, 65535, [](int x, int y, int c) { return (x * 2900 + y * 3001 * c + 129) * (c + 1); }), {}, 16, 2, pfTrueColor, false, 1},
        {"rgba8", ColourfulPpm(), {alpha}, 8, 6, pfTrueColor, true},
        {"rgba8-interlaced", ColourfulPpm(), {alpha, "-interlace"}, 8, 6, pfTrueColor, true},
        {"rgba16", Netpbm(23, 17, 3, 65535, [](int x, int y, int c) { return x * 2900 + y * 977 * c; }), {alpha}, 16, 6, pfTrueColor, true, 1},
        {"grey-alpha", GreyPgm(255, [](int x, int y) { return x * 11 + y * 5; }), {alpha}, 8, 4, pfTrueColor, true},
        {"palette-trns", PalettePpm(4), {red}, 2, 3, pfTrueColor, true},
        {"palette8-trns", PalettePpm(19), {red}, 8, 3, pfTrueColor, true},
        {"grey-trns", GreyPgm(255, [](int x, int y) { return x * 11 + y * 5; }), {"-transparent==rgb:00/00/00"}, 8, 0, pfTrueColor, true},
        {"rgb-trns", PalettePpm(19), {red, "-force"}, 8, 2, pfTrueColor, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = MakeWithPnmtopng(QString::fromLatin1(c.name), c.source, c.options);
        const QByteArray file = ReadFile(path);
        ASSERT_GT(file.size(), 29);
        ASSERT_EQ(file[24], c.depth);
        ASSERT_EQ(file[25], c.colourType);

        const auto g = LoadGraphicFile<TPngGraphic>(path);
        EXPECT_EQ(g->PixelFormat(), c.pixelFormat);
        EXPECT_EQ(g->HasAlpha(), c.alpha);
        EXPECT_TRUE(SamePixels(DecodeWithImageMagick(path), PixelsOf(*g), c.tolerance));
    }
}

TEST_F(PngTest, ResolutionComesFromPhysInPixelsPerMetre)
{
    WriteFile(Path("res.ppm"), ColourfulPpm(4, 3));
    // The expected values are pixels per metre converted back and rounded. 11800 × 0.0254 = 299.72
    // gives 300, so truncating would fail the first case, and 2835 × 0.0254 = 72.009 gives 72.
    // Without density options, 0 is expected on both axes.
    struct Case {
        QStringList options;
        int dpi;
    } const cases[] = {
        {{"-units", "PixelsPerCentimeter", "-density", "118"}, 300},  // 11800 per metre
        {{"-units", "PixelsPerInch", "-density", "72"}, 72},          // 2835 per metre
        {{}, 0},
    };
    for (const Case& c : cases) {
        // The same output path is reused each round, with convert overwriting it.
        const QString out = Path("res.png");
        RunTool(QStringLiteral("convert"), QStringList{Path("res.ppm")} + c.options + QStringList{out});
        const auto g = LoadGraphicFile<TPngGraphic>(out);
        EXPECT_EQ(g->XDpi(), c.dpi) << c.options.join(u' ').toStdString();
        EXPECT_EQ(g->YDpi(), c.dpi);
    }
}

TEST_F(PngTest, BadDataGivesTheFormatMessage)
{
    const QByteArray good = ReadFile(MakeWithPnmtopng("good", ColourfulPpm(), {}));
    // idat is the offset of the type letters, so the data begins 4 bytes later. Flipping bits at
    // idat + 10 alters the compressed data and leaves the stored CRC as it was.
    const qsizetype idat = good.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    const qsizetype iend = good.indexOf("IEND");
    QByteArray badCrc = good;
    badCrc[idat + 10] = char(badCrc[idat + 10] ^ 0x55);  // damages the image data
    QByteArray huge = good;
    // Offset 16 is the IHDR width (8 signature bytes, 4 length, 4 type). FixCrc with the IHDR type
    // at 12 keeps the CRC valid, so the width alone must cause the refusal, and the message weighs
    // it against the 1-megapixel limit set below.
    qToBigEndian<quint32>(0x7FFFFFFF, huge.data() + 16);  // width far past any limit
    FixCrc(huge, 12);
    const QString format = QStringLiteral("Cannot load image. Invalid or unexpected PNG image format.");
    const struct {
        const char* name;
        QByteArray data;
        QString error;
    } cases[] = {
        {"empty", {}, format},
        {"garbage", QByteArray(300, '\x5A'), format},
        {"signature only", good.left(8), format},
        {"cut in the header", good.left(20), format},
        {"huge width", huge,
         "Cannot load image. The PNG picture is 2147483647 x 17 pixels, more than the limit of 1 megapixels."},
    };
    // The limit applies only to the table cases and is reset to 0 right after them.
    SetMaxPixels(1000000);
    for (const auto& c : cases)
        EXPECT_EQ(LoadGraphicError<TPngGraphic>(c.data), c.error) << c.name;
    SetMaxPixels(0);
    // Pixel data cut short or damaged after a usable header loads what decoded, marked damaged.
    for (const QByteArray& damaged : {good.left(idat + 40), badCrc}) {
        std::unique_ptr<TPngGraphic> g;
        ASSERT_NO_THROW(g = LoadGraphic<TPngGraphic>(damaged));
        EXPECT_TRUE(g->Damaged());
    }
    // The clean file loads undamaged, so the mark above comes from each defect. Below, iend − 4 is
    // where the IEND length field starts, so that prefix keeps every earlier chunk whole and drops
    // only IEND.
    EXPECT_FALSE(LoadGraphic<TPngGraphic>(good)->Damaged());
    // Reading stops after the last row: a file that lost only its end chunk still loads.
    EXPECT_EQ(LoadGraphicError<TPngGraphic>(good.left(iend - 4)), "");
}

TEST_F(PngTest, AChunkClaimingGigabytesCostsNoMemory)
{
    // A text chunk after the pixels whose length says 2 GB, in a file of a few hundred bytes: libpng
    // would allocate and clear the whole claimed length before finding the file's end.
    const QByteArray good = ReadFile(MakeWithPnmtopng("good", ColourfulPpm(), {}));
    // The prefix stops where IEND's length field begins. 7A000025 is the big-endian length
    // 2046820389, about 2 GB, followed by the tEXt type and only a few data bytes, so the file
    // ends long before the claimed length.
    QByteArray bomb = good.left(good.indexOf("IEND") - 4);
    bomb += QByteArray::fromHex("7a000025") + "tEXtdate:2026-12-15";
    rusage before{};
    // ru_maxrss is a peak, in kilobytes as the message says, so the difference is how far this
    // load raised the process's peak. 256 × 1024 KB is 256 MB, far below the 2 GB claimed.
    getrusage(RUSAGE_SELF, &before);
    std::unique_ptr<TPngGraphic> g;
    ASSERT_NO_THROW(g = LoadGraphic<TPngGraphic>(bomb));
    // The pixels all come before the bad chunk, so the picture is whole: not damaged, and as wide
    // as the good file.
    EXPECT_FALSE(g->Damaged());
    EXPECT_EQ(g->Width(), LoadGraphic<TPngGraphic>(good)->Width());
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024)
        << "peak grew by " << after.ru_maxrss - before.ru_maxrss << " KB";
}

TEST_F(PngTest, ReportsProgressWhileDecoding)
{
    // Runs once on a sequential and once on an interlaced 40 × 300 file; the stream must finish
    // its progress log and send more than four events.
    for (const QStringList& options : {QStringList{}, QStringList{"-interlace"}}) {
        const auto data = ReadFile(MakeWithPnmtopng("progress", ColourfulPpm(40, 300), options));
        TPngGraphic g;
        ProgressLog log;
        log.Attach(g);
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        g.LoadFromStream(buffer);
        EXPECT_TRUE(log.Complete());
        EXPECT_GT(log.events.size(), 4);
    }
}

namespace {

// A picture in the given pixel format with every palette entry or grey level in use.
std::unique_ptr<TPngGraphic> Picture(int pixelFormat)
{
    // The bit count follows the format. Palette formats get fixed palettes, colour entries being
    // (i × 37 % 256, i × 91 % 256, 255 − i), so entry 2 is (74, 182, 253). Palette pixels take
    // index (7x + 3y) modulo the palette size. True-colour bytes are stored blue, green, red, as
    // the transparency test below shows, so p[0] is blue.
    const int width = 23, height = 17;
    Raster r(width, height, PixelFormatBitCount(pixelFormat));
    switch (pixelFormat) {
    case pfBlackWhite: r.Palette() = BlackWhitePalette(); break;
    case pfGray16: r.Palette() = GreyPalette(16); break;
    case pfGray256: r.Palette() = GreyPalette(256); break;
    case pfColor16:
    case pfColor256:
        for (int i = 0; i < (pixelFormat == pfColor16 ? 16 : 256); ++i)
            r.Palette().push_back(qRgb(i * 37 % 256, i * 91 % 256, 255 - i));
        break;
    default: break;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (pixelFormat == pfTrueColor) {
                uint8_t* p = r.ScanLine(y) + x * 3;
                p[0] = uint8_t(x * 11);
                p[1] = uint8_t(y * 15);
                p[2] = uint8_t(x * y);
            } else {
                // With 16 entries, 7x alone reaches every index as x runs from 0 to 15, since 7
                // and 16 share no factor.
                r.SetIndex(x, y, (x * 7 + y * 3) % int(r.Palette().size()));
            }
        }
    auto g = std::make_unique<TPngGraphic>();
    g->SetRaster(std::move(r), pixelFormat);
    return g;
}

}  // namespace

TEST_F(PngTest, WritesEveryPixelFormatWithTheWritersOwnValues)
{
    // Byte 28 is the IHDR interlace method, after depth, colour type, compression and filter. gAMA
    // stores gamma × 100000, so 0xC350 is 50000. Grey formats are expected as colour type 0 and
    // palettes as 3, each at its own depth.
    const struct {
        int pixelFormat, depth, colourType;
    } cases[] = {{pfBlackWhite, 1, 0}, {pfGray16, 4, 0}, {pfGray256, 8, 0},
                 {pfColor16, 4, 3},    {pfColor256, 8, 3}, {pfTrueColor, 8, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixelFormat);
        const auto g = Picture(c.pixelFormat);
        const QByteArray png = SaveCodec(*g);
        ASSERT_GT(png.size(), 33);
        EXPECT_EQ(png[24], c.depth);
        EXPECT_EQ(png[25], c.colourType);
        EXPECT_EQ(png[28], 1) << "Adam7 interlacing is on by default";
        EXPECT_EQ(ChunkData(png, "gAMA"), QByteArray::fromHex("0000c350"));  // 0.5
        EXPECT_FALSE(HasChunk(png, "tRNS"));
        EXPECT_FALSE(HasChunk(png, "bKGD"));
        EXPECT_FALSE(HasChunk(png, "pHYs")) << "no resolution, no pHYs";

        const QString path = Path(QStringLiteral("written%1.png").arg(c.pixelFormat));
        WriteFile(path, png);
        EXPECT_TRUE(SamePixels(PixelsOf(*g), DecodeWithImageMagick(path)));
        const auto back = LoadGraphic<TPngGraphic>(png);
        EXPECT_EQ(back->PixelFormat(), c.pixelFormat);
        EXPECT_TRUE(SamePixels(PixelsOf(*g), PixelsOf(*back)));
    }
}

TEST_F(PngTest, WriterOptionsReachTheFile)
{
    // IDAT data begins with the zlib header. Byte 1 is the flag byte, whose top two bits hold the
    // level class, hence >> 6. Compression indices 0, 1 and 2 must give classes 0, 1 and 3.
    // ChunkData takes the first IDAT, which holds that header.
    auto g = Picture(pfTrueColor);
    // zlib's header records the level class: 0 for level 1, 1 for levels 2 to 5, 3 for 7 to 9.
    const struct {
        int index, levelClass;
    } levels[] = {{0, 0}, {1, 1}, {2, 3}};
    for (const auto& l : levels) {
        g->SetCompression(l.index);
        const QByteArray idat = ChunkData(SaveCodec(*g), "IDAT");
        ASSERT_GE(idat.size(), 2);
        EXPECT_EQ((uchar(idat[1]) >> 6), l.levelClass) << l.index;
    }

    // A gamma of 1.0 is stored as 100000 = 0x186A0. The expected pHYs holds 11811 (0x2E23) and
    // 5905 (0x1712), so 5905.51 is kept as 5905 and the writer drops the fraction. On reading
    // back, 5905 × 0.0254 = 149.99 must round to 150.
    g->SetInterlaced(false);
    g->SetGamma(1.0);
    g->SetResolution(300, 150);
    const QByteArray png = SaveCodec(*g);
    EXPECT_EQ(png[28], 0);
    EXPECT_EQ(ChunkData(png, "gAMA"), QByteArray::fromHex("000186a0"));  // 1.0
    // 300 / 0.0254 = 11811.02, 150 / 0.0254 = 5905.51; unit 1 is the metre.
    EXPECT_EQ(ChunkData(png, "pHYs"), QByteArray::fromHex("00002e23" "00001712" "01"));
    const auto back = LoadGraphic<TPngGraphic>(png);
    EXPECT_EQ(back->XDpi(), 300);
    EXPECT_EQ(back->YDpi(), 150);
}

// "Medium" packs a photograph with run-length matching, which is much faster; a picture whose rows repeat
// each other's pieces keeps the full matching, which packs such pictures far better (run-length matching
// would make them more than half as large again as at "High").
TEST_F(PngTest, MediumCompressionStaysCloseToHighForPhotographsAndPatterns)
{
    // Seed 7 makes the pictures the same on every run. The tile holds 61 random colours, and each
    // of the 256 rows starts it at its own shift, so rows repeat pieces of one another at varying
    // offsets.
    std::mt19937 random(7);
    std::vector<QRgb> tile(61);
    for (QRgb& c : tile)
        c = qRgb(int(random() % 256), int(random() % 256), int(random() % 256));
    std::vector<int> shift(256);
    for (int& s : shift)
        s = int(random() % 61);
    const struct {
        const char* name;
        std::function<QRgb(int, int)> colour;
    } pictures[] = {
        {"noisy photograph", [&](int x, int y) {
             const int n = int(random() % 24);
             return qRgb((x + n) % 256, (y + n) % 256, (x + y + n) % 256);
         }},
        {"shifted tiles", [&](int x, int y) { return tile[size_t((x + shift[size_t(y)]) % 61)]; }},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        TPngGraphic g;
        // The raster is built once, so both saves compress the same pixels even though the noisy
        // picture draws from random for every pixel. Medium may be at most 25% larger than high
        // (high + high / 4).
        g.SetRaster(TrueColor(512, 256, p.colour), pfTrueColor);
        g.SetInterlaced(false);
        g.SetCompression(2);
        const QByteArray high = SaveCodec(g);
        g.SetCompression(1);
        const QByteArray medium = SaveCodec(g);
        EXPECT_LE(medium.size(), high.size() + high.size() / 4) << high.size();
        const QString path = Path(QStringLiteral("medium.png"));
        WriteFile(path, medium);
        EXPECT_TRUE(SamePixels(PixelsOf(g), DecodeWithImageMagick(path)));
    }
}

TEST_F(PngTest, TrueColourTransparencyIsAnRgbValueWithRedInTheHighBits)
{
    auto g = Picture(pfTrueColor);
    uint8_t* p = g->Bitmap().ScanLine(2) + 5 * 3;  // pixel (5, 2) becomes red 0x12, green 0x34, blue 0x56
    p[0] = 0x56;
    p[1] = 0x34;
    p[2] = 0x12;
    // For RGB files, tRNS and bKGD hold three 16-bit samples, so 0x123456 becomes 0012 0034 0056.
    // Only (5, 2) matches: its blue is 0x56 = 86, and every other pixel's blue is 11x, which never
    // equals 86.
    g->SetTransparency(true, 0x123456);
    g->SetBackground(true, 0xA0B0C0);
    const QByteArray png = SaveCodec(*g);
    EXPECT_EQ(ChunkData(png, "tRNS"), QByteArray::fromHex("001200340056"));
    EXPECT_EQ(ChunkData(png, "bKGD"), QByteArray::fromHex("00a000b000c0"));

    WriteFile(Path("trns-rgb.png"), png);
    const QImage seen = DecodeWithImageMagick(Path("trns-rgb.png"));
    ASSERT_FALSE(seen.isNull());
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x)
            EXPECT_EQ(qAlpha(seen.pixel(x, y)), (x == 5 && y == 2) ? 0 : 255) << x << "," << y;
}

TEST_F(PngTest, PaletteTransparencyMarksTheMatchingEntries)
{
    for (const int format : {pfColor16, pfColor256}) {
        auto g = Picture(format);
        auto& palette = g->Bitmap().Palette();
        // Entries 3 and 9 share the transparent colour and entry 7 holds the background. tRNS then
        // carries one alpha byte per palette entry, 0 at both matches and 255 elsewhere, and bKGD
        // for a palette file is the single index 7. ImageMagick's alpha is checked pixel by pixel
        // against each pixel's index.
        palette[3] = qRgb(0xC8, 0x0A, 0x0A);
        palette[9] = qRgb(0xC8, 0x0A, 0x0A);
        palette[7] = qRgb(0x11, 0x22, 0x33);
        g->SetTransparency(true, 0xC80A0A);
        g->SetBackground(true, 0x112233);
        const QByteArray png = SaveCodec(*g);
        const QByteArray trns = ChunkData(png, "tRNS");
        ASSERT_EQ(trns.size(), format == pfColor16 ? 16 : 256);
        for (int i = 0; i < trns.size(); ++i)
            EXPECT_EQ(uchar(trns[i]), (i == 3 || i == 9) ? 0 : 255) << i;
        EXPECT_EQ(ChunkData(png, "bKGD"), QByteArray(1, char(7)));

        const QString path = Path(QStringLiteral("trns-palette%1.png").arg(format));
        WriteFile(path, png);
        const QImage seen = DecodeWithImageMagick(path);
        const Raster& r = g->Bitmap();
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x) {
                const int index = r.Index(x, y);
                EXPECT_EQ(qAlpha(seen.pixel(x, y)), (index == 3 || index == 9) ? 0 : 255);
            }
    }
}

TEST_F(PngTest, GreyPicturesRefuseTransparencyAndTakeTheNearestGreyAsBackground)
{
    for (const int format : {pfBlackWhite, pfGray16, pfGray256}) {
        auto g = Picture(format);
        // Saving a grey format with transparency must fail with this two-line message, its lines
        // separated by \r.
        g->SetTransparency(true, 0);
        EXPECT_EQ(SaveCodecError(*g), "Gray scale transparent PNG images are not supported.\r"
                                      "Use the ifColor16 or ifColor256 image format instead.");
    }
    const struct {
        int format;
        uint32_t colour;
        int grey;
    } backgrounds[] = {{pfBlackWhite, 0xF0F0F0, 1}, {pfBlackWhite, 0x202020, 0}, {pfGray16, 0x888888, 8},
                       {pfGray16, 0x101010, 1},     {pfGray256, 0x808080, 128}};
    // bKGD for grey is one 16-bit level at the picture's depth, and the expected levels are the
    // nearest ones: for 16 greys, 0x88 = 136 = 8 × 17, and 0x10 = 16 lies nearer 17 (level 1) than
    // 0.
    for (const auto& b : backgrounds) {
        auto g = Picture(b.format);
        g->SetBackground(true, b.colour);
        const QByteArray bkgd = ChunkData(SaveCodec(*g), "bKGD");
        ASSERT_EQ(bkgd.size(), 2);
        EXPECT_EQ(qFromBigEndian<quint16>(bkgd.constData()), b.grey) << std::hex << b.colour;
    }
}

TEST_F(PngTest, GreyPalettesThatAreNotTheRampAreWrittenAsTheirGreys)
{
    // Black and white with white first, and 256 greys running from white to black.
    auto bw = Picture(pfBlackWhite);
    bw->Bitmap().Palette() = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
    auto grey = Picture(pfGray256);
    std::reverse(grey->Bitmap().Palette().begin(), grey->Bitmap().Palette().end());
    // Reversing keeps the pixel format but puts white at index 0. A round trip must still give the
    // same colours, so the written grey levels must come from the palette's greys, not from the
    // indices.
    for (TPngGraphic* g : {bw.get(), grey.get()}) {
        const auto back = LoadGraphic<TPngGraphic>(SaveCodec(*g));
        EXPECT_EQ(back->PixelFormat(), g->PixelFormat());
        EXPECT_TRUE(SamePixels(PixelsOf(*g), PixelsOf(*back)));
    }
}
