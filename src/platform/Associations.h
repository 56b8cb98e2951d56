#pragma once
// File type associations on a freedesktop desktop, for the options dialog's "File Associations" page
// and vantoric-cli.
//
// Every row of the page is one format with its file extensions. An extension's MIME type is the one the
// shared MIME database gives it (the globs2 files under $XDG_DATA_HOME and $XDG_DATA_DIRS); an extension
// it does not know gets a type of our own, image/x-vantoric-<ext> ("Pelorin EXT Image"), installed as
// the package $XDG_DATA_HOME/mime/packages/vantoric.xml and compiled with update-mime-database.
//
// Associating a row makes the viewer's desktop entry ($XDG_DATA_HOME/applications/vantoric.desktop)
// the default application of each of the row's MIME types in $XDG_CONFIG_HOME/mimeapps.list. The value
// it replaces there is kept in the registry store (kAssociationUndoKey, one string value per MIME type)
// and written back when the row is un-associated; without one the entry is removed, so whatever a
// system-wide mimeapps.list names shows again. Whether a row is associated is read from the defaults as
// desktops read them, every time, so a change made by another program shows.
//
// Every directory comes from XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_DATA_HOME, XDG_DATA_DIRS and
// XDG_CURRENT_DESKTOP at the time of the call.

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace vantoric {

struct AssociationRow {
    QString format;       // "JPEG"
    QString description;  // "JPEG images"
    QString extensions;   // the list's cell: "JPE,JPEG,JPG,JFIF,JIF"
};

// The page's 34 rows, in the page's order.
const std::vector<AssociationRow>& AssociationRows();

// An extension cell read as tokens separated by "," or by any character with code 32 or less.
QStringList ExtensionTokens(const QString& cell);

// The row whose extensions hold ext (with or without its leading dot, any case); -1 when none does.
int AssociationRowOf(const QString& ext);

inline const QString kViewerDesktopId = QStringLiteral("vantoric.desktop");
inline const QString kAssociationUndoKey = QStringLiteral("Software\\Vantoric\\Associations\\Undo");
inline const QString kOwnMimePrefix = QStringLiteral("image/x-vantoric-");

// The viewer the desktop entry starts: the running program when it is the viewer, else "vantoric" next
// to the running program, else "vantoric" found on PATH (all as absolute paths); plain "vantoric" when
// none is found. Desktop tools take a default only when they find this program.
QString ViewerProgram();

// The default application of a MIME type as the desktop reads it: the first installed desktop entry
// listed under [Default Applications] for the type in the mimeapps.list files, in their order of
// precedence (the user's configuration, the system's configuration, the user's and the system's
// applications folders; the current desktop's own file before the common one in each). Empty when none.
QString DefaultApplication(const QString& mimeType);

class TFileAssociations {
public:
    // viewer: the program the desktop entry starts; empty for ViewerProgram(). The extensions' MIME
    // types are looked up once, here.
    explicit TFileAssociations(const QString& viewer = {});

    const QString& Viewer() const { return viewer_; }

    // The MIME type of an extension of some row (case-insensitive, without the dot); empty for others.
    QString MimeTypeOf(const QString& ext) const;
    // The MIME types of a row's extensions, in the row's order, each once.
    QStringList MimeTypes(int row) const;
    // Every row's MIME types, in row order, each once: what the desktop entry says the viewer opens.
    QStringList AllMimeTypes() const;

    // True when the desktop's default application for any of the row's MIME types is the viewer.
    bool IsAssociated(int row) const;
    // Writes the desktop entry and our own MIME types (InstallViewer), then makes the viewer the
    // default for each of the row's types. A type whose entry in the user's mimeapps.list already
    // names the viewer first is left as it is, with its kept value.
    void Associate(int row);
    // For each of the row's types whose entry in the user's mimeapps.list names the viewer first: writes
    // the kept value back, or removes the entry when none was kept. Entries another program has taken
    // over since are left alone. The desktop entry stays, so the viewer is still offered for the types.
    void Unassociate(int row);
    // The page's "&Associate": every row associated when ticks[row] is set, else un-associated.
    void Apply(const std::vector<bool>& ticks);

    // Writes vantoric.desktop and the package of our own MIME types where their content changed, and
    // compiles the user's MIME database after a change of the package when update-mime-database exists.
    // Throws EFileError when a file cannot be written.
    void InstallViewer() const;

    // The format icons, drawn for each row whose icon file is missing: the program's icon in 32 x 32
    // with a band of a colour of its own and the first three letters of the format on it. They are
    // saved as PNG (32 x 32, and 16 x 16 for the list) under each of the row's MIME types' icon names in
    // $XDG_DATA_HOME/icons/hicolor/<size>/mimetypes/, where a user may replace them. Nothing is drawn
    // when programIcon is null; the program's icon is also installed as the entry's icon "vantoric"
    // when there is none. rowDone is called after each row (the page shows the row's icon and tick
    // there and lets pending events run); drawing stops when it returns true.
    void DrawIcons(const QImage& programIcon, const std::function<bool(int row)>& rowDone = {}) const;
    // The icon file of a row (of its first MIME type) in $XDG_DATA_HOME, size 16 or 32.
    QString IconFile(int row, int size) const;
    // The row's icon at size x size, from its icon file; null when there is none.
    QImage Icon(int row, int size = 16) const;

private:
    QString viewer_;
    std::map<QString, QString> types_;  // lower-case extension -> MIME type
};

}  // namespace vantoric
