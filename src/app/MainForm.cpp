/*
 * Builds the main window (file panel and picture area side by side in a splitter, the status bar,
 * the commands, menus and tool bar) and runs loading, viewing, panning and browsing. LoadFile
 * resets the view state and sets Loading; PictureChanged, the picture's change callback, then
 * reads the kind, sizes or fits the view and starts an animation, while progress arrives as posted
 * TProgressEvent events. For kinds 0 and 1 the view is kept as the prerendered ViewBitmap when it
 * fits MaxViewBitmapPixels; otherwise FormPaint draws straight from the picture. The file panel's
 * list order drives the browsing commands.
 */
#include "app/MainForm.h"

#include "app/AboutForm.h"
#include "app/BatchConvForm.h"
#include "app/FilePanel.h"
#include "app/HandCursors.h"
#include "app/HelpForm.h"
#include "app/LoadFailure.h"
#include "app/Messages.h"
#include "app/OpenDialog.h"
#include "app/PropertiesForm.h"
#include "app/PwdForm.h"
#include "app/RecentFiles.h"
#include "app/SetupForm.h"
#include "app/StatusPanels.h"
#include "app/ViewMath.h"
#include "app/ViewRender.h"
#include "codecs/AniGraphic.h"
#include "codecs/gif/GifPainter.h"
#include "codecs/vector/HpglGraphic.h"
#include "graphics/BitmapRotate.h"
#include "platform/Colors.h"
#include "platform/Errors.h"
#include "platform/Utils.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QPainter>
#include <QRegion>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWheelEvent>

#include <utility>

#include <cstdlib>
#include <utility>

// The program's icons, pointers and help page live in a static library; this pulls them in.
static void InitResources()
{
    Q_INIT_RESOURCE(app);
}

namespace vantoric {

// Registered once at start-up, so the number differs from every other registered type; the
// progress callback posts events of this type and event() hands them to ProgressMessage.
const QEvent::Type TProgressEvent::kType = static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 200));

namespace {

// Window title, also the caption of the error boxes of OpenPath and RefreshFileList.
const QString kTitle = QStringLiteral("Vantoric v1.6");
// Starting width of the file panel; the picture area takes 651 beside it and all later growth
// through the stretch factors.
constexpr int kFilePanelWidth = 149;
constexpr int kToolBarHeight = 27;
// Largest view side that still allows ViewZoomOutAction, which raises the magnification.
constexpr int kMaxDisplayedExtent = 65535;
// The time an arrow key's pan may give each of its 20 steps.
constexpr int kPanStepMs = 4;

// A theme icon, with the program's own picture where the desktop's theme has none.
QIcon ThemeIcon(const char* themeName, const char* fallback)
{
    // The own icon gathers the 16, 24 and 32 pixel pictures from ":/icons/<size>/<name>.png";
    // QIcon::fromTheme returns it when the theme lacks themeName.
    QIcon own;
    for (int size : {16, 24, 32})
        own.addFile(QStringLiteral(":/icons/%1/%2.png").arg(size).arg(QLatin1String(fallback)), QSize(size, size));
    return QIcon::fromTheme(QString::fromLatin1(themeName), own);
}

// Splits a hint into its short part (tool tip) and long part (status panel 0).
void SetHint(QAction* action, const QString& hint)
{
    // Example: "Open file|Open an image file" gives the tool tip "Open file" and the status tip
    // "Open an image file"; a hint without a bar becomes both.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

}  // namespace

TMainForm::TMainForm(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent)
{
    // Before the first resource is used: the window icon below and the action icons in
    // CreateActions come from it.
    InitResources();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kTitle);
    setWindowIcon(QIcon(QStringLiteral(":/icons/vantoric.png")));

    pictureArea_ = new TPictureArea(*this, this);
    pictureArea_->setObjectName(QStringLiteral("PictureArea"));
    filePanel_ = new TFilePanel(this);
    filePanel_->setObjectName(QStringLiteral("FilePanel"));
    // Hidden at first; FormCreate shows it through ViewFileListAction when the saved bar settings
    // ask for it.
    filePanel_->hide();
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("Splitter1"));
    splitter_->addWidget(filePanel_);
    splitter_->addWidget(pictureArea_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // The picture area cannot be dragged shut; the file panel can.
    splitter_->setCollapsible(1, false);
    splitter_->setSizes({kFilePanelWidth, 651});
    setCentralWidget(splitter_);

    statusBar_ = new TStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(statusBar_);

    // Actions first: the menus and the tool bar add the QAction objects CreateActions makes.
    CreateActions();
    CreateMenus();
    CreateToolBar();

    // The entry just before Exit is the separator named FileExitSeparator in CreateMenus;
    // TRecentFiles gets the menu and that separator.
    recentFiles_ = new TRecentFiles(fileMenu_, fileMenu_->actions().at(fileMenu_->actions().indexOf(FileExitAction) - 1), this);
    recentFiles_->Load();
    // A recent entry opens through OpenPath, so the file panel moves to that file first.
    connect(recentFiles_, &TRecentFiles::Clicked, this, &TMainForm::OpenPath);

    connect(filePanel_, &TFilePanel::FileClicked, this, &TMainForm::LoadFile);
    // Any change of the list or its selection re-evaluates the browse commands.
    connect(filePanel_, &TFilePanel::ListChanged, this, &TMainForm::UpdateBrowseCommands);

    // Height of the client area plus whatever the menu bar needs on this desktop.
    resize(800, 566 + menuBar()->sizeHint().height());
    // Application-wide: key events of every widget in this window, the file list included, pass
    // eventFilter first.
    qApp->installEventFilter(this);
    // Only from now on does FormResize react; resizes during construction are ignored.
    resizeAttached_ = true;
    FormCreate(arguments);
}

// A background load is stopped and a grab pointer popped before the window goes; the picture's
// callbacks are detached so they cannot reach a destroyed form.
TMainForm::~TMainForm()
{
    CancelFullLoad();
    EndGrab();
    if (pointerHidden_)
        QApplication::restoreOverrideCursor();
    Picture.SetOnChange(nullptr);
    Picture.SetOnProgress(nullptr);
    try {
        // Saving errors are only logged, so nothing escapes the destructor.
        recentFiles_->Save();
    } catch (const Error& e) {
        qWarning("%s", e.what());
    }
}

void TMainForm::FormCreate(const QStringList& arguments)
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // The help page beside the program: its directory, the BaseName of its path, and ".html".
    helpFile_ = exe.dir().filePath(BaseName(exe.filePath()) + QStringLiteral(".html"));

    const BarSettings bars = LoadBarSettings();
    // trigger rather than setChecked: triggering a checkable action flips its tick and runs
    // BarActionExecute, so the bar's visibility follows.
    if (ViewToolBarAction->isChecked() != bars.toolBar)
        ViewToolBarAction->trigger();
    if (ViewStatusBarAction->isChecked() != bars.statusBar)
        ViewStatusBarAction->trigger();
    if (ViewFileListAction->isChecked() != bars.fileList)
        ViewFileListAction->trigger();

    // From here on each change of the picture lands in PictureChanged.
    Picture.SetOnChange([this](TPicture&) { PictureChanged(); });
    Picture.SetOnProgress([this](TPicture&, ProgressStage stage, int percent, const QRect&) {
        // Posted rather than handled here, so the status bar is touched only from the window's
        // event loop; stage and percent travel in the event.
        QCoreApplication::postEvent(this, new TProgressEvent(int(stage), percent));
    });

    // Read before being applied to the area, the plot and the window flags.
    LoadSettings(Settings);
    ApplySettings();

    // Entry 0's patterns fill the list; before this the list was empty.
    filePanel_->SetFilters();

    setAcceptDrops(true);
    statusBar_->SetProgressColor(QColor(0, 0, 255));

    // Defaults for the password dialog; RequestPassword changes them from the dialog's boxes.
    RememberPassword = true;
    MaskPassword = true;
    services_ = std::make_unique<TInstallServices>(*this);

    // The picture follows once the window is on screen (FormPaint).
    if (!arguments.isEmpty())
        pendingOpen_ = LongPathName(arguments.first());
}

