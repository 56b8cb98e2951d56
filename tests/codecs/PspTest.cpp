// Paint Shop Pro: no tool here writes these files, so they are made from the format's structure:
// composite images and layers of the versions 3 and 5 block layouts, with every compression, read
// against the pixels they were made from; damaged files refused with the format error.

#include "codecs/Formats.h"
#include "codecs/PspGraphic.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "platform/Errors.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Every refusal in DamagedFilesAreRefused is compared with this exact message.
const QString kPspError = QStringLiteral("Cannot load image. Invalid or unexpected PSP image format.");

// Compression codes written into the attributes and composite attributes and chosen by Compress;
// with any other value Compress returns its input unchanged.
enum { kNone = 0, kRle = 1, kZlib = 2 };

// Little-endian, low byte first; only the lowest `bytes` bytes of value are written, so Put(out,
// 0x1234, 1) appends just 0x34.
void Put(QByteArray& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char(value >> (8 * i)));
}

// Each count byte is either 128+n, followed by one byte repeated n times, or n below 128, followed
// by n bytes copied; for example "aaab" becomes 83 61 01 62.
QByteArray Rle(const QByteArray& raw)
{
    QByteArray out;
    int i = 0;
    while (i < raw.size()) {
        int run = 1;
        // Runs stop at 127 so that 128+run still fits in one byte.
        while (i + run < raw.size() && run < 127 && raw[i + run] == raw[i])
            ++run;
        // Runs of one or two bytes become a literal of their own length rather than a repeat.
        if (run >= 3) {
            out.append(char(128 + run));
            out.append(raw[i]);
            i += run;
        } else {
            const int n = std::min<int>(run, 128);
            out.append(char(n));
            out.append(raw.mid(i, n));
            i += n;
        }
    }
    return out;
}

QByteArray Compress(const QByteArray& raw, int compression)
{
    if (compression == kRle)
        return Rle(raw);
    if (compression == kZlib) {
        // compressBound gives the largest output possible for this input; compress2 then
        // overwrites size with the bytes actually written, which the resize below keeps.
        uLongf size = compressBound(uLong(raw.size()));
        QByteArray out(int(size), '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
                  uLong(raw.size()), 9);
        out.resize(int(size));
        return out;
    }
    return raw;
}

// Builds files of one major version: version 3 block headers carry an initial chunk length.
struct Psp {
    // Every builder below switches to the older layout when this is 3 or less; 5 is the default.
    int major = 5;

    // The header is "~BK" with its terminating zero, a 2-byte id, in version 3 the initial length,
    // then the body size: 10 bytes in version 5 and 14 in version 3. initialLength is ignored in
    // version 5.
    QByteArray Block(int id, const QByteArray& body, int initialLength = 0) const
    {
        QByteArray out("~BK", 4);
        Put(out, uint32_t(id), 2);
        if (major <= 3)
            Put(out, uint32_t(initialLength), 4);
        Put(out, uint32_t(body.size()), 4);
        return out + body;
    }

    QByteArray File(const QByteArray& blocks) const
    {
        // The 27 signature bytes and five zeros fill 32 bytes; major and minor versions follow, so
        // the first block starts at byte 36.
        QByteArray out("Paint Shop Pro Image File\n\x1a", 27);
        out.append(5, '\0');
        Put(out, uint32_t(major), 2);
        Put(out, 0, 2);
        return out + blocks;
    }

    // Offsets within f: width 0, height 4, resolution 8, unit 16, compression 17, depth 19.
    // DamagedFilesAreRefused patches compression and depth at these offsets.
    QByteArray Attributes(int width, int height, int compression, int depth, bool grey = false, double dpi = 0) const
    {
        QByteArray f;
        Put(f, uint32_t(width), 4);
        Put(f, uint32_t(height), 4);
        // The resolution is stored as the raw bits of an IEEE double, low word first.
        uint64_t bits;
        std::memcpy(&bits, &dpi, 8);
        Put(f, uint32_t(bits), 4);
        Put(f, uint32_t(bits >> 32), 4);
        f.append(char(dpi > 0 ? 1 : 0));  // per inch
        Put(f, uint32_t(compression), 2);
        Put(f, uint32_t(depth), 2);
        Put(f, 1, 2);                     // planes
        // The colour count follows the depth: 16 for 4 bits, 256 for 8, and 1<<24 from 24 bits up.
        Put(f, depth >= 24 ? 1u << 24 : 1u << depth, 4);
        f.append(char(grey ? 1 : 0));
        Put(f, 0, 4);                     // total image size
        Put(f, 0, 4);                     // active layer
        Put(f, 1, 2);                     // layer count
        if (major <= 3)
            return Block(0, f, f.size());
        QByteArray chunk;
        // The version 5 chunk length counts itself, the 38 bytes of fields and the 4-byte field
        // appended next: 4 + 38 + 4 = 46.
        Put(chunk, uint32_t(4 + f.size() + 4), 4);
        Put(f, 1, 4);                     // graphic contents
        return Block(0, chunk + f);
    }

