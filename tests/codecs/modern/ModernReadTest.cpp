// The WebP, AVIF, HEIF and JPEG XL readers against the decoding tools of each library: the fixtures
// in tests/fixtures/modern were written by cwebp, img2webp, avifenc, heif-enc and cjxl from the
// 32 x 24 pictures colour.png, alpha.png and frame0-2.png beside them, and each *.png named after a
// file is what dwebp, avifdec (-d 8, --index N for a sequence's frame N), heif-convert or djxl made
// of it. The readers decode through the same libraries, so every picture must match exactly.

#include "codecs/Formats.h"
#include "codecs/modern/AvifGraphic.h"
#include "codecs/modern/HeifGraphic.h"
#include "codecs/modern/JxlGraphic.h"
#include "codecs/modern/WebpGraphic.h"
#include "graphics/PictureEx.h"
#include "platform/Limits.h"

#include "support/GraphicTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace vantoric::test {
namespace {

QString Modern(const QString& name)
{
    return FixturePath(QStringLiteral("modern/") + name);
}

QImage Expected(const QString& name)
{
    return QImage(Modern(name)).convertToFormat(QImage::Format_ARGB32);
}

// The picture loaded by whichever class claims its content, as the window and the command line load it.
std::unique_ptr<TPictureEx> Open(const QString& path)
{
    RegisterFormats();
    auto picture = std::make_unique<TPictureEx>();
    picture->LoadFromFile(path);
    return picture;
}

TEST(ModernReaders, StillPicturesMatchTheDecodingTools)
{
    const struct {
        const char* file;
        const char* className;
        bool alpha;
    } cases[] = {
        {"lossy.webp", "TWebPGraphic", false},          {"lossy-alpha.webp", "TWebPGraphic", true},
        {"lossless-alpha.webp", "TWebPGraphic", true},  {"lossy.avif", "TAVIFGraphic", false},
        {"lossless-alpha.avif", "TAVIFGraphic", true},  {"lossy.heic", "THEIFGraphic", false},
        {"alpha.heic", "THEIFGraphic", true},           {"lossy.jxl", "TJXLGraphic", false},
        {"lossless-alpha.jxl", "TJXLGraphic", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto picture = Open(Modern(QLatin1String(c.file)));
        ASSERT_EQ(picture->Graphic()->ClassName(), QLatin1String(c.className));
        const auto& g = dynamic_cast<const TDibGraphic&>(*picture->Graphic());
        EXPECT_EQ(g.PixelFormat(), pfTrueColor);
        EXPECT_EQ(g.HasAlpha(), c.alpha);
        EXPECT_EQ(g.FrameCount(), 1);
        EXPECT_EQ(g.Kind(), TGraphicKind::Still);
        EXPECT_TRUE(SamePixels(Expected(QLatin1String(c.file) + QStringLiteral(".png")), PixelsOf(g)));
    }
}

// Lossless files give back the very pictures they were made from.
TEST(ModernReaders, LosslessFilesGiveTheirSourceBack)
{
    const struct {
        const char* file;
        const char* source;
    } cases[] = {{"lossless-alpha.webp", "alpha.png"}, {"lossless-alpha.avif", "alpha.png"}, {"lossless-alpha.jxl", "alpha.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto picture = Open(Modern(QLatin1String(c.file)));
        const QImage source = Expected(QLatin1String(c.source));
        const QImage decoded = PixelsOf(dynamic_cast<const TDibGraphic&>(*picture->Graphic()));
        // Where nothing shows, the colour is the encoder's to choose.
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                if (qAlpha(source.pixel(x, y)) != 0)
                    ASSERT_EQ(decoded.pixel(x, y), source.pixel(x, y)) << x << "," << y;
                else
                    ASSERT_EQ(qAlpha(decoded.pixel(x, y)), 0) << x << "," << y;
    }
}

TEST(ModernReaders, AnimatedWebpGivesEveryFrameWithItsDelay)
{
    const auto picture = Open(Modern(QStringLiteral("anim.webp")));
    auto& g = dynamic_cast<TWebPGraphic&>(*picture->Graphic());
    ASSERT_EQ(g.FrameCount(), 3);
    EXPECT_EQ(g.Kind(), TGraphicKind::Clip);
    const int delays[] = {80, 120, 200};  // img2webp -d
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        g.SetFrameIndex(n);
        EXPECT_EQ(g.FrameIndex(), n);
        EXPECT_EQ(g.FrameDelay(n), delays[n]);
        // Lossless frames that cover the canvas: each is its source picture.
        EXPECT_TRUE(SamePixels(Expected(QStringLiteral("frame%1.png").arg(n)), PixelsOf(g)));
    }
    EXPECT_THROW(g.SetFrameIndex(3), EInvalidGraphicOperation);
}

TEST(ModernReaders, AvifSequenceFramesMatchTheDecoder)
{
    const auto picture = Open(Modern(QStringLiteral("sequence.avif")));
    auto& g = dynamic_cast<TAVIFGraphic&>(*picture->Graphic());
    ASSERT_EQ(g.FrameCount(), 3);
    EXPECT_EQ(g.Kind(), TGraphicKind::Clip);
    for (int n = 2; n >= 0; --n) {  // any order: every frame was decoded at load
        SCOPED_TRACE(n);
        g.SetFrameIndex(n);
        EXPECT_EQ(g.FrameDelay(n), 100);  // avifenc --fps 10
        EXPECT_TRUE(SamePixels(Expected(QStringLiteral("sequence.avif.%1.png").arg(n)), PixelsOf(g)));
    }
}

// The frame timer steps through the frames and announces each one, as the window plays them.
TEST(ModernReaders, SequencePlaysWithItsOwnTimer)
{
    TWebPGraphic g;
    g.LoadFromFile(Modern(QStringLiteral("anim.webp")));
    std::vector<int> shown;
    g.SetOnChange([&](TGraphic& changed) { shown.push_back(changed.FrameIndex()); });
    g.SetAnimated(true);
    EXPECT_TRUE(g.Animated());
    // Runs the event loop until four frames have shown (or a generous while has passed).
    const QDeadlineTimer patience(10000);
    while (shown.size() < 4 && !patience.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    g.SetAnimated(false);
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 4), std::vector<int>({1, 2, 0, 1}));

    TWebPGraphic still;
    still.LoadFromFile(Modern(QStringLiteral("lossy.webp")));
    still.SetAnimated(true);
    EXPECT_FALSE(still.Animated());
}

// Content decides, whatever the extension: each file renamed .jpg opens with its own class.
TEST(ModernReaders, ClaimedByContentWhateverTheExtension)
{
    const struct {
        const char* file;
        const char* className;
    } cases[] = {{"lossy.webp", "TWebPGraphic"}, {"sequence.avif", "TAVIFGraphic"}, {"lossy.heic", "THEIFGraphic"},
                 {"lossy.jxl", "TJXLGraphic"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString renamed = CodecDir(QStringLiteral("modern-claims")) + u'/' + QLatin1String(c.file) + QStringLiteral(".jpg");
        WriteFile(renamed, ReadFile(Modern(QLatin1String(c.file))));
        EXPECT_EQ(Open(renamed)->Graphic()->ClassName(), QLatin1String(c.className));
    }
    // An ISO media file of another brand (a video's "isom") is nobody's here.
    QBuffer video;
    video.setData(QByteArray::fromHex("00000018667479706973366f6d0000020069736f6d69736f32"));
    video.open(QIODevice::ReadOnly);
    EXPECT_FALSE(AcceptsAvifContent(video));
    EXPECT_FALSE(AcceptsHeifContent(video));
    EXPECT_EQ(video.pos(), 0);
}

// Each reader refuses a picture above the pixel limit before decoding it, and damaged files with
// the format's own error.
TEST(ModernReaders, PixelLimitAndDamagedFiles)
{
    const struct {
        const char* file;
        std::function<QString(const QByteArray&)> load;
        const char* format;
    } cases[] = {
        {"lossy.webp", LoadGraphicError<TWebPGraphic>, "WEBP"},  {"anim.webp", LoadGraphicError<TWebPGraphic>, "WEBP"},
        {"lossy.avif", LoadGraphicError<TAVIFGraphic>, "AVIF"},  {"sequence.avif", LoadGraphicError<TAVIFGraphic>, "AVIF"},
        {"lossy.heic", LoadGraphicError<THEIFGraphic>, "HEIF"},  {"lossy.jxl", LoadGraphicError<TJXLGraphic>, "JXL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray data = ReadFile(Modern(QLatin1String(c.file)));
        ASSERT_EQ(c.load(data), QString());
        SetMaxPixels(32 * 24 - 1);
        EXPECT_TRUE(c.load(data).contains(QStringLiteral("pixel"), Qt::CaseInsensitive)) << c.load(data).toStdString();
        SetMaxPixels(0);
        EXPECT_EQ(c.load(data.left(data.size() / 2)), FormatErrorText(QLatin1String(c.format)));
        EXPECT_EQ(c.load(QByteArray()), FormatErrorText(QLatin1String(c.format)));
    }
    // A sequence keeps every frame: the frames together count against the limit.
    SetMaxPixels(32 * 24 * 2);
    EXPECT_NE(LoadGraphicError<TWebPGraphic>(ReadFile(Modern(QStringLiteral("anim.webp")))), QString());
    EXPECT_EQ(LoadGraphicError<TWebPGraphic>(ReadFile(Modern(QStringLiteral("lossy.webp")))), QString());
    SetMaxPixels(0);
}

TEST(ModernReaders, ReportProgress)
{
    TAVIFGraphic g;
    ProgressLog log;
    log.Attach(g);
    g.LoadFromFile(Modern(QStringLiteral("sequence.avif")));
    EXPECT_TRUE(log.Complete());
}

}  // namespace
}  // namespace vantoric::test