// Answers a password request. Unasked (ask false) it hands over the remembered password when
// remembering is on and returns whether it is; asked, it shows TPwdForm prefilled and returns
// false on cancel. lastPasswordGiven_ records what was handed over, so the next request can tell a
// refusal of a real password from one of the empty password tried unasked.
bool TMainForm::RequestPassword(QString& password, bool ask, const QString& prompt)
{
    // Cleared first, so every false return leaves the output empty.
    password.clear();
    // Takes the previous answer and clears it; a request that ends in cancel leaves it empty.
    const QString tried = std::exchange(lastPasswordGiven_, QString());
    if (!ask) {
        if (RememberPassword)
            password = RememberedPassword;
        lastPasswordGiven_ = password;
        return RememberPassword;
    }
    // The container asks again with "Incorrect password" after any refusal, also of the empty password
    // tried unasked; only a password somebody gave is called wrong.
    const bool wrong = prompt.startsWith(QLatin1String("Incorrect")) && !tried.isEmpty();
    TPwdForm form(this);
    form.txtPwd->setText(RememberedPassword);
    form.chkRememberPwd->setChecked(RememberPassword);
    form.chkMask->setChecked(MaskPassword);
    // The file's name is passed only while a load runs.
    form.ShowRequest(Loading ? QFileInfo(FileName).fileName() : QString(), wrong);
    // The caller's own words head the dialog, except a claim of a wrong password nobody gave.
    if (!wrong && !prompt.isEmpty() && !prompt.startsWith(QLatin1String("Incorrect")))
        form.setWindowTitle(prompt);
    // A load shows the hourglass; the dialog wants the normal pointer.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool accepted = form.exec() == QDialog::Accepted;
    if (busy)
        QApplication::restoreOverrideCursor();
    if (!accepted)
        return false;
    password = form.txtPwd->text();
    RememberPassword = form.chkRememberPwd->isChecked();
    MaskPassword = form.chkMask->isChecked();
    // A password the person chose not to have remembered is not kept either.
    RememberedPassword = RememberPassword ? password : QString();
    lastPasswordGiven_ = password;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Commands, menus and tool bar

void TMainForm::CreateActions()
{
    // One row per command: the QAction pointer to fill, its object name, caption, shortcut, data
    // tag, start state, whether it ticks, hint and the two icon names.
    struct ActionDef {
        QAction** target;
        const char* name;
        const char* caption;
        const char* shortcut;
        int tag;  // -1: none
        // Normal: enabled and shown; Off: disabled; Hidden: not shown, though enabled; Ticked:
        // checked from the start.
        enum { Normal, Off, Hidden, Ticked } start;
        bool checkable;
        const char* hint;
        const char* themeIcon;
        const char* ownIcon;
    };
    // Every command is built from this table in one loop; each action's object name is the name of
    // the field it fills.
    const ActionDef actions[] = {
        {&FileOpenAction, "FileOpenAction", "&Open", "Ctrl+O", -1, ActionDef::Normal, false, "Open file|Open an image file", "document-open", "open"},
        {&FileSaveAsAction, "FileSaveAsAction", "&Save as...", "Ctrl+S", 0, ActionDef::Off, false, "Save file|Write the current image to a new file", "document-save-as", "saveas"},
        {&FileMultiSaveAsAction, "FileMultiSaveAsAction", "Save &animated file as...", "", 1, ActionDef::Hidden, false, "", nullptr, nullptr},
        {&FilePrintAction, "FilePrintAction", "&Print", "Ctrl+P", -1, ActionDef::Off, false, "Print|Print the current image", "document-print", "print"},
        {&FilePrintSetupAction, "FilePrintSetupAction", "Print set&up...", "", -1, ActionDef::Normal, false, "Print setup|Set up the print parameters", nullptr, nullptr},
        {&FilePropertiesAction, "FilePropertiesAction", "P&roperties...", "Alt+Return", -1, ActionDef::Off, false, "Properties|Show the file's properties and the photograph's EXIF fields", nullptr, nullptr},
        {&FileExitAction, "FileExitAction", "E&xit", "", -1, ActionDef::Normal, false, "Exit|Exit the Pelorin", "application-exit", "exit"},
        {&ViewToolBarAction, "ViewToolBarAction", "&Toolbar", "Ctrl+Alt+T", -1, ActionDef::Ticked, true, "Show/Hide the toolbar", nullptr, nullptr},
        {&ViewStatusBarAction, "ViewStatusBarAction", "Status &Bar", "Ctrl+Alt+S", -1, ActionDef::Ticked, true, "Show/Hide the status bar", nullptr, nullptr},
        {&ViewFileListAction, "ViewFileListAction", "File &List", "Ctrl+Alt+L", -1, ActionDef::Normal, true, "Show/Hide the file listbox", "view-list-details", "filelist"},
        {&ViewPreviousAction, "ViewPreviousAction", "&Previous", "", 3, ActionDef::Off, false, "Previous image|Display the previous image in the current directory", "go-previous", "previous"},
        {&ViewNextAction, "ViewNextAction", "&Next", "", 4, ActionDef::Off, false, "Next image|Display the next image in the current directory", "go-next", "next"},
        {&ViewFirstAction, "ViewFirstAction", "&First", "", -1, ActionDef::Off, false, "First image|Display the first image in the current directory", "go-first", "first"},
        {&ViewLastAction, "ViewLastAction", "&Last", "", -1, ActionDef::Off, false, "Last image|Display the last image in the current directory", "go-last", "last"},
        {&ViewPreviousPageAction, "ViewPreviousPageAction", "&Previous", "", 0, ActionDef::Off, false, "Previous page|Display the previous page in the multi-page image", nullptr, nullptr},
        {&ViewNextPageAction, "ViewNextPageAction", "&Next", "", 1, ActionDef::Off, false, "Next page|Display the next page in the multi-page image", nullptr, nullptr},
        {&ViewFirstPageAction, "ViewFirstPageAction", "&First", "", 2, ActionDef::Off, false, "First page|Display the first page in the multi-page image", nullptr, nullptr},
        {&ViewLastPageAction, "ViewLastPageAction", "&Last", "", 3, ActionDef::Off, false, "Last page|Display the last page in the multi-page image", nullptr, nullptr},
        {&ViewRotate90Action, "ViewRotate90Action", "Degree &90", "", 1, ActionDef::Off, false, "Contrarotate degree 90", nullptr, nullptr},
        {&ViewRotate180Action, "ViewRotate180Action", "Degree 1&80", "", 2, ActionDef::Off, false, "Contrarotate degree 180", nullptr, nullptr},
        {&ViewRotate270Action, "ViewRotate270Action", "Degree 2&70", "", 3, ActionDef::Off, false, "Contrarotate degree 270", nullptr, nullptr},
        {&ViewZoomInAction, "ViewZoomInAction", "&Less", "Ctrl+-", -1, ActionDef::Off, false, "Decrease magnification", "zoom-out", "zoomout"},
        {&ViewZoomOutAction, "ViewZoomOutAction", "&More", "Ctrl++", -1, ActionDef::Off, false, "Increase magnification", "zoom-in", "zoomin"},
        {&ViewOriginSizeAction, "ViewOriginSizeAction", "A&ctual Size", "Ctrl+1", -1, ActionDef::Off, false, "Show image at 100% magnification", "zoom-original", "zoomoriginal"},
        {&ViewFitVisibleAction, "ViewFitVisibleAction", "&Best Fit", "Ctrl+0", -1, ActionDef::Off, false, "Magnify image to fit screen or window", "zoom-fit-best", "zoomfit"},
        {&ViewFullScreenAction, "ViewFullScreenAction", "&Full-screen", "Ctrl+F", -1, ActionDef::Off, true, "Toggle full-screen mode", "view-fullscreen", "fullscreen"},
        {&ViewAutoFitAction, "ViewAutoFitAction", "&Auto fit", "Ctrl+A", -1, ActionDef::Normal, true, "Automatically adjust the magnification of the image to fit the screen or the window", nullptr, nullptr},
        {&ViewReloadAction, "ViewReloadAction", "&Reload", "F5", -1, ActionDef::Off, false, "Reload the image", "view-refresh", "reload"},
        {&ToolSlideAction, "ToolSlideAction", "&Slide show", "", -1, ActionDef::Off, true, "Toggle the slide show mode", "x-office-presentation", "slideshow"},
        {&ToolWallPaperCenterAction, "ToolWallPaperCenterAction", "&Centered", "Ctrl+W", 0, ActionDef::Off, false, "Use this image for the desktop wallpaper (centered)", "preferences-desktop-wallpaper", "wallpaper"},
        {&ToolWallPaperTileAction, "ToolWallPaperTileAction", "&Tiled", "Ctrl+Alt+W", 1, ActionDef::Off, false, "Use this image for the desktop wallpaper (tiled)", nullptr, nullptr},
        {&ToolWallPaperStretchAction, "ToolWallPaperStretchAction", "&Stretched", "", 2, ActionDef::Off, false, "Use this image for the desktop wallpaper (stretched)", nullptr, nullptr},
        {&ToolWallPaperRestoreAction, "ToolWallPaperRestoreAction", "&Restore", "Ctrl+Alt+R", -1, ActionDef::Normal, false, "", nullptr, nullptr},
        {&ToolBatchConvAction, "ToolBatchConvAction", "&Batch convert/rename", "Ctrl+B", 0, ActionDef::Normal, false, "Convert image formats in batch", "system-run", "batch"},
        {&ToolHTMLAction, "ToolHTMLAction", "HTML &Album Generator", "Ctrl+H", 1, ActionDef::Normal, false, "", nullptr, nullptr},
        {&ToolSetupAction, "ToolSetupAction", "&Options", "Ctrl+Alt+O", -1, ActionDef::Normal, false, "Customize by changing software options", "preferences-system", "options"},
        {&AniPlayAction, "AniPlayAction", "&Play", "", 0, ActionDef::Hidden, false, "Play the animated clip", "media-playback-start", "play"},
        {&AniPauseAction, "AniPauseAction", "P&ause", "", 1, ActionDef::Hidden, false, "Pause the animated clip", "media-playback-pause", "pause"},
        {&AniStopAction, "AniStopAction", "&Stop", "", 2, ActionDef::Hidden, false, "Stop the animated clip", "media-playback-stop", "stop"},
        {&AniFirstAction, "AniFirstAction", "&First Frame", "", 3, ActionDef::Hidden, false, "Skips to the previous track, or to the beginning if the medium doesn't use tracks", "media-skip-backward", "firstframe"},
        {&AniPreviousAction, "AniPreviousAction", "&Previous Frame", "", 4, ActionDef::Hidden, false, "Moves backward a number of frames", "media-seek-backward", "previousframe"},
        {&AniNextAction, "AniNextAction", "&Next Frame", "", 5, ActionDef::Hidden, false, "Moves forward a number of frames", "media-seek-forward", "nextframe"},
        {&AniLastAction, "AniLastAction", "&Last Frame", "", 6, ActionDef::Hidden, false, "Skips to the next track, or to the end if the medium doesn't use tracks", "media-skip-forward", "lastframe"},
        {&HelpContentAction, "HelpContentAction", "&Content", "F1", -1, ActionDef::Normal, false, "Display the on-line help contents", "help-contents", "help"},
    };
    for (const ActionDef& s : actions) {
        auto* action = new QAction(QString::fromLatin1(s.caption), this);
        action->setObjectName(QString::fromLatin1(s.name));
        // An empty shortcut string sets none.
        if (*s.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(s.shortcut)));
        // The page, animation, rotation and batch commands read this tag back as their handler's
        // argument.
        if (s.tag >= 0)
            action->setData(s.tag);
        action->setCheckable(s.checkable);
        action->setEnabled(s.start != ActionDef::Off);
        action->setVisible(s.start != ActionDef::Hidden);
        action->setChecked(s.start == ActionDef::Ticked);
        // An empty hint leaves the tips unset.
        if (*s.hint)
            SetHint(action, QString::fromLatin1(s.hint));
        // Rows without a theme icon get no icon at all.
        if (s.themeIcon)
            action->setIcon(ThemeIcon(s.themeIcon, s.ownIcon));
        addAction(action);  // shortcuts work with the menu and the bars hidden, too
        *s.target = action;
    }

    // Ctrl+= magnifies too: the same key as + without Shift.
    ViewZoomOutAction->setShortcuts({QKeySequence(QStringLiteral("Ctrl++")), QKeySequence(QStringLiteral("Ctrl+="))});

    // Two help items outside the table: no shortcut, icon or tag.
    HelpIndexItem = new QAction(QStringLiteral("&Index"), this);
    HelpIndexItem->setObjectName(QStringLiteral("HelpIndexItem"));
    SetHint(HelpIndexItem, QStringLiteral("Search the help content by the index"));
    HelpAboutItem = new QAction(QStringLiteral("&About..."), this);
    HelpAboutItem->setObjectName(QStringLiteral("HelpAboutItem"));
    SetHint(HelpAboutItem, QStringLiteral("About this software"));

    connect(FileOpenAction, &QAction::triggered, this, &TMainForm::FileOpenActionExecute);
    connect(FileExitAction, &QAction::triggered, this, &QWidget::close);
    // The three bar commands share one handler, each with the widget it shows or hides.
    connect(ViewToolBarAction, &QAction::triggered, this, [this] { BarActionExecute(ViewToolBarAction, toolBar_); });
    connect(ViewStatusBarAction, &QAction::triggered, this, [this] { BarActionExecute(ViewStatusBarAction, statusBar_); });
    connect(ViewFileListAction, &QAction::triggered, this, [this] { BarActionExecute(ViewFileListAction, filePanel_); });
    connect(ViewPreviousAction, &QAction::triggered, this, &TMainForm::BrowsePrevious);
    connect(ViewNextAction, &QAction::triggered, this, &TMainForm::BrowseNext);
    connect(ViewFirstAction, &QAction::triggered, this, &TMainForm::BrowseFirst);
    connect(ViewLastAction, &QAction::triggered, this, &TMainForm::BrowseLast);
    connect(ViewZoomInAction, &QAction::triggered, this, &TMainForm::ViewZoomInActionExecute);
    connect(ViewZoomOutAction, &QAction::triggered, this, &TMainForm::ViewZoomOutActionExecute);
    connect(ViewOriginSizeAction, &QAction::triggered, this, &TMainForm::ViewOriginSizeActionExecute);
    connect(ViewFitVisibleAction, &QAction::triggered, this, &TMainForm::ViewFitVisibleActionExecute);
    connect(ViewAutoFitAction, &QAction::triggered, this, &TMainForm::ViewAutoFitActionExecute);
    connect(ViewFullScreenAction, &QAction::triggered, this, &TMainForm::ViewFullScreenActionExecute);
    connect(ViewReloadAction, &QAction::triggered, this, &TMainForm::ViewReloadActionExecute);
    connect(HelpContentAction, &QAction::triggered, this, &TMainForm::HelpContentActionExecute);
    connect(HelpIndexItem, &QAction::triggered, this, &TMainForm::HelpIndexItemClick);
    connect(HelpAboutItem, &QAction::triggered, this, &TMainForm::HelpAboutItemClick);

    // Both save commands share FileSaveAsActionExecute, told apart by 0 and 1.
    connect(FileSaveAsAction, &QAction::triggered, this, [this] { FileSaveAsActionExecute(0); });
    connect(FileMultiSaveAsAction, &QAction::triggered, this, [this] { FileSaveAsActionExecute(1); });
    connect(FilePrintAction, &QAction::triggered, this, &TMainForm::FilePrintActionExecute);
    connect(FilePropertiesAction, &QAction::triggered, this, &TMainForm::FilePropertiesActionExecute);
    connect(FilePrintSetupAction, &QAction::triggered, this, &TMainForm::FilePrintSetupActionExecute);
    // The wallpaper commands pass 0, 1 and 2, matching their tags.
    connect(ToolWallPaperCenterAction, &QAction::triggered, this, [this] { ToolWallPaperActionExecute(0); });
    connect(ToolWallPaperTileAction, &QAction::triggered, this, [this] { ToolWallPaperActionExecute(1); });
    connect(ToolWallPaperStretchAction, &QAction::triggered, this, [this] { ToolWallPaperActionExecute(2); });
    connect(ToolWallPaperRestoreAction, &QAction::triggered, this, &TMainForm::ToolWallPaperRestoreActionExecute);

    // Page commands pass their tags 0 to 3 (previous, next, first, last); each lambda captures its
    // own action.
    for (QAction* action : {ViewPreviousPageAction, ViewNextPageAction, ViewFirstPageAction, ViewLastPageAction})
        connect(action, &QAction::triggered, this, [this, action] { ViewPageActionExecute(action->data().toInt()); });
    // Tags 0 to 6: play, pause, stop, first, previous, next and last frame.
    for (QAction* action : {AniPlayAction, AniPauseAction, AniStopAction, AniFirstAction, AniPreviousAction,
                            AniNextAction, AniLastAction})
        connect(action, &QAction::triggered, this, [this, action] { AnimateActionExecute(action->data().toInt()); });
    // Tags 1 to 3 count quarter turns for ViewRotateActionExecute.
    for (QAction* action : {ViewRotate90Action, ViewRotate180Action, ViewRotate270Action})
        connect(action, &QAction::triggered, this, [this, action] { ViewRotateActionExecute(action->data().toInt()); });

    // Batch conversion passes 0, the album generator 1.
    for (QAction* action : {ToolBatchConvAction, ToolHTMLAction})
        connect(action, &QAction::triggered, this, [this, action] { ToolBatchConvActionExecute(action->data().toInt()); });
    connect(ToolSetupAction, &QAction::triggered, this, &TMainForm::ToolSetupActionExecute);
    connect(ToolSlideAction, &QAction::triggered, this, &TMainForm::ToolSlideActionExecute);
}