    QByteArray Palette(const std::vector<QRgb>& colours) const
    {
        QByteArray body;
        // In version 5 a chunk length of 8 covers itself and the colour count.
        if (major > 3)
            Put(body, 8, 4);
        Put(body, uint32_t(colours.size()), 4);
        for (QRgb c : colours) {
            // Each entry is stored blue, green, red, then a zero byte.
            body.append(char(qBlue(c)));
            body.append(char(qGreen(c)));
            body.append(char(qRed(c)));
            body.append('\0');
        }
        return Block(2, body, 4);
    }

    QByteArray Channel(int bitmapType, int channelType, const QByteArray& raw, int compression) const
    {
        const QByteArray data = Compress(raw, compression);
        QByteArray body;
        // The chunk length 16 covers itself, both lengths and both types. Samples therefore start
        // 26 bytes into a version 5 block.
        if (major > 3)
            Put(body, 16, 4);
        Put(body, uint32_t(data.size()), 4);
        Put(body, uint32_t(raw.size()), 4);
        Put(body, uint32_t(bitmapType), 2);
        Put(body, uint32_t(channelType), 2);
        return Block(5, body + data, 12);
    }

    // One layer of 8-bit channels (channelType, samples) at the rectangle given.
    QByteArray Layer(QRect rect, int opacity, bool visible, const QByteArray& channels, int bitmaps, int channelCount) const
    {
        QByteArray info;
        const QByteArray name("layer");
        if (major > 3) {
            // 121 is this chunk's size without the name: 4 length, 2 name length, 1 type, 32
            // rectangles, 3 opacity/blend/visible, 2, 32 mask, 3, 2 and 40 blend ranges.
            Put(info, uint32_t(121 + name.size()), 4);
            Put(info, uint32_t(name.size()), 2);
            info += name;
        } else {
            info += name.leftJustified(256, '\0');
        }
        info.append(char(major > 3 ? 1 : 0));  // raster layer
        for (int pass = 0; pass < 2; ++pass) {  // image rectangle, saved rectangle
            Put(info, uint32_t(rect.left()), 4);
            Put(info, uint32_t(rect.top()), 4);
            // QRect right() and bottom() are inclusive, so one is added to store the exclusive
            // edge; QRect(0, 0, 11, 4) is written as 0, 0, 11, 4.
            Put(info, uint32_t(rect.right() + 1), 4);
            Put(info, uint32_t(rect.bottom() + 1), 4);
        }
        info.append(char(opacity));
        info.append('\0');                  // normal blending
        info.append(char(visible ? 1 : 0));
        info.append(2, '\0');               // transparency protection, link group
        info.append(32, '\0');              // mask rectangles
        info.append(3, '\0');
        Put(info, 0, 2);
        info.append(40, '\0');              // blend ranges
        if (major <= 3) {
            // In version 3 the bitmap and channel counts follow directly, and the initial length
            // is the size of info.
            Put(info, uint32_t(bitmaps), 2);
            Put(info, uint32_t(channelCount), 2);
            return Block(4, info + channels, int(info.size()));
        }
        QByteArray bitmap;
        // In version 5 the counts sit in a chunk of their own, whose length 8 covers itself and
        // both counts.
        Put(bitmap, 8, 4);
        Put(bitmap, uint32_t(bitmaps), 2);
        Put(bitmap, uint32_t(channelCount), 2);
        return Block(4, info + bitmap + channels);
    }

