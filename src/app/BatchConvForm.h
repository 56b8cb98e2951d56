#pragma once
// TBatchConvForm: the batch dialog. Mode 0 ("Batch Convert/Rename") converts a list of pictures to one
// format, renames them by the naming rules, or both, or only simulates it; mode 1 ("HTML Album
// Generator") makes thumbnails and HTML pages of the list. The dialog picks the files, holds the list
// and the settings, and hands the run to the engines of src/batch, whose questions it answers with
// message boxes (AskQuestion) and whose progress it shows on its bar. Between files the run lets the
// window's events run, so the start button, then reading "&Stop ...", ends the run after the file in hand.
// Nothing of the dialog is stored when it closes.

#include "batch/AlbumRun.h"
#include "batch/BatchHost.h"
#include "batch/BatchRun.h"
#include "batch/PathList.h"
#include "graphics/PictureOption.h"

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QRgb>

#include <array>
#include <functional>

class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeView;

namespace vantoric {

class TUpDown;
class TRunBase;

class TBatchConvForm : public QDialog, private TBatchHost {
    Q_OBJECT
public:
    enum TMode { bmBatch = 0, bmAlbum = 1 };

    // mode: bmBatch or bmAlbum. The background colour of the runs is the owner's setting when the owner
    // is the main window, else the stored setting.
    TBatchConvForm(QWidget* owner, int mode);
    ~TBatchConvForm() override;

    // Shows the dialog modally in mode; the dialog's result.
    static int Open(QWidget* owner, int mode);

    // Chooses a directory for "...": the path chosen, or an empty text when the person declines.
    using DirectoryChooser = std::function<QString(QWidget* parent, const QString& start)>;
    // Replaces the chooser for the whole process; an empty one restores the platform's dialog.
    static void SetDirectoryChooser(DirectoryChooser chooser);

    int Mode() const { return mode_; }
    // The directory the file list shows.
    QString Directory() const { return directory_; }
    void SetDirectory(const QString& directory);
    // Reads the file list's directory again, keeping the selected names that are still there.
    void RefreshFileList();

    const TPathList& List() const { return list_; }
    bool Running() const { return running_; }
    // "Convert", "Rename", "Convert && Rename" or "Making Album".
    QString ActionWord() const;
    // The dialog's own save options ("&Option" edits them).
    const TPictureOption& Options() const { return options_; }
    // The album's page colours, 0xRRGGBB ("C&olors" edits them).
    const std::array<QRgb, 5>& PageColors() const { return pageColors_; }

    // The settings of a run as the controls hold them now.
    TBatchSettings BatchSettings() const;
    TAlbumSettings AlbumSettings() const;

    // What the preview shows: the 66 x 66 picture (null when it shows nothing) and the rectangle the
    // picture was stretched into.
    QImage PreviewImage() const { return preview_; }
    QRect PreviewRect() const { return previewRect_; }

    // Enables the controls, and writes the start button and the count, for the current state.
    void UpdateControls();

    // While a run is going the dialog only stops it; it closes once the run has ended.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // TBatchHost: the run's questions and progress.
    bool AskCreateDirectory(const QString& message, const QString& directory) override;
    TOverwriteAnswer AskOverwrite(const QString& message, const QString& path) override;
    TDuplicateAnswer AskDuplicate(const QString& message, const QString& path) override;
    void Progress(int position, int maximum) override;
    void ProcessEvents() override;

    void BuildFileSelection();
    void BuildList();
    void BuildBatchArea();
    void BuildAlbumArea();
    void BuildOutput();
    void BuildLayout();

    void FilterChanged(int index);
    void DriveChanged(int index);
    void TreeSelectionChanged();
    void ShowDirectoryInTree();
    void FillDrives();

    void btnAddClick();
    void btnAddAllClick();
    void btnDelClick();
    void btnDelAllClick();
    void chkSortClick();
    void btnOptionClick();
    void btnMoreClick();
    void btnColorClick();
    void btnStartClick();

    // Adds these full paths, asking about the ones the list holds already.
    void AddPaths(const QStringList& paths);
    // Shows the list's names in the list box, in the list's order.
    void ShowList();
    void UpdatePreview();
    // The long-name hint of an item view for the mouse at pos (viewport coordinates).
    QString LongNameAt(QAbstractItemView* view, const QPoint& pos) const;
    void RunBatch();
    void RunAlbum();
    // Runs the engine TRun over the list with settings, with run_ set for the stop button; an unexpected
    // failure is reported like the files' own errors.
    template <class TRun, class TSettings>
    auto RunEngine(const TSettings& settings);
    // The end of a run: the file list read again, the final message, the bar back at 0.
    void EndRun(const TRunResult& result);

