/*
 * Checks the JPEG codec against the libjpeg command-line tools and ImageMagick. Decoding must
 * equal djpeg's output pixel for pixel for baseline, progressive, optimised, arithmetic,
 * subsampled, restart and grey files, cut files and reduced-size decodes. Writing must give files
 * that djpeg and identify read, and at quality 95 the very bytes cjpeg makes. The fixture gives
 * each test a codec directory in which Cjpeg and Djpeg reuse fixed file names, so each call
 * overwrites the previous one's files. Other tests cover JFIF density to dpi, the error messages,
 * the pixel limit, progress reporting and a write that runs out of room.
 */
#include "codecs/JpegGraphic.h"
#include "convert/Writers.h"
#include "platform/Limits.h"

#include "support/GraphicTestSupport.h"

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// The message of every load failure here except CMYK and the pixel limit.
const char kFormatError[] = "Cannot load image. Invalid or unexpected JPG image format.";

class JpegTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = CodecDir(QStringLiteral("jpeg")); }

    QString Path(const QString& name) const { return dir_ + u'/' + name; }

    // cjpeg's output for the colourful picture (or its grey version with -grayscale).
    QByteArray Cjpeg(const QStringList& options, const QByteArray& source = ColourfulPpm())
    {
        WriteFile(Path("source.ppm"), source);
        return RunTool(QStringLiteral("cjpeg"), options + QStringList{Path("source.ppm")});
    }

    // What djpeg decodes from the bytes (it may warn about damaged data; its output still counts).
    QImage Djpeg(const QByteArray& jpeg)
    {
        WriteFile(Path("djpeg-input.jpg"), jpeg);
        // The exit code is not checked, so a warning about damaged data does not stop the
        // comparison.
        const ProcessResult r = RunProcess(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), Path("djpeg-input.jpg")});
        return ParseNetpbm(r.out);
    }

    QString dir_;
};

// Components of the first frame header (SOF0 to SOF15 but not DHT, JPG or DAC).
int FrameComponents(const QByteArray& jpeg)
{
    // Starts after SOI at 2 and stops where byte i + 9 would fall outside. In a frame header, FF
    // Cn is followed by a 2-byte length, the precision byte, 2-byte height and width, then the
    // component count: FF at i, count at i + 9.
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const uchar marker = uchar(jpeg[i + 1]);
        // C4, C8 and CC lie in the C0 to CF range but are not frame headers.
        if (uchar(jpeg[i]) == 0xFF && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return uchar(jpeg[i + 9]);
    }
    // -1 when no frame header is found.
    return -1;
}

bool HasMarker(const QByteArray& jpeg, uchar marker)
{
    // Any FF followed by the marker byte counts, wherever it stands in the file.
    return jpeg.contains(QByteArray("\xFF") + char(marker));
}

std::unique_ptr<TJpegGraphic> Picture(int pixelFormat)
{
    // 23 x 17 with the bit count of the format; each palette format gets a palette large enough
    // for every index set below.
    Raster r(23, 17, PixelFormatBitCount(pixelFormat));
    if (pixelFormat == pfGray256)
        r.Palette() = GreyPalette(256);
    else if (pixelFormat == pfColor256)
        for (int i = 0; i < 256; ++i)
            r.Palette().push_back(qRgb(i, 255 - i, i / 2));
    else if (pixelFormat != pfTrueColor)
        r.Palette() = GreyPalette(pixelFormat == pfBlackWhite ? 2 : 16);
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) {
            if (pixelFormat == pfTrueColor) {
                // Three bytes per pixel, written straight into the scan line.
                uint8_t* p = r.ScanLine(y) + x * 3;
                p[0] = uint8_t(x * 9);
                p[1] = uint8_t(y * 12);
                p[2] = uint8_t(128 + x * y / 3);
            } else {
                // Index (5x + 3y) mod the palette size, for example (2, 1) in 16 colours gives 13.
                r.SetIndex(x, y, (x * 5 + y * 3) % int(r.Palette().size()));
            }
        }
    auto g = std::make_unique<TJpegGraphic>();
    g->SetRaster(std::move(r), pixelFormat);
    return g;
}

}  // namespace