    // A composite image bank with a thumbnail entry first, then the full composite.
    QByteArray CompositeBank(int width, int height, int depth, int compression, const QByteArray& channels, int count) const
    {
        QByteArray body;
        // Chunk length 8, then an image count of 2.
        Put(body, 8, 4);
        Put(body, 2, 4);
        // The type 1 attributes describe the 2x1 thumbnail first, then type 0 the full composite;
        // each attributes body is 24 bytes, as its leading length says.
        for (int type : {1, 0}) {
            QByteArray attributes;
            Put(attributes, 24, 4);
            Put(attributes, uint32_t(type ? 2 : width), 4);
            Put(attributes, uint32_t(type ? 1 : height), 4);
            Put(attributes, uint32_t(depth), 2);
            Put(attributes, uint32_t(compression), 2);
            Put(attributes, 1, 2);
            Put(attributes, 0, 4);
            Put(attributes, uint32_t(type), 2);
            body += Block(17, attributes);
        }
        QByteArray thumbnail;
        Put(thumbnail, 8, 4);
        Put(thumbnail, 1, 2);
        Put(thumbnail, 3, 2);
        // Three thumbnail channels of two 0x11 samples each, which matches the 2x1 size given
        // above.
        for (int c = 1; c <= 3; ++c)
            thumbnail += Channel(7, c, QByteArray(2, char(0x11)), compression);
        body += Block(9, thumbnail);
        QByteArray image;
        Put(image, 8, 4);
        Put(image, 1, 2);
        Put(image, uint32_t(count), 2);
        // The full composite comes second; the caller supplies its channel blocks, and count has
        // to match how many there are.
        body += Block(9, image + channels);
        return Block(16, body);
    }
};

// Samples of one channel of a picture, rows packed.
QByteArray Plane(int width, int height, const std::function<int(int, int)>& sample)
{
    // One byte per sample, row by row; a sample above 255 keeps only its low 8 bits through the
    // char cast.
    QByteArray out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.append(char(sample(x, y)));
    return out;
}

QRgb Colour(int x, int y)
{
    // Colour(8, 2) is (160, 60, 82). The first six red samples of each row are all 200, so Rle
    // encodes them as a run and the rest as literals.
    return qRgb(x < 6 ? 200 : x * 20, y * 30, (x * 7 + y * 13) % 256);
}

QByteArray RgbChannels(const Psp& p, int bitmapType, int width, int height, int compression,
                       const std::function<QRgb(int, int)>& colour = Colour)
{
    // Channel types 1, 2 and 3 carry red, green and blue; colour is called once per channel for
    // each pixel.
    return p.Channel(bitmapType, 1, Plane(width, height, [&](int x, int y) { return qRed(colour(x, y)); }), compression) +
           p.Channel(bitmapType, 2, Plane(width, height, [&](int x, int y) { return qGreen(colour(x, y)); }), compression) +
           p.Channel(bitmapType, 3, Plane(width, height, [&](int x, int y) { return qBlue(colour(x, y)); }), compression);
}

QImage Expected(int width, int height, const std::function<QRgb(int, int)>& colour)
{
    // ARGB32 makes the comparison cover alpha, so a colour built with qRgb expects full opacity.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colour(x, y));
    return image;
}

// Canvas size shared by CompositeFile and the merge test.
constexpr int kW = 11, kH = 4;

QByteArray CompositeFile(int compression, int major = 5)
{
    const Psp p{major};
    // The layer's colours differ from the composite's: the composite must win.
    const QByteArray layer = p.Layer({0, 0, kW, kH}, 255, true, RgbChannels(p, 0, kW, kH, compression, [](int, int) {
                                         return qRgb(1, 2, 3);
                                     }), 1, 3);
    // Blocks run attributes, composite bank, then the layer bank (id 3). The layer uses bitmap
    // type 0 and the composite type 7.
    return p.File(p.Attributes(kW, kH, compression, 24, false, 300) +
                  p.CompositeBank(kW, kH, 24, compression, RgbChannels(p, 7, kW, kH, compression), 3) + p.Block(3, layer));
}

}  // namespace

TEST(PspReader, CompositeImageInEveryCompression)
{
    for (int compression : {kNone, kRle, kZlib}) {
        SCOPED_TRACE(compression);
        const auto g = LoadGraphic<TPSPGraphic>(CompositeFile(compression));
        EXPECT_EQ(g->PixelFormat(), pfTrueColor);
        EXPECT_FALSE(g->HasAlpha());
        EXPECT_TRUE(SamePixels(Expected(kW, kH, Colour), PixelsOf(*g)));
        // 300 comes from the resolution written into the attributes.
        EXPECT_EQ(g->XDpi(), 300);
    }
}

