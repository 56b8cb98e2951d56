// Photo CD: the resolution the viewer's setting names, read from its offset; the colour conversion;
// packs written by ImageMagick; packs cut short.

#include "codecs/PcdImage.h"
#include "graphics/Services.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

struct Level {
    int width;
    int height;
    int offset;
};
const Level kLevels[] = {{192, 128, 0x2000}, {384, 256, 0xB800}, {768, 512, 0x30000}};

// A pack whose three pictures are flat greys: luminance 40 at Base/16, 90 at Base/4, 140 at Base
// (neutral chrominance).
QByteArray Pack(int size = 0x30000 + 768 * 512 * 3 / 2)
{
    QByteArray data(size, '\0');
    const int luma[] = {40, 90, 140};
    for (int i = 0; i < 3; ++i) {
        const Level& l = kLevels[i];
        for (int p = 0; p < l.height / 2; ++p) {
            const int group = l.offset + p * 3 * l.width;
            for (int x = 0; x < 3 * l.width && group + x < size; ++x)
                data[group + x] = char(x < 2 * l.width ? luma[i] : x < 5 * l.width / 2 ? 156 : 137);
        }
    }
    return data;
}

std::unique_ptr<TPCDImage> LoadAt(int photoSize, const QByteArray& data)
{
    THeadlessServices services;
    services.PhotoSize = photoSize;
    const TInstallServices installed(services);
    return LoadGraphic<TPCDImage>(data);
}

QString Dir()
{
    return CodecDir(QStringLiteral("pcd"));
}

}  // namespace

TEST(PcdReader, ReadsTheResolutionTheSettingNames)
{
    struct Case {
        int photoSize;
        int width;
        int height;
        int grey;  // round(1.407488 * luminance)
    };
    const Case cases[] = {
        {0, 192, 128, 56}, {1, 384, 256, 127}, {2, 768, 512, 197},
        {-1, 192, 128, 56}, {7, 768, 512, 197},  // outside the range: the nearest resolution
    };
    const QByteArray pack = Pack();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photoSize);
        const auto g = LoadAt(c.photoSize, pack);
        EXPECT_FALSE(g->Empty());
        EXPECT_EQ(g->Width(), c.width);
        EXPECT_EQ(g->Height(), c.height);
        EXPECT_EQ(g->Bitmap().BitCount(), 24);
        EXPECT_EQ(g->Bitmap().Pixel(c.width - 1, c.height - 1), qRgb(c.grey, c.grey, c.grey));
        EXPECT_EQ(g->Bitmap().Pixel(0, 0), qRgb(c.grey, c.grey, c.grey));
    }
}

TEST(PcdReader, ConvertsLuminanceAndChrominance)
{
    // Base/16: pixel pairs of the first row pair get their own luminance and chrominance.
    struct Case {
        int y, c1, c2;
        QRgb rgb;
    };
    const Case cases[] = {
        {0, 156, 137, qRgb(0, 0, 0)},
        {181, 156, 137, qRgb(255, 255, 255)},   // 254.76 rounds up
        {128, 255, 137, qRgb(180, 141, 255)},   // blue clamped
        {100, 100, 200, qRgb(224, 120, 27)},
        {10, 250, 10, qRgb(0, 62, 205)},         // red clamped at 0
    };
    QByteArray data = Pack();
    const int w = 192;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        for (int x = 2 * i; x < 2 * i + 2; ++x) {
            data[0x2000 + x] = char(c.y);      // upper row
            data[0x2000 + w + x] = char(c.y);  // lower row
        }
        data[0x2000 + 2 * w + i] = char(c.c1);
        data[0x2000 + 2 * w + w / 2 + i] = char(c.c2);
    }
    const auto g = LoadAt(0, data);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        // Both pixels of a pair and both rows share the chrominance.
        for (int x = 2 * i; x < 2 * i + 2; ++x)
            for (int y = 0; y < 2; ++y)
                EXPECT_EQ(g->Bitmap().Pixel(x, y), cases[i].rgb) << x << "," << y;
    }
}

