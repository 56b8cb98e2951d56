// The window's pages and animation playback: paging a multi-page TIFF; the animation group with an
// animated GIF (its painter), an animated cursor (its frame timer) and an AVI clip (its playback); and
// saving an animation as a compressed clip with the encoder chosen in the window.

#include "MainFormFixture.h"

#include "app/AviCodecForm.h"
#include "app/SaveDialog.h"
#include "app/StatusPanels.h"
#include "codecs/AniGraphic.h"
#include "codecs/avi/AviGraphic.h"
#include "codecs/gif/GifImage.h"
#include "codecs/gif/GifPainter.h"
#include "codecs/modern/WebpGraphic.h"

#include "codecs/CursorTestSupport.h"
#include "codecs/gif/GifTestSupport.h"
#include "support/GraphicTestSupport.h"
#include "support/VideoTestSupport.h"

#include <QAction>
#include <QFileInfo>
#include <QListWidget>
#include <QLabel>
#include <QSlider>
#include <QTest>

using namespace vantoric;
using namespace vantoric::test;

namespace {

QRgb FrameColour(int i)
{
    return qRgb(20 * i, 255 - 20 * i, (i * 77) % 256);
}

// A GIF of `count` solid 40 x 30 frames, frame i in FrameColour(i), each shown for `delay`
// hundredths of a second, looping endlessly.
QByteArray SolidGif(int count, int delay)
{
    TGIFImage gif;
    for (int i = 0; i < count; ++i)
        gif.GlobalColorTable().push_back(FrameColour(i));
    for (int i = 0; i < count; ++i)
        gif.Frame(gif.Add(MakeFrame(0, 0, 40, 30, [i](int, int) { return i; }))).SetDelay(delay);
    auto loop = std::make_unique<TGIFAppExtNSLoop>();
    gif.Frame(0).extensions.insert(gif.Frame(0).extensions.begin(), std::move(loop));
    return gif.EncodeGif();
}

class MainFormAnimate : public MainFormTest {
protected:
    // The colour at the middle of the picture area, painted afresh.
    QRgb CentreColour() const
    {
        const QImage area = GrabArea();
        return area.pixel(area.width() / 2, area.height() / 2) | 0xFF000000u;
    }
    QString Label() { return Form().FrameLabel()->text(); }
    bool Playing()
    {
        TMainForm& f = Form();
        return !f.AniPlayAction->isEnabled() && f.AniPauseAction->isEnabled() && f.AniStopAction->isEnabled();
    }
    bool Stopped()
    {
        TMainForm& f = Form();
        return f.AniPlayAction->isEnabled() && !f.AniPauseAction->isEnabled() && !f.AniStopAction->isEnabled();
    }
    // Waits until the GIF's painter has paused on frame `frame` (from 1) and shows it.
    bool PausedOn(int frame)
    {
        return QTest::qWaitFor([&] {
            TGIFPainterTimer* painter = Form().GifPainter();
            return painter && painter->Suspended() && Label() == QStringLiteral("Frame:%1/12").arg(frame) &&
                   CentreColour() == FrameColour(frame - 1);
        }, 5000);
    }
};

}  // namespace