TEST_F(JpegTest, DecodesExactlyAsDjpeg)
{
    // Each cjpeg variant the decoder must reproduce exactly: progressive, Huffman-optimised,
    // arithmetic coding, no or horizontal-only chroma subsampling, a restart interval of one row,
    // and grey.
    const QStringList cases[] = {
        {},
        {"-progressive"},
        {"-optimize"},
        {"-arithmetic"},
        {"-sample", "1x1"},
        {"-sample", "2x1"},
        {"-restart", "1"},
        {"-grayscale"},
        {"-grayscale", "-progressive"},
    };
    for (const QStringList& options : cases) {
        SCOPED_TRACE(options.join(u' ').toStdString());
        const QByteArray jpeg = Cjpeg(options);
        const auto g = LoadGraphic<TJpegGraphic>(jpeg);
        // Grey files load as pfGray256, all others as true colour, and a clean file gives no
        // warnings.
        EXPECT_EQ(g->PixelFormat(), options.contains("-grayscale") ? pfGray256 : pfTrueColor);
        EXPECT_EQ(g->LoadWarnings(), 0);
        EXPECT_TRUE(SamePixels(Djpeg(jpeg), PixelsOf(*g)));
    }
}

TEST_F(JpegTest, ResolutionComesFromTheJfifDensity)
{
    const QByteArray plain = Cjpeg({});
    // The JFIF segment follows SOI and the APP0 marker. Its identifier is at 6, the unit at 13,
    // and the big-endian x and y densities at 14 and 16.
    ASSERT_EQ(plain.mid(6, 5), QByteArray("JFIF\0", 5));
    // Per-centimetre densities are multiplied by 2.54 and rounded: 28 gives 71.12, so 71, and 40
    // gives 101.6, so 102. Unit 0 gives 0 dpi.
    const struct {
        uchar unit;
        int x, y;
        int xDpi, yDpi;
    } cases[] = {
        {1, 72, 96, 72, 96},    // dots per inch as stored
        {2, 118, 118, 300, 300}, // 118 per centimetre = 299.72 per inch
        {2, 28, 40, 71, 102},
        {0, 1, 1, 0, 0},        // an aspect ratio only
    };
    for (const auto& c : cases) {
        QByteArray jpeg = plain;
        jpeg[13] = char(c.unit);
        jpeg[14] = char(c.x >> 8);
        jpeg[15] = char(c.x);
        jpeg[16] = char(c.y >> 8);
        jpeg[17] = char(c.y);
        const auto g = LoadGraphic<TJpegGraphic>(jpeg);
        EXPECT_EQ(g->XDpi(), c.xDpi);
        EXPECT_EQ(g->YDpi(), c.yDpi);
    }
}

TEST_F(JpegTest, CmykFailsWithTheSampleCount)
{
    WriteFile(Path("source.ppm"), ColourfulPpm());
    // ImageMagick writes a CMYK JPEG, with four components in its frame header.
    RunTool(QStringLiteral("convert"), {Path("source.ppm"), "-colorspace", "CMYK", Path("cmyk.jpg")});
    const QByteArray cmyk = ReadFile(Path("cmyk.jpg"));
    ASSERT_EQ(FrameComponents(cmyk), 4);
    // The error names the component count instead of the general format message.
    EXPECT_EQ(LoadGraphicError<TJpegGraphic>(cmyk), "Invalid number of samples, 4");
}

