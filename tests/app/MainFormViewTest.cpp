// The window's picture view: loading into the status bar, zoom, fitting, centring, painting, panning
// and full screen.

#include "MainFormFixture.h"

#include "app/RecentFiles.h"
#include "app/StatusPanels.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Pixel source for WriteBmp that paints every pixel pure red, so a grab of the area can tell
// picture pixels apart from the black margin around them.
QRgb Red(int, int) { return qRgb(255, 0, 0); }

// Builds a mouse event at widget position p with its matching global position and delivers it
// synchronously through sendEvent, so offsets and cursors can be checked as soon as the call
// returns; button is the one that changed, buttons the set held after the event.
void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Left-button drag made of one press at from, one move to to with the button held, and one release
// at to, so the whole distance arrives in a single move event.
void Drag(QWidget* w, QPoint from, QPoint to)
{
    SendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

}  // namespace

TEST_F(MainFormTest, LoadFillsTheStatusPanels)
{
    WriteBmp("a.bmp", 10, 10);
    const QString path = WriteBmp("b.bmp", 100, 50);
    WriteBmp("c.bmp", 10, 10);
    TMainForm& form = Open(400, 300, {path});

    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(form.FileName, path);
    EXPECT_EQ(Panel(2), "2/3");
    EXPECT_EQ(Panel(3), "Page 1/1");
    EXPECT_EQ(Panel(4), "b.bmp ");
    EXPECT_EQ(Panel(5), QStringLiteral("%1 bytes").arg(QFileInfo(path).size()));
    EXPECT_EQ(Panel(6), "100x50");
    EXPECT_EQ(Panel(7), "100%");
    // The load time differs on every run, so only its shape is checked: digits, one decimal digit,
    // then s.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Load in \\d+\\.\\ds$")).match(Panel(1)).hasMatch()) << Panel(1).toStdString();
    EXPECT_EQ(Panel(8), "");

    // Panels 2 to 8 fit their texts; 0 and 1 keep their design widths.
    TStatusBar* bar = form.StatusPanels();
    // Each fitted panel is as wide as its text's horizontal advance plus 10 pixels; panel 8 is
    // empty, so it must come out exactly 10 wide.
    for (int panel = 2; panel < 9; ++panel)
        EXPECT_EQ(bar->PanelWidth(panel), bar->fontMetrics().horizontalAdvance(Panel(panel)) + 10) << panel;
    EXPECT_EQ(bar->PanelWidth(0), 200);
    EXPECT_EQ(bar->PanelWidth(1), 90);

    // Every action that needs a picture is enabled, while page navigation stays disabled for a
    // single-page BMP and the multi-save and animation actions are hidden.
    for (QAction* a : {form.FileSaveAsAction, form.FilePrintAction, form.ViewZoomInAction, form.ViewZoomOutAction,
                       form.ViewOriginSizeAction, form.ViewFitVisibleAction, form.ViewFullScreenAction,
                       form.ViewReloadAction, form.ViewRotate90Action, form.ToolWallPaperCenterAction})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction* a : {form.ViewNextPageAction, form.ViewPreviousPageAction, form.ViewFirstPageAction})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(form.FileMultiSaveAsAction->isVisible());
    EXPECT_FALSE(form.AniPlayAction->isVisible());
}

TEST_F(MainFormTest, FailedLoadReportsAndLeavesNoPicture)
{
    const QString good = WriteBmp("good.bmp", 20, 20);
    // Starts like a BMP but holds no bitmap; its 27 bytes are what panel 5 must report.
    const QString bad = WriteRaw("bad.bmp", QByteArray("BM this is no bitmap at all"));
    TMainForm& form = Open(400, 300, {good});
    ASSERT_NE(form.Picture.Graphic(), nullptr);
    ASSERT_TRUE(messages_.empty());

    // The failed load does not keep the previous picture: the graphic becomes null, the panels
    // describe the bad file and the picture actions are disabled.
    form.LoadFile(bad);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].title, "Error");
    EXPECT_EQ(messages_[0].text, QStringLiteral("Cannot open file '%1'\nThe file is damaged or is not a BMP picture.").arg(bad));
    EXPECT_EQ(messages_[0].icon, QMessageBox::Critical);

    EXPECT_EQ(form.Picture.Graphic(), nullptr);
    EXPECT_EQ(Panel(4), "bad.bmp ");
    EXPECT_EQ(Panel(5), "27 bytes");
    EXPECT_EQ(Panel(6), QStringLiteral("Cannot open file '%1'").arg(bad));
    EXPECT_EQ(Panel(1), "");
    EXPECT_EQ(Panel(3), "");
    EXPECT_EQ(Panel(7), "");
    for (QAction* a : {form.FileSaveAsAction, form.FilePrintAction, form.ViewZoomInAction, form.ViewZoomOutAction,
                       form.ViewOriginSizeAction, form.ViewFitVisibleAction, form.ViewFullScreenAction,
                       form.ViewReloadAction, form.ViewRotate90Action, form.ToolWallPaperStretchAction})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // FileName follows the last requested file even though it did not load.
    EXPECT_EQ(form.FileName, bad);
    EXPECT_EQ(form.RecentFiles()->Items(), QStringList{good});  // only loaded pictures are remembered

    // A file that vanished cannot even be sized.
    QFile::remove(bad);
    form.LoadFile(bad);
    EXPECT_EQ(Panel(5), "Cannot determine the file size");
}

