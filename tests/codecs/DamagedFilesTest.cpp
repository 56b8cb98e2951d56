// Files cut short or broken inside their pixel data: every reader whose data allows it shows what
// decoded before the damage and marks the picture damaged; intact files are not marked, and files
// whose header is unusable are still refused.

#include "codecs/BitmapGraphic.h"
#include "codecs/JpegGraphic.h"
#include "codecs/PcxGraphic.h"
#include "codecs/PngGraphic.h"
#include "codecs/PpmGraphic.h"
#include "codecs/PsdGraphic.h"
#include "codecs/RlaGraphic.h"
#include "codecs/SgiGraphic.h"
#include "codecs/TgaGraphic.h"
#include "codecs/TiffGraphic.h"
#include "codecs/WBitmap.h"
#include "codecs/gif/GifImage.h"
#include "graphics/DibGraphic.h"
#include "platform/Bitmap.h"
#include "platform/Bytes.h"

#include "support/GraphicTestSupport.h"

#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using namespace vantoric;
using namespace vantoric::test;

namespace {

constexpr int kWidth = 96, kHeight = 72;

// Noise compresses to about the same number of bytes per row, so a cut at two thirds of the file
// falls about two thirds down the picture.
uint32_t Noise(int x, int y)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

Raster NoisyTrueColor()
{
    return TrueColor(kWidth, kHeight, [](int x, int y) { return QRgb(Noise(x, y) & 0xFFFFFF); });
}

Raster NoisyPalette()
{
    Raster r(kWidth, kHeight, 8);
    std::vector<QRgb> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = QRgb(Noise(i, 999) & 0xFFFFFF);
    r.Palette() = palette;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            r.SetIndex(x, y, int(Noise(x, y) & 0xFF));
    return r;
}

QByteArray PngFile(bool interlaced)
{
    TPngGraphic png;
    png.SetRaster(NoisyTrueColor());
    png.SetInterlaced(interlaced);
    return SaveCodec(png);
}

// An RGB TIFF of 8-row strips with its directory before the pixels, as scanners and cameras write
// them (a file whose directory comes last loses it to the cut and is refused, rightly). Deflated
// strips when `deflate` is set.
QByteArray TiffFile(bool deflate)
{
    const Raster r = NoisyTrueColor();
    constexpr int kRowsPerStrip = 8;
    std::vector<QByteArray> strips;
    for (int y = 0; y < kHeight; y += kRowsPerStrip) {
        QByteArray strip;
        for (int row = y; row < std::min(kHeight, y + kRowsPerStrip); ++row)
            for (int x = 0; x < kWidth; ++x) {
                const QRgb c = r.Pixel(x, row);
                strip.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
            }
        strips.push_back(deflate ? qCompress(strip).mid(4) : strip);  // qCompress puts the length first
    }
    const uint32_t count = uint32_t(strips.size());
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    constexpr uint16_t kShort = 3, kLong = 4;
    constexpr uint32_t kEntries = 10;
    const uint32_t ifdSize = 2 + kEntries * 12 + 4;
    const uint32_t bitsAt = 8 + ifdSize, offsetsAt = bitsAt + 6, countsAt = offsetsAt + 4 * count;
    const uint32_t dataAt = countsAt + 4 * count;
    const Entry entries[kEntries] = {
        {256, kLong, 1, uint32_t(kWidth)}, {257, kLong, 1, uint32_t(kHeight)}, {258, kShort, 3, bitsAt},
        {259, kShort, 1, deflate ? 8u : 1u}, {262, kShort, 1, 2}, {273, kLong, count, offsetsAt},
        {277, kShort, 1, 3}, {278, kLong, 1, kRowsPerStrip}, {279, kLong, count, countsAt}, {284, kShort, 1, 1},
    };
    QByteArray out("II*\0", 4);
    PutU32LE(out, 8);
    PutU16LE(out, uint16_t(kEntries));
    for (const Entry& e : entries) {
        PutU16LE(out, e.tag);
        PutU16LE(out, e.type);
        PutU32LE(out, e.count);
        if (e.type == kShort && e.count == 1) {
            PutU16LE(out, uint16_t(e.value));
            PutU16LE(out, 0);
        } else {
            PutU32LE(out, e.value);
        }
    }
    PutU32LE(out, 0);  // no further directory
    for (int i = 0; i < 3; ++i)
        PutU16LE(out, 8);
    uint32_t at = dataAt;
    for (const QByteArray& s : strips) {
        PutU32LE(out, at);
        at += uint32_t(s.size());
    }
    for (const QByteArray& s : strips)
        PutU32LE(out, uint32_t(s.size()));
    for (const QByteArray& s : strips)
        out.append(s);
    return out;
}

QByteArray GifFile()
{
    TGIFImage gif;
    gif.Add(NoisyPalette());
    return SaveCodec(gif);
}

QByteArray JpegFile()
{
    TJpegGraphic jpeg;
    jpeg.SetRaster(NoisyTrueColor());
    return SaveCodec(jpeg);
}

// Our writers' files of the noisy picture.
template <class T>
QByteArray Written(Raster raster)
{
    T g;
    if constexpr (requires(T& t, Raster r) { t.SetRaster(std::move(r)); }) {
        g.SetRaster(std::move(raster));
    } else {
        TBitmap source;
        source.SetBitmap(std::move(raster));
        g.Assign(&source);
    }
    return SaveCodec(g);
}

QByteArray WrittenTiff(int compression)
{
    TTiffGraphic tiff;
    tiff.SetRaster(NoisyTrueColor());
    tiff.SetCompression(compression);
    return SaveCodec(tiff);
}

uint8_t NoiseByte(int x, int y, int c = 0)
{
    return uint8_t(Noise(x + 1000 * c, y) >> 8);
}

// A plain-text pixel map of the noisy colours.
QByteArray PlainPpm()
{
    QByteArray out = QByteArray("P3\n") + QByteArray::number(kWidth) + ' ' + QByteArray::number(kHeight) + "\n255\n";
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                out += QByteArray::number(NoiseByte(x, y, c)) + ' ';
        out += '\n';
    }
    return out;
}

