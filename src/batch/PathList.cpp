/*
 * Keeps the batch paths in a QStringList for order and a QSet for constant-time duplicate lookup.
 * Both change together in Add, Remove and Clear. While sorted, each new path is placed with
 * upper_bound under Less, which relies on the list already being in that order; SetSorted sorts it
 * when sorting is turned on.
 */
#include "batch/PathList.h"

#include "batch/BatchHost.h"

#include <QFileInfo>

#include <algorithm>

namespace vantoric {

bool TPathList::Less(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    // The exact compare breaks ties between paths that differ only in case, so "A.jpg" always
    // comes before "a.jpg".
    return c != 0 ? c < 0 : a < b;
}

int TPathList::Add(const QString& path)
{
    if (set_.contains(path))
        return -1;
    set_.insert(path);
    // upper_bound places a path after any it ranks equal with, so equal paths keep the order they
    // were added in.
    const auto at = sorted_ ? std::upper_bound(paths_.begin(), paths_.end(), path, Less) : paths_.end();
    const int position = int(at - paths_.begin());
    paths_.insert(position, path);
    return position;
}

TPathList::TAddResult TPathList::Add(const QStringList& paths, TBatchHost& host)
{
    TAddResult result;
    bool skipAll = false;
    for (const QString& path : paths) {
        if (Add(path) >= 0) {
            ++result.Added;
            continue;
        }
        // After Yes to All, later duplicates are skipped without asking; a plain Yes skips only
        // this one.
        if (skipAll)
            continue;
        const QString message =
            QStringLiteral("File '%1' has already been in the list, skip it?").arg(QFileInfo(path).fileName());
        switch (host.AskDuplicate(message, path)) {
        case TDuplicateAnswer::Yes:
            break;
        case TDuplicateAnswer::YesToAll:
            skipAll = true;
            break;
        // Paths added before the Abort stay in the list, and Added counts them.
        case TDuplicateAnswer::Abort:
            result.Aborted = true;
            return result;
        }
    }
    return result;
}

void TPathList::Remove(QList<int> positions)
{
    // Going from the highest position down keeps the lower positions valid while removing. Sorting
    // first lets unique drop repeated positions, and out-of-range ones are ignored.
    std::sort(positions.begin(), positions.end(), std::greater<int>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (int p : positions) {
        if (p < 0 || p >= paths_.size())
            continue;
        set_.remove(paths_[p]);
        paths_.removeAt(p);
    }
}

void TPathList::Clear()
{
    paths_.clear();
    set_.clear();
}

void TPathList::SetSorted(bool sorted)
{
    // stable_sort keeps the current order of paths that Less ranks equal.
    if (sorted && !sorted_)
        std::stable_sort(paths_.begin(), paths_.end(), Less);
    sorted_ = sorted;
}

QStringList TPathList::Names() const
{
    QStringList names;
    names.reserve(paths_.size());
    for (const QString& path : paths_)
        names << QFileInfo(path).fileName();
    return names;
}

}  // namespace vantoric