void TMainForm::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    fileMenu_ = bar->addMenu(QStringLiteral("&File"));
    fileMenu_->setObjectName(QStringLiteral("FileMenu"));
    fileMenu_->addActions({FileOpenAction, FileSaveAsAction, FileMultiSaveAsAction});
    fileMenu_->addSeparator();
    fileMenu_->addActions({FilePrintAction, FilePrintSetupAction});
    fileMenu_->addSeparator();
    fileMenu_->addAction(FilePropertiesAction);
    fileMenu_->addSeparator()->setObjectName(QStringLiteral("FileExitSeparator"));
    fileMenu_->addAction(FileExitAction);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    view->addActions({ViewToolBarAction, ViewStatusBarAction, ViewFileListAction});
    view->addSeparator();
    QMenu* image = view->addMenu(QStringLiteral("&Image"));
    image->setObjectName(QStringLiteral("ViewImageMenu"));
    image->addActions({ViewPreviousAction, ViewNextAction, ViewFirstAction, ViewLastAction});
    QMenu* page = view->addMenu(QStringLiteral("&Page"));
    page->setObjectName(QStringLiteral("ViewPageMenu"));
    page->addActions({ViewPreviousPageAction, ViewNextPageAction, ViewFirstPageAction, ViewLastPageAction});
    animateMenu_ = view->addMenu(QStringLiteral("&Animate Control"));
    animateMenu_->setObjectName(QStringLiteral("ViewAnimateMenu"));
    animateMenu_->addActions({AniPlayAction, AniPauseAction, AniStopAction});
    animateMenu_->addSeparator();
    animateMenu_->addActions({AniFirstAction, AniPreviousAction, AniNextAction, AniLastAction});
    // Hidden until an animated picture loads; UpdateCommands shows it.
    animateMenu_->menuAction()->setVisible(false);
    view->addSeparator();
    QMenu* rotate = view->addMenu(QStringLiteral("&Rotate"));
    rotate->setObjectName(QStringLiteral("ViewRotateMenu"));
    rotate->addActions({ViewRotate90Action, ViewRotate180Action, ViewRotate270Action});
    QMenu* zoom = view->addMenu(QStringLiteral("&Zoom"));
    zoom->setObjectName(QStringLiteral("ViewZoomMenu"));
    zoom->addActions({ViewZoomInAction, ViewZoomOutAction, ViewFitVisibleAction, ViewOriginSizeAction});
    view->addActions({ViewFullScreenAction, ViewAutoFitAction});
    view->addSeparator();
    view->addAction(ViewReloadAction);

    // A menu item of its own that runs a command, for the entries whose caption or shortcut differs
    // from the command's; it follows the command's enabled state.
    auto proxy = [this](const QString& caption, QAction* target, const QString& name) {
        auto* item = new QAction(caption, this);
        item->setObjectName(name);
        item->setStatusTip(target->statusTip());
        item->setToolTip(target->toolTip());
        item->setIcon(target->icon());
        item->setEnabled(target->isEnabled());
        // The item runs the command's own trigger, so the command's handlers and tick state stay
        // in charge.
        connect(item, &QAction::triggered, target, &QAction::trigger);
        // After each change of the command, the item copies its enabled state and visibility.
        connect(target, &QAction::changed, item, [item, target] {
            item->setEnabled(target->isEnabled());
            item->setVisible(target->isVisible());
        });
        return item;
    };

    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("ToolMenu"));
    tools->addAction(ToolSlideAction);
    tools->addSeparator();
    QMenu* wallpaper = tools->addMenu(QStringLiteral("Set &Wallpaper"));
    wallpaper->setObjectName(QStringLiteral("ToolWallPaperMenu"));
    wallpaper->addActions({ToolWallPaperCenterAction, ToolWallPaperTileAction});
    // The stretched wallpaper gets a menu item of its own carrying Ctrl+Alt+Z, which the command
    // itself lacks.
    QAction* stretched = proxy(ToolWallPaperStretchAction->text(), ToolWallPaperStretchAction,
                               QStringLiteral("ToolWallPaperStretchItem"));
    stretched->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Z")));
    // Added to the window too, so Ctrl+Alt+Z works with the menu bar hidden.
    addAction(stretched);
    wallpaper->addAction(stretched);
    wallpaper->addAction(ToolWallPaperRestoreAction);
    tools->addActions({ToolBatchConvAction, ToolHTMLAction});
    tools->addSeparator();
    // In the Tools menu the caption carries "..."; the tool bar and pop-up keep the command's own.
    QAction* options = proxy(QStringLiteral("&Options..."), ToolSetupAction, QStringLiteral("ToolSetupItem"));
    tools->addAction(options);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    help->addActions({HelpContentAction, HelpIndexItem});
    help->addSeparator();
    help->addAction(HelpAboutItem);

    // Shown by FormContextPopup; it reuses the commands and adds proxies with captions of their
    // own.
    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName(QStringLiteral("PopupMenu"));
    popupMenu_->addAction(proxy(QStringLiteral("&Previous Image"), ViewPreviousAction, QStringLiteral("PopupPreviousItem")));
    popupMenu_->addAction(proxy(QStringLiteral("&Next Image"), ViewNextAction, QStringLiteral("PopupNextItem")));
    popupMenu_->addAction(ToolSlideAction);
    popupMenu_->addSeparator();
    QMenu* popupRotate = popupMenu_->addMenu(QStringLiteral("&Rotate"));
    popupRotate->addActions({ViewRotate90Action, ViewRotate180Action, ViewRotate270Action});
    popupMenu_->addSeparator();
    // "Zoom In" runs ViewZoomOutAction, which raises the magnification through ZoomedIn, and "Zoom
    // Out" runs ViewZoomInAction, which lowers it through ZoomedOut.
    popupMenu_->addAction(proxy(QStringLiteral("Zoom &In"), ViewZoomOutAction, QStringLiteral("PopupZoomInItem")));
    popupMenu_->addAction(proxy(QStringLiteral("Zoom &Out"), ViewZoomInAction, QStringLiteral("PopupZoomOutItem")));
    popupMenu_->addAction(proxy(QStringLiteral("Zoom &Best Fit"), ViewFitVisibleAction, QStringLiteral("PopupBestFitItem")));
    popupMenu_->addAction(proxy(QStringLiteral("Zoom A&ctual Size"), ViewOriginSizeAction, QStringLiteral("PopupActualSizeItem")));
    popupMenu_->addSeparator();
    popupMenu_->addActions({ViewReloadAction, ViewFullScreenAction});
    popupMenu_->addSeparator();
    popupMenu_->addActions({FileOpenAction, FilePrintAction});
    QMenu* popupWallpaper = popupMenu_->addMenu(QStringLiteral("Set &Wallpaper"));
    popupWallpaper->addActions({ToolWallPaperCenterAction, ToolWallPaperTileAction, ToolWallPaperStretchAction,
                                ToolWallPaperRestoreAction});
    popupMenu_->addAction(ToolSetupAction);
    popupMenu_->addSeparator();
    popupMenu_->addAction(FileExitAction);
}

