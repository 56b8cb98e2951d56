// Browsing: the file panel, the browsing commands and keys, the open command, dropped files, the
// recent-files menu, the command line, and what the window stores at close.

#include "MainFormFixture.h"

#include "app/FileFilters.h"
#include "app/FilePanel.h"
#include "app/HelpForm.h"
#include "app/OpenDialog.h"
#include "app/RecentFiles.h"
#include "app/Setting.h"
#include "app/StatusPanels.h"
#include "effects/Effects.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Reduces a full path to its last component, so checks compare names without depending on the
// temporary directory the fixture writes into.
QString Base(const QString& path)
{
    return QFileInfo(path).fileName();
}

}  // namespace

// Of the six entries written, the hidden bitmap, the text file and the directory named like a
// bitmap are all left out, and the rest sort as if case did not matter: "A.bmp" before "b.BMP".
TEST_F(MainFormTest, FileListHoldsMatchingFilesSortedWithoutRegardToCase)
{
    WriteBmp("b.BMP", 4, 4);
    WriteBmp("A.bmp", 4, 4);
    WriteBmp("c.ico", 4, 4);
    WriteBmp(".hidden.bmp", 4, 4);
    WriteRaw("notes.txt", "x");
    QDir(Dir()).mkdir(QStringLiteral("sub.bmp"));
    TMainForm& form = Open(400, 300, {Path("A.bmp")});
    TFilePanel* panel = form.FilePanel();

    // The box offers 37 filters and starts on the first, which takes both the bitmaps and the
    // icon.
    EXPECT_EQ(panel->FilterBox()->count(), 37);
    EXPECT_EQ(panel->FilterBox()->currentIndex(), 0);
    QStringList names;
    for (int i = 0; i < panel->Count(); ++i)
        names << Base(panel->FileNameAt(i));
    EXPECT_EQ(names, (QStringList{"A.bmp", "b.BMP", "c.ico"}));
    EXPECT_EQ(panel->Directory(), Dir());
    EXPECT_EQ(QDir::cleanPath(QDir::currentPath()), Dir());  // reading a directory makes it current

    // Picking "Windows icons (*.ICO)" narrows the list.
    const int icons = panel->FilterBox()->findText(QStringLiteral("Windows icons (*.ICO)"));
    ASSERT_GE(icons, 0);
    // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice, so
    // the test emits it itself to act like a pick from the list.
    panel->FilterBox()->setCurrentIndex(icons);
    emit panel->FilterBox()->activated(icons);
    ASSERT_EQ(panel->Count(), 1);
    EXPECT_EQ(Base(panel->FileNameAt(0)), "c.ico");
}

TEST_F(MainFormTest, NextAndPreviousCommandsStopAtTheEndsWhileKeysWrap)
{
    const QString a = WriteBmp("a.bmp", 4, 4);
    const QString b = WriteBmp("b.bmp", 4, 4);
    const QString c = WriteBmp("c.bmp", 4, 4);
    TMainForm& form = Open(400, 300, {a});
    QWidget* area = form.PictureArea();

    // On the first of three files, Previous is off while Next, First, Last and the slide show are
    // on; the slide show needs more than one file.
    EXPECT_FALSE(form.ViewPreviousAction->isEnabled());
    EXPECT_TRUE(form.ViewNextAction->isEnabled());
    EXPECT_TRUE(form.ViewFirstAction->isEnabled());
    EXPECT_TRUE(form.ViewLastAction->isEnabled());
    EXPECT_TRUE(form.ToolSlideAction->isEnabled());

    form.ViewNextAction->trigger();
    EXPECT_EQ(form.FileName, b);
    EXPECT_TRUE(form.ViewPreviousAction->isEnabled());
    EXPECT_TRUE(form.ViewNextAction->isEnabled());
    // Panel 2 shows the position in the list over its length.
    EXPECT_EQ(Panel(2), "2/3");

    form.ViewLastAction->trigger();
    EXPECT_EQ(form.FileName, c);
    EXPECT_FALSE(form.ViewNextAction->isEnabled());
    form.ViewNextAction->trigger();  // disabled: nothing happens
    EXPECT_EQ(form.FileName, c);

    QTest::keyClick(area, Qt::Key_Space);  // the key wraps to the first
    EXPECT_EQ(form.FileName, a);
    QTest::keyClick(area, Qt::Key_PageUp);  // and back round to the last
    EXPECT_EQ(form.FileName, c);
    QTest::keyClick(area, Qt::Key_Home);
    EXPECT_EQ(form.FileName, a);
    QTest::keyClick(area, Qt::Key_PageDown);
    EXPECT_EQ(form.FileName, b);
    QTest::keyClick(area, Qt::Key_End);
    EXPECT_EQ(form.FileName, c);
    QTest::keyClick(area, Qt::Key_Space, Qt::ControlModifier);  // not while Ctrl is held
    EXPECT_EQ(form.FileName, c);
}