// An 8-bit bitmap compressed with runs: each row one absolute run, then the end of the line.
QByteArray Rle8Bitmap()
{
    const Raster r = NoisyPalette();
    QByteArray rows;
    for (int y = kHeight - 1; y >= 0; --y) {
        rows.append('\0').append(char(kWidth));
        rows.append(reinterpret_cast<const char*>(r.ScanLine(y)), kWidth);  // kWidth is even: no padding
        rows.append('\0').append('\0');
    }
    rows.append('\0').append('\1');
    QByteArray file = Written<TBitmapGraphic>(r);
    const uint32_t pixelsAt = qFromLittleEndian<uint32_t>(file.constData() + 10);
    file.truncate(pixelsAt);
    file.replace(30, 4, QByteArray("\1\0\0\0", 4));  // BI_RLE8
    return file + rows;
}

// Grey pictures in the formats that keep each channel as a plane of its own (a colour picture cut at
// two thirds has lost its last plane whole). Rows bottom-up in SGI and RLA.
QByteArray GreySgi()
{
    QByteArray out(512, '\0');
    const uint8_t head[] = {0x01, 0xDA, 0, 1, 0, 2, 0, uint8_t(kWidth), 0, uint8_t(kHeight), 0, 1};
    out.replace(0, sizeof head, QByteArray(reinterpret_cast<const char*>(head), sizeof head));
    for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x)
            out.append(char(NoiseByte(x, y)));
    return out;
}

QByteArray GreyRla()
{
    QByteArray out(740, '\0');
    auto put16 = [&](int at, int v) { out[at] = char(v >> 8), out[at + 1] = char(v); };
    put16(10, kWidth - 1);   // active window: right
    put16(14, kHeight - 1);  // top
    put16(20, 1);            // one colour channel
    put16(26, 0xFFFE);       // revision
    put16(658, 8);           // bits per colour sample
    QByteArray rows;
    std::vector<uint32_t> offsets;
    for (int y = kHeight - 1; y >= 0; --y) {
        offsets.push_back(uint32_t(740 + 4 * kHeight + rows.size()));
        rows.append('\0').append(char(kWidth + 1)).append(char(-kWidth));  // one literal run of the row
        for (int x = 0; x < kWidth; ++x)
            rows.append(char(NoiseByte(x, y)));
    }
    for (uint32_t o : offsets)
        out.append(char(o >> 24)).append(char(o >> 16)).append(char(o >> 8)).append(char(o));
    return out + rows;
}

