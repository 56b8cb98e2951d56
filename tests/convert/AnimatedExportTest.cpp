// Animations written with all their frames: GIFs and cursors as AVI clips, read back by ffprobe and
// ffmpeg; clips and cursors as GIFs, read back by our reader, gifsicle and ImageMagick; and how
// SaveGraphic chooses among the writers.

#include "codecs/AniGraphic.h"
#include "codecs/Formats.h"
#include "codecs/avi/AviGraphic.h"
#include "codecs/gif/GifImage.h"
#include "convert/AnimatedExport.h"
#include "convert/ConvertFmt.h"
#include "graphics/Services.h"

#include "codecs/CursorTestSupport.h"
#include "codecs/gif/GifTestSupport.h"
#include "support/GraphicTestSupport.h"
#include "support/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace vantoric;
using namespace vantoric::test;

namespace {

QString Path(const QString& name)
{
    return CodecDir(QStringLiteral("export")) + u'/' + name;
}

// Three frames on a 20 x 14 screen as an optimiser leaves them: a full first frame, then two smaller
// ones, the second with transparent pixels and the third restoring to the previous state.
std::unique_ptr<TGIFImage> OptimisedGif(bool withDelays = true)
{
    auto gif = std::make_unique<TGIFImage>();
    gif->GlobalColorTable() = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 255), qRgb(250, 250, 250)};
    gif->SetScreenSize(20, 14);
    gif->Add(MakeFrame(0, 0, 20, 14, [](int x, int y) { return (x / 4 + y / 3) % 3 + 1; }));
    TGIFFrame second = MakeFrame(5, 3, 6, 4, [](int x, int y) { return (x + y) % 2 ? 4 : 0; });
    second.SetTransparentIndex(0);
    gif->Add(std::move(second));
    TGIFFrame third = MakeFrame(12, 8, 5, 5, [](int x, int) { return x < 3 ? 3 : 4; });
    gif->Add(std::move(third));
    if (withDelays) {
        gif->Frame(0).SetDelay(10);
        gif->Frame(1).SetDelay(10);
        gif->Frame(1).SetDisposal(dmNoDisposal);
        gif->Frame(2).SetDelay(10);
    }
    return gif;
}

// An animated cursor of 8 frames, 16 x 16: a bar in a colour of its own per frame (colours of the
// 216-colour cube, which the GIF keeps exactly) on a transparent ground. What each frame shows on white.
QRgb BarColour(int i)
{
    return qRgb(51 * (i % 6), 255 - 51 * (i % 4), 102);
}

QByteArray EightFrameCursor()
{
    std::vector<QByteArray> cursors;
    for (int i = 0; i < 8; ++i)
        cursors.push_back(CraftedCursor(16, 16, 24, [i](int x, int) {
            const bool bar = x >= i && x < i + 6;
            return MaskedPixel{!bar, bar ? BarColour(i) : qRgb(0, 0, 0)};
        }));
    return AniFile(cursors);
}

QImage CursorOnWhite(int i)
{
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, x >= i && x < i + 6 ? BarColour(i) : qRgb(255, 255, 255));
    return image;
}

// The frames of a GIF file as ImageMagick shows them (each composed with the frames before it).
std::vector<QImage> CoalescedByImageMagick(const QString& gif, int count)
{
    const QString pattern = gif + QStringLiteral("-shown-%d.ppm");
    RunTool(QStringLiteral("convert"), {gif, QStringLiteral("-coalesce"), pattern});
    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(ParseNetpbm(ReadFile(gif + QStringLiteral("-shown-%1.ppm").arg(i))));
    return frames;
}

class AnimatedExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFormats(); }
    static void TearDownTestSuite() { UnregisterFormats(); }
};

}  // namespace

