/*
 * Builds a file's new name from the rename rules or the renumber rules, using string work only.
 * ComputeNewName splits the path at its last "/", splits the name at the last dot after that, and
 * hands base and extension to Rename or Renumber. Number boxes are read with ReadInteger, and all
 * numbering arithmetic wraps to signed 32 bits, so large starts or steps cannot overflow.
 */
#include "batch/NamingRules.h"

#include <limits>

namespace vantoric {

namespace {

// Where the extension of a file name starts (its last dot after the last "/"), or -1 when it has none.
qsizetype ExtensionStart(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot before the last "/" belongs to a folder: "a.b/c" has no extension. A leading dot
    // counts, so ".cfg" has base "" and extension ".cfg".
    return dot > name.lastIndexOf(u'/') ? dot : -1;
}

QString BaseName(const QString& name)
{
    const qsizetype dot = ExtensionStart(name);
    return dot < 0 ? name : name.left(dot);
}

QString Extension(const QString& name)
{
    const qsizetype dot = ExtensionStart(name);
    return dot < 0 ? QString() : name.mid(dot);
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Signed 32-bit arithmetic that wraps, as the numbering does.
int32_t Wrap(int64_t v)
{
    // Keeps the low 32 bits as two's complement: Wrap(2147483648) gives -2147483648, and Wrap(-1)
    // stays -1.
    return int32_t(uint32_t(uint64_t(v)));
}

QString Text(int32_t n)
{
    return QString::number(n);
}

// Reads an integer at position p of name the way the number search does: decimal digits, or after a
// leading "0" an "x" and hexadecimal digits, up to the first character it cannot use. Sets rest to
// where it stopped.
int32_t ReadNumberAt(const QString& name, qsizetype p, qsizetype& rest)
{
    uint32_t value = 0;
    qsizetype i = p;
    // The hexadecimal branch needs both "0" and "x" present. "0x" followed by no hex digit reads
    // 0, with rest just after the "x".
    if (i + 1 < name.size() && name[i] == u'0' && (name[i + 1] == u'x' || name[i + 1] == u'X')) {
        i += 2;
        for (int d; i < name.size() && (d = HexDigit(name[i])) >= 0; ++i)
            value = value * 16 + uint32_t(d);
    } else {
        // Digits accumulate in uint32_t and wrap silently on long runs. When p is already at the
        // end, the value is 0 and rest stays at p.
        for (; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i)
            value = value * 10 + uint32_t(name[i].unicode() - '0');
    }
    rest = i;
    return int32_t(value);
}

QString ChangeAsciiCase(QString name, TRenameRules::Case change)
{
    // Only ASCII letters change; accented and other letters keep their case.
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        if (change == TRenameRules::Case::Upper && u >= 'a' && u <= 'z')
            c = QChar(u - 'a' + 'A');
        else if (change == TRenameRules::Case::Lower && u >= 'A' && u <= 'Z')
            c = QChar(u - 'A' + 'a');
    }
    return name;
}

QString Rename(const TRenameRules& r, QString base, const QString& ext)
{
    // Prefix and suffix go on before the search, so the search can match inside them and also
    // inside the extension, because name is base plus ext.
    if (!r.Prefix.isEmpty())
        base = r.Prefix + base;
    if (!r.Suffix.isEmpty())
        base += r.Suffix;
    QString name = base + ext;
    if (!r.Search.isEmpty()) {
        const Qt::CaseSensitivity cs = r.CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        qsizetype from = 0;
        for (qsizetype at; (at = name.indexOf(r.Search, from, cs)) >= 0;) {
            name.replace(at, r.Search.size(), r.Replace);
            // The search resumes after the inserted text, so a replacement that holds the search
            // text is not scanned again: "a" to "aa" in "ab" gives "aab".
            from = at + r.Replace.size();
            if (!r.AllOccurrences)
                break;
        }
    }
    // With AddExt, "pic.jpg" and Ext "bak" give "pic.jpg.bak"; without it they give "pic.bak".
    if (!r.Ext.isEmpty())
        name = (r.AddExt ? name : BaseName(name)) + u'.' + r.Ext;
    // The case change runs last, so it also covers the prefix, suffix, replacement and new
    // extension.
    if (r.ChangeCase != TRenameRules::Case::Keep)
        name = ChangeAsciiCase(name, r.ChangeCase);
    return name;
}

QString Renumber(const TRenumberRules& r, QString base, QString ext, int index)
{
    using Remove = TRenumberRules::Remove;
    // An empty increase box reads 0, so every file then gets the same number.
    const int32_t inc = ReadInteger(r.IncNum);
    bool removed = false;
    // The start number plus index times the step: start "10", step "2", index 3 gives "16".
    const auto numbered = [&](const QString& start) { return Text(Wrap(int64_t(ReadInteger(start)) + int64_t(index) * inc)); };
    if (!r.PrefixNum.isEmpty()) {
        const QString n = numbered(r.PrefixNum);
        // In FileName mode only the first number placed replaces the base. With prefix "1", suffix
        // "100" and index 0, the base becomes "1" and then "1100".
        if (r.RemoveMode == Remove::FileName && !removed) {
            base = n;
            removed = true;
        } else {
            base = n + base;
        }
    }
    if (!r.SuffixNum.isEmpty()) {
        const QString n = numbered(r.SuffixNum);
        if (r.RemoveMode == Remove::FileName && !removed) {
            base = n;
            removed = true;
        } else {
            base += n;
        }
    }
    QString name = base + ext;
    // ExtNum "5" on "a.jpg" gives "a.5" in Ext mode and "a.jpg.5" otherwise.
    if (!r.ExtNum.isEmpty())
        name = (r.RemoveMode == Remove::Ext ? base : name) + u'.' + numbered(r.ExtNum);
    // Any of the three boxes turns the number search on. It looks at the name built so far,
    // extension included, and starts at its first decimal digit.
    if (!r.StartNum.isEmpty() || !r.EndNum.isEmpty() || !r.ReplaceNum.isEmpty()) {
        qsizetype p = 0;
        while (p < name.size() && !(name[p] >= u'0' && name[p] <= u'9'))
            ++p;
        qsizetype rest = p;
        // With no digit in the name, p is the end and v is 0, so a range that holds 0 appends the
        // replacement at the end.
        const int32_t v = ReadNumberAt(name, p, rest);
        // An empty box reads 0, so with only a replacement given, just a found 0 matches.
        const int32_t from = ReadInteger(r.StartNum), to = ReadInteger(r.EndNum);
        if (from <= v && v <= to) {
            // The replacement number moves by the same step as the found number's distance from
            // the start. Take "img7.jpg" with from 5, to 9, replace 100 and step 10: it gives 100
            // + 2·10, so "img120.jpg". An empty replacement box deletes the number.
            const QString replacement =
                r.ReplaceNum.isEmpty()
                    ? QString()
                    : Text(Wrap(int64_t(ReadInteger(r.ReplaceNum)) + Wrap(int64_t(v) - from) * int64_t(inc)));
            // FileName mode with no number placed yet replaces the whole name, extension included,
            // with the replacement.
            if (r.RemoveMode == Remove::FileName && !removed)
                name = replacement;
            else
                name = name.left(p) + replacement + name.mid(rest);
        }
    }
    // The name is split again because the numbering may have changed the extension; Leading and
    // Tailing wrap the final base.
    base = BaseName(name);
    ext = Extension(name);
    if (!r.Leading.isEmpty())
        base = r.Leading + base;
    if (!r.Tailing.isEmpty())
        base += r.Tailing;
    return base + ext;
}

}  // namespace

int32_t ReadInteger(const QString& text)
{
    qsizetype i = 0;
    // Only spaces before the number are skipped. Spaces after it, like any other trailing
    // character, give 0.
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // "$1E" and "0x1E" both read as 30; a sign may come before either prefix.
    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with nothing after it gives 0.
    if (i >= text.size())
        return 0;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0 || d >= base)
            return 0;
        value = value * uint64_t(base) + uint64_t(d);
        // Checking inside the loop stops a long digit string before uint64_t could overflow.
        if (value > 0xFFFFFFFFull)
            return 0;
    }
    // So "$FFFFFFFF" gives -1, and "-$1" also gives -1.
    if (base == 16)  // hexadecimal takes all 32 bits, as a two's complement pattern
        return negative ? Wrap(-int64_t(value)) : Wrap(int64_t(value));
    // Decimal must fit int32_t: "2147483648" gives 0, while "-2147483648" gives the minimum.
    const int64_t signedValue = negative ? -int64_t(value) : int64_t(value);
    if (signedValue < std::numeric_limits<int32_t>::min() || signedValue > std::numeric_limits<int32_t>::max())
        return 0;
    return int32_t(signedValue);
}

QString ComputeNewName(const TNamingRules& rules, const QString& sourcePath, int index)
{
    // With no "/", separator is -1, so dir is empty and name is the whole path.
    const qsizetype separator = sourcePath.lastIndexOf(u'/');
    const QString dir = sourcePath.left(separator + 1);
    const QString name = sourcePath.mid(separator + 1);
    const QString base = BaseName(name), ext = Extension(name);
    return dir + (rules.Renumber ? Renumber(rules.Number, base, ext, index) : Rename(rules.Rename, base, ext));
}

}  // namespace vantoric
