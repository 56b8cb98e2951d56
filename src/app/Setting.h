#pragma once
// The viewer's settings and where they persist: the registry store, key "Software\KORB", one subkey
// per section, and the recent-files list under "Software\Pelorin\MRU Items".
//
// Loading never fails: a missing or unreadable value gives its default. Saving throws EFileError
// when the store cannot be written.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace vantoric {

struct TViewerSettings {
    int32_t SlideShowType = 0;
    int32_t Interval = 1;        // seconds
    bool Repeat = true;
    std::array<uint32_t, 5> Effects{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // one bit per effect
    bool HideMouse = false;
    bool StayOnTop = false;
    uint32_t BackgroundColor = 0;  // 0x00BBGGRR, or a system colour (see ColorToRGB)
    int32_t PhotoSize = 2;
    bool DrawVertices = false;
    bool FillSolid = false;
    bool HideBlock = true;
    uint8_t DxfLineWidth = 1;
    bool RealWidth = false;
    uint8_t HpglLineWidth = 1;
    bool AutoOrient = true;   // photographs turned upright by their orientation tag
    bool ColorManage = true;  // embedded colour profiles converted to sRGB

    bool operator==(const TViewerSettings&) const = default;
};

void LoadSettings(TViewerSettings& settings);
void SaveSettings(const TViewerSettings& settings);

struct BarSettings {
    bool toolBar = true;
    bool statusBar = true;
    bool fileList = false;
};
BarSettings LoadBarSettings();
void SaveBarSettings(bool toolBar, bool statusBar, bool fileList);

// Makes the saved directory the current one; a missing or unusable directory is ignored.
void RestoreCurrentDir();
// Saves the process's current directory.
void SaveCurrentDir();

// The most recently used files, most recent first, at most kMaxRecentFiles.
constexpr int kMaxRecentFiles = 4;
QStringList LoadRecentFiles();
// Replaces the saved list by the first kMaxRecentFiles entries of files.
void SaveRecentFiles(const QStringList& files);

}  // namespace vantoric
