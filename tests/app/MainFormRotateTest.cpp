// The window's Rotate commands: the view turned and painted turned, centring and panning after a turn,
// the next rendering unturned again, and the commands' enabled state.

#include "MainFormFixture.h"

#include "codecs/gif/GifImage.h"

#include "codecs/gif/GifTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>

#include <functional>

using namespace vantoric;
using namespace vantoric::test;

namespace {

constexpr int kW = 100;
constexpr int kH = 50;

// Every pixel of the 100 x 50 picture a colour of its own, so that any misplaced pixel shows.
QRgb Source(int x, int y)
{
    return qRgb(x * 2, y * 5, (x * 7 + y * 3) % 256);
}

// Whether the area shows `size` at (left, top) with pixel (x, y) coloured expected(x, y).
::testing::AssertionResult Shows(const QImage& area, QPoint at, QSize size,
                                 const std::function<QRgb(int, int)>& expected)
{
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb shown = area.pixel(at.x() + x, at.y() + y) | 0xFF000000u;
            if (shown != expected(x, y))
                return ::testing::AssertionFailure()
                       << "at " << x << "," << y << ": " << std::hex << shown << " instead of " << expected(x, y);
        }
    return ::testing::AssertionSuccess();
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

}  // namespace

TEST_F(MainFormTest, RotateTurnsTheViewAndPaintsItTurned)
{
    TMainForm& form = Open(400, 300, {WriteBmp("source.bmp", kW, kH, Source)});
    ASSERT_EQ(QSize(form.ViewWidth, form.ViewHeight), QSize(kW, kH));
    const QImage unturned = form.ViewBitmap;

    struct Case {
        QAction* action;
        QSize size;
        std::function<QRgb(int, int)> expected;  // the colour at (x, y) of the turned picture
    };
    const Case cases[] = {
        {form.ViewRotate90Action, {kH, kW}, [](int x, int y) { return Source(y, kH - 1 - x); }},
        {form.ViewRotate180Action, {kW, kH}, [](int x, int y) { return Source(kW - 1 - x, kH - 1 - y); }},
        {form.ViewRotate270Action, {kH, kW}, [](int x, int y) { return Source(kW - 1 - y, x); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action->objectName().toStdString());
        form.ViewOriginSizeAction->trigger();
        form.ViewChanged = false;
        c.action->trigger();
        EXPECT_TRUE(messages_.empty());
        EXPECT_EQ(QSize(form.ViewWidth, form.ViewHeight), c.size);
        EXPECT_EQ(form.ViewBitmap.size(), c.size);
        EXPECT_TRUE(form.ViewBitmapValid);
        EXPECT_TRUE(form.ViewChanged);
        EXPECT_EQ(form.Picture.Width(), kW);  // the picture itself stays as loaded
        // Centred in the 400 x 300 area.
        const QPoint at((400 - c.size.width()) / 2, (300 - c.size.height()) / 2);
        EXPECT_EQ(QPoint(form.OffsetX, form.OffsetY), at);
        EXPECT_FALSE(form.CanPan);
        const QImage area = GrabArea();
        EXPECT_TRUE(Shows(area, at, c.size, c.expected));
        EXPECT_EQ(area.pixel(at.x() - 1, at.y()) | 0xFF000000u, qRgb(0, 0, 0));  // the background around it
    }

    // A quarter turn each way gives the rendering back; Actual Size renders the picture unturned.
    form.ViewOriginSizeAction->trigger();
    form.ViewRotate90Action->trigger();
    form.ViewRotate270Action->trigger();
    EXPECT_TRUE(form.ViewBitmap == unturned);
    form.ViewRotate90Action->trigger();
    form.ViewOriginSizeAction->trigger();
    EXPECT_EQ(QSize(form.ViewWidth, form.ViewHeight), QSize(kW, kH));
    EXPECT_TRUE(form.ViewBitmap == unturned);
    EXPECT_TRUE(Shows(GrabArea(), {150, 125}, {kW, kH}, Source));

    // A view bitmap that is not current is rendered first, then turned.
    form.ViewBitmap = QImage();
    form.ViewBitmapValid = false;
    form.ViewRotate270Action->trigger();
    EXPECT_TRUE(form.ViewBitmapValid);
    EXPECT_TRUE(Shows(GrabArea(), {175, 100}, {kH, kW}, cases[2].expected));

    // Rendering again from the picture (a settings change, a page) shows it unturned at its own shape.
    form.ApplySettings();
    EXPECT_EQ(QSize(form.ViewWidth, form.ViewHeight), QSize(kW, kH));
    EXPECT_TRUE(Shows(GrabArea(), {150, 125}, {kW, kH}, Source));
    form.ViewRotate90Action->trigger();
    form.PictureChanged();
    EXPECT_EQ(QSize(form.ViewWidth, form.ViewHeight), QSize(kW, kH));
    EXPECT_TRUE(form.ViewBitmap == unturned);
}

TEST_F(MainFormTest, RotateRecentresAndPanningFollowsTheTurnedSize)
{
    // 120 x 350 is taller than the 400 x 300 area; turned, it fits. 350 x 120 the other way round.
    struct Case {
        QSize picture;
        bool canPanBefore;
        QPoint offsetAfter;
    };
    for (const Case c : {Case{{120, 350}, true, {25, 90}}, Case{{350, 120}, false, {140, 0}}}) {
        SCOPED_TRACE(c.picture.width());
        TMainForm& form = Open(400, 300, {WriteBmp("tall.bmp", c.picture.width(), c.picture.height())});
        ASSERT_EQ(form.CanPan, c.canPanBefore);
        form.ViewRotate90Action->trigger();
        EXPECT_EQ(QSize(form.ViewWidth, form.ViewHeight), c.picture.transposed());
        EXPECT_EQ(form.CanPan, !c.canPanBefore);
        EXPECT_EQ(QPoint(form.OffsetX, form.OffsetY), c.offsetAfter);
        if (form.CanPan) {
            EXPECT_EQ(form.PictureArea()->cursor().hotSpot(), QPoint(10, 8));  // the open hand
        } else {
            EXPECT_EQ(form.PictureArea()->cursor().shape(), Qt::ArrowCursor);
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the hourglass is gone
    }

    // Dragging the turned 120 x 350 picture moves it up to its new bottom edge, and not sideways.
    TMainForm& form = Form();
    ASSERT_TRUE(form.CanPan);
    QWidget* area = form.PictureArea();
    SendMouse(area, QEvent::MouseButtonPress, {200, 200}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(area, QEvent::MouseMove, {100, -900}, Qt::NoButton, Qt::LeftButton);
    SendMouse(area, QEvent::MouseButtonRelease, {100, -900}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(QPoint(form.OffsetX, form.OffsetY), QPoint(140, 300 - 350));
}

TEST_F(MainFormTest, RotateIsForStillPicturesOnly)
{
    TMainForm& form = Open(400, 300);
    for (QAction* a : {form.ViewRotate90Action, form.ViewRotate180Action, form.ViewRotate270Action})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();

    form.LoadFile(WriteBmp("still.bmp", 30, 20));
    for (QAction* a : {form.ViewRotate90Action, form.ViewRotate180Action, form.ViewRotate270Action})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

    // A two-frame animated GIF.
    TGIFImage gif;
    gif.GlobalColorTable() = {qRgb(255, 0, 0), qRgb(0, 0, 255)};
    for (int i = 0; i < 2; ++i)
        gif.Frame(gif.Add(MakeFrame(0, 0, 30, 20, [i](int, int) { return i; }))).SetDelay(10);
    form.LoadFile(WriteRaw("animated.gif", gif.EncodeGif()));
    ASSERT_EQ(form.PictureKind, 2);
    for (QAction* a : {form.ViewRotate90Action, form.ViewRotate180Action, form.ViewRotate270Action}) {
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        a->trigger();
    }
    EXPECT_EQ(QSize(form.ViewWidth, form.ViewHeight), QSize(30, 20));
    EXPECT_TRUE(messages_.empty());
}