TEST_F(MainFormTest, ActualSizeIsCentredAndPaintedAtItsOffset)
{
    TMainForm& form = Open(400, 300, {WriteBmp("red.bmp", 100, 50, Red)});
    // Centring at actual size: (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125; the picture fits
    // both ways, so panning is off and the cursor stays an arrow.
    EXPECT_EQ(form.OffsetX, 150);
    EXPECT_EQ(form.OffsetY, 125);
    EXPECT_FALSE(form.CanPan);
    EXPECT_EQ(form.PictureArea()->cursor().shape(), Qt::ArrowCursor);

    const QImage shot = GrabArea();
    // The red block spans x 150 to 249 and y 125 to 174 inclusive; the probes just past each edge
    // must show the black background.
    EXPECT_EQ(shot.pixel(150, 125), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(249, 174), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(149, 125), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(250, 174), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(200, 175), qRgb(0, 0, 0));
}

TEST_F(MainFormTest, ZoomStepsAndTheirLimits)
{
    TMainForm& form = Open(400, 300, {WriteBmp("hundred.bmp", 100, 40)});
    form.ViewZoomOutAction->trigger();  // "&More"
    EXPECT_EQ(form.ViewWidth, 139);
    EXPECT_EQ(Panel(7), "139%");
    form.ViewOriginSizeAction->trigger();
    EXPECT_EQ(form.ViewWidth, 100);
    EXPECT_EQ(Panel(7), "100%");

    // A 10x10 picture shrinks 10, 7, 5, 3, 2, 1, 1, 0, and Less turns off once the view reaches 0;
    // the 20-step cap only keeps the loop finite if it never did.
    form.LoadFile(WriteBmp("ten.bmp", 10, 10));
    std::vector<int> sizes;
    while (form.ViewZoomInAction->isEnabled() && sizes.size() < 20) {
        form.ViewZoomInAction->trigger();  // "&Less"
        EXPECT_EQ(form.ViewWidth, form.ViewHeight);
        sizes.push_back(form.ViewWidth);
    }
    EXPECT_EQ(sizes, (std::vector<int>{7, 5, 3, 2, 1, 1, 0}));
    EXPECT_TRUE(form.ViewZoomOutAction->isEnabled());
    // The zoom panel still shows 9% although the view is 0 pixels wide, so the percentage does not
    // come from the view width.
    EXPECT_EQ(Panel(7), "9%");

    // "&More" stops as soon as one side exceeds 65535 pixels.
    form.LoadFile(WriteBmp("wide.bmp", 2000, 1));
    int previous = form.ViewWidth;
    int steps = 0;
    while (form.ViewZoomOutAction->isEnabled() && steps < 40) {
        previous = form.ViewWidth;
        form.ViewZoomOutAction->trigger();
        ++steps;
    }
    // previous is the width before the last step, so the step that crossed 65535 is the one that
    // disabled More, and Less stays available to come back.
    EXPECT_LE(previous, 65535);
    EXPECT_GT(form.ViewWidth, 65535);
    EXPECT_TRUE(form.ViewZoomInAction->isEnabled());
}

