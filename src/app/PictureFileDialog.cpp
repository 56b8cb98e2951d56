/*
 * Gives file dialogs a picture icon and the format table's description for every file whose
 * extension the format list knows. It also switches the dialog to its detail view and sizes the
 * columns. PictureEntry is the single test both provider methods share.
 */
#include "app/PictureFileDialog.h"

#include "graphics/FormatList.h"
#include "platform/Picture.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>

namespace vantoric {

namespace {

const TExtensionEntry* PictureEntry(const QFileInfo& info)
{
    // Directories never count as pictures, even with a picture extension in their name.
    if (!info.isFile())
        return nullptr;
    const TFileFormatList& formats = TFileFormatList::Instance();
    const int index = formats.IndexOfExtension(FileExtension(info.fileName()));
    // A negative index means the extension is not in the list.
    return index < 0 ? nullptr : &formats.Extensions()[size_t(index)];
}

QIcon PictureIcon()
{
    // Built once on first use: the theme's picture icon where it has one, else the bundled icon at
    // 16, 24 and 32 pixels.
    static const QIcon icon = [] {
        QIcon own;
        for (int size : {16, 24, 32})
            own.addFile(QStringLiteral(":/icons/vantoric.png"), QSize(size, size));
        return QIcon::fromTheme(QStringLiteral("image-x-generic"), own);
    }();
    return icon;
}

}  // namespace

QIcon TPictureIconProvider::icon(const QFileInfo& info) const
{
    if (PictureEntry(info))
        return PictureIcon();
    return QFileIconProvider::icon(info);
}

QString TPictureIconProvider::type(const QFileInfo& info) const
{
    if (const TExtensionEntry* entry = PictureEntry(info)) {
        const QString description = TFileFormatList::Instance().DescriptionOf(*entry);
        // An empty description falls back to the platform's type name.
        if (!description.isEmpty())
            return description;
    }
    return QFileIconProvider::type(info);
}

void SetUpPictureFileDialog(QFileDialog& dialog)
{
    // One provider for every dialog; the dialogs do not take ownership.
    static TPictureIconProvider provider;
    dialog.setIconProvider(&provider);
    dialog.setViewMode(QFileDialog::Detail);
    // Looks up the dialog's internal tree view by object name; where no such child exists, the
    // columns stay as they are.
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        // Column 0, the name, stretches, and every later column fits its contents.
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        header->setMinimumSectionSize(60);
    }
}

}  // namespace vantoric
