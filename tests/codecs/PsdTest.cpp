// Photoshop: documents ImageMagick writes (and a few made by hand for the modes it cannot write)
// read as ImageMagick reads them; damaged files refused with the format error.

#include "codecs/PsdGraphic.h"
#include "platform/Errors.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cstring>

using namespace vantoric;
using namespace vantoric::test;

namespace {

const QString kPsdError = QStringLiteral("Cannot load image. Invalid or unexpected PSD image format.");

QString Dir()
{
    return CodecDir(QStringLiteral("psd"));
}

// The colourful sample, changed by ImageMagick options when given.
QString Source(const QStringList& options = {})
{
    const QString ppm = Dir() + QStringLiteral("/source.ppm");
    WriteFile(ppm, ColourfulPpm());
    if (options.isEmpty())
        return ppm;
    const QString out = Dir() + QStringLiteral("/source-%1.pam").arg(qHash(options.join(u' ')));
    RunTool(QStringLiteral("convert"), QStringList{ppm} << options << QStringLiteral("pam:") + out);
    return out;
}

// The first image of a document as ImageMagick shows it: CMYK and Lab turned into sRGB.
QImage ImageMagickSrgb(const QString& file)
{
    return ParseNetpbm(RunTool(QStringLiteral("convert"), {file + QStringLiteral("[0]"), QStringLiteral("-colorspace"),
                                                            QStringLiteral("sRGB"), QStringLiteral("-depth"),
                                                            QStringLiteral("8"), QStringLiteral("pam:-")}));
}

QString Convert(const QString& name, const QString& source, const QStringList& options)
{
    const QString file = Dir() + u'/' + name;
    RunTool(QStringLiteral("convert"), QStringList{source} << options << QStringLiteral("psd:") + file);
    return file;
}

void PutBE(QByteArray& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char(value >> (8 * i)));
}

// A document without layers whose raw channel planes are given; modeData is the colour mode data.
QByteArray Document(int mode, int depth, int channels, int width, int height, const QByteArray& planes,
                    const QByteArray& modeData = {})
{
    QByteArray out("8BPS");
    PutBE(out, 1, 2);
    out.append(6, '\0');
    PutBE(out, uint32_t(channels), 2);
    PutBE(out, uint32_t(height), 4);
    PutBE(out, uint32_t(width), 4);
    PutBE(out, uint32_t(depth), 2);
    PutBE(out, uint32_t(mode), 2);
    PutBE(out, uint32_t(modeData.size()), 4);
    out += modeData;
    PutBE(out, 0, 4);  // image resources
    PutBE(out, 0, 4);  // layer and mask information
    PutBE(out, 0, 2);  // raw
    return out + planes;
}

// The header length fields of a document, to find its image data.
size_t ImageDataOffset(const QByteArray& psd)
{
    size_t pos = 26;
    for (int section = 0; section < 3; ++section)
        pos += 4 + qFromBigEndian<uint32_t>(psd.constData() + pos);
    return pos;
}

}  // namespace

