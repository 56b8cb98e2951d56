/*
 * Applies the wallpaper settings from the user's registry store to the running desktop and locates
 * the program's data folder. ReloadDesktopWallpaper reads the path and style, then tries three
 * backends in a fixed order. The GNOME-like and Xfce backends each run only when
 * XDG_CURRENT_DESKTOP names that desktop, and each drives a command-line tool through QProcess.
 * The X root window backend composes a screen-sized image, uploads it as a pixmap and publishes it
 * on the root window. That pixmap is kept alive after the connection closes, and the next call
 * releases it.
 */
#include "platform/Desktop.h"

#include "platform/Registry.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vantoric {

namespace {

QString ReadDesktopValue(const RegistryTree& tree, const QString& name)
{
    // A missing value and a value of any type other than String both read as an empty string.
    const RegValue* v = tree.Find(kDesktopKey, name);
    return v && v->type == RegValueType::String ? v->string : QString();
}

WallpaperStyle StyleOf(const QString& tile, const QString& style)
{
    // The tile setting wins over the style: tile "1" with style "2" gives Tiled. Values are
    // trimmed, so " 2" also counts as stretched.
    if (tile.trimmed() == QLatin1String("1"))
        return WallpaperStyle::Tiled;
    if (style.trimmed() == QLatin1String("2"))
        return WallpaperStyle::Stretched;
    return WallpaperStyle::Centered;
}

bool DesktopIs(std::initializer_list<const char*> names)
{
    // XDG_CURRENT_DESKTOP may hold several colon-separated names and is uppercased before
    // matching, so "ubuntu:GNOME" matches "GNOME". The names passed in must therefore be
    // uppercase.
    const QString current = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper();
    for (const char* name : names)
        if (current.split(u':').contains(QLatin1String(name)))
            return true;
    return false;
}

// Runs a desktop tool; true when it ran and succeeded.
bool Run(const QString& program, const QStringList& args)
{
    // A program that is not on the PATH fails at once without being started. A run that takes
    // longer than 10 seconds counts as a failure.
    if (QStandardPaths::findExecutable(program).isEmpty())
        return false;
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool SetGnomeWallpaper(const QString& path, WallpaperStyle style)
{
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    // An empty path clears picture-uri and sets picture-options to "none".
    const QString uri = path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString();
    const char* option = path.isEmpty() ? "none"
        : style == WallpaperStyle::Tiled ? "wallpaper"
        : style == WallpaperStyle::Stretched ? "stretched" : "centered";
    bool ok = Run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QStringLiteral("picture-uri"), uri});
    // The result of the dark-theme URI is ignored. The options are set only when picture-uri
    // succeeded, and only both together make the result true.
    Run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QStringLiteral("picture-uri-dark"), uri});
    ok = ok && Run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QStringLiteral("picture-options"),
                                                 QLatin1String(option)});
    return ok;
}

bool SetXfceWallpaper(const QString& path, WallpaperStyle style)
{
    QProcess list;
    list.start(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-l")});
    // The -l listing gives every xfce4-desktop property. The path is set on each one ending in
    // last-image, so each monitor and workspace entry gets it.
    if (!list.waitForFinished(10000) || list.exitCode() != 0)
        return false;
    // Xfce's image-style: 1 centred, 2 tiled, 3 stretched.
    const QString styleValue = style == WallpaperStyle::Tiled ? QStringLiteral("2")
        : style == WallpaperStyle::Stretched ? QStringLiteral("3") : QStringLiteral("1");
    bool any = false;
    for (const QByteArray& line : list.readAllStandardOutput().split('\n')) {
        const QString property = QString::fromUtf8(line).trimmed();
        if (property.endsWith(QLatin1String("/last-image"))) {
            any |= Run(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"),
                                                         QStringLiteral("-p"), property, QStringLiteral("-s"), path});
        } else if (property.endsWith(QLatin1String("/image-style"))) {
            Run(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"),
                                                 QStringLiteral("-p"), property, QStringLiteral("-s"), styleValue});
        }
    }
    // Only the last-image writes count toward the result; a failed image-style write does not
    // change it.
    return any;
}

