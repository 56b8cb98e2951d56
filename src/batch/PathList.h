#pragma once
// The list of files of the batch dialog: full paths in processing order (a file's position is the
// index of the renumber rules), an optional sorted order, and no path twice. Paths are compared
// exactly, since names that differ only in letter case are different files here.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace vantoric {

class TBatchHost;

class TPathList {
public:
    struct TAddResult {
        int Added = 0;
        bool Aborted = false;  // Abort in the duplicate question ended the addition
    };

    // Adds paths in the given order, each at its sorted place while Sorted is set, else at the end.
    // A path already in the list is refused: the host is asked whether to skip it unless an earlier
    // answer of this addition was Yes to All.
    TAddResult Add(const QStringList& paths, TBatchHost& host);
    // Adds one path without asking; its position, or -1 when the list holds it already.
    int Add(const QString& path);

    // Removes the entries at these positions (in any order; each once).
    void Remove(QList<int> positions);
    void Clear();

    // Setting it sorts the list; clearing it keeps the order and only stops sorting later additions.
    void SetSorted(bool sorted);
    bool Sorted() const { return sorted_; }

    const QStringList& Paths() const { return paths_; }
    int Count() const { return int(paths_.size()); }
    // The file names, without their folders, at the positions of Paths(): what the list shows.
    QStringList Names() const;

    // Sorted order: the full path compared without regard to case, then exactly, so that paths
    // differing only in case keep one order.
    static bool Less(const QString& a, const QString& b);

private:
    QStringList paths_;
    QSet<QString> set_;
    bool sorted_ = false;
};

}  // namespace vantoric
