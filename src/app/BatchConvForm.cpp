/*
 * Drives a dialog that, in batch mode, converts or renames a list of pictures and, in album mode,
 * builds HTML album pages from them. Files are picked in the left pane (filter, drive box,
 * directory tree) and added to list_, which ConvListBox_ mirrors through ShowList. Start reads the
 * controls into TBatchSettings or TAlbumSettings and hands them, with a copy of the listed paths
 * and the form itself, to TBatchRun or TAlbumRun through RunEngine. Progress, ProcessEvents and
 * the three Ask methods serve that run. running_ is set by Progress(0) and cleared in EndRun, and
 * a close asked for during a run only stops it and is carried out afterwards.
 */
#include "app/BatchConvForm.h"

#include "app/Controls.h"
#include "app/FileFilters.h"
#include "app/MainForm.h"
#include "app/Messages.h"
#include "app/OptionForm.h"
#include "app/PageColorForm.h"
#include "app/Setting.h"
#include "graphics/PictureEx.h"
#include "platform/Colors.h"
#include "platform/Errors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTabWidget>
#include <QThread>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace vantoric {

namespace {

// Side of the square preview image in pixels; UpdatePreview scales every picture, up or down, to
// fit inside it.
constexpr int kPreviewSize = 66;
// The first six target types have option pages (option kinds 1 to 6).
constexpr int kTypesWithOptions = 6;
const QString kConfirm = QStringLiteral("Confirm");

// Function-local static shared by every form; while it is empty, btnMoreClick uses QFileDialog.
TBatchConvForm::DirectoryChooser& Chooser()
{
    static TBatchConvForm::DirectoryChooser chooser;
    return chooser;
}

// A box that takes control characters and the given characters; any other key beeps and is dropped.
// Pasted text is not filtered: the run reads every number box with the integer reader.
class TKeyFilter : public QObject {
public:
    TKeyFilter(QObject* parent, QString allowed)
        : QObject(parent)
        , allowed_(std::move(allowed))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            // Codes below 32 and 127 are control characters, so Backspace passes, and keys with no
            // text (arrows, Home) pass as well; in a digits box "a" beeps and is swallowed while
            // "5" goes through.
            if (!text.isEmpty() && text[0].unicode() >= 32 && text[0].unicode() != 127 && !allowed_.contains(text[0])) {
                QApplication::beep();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString allowed_;
};

const QString kDigits = QStringLiteral("0123456789");

// The run's bar with "position/maximum" in bold over it, combined with the bar's pixels by exclusive-or
// (white text on black), so the text shows on the filled part and the empty part alike.
class TProgressText : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

    // The text drawn over the bar; empty draws none.
    void SetCaption(const QString& caption)
    {
        caption_ = caption;
        update();
    }

protected:
    // The caption is centred and moved one pixel up and left; for example, on a 200-pixel bar a
    // 40-pixel caption starts at x = (200 - 40) / 2 - 1 = 79.
    void paintEvent(QPaintEvent* event) override
    {
        QProgressBar::paintEvent(event);
        if (caption_.isEmpty())
            return;
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        const QSize size(metrics.horizontalAdvance(caption_), metrics.height());
        QImage text(size, QImage::Format_RGB32);
        text.fill(Qt::black);
        {
            QPainter painter(&text);
            painter.setFont(bold);
            painter.setPen(Qt::white);
            painter.drawText(text.rect(), Qt::AlignLeft | Qt::AlignVCenter, caption_);
        }
        QPainter painter(this);
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.drawImage(QPoint((width() - size.width()) / 2 - 1, (height() - size.height()) / 2 - 1), text);
    }

private:
    QString caption_;
};

QLabel* MakeLabel(QWidget* parent, const QString& caption, QWidget* buddy = nullptr)
{
    auto* label = new QLabel(caption, parent);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// A number box taking the keys of allowed, about chars characters wide.
QLineEdit* MakeNumberEdit(QWidget* parent, const char* name, const QString& allowed, int chars,
                          const QString& text = QString())
{
    QLineEdit* edit = MakeEdit(parent, name, text);
    // The filter has the edit as its parent, so it is deleted with the edit.
    edit->installEventFilter(new TKeyFilter(edit, allowed));
    // The width is the advance of "0" times chars plus 14 pixels; with a 7-pixel "0" and chars 5
    // that gives 7 * 5 + 14 = 49.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 14);
    return edit;
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->addItems(items);
    return list;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& caption, bool checked = false)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // Enter in a text box must not start anything.
    button->setAutoDefault(false);
    return button;
}

// An edit of digits with its up-down, for a number from minimum to maximum.
TUpDown* MakeUpDown(QWidget* parent, QLineEdit*& edit, const char* editName, const char* upDownName, int minimum,
                    int maximum, int position)
{
    // Three digit widths, enough for every range used here (up to 256).
    edit = MakeNumberEdit(parent, editName, kDigits, 3);
    auto* upDown = new TUpDown(parent);
    upDown->setObjectName(QLatin1String(upDownName));
    upDown->SetRange(minimum, maximum);
    upDown->SetPosition(position);
    upDown->SetAssociate(edit);
    return upDown;
}

QHBoxLayout* Spin(QLineEdit* edit, TUpDown* upDown)
{
    auto* row = new QHBoxLayout;
    // No spacing, so the edit and its up-down sit flush together.
    row->setSpacing(0);
    row->addWidget(edit);
    row->addWidget(upDown);
    return row;
}

// The number an up-down's edit holds, held to the up-down's range; the up-down's position when the
// edit holds no number.
int NumberOf(const QLineEdit* edit, const TUpDown* upDown)
{
    bool ok = false;
    const int typed = edit->text().trimmed().toInt(&ok);
    // Examples for the range 16 to 256: "300" gives 256, " 42 " gives 42, "-5" gives 16, and an
    // empty or non-numeric text gives the up-down's position.
    return ok ? std::clamp(typed, upDown->Minimum(), upDown->Maximum()) : upDown->Position();
}

QStringList Names(const std::vector<QString>& names)
{
    return QStringList(names.begin(), names.end());
}

}  // namespace

// Static and shared by all forms; an empty chooser restores the standard directory dialog.
void TBatchConvForm::SetDirectoryChooser(DirectoryChooser chooser)
{
    Chooser() = std::move(chooser);
}

// Modal; returns exec's result code.
int TBatchConvForm::Open(QWidget* owner, int mode)
{
    TBatchConvForm form(owner, mode);
    return form.exec();
}