TEST_F(MainFormAnimate, PagesThroughAMultiPageTiff)
{
    QStringList sources;
    for (int i = 0; i < 3; ++i)
        sources << WriteBmp(QStringLiteral("page%1.bmp").arg(i), 30 + 10 * i, 20, [i](int, int) { return FrameColour(i); });
    const QString tiff = Path(QStringLiteral("pages.tif"));
    RunTool(QStringLiteral("convert"), QStringList(sources) << tiff);
    TMainForm& form = Open(400, 300, {tiff});
    ASSERT_EQ(form.PageCount, 3);
    EXPECT_EQ(Panel(3), "Page 1/3");
    EXPECT_FALSE(form.ViewPreviousPageAction->isEnabled());

    form.ViewNextPageAction->trigger();
    EXPECT_EQ(form.PageIndex, 2);
    EXPECT_EQ(Panel(3), "Page 2/3");
    EXPECT_EQ(form.Picture.Width(), 40);
    EXPECT_EQ(CentreColour(), FrameColour(1));
    form.ViewNextPageAction->trigger();
    EXPECT_EQ(Panel(3), "Page 3/3");
    EXPECT_FALSE(form.ViewNextPageAction->isEnabled());
    EXPECT_TRUE(form.ViewPreviousPageAction->isEnabled());

    form.ViewFirstPageAction->trigger();
    EXPECT_EQ(form.PageIndex, 1);
    EXPECT_EQ(Panel(3), "Page 1/3");
    EXPECT_EQ(CentreColour(), FrameColour(0));
    form.ViewLastPageAction->trigger();
    EXPECT_EQ(form.PageIndex, 3);
    EXPECT_EQ(form.Picture.Width(), 50);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(MainFormAnimate, GifPlaysPausesSeeksAndStops)
{
    const QString path = WriteRaw(QStringLiteral("twelve.gif"), SolidGif(12, 2));
    TMainForm& form = Open(400, 300, {path});
    QSlider* track = form.FrameTrack();
    EXPECT_TRUE(form.AniPlayAction->isVisible());
    EXPECT_EQ(track->minimum(), 1);
    EXPECT_EQ(track->maximum(), 12);
    EXPECT_EQ(track->tickInterval(), 1);
    EXPECT_TRUE(Playing());

    // The first paint starts the painter; the label follows the frames it paints.
    CentreColour();
    ASSERT_NE(form.GifPainter(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return track->value() > 3; }, 5000)) << Label().toStdString();

    // Stop pauses and rewinds to the first frame.
    form.AniStopAction->trigger();
    EXPECT_TRUE(Stopped());
    EXPECT_TRUE(PausedOn(1));
    EXPECT_FALSE(form.AniPreviousAction->isEnabled());

    // Dragging while paused paints exactly that frame and stays paused.
    track->setValue(7);
    EXPECT_TRUE(PausedOn(7));
    QTest::qWait(150);
    EXPECT_TRUE(PausedOn(7));
    EXPECT_TRUE(Stopped());

    form.AniLastAction->trigger();
    EXPECT_TRUE(PausedOn(12));
    EXPECT_FALSE(form.AniNextAction->isEnabled());
    EXPECT_TRUE(form.AniPreviousAction->isEnabled());
    form.AniNextAction->trigger();  // nothing past the last frame
    EXPECT_EQ(track->value(), 12);
    form.AniPreviousAction->trigger();
    EXPECT_TRUE(PausedOn(11));

    // Play continues from there, through the end and round again.
    form.AniPlayAction->trigger();
    EXPECT_TRUE(Playing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return track->value() < 11; }, 5000));

    // Another file ends the painter before it is read.
    const QString still = WriteBmp(QStringLiteral("still.bmp"), 20, 20);
    form.LoadFile(still);
    EXPECT_EQ(form.GifPainter(), nullptr);
    EXPECT_FALSE(form.AniPlayAction->isVisible());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(MainFormAnimate, CursorFramesFollowTheTrackBar)
{
    std::vector<QByteArray> cursors;
    for (int i = 0; i < 4; ++i)
        cursors.push_back(CraftedCursor(16, 16, 24, [i](int, int) { return MaskedPixel{false, FrameColour(i)}; }));
    const QString path = WriteRaw(QStringLiteral("four.ani"), AniFile(cursors));
    TMainForm& form = Open(400, 300, {path});
    auto* cursor = dynamic_cast<TAniGraphic*>(form.Picture.Graphic());
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(cursor->Animated());
    EXPECT_EQ(form.FrameTrack()->maximum(), 4);

    form.AniPauseAction->trigger();
    EXPECT_FALSE(cursor->Animated());
    EXPECT_TRUE(Stopped());
    form.FrameTrack()->setValue(3);
    EXPECT_EQ(cursor->FrameIndex(), 2);
    EXPECT_FALSE(cursor->Animated());
    EXPECT_EQ(Label(), "Frame:3/4");

    form.AniPlayAction->trigger();
    EXPECT_TRUE(cursor->Animated());
    // Each frame the cursor's timer shows moves the track bar.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.FrameTrack()->value() != 3; }, 5000));
    EXPECT_EQ(form.FrameTrack()->value(), cursor->FrameIndex() + 1);
}