TEST_F(MainFormTest, BestFitFillsTheAreaBothWays)
{
    TMainForm& form = Open(400, 300, {WriteBmp("big.bmp", 1000, 500)});
    form.ViewFitVisibleAction->trigger();
    // Best fit takes the smaller ratio: 400 / 1000 = 0.4 against 300 / 500 = 0.6, giving a 400x200
    // view centred at y (300 - 200) / 2 = 50.
    EXPECT_DOUBLE_EQ(form.Zoom, 0.4);
    EXPECT_EQ(QSize(form.ViewWidth, form.ViewHeight), QSize(400, 200));
    EXPECT_EQ(QPoint(form.OffsetX, form.OffsetY), QPoint(0, 50));
    EXPECT_EQ(Panel(7), "40%");
    EXPECT_EQ(form.ViewBitmap.size(), QSize(400, 200));

    form.LoadFile(WriteBmp("small.bmp", 100, 50));
    EXPECT_DOUBLE_EQ(form.Zoom, 1.0);  // a fresh load starts at actual size
    form.ViewFitVisibleAction->trigger();
    // Fit also enlarges: 400 / 100 = 4 against 300 / 50 = 6, so the zoom is 4.
    EXPECT_DOUBLE_EQ(form.Zoom, 4.0);
    EXPECT_EQ(QSize(form.ViewWidth, form.ViewHeight), QSize(400, 200));
}

TEST_F(MainFormTest, AutoFitRefitsOnLoadAndResize)
{
    TMainForm& form = Open(400, 300);
    form.ViewAutoFitAction->trigger();
    ASSERT_TRUE(form.ViewAutoFitAction->isChecked());
    form.LoadFile(WriteBmp("big.bmp", 1000, 500));
    EXPECT_DOUBLE_EQ(form.Zoom, 0.4);
    // Panel 6 shows the size of the view, here 400x200, not the file's 1000x500.
    EXPECT_EQ(Panel(6), "400x200");
    EXPECT_EQ(Panel(7), "40%");

    // Hiding the status bar gives the area more height; the fit follows.
    const int before = AreaSize().height();
    form.ViewStatusBarAction->trigger();
    ASSERT_GT(AreaSize().height(), before);
    EXPECT_EQ(form.OffsetY, (AreaSize().height() - form.ViewHeight) / 2);
    EXPECT_EQ(form.ViewWidth, AreaSize().width());
}