    const int mode_;
    QRgb background_ = 0;
    int workers_ = 1;
    TPictureOption options_ = DefaultPictureOption;
    std::array<QRgb, 5> pageColors_;
    TPathList list_;
    QString directory_;
    QStringList mask_;
    bool syncing_ = false;
    bool running_ = false;
    bool closePending_ = false;
    TRunBase* run_ = nullptr;
    QImage preview_;
    QRect previewRect_;

    // File selection.
    QComboBox* FilterComboBox_ = nullptr;
    QListWidget* FileListBox_ = nullptr;
    QComboBox* DriveComboBox_ = nullptr;
    QTreeView* DirectoryListBox_ = nullptr;
    QFileSystemModel* dirModel_ = nullptr;
    QLabel* lblFileSelect_ = nullptr;
    // List buttons and preview.
    QPushButton* btnAdd_ = nullptr;
    QPushButton* btnAddAll_ = nullptr;
    QPushButton* btnDel_ = nullptr;
    QPushButton* btnDelAll_ = nullptr;
    QCheckBox* chkPreview_ = nullptr;
    QLabel* imgPreview_ = nullptr;
    // The list.
    QLabel* lblList_ = nullptr;
    QListWidget* ConvListBox_ = nullptr;
    QLabel* lbSelFileNum_ = nullptr;
    QCheckBox* chkSort_ = nullptr;
    // Batch mode.
    QLabel* lblSimulation_ = nullptr;
    QListWidget* SimListBox_ = nullptr;
    QComboBox* cmbAction_ = nullptr;
    QCheckBox* chkSimulate_ = nullptr;
    QGroupBox* grpTarget_ = nullptr;
    QComboBox* cmbType_ = nullptr;
    QPushButton* btnOption_ = nullptr;
    QTabWidget* pgcRename_ = nullptr;
    QLineEdit* txtPrefix_ = nullptr;
    QLineEdit* txtSuffix_ = nullptr;
    QLineEdit* txtSearch_ = nullptr;
    QCheckBox* chkRepCase_ = nullptr;
    QLineEdit* txtReplace_ = nullptr;
    QComboBox* cmbRepMode_ = nullptr;
    QComboBox* cmbExt_ = nullptr;
    QLineEdit* txtExt_ = nullptr;
    QComboBox* cmbCase_ = nullptr;
    QLineEdit* txtPrefixNum_ = nullptr;
    QLineEdit* txtSuffixNum_ = nullptr;
    QLineEdit* txtExtNum_ = nullptr;
    QLineEdit* txtStartNum_ = nullptr;
    QLineEdit* txtEndNum_ = nullptr;
    QLineEdit* txtReplaceNum_ = nullptr;
    QLineEdit* txtIncNum_ = nullptr;
    QComboBox* cmbRemNum_ = nullptr;
    QLineEdit* txtLeading_ = nullptr;
    QLineEdit* txtTailing_ = nullptr;
    // Album mode.
    QGroupBox* grpThumbnail_ = nullptr;
    QGroupBox* grpPage_ = nullptr;
    QLineEdit* txtWidth_ = nullptr;
    TUpDown* udWidth_ = nullptr;
    QLineEdit* txtHeight_ = nullptr;
    TUpDown* udHeight_ = nullptr;
    QCheckBox* chkAspectRatio_ = nullptr;
    QComboBox* cmbResizeFilter_ = nullptr;
    QLineEdit* txtBorderWidth_ = nullptr;
    TUpDown* udBorderWidth_ = nullptr;
    QComboBox* cmbDescription_ = nullptr;
    QComboBox* cmbAlignment_ = nullptr;
    QLineEdit* txtPageColumn_ = nullptr;
    TUpDown* udColumn_ = nullptr;
    QLineEdit* txtPageRow_ = nullptr;
    TUpDown* udRow_ = nullptr;
    QLineEdit* txtPageTitle_ = nullptr;
    QLineEdit* txtPageFile_ = nullptr;
    QCheckBox* chkOptimize_ = nullptr;
    QLineEdit* txtFirstLink_ = nullptr;
    QLineEdit* txtPrevLink_ = nullptr;
    QLineEdit* txtNextLink_ = nullptr;
    QLineEdit* txtLastLink_ = nullptr;
    QLineEdit* txtIndexLink_ = nullptr;
    QPushButton* btnColor_ = nullptr;
    // Output and run.
    QGroupBox* grpOutput_ = nullptr;
    QLabel* lblOutputDir_ = nullptr;
    QComboBox* cmbOutputDir_ = nullptr;
    QLineEdit* txtDir_ = nullptr;
    QPushButton* btnMore_ = nullptr;
    QCheckBox* chkOverWrite_ = nullptr;
    QCheckBox* chkDelSource_ = nullptr;
    QCheckBox* chkCopySource_ = nullptr;
    QProgressBar* ProgressBar_ = nullptr;
    QPushButton* btnStart_ = nullptr;
    QPushButton* btnClose_ = nullptr;
};

}  // namespace vantoric