// Any mode other than bmAlbum becomes bmBatch; the page colours start from a default-constructed
// TAlbumSettings and are edited by btnColorClick.
TBatchConvForm::TBatchConvForm(QWidget* owner, int mode)
    : QDialog(owner)
    , mode_(mode == bmAlbum ? bmAlbum : bmBatch)
    , pageColors_(TAlbumSettings().Colors)
{
    setObjectName(QStringLiteral("BatchConvForm"));
    setWindowTitle(mode_ == bmAlbum ? QStringLiteral("HTML Album Generator") : QStringLiteral("Batch Convert/Rename"));
    // Removes the title bar's context-help button.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // A system colour is resolved here, on the window's thread, not by the conversions on theirs.
    if (const auto* main = qobject_cast<const TMainForm*>(owner)) {
        // Taken from the main window when that is the owner, otherwise from the saved viewer
        // settings.
        background_ = ColorToRGB(main->GetBackgroundColor());
    } else {
        TViewerSettings settings;
        LoadSettings(settings);
        background_ = ColorToRGB(settings.BackgroundColor);
    }
    // The conversions of a batch run go to threads of their own; the questions, the progress and the
    // window's events stay on this thread.
    workers_ = std::max(1, QThread::idealThreadCount());

    // Only one of the two mode areas is built, so the other mode's widgets do not exist; that is
    // why SimListBox_ and the views are checked before use. BuildLayout must come last because it
    // places the widgets built before it.
    BuildFileSelection();
    BuildList();
    if (mode_ == bmAlbum)
        BuildAlbumArea();
    else
        BuildBatchArea();
    BuildOutput();
    BuildLayout();
    // The long-name hints follow the mouse over the four lists.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FileListBox_),
                                    static_cast<QAbstractItemView*>(DirectoryListBox_),
                                    static_cast<QAbstractItemView*>(ConvListBox_),
                                    static_cast<QAbstractItemView*>(SimListBox_)}) {
        if (!view)
            continue;
        // Tracking delivers MouseMove without a button held, which eventFilter needs to update the
        // long-name hints.
        view->viewport()->setMouseTracking(true);
        view->viewport()->installEventFilter(this);
    }

    // FillDrives must come first: ShowDirectoryInTree, reached from SetDirectory, picks the drive
    // entry from the filled box.
    FillDrives();
    SetDirectory(QDir::currentPath());
    UpdateControls();
}

TBatchConvForm::~TBatchConvForm() = default;

void TBatchConvForm::BuildFileSelection()
{
    FilterComboBox_ = new QComboBox(this);
    FilterComboBox_->setObjectName(QStringLiteral("FilterComboBox"));
    FilterComboBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FilterComboBox_->setMinimumContentsLength(12);
    for (const FileFilter& filter : PictureFilters())
        FilterComboBox_->addItem(filter.text);
    FilterComboBox_->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the mask for entry 0 is set here by hand;
    // FilterChanged changes it afterwards.
    mask_ = PictureFilters().front().patterns;

    FileListBox_ = new QListWidget(this);
    FileListBox_->setObjectName(QStringLiteral("FileListBox"));
    FileListBox_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileListBox_->setUniformItemSizes(true);
    lblFileSelect_ = MakeLabel(this, QStringLiteral("&File Select Window:"), FileListBox_);

    DriveComboBox_ = new QComboBox(this);
    DriveComboBox_->setObjectName(QStringLiteral("DriveComboBox"));
    DriveComboBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DriveComboBox_->setMinimumContentsLength(12);
    dirModel_ = new QFileSystemModel(this);
    // The tree shows directories only, without "." and "..".
    dirModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    DirectoryListBox_ = new QTreeView(this);
    DirectoryListBox_->setObjectName(QStringLiteral("DirectoryListBox"));
    DirectoryListBox_->setModel(dirModel_);
    // Only the name column remains.
    for (int column = 1; column < dirModel_->columnCount(); ++column)
        DirectoryListBox_->hideColumn(column);
    DirectoryListBox_->setHeaderHidden(true);
    DirectoryListBox_->header()->setStretchLastSection(true);
    DirectoryListBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // activated fires only on the user's choice, not on setCurrentIndex, so ShowDirectoryInTree
    // moving the drive box does not loop back into SetDirectory.
    connect(FilterComboBox_, &QComboBox::activated, this, &TBatchConvForm::FilterChanged);
    connect(DriveComboBox_, &QComboBox::activated, this, &TBatchConvForm::DriveChanged);
    // TreeSelectionChanged ignores changes made while syncing_ is set.
    connect(DirectoryListBox_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { TreeSelectionChanged(); });
    // The model reads directories in the background; once the branch down to the shown directory is
    // there, bring it into view.
    connect(dirModel_, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        // Example: with directory_ "/home/u/pics", the loaded branch "/home/u" holds it, so the
        // tree is moved on to the shown directory.
        if (directory_ == loaded || directory_.startsWith(WithSeparator(loaded)))
            ShowDirectoryInTree();
    });
    // A new file selection changes the preview and the Add button.
    connect(FileListBox_, &QListWidget::itemSelectionChanged, this, [this] {
        UpdatePreview();
        UpdateControls();
    });
    connect(FileListBox_, &QListWidget::itemDoubleClicked, this, [this] { btnAddClick(); });
}

// Builds the Add/Remove buttons, the preview and the list of files to process, shared by both
// modes.
void TBatchConvForm::BuildList()
{
    btnAdd_ = MakeButton(this, "btnAdd", QStringLiteral("&Add >"));
    btnAddAll_ = MakeButton(this, "btnAddAll", QStringLiteral("A&dd All >>"));
    btnDel_ = MakeButton(this, "btnDel", QStringLiteral("&Remove <"));
    btnDelAll_ = MakeButton(this, "btnDelAll", QStringLiteral("R&emove All <<"));
    chkPreview_ = MakeCheck(this, "chkPreview", QStringLiteral("Prev&iew"));
    imgPreview_ = new QLabel(this);
    imgPreview_->setObjectName(QStringLiteral("imgPreview"));
    imgPreview_->setFixedSize(kPreviewSize, kPreviewSize);

    ConvListBox_ = new QListWidget(this);
    ConvListBox_->setObjectName(QStringLiteral("ConvListBox"));
    ConvListBox_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Filtered on the list itself for the Delete key; its viewport is filtered separately for the
    // hints.
    ConvListBox_->installEventFilter(this);
    const QString listCaption =
        mode_ == bmAlbum ? QStringLiteral("Image File List:") : QStringLiteral("Convert/Rename &List:");
    lblList_ = MakeLabel(this, listCaption, ConvListBox_);
    lbSelFileNum_ = new QLabel(QStringLiteral("0"), this);
    lbSelFileNum_->setObjectName(QStringLiteral("lbSelFileNum"));
    chkSort_ = MakeCheck(this, "chkSort", QStringLiteral("S&ort List"));

    connect(btnAdd_, &QPushButton::clicked, this, &TBatchConvForm::btnAddClick);
    connect(btnAddAll_, &QPushButton::clicked, this, &TBatchConvForm::btnAddAllClick);
    connect(btnDel_, &QPushButton::clicked, this, &TBatchConvForm::btnDelClick);
    connect(btnDelAll_, &QPushButton::clicked, this, &TBatchConvForm::btnDelAllClick);
    connect(chkPreview_, &QCheckBox::toggled, this, &TBatchConvForm::UpdatePreview);
    connect(chkSort_, &QCheckBox::toggled, this, &TBatchConvForm::chkSortClick);
    connect(ConvListBox_, &QListWidget::itemSelectionChanged, this, &TBatchConvForm::UpdateControls);
    // A double-click removes the selected entries from the list.
    connect(ConvListBox_, &QListWidget::itemDoubleClicked, this, [this] { btnDelClick(); });
}

