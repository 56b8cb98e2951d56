/*
 * Makes this program the default viewer for a table of picture formats on a freedesktop desktop by
 * reading and editing plain files, not by calling a desktop service. Directories come from the XDG
 * variables at each call. The mimeapps.list files are scanned in precedence order to find the
 * default that is in effect, but only the user's file is ever rewritten, through
 * ChangeDefaultEntries, which takes a map from MIME type to a new value or to removal.
 * TFileAssociations resolves each table extension to a MIME type once, in its constructor, and
 * Associate, Unassociate and IsAssociated all work from those types. Associate installs the
 * desktop entry and the package of own MIME types first, and stores the replaced defaults in the
 * registry store, where Unassociate reads them back.
 */
#include "platform/Associations.h"

#include "platform/Errors.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

namespace vantoric {

namespace {

// Compared against a trimmed line, so a header with surrounding spaces still matches, but one with
// a different case or inner spaces does not.
const QString kDefaultGroup = QStringLiteral("[Default Applications]");

// ---- Directories --------------------------------------------------------------------------------

QString EnvDir(const char* name, const QString& underHome)
{
    // An empty or relative value is ignored and the home fallback is used instead; for example
    // XDG_CONFIG_HOME="cfg" gives $HOME/.config.
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + underHome;
}

QStringList EnvDirs(const char* name, const QStringList& fallback)
{
    // Relative parts are dropped one by one, and the fallback is used only when none is left, so
    // ":/opt/share:rel" gives just /opt/share.
    QStringList dirs;
    for (const QString& part : qEnvironmentVariable(name).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(part))
            dirs << QDir::cleanPath(part);
    return dirs.isEmpty() ? fallback : dirs;
}

QString ConfigHome()
{
    return EnvDir("XDG_CONFIG_HOME", QStringLiteral("/.config"));
}

QString DataHome()
{
    return EnvDir("XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

// The user's data folder first, then the system's.
QStringList DataDirs()
{
    // SystemMimeTypes and DesktopEntryInstalled rely on this order: the user's globs2 is read
    // first, so it wins ties.
    return QStringList{DataHome()} +
           EnvDirs("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

QString UserMimeApps()
{
    return ConfigHome() + QStringLiteral("/mimeapps.list");
}

// The mimeapps.list files in their order of precedence.
QStringList MimeAppsFiles()
{
    // XDG_CURRENT_DESKTOP may name several desktops separated by colons, and each one's file comes
    // before the plain mimeapps.list in the same directory. With "GNOME:Unity" and XDG_CONFIG_HOME
    // unset, the first three files are ~/.config/gnome-mimeapps.list,
    // ~/.config/unity-mimeapps.list and ~/.config/mimeapps.list.
    QStringList desktops;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << d.toLower();
    // Configuration directories come before the applications folders of the data directories.
    // Files that do not exist are listed anyway; ReadLines gives no lines for them.
    QStringList dirs = QStringList{ConfigHome()} + EnvDirs("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    for (const QString& dir : DataDirs())
        dirs << dir + QStringLiteral("/applications");
    QStringList files;
    for (const QString& dir : dirs) {
        for (const QString& desktop : desktops)
            files << dir + u'/' + desktop + QStringLiteral("-mimeapps.list");
        files << dir + QStringLiteral("/mimeapps.list");
    }
    return files;
}

// ---- Files --------------------------------------------------------------------------------------

// Writes data to path through a temporary file renamed into place, creating the folder. Returns
// false, without writing, when the file already holds data.
bool WriteIfChanged(const QString& path, const QByteArray& data)
{
    // A file that cannot be opened counts as different and is written.
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == data)
        return false;
    current.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it into place only on commit. A failed
    // open, a short write or a failed commit therefore leaves the old file as it was before
    // EFileError is thrown.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EFileError(QStringLiteral("Cannot write \"%1\". %2").arg(path, file.errorString()));
    return true;
}

// A desktop file ID found in an applications folder: "a-b.desktop" is a-b.desktop or a/b.desktop.
bool HasDesktopEntry(const QString& dir, const QString& id)
{
    if (QFileInfo(dir + u'/' + id).isFile())
        return true;
    // Each dash is tried in turn as a folder separator, recursing on the rest. For
    // "org-foo-bar.desktop" this checks org/foo-bar.desktop, then org/foo/bar.desktop inside the
    // org folder, then org-foo/bar.desktop. Because dash must be above 0, a leading dash is never
    // tried.
    for (qsizetype dash = id.indexOf(u'-'); dash > 0; dash = id.indexOf(u'-', dash + 1)) {
        const QString vendor = dir + u'/' + id.left(dash);
        if (QFileInfo(vendor).isDir() && HasDesktopEntry(vendor, id.mid(dash + 1)))
            return true;
    }
    return false;
}

bool DesktopEntryInstalled(const QString& id)
{
    // An entry counts as installed when the applications folder under any data directory has it.
    for (const QString& dir : DataDirs())
        if (HasDesktopEntry(dir + QStringLiteral("/applications"), id))
            return true;
    return false;
}

// ---- mimeapps.list ------------------------------------------------------------------------------

QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The empty piece left after a trailing newline is dropped, so a file written as join + "\n"
    // reads back as the same lines. A file that cannot be opened gives an empty list, just as an
    // empty file does.
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The key of a "key=value" line, null for other lines.
QString KeyOf(const QString& line)
{
    // Splits at the first "=", so " image/png = a.desktop" gives "image/png".
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq).trimmed();
}

// The value of a MIME type under [Default Applications] (the first one, as desktop tools read it); null
// when the file has none.
QString DefaultEntry(const QStringList& lines, const QString& mimeType)
{
    // Each header resets inDefaults, so a second [Default Applications] group later in the file is
    // searched as well.
    bool inDefaults = false;
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (t.startsWith(u'['))
            inDefaults = t == kDefaultGroup;
        else if (inDefaults && KeyOf(t) == mimeType)
            return t.mid(t.indexOf(u'=') + 1).trimmed();
    }
    return {};
}

QString FirstDesktopId(const QString& entry)
{
    // "a.desktop;b.desktop;" gives "a.desktop". An empty entry gives an empty string, so callers
    // can compare the result with the viewer's ID directly.
    return entry.split(u';', Qt::SkipEmptyParts).value(0).trimmed();
}

// Sets (a value) or removes (nullopt) MIME types' entries under [Default Applications] and writes the
// file when that changed it. Every other line stays as it is; repeated entries of a changed type go, so
// the one written is the one read. A new entry goes after the last one of the first such group, which
// is added at the end when there is none.
void ChangeDefaultEntries(const QString& path, const std::map<QString, std::optional<QString>>& changes)
{
    // An empty map reads and writes nothing.
    if (changes.empty())
        return;
    const QStringList lines = ReadLines(path);
    QStringList out;
    // Marks each changed type once it has been met in a defaults group, so later duplicates are
    // dropped and the type is not appended again.
    std::map<QString, bool> done;
    // insertAt stays just after the last non-blank line of the first defaults group, so new
    // entries go there and not after the blank lines that end the group.
    bool inDefaults = false, seenDefaults = false, inFirstDefaults = false;
    qsizetype insertAt = -1;
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (t.startsWith(u'[')) {
            inDefaults = t == kDefaultGroup;
            inFirstDefaults = inDefaults && !seenDefaults;
            seenDefaults = seenDefaults || inDefaults;
            out << line;
            // Set right after the header, so an empty first group still gets new entries directly
            // below its header.
            if (inFirstDefaults)
                insertAt = out.size();
            continue;
        }
        if (inDefaults) {
            const auto change = changes.find(KeyOf(t));
            if (change != changes.end()) {
                // The first occurrence is replaced in place; a removal (nullopt) or any later
                // duplicate just drops the line. With image/png set to "v.desktop;" and the lines
                // image/png=a and image/png=b, only image/png=v.desktop; remains, where the first
                // line was.
                if (!done[change->first] && change->second)
                    out << change->first + u'=' + *change->second;
                done[change->first] = true;
                if (inFirstDefaults)
                    insertAt = out.size();
                continue;
            }
        }
        out << line;
        // Blank lines do not move insertAt, which keeps the spacing before the next group.
        if (inFirstDefaults && !t.isEmpty())
            insertAt = out.size();
    }
    // Types that are set but were never met in a defaults group are appended, in the map's key
    // order.
    QStringList added;
    for (const auto& [type, value] : changes)
        if (value && !done[type])
            added << type + u'=' + *value;
    if (!added.isEmpty()) {
        // When no defaults group exists, one is appended, after a blank line unless the file
        // already ends with one.
        if (insertAt < 0) {
            if (!out.isEmpty() && !out.last().trimmed().isEmpty())
                out << QString();
            out << kDefaultGroup;
            insertAt = out.size();
        }
        // insertAt moves on with each entry, so the added lines keep their order.
        for (const QString& entry : added)
            out.insert(insertAt++, entry);
    }
    // When no line changed, nothing is written: removing a type the file does not hold leaves the
    // file untouched, even a file that does not exist.
    if (out != lines)
        WriteIfChanged(path, (out.join(u'\n') + u'\n').toUtf8());
}

// ---- MIME types ---------------------------------------------------------------------------------

bool IsImageType(const QString& type)
{
    return type.startsWith(QLatin1String("image/"));
}

// The MIME type the shared MIME database gives each of the extensions (lower case) that it knows: the
// glob "*.ext" of the highest weight, a picture type before another of the same weight, else the
// first listed (the user's database before the system's). Our own types are skipped: they stand only
// for extensions the rest of the database does not know.
std::map<QString, QString> SystemMimeTypes(const QStringList& extensions)
{
    // The best weight and type found so far for one extension.
    struct Match {
        int weight;
        QString type;
    };
    std::map<QString, Match> best;
    for (const QString& dir : DataDirs()) {
        // A data directory without a globs2 file is skipped.
        QFile file(dir + QStringLiteral("/mime/globs2"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            // weight:type:glob[:flags]
            const QStringList parts = line.split(u':');
            bool ok = false;
            const int weight = parts.value(0).toInt(&ok);
            // Only simple "*.ext" globs count. Lines with a weight that is not a number, or with
            // fewer than three fields, are skipped. A glob such as "*.tar.gz" gives "tar.gz",
            // which no table extension equals.
            if (!ok || parts.size() < 3 || !parts[2].startsWith(QLatin1String("*.")))
                continue;
            const QString& type = parts[1];
            if (type.startsWith(kOwnMimePrefix))
                continue;
            // Without the "cs" flag the glob is lower-cased to match the lower-case extensions. A
            // case-sensitive glob such as "*.C" keeps its case and so matches only an extension
            // written that way.
            const bool caseSensitive = parts.value(3).split(u',').contains(QLatin1String("cs"));
            const QString ext = caseSensitive ? parts[2].mid(2) : parts[2].mid(2).toLower();
            if (!extensions.contains(ext))
                continue;
            const auto it = best.find(ext);
            if (it == best.end())
                best.emplace(ext, Match{weight, type});
            else if (weight > it->second.weight ||
                     (weight == it->second.weight && IsImageType(type) && !IsImageType(it->second.type)))
                it->second = {weight, type};
        }
    }
    std::map<QString, QString> types;
    for (const auto& [ext, match] : best)
        types[ext] = match.type;
    return types;
}

QString IconName(const QString& mimeType)
{
    // image/png becomes image-png, the form icon themes use for MIME type icons.
    return QString(mimeType).replace(u'/', u'-');
}

QString MimeIconFile(const QString& mimeType, int size)
{
    // For example image/png at size 16 gives
    // $XDG_DATA_HOME/icons/hicolor/16x16/mimetypes/image-png.png.
    return QStringLiteral("%1/icons/hicolor/%2x%2/mimetypes/%3.png").arg(DataHome()).arg(size).arg(IconName(mimeType));
}

// A program path as the first word of an Exec line: as it is when it holds nothing the line reserves
// (desktop tools read the first word unquoted), else quoted. "%" is doubled as Exec lines need.
QString ExecProgram(const QString& program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString word = program;
    // "/opt/my app/v" becomes "\"/opt/my app/v\"". A dollar sign in the path gets a backslash, and
    // the last step doubles that backslash in the file.
    if (std::any_of(program.begin(), program.end(), [](QChar c) { return reserved.contains(c); })) {
        word.clear();
        for (QChar c : program) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                word += u'\\';
            word += c;
        }
        word = u'"' + word + u'"';
    }
    // A desktop entry's string values escape the backslash once more.
    return word.replace(u'%', QStringLiteral("%%")).replace(u'\\', QStringLiteral("\\\\"));
}

}  // namespace

// ---- Rows ---------------------------------------------------------------------------------------

const std::vector<AssociationRow>& AssociationRows()
{
    // Built once, on first call. The vector's order is the row index used everywhere, including
    // the page, the undo flow and the icon colours.
    static const std::vector<AssociationRow> rows = [] {
        const char* const table[][3] = {
            {"ANI", "Windows animated cursor", "ANI"},
            {"AVI", "Audio/Video Interleave Files", "AVI"},
            {"BMP", "Windows bitmaps", "BMP,DIB,RLE"},
            {"CEL", "Autodesk CEL images", "CEL"},
            {"CIF", "Encrypted image files", "CIF"},
            {"CUR", "Windows cursor", "CUR"},
            {"CUT", "Dr. Halo images", "CUT"},
            {"DCX", "Multi-Paged PCX", "DCX"},
            {"DXF", "Autodesk DXF images", "DXF"},
            {"EMF", "Windows enhanced metafile", "EMF"},
            {"EPS", "Encapsulated Postscript", "EPS"},
            {"GIF", "CompuServe (87a, 89a)", "GIF"},
            {"HGL", "HPGL Graphic", "HG,HGL,HPG,PLO,PLT"},
            {"ICON", "Windows icons", "ICO"},
            {"IMG", "GEM Paint", "IMG"},
            {"JPEG", "JPEG images", "JPE,JPEG,JPG,JFIF,JIF"},
            {"MAC", "MacPaint Picture", "MAC"},
            {"PCD", "Kodak Photo-CD images", "PCD"},
            {"PCX", "ZSoft Paintbrush", "PCC,PCX"},
            {"PIC", "Autodesk PIC images", "PIC"},
            {"PNG", "Portable network graphic", "PNG"},
            {"PPM", "Portable map images", "PBM,PGM,PPM"},
            {"PSD", "Photoshop images", "PSD,PDD"},
            {"PSP", "Paintshop Pro images", "PSP"},
            {"PTF", "Plain text file", "PTF"},
            {"RLA", "Alias/Wavefront images", "RLA,RPF"},
            {"SCR", "Word 5.x screen capture images", "SCR"},
            {"SGI", "SGI images", "BW,RGB,RGBA,SGI"},
            {"SLD", "Autodesk SLD images", "SLD"},
            {"TGA", "Truevision TARGA", "AFI,TGA,VST"},
            {"TIFF", "Tagged image file format", "TIF,TIFF"},
            {"UFO", "UFO images", "UFO"},
            {"WBMP", "Wireless bitmap", "WBMP"},
            {"WMF", "Windows metafile", "WMF"},
            // The web and phone formats, after the older rows so that those keep their places.
            {"AVIF", "AVIF images", "AVIF,AVIFS"},
            {"HEIF", "HEIF images", "HEIC,HEIF,HIF"},
            {"JXL", "JPEG XL images", "JXL"},
            {"WEBP", "WebP images", "WEBP"},
        };
        std::vector<AssociationRow> list;
        for (const auto& row : table)
            list.push_back({QLatin1String(row[0]), QLatin1String(row[1]), QLatin1String(row[2])});
        return list;
    }();
    return rows;
}

QStringList ExtensionTokens(const QString& cell)
{
    QStringList tokens;
    QString token;
    // The comma appended at the end flushes the last token. Runs of separators collapse, so "JPE,
    // JPEG,,JPG" gives JPE, JPEG and JPG, and an empty cell gives no tokens.
    for (QChar c : cell + u',') {
        if (c == u',' || c.unicode() <= 32) {
            if (!token.isEmpty())
                tokens << token;
            token.clear();
        } else {
            token += c;
        }
    }
    return tokens;
}

int AssociationRowOf(const QString& ext)
{
    // One leading dot is stripped. The first row in table order that lists the extension wins.
    const QString wanted = ext.startsWith(u'.') ? ext.mid(1) : ext;
    const auto& rows = AssociationRows();
    for (size_t r = 0; r < rows.size(); ++r)
        if (ExtensionTokens(rows[r].extensions).contains(wanted, Qt::CaseInsensitive))
            return int(r);
    return -1;
}

QString ViewerProgram()
{
    const QString name = QStringLiteral("vantoric");
    // Without a QCoreApplication instance the application paths are not asked for, and only PATH
    // is searched.
    if (QCoreApplication::instance()) {
        const QString self = QCoreApplication::applicationFilePath();
        if (QFileInfo(self).fileName() == name)
            return self;
        const QFileInfo sibling(QCoreApplication::applicationDirPath() + u'/' + name);
        if (sibling.isFile() && sibling.isExecutable())
            return sibling.absoluteFilePath();
    }
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty() ? name : onPath;
}

QString DefaultApplication(const QString& mimeType)
{
    // Within a file, the listed IDs are tried in order and any that is not installed is skipped.
    // The first file that yields an installed ID decides, even when a later file names the viewer.
    for (const QString& file : MimeAppsFiles()) {
        const QString entry = DefaultEntry(ReadLines(file), mimeType);
        for (const QString& id : entry.split(u';', Qt::SkipEmptyParts))
            if (DesktopEntryInstalled(id.trimmed()))
                return id.trimmed();
    }
    return {};
}

// ---- TFileAssociations --------------------------------------------------------------------------

TFileAssociations::TFileAssociations(const QString& viewer) : viewer_(viewer.isEmpty() ? ViewerProgram() : viewer)
{
    // Extensions are lower-cased so that the keys of types_ match MimeTypeOf, which lower-cases as
    // well. An extension the database does not know gets kOwnMimePrefix + ext, so every table
    // extension has a type.
    QStringList extensions;
    for (const AssociationRow& row : AssociationRows())
        for (const QString& token : ExtensionTokens(row.extensions))
            extensions << token.toLower();
    types_ = SystemMimeTypes(extensions);
    for (const QString& ext : extensions)
        if (!types_.contains(ext))
            types_[ext] = kOwnMimePrefix + ext;
}

QString TFileAssociations::MimeTypeOf(const QString& ext) const
{
    // No leading dot is stripped here, so ".jpg" gives an empty string.
    const auto it = types_.find(ext.toLower());
    return it == types_.end() ? QString() : it->second;
}

QStringList TFileAssociations::MimeTypes(int row) const
{
    QStringList types;
    // at() throws std::out_of_range for a row outside the table. When the database maps JPE, JPEG
    // and JPG all to image/jpeg, that type is listed once.
    for (const QString& token : ExtensionTokens(AssociationRows().at(size_t(row)).extensions)) {
        const QString type = MimeTypeOf(token);
        if (!types.contains(type))
            types << type;
    }
    return types;
}

QStringList TFileAssociations::AllMimeTypes() const
{
    QStringList types;
    for (size_t r = 0; r < AssociationRows().size(); ++r)
        for (const QString& type : MimeTypes(int(r)))
            if (!types.contains(type))
                types << type;
    return types;
}

bool TFileAssociations::IsAssociated(int row) const
{
    // Each type is resolved through every mimeapps.list file and only installed entries. So a row
    // where only one type names the viewer counts as associated, and so does one whose default
    // comes from a system file.
    const QStringList types = MimeTypes(row);
    return std::any_of(types.begin(), types.end(),
                       [](const QString& type) { return DefaultApplication(type) == kViewerDesktopId; });
}

void TFileAssociations::Associate(int row)
{
    // Runs first because DefaultApplication ignores desktop IDs that are not installed, so the new
    // defaults would not take effect without the entry.
    InstallViewer();
    const QString file = UserMimeApps();
    const QStringList lines = ReadLines(file);
    std::map<QString, std::optional<QString>> changes;
    std::map<QString, QString> previous;
    for (const QString& type : MimeTypes(row)) {
        const QString current = DefaultEntry(lines, type);
        // Types that already default to the viewer are skipped, so their kept undo value is not
        // overwritten with the viewer's own entry.
        if (FirstDesktopId(current) == kViewerDesktopId)
            continue;
        // The trailing semicolon follows the list form of mimeapps.list values; FirstDesktopId
        // reads it back as the plain ID.
        changes[type] = kViewerDesktopId + u';';
        // A type with no user entry keeps no undo value, so un-associating it later removes the
        // line.
        if (!current.isEmpty())
            previous[type] = current;
    }
    ChangeDefaultEntries(file, changes);
    // Reached only after the file was written, because ChangeDefaultEntries throws EFileError on a
    // failed write, so no undo values are stored for a failed change.
    if (!previous.empty())
        RegistryStore::User().Update([&](RegistryTree& tree) {
            for (const auto& [type, value] : previous)
                tree.Set(kAssociationUndoKey, type, RegValue::String(value));
        });
}

void TFileAssociations::Unassociate(int row)
{
    const QString file = UserMimeApps();
    const QStringList lines = ReadLines(file);
    // The registry store is read once for all of the row's types.
    const RegistryTree registry = RegistryStore::User().Read();
    std::map<QString, std::optional<QString>> changes;
    for (const QString& type : MimeTypes(row)) {
        // Only entries that still name the viewer first are touched; an entry another program has
        // changed keeps its value.
        if (FirstDesktopId(DefaultEntry(lines, type)) != kViewerDesktopId)
            continue;
        const RegValue* kept = registry.Find(kAssociationUndoKey, type);
        // A kept value that is not a string, or is blank, counts as none, and the entry is
        // removed.
        if (kept && kept->type == RegValueType::String && !kept->string.trimmed().isEmpty())
            changes[type] = kept->string;
        else
            changes[type] = std::nullopt;
    }
    ChangeDefaultEntries(file, changes);
}

void TFileAssociations::Apply(const std::vector<bool>& ticks)
{
    // Desktops watch mimeapps.list and the MIME database themselves: nothing to announce afterwards.
    for (size_t r = 0; r < AssociationRows().size(); ++r) {
        // Rows beyond the size of ticks are un-associated. Each ticked row runs InstallViewer
        // again, which rewrites nothing while the content is unchanged.
        if (r < ticks.size() && ticks[r])
            Associate(int(r));
        else
            Unassociate(int(r));
    }
}

void TFileAssociations::InstallViewer() const
{
    const QString data = DataHome();
    // MimeType lists the types of every row, not only the ticked ones, so the viewer is offered
    // for all formats.
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Vantoric\n"
                              "GenericName=Picture Viewer\n"
                              "Comment=View and convert pictures\n"
                              "Exec=%1 %F\n"
                              "Icon=vantoric\n"
                              "Terminal=false\n"
                              "Categories=Graphics;Viewer;\n"
                              "MimeType=%2;\n")
                              .arg(ExecProgram(viewer_), AllMimeTypes().join(u';'));
    // A failure throws EFileError before the MIME package is touched.
    WriteIfChanged(data + QStringLiteral("/applications/") + kViewerDesktopId, entry.toUtf8());