void TMainForm::CreateToolBar()
{
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    // Fixed at the top: neither movable nor floatable.
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setFixedHeight(kToolBarHeight);
    // The bar's own show-hide entry is hidden; ViewToolBarAction does that job.
    toolBar_->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);  // no bar menu on the tool bar
    addToolBar(Qt::TopToolBarArea, toolBar_);

    toolBar_->addActions({FileOpenAction, FileSaveAsAction, FilePrintAction, FileExitAction});
    toolBar_->addSeparator();
    toolBar_->addActions({ViewFileListAction, ViewZoomInAction, ViewZoomOutAction, ViewFullScreenAction, ViewReloadAction});
    toolBar_->addSeparator();
    toolBar_->addActions({ToolSlideAction, ViewPreviousAction, ViewNextAction});
    toolBar_->addSeparator();
    toolBar_->addActions({ToolWallPaperCenterAction, ToolBatchConvAction, ToolSetupAction});
    toolBar_->addSeparator();
    toolBar_->addAction(HelpContentAction);

    // The animation group, shown only with an animated picture.
    animationGroup_ << toolBar_->addSeparator();
    frameLabel_ = new QLabel(QStringLiteral("Frame 2/2"), toolBar_);
    frameLabel_->setObjectName(QStringLiteral("lblFrame"));
    // animationGroup_ collects the separators and the label and slider entries; the Ani commands
    // are shown and hidden by UpdateCommands on their own.
    animationGroup_ << toolBar_->addWidget(frameLabel_);
    frameTrack_ = new QSlider(Qt::Horizontal, toolBar_);
    frameTrack_->setObjectName(QStringLiteral("trkFrame"));
    // Frames count from 1 on the track: PictureChanged sets FrameIndex() + 1.
    frameTrack_->setMinimum(1);
    frameTrack_->setValue(1);
    frameTrack_->setFixedWidth(120);
    frameTrack_->setTickPosition(QSlider::TicksBelow);
    // A page step of one frame, so a click beside the handle moves one frame.
    frameTrack_->setPageStep(1);
    // Only user moves should seek: every place in this file that sets the value blocks the signal
    // first.
    connect(frameTrack_, &QSlider::valueChanged, this, &TMainForm::FrameTrackChange);
    animationGroup_ << toolBar_->addWidget(frameTrack_);
    animationGroup_ << toolBar_->addSeparator();
    toolBar_->addActions({AniPlayAction, AniPauseAction, AniStopAction});
    animationGroup_ << toolBar_->addSeparator();
    toolBar_->addActions({AniFirstAction, AniPreviousAction, AniNextAction, AniLastAction});
    for (QAction* entry : animationGroup_)
        entry->setVisible(false);
}

// ---------------------------------------------------------------------------------------------------
// Loading and the status bar

void TMainForm::LoadFile(const QString& path)
{
    // A request while a load runs is dropped, such as a second click in the file list.
    if (Loading)
        return;
    // Started before any tear-down, so the time in panel 1 covers the whole load.
    QElapsedTimer timer;
    timer.start();

    // Whatever ran for the old picture stops before the state is reset.
    CancelFullLoad();
    EndAnimation();
    viewTurned_ = false;
    FileName = path;
    // A new picture starts at 100 percent; PictureChanged refits it when auto fit is on.
    Zoom = 1.0;
    // The old graphic's changes no longer reach the form.
    if (TGraphic* previous = Picture.Graphic())
        previous->SetOnChange(nullptr);

    // Reset until PictureChanged reads the new kind; a single page until KeepPagesOpen finds more.
    PictureKind = 0;
    MultiPage = false;
    Loading = true;
    PageCount = PageIndex = 1;
    PageStream.reset();
    ViewBitmapValid = false;
    ViewChanged = true;  // a transition running on the previous picture ends
    Progressing = false;
    // Clears any bar left from an earlier load.
    statusBar_->SetProgress(Progressing, ProgressPercent);
    // OpenReduced or OpenInBackground may take the load over; when either returns true this call
    // is done, and only otherwise is the file read here.
    if (OpenReduced(path, timer) || OpenInBackground(path, timer))
        return;
    LoadHere(path, timer);
}

