#include "platform/Bitmap.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Icon.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>

#include <cstdlib>
#include <vector>

using namespace vantoric;
using namespace vantoric::test;

namespace {

const QString kIcoError = QStringLiteral("Cannot load image. Invalid or unexpected ICO image format.");

// ---- building icon files by hand ---------------------------------------------------------------

// One icon image as a DIB: header with doubled height, colour table, colour rows, AND mask rows,
// both bottom-up and padded to 4 bytes. pixels: palette indices (up to 8 bits) or 0xAARRGGBB,
// top row first; mask: '1' for a set bit, top row first.
QByteArray MakeIconDib(int width, int height, int bits, const std::vector<QRgb>& palette,
                       const std::vector<uint32_t>& pixels, const std::vector<std::string>& mask)
{
    QByteArray out;
    PutU32LE(out, 40);
    PutU32LE(out, uint32_t(width));
    PutU32LE(out, uint32_t(height * 2));
    PutU16LE(out, 1);
    PutU16LE(out, uint16_t(bits));
    for (int i = 0; i < 4; ++i)
        PutU32LE(out, 0);
    PutU32LE(out, uint32_t(palette.size()));  // biClrUsed
    PutU32LE(out, 0);
    for (QRgb c : palette) {
        const char entry[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
        out.append(entry, 4);
    }
    const size_t stride = Raster::StrideFor(width, bits);
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(qsizetype(stride), '\0');
        for (int x = 0; x < width; ++x) {
            const uint32_t v = pixels[size_t(y * width + x)];
            switch (bits) {
            case 1: row[x / 8] = char(row[x / 8] | (v & 1) << (7 - x % 8)); break;
            case 4: row[x / 2] = char(row[x / 2] | (v & 15) << (x % 2 ? 0 : 4)); break;
            case 8: row[x] = char(v); break;
            default:
                for (int b = 0; b < bits / 8; ++b)
                    row[x * bits / 8 + b] = char(v >> (8 * b));
            }
        }
        out += row;
    }
    const size_t maskStride = Raster::StrideFor(width, 1);
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(qsizetype(maskStride), '\0');
        for (int x = 0; x < width; ++x)
            if (mask[size_t(y)][size_t(x)] == '1')
                row[x / 8] = char(row[x / 8] | 1 << (7 - x % 8));
        out += row;
    }
    return out;
}

// An icon file around the images. The directory says 0 x 0 (256) and 0 bits for every entry, as
// careless writers do; the images' own headers have the real numbers.
QByteArray MakeIco(const std::vector<QByteArray>& images)
{
    QByteArray out;
    PutU16LE(out, 0);
    PutU16LE(out, 1);
    PutU16LE(out, uint16_t(images.size()));
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (const QByteArray& image : images) {
        out.append(QByteArray(4, '\0'));  // width, height, colour count, reserved
        PutU16LE(out, 1);
        PutU16LE(out, 0);
        PutU32LE(out, uint32_t(image.size()));
        PutU32LE(out, offset);
        offset += uint32_t(image.size());
    }
    for (const QByteArray& image : images)
        out += image;
    return out;
}

void Load(TIcon& icon, const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    icon.LoadFromStream(buffer);
}