TEST_F(AnimatedExport, GifBecomesAClipOfTheFramesAsShownAtTheGifsSpeed)
{
    const auto gif = OptimisedGif();
    const QString source = Path(QStringLiteral("optimised.gif"));
    gif->SaveToFile(source);
    const QString clip = Path(QStringLiteral("optimised.avi"));
    ASSERT_TRUE(GifToAvi(source, clip, DefaultPictureOption));

    const StreamHeaderBytes strh = ReadStreamHeader(ReadFile(clip));
    ASSERT_TRUE(strh.found);
    EXPECT_EQ(strh.type, "vids");
    EXPECT_EQ(strh.scale, 10u);
    EXPECT_EQ(strh.rate, 100u);  // 10 frames per second for delays of a tenth of a second
    EXPECT_EQ(strh.length, 3u);
    EXPECT_EQ(strh.frame, QRect(0, 0, 20, 14));
    EXPECT_EQ(strh.suggestedBufferSize, 20u * 14u);  // 8-bit rows of 20 bytes

    const QJsonObject probe = ProbeVideo(clip);
    EXPECT_EQ(probe.value("r_frame_rate").toString(), "10/1");
    EXPECT_EQ(probe.value("nb_read_frames").toString(), "3");
    EXPECT_EQ(probe.value("pix_fmt").toString(), "pal8");

    // Every frame as ImageMagick composes the GIF: the small frames never become fragments.
    const std::vector<QImage> decoded = FfmpegFrames(clip, 20, 14);
    const std::vector<QImage> shown = CoalescedByImageMagick(source, 3);
    ASSERT_EQ(decoded.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(SamePixels(shown[i], decoded[i])) << "frame " << i;
}

TEST_F(AnimatedExport, ClipRateFollowsTheGifDelays)
{
    struct Case {
        const char* name;
        std::function<void(TGIFImage&)> prepare;
        uint32_t scale;
    };
    const Case cases[] = {
        {"no delays: one hundred frames per second", [](TGIFImage&) {}, 1},
        {"the last delay found without own colour tables", [](TGIFImage& g) {
             g.Frame(0).SetDelay(7);
             g.Frame(2).SetDelay(25);
         }, 25},
        {"the first delay after an own colour table", [](TGIFImage& g) {
             g.Frame(0).SetDelay(7);
             g.Frame(0).localColorTable = g.GlobalColorTable();
             g.Frame(2).SetDelay(25);
         }, 7},
    };
    for (const Case& c : cases) {
        auto gif = OptimisedGif(false);
        c.prepare(*gif);
        const QString clip = Path(QStringLiteral("rate.avi"));
        ASSERT_TRUE(GifToAvi(*gif, clip, DefaultPictureOption)) << c.name;
        const StreamHeaderBytes strh = ReadStreamHeader(ReadFile(clip));
        EXPECT_EQ(strh.scale, c.scale) << c.name;
        EXPECT_EQ(strh.rate, 100u) << c.name;
    }
}

TEST_F(AnimatedExport, CursorBecomesATrueColourClipAtTenFramesPerSecond)
{
    const auto cursor = LoadGraphic<TAniGraphic>(EightFrameCursor());
    cursor->SetAnimated(true);
    cursor->SetFrameIndex(3);
    const QString clip = Path(QStringLiteral("cursor.avi"));
    ASSERT_TRUE(AniToAvi(*cursor, clip, DefaultPictureOption));

    const StreamHeaderBytes strh = ReadStreamHeader(ReadFile(clip));
    EXPECT_EQ(strh.scale, 1u);
    EXPECT_EQ(strh.rate, 10u);
    EXPECT_EQ(strh.length, 8u);
    EXPECT_EQ(strh.suggestedBufferSize, 16u * 16u * 3u);
    EXPECT_EQ(ProbeVideo(clip).value("pix_fmt").toString(), "bgr24");
    const std::vector<QImage> decoded = FfmpegFrames(clip, 16, 16);
    ASSERT_EQ(decoded.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(SamePixels(CursorOnWhite(i), decoded[size_t(i)])) << "frame " << i;

    // The cursor plays on, from the frame it showed.
    EXPECT_TRUE(cursor->Animated());
    EXPECT_EQ(cursor->FrameIndex(), 3);
}

TEST_F(AnimatedExport, CursorBecomesAnEndlessGifOfThreeTenthsPerFrame)
{
    const auto cursor = LoadGraphic<TAniGraphic>(EightFrameCursor());
    const QString target = Path(QStringLiteral("cursor.gif"));
    ASSERT_TRUE(AniToGif(*cursor, target, DefaultPictureOption));

    const auto gif = LoadGraphicFile<TGIFImage>(target);
    ASSERT_EQ(gif->FrameCount(), 8);
    EXPECT_EQ(gif->LoopCount(), 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(gif->Frame(i).Delay(), 30) << i;
        EXPECT_EQ(gif->Frame(i).TransparentIndex() >= 0, i > 0) << i;
    }
    // gifsicle reads the same timing and looping.
    const QString info = QString::fromLatin1(RunTool(QStringLiteral("gifsicle"), {QStringLiteral("--info"), target}));
    EXPECT_TRUE(info.contains(QStringLiteral("8 images"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("loop forever"))) << info.toStdString();
    EXPECT_EQ(info.count(QStringLiteral("delay 0.30s")), 8) << info.toStdString();
    // Shown one after the other: the first frame whole, then each frame's bar over what was shown
    // before, its white left out.
    const std::vector<QImage> shown = CoalescedByImageMagick(target, 8);
    QImage expected = CursorOnWhite(0);
    for (int i = 0; i < 8; ++i) {
        const QImage frame = CursorOnWhite(i);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (frame.pixel(x, y) != qRgb(255, 255, 255))
                    expected.setPixel(x, y, frame.pixel(x, y));
        EXPECT_TRUE(SamePixels(expected, shown[size_t(i)])) << "frame " << i;
    }
}

TEST_F(AnimatedExport, ClipBecomesAGifWithTheClipsFramePeriod)
{
    const QString clipPath = Path(QStringLiteral("testsrc.avi"));
    RunTool(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=25", "-frames:v",
                                       "5", "-c:v", "rawvideo", "-pix_fmt", "bgr24", clipPath});
    const auto clip = LoadGraphicFile<TAVIGraphic>(clipPath);
    ASSERT_EQ(clip->FramePeriod(), 40u);
    TPictureOption options = DefaultPictureOption;
    options.GifTransparent = false;
    const QString target = Path(QStringLiteral("testsrc.gif"));
    ASSERT_TRUE(AviToGif(*clip, target, options));

    const auto gif = LoadGraphicFile<TGIFImage>(target);
    ASSERT_EQ(gif->FrameCount(), 5);
    EXPECT_EQ(gif->LoopCount(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(gif->Frame(i).Delay(), 4) << i;
    // Reduced to the 216-colour cube: every channel within one step of the cube.
    const std::vector<QImage> source = FfmpegFrames(clipPath, 32, 24);
    const std::vector<QImage> shown = CoalescedByImageMagick(target, 5);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(SamePixels(source[i], shown[i], 51)) << "frame " << i;
}

TEST_F(AnimatedExport, CompressedClipsUseTheChosenEncoder)
{
    const auto gif = OptimisedGif();
    TPictureOption options = DefaultPictureOption;
    options.AviCompress = true;
    options.AviCodec = QStringLiteral("mjpeg");
    const QString clip = Path(QStringLiteral("mjpeg.avi"));
    ASSERT_TRUE(GifToAvi(*gif, clip, options));
    const QJsonObject probe = ProbeVideo(clip);
    EXPECT_EQ(probe.value("codec_name").toString(), "mjpeg");
    EXPECT_EQ(probe.value("nb_read_frames").toString(), "3");
    EXPECT_EQ(probe.value("r_frame_rate").toString(), "10/1");
}

TEST_F(AnimatedExport, FailuresWriteNothing)
{
    const auto gif = OptimisedGif();
    const auto cursor = LoadGraphic<TAniGraphic>(EightFrameCursor());
    const QString target = Path(QStringLiteral("kept.avi"));
    WriteFile(target, "earlier file");

    TPictureOption unknown = DefaultPictureOption;
    unknown.AviCompress = true;
    unknown.AviCodec = QStringLiteral("no-such-encoder");
    EXPECT_EQ(ErrorOf([&] { GifToAvi(*gif, target, unknown); }), "Unknown AVI codec 'no-such-encoder'");

    // Compression asked for with nobody to choose the encoder.
    TPictureOption ask = DefaultPictureOption;
    ask.AviCompress = true;
    EXPECT_EQ(ErrorOf([&] { AniToAvi(*cursor, target, ask); }), "Failed to retrieve the save options for AVI stream");

    TPictureOption badBits = DefaultPictureOption;
    badBits.GifReductionBits = 2;
    EXPECT_EQ(ErrorOf([&] { AniToGif(*cursor, Path(QStringLiteral("none.gif")), badBits); }),
              "Invalid Bits Per Pixel value");
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("none.gif"))));
    EXPECT_EQ(ReadFile(target), "earlier file");
}

TEST_F(AnimatedExport, SaveGraphicChoosesTheWriterByClassAndExtension)
{
    const auto cursor = LoadGraphic<TAniGraphic>(EightFrameCursor());
    const QString gifPath = Path(QStringLiteral("chosen.gif"));

    ASSERT_TRUE(SaveGraphic(cursor.get(), gifPath, DefaultPictureOption, {}, 0, true));
    EXPECT_EQ(LoadGraphicFile<TGIFImage>(gifPath)->FrameCount(), 8);
    ASSERT_TRUE(SaveGraphic(cursor.get(), gifPath, DefaultPictureOption, {}, 0, false));
    EXPECT_EQ(LoadGraphicFile<TGIFImage>(gifPath)->FrameCount(), 1);  // the frame on show

    const QString aviPath = Path(QStringLiteral("chosen.avi"));
    const auto gif = OptimisedGif();
    ASSERT_TRUE(SaveGraphic(gif.get(), aviPath, DefaultPictureOption, {}, 0, true));
    EXPECT_EQ(ProbeVideo(aviPath).value("nb_read_frames").toString(), "3");
}
