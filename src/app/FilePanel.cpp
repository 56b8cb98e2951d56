/*
 * Builds the panel from two stacked halves in a vertical splitter and keeps its widgets in step
 * through directory_, mask_ and extra_. SetDirectory, SetMask, Refresh and SelectFile all end in
 * ReadDirectory, which lists the matching files of directory_ and restores a selection by name.
 * ShowDirectoryInTree moves the mount selector and the tree to directory_ with syncing_ set, so
 * the tree's own current-index signal does not call SetDirectory back. Until SetFilters or SetMask
 * gives patterns, mask_ is empty and the list stays empty.
 */
#include "app/FilePanel.h"

#include "app/FileFilters.h"
#include "platform/Errors.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace vantoric {

namespace {

// Starting height of the lower half (mount selector and tree); the upper half starts at 400 and
// takes any later growth through the stretch factors.
constexpr int kLowerPartHeight = 212;

// Puts top above bottom in a box without margins; only the widget at stretchIndex (0 top, 1
// bottom) takes spare height, so with 1 the selector keeps its natural height and the list or tree
// grows.
QWidget* Stack(QWidget* parent, QWidget* top, QWidget* bottom, int stretchIndex)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(top, stretchIndex == 0 ? 1 : 0);
    layout->addWidget(bottom, stretchIndex == 1 ? 1 : 0);
    return box;
}

}  // namespace

TFilePanel::TFilePanel(QWidget* parent)
    : QWidget(parent)
{
    filterBox_ = new QComboBox(this);
    filterBox_->setObjectName(QStringLiteral("cmbFilter"));
    // Sized for eight characters rather than its longest entry, so long filter descriptions do not
    // widen the panel.
    filterBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    filterBox_->setMinimumContentsLength(8);
    fileList_ = new QListWidget(this);
    fileList_->setObjectName(QStringLiteral("lstFiles"));
    fileList_->setSelectionMode(QAbstractItemView::SingleSelection);
    fileList_->setUniformItemSizes(true);

    driveBox_ = new QComboBox(this);
    driveBox_->setObjectName(QStringLiteral("cmbDrive"));
    driveBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    driveBox_->setMinimumContentsLength(8);
    dirModel_ = new QFileSystemModel(this);
    // The model lists only directories; the files come from ReadDirectory, not from the model.
    dirModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    dirTree_ = new QTreeView(this);
    dirTree_->setObjectName(QStringLiteral("trvDirectory"));
    dirTree_->setModel(dirModel_);
    // Only the name column stays in sight.
    for (int column = 1; column < dirModel_->columnCount(); ++column)
        dirTree_->hideColumn(column);
    dirTree_->setHeaderHidden(true);
    dirTree_->header()->setStretchLastSection(true);
    dirTree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dirTree_->setTextElideMode(Qt::ElideRight);

    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("splFiles"));
    splitter_->addWidget(Stack(splitter_, filterBox_, fileList_, 1));
    splitter_->addWidget(Stack(splitter_, driveBox_, dirTree_, 1));
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setSizes({400, kLowerPartHeight});
    splitter_->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(splitter_);

    connect(filterBox_, &QComboBox::activated, this, &TFilePanel::FilterChanged);
    connect(driveBox_, &QComboBox::activated, this, &TFilePanel::DriveChanged);
    // This also fires when ShowDirectoryInTree sets the current index; TreeSelectionChanged
    // returns early then because syncing_ is set.
    connect(dirTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { TreeSelectionChanged(); });
    // The model reads directories in the background; once the branch down to the shown directory is
    // there, bring it into view.
    connect(dirModel_, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        // The root is tested on its own because its path already ends in a slash. Example: with
        // directory_ "/home/a/pics", a loaded "/home/a" matches as a prefix once the slash is
        // added, but a loaded "/home/ab" does not.
        if (directory_ == loaded || directory_.startsWith(loaded + QLatin1Char('/')) || loaded == QLatin1String("/"))
            ShowDirectoryInTree();
    });
    connect(fileList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        emit FileClicked(FileNameAt(fileList_->row(item)));
    });
    // ReadDirectory blocks the list's signals while it refills and emits ListChanged once itself.
    connect(fileList_, &QListWidget::currentRowChanged, this, [this] { emit ListChanged(); });

    // The drives come first so that ShowDirectoryInTree, reached from SetDirectory, can find the
    // root among them.
    FillDrives();
    SetDirectory(QDir::currentPath());
}

void TFilePanel::SetFilters()
{
    const QSignalBlocker block(filterBox_);
    filterBox_->clear();
    for (const FileFilter& filter : PictureFilters())
        filterBox_->addItem(filter.text);
    // setCurrentIndex does not emit activated, so entry 0's patterns are taken directly below.
    filterBox_->setCurrentIndex(0);
    SetMask(PictureFilters().front().patterns);
}

void TFilePanel::FilterChanged(int index)
{
    const auto& filters = PictureFilters();
    // An index outside the filters, such as -1, changes nothing.
    if (index >= 0 && size_t(index) < filters.size())
        SetMask(filters[size_t(index)].patterns);
}

void TFilePanel::FillDrives()
{
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            roots << volume.rootPath();
    // Sorted, then duplicate root paths dropped, so each root is listed once; the path is also the
    // item's data that ShowDirectoryInTree looks up.
    roots.sort();
    roots.removeDuplicates();
    const QSignalBlocker block(driveBox_);
    driveBox_->clear();
    for (const QString& root : roots)
        driveBox_->addItem(root, root);
}