TEST(PcdReader, ReadsWhatImageMagickWrites)
{
    // ImageMagick hands out the luminance and chrominance samples as they are stored (its own
    // conversion to RGB uses other tables), with the chrominance interpolated between samples.
    // So: every pixel of a grey picture, whose chrominance is the same everywhere, and the pixels
    // at even positions of a colourful one, where the chrominance is a stored sample, must be the
    // samples ImageMagick reads, converted.
    struct Case {
        const char* source;
        bool everyPixel;
    };
    const Case cases[] = {{"gradient:white-black", true}, {"plasma:fractal", false}};
    for (const Case& c : cases) {
        const QString ppm = Dir() + QStringLiteral("/source.ppm");
        WriteFile(ppm, RunTool(QStringLiteral("convert"), {QStringLiteral("-seed"), QStringLiteral("7"), QStringLiteral("-size"),
                                                           QStringLiteral("768x512"), QString::fromLatin1(c.source),
                                                           QStringLiteral("ppm:-")}));
        const QString pcd = Dir() + QStringLiteral("/magick.pcd");
        RunTool(QStringLiteral("convert"), {ppm, QStringLiteral("pcd:") + pcd});
        // ImageMagick numbers the resolutions from 1.
        for (int photoSize : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.source) + " " + std::to_string(photoSize));
            const auto g = LoadAt(photoSize, ReadFile(pcd));
            const QImage samples = DecodeWithImageMagick(pcd + QStringLiteral("[%1]").arg(photoSize + 1));
            ASSERT_EQ(samples.size(), QSize(g->Width(), g->Height()));
            int compared = 0;
            for (int y = 0; y < samples.height(); ++y)
                for (int x = 0; x < samples.width(); ++x) {
                    if (!c.everyPixel && (x % 2 || y % 2))
                        continue;
                    const QRgb ycc = samples.pixel(x, y);
                    uint8_t bgr[3];
                    TPCDImage::YccToBgr(qRed(ycc), qGreen(ycc), qBlue(ycc), bgr);
                    ASSERT_EQ(g->Bitmap().Pixel(x, y), qRgb(bgr[2], bgr[1], bgr[0])) << x << "," << y;
                    ++compared;
                }
            EXPECT_GT(compared, 0);
        }
    }
}

TEST(PcdReader, PackCutShortKeepsTheRowsReadAndFails)
{
    // Ends after the Base/16 picture: that one loads, the Base picture does not.
    const QByteArray small = Pack().left(0x2000 + 192 * 128 * 3 / 2);
    EXPECT_EQ(LoadAt(0, small)->Height(), 128);
    TPCDImage g;
    {
        THeadlessServices services;
        const TInstallServices installed(services);
        QBuffer buffer;
        buffer.setData(Pack().left(0x30000 + 10 * 3 * 768 + 100));  // ten row pairs and a bit
        buffer.open(QIODevice::ReadOnly);
        try {
            g.LoadFromStream(buffer);
            ADD_FAILURE() << "a short pack loaded";
        } catch (const EFileError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Stream read error"));
        }
    }
    EXPECT_TRUE(g.Empty());
    EXPECT_EQ(g.Bitmap().Pixel(5, 19), qRgb(197, 197, 197));
    EXPECT_EQ(g.Bitmap().Pixel(5, 20), qRgb(0, 0, 0));
    EXPECT_THROW(LoadAt(2, small), EFileError);
}

TEST(PcdReader, CommandLineTakesThePhotoSize)
{
    const QString file = Dir() + QStringLiteral("/pack.pcd");
    WriteFile(file, Pack());
    for (const auto& [size, width] : {std::pair{"0", "192"}, std::pair{"1", "384"}, std::pair{"", "768"}}) {
        QStringList args{QStringLiteral("info"), file};
        if (*size)
            args << QStringLiteral("--photo-size") << QString::fromLatin1(size);
        const ProcessResult r = Cli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("class: TPCDImage\nwidth: " + QByteArray(width))) << r.out.toStdString();
    }
}
