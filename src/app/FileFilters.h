#pragma once
// The picture file filters of the file panel and the open dialog, and the wildcard matching of file
// names against them.

#include <QString>
#include <QStringList>

#include <vector>

namespace vantoric {

struct FileFilter {
    QString text;          // what the selector shows
    QStringList patterns;  // "*.BMP", ...
};

// The 33 entries of the file panel's filter selector; entry 0, "All images", covers every extension
// of the format table.
const std::vector<FileFilter>& PictureFilters();
// The same entries for the open dialog, whose "All images" leaves out the twelve rarer patterns
// (those after "*.WMF").
const std::vector<FileFilter>& OpenDialogFilters();
// The patterns of one entry as one string, separated by ";".
QString PatternString(const FileFilter& filter);

// Matches a file name against a pattern with "*" (any run of characters) and "?" (any one
// character), without regard to case, as the file system matches wildcards.
bool MatchesWildcard(const QString& name, const QString& pattern);
bool MatchesAnyWildcard(const QString& name, const QStringList& patterns);

}  // namespace vantoric