void TFilePanel::DriveChanged(int index)
{
    const QString root = driveBox_->itemData(index).toString();
    // A root that has gone since the list was filled is ignored.
    if (!root.isEmpty() && QFileInfo(root).isDir())
        SetDirectory(root);
}

void TFilePanel::TreeSelectionChanged()
{
    if (syncing_)
        return;
    const QString path = dirModel_->filePath(dirTree_->currentIndex());
    // Choosing the directory already shown does not read it again.
    if (!path.isEmpty() && path != directory_)
        SetDirectory(path);
}

void TFilePanel::SetDirectory(const QString& directory)
{
    // Absolute and cleaned: "pics/../shots/" with current directory "/home/a" gives
    // "/home/a/shots". directory_ is compared as a string with the model's and SelectFile's paths,
    // so it must have this form.
    const QString dir = QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
    directory_ = dir;
    // A file listed despite the patterns belongs to the old directory only.
    extra_.clear();
    QDir::setCurrent(dir);
    ReadDirectory(QString());
    ShowDirectoryInTree();
}

void TFilePanel::ShowDirectoryInTree()
{
    // The volume holding directory_; the drive box and the tree's root follow it.
    const QString root = QStorageInfo(directory_).rootPath();
    syncing_ = true;
    {
        const QSignalBlocker block(driveBox_);
        const int index = driveBox_->findData(root);
        if (index >= 0)
            driveBox_->setCurrentIndex(index);
    }
    // The model is re-rooted only when the volume changes.
    if (dirModel_->rootPath() != root) {
        dirModel_->setRootPath(root);
        dirTree_->setRootIndex(dirModel_->index(root));
    }
    // The index is invalid while the model has not yet read the branch; the directoryLoaded
    // handler calls this again later.
    const QModelIndex index = dirModel_->index(directory_);
    if (index.isValid()) {
        dirTree_->setCurrentIndex(index);
        dirTree_->scrollTo(index);
    }
    syncing_ = false;
}

void TFilePanel::SetMask(const QStringList& patterns)
{
    // The selected name is kept so the entry stays selected after the refill when the new patterns
    // still match it.
    const QString selected = fileList_->currentItem() ? fileList_->currentItem()->text() : QString();
    mask_ = patterns;
    extra_.clear();
    ReadDirectory(selected);
}

void TFilePanel::Refresh()
{
    const QString selected = fileList_->currentItem() ? fileList_->currentItem()->text() : QString();
    ReadDirectory(selected);
}

void TFilePanel::ReadDirectory(const QString& keepSelected)
{
    QStringList names;
    // Listed unsorted; the order is set below.
    const QFileInfoList entries = QDir(directory_).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries)
        if (MatchesAnyWildcard(entry.fileName(), mask_) || entry.fileName() == extra_)
            names << entry.fileName();
    // Order without regard to case, with a case-sensitive tie-break so names that differ only in
    // case keep a fixed order: "A.png" and "a.png" compare equal at first, then "A.png" comes
    // first because 'A' sorts before 'a'.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    {
        const QSignalBlocker block(fileList_);
        fileList_->clear();
        fileList_->addItems(names);
        // A name no longer present gives -1, which leaves nothing selected.
        const int index = keepSelected.isEmpty() ? -1 : int(names.indexOf(keepSelected));
        fileList_->setCurrentRow(index);
    }
    emit ListChanged();
}

int TFilePanel::Count() const
{
    return fileList_->count();
}

int TFilePanel::ItemIndex() const
{
    return fileList_->currentRow();
}

void TFilePanel::SetItemIndex(int index)
{
    // -1 clears the selection; only a selected item is scrolled into view.
    fileList_->setCurrentRow(index);
    if (QListWidgetItem* item = fileList_->currentItem())
        fileList_->scrollToItem(item);
}

QString TFilePanel::FileNameAt(int index) const
{
    const QListWidgetItem* item = fileList_->item(index);
    return item ? QDir(directory_).filePath(item->text()) : QString();
}

QString TFilePanel::SelectedFileName() const
{
    return FileNameAt(ItemIndex());
}

void TFilePanel::SelectFile(const QString& path)
{
    const QFileInfo info(path);
    // A directory fails too, since only a file passes isFile.
    if (path.isEmpty() || !info.isFile())
        throw Error(QStringLiteral("Invalid file name - %1").arg(path));
    // Cleaned the same way as in SetDirectory, so the comparison with directory_ holds.
    const QString dir = QDir::cleanPath(info.absolutePath());
    if (dir != directory_)
        SetDirectory(dir);
    const QString name = info.fileName();
    // Only one such file is kept: a new one replaces the previous extra_, which then drops out of
    // the list.
    if (!MatchesAnyWildcard(name, mask_) && extra_ != name) {
        extra_ = name;
        ReadDirectory(QString());
    }
    // Exact and case-sensitive, so a name differing only in case is not taken.
    auto matches = fileList_->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (matches.isEmpty()) {
        // A file made since the directory was last read.
        ReadDirectory(QString());
        matches = fileList_->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    }
    SetItemIndex(matches.isEmpty() ? -1 : fileList_->row(matches.first()));
}

}  // namespace vantoric
