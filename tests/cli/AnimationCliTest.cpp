// vantoric-cli with animations: a clip's frame period in info, a clip's frame rendered as ffmpeg
// decodes it, and every frame converted between GIF, cursor and AVI, compressed or not.

#include "platform/Bitmap.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"
#include "support/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace vantoric;
using namespace vantoric::test;

namespace {

QString Dir()
{
    return CodecDir(QStringLiteral("animation-cli"));
}

// Ten frames of ffmpeg's test picture at 25 frames per second, stored as uncompressed bitmaps.
QString TestClip()
{
    const QString path = Dir() + "/testsrc.avi";
    // The -y flag lets ffmpeg overwrite a clip left by an earlier call, so each call regenerates
    // it. The 48x32 size and rate of 25 are what the info and render checks below expect.
    RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=48x32:rate=25", "-frames:v", "10",
                       "-c:v", "rawvideo", "-pix_fmt", "bgr24", path});
    return path;
}

// Three solid frames of 0.2 s, looping.
QString ThreeFrameGif()
{
    const QString path = Dir() + "/three.gif";
    // ImageMagick's -delay is in hundredths of a second, so 20 gives 0.2 s per frame. The three
    // xc: inputs become the three solid frames, and -loop 0 makes the animation loop.
    RunTool("convert", {"-delay", "20", "-size", "24x16", "xc:red", "xc:lime", "xc:blue", "-loop", "0", path});
    return path;
}

}  // namespace

TEST(AnimationCommandLine, InfoAndRenderOfAClip)
{
    const QString clip = TestClip();
    const ProcessResult info = Cli({"info", clip});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains("class: TAVIGraphic\nwidth: 48\nheight: 32\n")) << info.out.toStdString();
    // The frame period follows from the clip's rate: 1000 ms / 25 frames = 40 ms.
    EXPECT_TRUE(info.out.contains("frames: 10\nframe-period-ms: 40\n")) << info.out.toStdString();

    // These are ffmpeg's own decodes of all ten frames, the reference each rendered frame must
    // match pixel for pixel.
    const std::vector<QImage> decoded = FfmpegFrames(clip, 48, 32);
    ASSERT_EQ(decoded.size(), 10u);
    // The frames checked are the first, a middle one and the last. --frame counts from 1, so frame
    // 4 is compared with decoded[3].
    for (int frame : {1, 4, 10}) {
        const QString out = Dir() + QStringLiteral("/frame%1.bmp").arg(frame);
        const ProcessResult r = Cli({"render", clip, out, "--frame", QString::number(frame)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QByteArray data = ReadFile(out);
        // The BMP bytes the tool wrote are parsed back and turned into a QImage so SamePixels can
        // compare them with ffmpeg's frame.
        const QImage rendered = ReadBitmapFile(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())).ToImage();
        EXPECT_TRUE(SamePixels(decoded[size_t(frame - 1)], rendered)) << "frame " << frame;
    }
    // Frame 11 is one past the last of the ten frames. It must fail, and the message must give the
    // frame count.
    const ProcessResult beyond = Cli({"render", clip, Dir() + "/none.bmp", "--frame", "11"});
    EXPECT_NE(beyond.exitCode, 0);
    EXPECT_TRUE(beyond.err.contains("Frame 11 is out of range (the picture has 10).")) << beyond.err.toStdString();
}

TEST(AnimationCommandLine, ConvertsEveryFrameBetweenGifAndAvi)
{
    const QString gif = ThreeFrameGif();
    const QString avi = Dir() + "/three.avi";
    ProcessResult r = Cli({"convert", gif, avi, "--all-frames"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonObject probe = ProbeVideo(avi);
    EXPECT_EQ(probe.value("nb_read_frames").toString(), "3");
    // A GIF frame of 0.2 s becomes a rate of 1 / 0.2 = 5 frames per second, which ffprobe reports
    // as 5/1.
    EXPECT_EQ(probe.value("r_frame_rate").toString(), "5/1");

    const QString mjpeg = Dir() + "/three-mjpeg.avi";
    r = Cli({"convert", gif, mjpeg, "--all-frames", "--avi-codec", "mjpeg"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(ProbeVideo(mjpeg).value("codec_name").toString(), "mjpeg");

    const QString back = Dir() + "/clip.gif";
    // Here the conversion goes the other way, from the ten-frame AVI to a GIF. --gif-transparent
    // is given in its name=value form.
    r = Cli({"convert", TestClip(), back, "--all-frames", "--gif-transparent=0"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString gifInfo = QString::fromLatin1(RunTool("gifsicle", {"--info", back}));
    EXPECT_TRUE(gifInfo.contains("10 images")) << gifInfo.toStdString();
    // Each of the clip's 40 ms frames must keep its timing, so gifsicle must list "delay 0.04s"
    // once per image, ten times.
    EXPECT_EQ(gifInfo.count("delay 0.04s"), 10) << gifInfo.toStdString();
}

TEST(AnimationCommandLine, UnknownEncoderFailsAndWritesNothing)
{
    const QString avi = Dir() + "/unknown.avi";
    const ProcessResult r = Cli({"convert", ThreeFrameGif(), avi, "--all-frames", "--avi-codec", "no-such-codec"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("Unknown AVI codec 'no-such-codec'")) << r.err.toStdString();
    // A codec name that cannot be resolved must stop the run before any output file is created.
    EXPECT_FALSE(QFileInfo::exists(avi));

    // --avi-codec with a .png target is refused: the AVI options apply only when the output is an
    // AVI.
    const ProcessResult wrongTarget = Cli({"convert", ThreeFrameGif(), Dir() + "/x.png", "--avi-codec", "mjpeg"});
    EXPECT_NE(wrongTarget.exitCode, 0);
    EXPECT_TRUE(wrongTarget.err.contains("the AVI options do not apply to a .png file")) << wrongTarget.err.toStdString();
}
