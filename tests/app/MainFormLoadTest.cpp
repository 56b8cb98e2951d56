// Loads that fail and loads under a wrong name, as the window shows them: the view cleared at once, the
// reason on the error box's second line, the picture opened by its content.

#include "MainFormFixture.h"

#include "app/HelpForm.h"
#include "app/SaveDialog.h"
#include "app/StatusPanels.h"
#include "app/ViewMath.h"

#include <QAction>
#include <QApplication>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// True when every pixel matches the colour in red, green and blue; the mask drops alpha, and an
// empty image gives true.
bool AllOf(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) != (colour & 0xFFFFFFu))
                return false;
    return true;
}

}  // namespace

// A new window is opened for each combination, so auto-fit state and paint counts never carry over
// from an earlier case.
TEST_F(MainFormTest, FailedLoadClearsTheViewAtOnceWithAutoFitOnOrOff)
{
    const QString good = WriteBmp("good.bmp", 60, 40, [](int, int) { return qRgb(200, 30, 30); });
    const QString failures[] = {WriteRaw("empty.png", {}), WriteRaw("words.png", "no picture here, only words")};
    for (const bool autoFit : {true, false}) {
        for (const QString& bad : failures) {
            SCOPED_TRACE((bad + (autoFit ? " fitted" : " unfitted")).toStdString());
            TMainForm& form = Open(400, 300, {good});
            // The action is checkable and trigger toggles it, so it is triggered only when its
            // state differs from the wanted one.
            if (form.ViewAutoFitAction->isChecked() != autoFit)
                form.ViewAutoFitAction->trigger();
            form.LoadFile(good);
            QApplication::processEvents();
            ASSERT_NE(form.Picture.Graphic(), nullptr);

            // Installed after the good picture is shown and checked right after LoadFile with no
            // event processing in between, so only paints made inside the failed load itself
            // count.
            PaintCounter counter(form.PictureArea());
            form.LoadFile(bad);
            EXPECT_EQ(form.Picture.Graphic(), nullptr);
            // Painted before anything else happens: no event has to come first.
            EXPECT_GT(counter.paints, 0);
            // GrabArea renders the area again, so this checks what a repaint now gives: nothing
            // but the background colour.
            EXPECT_TRUE(AllOf(GrabArea(), form.GetBackgroundColor()));
            EXPECT_FALSE(form.FileSaveAsAction->isEnabled());
        }
    }
}

// Each case reaches a different reason: an empty file, content that does not match its extension's
// reader, a header cut short, and an extension no reader claims, which the message shows in
// capitals.
TEST_F(MainFormTest, LoadErrorSaysWhyOnItsSecondLine)
{
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"empty.jpg", {}, "The file is empty."},
        {"words.png", "no picture here, only words", "The file is damaged or is not a PNG picture."},
        {"short.bmp", "BM", "The file is damaged or is not a BMP picture."},
        {"notes.xyz", "whatever", "The program does not read .XYZ files."},
    };
    TMainForm& form = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the size check counts only the box from this load.
        messages_.clear();
        const QString path = WriteRaw(QString::fromLatin1(c.name), c.bytes);
        form.LoadFile(path);
        ASSERT_EQ(messages_.size(), 1u);
        // arg with two strings fills %1 and %2 in one pass, so a percent sign in the path is not
        // replaced again.
        EXPECT_EQ(messages_[0].text, QStringLiteral("Cannot open file '%1'\n%2").arg(path, QLatin1String(c.reason)));
    }
}

TEST_F(MainFormTest, PictureUnderAnotherFormatsExtensionOpensByItsContent)
{
    // A bitmap named .png: the PNG reader refuses it, the bitmap reader takes it.
    const QString path = Path("really-a-bitmap.png");
    // The copy keeps the bitmap's bytes unchanged; only the name claims PNG.
    QFile::copy(WriteBmp("source.bmp", 30, 20), path);
    TMainForm& form = Open(400, 300, {path});
    EXPECT_TRUE(messages_.empty());
    ASSERT_NE(form.Picture.Graphic(), nullptr);
    // The graphic's class name shows which reader took the file; panel 6 holds width x height.
    EXPECT_EQ(form.Picture.Graphic()->ClassName(), "TBitmap");
    EXPECT_EQ(Panel(6), "30x20");
}