void TMainForm::LoadHere(const QString& path, const QElapsedTimer& started)
{
    // Set again here, so the flag holds for the whole read whichever caller got here.
    Loading = true;
    // The wait pointer covers the read; each restore below is matched by a set.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool failed = false;
    QString reason;
    try {
        // Any exception counts as a failure; only a std::exception yields a reason line, and both
        // are logged.
        Picture.LoadFromFile(path);
    } catch (const std::exception& e) {
        LogCurrentException(qPrintable(QStringLiteral("Cannot open file '%1'").arg(path)));
        failed = true;
        reason = LoadFailureReason(path, e);
    } catch (...) {
        LogCurrentException(qPrintable(QStringLiteral("Cannot open file '%1'").arg(path)));
        failed = true;
    }
    if (failed) {
        // The box is a window of its own; it shows the normal pointer.
        QApplication::restoreOverrideCursor();
        QString text = QStringLiteral("Cannot open file '%1'").arg(path);
        if (!reason.isEmpty())
            text += QLatin1Char('\n') + reason;
        ShowMessage(this, QMessageBox::Critical, QStringLiteral("Error"), text);
        // Pushed again, so the single restore after KeepPagesOpen stays balanced.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // No picture after a failure: the area shows the background and the picture commands turn
        // off.
        Picture.SetGraphic(nullptr);
    }
    // A multi-page file keeps its file open for the page commands.
    KeepPagesOpen(path);

    QApplication::restoreOverrideCursor();
    Progressing = false;
    statusBar_->SetProgress(Progressing, ProgressPercent);
    // Loading ends here even when no change callback ran.
    Loading = false;
    const int64_t elapsed = started.elapsed();

    const bool loaded = Picture.Graphic() != nullptr;
    // Without a picture the area shows the background at once, whatever the fitting did or skipped.
    if (!loaded)
        RepaintView();
    UpdateCommands(loaded);
    // Animated kinds start playing: Play off, Pause and Stop on.
    if (loaded && PictureKind > 1)
        SetPlayState(false);
    // Only pictures that opened join the recent files.
    if (loaded)
        AddRecentFile(path);
    ShowLoadStatus(path, loaded, elapsed);
}

// Keeps a multi-page file open in PageStream and sets PageCount and MultiPage; when the file
// cannot be opened the picture is treated as one page and PageStream stays empty.
void TMainForm::KeepPagesOpen(const QString& path)
{
    if (TGraphic* graphic = Picture.Graphic()) {
        const int pages = graphic->PageCount();
        if (pages > 1) {
            PageStream = std::make_unique<QFile>(path);
            if (PageStream->open(QIODevice::ReadOnly)) {
                PageCount = pages;
                MultiPage = true;
            } else {
                PageStream.reset();
            }
        }
    }
}

// Fills the panels: 1 load time, 2 position in the list, 3 page, 4 name, 5 size in bytes, 6
// dimensions or the error, 7 zoom.
void TMainForm::ShowLoadStatus(const QString& path, bool loaded, int64_t elapsedMs)
{
    // Position counted from 1: index 4 of 10 entries shows "5/10", and no selection shows "0/10".
    statusBar_->SetPanelText(2, QStringLiteral("%1/%2").arg(filePanel_->ItemIndex() + 1).arg(filePanel_->Count()));
    statusBar_->SetPanelText(4, QFileInfo(path).fileName() + QLatin1Char(' '));
    // The size is read by opening the file; one that cannot be opened gets a message instead.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        statusBar_->SetPanelText(5, QStringLiteral("%1 bytes").arg(file.size()));
    else
        statusBar_->SetPanelText(5, QStringLiteral("Cannot determine the file size"));
    if (loaded) {
        statusBar_->SetPanelText(3, QStringLiteral("Page %1/%2").arg(PageIndex).arg(PageCount));
        statusBar_->SetPanelText(6, QStringLiteral("%1x%2").arg(ViewWidth).arg(ViewHeight));
        statusBar_->SetPanelText(7, QStringLiteral("%1%").arg(ZoomPercent(Zoom)));
        statusBar_->SetPanelText(1, QStringLiteral("Load in %1s").arg(FormatLoadTime(elapsedMs)));
    } else {
        statusBar_->SetPanelText(3, QString());
        statusBar_->SetPanelText(6, QStringLiteral("Cannot open file '%1'").arg(path));
        statusBar_->SetPanelText(7, QString());
        statusBar_->SetPanelText(1, QString());
    }
    // A damaged file shows what could be read of it; the panel of its size says so.
    if (loaded && Picture.Graphic() && Picture.Graphic()->Damaged())
        statusBar_->SetPanelText(6, QStringLiteral("%1x%2, damaged file").arg(ViewWidth).arg(ViewHeight));
    // Panels from 2 on fit their new texts; panel 0 (hints) and panel 1 keep their widths.
    for (int panel = 2; panel < TStatusBar::kPanelCount; ++panel)
        statusBar_->FitPanelToText(panel);
}

// Runs on each change of the picture. During a load it takes the kind, sets up a plot and starts
// an animation; for kinds 3 and 4 outside a load it moves the track to the new frame. Then it
// refits, re-renders or repaints, and ends the load state.
void TMainForm::PictureChanged()
{
    ViewChanged = true;
    TGraphic* graphic = Picture.Graphic();
    // Only the first change of a load reads the kind, since Loading is cleared at the end.
    if (Loading && graphic) {
        PictureKind = uint8_t(graphic->Kind());
        SetUpPlot();
        if (PictureKind >= 2) {
            const QSignalBlocker quiet(frameTrack_);
            frameTrack_->setValue(1);  // UpdateCommands sets the range and the label
            StartAnimation();
        }
    } else if (graphic && (PictureKind == 3 || PictureKind == 4)) {
        // A cursor's or a clip's new frame: the track bar follows without seeking.
        const QSignalBlocker quiet(frameTrack_);
        frameTrack_->setValue(graphic->FrameIndex() + 1);
        UpdateFrameLabel();
    }

    // With auto fit, a load or a static kind refits; frames of kinds 2 and above only repaint.
    if (ViewAutoFitAction->isChecked()) {
        if (PictureKind < 2 || Loading)
            ViewFitVisibleActionExecute();
        else
            PaintNow();
    } else {
        // Without auto fit a new picture shows at its own size, Zoom being 1 from LoadFile,
        // centred in the area.
        if (Loading) {
            ViewHeight = Picture.Height();
            ViewWidth = Picture.Width();
            CenterView();
        }
        // Static kinds are rendered afresh; UnturnView first swaps back the sides of a turned
        // view, since a fresh render is never turned.
        if (PictureKind < 2) {
            UnturnView();
            ViewBitmapValid = RenderViewBitmap(ViewWidth, ViewHeight);
        }
        if (Loading)
            RepaintView();
        else
            PaintNow();
    }
    // The load state ends at the first change, so later calls take the frame path.
    Loading = false;
}

// Sets the commands from v, whether a picture is loaded, and from the kind, page and view size
// fields; runs after each load and zoom.
void TMainForm::UpdateCommands(bool v)
{
    FileSaveAsAction->setEnabled(v);
    // For animated kinds this command saves the current frame, and the whole-file command appears.
    FileSaveAsAction->setText(PictureKind > 1 ? QStringLiteral("&Save current frame as...") : QStringLiteral("&Save as..."));
    FileMultiSaveAsAction->setVisible(v && PictureKind > 1);
    FilePrintAction->setEnabled(v);
    FilePropertiesAction->setEnabled(v);
    // Page commands follow PageIndex: on page 1 of 3 Next is on and Previous off; First and Last
    // need only a multi-page file.
    ViewNextPageAction->setEnabled(v && MultiPage && PageIndex < PageCount);
    ViewPreviousPageAction->setEnabled(v && MultiPage && PageIndex > 1);
    ViewFirstPageAction->setEnabled(v && MultiPage);
    ViewLastPageAction->setEnabled(v && MultiPage);

    const bool animated = v && PictureKind >= 2;
    for (QAction* entry : animationGroup_)
        entry->setVisible(animated);
    for (QAction* action : {AniPlayAction, AniPauseAction, AniStopAction, AniFirstAction, AniPreviousAction,
                            AniNextAction, AniLastAction})
        action->setVisible(animated);
    animateMenu_->menuAction()->setVisible(animated);
    if (animated) {
        // At least one frame; a tick every twentieth of the frames, so 45 frames give a tick every
        // 2 and fewer than 40 frames one per frame.
        const int frames = std::max(1, Picture.Graphic()->FrameCount());
        const QSignalBlocker quiet(frameTrack_);
        frameTrack_->setMaximum(frames);
        frameTrack_->setTickInterval(std::max(1, frames / 20));
        UpdateFrameLabel();
    }

    // Turning works on the rendered bitmap, so only kinds 0 and 1 can turn.
    for (QAction* action : {ViewRotate90Action, ViewRotate180Action, ViewRotate270Action})
        action->setEnabled(v && PictureKind <= 1);
    // Lowering the magnification needs a view of some size; raising it stops once a side passes
    // kMaxDisplayedExtent.
    ViewZoomInAction->setEnabled(v && ViewHeight > 0 && ViewWidth > 0);
    ViewZoomOutAction->setEnabled(v && ViewHeight <= kMaxDisplayedExtent && ViewWidth <= kMaxDisplayedExtent);
    for (QAction* action : {ViewOriginSizeAction, ViewFitVisibleAction, ViewFullScreenAction, ViewReloadAction,
                            ToolWallPaperCenterAction, ToolWallPaperTileAction, ToolWallPaperStretchAction})
        action->setEnabled(v);
}