QByteArray GreyPsd()
{
    QByteArray out("8BPS\0\1", 6);
    out += QByteArray(6, '\0');
    const uint8_t head[] = {0, 1, 0, 0, 0, uint8_t(kHeight), 0, 0, 0, uint8_t(kWidth), 0, 8, 0, 1};
    out.append(reinterpret_cast<const char*>(head), sizeof head);
    out += QByteArray(12, '\0');  // no colour mode data, resources or layers
    out += QByteArray(2, '\0');   // raw
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            out.append(char(NoiseByte(x, y)));
    return out;
}

struct Decoded {
    QImage pixels;
    bool damaged = false;
};

template <class T>
Decoded Decode(const QByteArray& data)
{
    const auto g = LoadGraphic<T>(data);
    Decoded d;
    d.damaged = g->Damaged();
    d.pixels = QImage(g->Width(), g->Height(), QImage::Format_ARGB32);
    d.pixels.fill(Qt::transparent);
    QPainter painter(&d.pixels);
    g->Draw(painter, d.pixels.rect());
    return d;
}

struct Case {
    const char* name;
    QByteArray file;
    std::function<Decoded(const QByteArray&)> decode;
    int intactRows;         // rows that the file cut at two thirds still holds whole
    bool bottomUp = false;  // the file stores the bottom row first: those rows are at the bottom
};

void ExpectTopKeptAndMarked(const Case& c)
{
    SCOPED_TRACE(c.name);
    Decoded full, cut;
    ASSERT_NO_THROW(full = c.decode(c.file));
    EXPECT_FALSE(full.damaged);
    ASSERT_NO_THROW(cut = c.decode(c.file.left(c.file.size() * 2 / 3)));
    EXPECT_TRUE(cut.damaged);
    ASSERT_EQ(cut.pixels.size(), full.pixels.size());
    auto stored = [&](int i) { return c.bottomUp ? kHeight - 1 - i : i; };
    for (int i = 0; i < c.intactRows; ++i)
        ASSERT_EQ(0, std::memcmp(cut.pixels.constScanLine(stored(i)), full.pixels.constScanLine(stored(i)), size_t(kWidth) * 4))
            << "row " << stored(i);
    // The cut file lacks the rows stored last: they differ from the full picture.
    const int last = stored(kHeight - 1);
    EXPECT_NE(0, std::memcmp(cut.pixels.constScanLine(last), full.pixels.constScanLine(last), size_t(kWidth) * 4));
}

}  // namespace

TEST(DamagedFiles, CutAtTwoThirdsShowTheTopAndAreMarked)
{
    const Case cases[] = {
        {"PNG", PngFile(false), Decode<TPngGraphic>, kHeight / 2},
        // Every pass of an interlaced picture spans all rows: only the first passes arrive whole.
        {"interlaced PNG", PngFile(true), Decode<TPngGraphic>, 0},
        {"GIF", GifFile(), Decode<TGIFImage>, kHeight / 2},
        {"TIFF without compression", TiffFile(false), Decode<TTiffGraphic>, kHeight / 2},
        {"TIFF deflated", TiffFile(true), Decode<TTiffGraphic>, kHeight / 3},
        {"JPEG", JpegFile(), Decode<TJpegGraphic>, kHeight / 3},
    };
    for (const Case& c : cases)
        ExpectTopKeptAndMarked(c);
}

TEST(DamagedFiles, ReadersOfRowsInOrderKeepTheWholeRows)
{
    // Uncompressed rows, and run-length rows each a run of its own: two thirds of the file hold a
    // little more than half of the rows.
    const int half = kHeight / 2;
    const Case cases[] = {
        {"BMP", Written<TBitmapGraphic>(NoisyTrueColor()), Decode<TBitmapGraphic>, half, true},
        {"BMP of 8 bits", Written<TBitmapGraphic>(NoisyPalette()), Decode<TBitmapGraphic>, half, true},
        {"BMP with runs", Rle8Bitmap(), Decode<TBitmapGraphic>, half, true},
        {"PPM", Netpbm(kWidth, kHeight, 3, 255, NoiseByte), Decode<TPPMGraphic>, half},
        {"PGM of 16 bits", Netpbm(kWidth, kHeight, 1, 65535, [](int x, int y, int) { return int(Noise(x, y) & 0xFFFF); }),
         Decode<TPPMGraphic>, half},
        {"plain PPM", PlainPpm(), Decode<TPPMGraphic>, half},
        {"PCX", Written<TPcxGraphic>(NoisyTrueColor()), Decode<TPcxGraphic>, half},
        {"TARGA", Written<TTgaGraphic>(NoisyTrueColor()), Decode<TTgaGraphic>, half, true},
        {"SGI", GreySgi(), Decode<TSGIGraphic>, half, true},
        {"RLA", GreyRla(), Decode<TRLAGraphic>, half, true},
        {"PSD", GreyPsd(), Decode<TPSDGraphic>, half},
        {"WBMP", Written<TWBitmap>(NoisyTrueColor()), Decode<TWBitmap>, half},
        // Our TIFFs keep their directory before the strips.
        {"TIFF", Written<TTiffGraphic>(NoisyTrueColor()), Decode<TTiffGraphic>, half},
        {"TIFF deflated", WrittenTiff(tcDeflate), Decode<TTiffGraphic>, kHeight / 3},
    };
    for (const Case& c : cases)
        ExpectTopKeptAndMarked(c);
}