TEST_F(MainFormAnimate, ClipPlaysAndSeeks)
{
    const QString path = Path(QStringLiteral("hundred.avi"));
    RunTool(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=25", "-frames:v",
                                       "100", "-c:v", "rawvideo", "-pix_fmt", "bgr24", path});
    TMainForm& form = Open(400, 300, {path});
    auto* clip = dynamic_cast<TAVIGraphic*>(form.Picture.Graphic());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(form.PictureKind, 4);
    EXPECT_EQ(form.FrameTrack()->maximum(), 100);
    EXPECT_EQ(form.FrameTrack()->tickInterval(), 5);
    EXPECT_TRUE(clip->Animated());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.FrameTrack()->value() > 2; }, 5000));

    form.AniPauseAction->trigger();
    EXPECT_FALSE(clip->Animated());
    form.FrameTrack()->setValue(50);
    EXPECT_EQ(clip->Index(), 49);
    EXPECT_EQ(Label(), "Frame:50/100");
    form.AniStopAction->trigger();  // disabled while stopped: nothing happens
    EXPECT_EQ(clip->Index(), 49);
    form.AniFirstAction->trigger();
    EXPECT_EQ(clip->Index(), 0);
    EXPECT_FALSE(clip->Animated());

    form.AniPlayAction->trigger();
    EXPECT_TRUE(clip->Animated());
    form.LoadFile(WriteBmp(QStringLiteral("still.bmp"), 20, 20));
    EXPECT_TRUE(messages_.empty());
}

// An animated WebP plays as a clip with its own frame timer; the track bar seeks, and the picture
// area shows the frame chosen (tests/fixtures/modern/anim.webp: frame n is frame<n>.png).
TEST_F(MainFormAnimate, AnimatedWebpPlaysAndSeeks)
{
    TMainForm& form = Open(400, 300, {FixturePath(QStringLiteral("modern/anim.webp"))});
    auto* webp = dynamic_cast<TWebPGraphic*>(form.Picture.Graphic());
    ASSERT_NE(webp, nullptr);
    EXPECT_EQ(form.PictureKind, 4);
    EXPECT_EQ(form.FrameTrack()->maximum(), 3);
    EXPECT_TRUE(webp->Animated());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.FrameTrack()->value() != 1; }, 5000));
    EXPECT_EQ(form.FrameTrack()->value(), webp->FrameIndex() + 1);

    form.AniPauseAction->trigger();
    EXPECT_FALSE(webp->Animated());
    EXPECT_TRUE(Stopped());
    form.FrameTrack()->setValue(3);
    EXPECT_EQ(webp->FrameIndex(), 2);
    EXPECT_EQ(Label(), "Frame:3/3");
    // The picture area follows the frame chosen (the frames differ everywhere).
    const QRgb third = CentreColour();
    form.AniFirstAction->trigger();
    EXPECT_EQ(webp->FrameIndex(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return CentreColour() != third; }, 5000));
    form.AniPlayAction->trigger();
    EXPECT_TRUE(webp->Animated());
    form.LoadFile(WriteBmp(QStringLiteral("still.bmp"), 20, 20));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(MainFormAnimate, SavesTheAnimationAsACompressedClipWithTheChosenEncoder)
{
    TMainForm& form = Open(400, 300, {WriteRaw(QStringLiteral("twelve.gif"), SolidGif(12, 10))});
    ASSERT_TRUE(form.FileMultiSaveAsAction->isVisible());
    form.SaveOptions.AviCompress = true;
    QString target = Path(QStringLiteral("clip"));
    SetSaveDialogRunner([&](TSaveDialog& d) {
        EXPECT_EQ(d.DefaultExt(), "AVI");
        d.selectFile(target);
        return true;
    });
    QStringList offered;
    bool accept = true;
    SetAviCodecDialogRunner([&](TAviCodecForm& codecs) {
        for (int row = 0; row < codecs.lstCodec->count(); ++row)
            offered << codecs.lstCodec->item(row)->data(Qt::UserRole).toString();
        EXPECT_EQ(codecs.Codec(), accept ? "mjpeg" : "ffv1");  // then the last choice
        codecs.SelectCodec(QStringLiteral("ffv1"));
        return accept;
    });
    form.FileMultiSaveAsAction->trigger();
    EXPECT_TRUE(offered.contains("mjpeg") && offered.contains("ffv1")) << offered.join(u' ').toStdString();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, "File saved successfully");
    const QJsonObject probe = ProbeVideo(target + QStringLiteral(".AVI"));
    EXPECT_EQ(probe.value("codec_name").toString(), "ffv1");
    EXPECT_EQ(probe.value("nb_read_frames").toString(), "12");

    // Declining the encoder choice saves nothing.
    accept = false;
    target = Path(QStringLiteral("declined"));
    form.FileMultiSaveAsAction->trigger();
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[1].text, "Cannot save file\nFailed to retrieve the save options for AVI stream");
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".AVI")));
    SetSaveDialogRunner({});
    SetAviCodecDialogRunner({});
}