void TBatchConvForm::BuildBatchArea()
{
    SimListBox_ = new QListWidget(this);
    SimListBox_->setObjectName(QStringLiteral("SimListBox"));
    lblSimulation_ = MakeLabel(this, QStringLiteral("Simulation Results:"));

    // The row index is cast to TBatchAction in UpdateControls and BatchSettings, so these items
    // must follow that enum's order.
    cmbAction_ = MakeList(
        this, "cmbAction",
        {QStringLiteral("Convert only"), QStringLiteral("Rename only"), QStringLiteral("Convert & Rename")});
    chkSimulate_ = MakeCheck(this, "chkSimulate", QStringLiteral("Simulate actions onl&y"));

    grpTarget_ = new QGroupBox(QStringLiteral("Convert Target &Type"), this);
    grpTarget_->setObjectName(QStringLiteral("grpTarget"));
    QStringList types;
    // The types keep BatchTargetTypes' order: the row is stored as TargetType, and btnOptionClick
    // turns it into option kind row + 1.
    for (const TBatchTargetType& type : BatchTargetTypes())
        types << type.Name;
    cmbType_ = MakeList(grpTarget_, "cmbType", types);
    btnOption_ = MakeButton(grpTarget_, "btnOption", QStringLiteral("&Option"));
    auto* target = new QHBoxLayout(grpTarget_);
    target->addWidget(cmbType_, 1);
    target->addWidget(btnOption_);

    pgcRename_ = new QTabWidget(this);
    pgcRename_->setObjectName(QStringLiteral("pgcRename"));

    auto* rename = new QWidget;
    rename->setObjectName(QStringLiteral("tsRename"));
    txtPrefix_ = MakeEdit(rename, "txtPrefix");
    txtSuffix_ = MakeEdit(rename, "txtSuffix");
    txtSearch_ = MakeEdit(rename, "txtSearch");
    chkRepCase_ = MakeCheck(rename, "chkRepCase", QStringLiteral("Case sensiti&ve"));
    txtReplace_ = MakeEdit(rename, "txtReplace");
    cmbRepMode_ =
        MakeList(rename, "cmbRepMode", {QStringLiteral("First Occurrence"), QStringLiteral("All Occurrences")});
    // Row 1 means the extension is added rather than replaced (AddExt in BatchSettings).
    cmbExt_ = MakeList(rename, "cmbExt", {QStringLiteral("Rename Ext."), QStringLiteral("Add Ext.")});
    txtExt_ = MakeEdit(rename, "txtExt");
    // The row is cast to TRenameRules::Case.
    cmbCase_ = MakeList(rename, "cmbCase",
                        {QStringLiteral("Don't change"), QStringLiteral("UPPER CASE"), QStringLiteral("lower case")});
    auto* renameGrid = new QGridLayout(rename);
    renameGrid->addWidget(MakeLabel(rename, QStringLiteral("Add Prefi&x"), txtPrefix_), 0, 0);
    renameGrid->addWidget(txtPrefix_, 0, 1);
    renameGrid->addWidget(MakeLabel(rename, QStringLiteral("Add S&uffix"), txtSuffix_), 0, 2);
    renameGrid->addWidget(txtSuffix_, 0, 3);
    renameGrid->addWidget(MakeLabel(rename, QStringLiteral("Searc&h for"), txtSearch_), 1, 0);
    renameGrid->addWidget(txtSearch_, 1, 1);
    renameGrid->addWidget(chkRepCase_, 1, 2, 1, 2);
    renameGrid->addWidget(MakeLabel(rename, QStringLiteral("Replace &with"), txtReplace_), 2, 0);
    renameGrid->addWidget(txtReplace_, 2, 1);
    renameGrid->addWidget(MakeLabel(rename, QStringLiteral("Re&place mode"), cmbRepMode_), 2, 2);
    renameGrid->addWidget(cmbRepMode_, 2, 3);
    renameGrid->addWidget(cmbExt_, 3, 0);
    renameGrid->addWidget(txtExt_, 3, 1);
    renameGrid->addWidget(MakeLabel(rename, QStringLiteral("Case"), cmbCase_), 3, 2);
    renameGrid->addWidget(cmbCase_, 3, 3);
    renameGrid->setColumnStretch(1, 1);
    renameGrid->setColumnStretch(3, 1);
    renameGrid->setRowStretch(4, 1);

    auto* renumber = new QWidget;
    renumber->setObjectName(QStringLiteral("tsRenumber"));
    txtPrefixNum_ = MakeNumberEdit(renumber, "txtPrefixNum", kDigits, 5);
    txtSuffixNum_ = MakeNumberEdit(renumber, "txtSuffixNum", kDigits, 5);
    txtExtNum_ = MakeNumberEdit(renumber, "txtExtNum", kDigits, 5);
    txtStartNum_ = MakeNumberEdit(renumber, "txtStartNum", kDigits, 5);
    txtEndNum_ = MakeNumberEdit(renumber, "txtEndNum", kDigits, 5);
    txtReplaceNum_ = MakeNumberEdit(renumber, "txtReplaceNum", kDigits, 5);
    // One step per file, so that a number added to every name counts up.
    txtIncNum_ = MakeNumberEdit(renumber, "txtIncNum", kDigits + QStringLiteral("+-"), 5, QStringLiteral("1"));
    // The row is cast to TRenumberRules::Remove.
    cmbRemNum_ = MakeList(renumber, "cmbRemNum",
                          {QStringLiteral("Keep File Name and Ext."), QStringLiteral("Remove File Name"),
                           QStringLiteral("Remove Ext.")});
    txtLeading_ = MakeEdit(renumber, "txtLeading");
    txtTailing_ = MakeEdit(renumber, "txtTailing");
    auto* renumberGrid = new QGridLayout(renumber);
    const struct {
        const char* caption;
        QWidget* box;
    } numbers[] = {
        {"Add Prefi&x#", txtPrefixNum_}, {"Add S&uffix#", txtSuffixNum_}, {"Add Ext&.#", txtExtNum_},
        {"Search &From#", txtStartNum_}, {"&To#", txtEndNum_},           {"&Replace with#", txtReplaceNum_},
    };
    // Label i goes to row i / 3 and column i % 3 * 2, its box one column right; for example, i = 4
    // ("&To#") lands in row 1, label column 2, box column 3.
    for (int i = 0; i < 6; ++i) {
        renumberGrid->addWidget(MakeLabel(renumber, QLatin1String(numbers[i].caption), numbers[i].box), i / 3,
                                i % 3 * 2);
        renumberGrid->addWidget(numbers[i].box, i / 3, i % 3 * 2 + 1);
    }
    renumberGrid->addWidget(MakeLabel(renumber, QStringLiteral("&Increase by"), txtIncNum_), 2, 0);
    renumberGrid->addWidget(txtIncNum_, 2, 1);
    renumberGrid->addWidget(MakeLabel(renumber, QStringLiteral("&While adding #'s"), cmbRemNum_), 2, 2);
    // Spans columns 3 to 5, up to the stretched last column.
    renumberGrid->addWidget(cmbRemNum_, 2, 3, 1, 3);
    auto* texts = new QHBoxLayout;
    texts->addWidget(MakeLabel(renumber, QStringLiteral("Leadin&g text/0's"), txtLeading_));
    texts->addWidget(txtLeading_, 1);
    texts->addWidget(MakeLabel(renumber, QStringLiteral("Trailing text/&0's"), txtTailing_));
    texts->addWidget(txtTailing_, 1);
    renumberGrid->addLayout(texts, 3, 0, 1, 6);
    renumberGrid->setColumnStretch(5, 1);
    renumberGrid->setRowStretch(4, 1);

    // The tab shown when the run starts decides the rules: BatchSettings sets Renumber when page 1
    // is current.
    pgcRename_->addTab(rename, QStringLiteral("Rename optio&ns"));
    pgcRename_->addTab(renumber, QStringLiteral("Renum&ber options"));

    // currentIndexChanged also fires on changes made by code, so the controls follow every change
    // of action or type.
    connect(cmbAction_, &QComboBox::currentIndexChanged, this, &TBatchConvForm::UpdateControls);
    connect(cmbType_, &QComboBox::currentIndexChanged, this, &TBatchConvForm::UpdateControls);
    connect(btnOption_, &QPushButton::clicked, this, &TBatchConvForm::btnOptionClick);
}

