/*
 * Reads and writes the viewer's settings in the user registry store. Each load reads one snapshot
 * of the store through OpenKey and gives any missing value its default. Each save makes one Update
 * call on the store, which writes every value of its group. Integers keep the type they were
 * stored with, a DWORD or a decimal string, and booleans are written as the strings "1" and "0".
 * Each section is a subkey named through Section, and the recent-files list has a key of its own
 * with the values F0, F1 and so on.
 */
#include "app/Setting.h"

#include "platform/Colors.h"
#include "platform/Errors.h"
#include "platform/Registry.h"

#include <QDir>

namespace vantoric {

namespace {

const QString kSettingsKey = QStringLiteral("Software\\KORB");
const QString kRecentFilesKey = QStringLiteral("Software\\Pelorin\\MRU Items");

QString Section(const char* name)
{
    // Example: Section("Misc") gives kSettingsKey followed by "\Misc".
    return kSettingsKey + QLatin1Char('\\') + QLatin1String(name);
}

// A snapshot of the store with keyPath in it; the key is created in the store when it is missing.
// Loading goes on with defaults when the store cannot be written.
RegistryTree OpenKey(const QString& keyPath)
{
    RegistryStore& store = RegistryStore::User();
    // The store is written only when the key is missing; otherwise this snapshot is returned
    // unchanged.
    RegistryTree tree = store.Read();
    if (!tree.HasKey(keyPath)) {
        try {
            store.Update([&](RegistryTree& t) {
                t.CreateKey(keyPath);
                // The returned snapshot is the updated tree, so it already contains the new key.
                tree = t;
            });
        } catch (const EFileError& e) {
            // A failed write is only logged; the old snapshot is returned and the reads that
            // follow fall back to their defaults.
            qWarning("%s", e.what());
        }
    }
    return tree;
}

// Integers are DWORD values, but a value someone stored as a decimal string is read and written
// as one.
int32_t ReadInteger(const RegistryTree& tree, const QString& key, const QString& name, int32_t def)
{
    const RegValue* v = tree.Find(key, name);
    if (!v)
        return def;
    if (v->type == RegValueType::String) {
        bool ok = false;
        // Base 10 only, and spaces around the number are ignored. Example: " 12 " reads as 12,
        // while "abc" gives def.
        const int n = v->string.trimmed().toInt(&ok, 10);
        return ok ? int32_t(n) : def;
    }
    // A value of any type other than string is read through its dword field.
    return int32_t(v->dword);
}

void WriteInteger(RegistryTree& tree, const QString& key, const QString& name, int32_t value)
{
    const RegValue* v = tree.Find(key, name);
    // A value already stored as a string stays a string; a missing value or a DWORD is written as
    // a DWORD.
    if (v && v->type == RegValueType::String)
        tree.Set(key, name, RegValue::String(QString::number(value)));
    else
        tree.Set(key, name, RegValue::DWord(uint32_t(value)));
}

// Booleans are the strings "1" and "0", read as integers: anything but 0 is true.
bool ReadBool(const RegistryTree& tree, const QString& key, const QString& name, bool def)
{
    // Example: a stored "1", "7" or DWORD 1 reads as true and "0" as false; "yes" does not parse
    // and gives def.
    return ReadInteger(tree, key, name, def ? 1 : 0) != 0;
}

void WriteBool(RegistryTree& tree, const QString& key, const QString& name, bool value)
{
    // Always written as a string, whatever type the value had before.
    tree.Set(key, name, RegValue::String(value ? QStringLiteral("1") : QStringLiteral("0")));
}

QString ReadString(const RegistryTree& tree, const QString& key, const QString& name)
{
    const RegValue* v = tree.Find(key, name);
    // A value of another type reads as an empty string.
    return v && v->type == RegValueType::String ? v->string : QString();
}

QString EffectsName(int word)
{
    return QStringLiteral("Effects%1").arg(word);
}

QString RecentName(int index)
{
    return QStringLiteral("F%1").arg(index);
}

}  // namespace

void LoadSettings(TViewerSettings& s)
{
    // One snapshot for the whole load, so every value comes from the same state of the store.
    const RegistryTree tree = OpenKey(kSettingsKey);
    const QString slideShow = Section("SlideShow"), misc = Section("Misc"), dxf = Section("Dxf"), hpgl = Section("HPGL");
    s.SlideShowType = ReadInteger(tree, slideShow, QStringLiteral("Type"), 0);
    s.Interval = ReadInteger(tree, slideShow, QStringLiteral("Interval"), 1);
    s.Repeat = ReadBool(tree, slideShow, QStringLiteral("Repeat"), true);
    for (int i = 0; i < int(s.Effects.size()); ++i)
        s.Effects[i] = uint32_t(ReadInteger(tree, slideShow, EffectsName(i), -1));
    s.HideMouse = ReadBool(tree, misc, QStringLiteral("HideMouse"), false);
    s.StayOnTop = ReadBool(tree, misc, QStringLiteral("StayOnTop"), false);
    s.PhotoSize = ReadInteger(tree, misc, QStringLiteral("PhotoSize"), 2);
    s.AutoOrient = ReadBool(tree, misc, QStringLiteral("AutoOrient"), true);
    s.ColorManage = ReadBool(tree, misc, QStringLiteral("ColorManage"), true);
    // Read back exactly as stored; ColorToRGB is applied only when saving.
    s.BackgroundColor = uint32_t(ReadInteger(tree, misc, QStringLiteral("BackgroundColor"), 0));
    s.DrawVertices = ReadBool(tree, dxf, QStringLiteral("DrawVertices"), false);
    s.FillSolid = ReadBool(tree, dxf, QStringLiteral("FillSolid"), false);
    s.HideBlock = ReadBool(tree, dxf, QStringLiteral("HideBlock"), true);
    // The cast keeps the low byte, so a stored 300 reads as 44.
    s.DxfLineWidth = uint8_t(ReadInteger(tree, dxf, QStringLiteral("LineWidth"), 1));
    s.RealWidth = ReadBool(tree, hpgl, QStringLiteral("RealWidth"), false);
    s.HpglLineWidth = uint8_t(ReadInteger(tree, hpgl, QStringLiteral("LineWidth"), 1));
}

void SaveSettings(const TViewerSettings& s)
{
    // The stored value is what ColorToRGB returns, not the colour as the settings hold it.
    const uint32_t background = ColorToRGB(s.BackgroundColor);
    RegistryStore::User().Update([&](RegistryTree& tree) {
        tree.CreateKey(kSettingsKey);
        const QString slideShow = Section("SlideShow"), misc = Section("Misc"), dxf = Section("Dxf"), hpgl = Section("HPGL");
        WriteInteger(tree, slideShow, QStringLiteral("Type"), s.SlideShowType);
        WriteInteger(tree, slideShow, QStringLiteral("Interval"), s.Interval);
        WriteBool(tree, slideShow, QStringLiteral("Repeat"), s.Repeat);
        for (int i = 0; i < int(s.Effects.size()); ++i)
            WriteInteger(tree, slideShow, EffectsName(i), int32_t(s.Effects[i]));
        WriteBool(tree, misc, QStringLiteral("HideMouse"), s.HideMouse);
        WriteBool(tree, misc, QStringLiteral("StayOnTop"), s.StayOnTop);
        WriteInteger(tree, misc, QStringLiteral("BackgroundColor"), int32_t(background));
        WriteInteger(tree, misc, QStringLiteral("PhotoSize"), s.PhotoSize);
        WriteBool(tree, misc, QStringLiteral("AutoOrient"), s.AutoOrient);
        WriteBool(tree, misc, QStringLiteral("ColorManage"), s.ColorManage);
        WriteBool(tree, dxf, QStringLiteral("DrawVertices"), s.DrawVertices);
        WriteBool(tree, dxf, QStringLiteral("FillSolid"), s.FillSolid);
        WriteBool(tree, dxf, QStringLiteral("HideBlock"), s.HideBlock);
        WriteInteger(tree, dxf, QStringLiteral("LineWidth"), s.DxfLineWidth);
        WriteBool(tree, hpgl, QStringLiteral("RealWidth"), s.RealWidth);
        WriteInteger(tree, hpgl, QStringLiteral("LineWidth"), s.HpglLineWidth);
    });
}

BarSettings LoadBarSettings()
{
    const RegistryTree tree = OpenKey(kSettingsKey);
    const QString system = Section("System");
    BarSettings bars;
    bars.toolBar = ReadBool(tree, system, QStringLiteral("ToolBarVisible"), true);
    bars.statusBar = ReadBool(tree, system, QStringLiteral("StatusBarVisible"), true);
    bars.fileList = ReadBool(tree, system, QStringLiteral("FileListVisible"), false);
    return bars;
}

void SaveBarSettings(bool toolBar, bool statusBar, bool fileList)
{
    RegistryStore::User().Update([&](RegistryTree& tree) {
        const QString system = Section("System");
        WriteBool(tree, system, QStringLiteral("ToolBarVisible"), toolBar);
        WriteBool(tree, system, QStringLiteral("StatusBarVisible"), statusBar);
        WriteBool(tree, system, QStringLiteral("FileListVisible"), fileList);
    });
}

void RestoreCurrentDir()
{
    // A missing value reads as empty and leaves the current directory unchanged.
    const QString dir = ReadString(OpenKey(kSettingsKey), Section("Default"), QStringLiteral("CurrentDir"));
    if (!dir.isEmpty())
        QDir::setCurrent(dir);  // a directory that is gone leaves the current one as it is
}

void SaveCurrentDir()
{
    const QString dir = QDir::currentPath();
    RegistryStore::User().Update([&](RegistryTree& tree) {
        tree.Set(Section("Default"), QStringLiteral("CurrentDir"), RegValue::String(dir));
    });
}

QStringList LoadRecentFiles()
{
    const RegistryTree tree = OpenKey(kRecentFilesKey);
    QStringList files;
    // Reading stops at the first missing or empty Fn, so a gap ends the list: with only F0, F1 and
    // F3 stored, two files load.
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        const QString file = ReadString(tree, kRecentFilesKey, RecentName(i));
        if (file.isEmpty())
            break;
        files.append(file);
    }
    return files;
}

void SaveRecentFiles(const QStringList& files)
{
    RegistryStore::User().Update([&](RegistryTree& tree) {
        // Erasing first drops entries beyond the new length, such as an old F3 when three files
        // are saved.
        tree.EraseKey(kRecentFilesKey);
        tree.CreateKey(kRecentFilesKey);
        int index = 0;
        for (const QString& file : files) {
            if (index == kMaxRecentFiles)
                break;
            if (!file.isEmpty())  // an empty entry would end the list when it is read back
                tree.Set(kRecentFilesKey, RecentName(index++), RegValue::String(file));
        }
    });
}

}  // namespace vantoric
