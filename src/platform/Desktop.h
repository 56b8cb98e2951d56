#pragma once
// Desktop services: where the wallpaper bitmap lives and how the desktop is told to show it.
//
// The wallpaper settings are string values under "Control Panel\DeskTop" in the registry store:
// "WallPaper" (the picture's path), "TileWallPaper" ("1" tiled) and "WallPaperStyle" ("2" stretched;
// anything else centred). ReloadDesktopWallpaper applies them through the first backend that fits the
// session: gsettings on GNOME-like desktops, xfconf on Xfce, otherwise the X root window's background.

#include <QString>

namespace vantoric {

inline const QString kDesktopKey = QStringLiteral("Control Panel\\DeskTop");

// The folder that holds the program's own system files (the wallpaper bitmap):
// $XDG_DATA_HOME/vantoric (~/.local/share/vantoric when unset), created when missing.
QString WindowsDirectory();

// Makes sure the desktop key exists, as it always does on a desktop with wallpaper settings.
void EnsureDesktopKey();

enum class WallpaperStyle { Centered, Tiled, Stretched };

// Reads the wallpaper values and hands them to the desktop. Returns the name of the backend used
// ("gsettings", "xfconf", "x11-root"), or an empty string when no desktop could be reached.
QString ReloadDesktopWallpaper();

// The X root window backend on its own: paints the picture (or black for an empty path) as the root
// window's background on the display named by $DISPLAY and publishes it the way desktop tools expect
// (_XROOTPMAP_ID). False when there is no display or the picture cannot be read.
bool SetRootWindowWallpaper(const QString& path, WallpaperStyle style);

}  // namespace vantoric