// Builds the thumbnail and page settings used only in album mode; just the first two target types
// are offered, and row 1 becomes GifThumbnails in AlbumSettings.
void TBatchConvForm::BuildAlbumArea()
{
    grpThumbnail_ = new QGroupBox(QStringLiteral("Thumbnail"), this);
    grpThumbnail_->setObjectName(QStringLiteral("grpThumbnail"));
    QWidget* t = grpThumbnail_;
    cmbType_ = MakeList(t, "cmbType", {BatchTargetTypes()[0].Name, BatchTargetTypes()[1].Name});
    cmbType_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbType_->setMinimumContentsLength(16);
    btnOption_ = MakeButton(t, "btnOption", QStringLiteral("&Option"));
    // Width 16 to 256, default 128; the height below uses the same range with default 96.
    udWidth_ = MakeUpDown(t, txtWidth_, "txtWidth", "udWidth", 16, 256, 128);
    udHeight_ = MakeUpDown(t, txtHeight_, "txtHeight", "udHeight", 16, 256, 96);
    chkAspectRatio_ = MakeCheck(t, "chkAspectRatio", QStringLiteral("Fi&x aspect ratio"), true);
    cmbResizeFilter_ = MakeList(t, "cmbResizeFilter", Names(AlbumFilterNames()));
    udBorderWidth_ = MakeUpDown(t, txtBorderWidth_, "txtBorderWidth", "udBorderWidth", 0, 99, 0);
    cmbDescription_ = MakeList(t, "cmbDescription", Names(AlbumLabelNames()));
    // Any text typed here is the label of every picture.
    cmbDescription_->setEditable(true);
    // Typed text is not added as a new item; AlbumSettings passes currentText to SetAlbumLabel.
    cmbDescription_->setInsertPolicy(QComboBox::NoInsert);
    cmbAlignment_ =
        MakeList(t, "cmbAlignment", {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
    // Center by default; AlbumSettings adds 1 when it casts the row to TAlbumAlign.
    cmbAlignment_->setCurrentIndex(1);

    auto* size = new QHBoxLayout;
    size->addLayout(Spin(txtWidth_, udWidth_));
    size->addWidget(MakeLabel(t, QStringLiteral("x")));
    size->addLayout(Spin(txtHeight_, udHeight_));
    size->addWidget(MakeLabel(t, QStringLiteral("pixels")));
    size->addStretch(1);
    auto* type = new QHBoxLayout;
    type->addWidget(cmbType_, 1);
    type->addWidget(btnOption_);
    auto* border = new QHBoxLayout;
    border->addLayout(Spin(txtBorderWidth_, udBorderWidth_));
    border->addStretch(1);
    auto* thumbnail = new QGridLayout(t);
    thumbnail->addWidget(MakeLabel(t, QStringLiteral("Ty&pe"), cmbType_), 0, 0);
    thumbnail->addLayout(type, 0, 1, 1, 3);
    thumbnail->addWidget(MakeLabel(t, QStringLiteral("&Size"), txtWidth_), 1, 0);
    thumbnail->addLayout(size, 1, 1, 1, 3);
    thumbnail->addWidget(chkAspectRatio_, 2, 1, 1, 3);
    thumbnail->addWidget(MakeLabel(t, QStringLiteral("Resize &filter"), cmbResizeFilter_), 3, 0);
    thumbnail->addWidget(cmbResizeFilter_, 3, 1);
    thumbnail->addWidget(MakeLabel(t, QStringLiteral("Border &width"), txtBorderWidth_), 3, 2);
    thumbnail->addLayout(border, 3, 3);
    thumbnail->addWidget(MakeLabel(t, QStringLiteral("&Label"), cmbDescription_), 4, 0);
    thumbnail->addWidget(cmbDescription_, 4, 1);
    thumbnail->addWidget(MakeLabel(t, QStringLiteral("&Alignment"), cmbAlignment_), 4, 2);
    thumbnail->addWidget(cmbAlignment_, 4, 3);
    thumbnail->setColumnStretch(1, 1);

    grpPage_ = new QGroupBox(QStringLiteral("Page"), this);
    grpPage_->setObjectName(QStringLiteral("grpPage"));
    QWidget* p = grpPage_;
    // Columns and rows each range from 1 to 64, default 5 by 4.
    udColumn_ = MakeUpDown(p, txtPageColumn_, "txtPageColumn", "udColumn", 1, 64, 5);
    udRow_ = MakeUpDown(p, txtPageRow_, "txtPageRow", "udRow", 1, 64, 4);
    txtPageTitle_ = MakeEdit(p, "txtPageTitle");
    txtPageFile_ = MakeEdit(p, "txtPageFile", QStringLiteral("Page"));
    chkOptimize_ = MakeCheck(p, "chkOptimize", QStringLiteral("&Optimize file"));
    btnColor_ = MakeButton(p, "btnColor", QStringLiteral("C&olors"));
    txtFirstLink_ = MakeEdit(p, "txtFirstLink", QStringLiteral("First"));
    txtPrevLink_ = MakeEdit(p, "txtPrevLink", QStringLiteral("Previous"));
    txtNextLink_ = MakeEdit(p, "txtNextLink", QStringLiteral("Next"));
    txtLastLink_ = MakeEdit(p, "txtLastLink", QStringLiteral("Last"));
    txtIndexLink_ = MakeEdit(p, "txtIndexLink", QStringLiteral("Page:"));

    auto* grid = new QHBoxLayout;
    grid->addLayout(Spin(txtPageColumn_, udColumn_));
    grid->addWidget(MakeLabel(p, QStringLiteral("cols x")));
    grid->addLayout(Spin(txtPageRow_, udRow_));
    grid->addWidget(MakeLabel(p, QStringLiteral("rows")));
    grid->addStretch(1);
    grid->addWidget(chkOptimize_);
    grid->addWidget(btnColor_);
    auto* links = new QHBoxLayout;
    for (QLineEdit* link : {txtFirstLink_, txtPrevLink_, txtNextLink_, txtLastLink_, txtIndexLink_}) {
        link->setMinimumWidth(40);
        links->addWidget(link);
    }
    auto* page = new QGridLayout(p);
    page->addWidget(MakeLabel(p, QStringLiteral("&Size"), txtPageColumn_), 0, 0);
    page->addLayout(grid, 0, 1);
    page->addWidget(MakeLabel(p, QStringLiteral("&Title"), txtPageTitle_), 1, 0);
    page->addWidget(txtPageTitle_, 1, 1);
    page->addWidget(MakeLabel(p, QStringLiteral("&Base filename"), txtPageFile_), 2, 0);
    page->addWidget(txtPageFile_, 2, 1);
    page->addWidget(MakeLabel(p, QStringLiteral("Link text description:"), txtFirstLink_), 3, 0, 1, 2);
    page->addLayout(links, 4, 0, 1, 2);
    page->setColumnStretch(1, 1);

    connect(btnOption_, &QPushButton::clicked, this, &TBatchConvForm::btnOptionClick);
    connect(btnColor_, &QPushButton::clicked, this, &TBatchConvForm::btnColorClick);
}

// Builds the output group and the run row; the album form adds the copy-source choice, and the
// batch form adds the choice between the source's directory and the typed one.
void TBatchConvForm::BuildOutput()
{
    const bool album = mode_ == bmAlbum;
    grpOutput_ = new QGroupBox(album ? QStringLiteral("Output") : QStringLiteral("&Output options"), this);
    grpOutput_->setObjectName(QStringLiteral("grpOutput"));
    QWidget* o = grpOutput_;
    txtDir_ = MakeEdit(o, "txtDir", QDir::currentPath());
    btnMore_ = MakeButton(o, "btnMore", QStringLiteral("..."));
    // As wide as "..." plus 20 pixels.
    btnMore_->setFixedWidth(btnMore_->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 20);
    chkOverWrite_ = MakeCheck(o, "chkOverWrite", QStringLiteral("O&verwrite existing file"));
    chkDelSource_ = MakeCheck(o, "chkDelSource", QStringLiteral("&Delete source file"));
    chkCopySource_ = MakeCheck(o, "chkCopySource", QStringLiteral("&Copy source image to output directory"));

    auto* dir = new QHBoxLayout;
    dir->setSpacing(2);
    dir->addWidget(txtDir_, 1);
    dir->addWidget(btnMore_);
    auto* layout = new QVBoxLayout(o);
    if (album) {
        lblOutputDir_ = MakeLabel(o, QStringLiteral("&Output directory for images and homepages:"), txtDir_);
        layout->addWidget(lblOutputDir_);
        layout->addLayout(dir);
        layout->addWidget(chkCopySource_);
        auto* checks = new QHBoxLayout;
        checks->addWidget(chkOverWrite_);
        checks->addWidget(chkDelSource_);
        checks->addStretch(1);
        layout->addLayout(checks);
    } else {
        cmbOutputDir_ = MakeList(o, "cmbOutputDir",
                                 {QStringLiteral("Same as the source file"), QStringLiteral("As following:")});
        lblOutputDir_ = MakeLabel(o, QStringLiteral("&Output directory: "), cmbOutputDir_);
        auto* choice = new QHBoxLayout;
        choice->addWidget(lblOutputDir_);
        choice->addWidget(cmbOutputDir_, 1);
        layout->addLayout(choice);
        layout->addLayout(dir);
        layout->addWidget(chkOverWrite_);
        layout->addWidget(chkDelSource_);
        // Created in both modes because AlbumSettings reads it before its mode check; in batch
        // mode it is in no layout and is hidden.
        chkCopySource_->setVisible(false);
        layout->addStretch(1);
        // UpdateControls enables the directory box and "..." only for "As following:".
        connect(cmbOutputDir_, &QComboBox::currentIndexChanged, this, &TBatchConvForm::UpdateControls);
    }

    ProgressBar_ = new TProgressText(this);
    ProgressBar_->setObjectName(QStringLiteral("ProgressBar"));
    // The bar's own text is off; TProgressText draws the "position/maximum" caption.
    ProgressBar_->setTextVisible(false);
    // 0 to 100 until Progress sets the range from the run's maximum.
    ProgressBar_->setRange(0, 100);
    ProgressBar_->setValue(0);
    btnStart_ = MakeButton(this, "btnStart", QStringLiteral("&Start Convert/Rename"));
    btnClose_ = MakeButton(this, "btnClose", QStringLiteral("&Close"));

    connect(btnMore_, &QPushButton::clicked, this, &TBatchConvForm::btnMoreClick);
    connect(btnStart_, &QPushButton::clicked, this, &TBatchConvForm::btnStartClick);
    // Close goes through reject, which during a run only stops the run and puts off the close.
    connect(btnClose_, &QPushButton::clicked, this, &TBatchConvForm::reject);
}

void TBatchConvForm::BuildLayout()
{
    auto* files = new QVBoxLayout;
    files->setSpacing(2);
    files->addWidget(lblFileSelect_);
    files->addWidget(FilterComboBox_);
    files->addWidget(FileListBox_, 3);
    files->addSpacing(4);
    files->addWidget(DriveComboBox_);
    files->addWidget(DirectoryListBox_, 2);

    auto* buttons = new QVBoxLayout;
    // A gap the height of the file-pane label, so the Add button lines up with the top of the
    // filter box.
    buttons->addSpacing(lblFileSelect_->sizeHint().height());
    for (QPushButton* b : {btnAdd_, btnAddAll_, btnDel_, btnDelAll_})
        buttons->addWidget(b);
    buttons->addSpacing(12);
    buttons->addWidget(chkPreview_);
    buttons->addWidget(imgPreview_, 0, Qt::AlignHCenter);
    buttons->addStretch(1);

    auto* list = new QVBoxLayout;
    list->setSpacing(2);
    list->addWidget(lblList_);
    list->addWidget(ConvListBox_, 1);
    auto* total = new QHBoxLayout;
    total->addWidget(MakeLabel(this, QStringLiteral("Total:")));
    total->addWidget(lbSelFileNum_);
    total->addStretch(1);
    total->addWidget(chkSort_);
    list->addLayout(total);

    auto* run = new QHBoxLayout;
    run->addWidget(ProgressBar_, 1);
    run->addWidget(btnStart_);
    run->addWidget(btnClose_);

    auto* top = new QHBoxLayout;
    // The file pane and the list share space 3 to 3; the button column keeps its natural width.
    top->addLayout(files, 3);
    top->addLayout(buttons, 0);
    top->addLayout(list, 3);
    auto* layout = new QVBoxLayout(this);
    if (mode_ == bmAlbum) {
        ConvListBox_->setMinimumHeight(420);
        auto* album = new QVBoxLayout;
        album->addWidget(grpThumbnail_);
        album->addWidget(grpPage_);
        album->addWidget(grpOutput_);
        album->addStretch(1);
        // The album column takes the largest share (5).
        top->addLayout(album, 5);
        layout->addLayout(top, 1);
    } else {
        auto* simulation = new QVBoxLayout;
        simulation->setSpacing(2);
        simulation->addWidget(lblSimulation_);
        simulation->addWidget(SimListBox_, 1);
        top->addLayout(simulation, 3);

        auto* action = new QHBoxLayout;
        action->addWidget(MakeLabel(this, QStringLiteral("Perfor&m Action"), cmbAction_));
        action->addWidget(cmbAction_);
        action->addWidget(chkSimulate_);
        action->addStretch(1);
        auto* bottom = new QGridLayout;
        bottom->addLayout(action, 0, 0);
        bottom->addWidget(pgcRename_, 1, 0);
        bottom->addWidget(grpTarget_, 0, 1);
        bottom->addWidget(grpOutput_, 1, 1);
        // The action and rename side gets 3 parts to the target and output side's 2.
        bottom->setColumnStretch(0, 3);
        bottom->setColumnStretch(1, 2);
        layout->addLayout(top, 1);
        layout->addLayout(bottom);
    }
    layout->addLayout(run);
    // The lists take what the other controls leave; these are their least sizes.
    FileListBox_->setMinimumSize(170, 120);
    DirectoryListBox_->setMinimumSize(170, 100);
    ConvListBox_->setMinimumWidth(170);
    if (SimListBox_)
        SimListBox_->setMinimumSize(150, 120);
    // At least 616 by 460, larger when the minimum size hint needs more.
    resize(minimumSizeHint().expandedTo(QSize(616, 460)));
}

void TBatchConvForm::FillDrives()
{
    // "/" and the home directory are always offered, then each valid, ready mount point; each
    // entry keeps its path as item data for ShowDirectoryInTree.
    QStringList roots = {QStringLiteral("/"), QDir::homePath()};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            roots << volume.rootPath();
    roots.sort();
    // After sorting, a mount at "/" or at the home path appears once.
    roots.removeDuplicates();
    // Signals stay blocked while the box is refilled.
    const QSignalBlocker block(DriveComboBox_);
    DriveComboBox_->clear();
    for (const QString& root : roots)
        DriveComboBox_->addItem(root, root);
}

void TBatchConvForm::FilterChanged(int index)
{
    const auto& filters = PictureFilters();
    // Out-of-range indexes, including -1, are ignored.
    if (index < 0 || size_t(index) >= filters.size())
        return;
    mask_ = filters[size_t(index)].patterns;
    RefreshFileList();
}

void TBatchConvForm::DriveChanged(int index)
{
    const QString root = DriveComboBox_->itemData(index).toString();
    // Nothing happens for an entry with no path or a root that is no longer a directory.
    if (!root.isEmpty() && QFileInfo(root).isDir())
        SetDirectory(root);
}

void TBatchConvForm::TreeSelectionChanged()
{
    // syncing_ is set while ShowDirectoryInTree moves the tree's current index, so that move does
    // not re-enter SetDirectory.
    if (syncing_)
        return;
    const QString path = dirModel_->filePath(DirectoryListBox_->currentIndex());
    // An invalid index gives an empty path and is ignored, as is the directory already shown.
    if (!path.isEmpty() && path != directory_)
        SetDirectory(path);
}

void TBatchConvForm::SetDirectory(const QString& directory)
{
    // Example: "pics/../img/" with the working directory "/home/u" becomes "/home/u/img".
    directory_ = QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
    {
        // Cleared first because RefreshFileList restores the selection by name; names selected in
        // the old directory must not carry over.
        const QSignalBlocker block(FileListBox_);
        FileListBox_->clear();
    }
    RefreshFileList();
    ShowDirectoryInTree();
}

// Example: with the entries "/", "/home/u" and "/media/usb" and the directory "/home/u/pics", both
// "/" and "/home/u" hold it, and the longer "/home/u" is chosen.
void TBatchConvForm::ShowDirectoryInTree()
{
    // The drive box shows the longest of its entries that holds the directory; the tree starts there.
    int drive = -1;
    for (int i = 0; i < DriveComboBox_->count(); ++i) {
        const QString root = DriveComboBox_->itemData(i).toString();
        const bool holds = directory_ == root || directory_.startsWith(WithSeparator(root));
        if (holds && (drive < 0 || root.size() > DriveComboBox_->itemData(drive).toString().size()))
            drive = i;
    }
    syncing_ = true;
    if (drive >= 0) {
        const QSignalBlocker block(DriveComboBox_);
        DriveComboBox_->setCurrentIndex(drive);
        const QString root = DriveComboBox_->itemData(drive).toString();
        // The model's root and the tree's root change only when the drive changes, not on every
        // move inside it.
        if (dirModel_->rootPath() != root) {
            dirModel_->setRootPath(root);
            DirectoryListBox_->setRootIndex(dirModel_->index(root));
        }
    }
    const QModelIndex index = dirModel_->index(directory_);
    // The index is invalid while the model has not yet read that branch; the directoryLoaded
    // handler calls this again later. The tree's root itself is never made current.
    if (index.isValid() && index != DirectoryListBox_->rootIndex()) {
        DirectoryListBox_->setCurrentIndex(index);
        DirectoryListBox_->scrollTo(index);
    }
    syncing_ = false;
}

// Rereads the directory through mask_, keeping the selection and the current entry by name, so a
// refresh after a run or a filter change does not lose them.
void TBatchConvForm::RefreshFileList()
{
    QSet<QString> selected;
    for (const QListWidgetItem* item : FileListBox_->selectedItems())
        selected.insert(item->text());
    const QString current = FileListBox_->currentItem() ? FileListBox_->currentItem()->text() : QString();

    QStringList names;
    // Read unsorted; the order is set below.
    const QFileInfoList entries = QDir(directory_).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries)
        if (MatchesAnyWildcard(entry.fileName(), mask_))
            names << entry.fileName();
    // Case-insensitive, with ties settled case-sensitively so the order is total; for example,
    // "a.png", "B.png", "A.png" become "A.png", "a.png", "B.png".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    {
        // Blocked so that selection changes are not signalled item by item; the preview and
        // controls are updated once after the loop.
        const QSignalBlocker block(FileListBox_);
        FileListBox_->clear();
        FileListBox_->addItems(names);
        for (int row = 0; row < FileListBox_->count(); ++row) {
            QListWidgetItem* item = FileListBox_->item(row);
            if (item->text() == current)
                FileListBox_->setCurrentItem(item, QItemSelectionModel::NoUpdate);
            item->setSelected(selected.contains(item->text()));
        }
    }
    UpdatePreview();
    UpdateControls();
}