TEST(PspReader, LayersAreMergedWithoutAComposite)
{
    for (int major : {3, 5}) {
        for (int compression : {kNone, kRle, kZlib}) {
            SCOPED_TRACE(testing::Message() << "version " << major << ", compression " << compression);
            const Psp p{major};
            // An opaque background, a half-opaque layer with a mask ramp over part of it, and a
            // hidden layer that must not show.
            const QByteArray background = p.Layer({0, 0, kW, kH}, 255, true, RgbChannels(p, 0, kW, kH, compression), 1, 3);
            // The part covers x 2 to 6 and y 1 to 3, so it lies inside the 11x4 canvas.
            const QRect part(2, 1, 5, 3);
            // Two bitmaps (image and mask) and four channels; the mask is bitmap type 1, channel
            // type 0, rising by 60 per column, from 0 to 240.
            const QByteArray top =
                p.Layer(part, 128, true,
                        RgbChannels(p, 0, part.width(), part.height(), compression, [](int, int) { return qRgb(0, 0, 255); }) +
                            p.Channel(1, 0, Plane(part.width(), part.height(), [](int x, int) { return x * 60; }), compression),
                        2, 4);
            const QByteArray hidden = p.Layer({0, 0, kW, kH}, 255, false,
                                              RgbChannels(p, 0, kW, kH, compression, [](int, int) { return qRgb(9, 9, 9); }), 1, 3);
            // The three layers are stacked in the order given, inside one layer bank block.
            const auto g = LoadGraphic<TPSPGraphic>(p.File(p.Attributes(kW, kH, compression, 24) + p.Block(3, background + top + hidden)));
            const QImage expected = Expected(kW, kH, [&](int x, int y) {
                const QRgb under = Colour(x, y);
                if (!part.contains(x, y))
                    return under;
                // Coverage is mask/255 times opacity 128/255. At x=4, y=1: a = 120*128/65025 ≈
                // 0.2362, and under (200, 30, 41) becomes (153, 23, 92).
                const double a = (x - part.left()) * 60 / 255.0 * 128 / 255.0;
                return qRgb(int(std::lround(qRed(under) * (1 - a))), int(std::lround(qGreen(under) * (1 - a))),
                            int(std::lround(255 * a + qBlue(under) * (1 - a))));
            });
            // The opaque background covers the whole canvas, so the merged result carries no
            // alpha.
            EXPECT_FALSE(g->HasAlpha());
            EXPECT_TRUE(SamePixels(expected, PixelsOf(*g), 1));
        }
    }
}

TEST(PspReader, TransparencyPalettesAndGreys)
{
    const Psp p{5};
    // A layer smaller than the canvas leaves the rest transparent.
    const QRect part(1, 1, 4, 2);
    const QByteArray small = p.Layer(part, 255, true, RgbChannels(p, 0, part.width(), part.height(), kRle), 1, 3);
    // A 4x2 layer at (1,1) on a 6x4 canvas. Its samples are layer-local, hence Colour(x-1, y-1).
    const auto transparent = LoadGraphic<TPSPGraphic>(p.File(p.Attributes(6, 4, kRle, 24) + p.Block(3, small)));
    ASSERT_TRUE(transparent->HasAlpha());
    EXPECT_TRUE(SamePixels(Expected(6, 4, [&](int x, int y) {
                               return part.contains(x, y) ? Colour(x - 1, y - 1) : qRgba(0, 0, 0, 0);
                           }),
                           PixelsOf(*transparent)));

    // Only a hidden layer: nothing shows.
    const QByteArray hidden = p.Layer({0, 0, 6, 4}, 255, false, RgbChannels(p, 0, 6, 4, kNone), 1, 3);
    // With only a hidden layer, every pixel is expected as qRgba(0, 0, 0, 0).
    const auto empty = LoadGraphic<TPSPGraphic>(p.File(p.Attributes(6, 4, kNone, 24) + p.Block(3, hidden)));
    EXPECT_TRUE(SamePixels(Expected(6, 4, [](int, int) { return qRgba(0, 0, 0, 0); }), PixelsOf(*empty)));

    // 4-bit palette samples, rows padded to 4 bytes as stored uncompressed.
    const std::vector<QRgb> palette{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(10, 20, 30)};
    QByteArray packed;
    for (int y = 0; y < 2; ++y)
        packed += QByteArray::fromHex(y ? "3210 3000" : "0123 0000");  // 5 samples, 3 bytes, padded to 4
    const QByteArray indexed = p.Layer({0, 0, 5, 2}, 255, true, p.Channel(0, 0, packed, kNone), 1, 1);
    // Depth 4, with the palette block placed before the layer bank.
    const auto four = LoadGraphic<TPSPGraphic>(p.File(p.Attributes(5, 2, kNone, 4) + p.Palette(palette) + p.Block(3, indexed)));
    const int indices[2][5] = {{0, 1, 2, 3, 0}, {3, 2, 1, 0, 3}};
    EXPECT_TRUE(SamePixels(Expected(5, 2, [&](int x, int y) { return palette[size_t(indices[y][x])]; }), PixelsOf(*four)));

    // Greyscale: 256 greys.
    const QByteArray greyLayer = p.Layer({0, 0, 7, 3}, 255, true, p.Channel(0, 0, Plane(7, 3, [](int x, int y) { return x * 30 + y; }), kZlib), 1, 1);
    const auto grey = LoadGraphic<TPSPGraphic>(p.File(p.Attributes(7, 3, kZlib, 8, true) + p.Block(3, greyLayer)));
    EXPECT_EQ(grey->PixelFormat(), pfGray256);
    // The sample at (4, 2) is 4*30 + 2 = 122.
    EXPECT_EQ(grey->Bitmap().Pixel(4, 2), qRgb(122, 122, 122));
}