TEST_F(MainFormTest, WithNothingSelectedPageUpShowsTheLastAndPageDownTheFirst)
{
    const QString a = WriteBmp("a.bmp", 4, 4);
    WriteBmp("b.bmp", 4, 4);
    const QString c = WriteBmp("c.bmp", 4, 4);
    // The window opens with no file, so the panel lists the current directory and selects nothing.
    QDir::setCurrent(Dir());
    TMainForm& form = Open(400, 300);
    ASSERT_EQ(form.FilePanel()->Count(), 3);
    // Index -1 is the "nothing selected" state the keys below start from.
    ASSERT_EQ(form.FilePanel()->ItemIndex(), -1);
    EXPECT_FALSE(form.ViewPreviousAction->isEnabled());
    EXPECT_TRUE(form.ViewNextAction->isEnabled());

    QTest::keyClick(form.PictureArea(), Qt::Key_PageUp);
    EXPECT_EQ(form.FileName, c);
    // The selection is cleared again so that PageDown also starts from nothing selected, not from
    // the last file.
    form.FilePanel()->SetItemIndex(-1);
    QTest::keyClick(form.PictureArea(), Qt::Key_PageDown);
    EXPECT_EQ(form.FileName, a);
}

TEST_F(MainFormTest, OnePictureDirectory)
{
    const QString only = WriteBmp("only.bmp", 40, 40);
    TMainForm& form = Open(400, 300, {only});
    // With a single file, Next, Previous and the slide show all stay off.
    EXPECT_FALSE(form.ViewNextAction->isEnabled());
    EXPECT_FALSE(form.ViewPreviousAction->isEnabled());
    EXPECT_FALSE(form.ToolSlideAction->isEnabled());

    // Zooming out first makes any reload visible: a reload puts the zoom back to 1.
    form.ViewZoomOutAction->trigger();
    ASSERT_NE(form.Zoom, 1.0);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_PageDown, Qt::Key_PageUp})
        QTest::keyClick(form.PictureArea(), key);
    EXPECT_NE(form.Zoom, 1.0);  // nothing was loaded
    form.ViewFirstAction->trigger();  // First and Last load it again, back at actual size
    EXPECT_EQ(form.Zoom, 1.0);
    EXPECT_EQ(form.FileName, only);
}

