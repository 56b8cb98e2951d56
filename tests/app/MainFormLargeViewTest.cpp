// A view too large to keep as a bitmap: painted part by part straight from the picture, so that a pan
// reads only what comes into sight.

#include "MainFormFixture.h"

#include "codecs/JpegGraphic.h"

#include <QAction>
#include <QBuffer>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// 20-pixel blocks, each with a colour of its own.
QRgb Blocks(int x, int y)
{
    return qRgb(x / 20 * 8, y / 20 * 12, 255 - (x / 20 + y / 20) * 4);
}

QByteArray BlocksJpeg(int width, int height)
{
    Raster r(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb c = Blocks(x, y);
            uint8_t* p = r.ScanLine(y) + 3 * x;
            p[0] = uint8_t(qBlue(c));
            p[1] = uint8_t(qGreen(c));
            p[2] = uint8_t(qRed(c));
        }
    TJpegGraphic jpeg;
    jpeg.SetRaster(std::move(r));
    jpeg.SetQuality(95);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    jpeg.SaveToStream(buffer);
    return bytes;
}

// The JPEG with an EXIF block whose orientation tag says the stored picture must turn (6: a quarter
// turn clockwise), inserted right after the start marker.
QByteArray WithOrientation(const QByteArray& jpeg, char orientation)
{
    const char exif[] = "\xFF\xE1\x00\x22"
                        "Exif\0\0"
                        "II\x2A\x00\x08\x00\x00\x00"           // little-endian TIFF header, directory at 8
                        "\x01\x00"                                // one entry:
                        "\x12\x01\x03\x00\x01\x00\x00\x00"  // orientation, SHORT, 1 value
                        "\x00\x00\x00\x00"                      // (the value, set below)
                        "\x00\x00\x00\x00";                     // no next directory
    QByteArray segment(exif, int(sizeof exif) - 1);
    segment[4 + 6 + 8 + 2 + 8] = orientation;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

int MaxChannelDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

}  // namespace

TEST_F(MainFormTest, PanningALargeViewPaintsOnlyWhatComesIntoSight)
{
    TMainForm& form = Open(400, 300, {WriteBmp("blocks.bmp", 600, 400, Blocks)});
    form.MaxViewBitmapPixels = 100000;
    form.ViewZoomOutAction->trigger();  // "&More": 139 %, 839 x 559, above the limit
    ASSERT_EQ(form.ViewWidth, 839);
    ASSERT_FALSE(form.ViewBitmapValid);
    ASSERT_TRUE(form.ViewBitmap.isNull());
    ASSERT_TRUE(form.CanPan);

    // An arrow key pans in 20 steps of 10 pixels; each step moves what stays in sight on screen and
    // draws the strip that comes into sight, reading only the picture under that strip.
    QTest::keyClick(form.PictureArea(), Qt::Key_Right);
    ASSERT_EQ(form.OffsetX, -200);
    const double z = form.Zoom;
    QRect read = form.LastPaintSource;  // the view's columns 590 to 599, at the area's right edge
    EXPECT_NEAR(read.left(), int(590 / z) - 2, 1);
    EXPECT_LE(read.width(), 10 / z + 6);
    EXPECT_LE(read.height(), 300 / z + 6);
    QTest::keyClick(form.PictureArea(), Qt::Key_Down);
    ASSERT_EQ(form.OffsetY, -200);
    read = form.LastPaintSource;  // the view's rows 490 to 499
    EXPECT_NEAR(read.top(), int(490 / z) - 2, 1);
    EXPECT_LE(read.height(), 10 / z + 6);
    EXPECT_LE(read.width(), 400 / z + 6);

    // What is on screen is what a full paint of the area gives, and it shows the blocks that lie there.
    const QImage screen = form.screen()->grabWindow(form.winId())
                              .toImage()
                              .copy(QRect(form.PictureArea()->mapTo(&form, QPoint(0, 0)), AreaSize()))
                              .convertToFormat(QImage::Format_RGB32);
    const QImage shot = GrabArea().convertToFormat(QImage::Format_RGB32);
    // A whole paint reads the part of the picture in the area, from (200, 200) / 1.4 on.
    read = form.LastPaintSource;
    EXPECT_NEAR(read.left(), int(200 / z) - 2, 1);
    EXPECT_NEAR(read.top(), int(200 / z) - 2, 1);
    EXPECT_LE(read.width(), 400 / z + 6);
    EXPECT_LE(read.height(), 300 / z + 6);
    ASSERT_EQ(screen.size(), shot.size());
    EXPECT_LE(MaxChannelDifference(screen, shot), 1);
    for (const QPoint p : {QPoint(10, 10), QPoint(200, 150), QPoint(390, 290), QPoint(123, 45)}) {
        const QPointF at((p.x() - form.OffsetX) / form.Zoom, (p.y() - form.OffsetY) / form.Zoom);
        if (int(at.x()) % 20 < 2 || int(at.x()) % 20 > 17 || int(at.y()) % 20 < 2 || int(at.y()) % 20 > 17)
            continue;  // too near a block's edge, where the view interpolates
        EXPECT_EQ(shot.pixel(p), Blocks(int(at.x()), int(at.y()))) << p.x() << "," << p.y();
    }

    // Below the limit, the view is a kept bitmap again.
    form.MaxViewBitmapPixels = 300000;
    form.ViewOriginSizeAction->trigger();
    EXPECT_TRUE(form.ViewBitmapValid);
    GrabArea();
    EXPECT_TRUE(form.LastPaintSource.isEmpty());
}