TEST(PspReader, ClaimsItsContentAndReportsProgress)
{
    // The .tga extension does not match the PSP content, so the picture has to pick the graphic
    // class by content after RegisterFormats.
    const QString file = CodecDir(QStringLiteral("psp")) + QStringLiteral("/claimed.tga");
    WriteFile(file, CompositeFile(kRle));
    RegisterFormats();
    TPictureEx picture;
    picture.LoadFromFile(file);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->ClassName(), "TPSPGraphic");

    // Progress is checked on a separate graphic loading the same file.
    TPSPGraphic g;
    ProgressLog log;
    log.Attach(g);
    g.LoadFromFile(file);
    EXPECT_TRUE(log.Complete());
}

TEST(PspReader, DamagedFilesAreRefused)
{
    const QByteArray good = CompositeFile(kRle);
    const QByteArray zlib = CompositeFile(kZlib);
    const Psp p{5};
    // The size of the file header written by File.
    const int firstBlock = 36;
    auto with = [](QByteArray d, int at, const QByteArray& bytes) { return d.replace(at, bytes.size(), bytes); };
    // The first channel of the full composite (the bank's second image; the thumbnail's are never
    // read): compressed length at +14, uncompressed at +18, samples from +26.
    auto compositeChannel = [](const QByteArray& d) {
        // The search starts from the last block with id 9, the full composite, and finds its first
        // channel block (id 5). Ids are little-endian.
        return d.indexOf(QByteArray("~BK\0\x05\0", 6), d.lastIndexOf(QByteArray("~BK\0\x09\0", 6)));
    };
    const int channel = compositeChannel(good);
    struct Case {
        const char* what;
        QByteArray data;
    };
    // firstBlock+6 is the block body size; +10+4 skips the block header and chunk length to reach
    // the attribute fields; channel+10+8 is the uncompressed length; ff asks for a run of 127
    // zeros in a channel of 44 samples.
    const Case cases[] = {
        {"header only", good.left(firstBlock)},
        {"cut in a block", good.left(good.size() - 7)},
        {"bad block signature", with(good, firstBlock, "~BX")},
        {"block longer than the file", with(good, firstBlock + 6, QByteArray::fromHex("ffffff7f"))},
        {"no attributes", p.File(p.Block(3, QByteArray()))},
        {"unknown compression", with(good, firstBlock + 10 + 4 + 17, QByteArray::fromHex("0900"))},
        {"bit depth 16", with(good, firstBlock + 10 + 4 + 19, QByteArray::fromHex("1000"))},
        {"huge uncompressed length", with(good, channel + 10 + 8, QByteArray::fromHex("ffffff0f"))},
        {"short uncompressed length", with(good, channel + 10 + 8, QByteArray::fromHex("05000000"))},
        {"deflate garbage", with(zlib, compositeChannel(zlib) + 26, QByteArray(6, '\x55'))},
        {"RLE run past the channel", with(good, channel + 26, QByteArray::fromHex("ff00"))},
        {"no layers and no composite", p.File(p.Attributes(4, 4, kNone, 24))},
        // Found by fuzzing: an empty channel of a layer.
        {"empty channel", p.File(p.Attributes(4, 4, kNone, 24) +
                                 p.Block(3, p.Layer({0, 0, 4, 4}, 255, true, p.Channel(0, 1, QByteArray(), kNone), 1, 1)))},
        {"garbage after the header", good.left(firstBlock) + QByteArray(64, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must end in exactly the PSP format message.
        EXPECT_EQ(LoadGraphicError<TPSPGraphic>(c.data), kPspError);
    }
}
