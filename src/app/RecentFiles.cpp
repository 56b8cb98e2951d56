/*
 * Holds the recent-files list in items_ and mirrors it in the menu. Every change to the list ends
 * in Rebuild, which replaces all entry actions just before `before`. The constructor's own
 * separator stays in the menu and is hidden while the list is empty. Load and Save pass the list
 * to and from the settings store.
 */
#include "app/RecentFiles.h"

#include "app/Setting.h"

#include <QAction>
#include <QMenu>

namespace vantoric {

TRecentFiles::TRecentFiles(QMenu* menu, QAction* before, QObject* parent)
    : QObject(parent)
    , menu_(menu)
    , before_(before)
{
    separator_ = new QAction(menu_);
    separator_->setSeparator(true);
    separator_->setObjectName(QStringLiteral("RecentFilesSeparator"));
    separator_->setVisible(false);
    menu_->insertAction(before_, separator_);
}

void TRecentFiles::Add(const QString& path)
{
    // Removing first keeps each path unique, so a path already listed moves to the top.
    items_.removeAll(path);
    items_.prepend(path);
    while (items_.size() > kMaxRecentFiles)
        items_.removeLast();
    Rebuild();
}

void TRecentFiles::Remove(const QString& path)
{
    if (items_.removeAll(path) > 0)
        Rebuild();
}

void TRecentFiles::SetItems(const QStringList& items)
{
    items_ = items.mid(0, kMaxRecentFiles);
    Rebuild();
}

void TRecentFiles::Load()
{
    SetItems(LoadRecentFiles());
}

void TRecentFiles::Save() const
{
    SaveRecentFiles(items_);
}

void TRecentFiles::Rebuild()
{
    for (QAction* action : actions_) {
        menu_->removeAction(action);
        // deleteLater, because Rebuild can run inside an entry's own triggered handler through
        // Remove.
        action->deleteLater();
    }
    actions_.clear();
    for (int i = 0; i < items_.size(); ++i) {
        const QString path = items_[i];
        QString shown = path;
        // A doubled "&" shows an ampersand from the path instead of making a shortcut.
        shown.replace(QLatin1Char('&'), QLatin1String("&&"));
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown), menu_);
        action->setObjectName(QStringLiteral("RecentFile%1").arg(i));
        action->setData(path);
        // Each entry's path is captured by value, so it stays valid after items_ changes.
        connect(action, &QAction::triggered, this, [this, path] {
            Remove(path);
            emit Clicked(path);
        });
        menu_->insertAction(before_, action);
        actions_.push_back(action);
    }
    separator_->setVisible(!items_.isEmpty());
}

}  // namespace vantoric
