// The WebP and AVIF writers, checked with the libraries' own decoding tools (dwebp, webpinfo,
// avifdec): lossless files decode to the very picture written, lossy ones decode close to it and
// closer at a higher quality; the command line and the batch take the four save options.

#include "codecs/PngGraphic.h"
#include "codecs/modern/AvifGraphic.h"
#include "codecs/modern/WebpGraphic.h"

#include "support/GraphicTestSupport.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace vantoric::test {
namespace {

QString Modern(const QString& name)
{
    return FixturePath(QStringLiteral("modern/") + name);
}

bool HaveTools(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools)
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    return true;
}

QString Dir()
{
    return CodecDir(QStringLiteral("modern-writers"));
}

// alpha.png (a 32 x 24 picture with an alpha channel) as the library raster the writers take.
std::unique_ptr<TPngGraphic> AlphaSource()
{
    return LoadGraphicFile<TPngGraphic>(Modern(QStringLiteral("alpha.png")));
}

QImage DecodeWebp(const QString& file)
{
    return ParseNetpbm(RunTool(QStringLiteral("dwebp"), {QStringLiteral("-quiet"), file, QStringLiteral("-pam"), QStringLiteral("-o"), QStringLiteral("-")}))
        .convertToFormat(QImage::Format_ARGB32);
}

QImage DecodeAvif(const QString& file)
{
    const QString png = file + QStringLiteral(".png");
    RunTool(QStringLiteral("avifdec"), {QStringLiteral("-d"), QStringLiteral("8"), file, png});
    return QImage(png).convertToFormat(QImage::Format_ARGB32);
}

template <class W>
QString Write(const TDibGraphic& source, const QString& name, int quality, bool lossless)
{
    W writer;
    writer.Assign(&source);
    writer.SetQuality(quality);
    writer.SetLossless(lossless);
    const QString path = Dir() + u'/' + name;
    writer.SaveToFile(path);
    return path;
}

TEST(ModernWriters, LosslessFilesDecodeToThePictureWritten)
{
    if (!HaveTools({"dwebp", "avifdec"}))
        GTEST_SKIP() << "dwebp or avifdec missing";
    const auto source = AlphaSource();
    ASSERT_TRUE(source->HasAlpha());
    const QImage expected = PixelsOf(*source);
    const QString webp = Write<TWebPGraphic>(*source, QStringLiteral("lossless.webp"), 75, true);
    EXPECT_TRUE(SamePixels(expected, DecodeWebp(webp)));
    EXPECT_TRUE(RunTool(QStringLiteral("webpinfo"), {webp}).contains("Format: Lossless"));
    const QString avif = Write<TAVIFGraphic>(*source, QStringLiteral("lossless.avif"), 10, true);
    EXPECT_TRUE(SamePixels(expected, DecodeAvif(avif)));
    // And our own readers agree.
    EXPECT_TRUE(SamePixels(expected, PixelsOf(*LoadGraphicFile<TWebPGraphic>(webp))));
    EXPECT_TRUE(SamePixels(expected, PixelsOf(*LoadGraphicFile<TAVIFGraphic>(avif))));
}

// A lossy file decodes close to the picture, closer and larger at a higher quality; our reader
// decodes it exactly as the tool does.
TEST(ModernWriters, LossyQualityIsTheOneAsked)
{
    if (!HaveTools({"dwebp", "avifdec", "webpinfo"}))
        GTEST_SKIP() << "dwebp, webpinfo or avifdec missing";
    const auto source = LoadGraphicFile<TPngGraphic>(Modern(QStringLiteral("colour.png")));
    const QImage expected = PixelsOf(*source);
    const struct {
        const char* name;
        std::function<QString(int)> write;
        std::function<QImage(const QString&)> decode;
        std::function<QImage(const QString&)> ours;
    } formats[] = {
        {"webp", [&](int q) { return Write<TWebPGraphic>(*source, QStringLiteral("q%1.webp").arg(q), q, false); }, DecodeWebp,
         [](const QString& f) { return PixelsOf(*LoadGraphicFile<TWebPGraphic>(f)); }},
        {"avif", [&](int q) { return Write<TAVIFGraphic>(*source, QStringLiteral("q%1.avif").arg(q), q, false); }, DecodeAvif,
         [](const QString& f) { return PixelsOf(*LoadGraphicFile<TAVIFGraphic>(f)); }},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        const QString high = f.write(95), low = f.write(5);
        const QImage highDecoded = f.decode(high), lowDecoded = f.decode(low);
        ASSERT_EQ(highDecoded.size(), expected.size());
        const double highError = MeanDifference(expected, highDecoded), lowError = MeanDifference(expected, lowDecoded);
        // The picture's blue wraps around every few pixels, hard on 4:2:0 chroma: still far from the
        // 85 of an unrelated picture.
        EXPECT_LT(highError, 20.0);
        EXPECT_LT(highError, lowError);
        EXPECT_GT(QFileInfo(high).size(), QFileInfo(low).size());
        EXPECT_TRUE(SamePixels(highDecoded, f.ours(high)));
    }
    EXPECT_TRUE(RunTool(QStringLiteral("webpinfo"), {Dir() + QStringLiteral("/q95.webp")}).contains("Format: Lossy"));
}