TEST_F(MainFormTest, OpenCommandSelectsTheFileInThePanel)
{
    const QString jfif = WriteBmp("photo.JFIF", 8, 8);
    const QString txt = WriteBmp("picture.txt", 8, 8);
    const QString other = WriteBmp("other.bmp", 8, 8);
    TMainForm& form = Open(400, 300);
    QString chosen;
    // The runner stands in for the open dialog; whatever `chosen` holds is the file picked, and an
    // empty string means the dialog was cancelled.
    SetOpenDialogRunner([&](QWidget*) { return chosen; });
    TFilePanel* panel = form.FilePanel();

    chosen = jfif;
    form.FileOpenAction->trigger();
    EXPECT_EQ(form.FileName, jfif);
    // The opened file is selected in the panel. The panel lists "other.bmp" and "photo.JFIF" but
    // not "picture.txt", and "other" sorts first, so the JFIF file is "2/2".
    EXPECT_EQ(panel->SelectedFileName(), jfif);
    EXPECT_EQ(panel->Count(), 2);  // the panel's "All images" includes *.JFIF
    EXPECT_EQ(Panel(2), "2/2");

    // A file that matches none of the patterns joins the filter's files; browsing goes on through them.
    const QStringList allImages = panel->Mask();
    chosen = txt;
    form.FileOpenAction->trigger();
    EXPECT_EQ(form.FileName, txt);
    EXPECT_EQ(panel->Mask(), allImages);
    // "picture.txt" now sits between "photo.JFIF" and nothing after it, so the list is other,
    // photo, picture and it is "3/3".
    ASSERT_EQ(panel->Count(), 3);
    EXPECT_EQ(panel->FilterBox()->currentIndex(), 0);
    EXPECT_EQ(Panel(2), "3/3");
    EXPECT_TRUE(form.ViewPreviousAction->isEnabled());
    form.ViewPreviousAction->trigger();
    EXPECT_EQ(form.FileName, jfif);
    form.ViewFirstAction->trigger();
    EXPECT_EQ(form.FileName, other);
    EXPECT_EQ(Panel(2), "1/3");

    // A new filter drops the odd file, and the position shows the new list at once.
    int bitmaps = -1;
    // The search starts at 1, past the default filter at index 0, and stops at the first later
    // filter whose patterns include *.BMP.
    for (size_t i = 1; i < PictureFilters().size() && bitmaps < 0; ++i)
        if (PictureFilters()[i].patterns.contains(QStringLiteral("*.BMP")))
            bitmaps = int(i);
    ASSERT_GT(bitmaps, 0);
    panel->FilterBox()->setCurrentIndex(bitmaps);
    emit panel->FilterBox()->activated(bitmaps);
    // Only "other.bmp" matches the bitmap filter; both the JFIF file and the text file that joined
    // earlier are gone.
    EXPECT_EQ(panel->Count(), 1);
    EXPECT_EQ(Panel(2), QStringLiteral("1/1"));
    panel->FilterBox()->setCurrentIndex(0);
    emit panel->FilterBox()->activated(0);
    // Going back to the default filter brings the JFIF file back but not the text file, so the
    // count is 2 and "other.bmp" is still first, "1/2".
    EXPECT_EQ(panel->Count(), 2);
    EXPECT_EQ(Panel(2), QStringLiteral("1/2"));

    chosen.clear();  // cancelled
    // Messages are cleared so the check below shows that cancelling reports nothing.
    messages_.clear();
    form.FileOpenAction->trigger();
    EXPECT_EQ(form.FileName, other);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(MainFormTest, DroppingFilesShowsTheFirst)
{
    const QString a = WriteBmp("a.bmp", 4, 4);
    const QString b = WriteBmp("b.bmp", 4, 4);
    const QString c = WriteBmp("c.bmp", 4, 4);
    TMainForm& form = Open(400, 300);
    // Drops arrive at the window the way the window system hands them over: enter, then drop.
    auto drop = [&](const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        // The point is taken inside the picture area and mapped into the form's coordinates,
        // because the events go to the top-level window and Qt routes them from there.
        const QPointF at = form.PictureArea()->mapTo(&form, QPointF(20, 20));
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.windowHandle(), &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.windowHandle(), &dropped);
    };
    // Of three dropped files only the first given is shown, "b.bmp", even though "a.bmp" sorts
    // earlier.
    drop({b, c, a});
    EXPECT_EQ(form.FileName, b);
    EXPECT_EQ(form.FilePanel()->SelectedFileName(), b);

    // A dropped file that no longer exists gives an "Invalid file name" message and leaves the
    // shown picture as it was.
    QFile::remove(c);
    drop({c});
    EXPECT_EQ(form.FileName, b);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, QStringLiteral("Invalid file name - %1").arg(c));
}