TEST_F(MainFormTest, WheelScrollsAndCtrlWheelZoomsAroundThePointer)
{
    // Left half red, right half blue: the colour under the pointer tells where the view is.
    const QString path = WriteBmp("wide.bmp", 800, 600, [](int x, int) { return x < 400 ? qRgb(255, 0, 0) : qRgb(0, 0, 255); });
    TMainForm& form = Open(400, 300, {path});
    ASSERT_FALSE(form.ViewAutoFitAction->isChecked());
    ASSERT_EQ(form.Zoom, 1.0);
    QWidget* area = form.PictureArea();
    // Sends a wheel event straight to the area, with angleDelta as given, pixelDelta zero and no
    // inversion; the event is handled before sendEvent returns.
    const auto wheel = [&](QPoint at, QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(at), QPointF(area->mapToGlobal(at)), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(area, &event);
    };

    // Down one notch moves the picture up; Shift turns the wheel sideways.
    const QPoint start(form.OffsetX, form.OffsetY);
    // A notch is 120 eighths of a degree; one notch moves the view by 60 pixels.
    wheel(QPoint(200, 150), QPoint(0, -120), Qt::NoModifier);
    EXPECT_EQ(form.OffsetX, start.x());
    EXPECT_EQ(form.OffsetY, start.y() - 60);
    wheel(QPoint(200, 150), QPoint(0, -120), Qt::ShiftModifier);
    EXPECT_EQ(form.OffsetX, start.x() - 60);
    // Never beyond the picture's edge.
    for (int i = 0; i < 20; ++i)
        wheel(QPoint(200, 150), QPoint(0, 120), Qt::NoModifier);
    // Twenty notches up move 1200 pixels, far more than the distance scrolled, so this shows the
    // offset stops at 0.
    EXPECT_EQ(form.OffsetY, 0);

    // Ctrl zooms in one step per notch and keeps the picture point under the pointer in place.
    const QPoint pointer(50, 100);
    const double before = form.Zoom;
    // The picture point under the pointer is (pointer - offset) / zoom; at zoom 1 with offset
    // (-60, 0), the pointer at (50, 100) lies over picture point (110, 100).
    const QPointF pictureAt((pointer.x() - form.OffsetX) / form.Zoom, (pointer.y() - form.OffsetY) / form.Zoom);
    wheel(pointer, QPoint(0, 120), Qt::ControlModifier);
    EXPECT_GT(form.Zoom, before);
    // A tolerance of one picture pixel leaves room for offsets rounded to whole pixels.
    EXPECT_NEAR((pointer.x() - form.OffsetX) / form.Zoom, pictureAt.x(), 1.0);
    EXPECT_NEAR((pointer.y() - form.OffsetY) / form.Zoom, pictureAt.y(), 1.0);
    EXPECT_EQ(Panel(7), QStringLiteral("%1%").arg(ZoomPercent(form.Zoom)));
    wheel(pointer, QPoint(0, -120), Qt::ControlModifier);
    // One notch back returns to the same zoom level, not merely a nearby one.
    EXPECT_NEAR(form.Zoom, before, 1e-9);

    // Half notches (fine wheels) add up to one step.
    wheel(pointer, QPoint(0, -60), Qt::ControlModifier);
    // A half notch alone changes nothing; the second half below completes the step.
    EXPECT_NEAR(form.Zoom, before, 1e-9);
    wheel(pointer, QPoint(0, -60), Qt::ControlModifier);
    EXPECT_LT(form.Zoom, before);
}

TEST_F(MainFormTest, PlusAndMinusKeysAndTheZoomShortcuts)
{
    const QString path = WriteBmp("p.bmp", 100, 80);
    TMainForm& form = Open(400, 300, {path});
    QWidget* area = form.PictureArea();
    const double start = form.Zoom;
    // Plain Plus and Minus on the area zoom too, and one of each returns to the start.
    QTest::keyClick(area, Qt::Key_Plus);
    EXPECT_GT(form.Zoom, start);
    QTest::keyClick(area, Qt::Key_Minus);
    EXPECT_NEAR(form.Zoom, start, 1e-9);

    const struct {
        QAction* action;
        const char* keys;
    } shortcuts[] = {{form.ViewZoomOutAction, "Ctrl++"}, {form.ViewZoomInAction, "Ctrl+-"},
                     {form.ViewOriginSizeAction, "Ctrl+1"}, {form.ViewFitVisibleAction, "Ctrl+0"}};
    for (const auto& s : shortcuts)
        EXPECT_TRUE(s.action->shortcuts().contains(QKeySequence(QString::fromLatin1(s.keys)))) << s.keys;
    // The command bound to Ctrl++ also answers Ctrl+=.
    EXPECT_TRUE(form.ViewZoomOutAction->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+="))));
    // No two commands share a shortcut.
    QList<QKeySequence> seen;
    // findChildren searches recursively, so every action of the window is checked; a key repeated
    // within one action or across two fails.
    for (QAction* action : form.findChildren<QAction*>())
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_FALSE(seen.contains(key)) << key.toString().toStdString();
            seen << key;
        }
}