// The icon drawn at its own size onto black.
QImage OnBlack(const TGraphic& g)
{
    QImage canvas(g.Width(), g.Height(), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    g.Draw(painter, QRect(0, 0, g.Width(), g.Height()));
    return canvas;
}

// Largest difference of any channel between two images of the same size.
int MaxChannelDifference(const QImage& a, const QImage& b)
{
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// ---- icons written by ImageMagick --------------------------------------------------------------

// A 37 x 23 picture with a gradient, flat colours and an alpha channel from opaque (top) to
// transparent (bottom); 8 bits per channel.
QString AlphaSource()
{
    static const QString path = [] {
        const QString out = TempDir() + "/icon-src.png";
        const ProcessResult r = RunProcess(
            "convert", {"-size", "37x23", "gradient:red-blue", "-fill", "lime", "-draw", "rectangle 3,3 12,9", "(",
                        "-size", "37x23", "gradient:white-black", ")", "-compose", "copy_opacity", "-composite",
                        "-depth", "8", out});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return out;
    }();
    return path;
}

QString MakeIcoWithImageMagick(const QString& name, const QString& sizes)
{
    const QString path = TempDir() + "/" + name + ".ico";
    const ProcessResult r = RunProcess("convert", {AlphaSource(), "-define", "icon:auto-resize=" + sizes, path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return path;
}

// ImageMagick's decode of one entry, composed on black.
QImage ImageMagickOnBlack(const QString& entry)
{
    const QString flat = TempDir() + "/flat.png";
    const ProcessResult r = RunProcess("convert", {entry, "-background", "black", "-flatten", flat});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return DecodeWithImageMagick(flat);
}

// Image() against ImageMagick's straight RGBA decode of the same entry.
int CountDifferences(const Raster& ours, const QImage& reference)
{
    EXPECT_EQ(ours.Width(), reference.width());
    EXPECT_EQ(ours.Height(), reference.height());
    if (ours.Width() != reference.width() || ours.Height() != reference.height())
        return -1;
    int differences = 0;
    for (int y = 0; y < ours.Height(); ++y)
        for (int x = 0; x < ours.Width(); ++x)
            if (ours.Pixel(x, y) != reference.pixel(x, y) && ++differences <= 3)
                ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << std::hex << ours.Pixel(x, y)
                              << ", reference " << reference.pixel(x, y);
    return differences;
}

TEST(IconRead, PicksThe32x32EntryOfAnImageMagickIcon)
{
    const QString path = MakeIcoWithImageMagick("multi", "16,32,48");
    TIcon icon;
    icon.LoadFromFile(path);
    ASSERT_EQ(icon.Width(), 32);
    ASSERT_EQ(icon.Height(), 32);
    ASSERT_TRUE(icon.Image().HasAlpha());

    // Entry 1 is the 32 x 32 one (ImageMagick keeps the order of auto-resize).
    EXPECT_EQ(CountDifferences(icon.Image(), DecodeWithImageMagick(path + "[1]")), 0);
    // Composed on black, by our Draw and by ImageMagick; the two round the blend differently by 1.
    const QImage reference = ImageMagickOnBlack(path + "[1]");
    EXPECT_LE(MaxChannelDifference(OnBlack(icon), reference), 1);
    // A bitmap assigned from the icon is the icon drawn onto black.
    TBitmap bmp;
    bmp.Assign(&icon);
    EXPECT_EQ(bmp.Bitmap().BitCount(), 24);
    EXPECT_LE(MaxChannelDifference(bmp.Bitmap().ToImage(), reference), 1);

    // The file is saved as it was loaded.
    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    icon.SaveToStream(saved);
    EXPECT_EQ(saved.data(), ReadFile(path));
    EXPECT_EQ(icon.Data(), ReadFile(path));
}

TEST(IconRead, PngEntryWrittenByImageMagick)
{
    // ImageMagick stores the 256 x 256 entry as PNG; with no 32 x 32 entry it is the smallest one
    // that is larger.
    const QString path = MakeIcoWithImageMagick("png", "256,16");
    const QByteArray file = ReadFile(path);
    TIcon icon;
    Load(icon, file);
    ASSERT_EQ(icon.Width(), 256);
    ASSERT_EQ(icon.Height(), 256);
    const ByteView v(file, "ICO");
    std::vector<int> pngEntries;
    for (int i = 0; i < v.U16LE(4); ++i)
        if (file.mid(qsizetype(v.U32LE(6 + 16 * size_t(i) + 12)), 4) == "\x89PNG")
            pngEntries.push_back(i);
    ASSERT_EQ(pngEntries.size(), 1u);  // the file really holds a PNG entry
    EXPECT_EQ(CountDifferences(icon.Image(), DecodeWithImageMagick(path + QStringLiteral("[%1]").arg(pngEntries[0]))),
              0);
}

// ---- crafted icons -----------------------------------------------------------------------------

struct IconCase {
    const char* name;
    int width;
    int height;
    int bits;
    std::vector<QRgb> palette;
    std::vector<uint32_t> pixels;
    std::vector<std::string> mask;
    std::vector<QRgb> expected;  // Image(), top row first
};

TEST(IconRead, MaskAndAlphaRules)
{
    const QRgb clear = qRgba(0, 0, 0, 0);
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    const QRgb red = qRgb(200, 10, 10), teal = qRgb(0, 120, 130);
    const std::vector<IconCase> cases = {
        // Mask 1 over black: transparent. Mask 1 over white: the screen is inverted there, which on
        // black shows white, so opaque white. Mask 0: the colour.
        {"1-bit", 5, 3, 1, {black, white},
         {0, 1, 0, 1, 1,
          1, 1, 1, 1, 1,
          0, 0, 0, 0, 0},
         {"11000", "00000", "11111"},
         {clear, white, black, white, white,
          white, white, white, white, white,
          clear, clear, clear, clear, clear}},
        {"4-bit", 6, 2, 4, {black, red, teal, white},
         {0, 1, 2, 3, 0, 1,
          2, 2, 0, 0, 1, 3},
         {"100011", "001100"},
         {clear, red, teal, white, clear, red,
          teal, teal, clear, clear, red, white}},
        {"24-bit", 3, 1, 24, {},
         {0x000000, 0x102030, 0x405060}, {"110"},
         {clear, qRgb(0x10, 0x20, 0x30), qRgb(0x40, 0x50, 0x60)}},
        // An alpha channel wins over the mask.
        {"32-bit with alpha", 3, 1, 32, {},
         {0x80102030, 0x00405060, 0xFF708090}, {"001"},
         {qRgba(0x10, 0x20, 0x30, 0x80), qRgba(0x40, 0x50, 0x60, 0), qRgb(0x70, 0x80, 0x90)}},
        // Every alpha byte 0: the mask decides.
        {"32-bit without alpha", 3, 1, 32, {},
         {0x00102030, 0x00000000, 0x00708090}, {"010"},
         {qRgb(0x10, 0x20, 0x30), clear, qRgb(0x70, 0x80, 0x90)}},
    };
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.name);
        TIcon icon;
        ASSERT_NO_THROW(Load(icon, MakeIco({MakeIconDib(c.width, c.height, c.bits, c.palette, c.pixels, c.mask)})));
        ASSERT_EQ(icon.Image().BitCount(), 32);
        EXPECT_TRUE(icon.Image().HasAlpha());
        EXPECT_EQ(Pixels(icon.Image()), c.expected);

        // On black, transparent pixels are black and the rest their own colour.
        const QImage drawn = OnBlack(icon);
        for (int i = 0; i < c.width * c.height; ++i) {
            const QRgb e = c.expected[size_t(i)];
            const int a = qAlpha(e);
            const QRgb onBlack = qRgb(qRed(e) * a / 255, qGreen(e) * a / 255, qBlue(e) * a / 255);
            const QRgb got = drawn.pixel(i % c.width, i / c.width);
            EXPECT_LE(std::abs(qRed(got) - qRed(onBlack)) + std::abs(qGreen(got) - qGreen(onBlack)) +
                          std::abs(qBlue(got) - qBlue(onBlack)),
                      3)
                << "pixel " << i;
        }
    }
}

TEST(IconRead, DirectoryNumbersAreNotTrusted)
{
    const auto dib = [](int size, int bits) {
        std::vector<QRgb> palette(bits <= 8 ? size_t(1) << bits : 0, qRgb(1, 2, 3));
        return MakeIconDib(size, size, bits, palette, std::vector<uint32_t>(size_t(size * size), 0),
                           std::vector<std::string>(size_t(size), std::string(size_t(size), '0')));
    };
    // The directory says 0 x 0 and 0 bits for all; the 32 x 32 8-bit image is third, and its byte
    // count is too small: the image reads on to the end of the file.
    QByteArray file = MakeIco({dib(16, 24), dib(48, 24), dib(32, 8), dib(32, 4)});
    file[6 + 2 * 16 + 8] = 40;
    file[6 + 2 * 16 + 9] = 0;
    TIcon icon;
    ASSERT_NO_THROW(Load(icon, file));
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.Image().Pixel(0, 0), qRgb(1, 2, 3));  // the palette image, not black 24-bit
}

TEST(IconRead, BestIconEntryRule)
{
    struct Case {
        const char* name;
        std::vector<IconEntryInfo> entries;
        int expected;
    };
    const std::vector<Case> cases = {
        {"none", {}, -1},
        {"exact size first", {{48, 48, 32}, {32, 32, 4}, {16, 16, 32}}, 1},
        {"highest bit count among equal sizes", {{32, 32, 4}, {32, 32, 32}, {32, 32, 8}}, 1},
        {"full tie: first", {{32, 32, 8}, {32, 32, 8}}, 0},
        {"smallest larger", {{256, 256, 32}, {48, 48, 8}, {64, 64, 32}, {16, 16, 32}}, 1},
        {"larger beats smaller", {{24, 24, 32}, {40, 40, 1}}, 1},
        {"largest smaller", {{16, 16, 32}, {24, 24, 4}, {20, 20, 32}}, 1},
        {"non-square that covers counts as larger", {{32, 48, 8}, {48, 48, 8}, {24, 24, 8}}, 0},
        {"non-square that does not cover counts as smaller", {{32, 16, 8}, {24, 24, 8}}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BestIconEntry(c.entries, 32), c.expected) << c.name;
}

TEST(IconGraphic, AssignAndClass)
{
    EXPECT_EQ(TIcon::StaticClass().name, "TIcon");
    TIcon icon;
    Load(icon, MakeIco({MakeIconDib(2, 1, 24, {}, {0x112233, 0x445566}, {"01"})}));
    TIcon copy;
    int changes = 0;
    copy.SetOnChange([&](TGraphic&) { ++changes; });
    copy.Assign(&icon);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(copy.Image(), icon.Image());
    EXPECT_EQ(copy.Data(), icon.Data());
    EXPECT_TRUE(copy.Transparent());
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    EXPECT_TRUE(copy.Data().isEmpty());
    TBitmap bmp;
    EXPECT_THROW(copy.Assign(&bmp), EConvertError);
}

// ---- bad data ----------------------------------------------------------------------------------

TEST(IconRead, BadDataRaisesTheFormatError)
{
    const QByteArray good1 = MakeIconDib(5, 3, 1, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, std::vector<uint32_t>(15, 1),
                                         {"00000", "00000", "00000"});
    const QByteArray good = MakeIco({good1});
    auto withU16 = [](QByteArray d, int offset, uint16_t v) {
        d[offset] = char(v);
        d[offset + 1] = char(v >> 8);
        return d;
    };
    auto withU32 = [](QByteArray d, int offset, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[offset + i] = char(v >> (8 * i));
        return d;
    };
    // Signature and a 32 x 32 IHDR chunk, then nothing.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += QByteArray("\0\0\0\x0dIHDR\0\0\0\x20\0\0\0\x20\x08\x06\0\0\0\0\0\0\0", 25);
    QByteArray hugeDib;
    PutU32LE(hugeDib, 40);
    PutU32LE(hugeDib, 100000);
    PutU32LE(hugeDib, 200000);
    PutU16LE(hugeDib, 1);
    PutU16LE(hugeDib, 32);
    hugeDib += QByteArray(24, '\0');
    const QByteArray bits2 = withU16(good1, 14, 2);
    const QByteArray rle8 = MakeIconDib(2, 1, 8, std::vector<QRgb>(256), {1, 1}, {"00"});

    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"zero-length", QByteArray()},
        {"reserved not 0", withU16(good, 0, 1)},
        {"type 2 (cursor)", withU16(good, 2, 2)},
        {"no entries", withU16(good, 4, 0)},
        {"directory cut short", withU16(good, 4, 3)},
        {"entry offset past the end", withU32(good, 18, 100000)},
        {"entry size past the end", withU32(good, 14, 100000)},
        // The directory's byte count cut to match, so the image itself is what is short.
        {"AND mask missing", withU32(good.left(good.size() - 12), 14, uint32_t(good1.size() - 12))},
        {"colour rows missing", withU32(good.left(6 + 16 + 40 + 8 + 4), 14, 40 + 8 + 4)},
        {"bit count 2", MakeIco({bits2})},
        {"RLE compression", MakeIco({withU32(rle8, 16, 1)})},
        {"100000 x 100000 in 40 bytes", MakeIco({hugeDib})},
        {"PNG without image data", MakeIco({png})},
        {"garbage", QByteArray(64, '\x5a')},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        TIcon icon;
        QElapsedTimer timer;
        timer.start();
        try {
            Load(icon, data);
            ADD_FAILURE() << "loaded a " << icon.Width() << " x " << icon.Height() << " icon";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.message(), kIcoError);
        }
        EXPECT_LT(timer.elapsed(), 500);
        EXPECT_TRUE(icon.Empty());
    }
}

}  // namespace
