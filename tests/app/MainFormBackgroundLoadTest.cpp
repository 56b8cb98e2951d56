// A large PNG or TIFF opened in the window: decoded on a worker thread while the window stays free, its
// progress in the status bar as the decode goes, and dropped when another file is opened.

#include "MainFormFixture.h"

#include "app/StatusPanels.h"
#include "codecs/TiffGraphic.h"
#include "platform/Bitmap.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTest>

#include <vector>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// What the window showed each time a progress report of a background load reached it: the status
// bar then still shows the report before, and the picture is not yet swapped in (the worker posts
// its completion after its last report).
struct Seen {
    int percent = 0;
    bool progressing = false;
    bool loading = false;
    bool pictureShown = false;
};

class ProgressWatcher : public QObject {
public:
    ProgressWatcher() { qApp->installEventFilter(this); }
    ~ProgressWatcher() override { qApp->removeEventFilter(this); }
    std::vector<Seen> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == TProgressEvent::kType && static_cast<TProgressEvent*>(event)->load != 0)
            if (auto* form = qobject_cast<TMainForm*>(watched))
                seen.push_back({form->StatusPanels()->ProgressPercent(), form->StatusPanels()->Progressing(),
                                form->FullPictureLoading(), form->Picture.Graphic() != nullptr});
        return false;
    }
};

// A picture of 1 000 x 800 in 40-pixel blocks: a PNG written by Qt, a TIFF by our writer.
QString WriteBlocks(const QString& path, const char* format)
{
    QImage image(1000, 800, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x / 40 * 10, y / 40 * 12, (x / 40 + y / 40) % 2 * 200));
    if (QByteArray(format) == "tif") {
        TTiffGraphic tiff;
        const TBitmap bitmap(Raster::FromImage(image.convertToFormat(QImage::Format_RGB888)));
        tiff.Assign(&bitmap);
        tiff.SaveToFile(path);
    } else {
        EXPECT_TRUE(image.save(path, format));
    }
    return path;
}

}  // namespace

TEST_F(MainFormTest, ALargePngOrTiffLoadsBehindTheWindowWithItsProgressShown)
{
    for (const char* format : {"png", "tif"}) {
        SCOPED_TRACE(format);
        const QString path = WriteBlocks(Path(QStringLiteral("blocks.") + format), format);
        TMainForm& form = Open(300, 200);
        form.BackgroundOpenPixels = 1000;
        ProgressWatcher watcher;
        form.LoadFile(path);
        // Back at once: no picture yet, the commands that need one off, the size known from the header.
        ASSERT_TRUE(form.FullPictureLoading());
        EXPECT_EQ(form.Picture.Graphic(), nullptr);
        EXPECT_FALSE(form.FileSaveAsAction->isEnabled());
        EXPECT_EQ(Panel(6), "1000x800, loading");

        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.FullPictureLoading(); }, 20000));
        ASSERT_NE(form.Picture.Graphic(), nullptr);
        EXPECT_EQ(form.Picture.Width(), 1000);
        EXPECT_TRUE(form.FileSaveAsAction->isEnabled());
        EXPECT_FALSE(form.StatusPanels()->Progressing());
        EXPECT_TRUE(Panel(1).startsWith("Load in")) << Panel(1).toStdString();

        // The bar went up by steps while the picture was still on its way, never backwards.
        int midway = 0, last = 0;
        for (const Seen& s : watcher.seen) {
            EXPECT_TRUE(s.loading);
            EXPECT_FALSE(s.pictureShown);
            EXPECT_GE(s.percent, last);
            last = s.percent;
            midway += s.progressing && s.percent > 0 && s.percent < 100;
        }
        EXPECT_GE(midway, 2);
    }
}

TEST_F(MainFormTest, OpeningAnotherFileDropsTheBackgroundLoad)
{
    const QString big = WriteBlocks(Path(QStringLiteral("big.png")), "png");
    const QString other = WriteBmp("other.bmp", 30, 20);
    TMainForm& form = Open(300, 200);
    form.BackgroundOpenPixels = 1000;
    form.LoadFile(big);
    ASSERT_TRUE(form.FullPictureLoading());
    form.LoadFile(other);
    EXPECT_FALSE(form.FullPictureLoading());
    EXPECT_EQ(form.Picture.Width(), 30);
    // What the dropped load reported before it stopped changes nothing: no picture, no bar.
    QTest::qWait(50);
    EXPECT_EQ(form.Picture.Width(), 30);
    EXPECT_EQ(form.FileName, other);
    EXPECT_FALSE(form.StatusPanels()->Progressing());
    EXPECT_EQ(Panel(6), "30x20");
}

TEST_F(MainFormTest, ACutPictureLoadedBehindTheWindowShowsWhatItHolds)
{
    QFile whole(WriteBlocks(Path(QStringLiteral("whole.png")), "png"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = WriteRaw("cut.png", bytes.left(bytes.size() * 6 / 10));
    TMainForm& form = Open(300, 200);
    form.BackgroundOpenPixels = 1000;
    form.LoadFile(cut);
    ASSERT_TRUE(form.FullPictureLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.FullPictureLoading(); }, 20000));
    // As a load on the window's thread shows it: the rows that decoded, marked damaged, no error box.
    ASSERT_NE(form.Picture.Graphic(), nullptr);
    EXPECT_TRUE(form.Picture.Graphic()->Damaged());
    EXPECT_TRUE(Panel(6).endsWith("damaged file")) << Panel(6).toStdString();
    EXPECT_TRUE(messages_.empty());
}
