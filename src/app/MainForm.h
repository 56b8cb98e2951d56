#pragma once
// TMainForm: the viewer's one main window. It owns the current picture, its rendering at the current
// zoom, the user's settings, the file panel and the recent-files list; every way of opening a picture
// ends in LoadFile.

#include "app/PictureArea.h"
#include "app/Setting.h"
#include "graphics/PictureEx.h"
#include "graphics/PictureOption.h"
#include "graphics/Services.h"

#include <QEvent>
#include <QImage>
#include <QMainWindow>
#include <QRect>

#include <cstdint>
#include <memory>

class QAction;
class QElapsedTimer;
class QFile;
class QPrinter;
class QLabel;
class QMenu;
class QSlider;
class QSplitter;
class QToolBar;

namespace vantoric {

class TFilePanel;
class TGIFPainter;
class TGIFPainterTimer;
class THelpForm;
class TRecentFiles;
class TSaveDialog;
class TStatusBar;

// The progress report of a picture reader, posted to the window so that the status bar follows it
// when the window next handles its events.
class TProgressEvent : public QEvent {
public:
    static const QEvent::Type kType;
    TProgressEvent(int stage, int percent, uint64_t load = 0) : QEvent(kType), stage(stage), percent(percent), load(load)
    {
    }
    int stage;      // 0 starting, 1 running, 2 ending
    int percent;    // 0 to 100
    uint64_t load;  // the background load that reports it; 0 for a load on the GUI thread
};

class TMainForm : public QMainWindow, public TViewerServices, private TPictureAreaHost {
    Q_OBJECT
public:
    // arguments: the command line after the program name; the first one, if any, is opened.
    explicit TMainForm(const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Opens a picture file; failures are shown, never returned.
    void LoadFile(const QString& path);
    void PictureChanged();
    void UpdateCommands(bool v);
    void SetZoom(double z);
    void CenterView();
    void ApplySettings();
    // Gives an HP-GL plot on show the window colour as its paper and the line settings.
    void SetUpPlot();
    void RefreshFileList();
    void AddRecentFile(const QString& path);
    // Whether the whole of a picture opened reduced (OpenReduced) or in the background (OpenInBackground)
    // is still loading.
    bool FullPictureLoading() const { return fullLoad_ != nullptr; }
    // Waits for that load and swaps the picture in at once.
    void WaitForFullPicture();

    // Services that readers and dialogs read.
    int32_t GetPhotoSize() const override { return Settings.PhotoSize; }
    bool GetAutoOrient() const override { return Settings.AutoOrient; }
    bool GetColorManage() const override { return Settings.ColorManage; }
    uint32_t GetDxfOptions() const override;
    // The background colour setting, system colours resolved.
    QRgb GetBackgroundColor() const override { return WindowColor().rgb(); }
    // ask false: RememberedPassword while RememberPassword is on. ask true: the password dialog.
    bool RequestPassword(QString& password, bool ask, const QString& prompt) override;
    // The encoder dialog of a compressed AVI stream; the last choice is offered first next time.
    bool ChooseAviCodec(QString& codec) override;

    TFilePanel* FilePanel() const { return filePanel_; }
    TRecentFiles* RecentFiles() const { return recentFiles_; }
    TStatusBar* StatusPanels() const { return statusBar_; }
    QWidget* PictureArea() const { return pictureArea_; }
    QToolBar* ToolBar() const { return toolBar_; }
    QSlider* FrameTrack() const { return frameTrack_; }
    QLabel* FrameLabel() const { return frameLabel_; }
    // The painter of the animated GIF on show; null before its first paint and for other pictures.
    TGIFPainterTimer* GifPainter() const { return gifPainter_.get(); }
    QString HelpFile() const { return helpFile_; }
    // The help window; null until the first help command.
    THelpForm* HelpForm() const { return helpForm_; }

    // The window's state. Other code reads it; only the window changes it.
    QString FileName;
    TPictureEx Picture;
    QImage ViewBitmap;
    int32_t ViewHeight = 0;
    int32_t ViewWidth = 0;
    double Zoom = 1.0;
    bool Loading = false;
    bool CanPan = false;
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
    int32_t DragX = 0;
    int32_t DragY = 0;
    uint8_t PictureKind = 0;  // 0 still, 1 vector, 2 animated GIF, 3 animated cursor, 4 AVI
    bool MultiPage = false;
    int32_t PageCount = 1;
    int32_t PageIndex = 1;
    std::unique_ptr<QFile> PageStream;
    TViewerSettings Settings;
    bool Progressing = false;
    uint8_t ProgressPercent = 0;
    bool ViewBitmapValid = false;
    // A rendering larger than this is not kept in ViewBitmap; painting then draws the visible part of the
    // view straight from the picture's raster.
    int64_t MaxViewBitmapPixels = 32000000;
    // The picture pixels the last paint of such a view read (empty when it painted ViewBitmap or went
    // through the picture's own Draw).
    QRect LastPaintSource;
    // A JPEG of at least this many pixels opened with best fit on shows a reduced decode at once while the
    // whole picture loads in the background.
    int64_t ReducedOpenPixels = 4000000;
    // A picture of at least this many pixels in a format read off the GUI thread (JPEG, PNG, TIFF) loads in
    // the background, the window showing its progress.
    int64_t BackgroundOpenPixels = 4000000;
    bool TransitionPending = false;
    bool UseEffects = false;
    uint8_t EffectNumber = 0;
    bool ViewChanged = false;
    bool RememberPassword = true;
    QString RememberedPassword;
    bool MaskPassword = true;
    bool GifSeekPending = false;
    bool GifPauseAfterPaint = false;
    // What the user set in the options dialog, for every save until the program ends.
    TPictureOption SaveOptions = DefaultPictureOption;

    // Events of the save dialog: the file type changed; the option button was clicked.
    void SaveDialogTypeChange(TSaveDialog* dialog);
    void SaveDialogOptionClick(TSaveDialog* dialog);

    // The picture area in window coordinates.
    QRect ViewRect() const;

    // Commands, named for their menu path.
    QAction* FileOpenAction;
    QAction* FileSaveAsAction;
    QAction* FileMultiSaveAsAction;
    QAction* FilePrintAction;
    QAction* FilePrintSetupAction;
    QAction* FilePropertiesAction;
    QAction* FileExitAction;
    QAction* ViewToolBarAction;
    QAction* ViewStatusBarAction;
    QAction* ViewFileListAction;
    QAction* ViewPreviousAction;
    QAction* ViewNextAction;
    QAction* ViewFirstAction;
    QAction* ViewLastAction;
    QAction* ViewPreviousPageAction;
    QAction* ViewNextPageAction;
    QAction* ViewFirstPageAction;
    QAction* ViewLastPageAction;
    QAction* ViewRotate90Action;
    QAction* ViewRotate180Action;
    QAction* ViewRotate270Action;
    QAction* ViewZoomInAction;
    QAction* ViewZoomOutAction;
    QAction* ViewOriginSizeAction;
    QAction* ViewFitVisibleAction;
    QAction* ViewFullScreenAction;
    QAction* ViewAutoFitAction;
    QAction* ViewReloadAction;
    QAction* ToolSlideAction;
    QAction* ToolWallPaperCenterAction;
    QAction* ToolWallPaperTileAction;
    QAction* ToolWallPaperStretchAction;
    QAction* ToolWallPaperRestoreAction;
    QAction* ToolBatchConvAction;
    QAction* ToolHTMLAction;
    QAction* ToolSetupAction;
    QAction* AniPlayAction;
    QAction* AniPauseAction;
    QAction* AniStopAction;
    QAction* AniFirstAction;
    QAction* AniPreviousAction;
    QAction* AniNextAction;
    QAction* AniLastAction;
    QAction* HelpContentAction;
    QAction* HelpIndexItem;
    QAction* HelpAboutItem;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // TPictureAreaHost
    void FormPaint(QPainter& painter, const QRect& dirty) override;
    void FormResize() override;
    void FormMouseDown(QMouseEvent& event) override;
    void FormMouseMove(QMouseEvent& event) override;
    void FormMouseUp(QMouseEvent& event) override;
    void FormDblClick() override;
    void FormContextPopup(const QPoint& globalPos) override;

    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void FormCreate(const QStringList& arguments);

    bool FormKeyDown(QKeyEvent& event);
    // The wheel over the picture area (MainFormWheel.cpp); false when there is no picture to move.
    bool FormMouseWheel(QWheelEvent& event);
    // Sets the zoom and keeps the picture point under `point` (area coordinates) where it is, as far
    // as the view can be moved.
    void ZoomAround(double zoom, const QPoint& point);
    bool FormKeyUp(QKeyEvent& event);
    void ScrollByKey(int dx, int dy);
    void PanTo(int x, int y, bool paintNow);
    void BeginGrab();
    void EndGrab();

    // A large JPEG opened with best fit on (MainFormLoad.cpp): decoded reduced and shown at once, then
    // decoded whole on a worker thread and swapped in (FullPictureLoaded); until then the commands that
    // need the picture stay off. False when the file does not qualify or its reduced decode fails.
    bool OpenReduced(const QString& path, const QElapsedTimer& started);
    // Any other large picture whose reader may run off the GUI thread: the window stays free while a
    // worker thread decodes it, its progress in the status bar, and it is shown when ready. False when
    // the file does not qualify (the load then runs here).
    bool OpenInBackground(const QString& path, const QElapsedTimer& started);
    // Decodes the file whole with a reader of this class on a worker thread (from `data` when given);
    // `quickLook` says a reduced picture is on show meanwhile.
    void StartFullLoad(const QString& path, const QElapsedTimer& started, const TGraphicClass& cls, QByteArray data,
                       bool quickLook);
    void FullPictureLoaded(uint64_t load);
    // Whether the background load of this number is the one running.
    bool IsCurrentLoad(uint64_t load) const;
    // The load on this thread, failures shown; the second half of LoadFile.
    void LoadHere(const QString& path, const QElapsedTimer& started);
    // A multi-page file stays open for paging through it.
    void KeepPagesOpen(const QString& path);
    // Stops a background load (the result is dropped) and waits for its thread.
    void CancelFullLoad();

    bool RenderViewBitmap(int width, int height);
    void RepaintView();
    void PaintNow();
    void ProgressMessage(const TProgressEvent& event);
    void ShowLoadStatus(const QString& path, bool loaded, int64_t elapsedMs);
    void UpdateBrowseCommands();
    void SetPlayState(bool stopped);

    // Pages and animation playback (MainFormAnimate.cpp).
    void ViewPageActionExecute(int tag);
    void AnimateActionExecute(int tag);
    void FrameTrackChange();
    void UpdateFrameLabel();
    void TrackGifFrame(TGIFPainter& painter);
    void PauseGifAfterFrame();
    // A fresh load of an animation: its playback starts (a GIF's with its first paint).
    void StartAnimation();
    // Before the next load: the GIF's painter ends, a cursor's and a clip's timers stop.
    void EndAnimation();
    // The GIF's off-screen bitmap into target; starts the painter on the first paint.
    void PaintGif(QPainter& painter, const QRect& target);
    void StartGifPainter();
    void PlayAnimation(bool play);
    QColor WindowColor() const;

    // Browsing (the steps that the commands, the keys and the slide show share).
    void BrowseNext();
    void BrowsePrevious();
    void BrowseFirst();
    void BrowseLast();
    void LoadSelected();
    // Gives a path to the file panel and loads it; "Invalid file name - %s" when it names no file.
    void OpenPath(const QString& path);

    void FileOpenActionExecute();
    // Save as, print and wallpaper (MainFormSave.cpp).
    void FileSaveAsActionExecute(int tag);
    void FilePrintActionExecute();
    void FilePropertiesActionExecute();
    void FilePrintSetupActionExecute();
    void ToolWallPaperActionExecute(int tag);
    void ToolWallPaperRestoreActionExecute();
    // The slide show (MainFormSlide.cpp): runs the whole show when the command becomes ticked, until it is
    // unticked again (by the command, by closing the window or at the end of a show without repeat).
    void ToolSlideActionExecute();
    void ToolBatchConvActionExecute(int tag);
    void ToolSetupActionExecute();
    // Steps to the next picture by the show's order.
    void SlideToNextPicture();
    // Brings the picture just loaded in over the background; false when the window was destroyed meanwhile.
    bool RunSlideTransition(QImage& work);
    // Handles events for the show's interval; false when the window was destroyed meanwhile.
    bool SlideDelay(bool paused);
    QPrinter& Printer();
    void BarActionExecute(QAction* action, QWidget* bar);
    void ViewZoomInActionExecute();
    void ViewZoomOutActionExecute();
    void ViewOriginSizeActionExecute();
    void ViewFitVisibleActionExecute();
    void ViewAutoFitActionExecute();
    void ViewFullScreenActionExecute();
    void ViewReloadActionExecute();
    // Turns the view bitmap by the command's tag: 1 a quarter turn clockwise, 2 a half turn, 3 a quarter
    // turn counterclockwise. The picture itself stays as loaded.
    // Puts back the view size of the unturned picture before it is rendered again.
    void UnturnView();
    void ViewRotateActionExecute(int tag);
    void HelpContentActionExecute();
    void HelpIndexItemClick();
    void HelpAboutItemClick();
    void OpenHelp(const QString& fragment);

    TPictureArea* pictureArea_;
    TFilePanel* filePanel_;
    QSplitter* splitter_;
    TStatusBar* statusBar_;
    QToolBar* toolBar_;
    QLabel* frameLabel_;
    QSlider* frameTrack_;
    QList<QAction*> animationGroup_;   // tool bar entries of the animation group
    QMenu* fileMenu_;
    QMenu* animateMenu_;
    QMenu* popupMenu_;
    TRecentFiles* recentFiles_;
    QString helpFile_;
    THelpForm* helpForm_ = nullptr;  // made at the first help command, kept for the next
    bool resizeAttached_ = false;
    bool grabbing_ = false;
    bool pointerHidden_ = false;
    std::unique_ptr<TInstallServices> services_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<TGIFPainterTimer> gifPainter_;
    QString aviCodec_;
    QString lastPasswordGiven_;
    int wheelZoomRest_ = 0;  // Ctrl+wheel eighths of a degree not yet turned into a zoom step  // what RequestPassword last handed out, so that a refusal of it can be told
    bool viewTurned_ = false;  // ViewBitmap is turned a quarter: ViewWidth and ViewHeight are swapped
    bool slideShowRunning_ = false;
    bool leftButtonDown_ = false;  // pressed on the picture area and not yet released: the slide show waits
    struct TFullLoad;
    std::shared_ptr<TFullLoad> fullLoad_;  // shared: the type is complete only in MainFormLoad.cpp
    uint64_t lastLoad_ = 0;
    QString pendingOpen_;  // named on the command line: opened once the window has painted itself
};

}  // namespace vantoric