QString TBatchConvForm::ActionWord() const
{
    if (mode_ == bmAlbum)
        return AlbumActionWord();
    // std::max keeps a -1 row from being cast.
    return BatchActionWord(TBatchAction(std::max(0, cmbAction_->currentIndex())));
}

void TBatchConvForm::UpdateControls()
{
    const bool files = FileListBox_->count() > 0;
    btnAdd_->setEnabled(files && !FileListBox_->selectedItems().isEmpty());
    btnAddAll_->setEnabled(files);
    const bool listed = list_.Count() > 0;
    btnDel_->setEnabled(listed && !ConvListBox_->selectedItems().isEmpty());
    btnDelAll_->setEnabled(listed);

    if (mode_ == bmBatch) {
        const auto action = TBatchAction(std::max(0, cmbAction_->currentIndex()));
        const bool converting = action != TBatchAction::Rename;
        grpTarget_->setEnabled(converting);
        cmbType_->setEnabled(converting);
        // Only the first kTypesWithOptions types have an option page.
        btnOption_->setEnabled(converting && cmbType_->currentIndex() < kTypesWithOptions);
        pgcRename_->setEnabled(action != TBatchAction::Convert);
        // Row 1 is "As following:".
        const bool following = cmbOutputDir_->currentIndex() == 1;
        txtDir_->setEnabled(following);
        btnMore_->setEnabled(following);
    } else {
        btnOption_->setEnabled(true);
        txtDir_->setEnabled(true);
        btnMore_->setEnabled(true);
    }

    // For example, "&Start " before a run and "&Stop " during it, followed by the action word.
    btnStart_->setText((running_ ? QStringLiteral("&Stop ") : QStringLiteral("&Start ")) + ActionWord());
    // While running the button is the stop button, whatever happens to the list meanwhile.
    btnStart_->setEnabled(listed || running_);
    lbSelFileNum_->setText(QString::number(list_.Count()));
}

