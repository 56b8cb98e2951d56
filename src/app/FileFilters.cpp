#include "app/FileFilters.h"

#include "codecs/Formats.h"

#include <algorithm>

namespace vantoric {

namespace {

// "*.BMP" for an extension row.
QString Pattern(const ExtensionInfo& e)
{
    return QStringLiteral("*.") + QLatin1String(e.name);
}

// "All images" first: the common patterns in alphabetical order, then (unless left out) the rare
// ones, also in alphabetical order. Then one entry per format, by description without regard to
// case, with its patterns in alphabetical order.
std::vector<FileFilter> BuildFilters(bool withRare)
{
    QStringList common, rare;
    std::vector<FileFilter> formats;
    for (const FormatDescriptor* format : AllFormats()) {
        QStringList patterns;
        for (const ExtensionInfo& e : format->extensions) {
            patterns << Pattern(e);
            (e.rare ? rare : common) << Pattern(e);
        }
        patterns.sort();
        const QString description = QLatin1String(format->classDescription);
        formats.push_back({description + QStringLiteral(" (") + patterns.join(u';') + u')', patterns});
    }
    std::stable_sort(formats.begin(), formats.end(), [](const FileFilter& a, const FileFilter& b) {
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
    common.sort();
    rare.sort();
    std::vector<FileFilter> filters{{QStringLiteral("All images"), withRare ? common + rare : common}};
    filters.insert(filters.end(), formats.begin(), formats.end());
    return filters;
}

bool MatchFrom(const QString& name, qsizetype n, const QString& pattern, qsizetype p)
{
    // Iterative matching with one backtrack point for the last "*".
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pattern.size()
                   && (pattern[p] == QLatin1Char('?') || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

}  // namespace

const std::vector<FileFilter>& PictureFilters()
{
    static const std::vector<FileFilter> filters = BuildFilters(true);
    return filters;
}

const std::vector<FileFilter>& OpenDialogFilters()
{
    static const std::vector<FileFilter> filters = BuildFilters(false);
    return filters;
}

QString PatternString(const FileFilter& filter)
{
    return filter.patterns.join(QLatin1Char(';'));
}

bool MatchesWildcard(const QString& name, const QString& pattern)
{
    return MatchFrom(name, 0, pattern, 0);
}

bool MatchesAnyWildcard(const QString& name, const QStringList& patterns)
{
    for (const QString& pattern : patterns)
        if (MatchesWildcard(name, pattern))
            return true;
    return false;
}

}  // namespace vantoric