TEST_F(MainFormTest, ReductionAveragesThePixels)
{
    // A one-pixel checkerboard of black and white reduced to half its size must come out grey, not as
    // a pattern of whichever pixels a point sampler happens to pick.
    TMainForm& form = Open(100, 100, {WriteBmp("checker.bmp", 200, 200, [](int x, int y) {
        return (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    })});
    form.ViewFitVisibleAction->trigger();
    // 200 pixels fitted into a 100-square area halve each side; the grey band of 100 to 155 allows
    // for filter weighting but rejects a single picked black or white pixel.
    ASSERT_EQ(form.ViewBitmap.size(), QSize(100, 100));
    for (QPoint p : {QPoint(10, 10), QPoint(50, 51), QPoint(99, 0)}) {
        const int grey = qGray(form.ViewBitmap.pixel(p));
        EXPECT_GT(grey, 100) << p.x() << "," << p.y();
        EXPECT_LT(grey, 155) << p.x() << "," << p.y();
    }
}

TEST_F(MainFormTest, DraggingMovesOnlyAlongTheLargerAxis)
{
    TMainForm& form = Open(400, 300, {WriteBmp("tall.bmp", 100, 600)});
    QWidget* area = form.PictureArea();
    EXPECT_TRUE(form.CanPan);
    // A 100x600 picture in a 400x300 area fits across but not down, so it is centred at x 150,
    // starts at y 0 and pans only vertically.
    EXPECT_EQ(QPoint(form.OffsetX, form.OffsetY), QPoint(150, 0));

    Drag(area, {200, 200}, {260, 120});
    EXPECT_EQ(QPoint(form.OffsetX, form.OffsetY), QPoint(150, -80));
    // A move of -1100 from -80 would reach -1180; the offset stops at 300 - 600 = -300, where the
    // picture's bottom meets the area's bottom.
    Drag(area, {200, 200}, {100, -900});
    EXPECT_EQ(QPoint(form.OffsetX, form.OffsetY), QPoint(150, -300));  // clamped at the bottom edge
    Drag(area, {0, 0}, {0, 1000});
    EXPECT_EQ(form.OffsetY, 0);

    // The grasping hand shows only while the button is down.
    SendMouse(area, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    // The grasping hand is told from the open hand by its hot spot, 11,9 against 10,8.
    EXPECT_EQ(QApplication::overrideCursor()->hotSpot(), QPoint(11, 9));
    SendMouse(area, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(area->cursor().hotSpot(), QPoint(10, 8));  // the open hand over a picture that can move
}

TEST_F(MainFormTest, ArrowKeysScrollInStepsAndStopAtTheEdges)
{
    TMainForm& form = Open(400, 300, {WriteBmp("large.bmp", 800, 450)});
    QWidget* area = form.PictureArea();
    // 800x450 is larger than the area both ways, so the picture starts at the top-left corner.
    ASSERT_EQ(QPoint(form.OffsetX, form.OffsetY), QPoint(0, 0));

    // Each arrow press moves half the area: 400 / 2 = 200 across, 300 / 2 = 150 down; the third
    // Right stops at 400 - 800 = -400.
    QTest::keyClick(area, Qt::Key_Right);
    EXPECT_EQ(form.OffsetX, -200);
    QTest::keyClick(area, Qt::Key_Right);
    QTest::keyClick(area, Qt::Key_Right);
    EXPECT_EQ(form.OffsetX, -400);
    QTest::keyClick(area, Qt::Key_Left);
    EXPECT_EQ(form.OffsetX, -200);
    QTest::keyClick(area, Qt::Key_Down);
    EXPECT_EQ(form.OffsetY, -150);
    QTest::keyClick(area, Qt::Key_Up);
    EXPECT_EQ(form.OffsetY, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // key up ends the drag

    QTest::keyClick(area, Qt::Key_Right, Qt::ControlModifier);  // nothing happens while Ctrl is held
    EXPECT_EQ(form.OffsetX, -200);

    form.LoadFile(WriteBmp("fits.bmp", 100, 100));
    const QPoint centred(form.OffsetX, form.OffsetY);
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})
        QTest::keyClick(area, key);
    EXPECT_EQ(QPoint(form.OffsetX, form.OffsetY), centred);
}

TEST_F(MainFormTest, FullScreenHidesBarsMenuAndPointer)
{
    TMainForm& form = Open(400, 300, {WriteBmp("p.bmp", 50, 50)});
    // HideMouse must be set before entering full screen so the switch installs the blank override
    // cursor.
    form.Settings.HideMouse = true;
    form.ViewFullScreenAction->trigger();
    EXPECT_TRUE(form.ViewFullScreenAction->isChecked());
    EXPECT_TRUE(form.isFullScreen());
    EXPECT_FALSE(form.ToolBar()->isVisible());
    EXPECT_FALSE(form.StatusPanels()->isVisible());
    EXPECT_FALSE(form.menuBar()->isVisible());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
    EXPECT_EQ(QPoint(form.OffsetX, form.OffsetY),
              QPoint((AreaSize().width() - 50) / 2, (AreaSize().height() - 50) / 2));

    // A double click toggles back; the bars follow their check marks.
    form.ViewStatusBarAction->setChecked(false);
    QTest::mouseDClick(form.PictureArea(), Qt::LeftButton);
    EXPECT_FALSE(form.ViewFullScreenAction->isChecked());
    EXPECT_FALSE(form.isFullScreen());
    EXPECT_TRUE(form.ToolBar()->isVisible());
    EXPECT_FALSE(form.StatusPanels()->isVisible());
    EXPECT_TRUE(form.menuBar()->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainFormTest, DoubleClickWorksWithoutPictureAndEscapeCloses)
{
    TMainForm& form = Open(400, 300);
    // Full Screen is disabled without a picture, yet a double click on the empty area still enters
    // full screen, and Escape there hides the whole window.
    ASSERT_FALSE(form.ViewFullScreenAction->isEnabled());
    QTest::mouseDClick(form.PictureArea(), Qt::LeftButton);
    EXPECT_TRUE(form.isFullScreen());
    QTest::keyClick(form.PictureArea(), Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MainFormTest, BackgroundColourRecoloursTheMargins)
{
    TMainForm& form = Open(400, 300, {WriteBmp("grey.bmp", 10, 10)});
    EXPECT_EQ(GrabArea().pixel(5, 5), qRgb(0, 0, 0));  // black on a fresh installation
    form.Settings.BackgroundColor = 0x00FF0000;  // blue: 0x00BBGGRR
    form.ApplySettings();
    const QImage shot = GrabArea();
    EXPECT_EQ(shot.pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(shot.pixel(200, 150), qRgb(128, 128, 128));
}

TEST_F(MainFormTest, ProgressReportsDrawABlueBarInPanelOne)
{
    TMainForm& form = Open(400, 300);
    TStatusBar* bar = form.StatusPanels();
    auto post = [&](int stage, int percent) {
        QCoreApplication::postEvent(&form, new TProgressEvent(stage, percent));
        QApplication::processEvents();
    };
    QCoreApplication::postEvent(&form, new TProgressEvent(0, 0));
    EXPECT_FALSE(form.Progressing);  // a posted report is handled when the window next handles events
    QApplication::processEvents();
    EXPECT_TRUE(form.Progressing);
    EXPECT_EQ(form.ProgressPercent, 0);
    // The percent moves only when a report exceeds it by more than 10: 5 - 0 and 21 - 11 fall
    // short and are dropped, 11 - 0 and 50 - 11 are taken.
    post(1, 5);
    EXPECT_EQ(form.ProgressPercent, 0);  // grows only by steps of more than 10
    post(1, 11);
    EXPECT_EQ(form.ProgressPercent, 11);
    post(1, 21);
    EXPECT_EQ(form.ProgressPercent, 11);
    post(1, 50);
    EXPECT_EQ(form.ProgressPercent, 50);

    // At 50% the blue fill covers about the left half of panel 1's inner rectangle: near its left
    // end and just short of its middle are blue, near its right end is not.
    const QRect panel = bar->PanelRect(1).adjusted(1, 1, -1, -1);
    const QImage shot = bar->grab().toImage();
    EXPECT_EQ(shot.pixel(panel.left() + 2, panel.center().y()), qRgb(0, 0, 255));
    EXPECT_EQ(shot.pixel(panel.left() + panel.width() / 2 - 2, panel.center().y()), qRgb(0, 0, 255));
    EXPECT_NE(shot.pixel(panel.right() - 2, panel.center().y()), qRgb(0, 0, 255));

    // Stage 2 ends the report: the flag clears, the percent is set to 100 and the bar stops
    // drawing progress itself.
    post(2, 0);
    EXPECT_FALSE(form.Progressing);
    EXPECT_EQ(form.ProgressPercent, 100);
    EXPECT_FALSE(bar->OwnerDrawProgress());
}

TEST_F(MainFormTest, LoadRequestedDuringALoadIsIgnored)
{
    const QString bad = WriteRaw("bad.bmp", QByteArray("not a picture"));
    const QString other = WriteBmp("other.bmp", 30, 20);
    TMainForm& form = Open(400, 300);
    // The error box of a failing load runs while the load is still in progress; a request made then
    // (a click in the file list, a slide-show step) is dropped.
    int boxes = 0;
    // The sink stands in for the error box and asks for another load from inside it, while the
    // first load is still running.
    SetMessageSink([&](QWidget*, QMessageBox::Icon, const QString&, const QString&) {
        ++boxes;
        form.LoadFile(other);
    });
    form.LoadFile(bad);
    EXPECT_EQ(boxes, 1);
    // The nested request was dropped: FileName and the empty picture still belong to the bad file,
    // and Loading is clear again after the outer load.
    EXPECT_EQ(form.FileName, bad);
    EXPECT_EQ(form.Picture.Graphic(), nullptr);
    EXPECT_FALSE(form.Loading);

    form.LoadFile(other);  // and once it has finished, loads go through again
    EXPECT_EQ(form.Picture.Width(), 30);
}

TEST_F(MainFormTest, DrawingsAreDrawnAfreshAtEveryZoom)
{
    // A red DXF line from (0, 0) to (100, 100): magnified four times it is still drawn one pixel wide,
    // where a picture of the drawing's own size scaled up would give four-pixel steps.
    const QString line = WriteRaw(QStringLiteral("line.dxf"),
                                  "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n62\n1\n10\n0\n20\n0\n11\n100\n21\n100\n"
                                  "0\nENDSEC\n0\nEOF\n");
    TMainForm& form = Open(600, 500, {line});
    ASSERT_EQ(form.PictureKind, 1);
    for (const double zoom : {1.0, 4.0}) {
        SCOPED_TRACE(zoom);
        // At zoom z the view is 100z square and the line crosses its middle row near x = 50z; one
        // or two red pixels allow for anti-aliasing, where a scaled raster at 4 would give four.
        form.SetZoom(zoom);
        ASSERT_EQ(form.ViewBitmap.size(), QSize(int(100 * zoom), int(100 * zoom)));
        const int y = form.ViewBitmap.height() / 2;
        int red = 0;
        for (int x = 0; x < form.ViewBitmap.width(); ++x)
            red += qRed(form.ViewBitmap.pixel(x, y)) > 128 && qGreen(form.ViewBitmap.pixel(x, y)) < 128;
        EXPECT_GE(red, 1);
        EXPECT_LE(red, 2);
    }
}
