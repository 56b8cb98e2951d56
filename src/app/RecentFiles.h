#pragma once
// The recent-files list of the File menu: at most four full paths, most recent first, shown as
// "&1 path" to "&4 path" after a separator of their own, just before a given menu item.

#include <QObject>
#include <QStringList>

#include <vector>

class QAction;
class QMenu;

namespace vantoric {

class TRecentFiles : public QObject {
    Q_OBJECT
public:
    // The entries go into menu just before `before` (the separator that precedes Exit).
    TRecentFiles(QMenu* menu, QAction* before, QObject* parent = nullptr);

    QStringList Items() const { return items_; }
    // Moves a path already in the list to the top, or inserts it there and drops the fifth entry.
    void Add(const QString& path);
    void Remove(const QString& path);
    void SetItems(const QStringList& items);
    // The menu entries, first entry first (for tests and the screen reader names).
    const std::vector<QAction*>& MenuActions() const { return actions_; }

    // The stored list (Software\Pelorin\MRU Items).
    void Load();
    void Save() const;

signals:
    // An entry was clicked; it has already been removed from the list.
    void Clicked(const QString& path);

private:
    void Rebuild();

    QMenu* menu_;
    QAction* before_;
    QAction* separator_;
    std::vector<QAction*> actions_;
    QStringList items_;
};

}  // namespace vantoric