TEST_F(MainFormTest, RecentFilesKeepFourMostRecentFirst)
{
    QStringList paths;
    for (const char* name : {"1.bmp", "2.bmp", "3.bmp", "4.bmp", "5.bmp"})
        paths << WriteBmp(QString::fromLatin1(name), 4, 4);
    TMainForm& form = Open(400, 300);
    TRecentFiles* recent = form.RecentFiles();
    QAction* separator = form.findChild<QAction*>(QStringLiteral("RecentFilesSeparator"));
    ASSERT_NE(separator, nullptr);
    EXPECT_FALSE(separator->isVisible());

    // Loading the same file twice stores it once.
    form.LoadFile(paths[0]);
    form.LoadFile(paths[0]);
    EXPECT_EQ(recent->Items(), QStringList{paths[0]});
    for (int i = 1; i < 5; ++i)
        form.LoadFile(paths[i]);
    // After five loads only the four most recent remain, newest first; "1.bmp" has been pushed
    // out.
    EXPECT_EQ(recent->Items(), (QStringList{paths[4], paths[3], paths[2], paths[1]}));
    // Reloading an entry already listed moves it to the front instead of adding it again.
    form.LoadFile(paths[2]);
    EXPECT_EQ(recent->Items(), (QStringList{paths[2], paths[4], paths[3], paths[1]}));

    // The menu: own separator, then "&1 path" ... just before the separator that precedes Exit.
    QMenu* file = form.findChild<QMenu*>(QStringLiteral("FileMenu"));
    // The expected layout from the end is: Exit, a separator before it, four numbered entries, and
    // the recent files' own separator six places before Exit.
    const QList<QAction*> items = file->actions();
    const qsizetype exit = items.indexOf(form.FileExitAction);
    // At least six items must come before Exit for the indexes below to be valid.
    ASSERT_GE(exit, 6);
    EXPECT_TRUE(items[exit - 1]->isSeparator());
    EXPECT_EQ(items[exit - 6], separator);
    EXPECT_TRUE(separator->isVisible());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(items[exit - 5 + i]->text(), QStringLiteral("&%1 %2").arg(i + 1).arg(recent->Items()[i]));

    // Clicking an entry loads it and puts it back on top.
    recent->MenuActions()[2]->trigger();
    EXPECT_EQ(form.FileName, paths[3]);
    EXPECT_EQ(recent->Items(), (QStringList{paths[3], paths[2], paths[4], paths[1]}));

    // A stale entry is reported and stays removed.
    QFile::remove(paths[1]);
    // Entry 3 is now "2.bmp" (paths[1]), just deleted: it is reported, dropped from the list, and
    // the shown file does not change.
    recent->MenuActions()[3]->trigger();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, QStringLiteral("Invalid file name - %1").arg(paths[1]));
    EXPECT_EQ(recent->Items(), (QStringList{paths[3], paths[2], paths[4]}));
    EXPECT_EQ(form.FileName, paths[3]);

    // The list is stored when the window goes and read by the next one.
    Destroy();
    EXPECT_EQ(LoadRecentFiles(), (QStringList{paths[3], paths[2], paths[4]}));
    TMainForm& next = Open();
    EXPECT_EQ(next.RecentFiles()->Items(), (QStringList{paths[3], paths[2], paths[4]}));
}

TEST_F(MainFormTest, BarVisibilitySurvivesARestart)
{
    // The defaults are toolbar and status bar shown, file list hidden.
    TMainForm& first = Open();
    EXPECT_TRUE(first.ViewToolBarAction->isChecked());
    EXPECT_TRUE(first.ViewStatusBarAction->isChecked());
    EXPECT_FALSE(first.ViewFileListAction->isChecked());
    EXPECT_FALSE(first.FilePanel()->isVisible());
    first.ViewStatusBarAction->trigger();
    first.ViewFileListAction->trigger();
    EXPECT_FALSE(first.StatusPanels()->isVisible());
    EXPECT_TRUE(first.FilePanel()->isVisible());
    // Closing the first window stores the changed bars, and the second window reads them at start.
    first.close();

    TMainForm& second = Open();
    EXPECT_TRUE(second.ViewToolBarAction->isChecked());
    EXPECT_TRUE(second.ToolBar()->isVisible());
    EXPECT_FALSE(second.ViewStatusBarAction->isChecked());
    EXPECT_FALSE(second.StatusPanels()->isVisible());
    EXPECT_TRUE(second.ViewFileListAction->isChecked());
    EXPECT_TRUE(second.FilePanel()->isVisible());
    // Exit stores them as well; the stored values match what the second window showed.
    second.FileExitAction->trigger();
    const BarSettings stored = LoadBarSettings();
    EXPECT_TRUE(stored.toolBar);
    EXPECT_FALSE(stored.statusBar);
    EXPECT_TRUE(stored.fileList);
}

TEST_F(MainFormTest, CommandLineTakesTheFirstArgumentInItsLongForm)
{
    const QString a = WriteBmp("first picture.bmp", 6, 3);
    WriteBmp("second.bmp", 5, 5);
    QDir::setCurrent(Dir());
    QDir(Dir()).mkdir(QStringLiteral("sub"));
    // The first argument is relative with a ".." part and is resolved against the current
    // directory into the absolute path of "first picture.bmp"; the second argument is ignored.
    TMainForm& form = Open(400, 300, {QStringLiteral("sub/../first picture.bmp"), QStringLiteral("second.bmp")});
    EXPECT_EQ(form.FileName, a);
    // Panel 4 holds the file name followed by a space, and panel 6 holds width x height, here 6x3.
    EXPECT_EQ(Panel(4), "first picture.bmp ");
    EXPECT_EQ(Panel(6), "6x3");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(MainFormTest, CommandLineNamingNoFileOpensAnEmptyWindow)
{
    QDir::setCurrent(Dir());
    // A missing file named on the command line gives a critical message with its absolute path;
    // the window still opens, empty.
    TMainForm& form = Open(400, 300, {QStringLiteral("missing.bmp")});
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, QStringLiteral("Invalid file name - %1").arg(Path("missing.bmp")));
    EXPECT_EQ(messages_[0].icon, QMessageBox::Critical);
    EXPECT_EQ(form.Picture.Graphic(), nullptr);
    EXPECT_TRUE(form.FileName.isEmpty());
    EXPECT_EQ(Panel(6), "");
    EXPECT_TRUE(form.isVisible());
}