// The screen-sized picture: black, with the wallpaper centred, tiled or stretched on it.
QImage Compose(const QImage& picture, QSize screen, WallpaperStyle style)
{
    QImage canvas(screen, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    if (picture.isNull())
        return canvas;
    QPainter painter(&canvas);
    switch (style) {
    case WallpaperStyle::Stretched:
        painter.drawImage(canvas.rect(), picture);
        break;
    case WallpaperStyle::Tiled:
        for (int y = 0; y < screen.height(); y += picture.height())
            for (int x = 0; x < screen.width(); x += picture.width())
                painter.drawImage(x, y, picture);
        break;
    case WallpaperStyle::Centered:
        // A picture larger than the screen gets a negative offset and is cropped evenly on both
        // sides. A 2000-pixel-wide picture on a 1920-pixel screen is drawn at x = -40.
        painter.drawImage((screen.width() - picture.width()) / 2, (screen.height() - picture.height()) / 2, picture);
        break;
    }
    return canvas;
}

// Frees the pixmap an earlier setter left on the root window, by killing the client that kept it.
void ReleasePreviousPixmap(Display* display, Window root, Atom esetroot)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The property must hold exactly one 32-bit pixmap ID. Anything else leaves the old pixmap
    // alone.
    if (XGetWindowProperty(display, root, esetroot, 0, 1, False, XA_PIXMAP, &type, &format, &items, &after, &data) ==
            Success &&
        type == XA_PIXMAP && format == 32 && items == 1 && data) {
        // XKillClient given a resource ID ends the client that owns it. Because the earlier
        // connection was retained permanently, this frees its pixmap.
        XKillClient(display, *reinterpret_cast<Pixmap*>(data));
    }
    if (data)
        XFree(data);
}

}  // namespace

QString WindowsDirectory()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString dir = base + QStringLiteral("/vantoric");
    // The result of mkpath is not checked, so the returned folder may still be missing.
    QDir().mkpath(dir);
    return dir;
}

void EnsureDesktopKey()
{
    RegistryKey key(RegistryStore::User(), kDesktopKey);
    if (!key.Exists())
        key.Create();
}

bool SetRootWindowWallpaper(const QString& path, WallpaperStyle style)
{
    QImage picture;
    // An empty path leaves picture null, so Compose yields a plain black screen.
    if (!path.isEmpty() && !picture.load(path)) {
        qWarning("wallpaper: cannot read %s", qUtf8Printable(path));
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        qWarning("wallpaper: cannot open the X display \"%s\"", qgetenv("DISPLAY").constData());
        return false;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int depth = DefaultDepth(display, screen);
    Visual* visual = DefaultVisual(display, screen);
    // Only 24- and 32-bit depths are accepted, because the image handed to X below reuses the
    // RGB32 canvas's 32-bit pixels and row stride as they are.
    if (depth != 24 && depth != 32) {
        qWarning("wallpaper: the root window's depth of %d bits is not supported", depth);
        XCloseDisplay(display);
        return false;
    }
    QImage canvas = Compose(picture.convertToFormat(QImage::Format_RGB32),
                            QSize(DisplayWidth(display, screen), DisplayHeight(display, screen)), style);

    const Pixmap pixmap = XCreatePixmap(display, root, unsigned(canvas.width()), unsigned(canvas.height()), unsigned(depth));
    XImage* image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, reinterpret_cast<char*>(canvas.bits()),
                                 unsigned(canvas.width()), unsigned(canvas.height()), 32, int(canvas.bytesPerLine()));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, unsigned(canvas.width()), unsigned(canvas.height()));
    XFreeGC(display, gc);
    // XDestroyImage would otherwise free the data pointer as well.
    image->data = nullptr;  // the pixels belong to canvas
    XDestroyImage(image);

    const Atom rootPixmap = XInternAtom(display, "_XROOTPMAP_ID", False);
    const Atom esetroot = XInternAtom(display, "ESETROOT_PMAP_ID", False);
    // The old pixmap is released while ESETROOT_PMAP_ID still names it, before the property is
    // overwritten with the new one.
    ReleasePreviousPixmap(display, root, esetroot);
    XChangeProperty(display, root, rootPixmap, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pixmap), 1);
    XChangeProperty(display, root, esetroot, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pixmap), 1);
    // Setting the background and clearing the window repaints the root at once. The two properties
    // let other programs find the same pixmap.
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    // The pixmap must outlive this connection: it stays until the next setter releases it.
    XSetCloseDownMode(display, RetainPermanent);
    XCloseDisplay(display);
    return true;
}

QString ReloadDesktopWallpaper()
{
    const RegistryTree tree = RegistryStore::User().Read();
    const QString path = ReadDesktopValue(tree, QStringLiteral("WallPaper"));
    const WallpaperStyle style =
        StyleOf(ReadDesktopValue(tree, QStringLiteral("TileWallPaper")), ReadDesktopValue(tree, QStringLiteral("WallPaperStyle")));
    // When a desktop tool fails, control falls through to the next backend. The root window is the
    // last resort on any session.
    if (DesktopIs({"GNOME", "UNITY", "BUDGIE", "CINNAMON", "PANTHEON"}) && SetGnomeWallpaper(path, style))
        return QStringLiteral("gsettings");
    if (DesktopIs({"XFCE"}) && SetXfceWallpaper(path, style))
        return QStringLiteral("xfconf");
    if (SetRootWindowWallpaper(path, style))
        return QStringLiteral("x11-root");
    return QString();
}

}  // namespace vantoric