// Collects the selected rows in display order as full paths in the shown directory.
void TBatchConvForm::btnAddClick()
{
    QStringList paths;
    for (int row = 0; row < FileListBox_->count(); ++row)
        if (FileListBox_->item(row)->isSelected())
            paths << QDir(directory_).filePath(FileListBox_->item(row)->text());
    AddPaths(paths);
}

void TBatchConvForm::btnAddAllClick()
{
    QStringList paths;
    for (int row = 0; row < FileListBox_->count(); ++row)
        paths << QDir(directory_).filePath(FileListBox_->item(row)->text());
    AddPaths(paths);
}

void TBatchConvForm::AddPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // The list decides what to do with the paths; the view is then rebuilt from its names.
    list_.Add(paths, *this);
    ShowList();
    UpdateControls();
}

void TBatchConvForm::ShowList()
{
    // A full rebuild, which drops the list's selection; signals stay blocked meanwhile.
    const QSignalBlocker block(ConvListBox_);
    ConvListBox_->clear();
    ConvListBox_->addItems(list_.Names());
}

void TBatchConvForm::btnDelClick()
{
    // Rows are collected in ascending order.
    QList<int> rows;
    for (int row = 0; row < ConvListBox_->count(); ++row)
        if (ConvListBox_->item(row)->isSelected())
            rows << row;
    if (rows.isEmpty())
        return;
    list_.Remove(rows);
    ShowList();
    UpdateControls();
}