TEST_F(MainFormTest, RefreshFileListPicksUpNewFilesAndKeepsTheSelection)
{
    WriteBmp("b.bmp", 4, 4);
    const QString c = WriteBmp("c.bmp", 4, 4);
    TMainForm& form = Open(400, 300, {c});
    ASSERT_EQ(form.FilePanel()->Count(), 2);
    WriteBmp("a.bmp", 4, 4);
    QFile::remove(Path("b.bmp"));
    WriteBmp("d.bmp", 4, 4);
    // After the refresh the list is a, c, d ("b.bmp" was removed), and the selection follows
    // "c.bmp" by name to index 1.
    form.RefreshFileList();
    ASSERT_EQ(form.FilePanel()->Count(), 3);
    EXPECT_EQ(form.FilePanel()->ItemIndex(), 1);
    EXPECT_EQ(form.FilePanel()->SelectedFileName(), c);
}

TEST_F(MainFormTest, CommandsCarryTheirCaptionsShortcutsAndHints)
{
    TMainForm& form = Open();
    // A null status string means the status tip is expected to equal the tooltip, as the check in
    // the loop does.
    const struct {
        const char* name;
        const char* caption;
        const char* shortcut;
        const char* tip;
        const char* status;
    } cases[] = {
        {"FileOpenAction", "&Open", "Ctrl+O", "Open file", "Open an image file"},
        {"FileExitAction", "E&xit", "", "Exit", "Exit the Pelorin"},
        {"ViewPreviousAction", "&Previous", "", "Previous image", "Display the previous image in the current directory"},
        {"ViewToolBarAction", "&Toolbar", "Ctrl+Alt+T", "Show/Hide the toolbar", "Show/Hide the toolbar"},
        {"ViewFullScreenAction", "&Full-screen", "Ctrl+F", "Toggle full-screen mode", "Toggle full-screen mode"},
        {"ToolWallPaperTileAction", "&Tiled", "Ctrl+Alt+W", "Use this image for the desktop wallpaper (tiled)", nullptr},
        {"ToolSetupAction", "&Options", "Ctrl+Alt+O", "Customize by changing software options", nullptr},
        {"HelpContentAction", "&Content", "F1", "Display the on-line help contents", nullptr},
    };
    for (const auto& c : cases) {
        auto* action = form.findChild<QAction*>(QString::fromLatin1(c.name));
        ASSERT_NE(action, nullptr) << c.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(c.caption)) << c.name;
        // An empty shortcut string makes an empty QKeySequence, so commands without a shortcut are
        // checked too.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(c.shortcut))) << c.name;
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(c.tip)) << c.name;
        EXPECT_EQ(action->statusTip(), QString::fromUtf8(c.status ? c.status : c.tip)) << c.name;
    }
    EXPECT_EQ(form.ViewNextAction->data().toInt(), 4);
    EXPECT_EQ(form.ViewRotate270Action->data().toInt(), 3);
    // Saving all frames is hidden until a picture with more than one frame is open.
    EXPECT_FALSE(form.FileMultiSaveAsAction->isVisible());
    EXPECT_TRUE(form.ViewToolBarAction->isChecked());

    // A hint reaches status panel 0 when the pointer is over its command.
    QStatusTipEvent tip(form.FileOpenAction->statusTip());
    QApplication::sendEvent(form.ToolBar(), &tip);
    EXPECT_EQ(Panel(0), "Open an image file");

    // The context menu runs "&More" under "Zoom &In".
    auto* zoomIn = form.findChild<QAction*>(QStringLiteral("PopupZoomInItem"));
    ASSERT_NE(zoomIn, nullptr);
    EXPECT_EQ(zoomIn->text(), "Zoom &In");
    // Zoom In is off while no picture is open and comes on once one is loaded.
    EXPECT_FALSE(zoomIn->isEnabled());
    form.LoadFile(WriteBmp("x.bmp", 100, 10));
    EXPECT_TRUE(zoomIn->isEnabled());
    zoomIn->trigger();
    // One zoom-in step on the 100-pixel-wide picture gives a shown width of 139.
    EXPECT_EQ(form.ViewWidth, 139);
}

