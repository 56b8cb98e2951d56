// SGI: files ImageMagick writes read as ImageMagick reads them; damaged files refused with the
// format error.

#include "codecs/Formats.h"
#include "codecs/SgiGraphic.h"
#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "platform/Errors.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// The message every refused SGI file must produce in DamagedFilesAreRefused.
const QString kSgiError = QStringLiteral("Cannot load image. Invalid or unexpected SGI image format.");

QString Dir()
{
    return CodecDir(QStringLiteral("sgi"));
}

// Writes the colourful sample through ImageMagick with the given options.
QString Convert(const QString& name, const QStringList& options)
{
    // The source PPM is written again on each call, so any test can convert without setting it up
    // first.
    const QString source = Dir() + QStringLiteral("/source.ppm");
    WriteFile(source, ColourfulPpm());
    const QString file = Dir() + u'/' + name;
    // The sgi: prefix forces ImageMagick's SGI writer whatever the extension, which may be .bw or
    // .rgba.
    RunTool(QStringLiteral("convert"), QStringList{source} << options << QStringLiteral("sgi:") + file);
    return file;
}

// An alpha ramp across the picture, 0 at the left edge.
const QStringList kAlphaRamp{"-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel"};

}  // namespace

TEST(SgiReader, ReadsWhatImageMagickWrites)
{
    // Each case gives the ImageMagick options and the header and picture this reader must make of
    // the result.
    struct Case {
        const char* name;
        QStringList options;
        int pixelFormat;
        bool alpha;
        int channels;
        int bytesPerChannel;
        // 16-bit samples: this reader rounds to 8 bits, ImageMagick's -depth 8 truncates.
        int tolerance = bytesPerChannel - 1;
    };
    const QStringList grey{"-colorspace", "gray"};
    const Case cases[] = {
        {"rgb8.sgi", {"-depth", "8", "-compress", "None"}, pfTrueColor, false, 3, 1},
        {"rgb8-rle.sgi", {"-depth", "8", "-compress", "RLE"}, pfTrueColor, false, 3, 1},
        {"rgb16.sgi", {"-depth", "16", "-compress", "None"}, pfTrueColor, false, 3, 2},
        {"rgb16-rle.sgi", {"-depth", "16", "-compress", "RLE"}, pfTrueColor, false, 3, 2},
        {"grey8.bw", grey + QStringList{"-depth", "8", "-compress", "None"}, pfGray256, false, 1, 1},
        {"grey16-rle.bw", grey + QStringList{"-depth", "16", "-compress", "RLE"}, pfGray256, false, 1, 2},
        {"rgba8-rle.rgba", kAlphaRamp + QStringList{"-depth", "8", "-compress", "RLE"}, pfTrueColor, true, 4, 1},
        {"rgba16.rgba", kAlphaRamp + QStringList{"-depth", "16", "-compress", "None"}, pfTrueColor, true, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Convert(c.name, c.options);
        const QByteArray bytes = ReadFile(file);
        // Beyond the 512-byte header, byte 3 holds the bytes per channel and byte 11 the low byte
        // of the channel count. Checking them first proves ImageMagick wrote the intended variant.
        ASSERT_GT(bytes.size(), 512);
        ASSERT_EQ(bytes.at(3), c.bytesPerChannel);
        ASSERT_EQ(uint8_t(bytes.at(11)), c.channels);
        TSGIGraphic g;
        g.LoadFromFile(file);
        EXPECT_EQ(g.PixelFormat(), c.pixelFormat);
        EXPECT_EQ(g.HasAlpha(), c.alpha);
        EXPECT_TRUE(SamePixels(DecodeWithImageMagick(file), PixelsOf(g), c.tolerance));
    }
}

TEST(SgiReader, GreyWithAlphaAndOneDimension)
{
    // ImageMagick writes grey with alpha as four channels (and reads two as opaque grey); two
    // channels, verbatim, made by hand: rows bottom-up, one plane per channel.
    QByteArray twoChannels(512, '\0');
    // Magic 01da, verbatim storage, one byte a channel, dimension 3, 3 x 2, two channels. The
    // first plane is grey (bottom row 10 20 30, top row 40 50 60) and the second is alpha.
    twoChannels.replace(0, 12, QByteArray::fromHex("01da 0001 0003 0003 0002 0002"));
    twoChannels += QByteArray::fromHex("102030 405060") + QByteArray::fromHex("ff8000 00ffff");
    const auto g = LoadGraphic<TSGIGraphic>(twoChannels);
    ASSERT_EQ(g->PixelFormat(), pfTrueColor);
    ASSERT_TRUE(g->HasAlpha());
    const QImage p = PixelsOf(*g);
    // Top-left takes 40 from the top grey row and 00 from the top alpha row. Bottom-middle (1, 1)
    // takes 20 and 80 from the bottom rows.
    EXPECT_EQ(p.pixel(0, 0), qRgba(0x40, 0x40, 0x40, 0x00));
    EXPECT_EQ(p.pixel(2, 0), qRgba(0x60, 0x60, 0x60, 0xff));
    EXPECT_EQ(p.pixel(1, 1), qRgba(0x20, 0x20, 0x20, 0x80));

    // Dimension 1: a single row whatever the height field says.
    QByteArray oneRow(512, '\0');
    // Dimension 1 with a height field of 9: only the four bytes of one row follow, and the reader
    // must take a height of 1.
    oneRow.replace(0, 12, QByteArray::fromHex("01da 0001 0001 0004 0009 0001"));
    oneRow += QByteArray::fromHex("00 55 aa ff");
    const auto row = LoadGraphic<TSGIGraphic>(oneRow);
    EXPECT_EQ(row->PixelFormat(), pfGray256);
    EXPECT_EQ(row->Height(), 1);
    EXPECT_EQ(row->Bitmap().Pixel(1, 0), qRgb(0x55, 0x55, 0x55));
}

TEST(SgiReader, ClaimsItsContentWhateverTheExtensionAndReportsProgress)
{
    const QString sgi = Convert("claimed.sgi", {"-depth", "8", "-compress", "RLE"});
    // The .jpg name is wrong on purpose: the registered formats must pick the SGI reader from the
    // content.
    const QString renamed = Dir() + QStringLiteral("/claimed.jpg");
    WriteFile(renamed, ReadFile(sgi));
    RegisterFormats();
    TPictureEx picture;
    picture.LoadFromFile(renamed);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->ClassName(), "TSGIGraphic");

    TSGIGraphic g;
    ProgressLog log;
    log.Attach(g);
    g.LoadFromFile(sgi);
    EXPECT_TRUE(log.Complete());
}

