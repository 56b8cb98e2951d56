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

// The entries of the file panel's filter selector, built from the format descriptors: entry 0, "All
// images", covers every extension (the common ones, then the rare ones, each in alphabetical order),
// then one entry per format in the order of its description.
const std::vector<FileFilter>& PictureFilters();
// The same entries for the open dialog, whose "All images" leaves out the rare patterns.
const std::vector<FileFilter>& OpenDialogFilters();
// The patterns of one entry as one string, separated by ";".
QString PatternString(const FileFilter& filter);

// Matches a file name against a pattern with "*" (any run of characters) and "?" (any one
// character), without regard to case, as the file system matches wildcards.
bool MatchesWildcard(const QString& name, const QString& pattern);
bool MatchesAnyWildcard(const QString& name, const QStringList& patterns);

}  // namespace vantoric