TEST_F(JpegTest, BadDataGivesTheFormatMessage)
{
    const QByteArray good = Cjpeg({});
    // Offset of the start-of-scan marker; everything before it is kept for the cut case.
    const qsizetype scan = good.indexOf(QByteArray("\xFF\xDA"));
    ASSERT_GT(scan, 0);
    QByteArray noFrame = good;
    noFrame[good.indexOf(QByteArray("\xFF\xC0")) + 1] = char(0xCF);  // an unknown frame type
    QByteArray huge = good;
    const qsizetype sof = good.indexOf(QByteArray("\xFF\xC0"));
    // Height and width are big-endian at 5 and 7 after the marker; 0xEA60 is 60000, so 3.6 billion
    // pixels against the limit set below.
    huge[sof + 5] = char(0xEA);  // height 60000 ...
    huge[sof + 6] = char(0x60);
    huge[sof + 7] = char(0xEA);  // ... by width 60000
    huge[sof + 8] = char(0x60);
    // A limit of one million pixels, shown as 1 megapixels in the message. It is set back to 0
    // after the checks, and EXPECT rather than ASSERT keeps a failing case from skipping that
    // reset.
    SetMaxPixels(1000000);
    const struct {
        const char* name;
        QByteArray data;
        QString error;
    } cases[] = {
        {"empty", {}, kFormatError},
        {"garbage", QByteArray(500, '\x33'), kFormatError},
        {"start of image only", good.left(2), kFormatError},
        {"cut before the scan", good.left(scan), kFormatError},
        {"unknown frame type", noFrame, kFormatError},
        {"over the pixel limit", huge,
         "Cannot load image. The JPG picture is 60000 x 60000 pixels, more than the limit of 1 megapixels."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadGraphicError<TJpegGraphic>(c.data), c.error) << c.name;
    SetMaxPixels(0);
}

TEST_F(JpegTest, TruncatedScanLoadsWhatTheDecoderRecovers)
{
    for (const QStringList& options : {QStringList{}, QStringList{"-progressive"}}) {
        const QByteArray good = Cjpeg(options, ColourfulPpm(64, 48));
        // Two thirds of the file: the headers and part of the scan data.
        const QByteArray cut = good.left(good.size() * 2 / 3);
        const auto g = LoadGraphic<TJpegGraphic>(cut);
        // The decoder reports warnings yet still gives a picture of the full width, equal to
        // djpeg's output for the same cut file.
        EXPECT_GT(g->LoadWarnings(), 0);
        EXPECT_EQ(g->Width(), 64);
        EXPECT_TRUE(SamePixels(Djpeg(cut), PixelsOf(*g)));
    }
}

TEST_F(JpegTest, TheCommandLinePrintsNoLibraryWarnings)
{
    const QByteArray good = Cjpeg({}, ColourfulPpm(64, 48));
    WriteFile(Path("cut.jpg"), good.left(good.size() / 2));
    // The program's info command on a file cut in half.
    const ProcessResult r = Cli({"info", Path("cut.jpg")});
    EXPECT_EQ(r.exitCode, 0);
    // The load succeeds and prints the class, and standard error holds nothing that mentions JPEG.
    EXPECT_FALSE(r.err.contains("JPEG")) << r.err.toStdString();  // libjpeg: "Premature end of JPEG file"
    EXPECT_TRUE(r.out.contains("class: TJpegGraphic")) << r.out.toStdString();
}

TEST_F(JpegTest, ReportsProgressWhileDecoding)
{
    // 40 x 400, so decoding runs over many rows and gives many progress steps.
    const QByteArray jpeg = Cjpeg({}, ColourfulPpm(40, 400));
    TJpegGraphic g;
    ProgressLog log;
    log.Attach(g);
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    g.LoadFromStream(buffer);
    // The log, attached before loading, must end complete and hold more than four events.
    EXPECT_TRUE(log.Complete());
    EXPECT_GT(log.events.size(), 4);
}

TEST_F(JpegTest, WritesGreyAndTrueColourThatOtherToolsRead)
{
    for (const int format : {pfGray256, pfTrueColor}) {
        SCOPED_TRACE(format);
        auto g = Picture(format);
        // 300 and 150 dpi, checked in the file and again after reloading.
        g->SetResolution(300, 150);
        const QByteArray jpeg = SaveCodec(*g);
        EXPECT_EQ(FrameComponents(jpeg), format == pfGray256 ? 1 : 3);
        EXPECT_TRUE(HasMarker(jpeg, 0xC0)) << "baseline by default";
        // JFIF density in dots per inch.
        EXPECT_EQ(jpeg.mid(6, 5), QByteArray("JFIF\0", 5));
        // Unit 1 (dots per inch), x density 0x012c = 300, y density 0x0096 = 150.
        EXPECT_EQ(jpeg.mid(13, 5), QByteArray::fromHex("01012c0096"));

        const QImage seen = Djpeg(jpeg);
        const auto back = LoadGraphic<TJpegGraphic>(jpeg);
        EXPECT_EQ(back->PixelFormat(), format);
        EXPECT_EQ(back->XDpi(), 300);
        EXPECT_EQ(back->YDpi(), 150);
        EXPECT_TRUE(SamePixels(seen, PixelsOf(*back)));
        // Against the source only a mean difference below 3 is asked, JPEG being lossy; against
        // djpeg the match is exact.
        EXPECT_LT(MeanDifference(seen, PixelsOf(*g)), 3.0);

        WriteFile(Path("written.jpg"), jpeg);
        // identify estimates quality 80 when none was set.
        EXPECT_EQ(RunTool(QStringLiteral("identify"), {"-format", "%Q", Path("written.jpg")}), "80");
    }
}

// A device with room for so many bytes; a write beyond them fails as a full disk does.
class FullDevice : public QIODevice {
public:
    // Unbuffered, so each write the encoder makes reaches writeData as it comes.
    explicit FullDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override
    {
        // A write larger than the room left fails whole, and its error string becomes the text of
        // the save error.
        if (size > room_) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        room_ -= size;
        return size;
    }

private:
    qint64 room_;
};

TEST_F(JpegTest, ALargeFileGoesToTheStreamAsCjpegWritesItAndAFullStreamFails)
{
    // Noise at quality 95 takes several of the encoder's 64 KB output blocks.
    Raster r(480, 360, 24);
    // The PPM holds the same noise for cjpeg.
    QByteArray ppm = "P6\n480 360\n255\n";
    uint32_t seed = 12345;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) {
            uint8_t* p = r.ScanLine(y) + 3 * x;
            for (int c = 0; c < 3; ++c) {
                // Linear congruential step; the top byte of the seed is the sample, so every run
                // gives the same noise.
                seed = seed * 1103515245u + 12345u;
                p[c] = uint8_t(seed >> 24);
            }
            // PPM stores R, G, B, and the raster's three bytes go in reverse, so p[2] is the red
            // sample here.
            ppm.append(char(p[2])).append(char(p[1])).append(char(p[0]));
        }
    TJpegGraphic g;
    g.SetRaster(std::move(r), pfTrueColor);
    g.SetQuality(95);
    const QByteArray jpeg = SaveCodec(g);
    // More than two 64 KB blocks, so the output crosses block boundaries.
    ASSERT_GT(jpeg.size(), 2 * 64 * 1024);
    // Byte for byte what cjpeg -quality 95 makes from the same pixels.
    EXPECT_TRUE(jpeg == Cjpeg({"-quality", "95"}, ppm)) << "the same encoder at the same settings";

    // 100000 bytes of room cannot hold a file of over 128 KB, so a write fails partway through the
    // save.
    FullDevice full(100000);
    try {
        g.SaveToStream(full);
        ADD_FAILURE() << "a save to a full device succeeded";
    } catch (const EFileError& e) {
        // The device's error string is carried into the EFileError message.
        EXPECT_EQ(e.message(), "Write error: No space left on device");
    }
}