TEST_F(MainFormTest, ALargeJpegShowsReducedFirstAndWholeWhenLoaded)
{
    const QString path = WriteRaw("blocks.jpg", BlocksJpeg(800, 600));
    const QString other = WriteBmp("other.bmp", 30, 20);
    TMainForm& form = Open(200, 150);
    form.ViewAutoFitAction->trigger();
    // Fitted at 25 %, the picture decodes at 1/4 of its size: 200 x 150, a pixel for every view pixel.
    QImage reference;
    for (const int64_t threshold : {int64_t(1000), int64_t(1) << 40}) {
        SCOPED_TRACE(threshold);
        form.ReducedOpenPixels = threshold;
        form.LoadFile(path);
        if (threshold == 1000) {
            // Shown fitted at once from the reduced decode, with the picture's own size in the status bar;
            // the commands that need the whole picture wait for it.
            ASSERT_TRUE(form.FullPictureLoading());
            EXPECT_EQ(form.Picture.Graphic(), nullptr);
            EXPECT_EQ(form.ViewBitmap.size(), QSize(200, 150));
            EXPECT_EQ(Panel(6), "200x150");
            EXPECT_EQ(Panel(7), "25%");
            for (QAction* a : {form.FileSaveAsAction, form.ViewZoomOutAction, form.ViewRotate90Action})
                EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
            reference = form.ViewBitmap;
            form.WaitForFullPicture();
        }
        EXPECT_FALSE(form.FullPictureLoading());
        ASSERT_NE(form.Picture.Graphic(), nullptr);
        EXPECT_EQ(form.Picture.Width(), 800);
        EXPECT_TRUE(form.FileSaveAsAction->isEnabled());
        EXPECT_TRUE(form.ViewZoomOutAction->isEnabled());
        EXPECT_DOUBLE_EQ(form.Zoom, 0.25);
        EXPECT_EQ(form.ViewBitmap.size(), QSize(200, 150));
    }
    // The quick look is close to the fitted whole picture (the last, loaded without it).
    EXPECT_LE(MaxChannelDifference(reference, form.ViewBitmap), 40);

    // A load started while the whole picture is still decoding drops it.
    form.ReducedOpenPixels = 1000;
    form.LoadFile(path);
    ASSERT_TRUE(form.FullPictureLoading());
    form.LoadFile(other);
    EXPECT_FALSE(form.FullPictureLoading());
    QTest::qWait(50);
    QApplication::processEvents();
    EXPECT_EQ(form.Picture.Width(), 30);
    EXPECT_EQ(form.FileName, other);
}

TEST_F(MainFormTest, ATurnedJpegLooksUprightFromTheQuickLookOn)
{
    const QString path = WriteRaw("turned.jpg", WithOrientation(BlocksJpeg(800, 600), 6));
    TMainForm& form = Open(150, 200);
    form.ViewAutoFitAction->trigger();
    form.ReducedOpenPixels = 1000;
    form.LoadFile(path);
    ASSERT_TRUE(form.FullPictureLoading());
    // Upright at once: 600 x 800 fitted at 25 %, a portrait view like the whole picture's.
    EXPECT_EQ(form.ViewBitmap.size(), QSize(150, 200));
    EXPECT_EQ(Panel(6), "150x200");
    const QImage quick = form.ViewBitmap;
    form.WaitForFullPicture();
    ASSERT_NE(form.Picture.Graphic(), nullptr);
    EXPECT_EQ(form.Picture.Width(), 600);
    EXPECT_EQ(form.Picture.Height(), 800);
    ASSERT_EQ(form.ViewBitmap.size(), quick.size());
    EXPECT_LE(MaxChannelDifference(quick, form.ViewBitmap), 40);
}

TEST_F(MainFormTest, APictureNamedOnTheCommandLineFollowsTheWindow)
{
    const QString path = WriteBmp("late.bmp", 40, 30);
    TMainForm form({path});
    EXPECT_EQ(form.Picture.Graphic(), nullptr);  // nothing is read before the window is on screen
    form.show();
    for (int i = 0; i < 20 && !form.Picture.Graphic(); ++i)
        QTest::qWait(10);
    ASSERT_NE(form.Picture.Graphic(), nullptr);
    EXPECT_EQ(form.FileName, path);
}