    QString types;
    for (const AssociationRow& row : AssociationRows())
        for (const QString& token : ExtensionTokens(row.extensions))
            if (MimeTypeOf(token).startsWith(kOwnMimePrefix))
                types += QStringLiteral("  <mime-type type=\"%1\">\n"
                                        "    <comment>Pelorin %2 Image</comment>\n"
                                        "    <generic-icon name=\"image-x-generic\"/>\n"
                                        "    <glob pattern=\"*.%3\"/>\n"
                                        "  </mime-type>\n")
                             .arg(MimeTypeOf(token).toHtmlEscaped(), token.toUpper().toHtmlEscaped(),
                                  token.toLower().toHtmlEscaped());
    const QString mimeDir = data + QStringLiteral("/mime");
    const QString package = mimeDir + QStringLiteral("/packages/vantoric.xml");
    bool changed = false;
    // Without own types the package is removed. QFile::remove returns true only when a file was
    // actually deleted, and that counts as a change.
    if (!types.isEmpty())
        changed = WriteIfChanged(
            package, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                    "%1</mime-info>\n")
                         .arg(types)
                         .toUtf8());
    else
        changed = QFile::remove(package);
    // A database that was never compiled (or was removed) is compiled too.
    changed = changed || (QFileInfo::exists(package) && !QFileInfo::exists(mimeDir + QStringLiteral("/mime.cache")));
    const QString compiler = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    // Without update-mime-database the package is left uncompiled. A later call compiles it,
    // because a package without mime.cache counts as a change. The wait blocks for up to 60
    // seconds.
    if (changed && !compiler.isEmpty()) {
        QProcess process;
        process.start(compiler, {mimeDir});
        process.waitForFinished(60000);
    }
}