TEST_F(JpegTest, QualityProgressiveAndHuffmanOptionsReachTheFile)
{
    auto g = Picture(pfTrueColor);
    const QByteArray standard = SaveCodec(*g);
    g->SetQuality(35);
    g->SetProgressive(true);
    const QByteArray progressive = SaveCodec(*g);
    // SOF2, the progressive frame header, takes the place of the baseline SOF0.
    EXPECT_TRUE(HasMarker(progressive, 0xC2));
    EXPECT_FALSE(HasMarker(progressive, 0xC0));
    WriteFile(Path("options.jpg"), progressive);
    EXPECT_EQ(RunTool(QStringLiteral("identify"), {"-format", "%Q", Path("options.jpg")}), "35");

    g->SetQuality(80);
    g->SetProgressive(false);
    g->SetOptimizeHuffman(true);
    const QByteArray optimised = SaveCodec(*g);
    EXPECT_TRUE(HasMarker(optimised, 0xC0));
    // Optimised Huffman tables make the file smaller at the same quality.
    EXPECT_LT(optimised.size(), standard.size());
    EXPECT_TRUE(SamePixels(PixelsOf(*LoadGraphic<TJpegGraphic>(standard)), PixelsOf(*LoadGraphic<TJpegGraphic>(optimised))))
        << "only the entropy coding differs";
}