void TBatchConvForm::btnDelAllClick()
{
    list_.Clear();
    ShowList();
    UpdateControls();
}

void TBatchConvForm::chkSortClick()
{
    // The list decides the order; the view is rebuilt to show it.
    list_.SetSorted(chkSort_->isChecked());
    ShowList();
    UpdateControls();
}

void TBatchConvForm::btnOptionClick()
{
    // Option kinds count from 1, so the first type is kind 1.
    options_.Kind = uint8_t(cmbType_->currentIndex() + 1);
    TOptionForm form(this, options_);
    form.exec();
}

void TBatchConvForm::btnMoreClick()
{
    QString chosen;
    if (Chooser())
        chosen = Chooser()(this, txtDir_->text());
    else
        chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Select Directory"), txtDir_->text());
    // A cancelled choice returns empty and leaves the typed directory unchanged.
    if (!chosen.isEmpty())
        txtDir_->setText(chosen);
}

void TBatchConvForm::btnColorClick()
{
    TPageColorForm::Edit(this, pageColors_);
}

void TBatchConvForm::UpdatePreview()
{
    // The old preview is cleared first, so any early return leaves the box empty.
    preview_ = QImage();
    previewRect_ = QRect();
    imgPreview_->clear();
    const QListWidgetItem* item = FileListBox_->currentItem();
    if (!chkPreview_->isChecked() || !item || !item->isSelected())
        return;
    try {
        TPictureEx picture;
        picture.LoadFromFile(QDir(directory_).filePath(item->text()));
        const TGraphic* graphic = picture.Graphic();
        if (!graphic || graphic->Width() <= 0 || graphic->Height() <= 0)
            return;
        // The larger ratio makes the picture fit; for example, 640 x 480 gives a scale of about
        // 9.70, a 66 x 49 image and a rectangle at (0, 8). A 33 x 33 picture gives a scale of 0.5
        // and is enlarged to 66 x 66.
        const float scale =
            std::max(float(graphic->Width()) / float(kPreviewSize), float(graphic->Height()) / float(kPreviewSize));
        const int width = int(float(graphic->Width()) / scale);
        const int height = int(float(graphic->Height()) / scale);
        QImage image(kPreviewSize, kPreviewSize, QImage::Format_RGB32);
        // The margins around a picture that is not square take the button colour.
        image.fill(palette().color(QPalette::Button));
        const QRect rect((kPreviewSize - width) / 2, (kPreviewSize - height) / 2, width, height);
        {
            QPainter painter(&image);
            graphic->Draw(painter, rect);
        }
        preview_ = image;
        previewRect_ = rect;
        imgPreview_->setPixmap(QPixmap::fromImage(image));
    } catch (...) {
        // The failure is logged and the box stays empty.
        LogCurrentException("No preview");
        // A picture that does not load shows nothing.
    }
}

// Returns the full text of the entry under pos when it does not fit in the viewport, otherwise
// empty.
QString TBatchConvForm::LongNameAt(QAbstractItemView* view, const QPoint& pos) const
{
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid())
        return QString();
    const QString text = index.data(Qt::DisplayRole).toString();
    // The text starts 3 pixels into the entry, plus the icon width and 4 more when the entry has
    // an icon.
    int left = view->visualRect(index).left() + 3;
    if (!index.data(Qt::DecorationRole).isNull())
        left += (view->iconSize().isValid() ? view->iconSize().width()
                                            : style()->pixelMetric(QStyle::PM_SmallIconSize)) +
                4;
    // Example: an entry at x 0 with 180-pixel text in a 170-pixel viewport needs 3 + 180 + 3 = 186
    // pixels, so its name becomes the hint.
    return left + view->fontMetrics().horizontalAdvance(text) + 3 > view->viewport()->width() ? text : QString();
}

bool TBatchConvForm::eventFilter(QObject* watched, QEvent* event)
{
    // Delete in the list removes the selected entries and is not passed on.
    if (watched == ConvListBox_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        btnDelClick();
        return true;
    }
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FileListBox_),
                                    static_cast<QAbstractItemView*>(DirectoryListBox_),
                                    static_cast<QAbstractItemView*>(ConvListBox_),
                                    static_cast<QAbstractItemView*>(SimListBox_)}) {
        // Only the four lists' viewports are handled; once the watched one is found, the loop
        // ends.
        if (!view || watched != view->viewport())
            continue;
        if (event->type() == QEvent::MouseMove) {
            const QString hint = LongNameAt(view, static_cast<QMouseEvent*>(event)->position().toPoint());
            // The tooltip changes only when the hint does; an empty hint also hides a tip already
            // shown.
            if (hint != view->toolTip()) {
                view->setToolTip(hint);
                if (hint.isEmpty())
                    QToolTip::hideText();
            }
        } else if (event->type() == QEvent::ToolTip) {
            // The hint of an entry wider than the list; nothing for the others.
            const auto* help = static_cast<QHelpEvent*>(event);
            const QString hint = LongNameAt(view, help->pos());
            view->setToolTip(hint);
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), hint, view->viewport());
            // Consumed, so the default handling cannot show a tip on its own as well.
            return true;
        }
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// The shared fields are filled in every mode; the rest come from widgets that exist only in batch
// mode.
TBatchSettings TBatchConvForm::BatchSettings() const
{
    TBatchSettings s;
    s.Options = options_;
    s.Background = background_;
    s.Workers = workers_;
    s.Overwrite = chkOverWrite_->isChecked();
    s.DeleteSource = chkDelSource_->isChecked();
    if (mode_ != bmBatch)
        return s;
    s.Action = TBatchAction(std::max(0, cmbAction_->currentIndex()));
    s.TargetType = std::max(0, cmbType_->currentIndex());
    s.Simulate = chkSimulate_->isChecked();
    // Empty when "Same as the source file" is chosen.
    s.OutputDir = cmbOutputDir_->currentIndex() == 1 ? txtDir_->text() : QString();

    TNamingRules& n = s.Naming;
    n.Renumber = pgcRename_->currentIndex() == 1;
    TRenameRules& r = n.Rename;
    r.Prefix = txtPrefix_->text();
    r.Suffix = txtSuffix_->text();
    r.Search = txtSearch_->text();
    r.Replace = txtReplace_->text();
    r.CaseSensitive = chkRepCase_->isChecked();
    r.AllOccurrences = cmbRepMode_->currentIndex() == 1;
    r.Ext = txtExt_->text();
    r.AddExt = cmbExt_->currentIndex() == 1;
    // std::max keeps a -1 row from being cast in this and the other row conversions.
    r.ChangeCase = TRenameRules::Case(std::max(0, cmbCase_->currentIndex()));
    TRenumberRules& u = n.Number;
    u.PrefixNum = txtPrefixNum_->text();
    u.SuffixNum = txtSuffixNum_->text();
    u.ExtNum = txtExtNum_->text();
    u.StartNum = txtStartNum_->text();
    u.EndNum = txtEndNum_->text();
    u.ReplaceNum = txtReplaceNum_->text();
    u.IncNum = txtIncNum_->text();
    u.RemoveMode = TRenumberRules::Remove(std::max(0, cmbRemNum_->currentIndex()));
    u.Leading = txtLeading_->text();
    u.Tailing = txtTailing_->text();
    return s;
}

