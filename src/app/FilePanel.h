#pragma once
// The file panel at the left of the main window: a filter selector above the list of picture files of
// one directory, and below a splitter a mount selector above the directory tree. The four are linked:
// the mount selector sets the tree's root, the tree sets the list's directory and the filter selector
// sets the list's name patterns. The list, in its order, is what the browsing commands walk.

#include <QStringList>
#include <QWidget>

class QComboBox;
class QFileSystemModel;
class QListWidget;
class QSplitter;
class QTreeView;

namespace vantoric {

class TFilePanel : public QWidget {
    Q_OBJECT
public:
    explicit TFilePanel(QWidget* parent = nullptr);

    // Fills the filter selector (entry 0 selected) and takes entry 0's patterns.
    void SetFilters();

    QString Directory() const { return directory_; }
    // Reads the directory into the list; it also becomes the process's current directory. The
    // selection is lost.
    void SetDirectory(const QString& directory);
    QStringList Mask() const { return mask_; }
    void SetMask(const QStringList& patterns);
    // Reads the directory again and selects the entry of the same name as before, if still there.
    void Refresh();

    int Count() const;
    int ItemIndex() const;  // -1 when nothing is selected
    void SetItemIndex(int index);
    QString FileNameAt(int index) const;  // full path
    QString SelectedFileName() const;     // full path, or empty

    // Moves the panel to the file's directory and selects it; a file that matches none of the patterns
    // joins the list of the files that do, in its place by name, until the filter or the directory
    // changes. Throws Error("Invalid file name - <path>") when the path names no existing file.
    void SelectFile(const QString& path);

    QComboBox* FilterBox() const { return filterBox_; }
    QListWidget* FileList() const { return fileList_; }
    QComboBox* DriveBox() const { return driveBox_; }
    QTreeView* DirectoryTree() const { return dirTree_; }
    QSplitter* Splitter() const { return splitter_; }

signals:
    // The user clicked an entry of the list (also the selected one again).
    void FileClicked(const QString& path);
    // The entries or the selection changed.
    void ListChanged();

private:
    void ReadDirectory(const QString& keepSelected);
    void FillDrives();
    void ShowDirectoryInTree();
    void FilterChanged(int index);
    void DriveChanged(int index);
    void TreeSelectionChanged();

    QComboBox* filterBox_;
    QListWidget* fileList_;
    QComboBox* driveBox_;
    QTreeView* dirTree_;
    QFileSystemModel* dirModel_;
    QSplitter* splitter_;
    QString directory_;
    QStringList mask_;
    QString extra_;  // a file of the directory listed although the patterns do not match it
    bool syncing_ = false;
};

}  // namespace vantoric