TEST_F(MainFormTest, StatusBarCutsLongTextsAndKeepsSizeAndZoomInANarrowWindow)
{
    const QString path = WriteBmp("a-picture-with-a-rather-long-file-name.bmp", 1234, 567);
    TMainForm& form = Open(420, 300, {path});
    TStatusBar* bar = form.StatusPanels();
    QStatusTipEvent tip(QStringLiteral("Automatically adjust the magnification of the image to fit the screen or the window"));
    QApplication::sendEvent(&form, &tip);
    // U+2026 is the ellipsis that marks a cut text; the cut text must also fit the panel's width.
    EXPECT_TRUE(bar->ShownText(0).endsWith(QChar(0x2026))) << bar->ShownText(0).toStdString();
    EXPECT_LE(bar->fontMetrics().horizontalAdvance(bar->ShownText(0)), bar->PanelRect(0).width());

    // Panels 6 and 7 stay inside the bar and show their whole text, however narrow the window.
    for (const int panel : {6, 7}) {
        SCOPED_TRACE(panel);
        const QRect r = bar->PanelRect(panel);
        EXPECT_LE(r.right(), bar->width());
        EXPECT_EQ(bar->ShownText(panel), Panel(panel));
    }
    EXPECT_EQ(Panel(6), "1234x567");
}

TEST_F(MainFormTest, LoadAndPasswordScreenshots)
{
    // Writes PNG screenshots to the temporary directory only when the variable is set; otherwise
    // the test is skipped.
    if (qEnvironmentVariableIsEmpty("VANTORIC_SHOTS"))
        GTEST_SKIP() << "set VANTORIC_SHOTS to write the screenshots";
    const auto shot = [](QWidget& widget, const char* name) {
        // The wait lets pending paints finish before grabbing.
        QTest::qWait(200);
        const QString path = QDir::temp().filePath(QStringLiteral("window-%1.png").arg(QLatin1String(name)));
        EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
    };
    const QString path = WriteBmp("a-picture-with-a-rather-long-file-name.bmp", 1234, 567,
                                  [](int x, int y) { return qRgb(x % 256, y % 256, 120); });
    TMainForm& form = Open(420, 300, {path});
    QStatusTipEvent tip(form.ViewAutoFitAction->statusTip());
    QApplication::sendEvent(&form, &tip);
    shot(form, "narrow");
    if (!form.ViewAutoFitAction->isChecked())
        form.ViewAutoFitAction->trigger();
    form.LoadFile(WriteRaw("words.png", "no picture here"));
    shot(form, "failed-autofit");
    // With no sink the real error box appears; the timer below fires inside the box's own event
    // loop, grabs it and closes it, which lets LoadFile return.
    SetMessageSink({});
    QTimer::singleShot(500, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            shot(*box, "error-box");
            box->close();
        }
    });
    form.LoadFile(WriteRaw("empty.jpg", {}));
    QTest::qWait(300);
    form.HelpIndexItem->trigger();
    shot(*form.HelpForm(), "help");
    WriteBmp("sunset.bmp", 2000, 1500, [](int x, int y) { return qRgb(255 - y % 256, x % 200, 60); });
    TSaveDialog save(&form, 0);
    // The filter is description and pattern pairs separated by '|'.
    save.SetFilter(QStringLiteral("Windows bitmaps|*.bmp|All files|*.*"));
    save.setDirectory(Dir());
    save.show();
    QTest::qWait(800);
    // Selected after the dialog is shown and has had time to list the directory.
    save.selectFile(Path("sunset.bmp"));
    QTest::qWait(800);
    shot(save, "save-dialog");
}