TEST(PsdReader, ReadsWhatImageMagickWrites)
{
    const QString colourful = Source();
    struct Case {
        const char* name;
        QString source;
        QStringList options;
        int mode;
        int depth;
        int pixelFormat;
        bool alpha;
        int tolerance;  // CMYK: rounding; 16 bits: ImageMagick's -depth 8 truncates, this reader rounds
    };
    const Case cases[] = {
        {"rgb-raw.psd", colourful, {"-depth", "8", "-compress", "None"}, 3, 8, pfTrueColor, false, 0},
        {"rgb-rle.psd", colourful, {"-depth", "8", "-compress", "RLE"}, 3, 8, pfTrueColor, false, 0},
        {"rgb16-rle.psd", colourful, {"-depth", "16", "-compress", "RLE"}, 3, 16, pfTrueColor, false, 1},
        {"grey-raw.psd", colourful, {"-colorspace", "gray", "-depth", "8", "-compress", "None"}, 1, 8, pfGray256, false, 0},
        {"grey16-rle.psd", colourful, {"-colorspace", "gray", "-depth", "16"}, 1, 16, pfGray256, false, 1},
        {"cmyk-rle.psd", colourful, {"-colorspace", "cmyk", "-depth", "8", "-compress", "RLE"}, 4, 8, pfTrueColor, false, 1},
        {"cmyk-raw.psd", colourful, {"-colorspace", "cmyk", "-depth", "8", "-compress", "None"}, 4, 8, pfTrueColor, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Convert(c.name, c.source, c.options);
        const QByteArray bytes = ReadFile(file);
        ASSERT_GT(bytes.size(), 26);
        ASSERT_EQ(qFromBigEndian<uint16_t>(bytes.constData() + 24), c.mode);
        ASSERT_EQ(qFromBigEndian<uint16_t>(bytes.constData() + 22), c.depth);
        TPSDGraphic g;
        g.LoadFromFile(file);
        EXPECT_EQ(g.PixelFormat(), c.pixelFormat);
        EXPECT_EQ(g.HasAlpha(), c.alpha);
        EXPECT_TRUE(SamePixels(ImageMagickSrgb(file), PixelsOf(g), c.tolerance));
    }
}

TEST(PsdReader, TransparencyChannelBecomesAlpha)
{
    // ImageMagick stores the colours as they are beside a partial alpha but reads them back
    // changed, so the source is the reference.
    const QString source = Source({"-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel"});
    for (const char* compression : {"None", "RLE"}) {
        SCOPED_TRACE(compression);
        const QString file = Convert(QStringLiteral("rgba-%1.psd").arg(compression), source,
                                     {"-depth", "8", "-compress", compression});
        ASSERT_EQ(qFromBigEndian<uint16_t>(ReadFile(file).constData() + 12), 4);
        TPSDGraphic g;
        g.LoadFromFile(file);
        EXPECT_EQ(g.PixelFormat(), pfTrueColor);
        ASSERT_TRUE(g.HasAlpha());
        EXPECT_TRUE(SamePixels(ParseNetpbm(ReadFile(source)), PixelsOf(g)));
    }
}

TEST(PsdReader, IndexedDocumentsKeepTheirPalette)
{
    // ImageMagick cannot read back the indexed documents it writes; their palette is exact, so the
    // reduced source is the reference.
    const QString reduced = Source({"-colors", "50"});
    for (const char* compression : {"None", "RLE"}) {
        SCOPED_TRACE(compression);
        const QString file = Convert(QStringLiteral("indexed-%1.psd").arg(compression), reduced,
                                     {"-type", "Palette", "-compress", compression});
        ASSERT_EQ(qFromBigEndian<uint16_t>(ReadFile(file).constData() + 24), 2);
        TPSDGraphic g;
        g.LoadFromFile(file);
        EXPECT_EQ(g.PixelFormat(), pfColor256);
        EXPECT_TRUE(SamePixels(ParseNetpbm(ReadFile(reduced)), PixelsOf(g)));
    }
}

TEST(PsdReader, LabBitmapAndFloatDocuments)
{
    struct Case {
        const char* name;
        QByteArray data;
        int pixelFormat;
        int tolerance;
    };
    // 4 x 2 Lab: black, white, and saturated colours.
    const QByteArray lab = Document(9, 8, 3, 4, 2,
                                    QByteArray::fromHex("00ff8060 a0c0ff30") +   // L
                                    QByteArray::fromHex("80804040 c0c08080") +   // a
                                    QByteArray::fromHex("8080c040 40c08020"));   // b
    // 10 x 2 bitmap: set bits are black; each row padded to whole bytes.
    const QByteArray bitmap = Document(0, 1, 1, 10, 2, QByteArray::fromHex("a5c0 0f40"));
    // 3 x 1 grey of 32-bit floats, one past the range.
    QByteArray floats;
    for (float f : {0.0f, 0.5f, 2.0f}) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        PutBE(floats, u, 4);
    }
    const QByteArray grey32 = Document(1, 32, 1, 3, 1, floats);
    const Case cases[] = {
        {"lab.psd", lab, pfTrueColor, 2},
        {"bitmap.psd", bitmap, pfBlackWhite, 0},
        {"grey32.psd", grey32, pfGray256, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Dir() + u'/' + c.name;
        WriteFile(file, c.data);
        TPSDGraphic g;
        g.LoadFromFile(file);
        EXPECT_EQ(g.PixelFormat(), c.pixelFormat);
        EXPECT_TRUE(SamePixels(ImageMagickSrgb(file), PixelsOf(g), c.tolerance));
    }
    const auto g = LoadGraphic<TPSDGraphic>(grey32);
    EXPECT_EQ(g->Bitmap().Pixel(1, 0), qRgb(128, 128, 128));
    EXPECT_EQ(g->Bitmap().Pixel(2, 0), qRgb(255, 255, 255));
}

TEST(PsdReader, ResolutionAndProgress)
{
    const QString file = Convert("dense.psd", Source(), {"-density", "150", "-units", "PixelsPerInch"});
    TPSDGraphic g;
    ProgressLog log;
    log.Attach(g);
    g.LoadFromFile(file);
    EXPECT_EQ(g.XDpi(), 150);
    EXPECT_EQ(g.YDpi(), 150);
    EXPECT_TRUE(log.Complete());
}

TEST(PsdReader, DamagedFilesAreRefused)
{
    const QByteArray rle = ReadFile(Convert("damage-rle.psd", Source(), {"-depth", "8", "-compress", "RLE"}));
    const QByteArray raw = ReadFile(Convert("damage-raw.psd", Source(), {"-depth", "8", "-compress", "None"}));
    const size_t data = ImageDataOffset(rle);
    auto with = [](QByteArray d, size_t at, const QByteArray& bytes) { return d.replace(qsizetype(at), bytes.size(), bytes); };
    struct Case {
        const char* what;
        QByteArray data;
    };
    const Case cases[] = {
        {"header only", rle.left(26)},
        {"cut in the sections", rle.left(int(data) - 3)},
        {"row count too long", with(rle, data + 2, QByteArray::fromHex("7fff"))},
        {"row count too short", with(rle, data + 2, QByteArray::fromHex("0001"))},
        {"colour mode data past the end", with(rle, 26, QByteArray::fromHex("7fffffff"))},
        {"ZIP compression", with(rle, data, QByteArray::fromHex("0002"))},
        {"no channels", with(rle, 12, QByteArray::fromHex("0000"))},
        {"depth 7", with(rle, 22, QByteArray::fromHex("0007"))},
        {"unknown mode", with(rle, 24, QByteArray::fromHex("0005"))},
        {"version 3", with(rle, 4, QByteArray::fromHex("0003"))},
        {"indexed without a palette", Document(2, 8, 1, 2, 2, QByteArray(4, '\0'))},
        {"garbage", QByteArray(100, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadGraphicError<TPSDGraphic>(c.data), kPsdError);
    }
    // Cut in the last rows: the rows whole in every channel, marked damaged.
    for (const QByteArray& cut : {rle.left(rle.size() - 5), raw.left(raw.size() - 1)}) {
        std::unique_ptr<TPSDGraphic> g;
        ASSERT_NO_THROW(g = LoadGraphic<TPSDGraphic>(cut));
        EXPECT_TRUE(g->Damaged());
    }
    EXPECT_FALSE(LoadGraphic<TPSDGraphic>(raw)->Damaged());
}