// stopped true enables only Play; false enables only Pause and Stop.
void TMainForm::SetPlayState(bool stopped)
{
    AniPlayAction->setEnabled(stopped);
    AniPauseAction->setEnabled(!stopped);
    AniStopAction->setEnabled(!stopped);
}

bool TMainForm::event(QEvent* event)
{
    // Progress events posted by the picture's callback go to ProgressMessage.
    if (event->type() == TProgressEvent::kType) {
        ProgressMessage(static_cast<const TProgressEvent&>(*event));
        return true;
    }
    if (event->type() == QEvent::StatusTip) {
        // Hints go to panel 0; the other panels keep their texts.
        statusBar_->SetPanelText(0, static_cast<QStatusTipEvent*>(event)->tip());
        // Consumed, so QMainWindow does not also show the tip in its own way.
        return true;
    }
    return QMainWindow::event(event);
}

void TMainForm::ProgressMessage(const TProgressEvent& event)
{
    // A background load given up may have reported before it stopped: the bar is no longer its.
    if (event.load != 0 && !IsCurrentLoad(event.load))
        return;
    // Stage 0 starts the bar at 0, stage 1 moves it, stage 2 fills it to 100 and ends it.
    switch (event.stage) {
    case 0:
        statusBar_->SetOwnerDrawProgress(true);
        ProgressPercent = 0;
        Progressing = true;
        break;
    case 1:
        // Only a rise of more than 10 points is taken, clamped to 0 to 100: from 0, reports of 5,
        // 12, 20 and 25 show 12 and 25.
        if (event.percent - ProgressPercent > 10)
            ProgressPercent = uint8_t(std::clamp(event.percent, 0, 100));
        break;
    case 2:
        ProgressPercent = 100;
        statusBar_->SetOwnerDrawProgress(false);
        Progressing = false;
        break;
    // An unknown stage leaves the bar untouched.
    default:
        return;
    }
    statusBar_->SetProgress(Progressing, ProgressPercent);
}

// ---------------------------------------------------------------------------------------------------
// The view

QRect TMainForm::ViewRect() const
{
    // The picture area's rectangle in the window's own coordinates.
    return QRect(pictureArea_->mapTo(this, QPoint(0, 0)), pictureArea_->size());
}

QColor TMainForm::WindowColor() const
{
    // The setting is 0x00BBGGRR after ColorToRGB resolves system colours, so red is the low byte:
    // 0x00FF0000 gives pure blue.
    const uint32_t c = ColorToRGB(Settings.BackgroundColor);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Renders the view at width x height into ViewBitmap and returns whether ViewBitmap holds it;
// false tells the callers to paint straight from the picture.
bool TMainForm::RenderViewBitmap(int width, int height)
{
    // Nothing to show: an empty bitmap still counts as valid.
    if (width <= 0 || height <= 0) {
        ViewBitmap = QImage();
        return true;
    }
    // The product is taken in 64 bits so two large sides cannot overflow; above
    // MaxViewBitmapPixels no bitmap is kept.
    if (int64_t(width) * height > MaxViewBitmapPixels) {
        ViewBitmap = QImage();
        return false;
    }
    const TGraphic* graphic = Picture.Graphic();
    if (graphic && PictureKind == 0) {
        // An opaque raster is scaled straight from its own memory.
        const QImage source = ViewSource(*graphic);
        if (!source.isNull()) {
            QImage view = RenderView(source, QSize(width, height));
            // A failed scale gives up, and the view is painted from the picture instead.
            if (view.isNull())
                return false;
            ViewBitmap = std::move(view);
            return true;
        }
    }
    QImage view(width, height, QImage::Format_RGB32);
    // A failed allocation yields a null image and the same fallback.
    if (view.isNull())
        return false;
    view.fill(WindowColor());
    try {
        if (graphic) {
            const int w = graphic->Width();
            const int h = graphic->Height();
            QPainter painter(&view);
            // Kind 1, a picture without a size, or one at exactly the view size is drawn straight
            // into the view.
            if (PictureKind == 1 || w <= 0 || h <= 0 || (w == width && h == height)) {
                graphic->Draw(painter, QRect(0, 0, width, height));
            } else {
                // Rasters are composed over the background at their own size first and then scaled:
                // reductions average every source pixel that falls into a view pixel.
                QImage own(w, h, QImage::Format_RGB32);
                if (own.isNull())
                    return false;
                own.fill(WindowColor());
                {
                    QPainter ownPainter(&own);
                    graphic->Draw(ownPainter, QRect(0, 0, w, h));
                }
                // At kSmoothMagnificationLimit times the picture's size or more on either side,
                // pixels are enlarged as blocks instead of smoothed.
                const bool sharp = width >= kSmoothMagnificationLimit * w || height >= kSmoothMagnificationLimit * h;
                painter.drawImage(0, 0, own.scaled(width, height, Qt::IgnoreAspectRatio,
                                                   sharp ? Qt::FastTransformation : Qt::SmoothTransformation));
            }
        }
    } catch (const std::exception&) {
        // A drawing error leaves ViewBitmap as it was and reports the view invalid.
        LogCurrentException("Cannot draw the picture into the view");
        return false;
    }
    ViewBitmap = std::move(view);
    return true;
}

// Sets Zoom and the view size from the picture's size and re-renders static kinds, then refreshes
// the zoom panel and the commands, whose limits depend on the view size, before centring and
// repainting.
void TMainForm::SetZoom(double z)
{
    const int h = ScaledExtent(z, Picture.Height());
    const int w = ScaledExtent(z, Picture.Width());
    if (PictureKind < 2) {
        ViewBitmapValid = RenderViewBitmap(w, h);
        ViewChanged = true;
    }
    ViewHeight = h;
    ViewWidth = w;
    // A fresh render is never turned, so the flag goes back.
    viewTurned_ = false;
    Zoom = z;
    statusBar_->SetPanelText(7, QStringLiteral("%1%").arg(ZoomPercent(z)));
    UpdateCommands(Picture.Graphic() != nullptr);
    CenterView();
    RepaintView();
}

// Places the view by CenteredOffset and allows panning when either side exceeds the area; the
// area's pointer then shows the open hand.
void TMainForm::CenterView()
{
    const QSize area = pictureArea_->size();
    const QPoint offset = CenteredOffset(QSize(ViewWidth, ViewHeight), area);
    OffsetX = offset.x();
    OffsetY = offset.y();
    CanPan = ViewWidth > area.width() || ViewHeight > area.height();
    if (CanPan)
        pictureArea_->setCursor(GetHandCursor(HandCursor::Open));
    else
        pictureArea_->setCursor(Qt::ArrowCursor);
}

void TMainForm::RepaintView()
{
    pictureArea_->repaint();
}

void TMainForm::PaintNow()
{
    pictureArea_->repaint();
}

void TMainForm::FormPaint(QPainter& painter, const QRect& dirty)
{
    // The picture named on the command line opens after this first paint, through a zero-delay
    // timer so the window is drawn first; exchange empties pendingOpen_, so timers queued by
    // several paints open it only once.
    if (!pendingOpen_.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            const QString path = std::exchange(pendingOpen_, QString());
            if (!path.isEmpty())
                OpenPath(path);
        });
    }
    painter.fillRect(dirty, WindowColor());
    // Cleared on each paint; only the DrawViewPart path sets it.
    LastPaintSource = QRect();
    // Kinds 0 and 1 with a kept bitmap are painted from it; while a transition is pending only the
    // background is painted.
    if (PictureKind < 2 && (ViewBitmapValid || TransitionPending)) {
        if (!TransitionPending && !ViewBitmap.isNull())
            painter.drawImage(OffsetX, OffsetY, ViewBitmap);
        return;
    }
    if (const TGraphic* graphic = Picture.Graphic()) {
        // Target sized from Zoom and the graphic's own extents, at the current pan offsets.
        const QRect target(OffsetX, OffsetY, ScaledExtent(Zoom, graphic->Width()), ScaledExtent(Zoom, graphic->Height()));
        if (PictureKind == 2) {
            PaintGif(painter, target);
            return;
        }
        if (PictureKind == 0) {
            if (const QImage source = ViewSource(*graphic); !source.isNull()) {
                // Only the part under the dirty rectangle is drawn; the source rectangle used is
                // kept in LastPaintSource.
                LastPaintSource = DrawViewPart(painter, source, target, dirty);
                return;
            }
        }
        try {
            // A drawing error is logged and the background stays.
            graphic->Draw(painter, target);
        } catch (const std::exception&) {
            LogCurrentException("Cannot draw the picture");
        }
    }
}