QString TFileAssociations::IconFile(int row, int size) const
{
    // A row's icon is named after its first MIME type only.
    return MimeIconFile(MimeTypes(row).value(0), size);
}

QImage TFileAssociations::Icon(int row, int size) const
{
    // When the requested size has no file, the 32-pixel file is used and scaled; a request for 16
    // with only the 32 x 32 file gives that file scaled smoothly to 16 x 16.
    QImage icon(IconFile(row, size));
    if (icon.isNull())
        icon.load(IconFile(row, 32));
    if (icon.isNull() || icon.size() == QSize(size, size))
        return icon;
    return icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TFileAssociations::DrawIcons(const QImage& programIcon, const std::function<bool(int row)>& rowDone) const
{
    const auto& rows = AssociationRows();
    if (!programIcon.isNull()) {
        // A program icon that is not square is installed stretched to 64 x 64. An existing app
        // icon is never overwritten.
        const int side = programIcon.width() == programIcon.height() ? programIcon.width() : 64;
        const QString appIcon = QStringLiteral("%1/icons/hicolor/%2x%2/apps/vantoric.png").arg(DataHome()).arg(side);
        if (!QFileInfo::exists(appIcon) && QDir().mkpath(QFileInfo(appIcon).absolutePath()))
            programIcon.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(appIcon, "PNG");
    }

    // One picture for all rows, as the icons were first drawn: where the program's icon is transparent,
    // the row before shows through.
    QImage picture(32, 32, QImage::Format_RGB888);
    picture.fill(Qt::white);
    // The Serif hint lets a substitute font be chosen when RomanD is missing; NoAntialias keeps
    // the small letters sharp.
    QFont font(QStringLiteral("RomanD"));
    font.setStyleHint(QFont::Serif, QFont::NoAntialias);
    font.setBold(true);
    font.setPixelSize(12);  // 9 points at 96 dots per inch
    // The band colours step evenly through the 24-bit range over the 34 older rows (so theirs stay as
    // they were); the rows added after them go on stepping, wrapping round. These multiples are dark
    // enough for white.
    const uint32_t step = 0xFFFFFFu / 34u;
    // The multipliers of step whose bands take white text; value 0, a black band, is tested
    // separately. Row 1's value is step, 0x078787, painted as red 0x87, green 0x87 and blue 0x07.
    const uint32_t whiteText[] = {2, 4, 6, 8, 19, 21, 23, 25, 27};
    uint32_t value = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        // At most three letters fit on the band: ICON shows ICO and JPEG shows JPE.
        const QString code = rows[r].format.left(3);
        // A row whose 32-pixel icon already exists is left alone, so an icon a user has replaced
        // is never redrawn.
        if (!QFileInfo::exists(IconFile(int(r), 32)) && !programIcon.isNull()) {
            {
                // The painter lives in its own block so that it ends before picture is copied and
                // scaled below.
                QPainter painter(&picture);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRect(0, 0, 32, 32), programIcon);
                painter.fillRect(QRect(2, 10, 28, 14), QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF));
                const bool white =
                    value == 0 || std::any_of(std::begin(whiteText), std::end(whiteText),
                                              [&](uint32_t k) { return value == step * k; });
                painter.setPen(white ? Qt::white : Qt::black);
                painter.setFont(font);
                // Centres the code within the band's 28-pixel width, which starts at x=2. A code
                // wider than 28 pixels gets a smaller or negative x and, with TextDontClip, runs
                // past the band.
                const int x = (28 - painter.fontMetrics().horizontalAdvance(code)) / 2 + 2;
                painter.drawText(QRect(x, 9, 64, 32), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, code);
            }
            // The 16-pixel icon is scaled from the finished 32-pixel picture.
            const std::pair<int, QImage> sizes[] = {
                {32, picture}, {16, picture.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)}};
            // An icon that cannot be saved is left out, as a missing icon is.
            for (const QString& type : MimeTypes(int(r))) {
                for (const auto& [size, image] : sizes) {
                    const QString file = MimeIconFile(type, size);
                    if (QDir().mkpath(QFileInfo(file).absolutePath()))
                        image.save(file, "PNG");
                }
            }
            value += step;
        }
        // rowDone runs for every row, drawn or skipped, and a true result ends drawing after that
        // row.
        if (rowDone && rowDone(int(r)))
            return;
    }
}

}  // namespace vantoric