// Runs action and, once its modal dialog shows, hands it to answer; the dialog's caption.
QString WithModalDialog(QAction* action, const std::function<void(QDialog&)>& answer)
{
    // The timer is started before the trigger because the trigger blocks inside the dialog's own
    // loop. The timer fires inside that loop, finds the active modal dialog, and stops itself so
    // answer runs only once. The caption is read before answer closes the dialog. If no modal
    // dialog ever appears, the caption stays empty.
    QString caption;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            poll.stop();
            caption = dialog->windowTitle();
            answer(*dialog);
        }
    });
    poll.start(10);
    action->trigger();
    return caption;
}

TEST_F(MainFormTest, ToolCommandsOpenTheirDialogs)
{
    TMainForm& form = Open();
    // Pointers to members let the table name each command before the form exists, and are applied
    // to the opened form in the loop.
    const struct {
        QAction* TMainForm::*command;
        const char* caption;
    } cases[] = {
        {&TMainForm::ToolBatchConvAction, "Batch Convert/Rename"},
        {&TMainForm::ToolHTMLAction, "HTML Album Generator"},
        {&TMainForm::ToolSetupAction, "Options"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithModalDialog(form.*c.command, [](QDialog& d) { d.reject(); }), c.caption);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(MainFormTest, OptionsApplyOnOkOnly)
{
    TMainForm& form = Open();
    ASSERT_FALSE(form.Settings.StayOnTop);
    // Returns an answer that ticks "stay on top" and then accepts or rejects the dialog as asked.
    const auto tickStayOnTop = [](bool accept) {
        return [accept](QDialog& d) {
            auto* box = d.findChild<QCheckBox*>(QStringLiteral("chkStayOnTop"));
            ASSERT_NE(box, nullptr);
            box->setChecked(true);
            accept ? d.accept() : d.reject();
        };
    };
    // When the dialog is rejected, the tick is thrown away and the setting stays off.
    WithModalDialog(form.ToolSetupAction, tickStayOnTop(false));
    EXPECT_FALSE(form.Settings.StayOnTop);
    // When it is accepted, both the setting and the window's stay-on-top flag change.
    WithModalDialog(form.ToolSetupAction, tickStayOnTop(true));
    EXPECT_TRUE(form.Settings.StayOnTop);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The effect set the slide show reads is the one the dialog stored.
    ASSERT_FALSE(SelectedEffects(form.Settings.Effects).empty());
    WithModalDialog(form.ToolSetupAction, [](QDialog& d) {
        d.findChild<QPushButton*>(QStringLiteral("btnUnselectAll"))->click();
        d.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    EXPECT_EQ(form.Settings.Effects, TEffectSet{});
}

TEST_F(MainFormTest, HelpShowsTheBundledPageInAWindowOfItsOwn)
{
    TMainForm& form = Open();
    // No browser is involved: a handler for files would see any attempt.
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
    // F1 opens the help window scrolled to the top, showing the bundled page.
    QTest::keyClick(form.PictureArea(), Qt::Key_F1);
    ASSERT_NE(form.HelpForm(), nullptr);
    QTextBrowser* browser = form.HelpForm()->Browser();
    EXPECT_TRUE(form.HelpForm()->isVisible());
    EXPECT_TRUE(browser->toPlainText().contains("Vantoric v1.6"));
    EXPECT_TRUE(browser->toPlainText().contains("Keys"));
    EXPECT_EQ(browser->verticalScrollBar()->value(), 0);

    // The index is the same window at the keys' table.
    THelpForm* first = form.HelpForm();
    // The window is made small so the keys' table lies below the first screen, and a scroll
    // position greater than 0 shows that the index jumped there.
    form.HelpForm()->resize(400, 200);
    form.HelpIndexItem->trigger();
    // The handler is removed right after the last command that might use it, before the checks.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(form.HelpForm(), first);
    EXPECT_GT(browser->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(recorder.urls.isEmpty());
    EXPECT_TRUE(messages_.empty());
}