// Refits when auto fit is on, else recentres; does nothing while resizeAttached_ is off, during
// construction and full-screen switching.
void TMainForm::FormResize()
{
    if (!resizeAttached_)
        return;
    if (ViewAutoFitAction->isChecked()) {
        ViewFitVisibleActionExecute();
    } else {
        CenterView();
        RepaintView();
    }
}

void TMainForm::BarActionExecute(QAction* action, QWidget* bar)
{
    bar->setVisible(action->isChecked());
    // The layout is settled first, so FormResize measures the area at its new size.
    if (layout())
        layout()->activate();
    FormResize();
}

void TMainForm::SetUpPlot()
{
    // Only an HPGL plot takes the background as paper colour and the width settings; other
    // graphics are left alone.
    if (auto* plot = dynamic_cast<THPGL2Graphic*>(Picture.Graphic())) {
        plot->SetPaperColor(WindowColor().rgb());
        plot->SetRealWidth(Settings.RealWidth);
        plot->SetLineWidth(Settings.HpglLineWidth);
    }
}

// Pushes the settings to the area's palette, the plot, the stay-on-top flag and the kept view
// bitmap.
void TMainForm::ApplySettings()
{
    const QColor color = WindowColor();
    QPalette palette = pictureArea_->palette();
    palette.setColor(QPalette::Window, color);
    pictureArea_->setPalette(palette);

    SetUpPlot();

    const bool onTop = Settings.StayOnTop;
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) != onTop) {
        const bool visible = isVisible();
        // Changing window flags hides a shown window, so it is shown again.
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        if (visible)
            show();
    }

    // A kept bitmap is rendered again over the new background; a turned view loses its turn, so it
    // is recentred once its sides swap back.
    if (ViewBitmapValid) {
        const bool turned = viewTurned_;
        UnturnView();
        ViewBitmapValid = RenderViewBitmap(ViewWidth, ViewHeight);
        ViewChanged = true;
        if (turned)
            CenterView();
    }
    pictureArea_->update();
}

void TMainForm::ViewZoomInActionExecute()
{
    // ViewZoomInAction steps Zoom with ZoomedOut; ViewZoomOutAction below steps it with ZoomedIn.
    SetZoom(ZoomedOut(Zoom));
}

void TMainForm::ViewZoomOutActionExecute()
{
    SetZoom(ZoomedIn(Zoom));
}

void TMainForm::ViewOriginSizeActionExecute()
{
    SetZoom(1.0);
}

void TMainForm::ViewFitVisibleActionExecute()
{
    if (!Picture.Graphic())
        return;
    const QSize area = pictureArea_->size();
    // No change when BestFitZoom gives no zoom.
    if (const auto zoom = BestFitZoom(Picture.Width(), Picture.Height(), area.width(), area.height()))
        SetZoom(*zoom);
}

void TMainForm::ViewAutoFitActionExecute()
{
    // Turning auto fit on fits at once; turning it off keeps the zoom.
    if (ViewAutoFitAction->isChecked())
        ViewFitVisibleActionExecute();
}

void TMainForm::ViewReloadActionExecute()
{
    pictureArea_->update();
}

void TMainForm::UnturnView()
{
    // Swaps the sides back only for a turned view; afterwards the flag is always clear.
    if (viewTurned_)
        std::swap(ViewWidth, ViewHeight);
    viewTurned_ = false;
}

// Turns the rendered view by tag quarter turns (1 to 3); the picture itself is untouched. Other
// tags, no picture or an animated kind change nothing.
void TMainForm::ViewRotateActionExecute(int tag)
{
    if (tag < 1 || tag > 3 || !Picture.Graphic() || PictureKind > 1)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // A stale bitmap is rendered unturned first, so the turn applies to a known state.
        if (!ViewBitmapValid) {
            UnturnView();
            ViewBitmapValid = RenderViewBitmap(ViewWidth, ViewHeight);
        }
        // A view too large to keep as a bitmap is painted straight from the picture and cannot turn.
        if (ViewBitmapValid) {
            ViewBitmap = RotatedImage(ViewBitmap, tag);
            // Half a turn keeps the sides; a quarter turn swaps them and flips viewTurned_: 800 x
            // 600 turned by 1 gives 600 x 800, and a further 3 gives back 800 x 600 with the flag
            // clear.
            if (tag != 2) {
                std::swap(ViewWidth, ViewHeight);
                viewTurned_ = !viewTurned_;
            }
            ViewChanged = true;
            CenterView();
            RepaintView();
        }
    } catch (const std::exception&) {
        LogCurrentException("Cannot turn the view");
    }
    // Restored after the catch, so an error does not leave the wait pointer up.
    QApplication::restoreOverrideCursor();
}

// Switches between full screen and a maximised window according to the command's tick.
void TMainForm::ViewFullScreenActionExecute()
{
    // The GIF's painter waits while the window changes its frame.
    const bool resumeGif = gifPainter_ && !gifPainter_->Suspended();
    if (resumeGif)
        gifPainter_->Suspend();
    // Resizes during the switch are ignored; one FormResize runs at the end.
    resizeAttached_ = false;
    if (ViewFullScreenAction->isChecked()) {
        toolBar_->hide();
        statusBar_->hide();
        filePanel_->hide();
        menuBar()->hide();
        showFullScreen();
        // The pointer is blanked once, with pointerHidden_ recording the push so it is popped
        // later.
        if (Settings.HideMouse && !pointerHidden_) {
            QApplication::setOverrideCursor(Qt::BlankCursor);
            pointerHidden_ = true;
        }
    } else {
        // Leaving full screen gives a maximised window, with each bar as its command says.
        showMaximized();
        toolBar_->setVisible(ViewToolBarAction->isChecked());
        statusBar_->setVisible(ViewStatusBarAction->isChecked());
        filePanel_->setVisible(ViewFileListAction->isChecked());
        menuBar()->show();
        if (pointerHidden_) {
            QApplication::restoreOverrideCursor();
            pointerHidden_ = false;
        }
    }
    if (layout())
        layout()->activate();
    resizeAttached_ = true;
    FormResize();
    setAcceptDrops(true);
    if (resumeGif)
        gifPainter_->Resume();
}

void TMainForm::FormDblClick()
{
    // setChecked does not emit triggered, so the handler is called directly.
    ViewFullScreenAction->setChecked(!ViewFullScreenAction->isChecked());
    ViewFullScreenActionExecute();
}

void TMainForm::FormContextPopup(const QPoint& globalPos)
{
    popupMenu_->popup(globalPos);
}

// Panning

void TMainForm::BeginGrab()
{
    // Pushes one override pointer per grab; grabbing_ pairs it with the single pop in EndGrab.
    // With the pointer hidden in full screen the grab pointer is blank too.
    if (grabbing_)
        return;
    QApplication::setOverrideCursor(pointerHidden_ ? QCursor(Qt::BlankCursor) : GetHandCursor(HandCursor::Grasping));
    grabbing_ = true;
}

void TMainForm::EndGrab()
{
    if (!grabbing_)
        return;
    QApplication::restoreOverrideCursor();
    grabbing_ = false;
}

void TMainForm::FormMouseDown(QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return;
    leftButtonDown_ = true;
    const QPoint p = event.position().toPoint();
    // The grab point relative to the view: a press at x 300 with OffsetX -100 gives DragX 400, and
    // moving to x 250 then pans to 250 - 400 = -150.
    DragX = p.x() - OffsetX;
    DragY = p.y() - OffsetY;
    // The grasping hand appears only when there is room to pan; the drag point is taken anyway.
    if (CanPan)
        BeginGrab();
}

void TMainForm::FormMouseMove(QMouseEvent& event)
{
    // Only moves with the left button held pan.
    if (!(event.buttons() & Qt::LeftButton))
        return;
    const QPoint p = event.position().toPoint();
    PanTo(p.x(), p.y(), true);
}

void TMainForm::FormMouseUp(QMouseEvent& event)
{
    if (event.button() == Qt::LeftButton) {
        leftButtonDown_ = false;
        EndGrab();
    }
}

// Pans so the drag point DragX, DragY sits under x, y. Only a side larger than the area moves,
// within ClampOffset's limits; with paintNow false only the offsets change.
void TMainForm::PanTo(int x, int y, bool paintNow)
{
    const QSize area = pictureArea_->size();
    int newX = OffsetX;
    int newY = OffsetY;
    if (ViewWidth > area.width())
        newX = ClampOffset(x - DragX, ViewWidth, area.width());
    if (ViewHeight > area.height())
        newY = ClampOffset(y - DragY, ViewHeight, area.height());
    // No movement, nothing to paint.
    if (newX == OffsetX && newY == OffsetY)
        return;
    const int dx = newX - OffsetX;
    const int dy = newY - OffsetY;
    OffsetX = newX;
    OffsetY = newY;
    if (!paintNow)
        return;
    // Bitmap views, pending transitions, animated kinds and jumps of a whole area or more are
    // repainted in full.
    if (ViewBitmapValid || TransitionPending || PictureKind > 1 || std::abs(dx) >= area.width()
        || std::abs(dy) >= area.height()) {
        PaintNow();
        return;
    }
    // A view painted straight from the picture: what stays in sight is moved on screen, and only the
    // strip that comes into sight is drawn.
    pictureArea_->scroll(dx, dy);
    // With dx 10 in an area 500 wide, the moved rectangle covers x 10 to 509, and the difference
    // leaves the strip x 0 to 9 to repaint.
    pictureArea_->repaint(QRegion(pictureArea_->rect()) - QRegion(pictureArea_->rect().translated(dx, dy)));
}