TEST(SgiReader, DamagedFilesAreRefused)
{
    const QByteArray verbatim = ReadFile(Convert("damage.sgi", {"-depth", "8", "-compress", "None"}));
    const QByteArray rle = ReadFile(Convert("damage-rle.sgi", {"-depth", "8", "-compress", "RLE"}));
    // RLE files keep one start and one length per row per channel: 17 rows times three channels.
    // The length table therefore begins at 512 + rows * 4.
    const int rows = 17 * 3;
    auto put32 = [](QByteArray d, int at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = char(value >> (24 - 8 * i));
        return d;
    };
    // A literal packet of 0x7F samples where the row holds 23.
    QByteArray overrun = rle;
    // The first start-table entry, at 512, points at the first row's first packet header.
    overrun[int(qFromBigEndian<uint32_t>(rle.constData() + 512))] = char(0xFF);
    struct Case {
        const char* what;
        QByteArray data;
    };
    // Each case must fail with the SGI message. The byte patches set bytes per channel (3),
    // storage (2) and the width field (6 and 7).
    const Case cases[] = {
        {"header only", verbatim.left(512)},
        {"offset table cut short", rle.left(512 + rows * 4)},
        {"row offset past the end", put32(rle, 512, 0x7FFFFFF0)},
        {"row length past the end", put32(rle, 512 + rows * 4, 0x10000)},
        {"row length too short for the row", put32(rle, 512 + rows * 4, 1)},
        {"run past the row end", overrun},
        {"four bytes per channel", QByteArray(rle).replace(3, 1, "\x04")},
        {"unknown storage", QByteArray(rle).replace(2, 1, "\x07")},
        {"zero width", QByteArray(rle).replace(6, 2, QByteArray(2, '\0'))},
        {"garbage", QByteArray(600, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadGraphicError<TSGIGraphic>(c.data), kSgiError);
    }
    // Cut in the last rows: the rows whole in every channel, marked damaged.
    for (const QByteArray& cut : {verbatim.left(verbatim.size() - 1), rle.left(rle.size() - 10)}) {
        std::unique_ptr<TSGIGraphic> g;
        ASSERT_NO_THROW(g = LoadGraphic<TSGIGraphic>(cut));
        EXPECT_TRUE(g->Damaged());
    }
    EXPECT_FALSE(LoadGraphic<TSGIGraphic>(rle)->Damaged());
}