TEST(DamagedFiles, BrokenPixelDataKeepsTheRowsBeforeIt)
{
    // Bytes overwritten in the middle of the compressed data, the file's length unchanged.
    auto spoil = [](QByteArray file) {
        for (qsizetype i = file.size() / 2; i < file.size() / 2 + 64; ++i)
            file[i] = char(0xA5 ^ file[i]);
        return file;
    };
    const QByteArray png = PngFile(false);
    const Decoded full = Decode<TPngGraphic>(png);
    Decoded broken;
    ASSERT_NO_THROW(broken = Decode<TPngGraphic>(spoil(png)));
    EXPECT_TRUE(broken.damaged);
    for (int y = 0; y < kHeight / 3; ++y)
        ASSERT_EQ(0, std::memcmp(broken.pixels.constScanLine(y), full.pixels.constScanLine(y), size_t(kWidth) * 4)) << y;

    ASSERT_NO_THROW(broken = Decode<TGIFImage>(spoil(GifFile())));
    EXPECT_TRUE(broken.damaged);
}

TEST(DamagedFiles, UnusableHeadersAreStillRefused)
{
    const struct {
        const char* name;
        QString error;
        QString expected;
    } cases[] = {
        {"PNG cut in its header", LoadGraphicError<TPngGraphic>(PngFile(false).left(20)), FormatErrorText("PNG")},
        {"GIF cut before its first frame", LoadGraphicError<TGIFImage>(GifFile().left(400)), FormatErrorText("GIF")},
        {"TIFF cut before its directory", LoadGraphicError<TTiffGraphic>(TiffFile(false).left(6)), FormatErrorText("TIF")},
        // The directory of a JPEG-compressed TIFF follows its strips: a cut loses it.
        {"TIFF with its directory last, cut", LoadGraphicError<TTiffGraphic>(WrittenTiff(tcJpeg).left(WrittenTiff(tcJpeg).size() * 2 / 3)),
         FormatErrorText("TIF")},
        {"JPEG cut in its header", LoadGraphicError<TJpegGraphic>(JpegFile().left(100)), FormatErrorText("JPG")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error, c.expected) << c.name;
}

TEST(DamagedFiles, TheCommandLineSaysSo)
{
    const QString dir = CodecDir(QStringLiteral("damaged"));
    const QByteArray png = PngFile(false);
    const QString whole = dir + QStringLiteral("/whole.png"), cut = dir + QStringLiteral("/cut.png");
    WriteFile(whole, png);
    WriteFile(cut, png.left(png.size() * 2 / 3));

    ProcessResult r = Cli({QStringLiteral("info"), cut, QStringLiteral("--verify")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith("frames: 1\ndamaged: yes\n")) << r.out.toStdString();
    r = Cli({QStringLiteral("info"), whole, QStringLiteral("--verify")});
    EXPECT_FALSE(r.out.contains("damaged")) << r.out.toStdString();

    // Converting works on what decoded and says so; an intact file converts silently.
    const QString bmp = dir + QStringLiteral("/cut.bmp");
    r = Cli({QStringLiteral("convert"), cut, bmp});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("cut.png is damaged")) << r.err.toStdString();
    const Decoded full = Decode<TPngGraphic>(png);
    const auto converted = LoadGraphicFile<TBitmapGraphic>(bmp);
    const QImage pixels = PixelsOf(*converted);
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(pixels.pixel(x, y) & 0xFFFFFF, full.pixels.pixel(x, y) & 0xFFFFFF) << x << ", " << y;
    r = Cli({QStringLiteral("convert"), whole, dir + QStringLiteral("/whole.bmp")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
}