TEST_F(JpegTest, OnlyGreyAndTrueColourAreWritten)
{
    // Black-and-white, 16-grey and both palette formats are refused; the codec itself converts
    // nothing.
    for (const int format : {pfBlackWhite, pfGray16, pfColor16, pfColor256})
        EXPECT_EQ(SaveCodecError(*Picture(format)), "JPEG image must be gray scale or true color") << format;
}

TEST_F(JpegTest, SavingByExtensionTurnsPalettePicturesIntoTrueColour)
{
    const auto palette = Picture(pfColor256);
    const QString path = Path("palette.jpg");
    // WriteByExtension, unlike SaveCodec, turns a palette picture into three-component true colour
    // before writing.
    WriteByExtension(*palette, path);
    const QByteArray jpeg = ReadFile(path);
    EXPECT_EQ(FrameComponents(jpeg), 3);
    // A mean difference below 4 allows for JPEG loss.
    EXPECT_LT(MeanDifference(Djpeg(jpeg), PixelsOf(*palette)), 4.0);
}

TEST_F(JpegTest, ReducedDecodeIsDjpegsScaledOne)
{
    for (const QStringList& options : {QStringList{}, QStringList{"-grayscale"}, QStringList{"-progressive"}}) {
        SCOPED_TRACE(options.join(u' ').toStdString());
        const QByteArray jpeg = Cjpeg(options, ColourfulPpm(61, 38));
        // JpegPictureSize reads the size from the header alone.
        EXPECT_EQ(JpegPictureSize(jpeg), QSize(61, 38));
        WriteFile(Path("scaled.jpg"), jpeg);
        for (const int d : {2, 4, 8}) {
            SCOPED_TRACE(d);
            // djpeg scales by 1/d with the fast integer DCT and no smoothing; the reduced decode
            // must equal its output exactly.
            const ProcessResult r = RunProcess(QStringLiteral("djpeg"),
                                               {"-pnm", "-dct", "fast", "-nosmooth", "-scale", QStringLiteral("1/%1").arg(d),
                                                Path("scaled.jpg")});
            TJpegGraphic reduced;
            reduced.SetRaster(ReadJpegReduced(jpeg, d));
            // Sizes round up: 61 gives 31, 16 and 8 for d of 2, 4 and 8, and 38 gives 19, 10 and
            // 5.
            EXPECT_EQ(reduced.Width(), (61 + d - 1) / d);
            EXPECT_EQ(reduced.Height(), (38 + d - 1) / d);
            EXPECT_TRUE(SamePixels(ParseNetpbm(r.out), PixelsOf(reduced)));
        }
    }
    // A divisor of 3 throws.
    EXPECT_THROW(ReadJpegReduced(Cjpeg({}), 3), Error);
    try {
        // A header broken right after SOI gives the general format message.
        JpegPictureSize(QByteArray("\xFF\xD8 no header"));
        ADD_FAILURE() << "a broken header was accepted";
    } catch (const Error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), kFormatError);
    }
}