TEST(ModernWriters, QualityMapsOntoTheQuantizers)
{
    EXPECT_EQ(AvifQuantizer(100), 0);
    EXPECT_EQ(AvifQuantizer(0), 63);
    EXPECT_EQ(AvifQuantizer(50), 32);
    EXPECT_EQ(AvifQuantizer(150), 0);
    TWebPGraphic webp;
    webp.SetQuality(-3);
    EXPECT_EQ(webp.Quality(), 0);
    EXPECT_NE(SaveCodecError(webp), QString());  // nothing to write
}

TEST(ModernWriters, ConvertAndBatchTakeTheWebOptions)
{
    if (!HaveTools({"dwebp", "avifdec", "webpinfo"}))
        GTEST_SKIP() << "dwebp, webpinfo or avifdec missing";
    const QString source = Modern(QStringLiteral("alpha.png"));
    const QImage expected = PixelsOf(*AlphaSource());
    const QString webp = Dir() + QStringLiteral("/cli.webp"), avif = Dir() + QStringLiteral("/cli.avif");
    ProcessResult r = Cli({"convert", source, webp, "--webp-lossless"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(SamePixels(expected, DecodeWebp(webp)));
    r = Cli({"convert", source, avif, "--avif-lossless"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(SamePixels(expected, DecodeAvif(avif)));

    // The quality reaches the encoder: a lower one gives a smaller file.
    const QString low = Dir() + QStringLiteral("/cli-low.avif"), high = Dir() + QStringLiteral("/cli-high.avif");
    ASSERT_EQ(Cli({"convert", source, low, "--avif-quality", "10"}).exitCode, 0);
    ASSERT_EQ(Cli({"convert", source, high, "--avif-quality", "90"}).exitCode, 0);
    EXPECT_LT(QFileInfo(low).size(), QFileInfo(high).size());

    r = Cli({"convert", source, webp, "--webp-quality", "101"});
    EXPECT_NE(r.exitCode, 0);
    r = Cli({"convert", source, Dir() + QStringLiteral("/x.png"), "--webp-lossless"});
    EXPECT_NE(r.exitCode, 0);  // a WebP option for a PNG file

    // The batch converts to the web formats with the same options.
    const QString out = Dir() + QStringLiteral("/batch");
    QDir().mkpath(out);
    r = Cli({"batch", "--to", "webp", "--webp-lossless", "--out", out, source});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(SamePixels(expected, DecodeWebp(out + QStringLiteral("/alpha.WEBP"))));
    r = Cli({"batch", "--to", "avif", "--avif-quality", "80", "--out", out, source});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(DecodeAvif(out + QStringLiteral("/alpha.AVIF")).size(), QSize(32, 24));
}

// The colours alone: the PNG that render writes has no alpha channel.
QImage Opaque(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
}

// `render --frame N` writes frame N of an animated WebP and of an AVIF sequence.
TEST(ModernWriters, RenderWritesTheFrameAsked)
{
    const QString png = Dir() + QStringLiteral("/frame.png");
    ProcessResult r = Cli({"render", Modern(QStringLiteral("anim.webp")), png, "--frame", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(SamePixels(Opaque(QImage(Modern(QStringLiteral("frame2.png")))), Opaque(QImage(png))));
    r = Cli({"render", Modern(QStringLiteral("sequence.avif")), png, "--frame", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(SamePixels(Opaque(QImage(Modern(QStringLiteral("sequence.avif.1.png")))), Opaque(QImage(png))));
    r = Cli({"render", Modern(QStringLiteral("anim.webp")), png, "--frame", "4"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("Frame 4 is out of range (the picture has 3)")) << r.err.toStdString();
    // Every frame, as "Save animated file as" writes them: an animated GIF with the delays.
    const QString gif = Dir() + QStringLiteral("/all.gif");
    r = Cli({"convert", Modern(QStringLiteral("anim.webp")), gif, "--all-frames"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(RunTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%T "), gif}), "8 12 20 ");
    r = Cli({"info", Modern(QStringLiteral("anim.webp"))});
    EXPECT_TRUE(r.out.contains("class: TWebPGraphic\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("frames: 3\n")) << r.out.toStdString();
}

}  // namespace
}  // namespace vantoric::test