void TMainForm::ScrollByKey(int dx, int dy)
{
    // As a drag from (0, 0) by 200 pixels in 20 steps.
    DragX = -OffsetX;
    DragY = -OffsetY;
    if (CanPan)
        BeginGrab();
    // A step that comes later than its place in an 80 ms glide is left out, so that a slow display
    // shortens the glide instead of stretching it; the last step is always taken.
    QElapsedTimer glide;
    glide.start();
    for (int step = 1; step <= 20; ++step) {
        if (step < 20 && glide.elapsed() > step * kPanStepMs)
            continue;
        // With DragX = -OffsetX, PanTo aims at OffsetX + x, so step s aims 10 s pixels along dx
        // from the start, 200 at the last step; the left arrow (dx 1) moves the picture right.
        PanTo(dx * 10 * step, dy * 10 * step, true);
    }
}

// Key presses and releases of any widget in this window go to FormKeyDown and FormKeyUp, whose
// return value decides whether the widget still sees the key; wheel turns over the picture area go
// to FormMouseWheel.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        auto& key = static_cast<QKeyEvent&>(*event);
        return type == QEvent::KeyPress ? FormKeyDown(key) : FormKeyUp(key);
    }
    if (type == QEvent::Wheel && watched == pictureArea_)
        return FormMouseWheel(static_cast<QWheelEvent&>(*event));
    return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::FormKeyDown(QKeyEvent& event)
{
    // Ctrl combinations pass on to the shortcuts.
    if (event.modifiers() & Qt::ControlModifier)
        return false;
    switch (event.key()) {
    // Escape closes the window, even with the focus in the file list.
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Space:
    // Space and Page Down both step to the next file, wrapping at the end.
    case Qt::Key_PageDown:
        BrowseNext();
        break;
    case Qt::Key_PageUp:
        BrowsePrevious();
        break;
    case Qt::Key_Home:
        BrowseFirst();
        break;
    case Qt::Key_End:
        BrowseLast();
        break;
    // Arrows pan toward the part beyond that edge: Left moves the picture right.
    case Qt::Key_Left:
        ScrollByKey(1, 0);
        break;
    case Qt::Key_Up:
        ScrollByKey(0, 1);
        break;
    case Qt::Key_Right:
        ScrollByKey(-1, 0);
        break;
    case Qt::Key_Down:
        ScrollByKey(0, -1);
        break;
    // + and - zoom, on the main keyboard and the keypad alike ("=" is + without Shift).
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // A disabled zoom lets the key through to the focused widget.
        if (!ViewZoomOutAction->isEnabled())
            return false;
        ViewZoomOutAction->trigger();
        break;
    case Qt::Key_Minus:
        if (!ViewZoomInAction->isEnabled())
            return false;
        ViewZoomInAction->trigger();
        break;
    default:
        // Any other key goes on to the focused widget.
        return false;
    }
    return true;
}

bool TMainForm::FormKeyUp(QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Auto-repeat releases arrive between repeats; only the real release ends the grab.
        if (!event.isAutoRepeat())
            EndGrab();
        // Arrow releases are consumed unless Ctrl is held.
        return !(event.modifiers() & Qt::ControlModifier);
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------
// Browsing

void TMainForm::UpdateBrowseCommands()
{
    // Example: with 5 entries and the last selected, Previous is on and Next off; a slide show
    // needs at least two files.
    const int n = filePanel_->Count();
    const int i = filePanel_->ItemIndex();
    ViewPreviousAction->setEnabled(n >= 2 && i > 0);
    ViewNextAction->setEnabled(n >= 2 && i < n - 1);
    ViewFirstAction->setEnabled(n > 0);
    ViewLastAction->setEnabled(n > 0);
    ToolSlideAction->setEnabled(n > 1);
    // The position follows the list at once (a new filter, a refreshed directory), not only the next load.
    if (!FileName.isEmpty() && !Loading) {
        statusBar_->SetPanelText(2, QStringLiteral("%1/%2").arg(i + 1).arg(n));
        statusBar_->FitPanelToText(2);
    }
}

void TMainForm::LoadSelected()
{
    LoadFile(filePanel_->SelectedFileName());
}

void TMainForm::BrowseNext()
{
    const int n = filePanel_->Count();
    // A list of one file has nowhere to step.
    if (n <= 1)
        return;
    const int i = filePanel_->ItemIndex();
    // Wraps: from the last entry, or with none selected, to the first.
    filePanel_->SetItemIndex(i < 0 || i == n - 1 ? 0 : i + 1);
    LoadSelected();
}

void TMainForm::BrowsePrevious()
{
    const int n = filePanel_->Count();
    if (n <= 1)
        return;
    const int i = filePanel_->ItemIndex();
    // From the first entry, or with none selected, to the last.
    filePanel_->SetItemIndex(i > 0 ? i - 1 : n - 1);
    LoadSelected();
}

void TMainForm::BrowseFirst()
{
    if (filePanel_->Count() <= 0)
        return;
    filePanel_->SetItemIndex(0);
    LoadSelected();
}

void TMainForm::BrowseLast()
{
    const int n = filePanel_->Count();
    if (n <= 0)
        return;
    filePanel_->SetItemIndex(n - 1);
    LoadSelected();
}

void TMainForm::OpenPath(const QString& path)
{
    // The panel moves to the file first; a path naming no file gets a message and no load.
    try {
        filePanel_->SelectFile(path);
    } catch (const Error& e) {
        ShowMessage(this, QMessageBox::Critical, kTitle, e.message());
        return;
    }
    LoadFile(path);
}

void TMainForm::FileOpenActionExecute()
{
    const QString path = RunOpenPictureDialog(this);
    // An empty path loads nothing.
    if (!path.isEmpty())
        OpenPath(path);
}

void TMainForm::AddRecentFile(const QString& path)
{
    recentFiles_->Add(path);
}

// Rereads the list and selects the file on show again; if it is gone the error box says so and
// nothing is loaded.
void TMainForm::RefreshFileList()
{
    filePanel_->Refresh();
    if (FileName.isEmpty())
        return;
    try {
        filePanel_->SelectFile(FileName);
    } catch (const Error& e) {
        ShowMessage(this, QMessageBox::Critical, kTitle, e.message());
    }
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Only drags whose first URL is a local file are accepted.
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    // Only the first dropped file opens.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    OpenPath(urls.first().toLocalFile());
}

// ---------------------------------------------------------------------------------------------------
// Closing, help, about, services

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The slide show command is unticked and the window hidden before the bar settings are saved;
    // a failed save is logged and the window still closes.
    ToolSlideAction->setChecked(false);
    hide();
    try {
        SaveBarSettings(ViewToolBarAction->isChecked(), ViewStatusBarAction->isChecked(), ViewFileListAction->isChecked());
    } catch (const Error& e) {
        qWarning("%s", e.what());
    }
    event->accept();
}

uint32_t TMainForm::GetDxfOptions() const
{
    // Packs the four DXF settings into one word through PackDxfOptions.
    return PackDxfOptions(Settings.DrawVertices, Settings.FillSolid, Settings.HideBlock, Settings.DxfLineWidth);
}

void TMainForm::OpenHelp(const QString& fragment)
{
    // The page shows in a window of the program: no browser is needed, and nothing is written anywhere.
    if (!helpForm_)
        helpForm_ = new THelpForm(helpFile_, this);
    // Made once and kept, so later calls only move within the page.
    helpForm_->ShowAt(fragment);
}

void TMainForm::HelpContentActionExecute()
{
    OpenHelp(QString());
}

void TMainForm::HelpIndexItemClick()
{
    OpenHelp(QStringLiteral("index"));
}

void TMainForm::HelpAboutItemClick()
{
    TAboutForm about(this);
    about.exec();
}

void TMainForm::ToolBatchConvActionExecute(int tag)
{
    TBatchConvForm::Open(this, tag);
    // The run may have written, renamed or deleted files of the folder on show.
    RefreshFileList();
}

void TMainForm::ToolSetupActionExecute()
{
    // The two photo settings are kept to tell afterwards whether they changed.
    const bool autoOrient = Settings.AutoOrient, colorManage = Settings.ColorManage;
    const int result = TSetupForm::Execute(this, Settings);
    // kSaveDefault applies the settings just as OK does.
    if (result == QDialog::Accepted || result == TSetupForm::kSaveDefault) {
        ApplySettings();
        // The photo settings act when a picture is read: the picture on show is read again.
        if ((Settings.AutoOrient != autoOrient || Settings.ColorManage != colorManage) && Picture.Graphic() &&
            !FileName.isEmpty())
            LoadFile(FileName);
    }
}

void TMainForm::FilePropertiesActionExecute()
{
    // Without a picture there is nothing to show.
    if (!Picture.Graphic())
        return;
    TPropertiesForm form(FileName, *Picture.Graphic(), this);
    form.exec();
}

}  // namespace vantoric