// Reads chkCopySource_, which exists in both modes, before the mode check; the album widgets are
// read only in album mode.
TAlbumSettings TBatchConvForm::AlbumSettings() const
{
    TAlbumSettings s;
    s.Options = options_;
    s.Background = background_;
    s.Colors = pageColors_;
    s.OutputDir = txtDir_->text();
    s.CopySource = chkCopySource_->isChecked();
    s.Overwrite = chkOverWrite_->isChecked();
    s.DeleteSource = chkDelSource_->isChecked();
    if (mode_ != bmAlbum)
        return s;
    s.GifThumbnails = cmbType_->currentIndex() == 1;
    s.Width = NumberOf(txtWidth_, udWidth_);
    s.Height = NumberOf(txtHeight_, udHeight_);
    s.FixAspect = chkAspectRatio_->isChecked();
    s.Filter = std::max(0, cmbResizeFilter_->currentIndex());
    s.Border = NumberOf(txtBorderWidth_, udBorderWidth_);
    SetAlbumLabel(s, cmbDescription_->currentText());
    // Example: Center (row 1) becomes TAlbumAlign(2).
    s.Align = TAlbumAlign(cmbAlignment_->currentIndex() + 1);
    s.Columns = NumberOf(txtPageColumn_, udColumn_);
    s.Rows = NumberOf(txtPageRow_, udRow_);
    s.Title = txtPageTitle_->text();
    s.BaseName = txtPageFile_->text();
    s.Optimize = chkOptimize_->isChecked();
    s.FirstLink = txtFirstLink_->text();
    s.PrevLink = txtPrevLink_->text();
    s.NextLink = txtNextLink_->text();
    s.LastLink = txtLastLink_->text();
    s.IndexLink = txtIndexLink_->text();
    return s;
}

void TBatchConvForm::btnStartClick()
{
    // During a run the button stops it; a second Start cannot begin while one is running.
    if (running_) {
        if (run_)
            run_->Stop();
        return;
    }
    if (mode_ == bmAlbum)
        RunAlbum();
    else
        RunBatch();
}

// The run object lives on this stack frame, and run_ points to it only while Run works, so
// btnStartClick and reject, reached through ProcessEvents, can stop it.
template <class TRun, class TSettings>
auto TBatchConvForm::RunEngine(const TSettings& settings)
{
    // A copy: the list may change while the run lets the window's events through.
    const QStringList paths = list_.Paths();
    TRun run(*this);
    run_ = &run;
    // Default-constructed with the type Run returns, so the catch below can fill it.
    decltype(run.Run(paths, settings)) result;
    try {
        result = run.Run(paths, settings);
    } catch (...) {
        // Not expected from the engines, which collect each file's errors; shown like them all the same.
        result.ActionWord = ActionWord();
        result.Started = true;
        // Started is set so that EndRun shows the error.
        result.Errors << CurrentErrorMessage();
    }
    // Cleared before run goes out of scope, so Stop is never called on a destroyed object.
    run_ = nullptr;
    return result;
}

void TBatchConvForm::RunBatch()
{
    const TBatchSettings settings = BatchSettings();
    const TBatchResult result = RunEngine<TBatchRun>(settings);
    // Simulation results are listed only when simulating.
    if (settings.Simulate) {
        SimListBox_->clear();
        SimListBox_->addItems(result.SimulationNames());
    }
    EndRun(result);
}

void TBatchConvForm::RunAlbum()
{
    EndRun(RunEngine<TAlbumRun>(AlbumSettings()));
}

// Runs after every run: the file list is reread because files may have been created, renamed or
// deleted, then the outcome is shown, the bar reset and any close asked for during the run is
// carried out.
void TBatchConvForm::EndRun(const TRunResult& result)
{
    running_ = false;
    RefreshFileList();
    UpdateControls();
    if (result.Started) {
        // One error a line; the button's "&&" is a plain "&" here.
        QString message = result.Message();
        // Only the first occurrence is changed; for example, an action word "Convert && Rename"
        // reads "Convert & Rename" in the message.
        const qsizetype word = message.indexOf(result.ActionWord);
        if (word >= 0)
            message.replace(word, result.ActionWord.size(),
                            QString(result.ActionWord).replace(QLatin1String("&&"), QLatin1String("&")));
        // Each carriage return becomes a line break.
        message.replace(u'\r', u'\n');
        ShowMessage(this, QMessageBox::Information, QLatin1String(kFinalMessageCaption), message);
    }
    static_cast<TProgressText*>(ProgressBar_)->SetCaption(QString());
    ProgressBar_->setValue(0);
    if (closePending_) {
        closePending_ = false;
        // The close asked for during the run now takes place.
        QDialog::reject();
    }
}

// Also reached by Escape and the title bar's close button; during a run it stops the run and puts
// off the close until EndRun.
void TBatchConvForm::reject()
{
    if (running_) {
        closePending_ = true;
        if (run_)
            run_->Stop();
        return;
    }
    QDialog::reject();
}

// The second argument is not used; only Yes counts as consent.
bool TBatchConvForm::AskCreateDirectory(const QString& message, const QString&)
{
    return AskQuestion(this, QMessageBox::Question, kConfirm, message, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

TOverwriteAnswer TBatchConvForm::AskOverwrite(const QString& message, const QString&)
{
    switch (AskQuestion(this, QMessageBox::Question, kConfirm, message,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::NoToAll |
                            QMessageBox::YesToAll)) {
    case QMessageBox::Yes:
        return TOverwriteAnswer::Yes;
    case QMessageBox::No:
        return TOverwriteAnswer::No;
    case QMessageBox::NoToAll:
        return TOverwriteAnswer::NoToAll;
    case QMessageBox::YesToAll:
        return TOverwriteAnswer::YesToAll;
    default:
        // Cancel, and any other result such as closing the box, cancels.
        return TOverwriteAnswer::Cancel;
    }
}

TDuplicateAnswer TBatchConvForm::AskDuplicate(const QString& message, const QString&)
{
    switch (AskQuestion(this, QMessageBox::Question, kConfirm, message,
                        QMessageBox::Yes | QMessageBox::Abort | QMessageBox::YesToAll)) {
    case QMessageBox::Yes:
        return TDuplicateAnswer::Yes;
    case QMessageBox::YesToAll:
        return TDuplicateAnswer::YesToAll;
    default:
        // Abort, and any other result, aborts.
        return TDuplicateAnswer::Abort;
    }
}

void TBatchConvForm::Progress(int position, int maximum)
{
    // Position 0 marks the start: running_ is set, old simulation results are cleared and Start
    // becomes Stop.
    if (position == 0) {
        // The run has begun (the output directory is there).
        running_ = true;
        if (SimListBox_)
            SimListBox_->clear();
        UpdateControls();
    }
    // The range is at least 1 and the value is capped; for example, Progress(0, 0) gives a range
    // of 0 to 1, value 0 and the caption "0/0", and Progress(3, 10) gives value 3 and "3/10".
    ProgressBar_->setRange(0, std::max(1, maximum));
    ProgressBar_->setValue(std::min(position, std::max(1, maximum)));
    static_cast<TProgressText*>(ProgressBar_)->SetCaption(QStringLiteral("%1/%2").arg(position).arg(maximum));
}

void TBatchConvForm::ProcessEvents()
{
    // Handles the window's pending events during a run, so Stop and Close can be clicked; they
    // re-enter btnStartClick and reject, which check running_ and run_.
    QApplication::processEvents();
}

}  // namespace vantoric
