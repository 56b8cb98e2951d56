/*
 * Tests how viewer settings are persisted in the per-user registry store. The cases cover defaults
 * from an empty store, per-field layout and round trips, tolerant reading of hand-stored values,
 * conversion of system colours, bar visibility, the working directory and the recent-files list.
 * The fixture empties the whole store before each test and restores the working directory
 * afterwards, so tests cannot see each other's values. The helpers write a raw value straight into
 * the store, read one back by key and name, and load a fresh record through LoadSettings.
 */
#include "app/Setting.h"
#include "platform/Colors.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>

using namespace vantoric;

namespace {

// Key paths the settings live under; the layout checks below compare stored values at exactly
// these paths.
const QString kSlideShow = QStringLiteral("Software\\KORB\\SlideShow");
const QString kMisc = QStringLiteral("Software\\KORB\\Misc");
const QString kDxf = QStringLiteral("Software\\KORB\\Dxf");
const QString kHpgl = QStringLiteral("Software\\KORB\\HPGL");
const QString kSystem = QStringLiteral("Software\\KORB\\System");
const QString kRecent = QStringLiteral("Software\\Pelorin\\MRU Items");

class SettingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Assigning an empty tree wipes every key, so a value saved by an earlier test cannot be
        // loaded by this one.
        RegistryStore::User().Update([](RegistryTree& t) { t = RegistryTree(); });
        // Kept so a test that changes the working directory does not leave later tests running
        // elsewhere.
        savedDir_ = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(savedDir_); }

    // Writes around SaveSettings, to stand in for hand-edited or differently typed data the loader
    // must cope with.
    static void Store(const QString& key, const QString& name, const RegValue& value)
    {
        RegistryStore::User().Update([&](RegistryTree& t) { t.Set(key, name, value); });
    }
    static std::optional<RegValue> Stored(const QString& key, const QString& name)
    {
        return RegistryKey(RegistryStore::User(), key).ReadValue(name);
    }
    // Loads into a default-constructed record, so any field the store lacks comes out at its
    // default.
    static TViewerSettings Loaded()
    {
        TViewerSettings s;
        LoadSettings(s);
        return s;
    }

    QString savedDir_;
};

TEST_F(SettingTest, EmptyStoreGivesDefaults)
{
    // Start from values that differ from every default, so each one must be assigned.
    TViewerSettings s{7, 9, false, {1, 2, 3, 4, 5}, true, true, 0x123456, 0, true, true, false, 8, true, 9};
    LoadSettings(s);
    EXPECT_EQ(s.SlideShowType, 0);
    EXPECT_EQ(s.Interval, 1);
    EXPECT_TRUE(s.Repeat);
    EXPECT_EQ(s.Effects, (std::array<uint32_t, 5>{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}));
    EXPECT_FALSE(s.HideMouse);
    EXPECT_FALSE(s.StayOnTop);
    EXPECT_EQ(s.BackgroundColor, 0u);
    EXPECT_EQ(s.PhotoSize, 2);
    EXPECT_FALSE(s.DrawVertices);
    EXPECT_FALSE(s.FillSolid);
    EXPECT_TRUE(s.HideBlock);
    EXPECT_EQ(s.DxfLineWidth, 1);
    EXPECT_FALSE(s.RealWidth);
    EXPECT_EQ(s.HpglLineWidth, 1);
    EXPECT_EQ(s, TViewerSettings{});
    // Loading also leaves the root key in place, even though the store was empty.
    EXPECT_TRUE(RegistryKey(RegistryStore::User(), QStringLiteral("Software\\KORB")).Exists());

    const BarSettings bars = LoadBarSettings();
    EXPECT_TRUE(bars.toolBar);
    EXPECT_TRUE(bars.statusBar);
    EXPECT_FALSE(bars.fileList);
    EXPECT_EQ(LoadRecentFiles(), QStringList());
}

TEST_F(SettingTest, SavedSettingsLoadBackWithTheStoredLayout)
{
    // Effect words with the top bit set and 0xDEADBEEF check that all 32 bits survive the round
    // trip.
    const TViewerSettings saved{3, 12, false, {0x1u, 0x80000000u, 0u, 0xDEADBEEFu, 0x7FFFFFFFu}, true, true,
                                0x00336699, 4, true, true, false, 5, true, 200};
    SaveSettings(saved);
    EXPECT_EQ(Loaded(), saved);

    const struct {
        QString key;
        const char* name;
        RegValue value;
    } layout[] = {
        {kSlideShow, "Type", RegValue::DWord(3)},
        {kSlideShow, "Interval", RegValue::DWord(12)},
        {kSlideShow, "Repeat", RegValue::String(QStringLiteral("0"))},
        {kSlideShow, "Effects1", RegValue::DWord(0x80000000u)},
        {kSlideShow, "Effects3", RegValue::DWord(0xDEADBEEFu)},
        {kMisc, "HideMouse", RegValue::String(QStringLiteral("1"))},
        {kMisc, "StayOnTop", RegValue::String(QStringLiteral("1"))},
        {kMisc, "BackgroundColor", RegValue::DWord(0x00336699)},
        {kMisc, "PhotoSize", RegValue::DWord(4)},
        {kDxf, "DrawVertices", RegValue::String(QStringLiteral("1"))},
        {kDxf, "HideBlock", RegValue::String(QStringLiteral("0"))},
        {kDxf, "LineWidth", RegValue::DWord(5)},
        {kHpgl, "RealWidth", RegValue::String(QStringLiteral("1"))},
        {kHpgl, "LineWidth", RegValue::DWord(200)},
    };
    // Booleans are expected as the strings "0" and "1", numbers as DWords; only some of the five
    // effect words are checked.
    for (const auto& entry : layout)
        EXPECT_EQ(Stored(entry.key, QLatin1String(entry.name)), entry.value) << entry.name;

    // Saving again over non-default values writes the defaults back.
    SaveSettings(TViewerSettings{});
    EXPECT_EQ(Loaded(), TViewerSettings{});
}

TEST_F(SettingTest, IntegerStoredAsStringIsReadAndRewrittenAsString)
{
    const struct {
        const char* stored;
        int32_t interval;
    } cases[] = {{"5", 5}, {"-3", -3}, {"fast", 1}, {"", 1}, {"5x", 1}, {"99999999999", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Store(kSlideShow, QStringLiteral("Interval"), RegValue::String(QLatin1String(c.stored)));
        TViewerSettings s = Loaded();
        EXPECT_EQ(s.Interval, c.interval);

        s.Interval = 42;
        SaveSettings(s);
        // The name is read as "interval" although written as "Interval", so the lookup must ignore
        // case. A value found as a string is written back as a string rather than a DWord.
        EXPECT_EQ(Stored(kSlideShow, QStringLiteral("interval")), RegValue::String(QStringLiteral("42")));
        EXPECT_EQ(Loaded().Interval, 42);
    }
    // Booleans stored by hand as any non-zero number are true.
    Store(kMisc, QStringLiteral("HideMouse"), RegValue::DWord(2));
    Store(kDxf, QStringLiteral("HideBlock"), RegValue::String(QStringLiteral("0")));
    EXPECT_TRUE(Loaded().HideMouse);
    EXPECT_FALSE(Loaded().HideBlock);
}

TEST_F(SettingTest, StoredWordsAreTakenAsTheyAre)
{
    Store(kSlideShow, QStringLiteral("Effects2"), RegValue::DWord(0));
    Store(kSlideShow, QStringLiteral("Effects4"), RegValue::String(QStringLiteral("-2")));
    // Both line widths keep only the low byte: 0x1234 reads as 0x34 and 0xFFFFFF01 as 1.
    Store(kDxf, QStringLiteral("LineWidth"), RegValue::DWord(0x1234));
    Store(kHpgl, QStringLiteral("LineWidth"), RegValue::DWord(0xFFFFFF01u));
    // PhotoSize is signed, so the all-ones word reads as -1.
    Store(kMisc, QStringLiteral("PhotoSize"), RegValue::DWord(0xFFFFFFFFu));
    const TViewerSettings s = Loaded();
    EXPECT_EQ(s.Effects, (std::array<uint32_t, 5>{0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 0xFFFFFFFEu}));
    EXPECT_EQ(s.DxfLineWidth, 0x34);
    EXPECT_EQ(s.HpglLineWidth, 0x01);
    EXPECT_EQ(s.PhotoSize, -1);
}

TEST_F(SettingTest, SystemBackgroundColourIsSavedAsPlainRgb)
{
    // The application palette is global; it is restored at the end so other tests see the original
    // colours.
    const QPalette savedPalette = QGuiApplication::palette();
    QPalette palette = savedPalette;
    palette.setColor(QPalette::Active, QPalette::Text, QColor(0x12, 0x34, 0x56));
    palette.setColor(QPalette::Active, QPalette::Button, QColor(0xAB, 0xCD, 0xEF));
    QGuiApplication::setPalette(palette);

    // A high byte of 0xFF selects a system colour, chosen by the low byte, from the current
    // palette. The result is packed red in the low byte, so text RGB 12 34 56 gives 0x00563412. An
    // unknown index gives 0, and any other high byte is simply masked off.
    EXPECT_EQ(ColorToRGB(0xFF000008u), 0x00563412u);   // window text
    EXPECT_EQ(ColorToRGB(0xFF00000Fu), 0x00EFCDABu);   // button face
    EXPECT_EQ(ColorToRGB(0xFF0000F0u), 0u);            // no such system colour
    EXPECT_EQ(ColorToRGB(0x00123456u), 0x00123456u);
    EXPECT_EQ(ColorToRGB(0x02123456u), 0x00123456u);

    TViewerSettings s;
    s.BackgroundColor = 0xFF000008u;
    // Saving resolves the system-colour value to plain RGB, so the store never holds the
    // 0xFF000008 form.
    SaveSettings(s);
    EXPECT_EQ(Stored(kMisc, QStringLiteral("BackgroundColor")), RegValue::DWord(0x00563412u));
    EXPECT_EQ(Loaded().BackgroundColor, 0x00563412u);
    QGuiApplication::setPalette(savedPalette);
}

TEST_F(SettingTest, BarVisibilitySurvivesRestart)
{
    SaveBarSettings(false, false, true);
    EXPECT_EQ(Stored(kSystem, QStringLiteral("ToolBarVisible")), RegValue::String(QStringLiteral("0")));
    EXPECT_EQ(Stored(kSystem, QStringLiteral("FileListVisible")), RegValue::String(QStringLiteral("1")));
    // A new start reads the file afresh.
    const RegistryTree onDisk = RegistryTree::Parse(test::ReadFile(RegistryStore::User().FilePath()));
    ASSERT_NE(onDisk.Find(kSystem, QStringLiteral("StatusBarVisible")), nullptr);
    BarSettings bars = LoadBarSettings();
    EXPECT_FALSE(bars.toolBar);
    EXPECT_FALSE(bars.statusBar);
    EXPECT_TRUE(bars.fileList);

    SaveBarSettings(true, false, false);
    bars = LoadBarSettings();
    EXPECT_TRUE(bars.toolBar);
    EXPECT_FALSE(bars.statusBar);
    EXPECT_FALSE(bars.fileList);
}

TEST_F(SettingTest, CurrentDirIsRestoredUnlessItIsGone)
{
    QTemporaryDir dir;
    // The canonical path is used so that symbolic links in the temporary path don't make the
    // comparison with currentPath fail.
    const QString saved = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir::setCurrent(saved));
    SaveCurrentDir();
    EXPECT_EQ(Stored(QStringLiteral("Software\\KORB\\Default"), QStringLiteral("CurrentDir")), RegValue::String(saved));

    ASSERT_TRUE(QDir::setCurrent(QDir::rootPath()));
    RestoreCurrentDir();
    EXPECT_EQ(QDir::currentPath(), saved);

    ASSERT_TRUE(QDir::setCurrent(QDir::rootPath()));
    // Points the stored directory at one that does not exist; restoring must then leave the
    // current directory at the root.
    Store(QStringLiteral("Software\\KORB\\Default"), QStringLiteral("CurrentDir"), RegValue::String(saved + QStringLiteral("/gone")));
    RestoreCurrentDir();
    EXPECT_EQ(QDir::currentPath(), QDir::rootPath());
}

TEST_F(SettingTest, RecentFilesKeepOrderAndAtMostFour)
{
    // Six names are given; only the first four are kept, stored as F0 to F3 in the given order.
    const QStringList six = {QStringLiteral("/p/f.bmp"), QStringLiteral("/p/e.ico"), QStringLiteral("/p/d.bmp"),
                             QStringLiteral("/p/c.bmp"), QStringLiteral("/p/b.bmp"), QStringLiteral("/p/a.bmp")};
    SaveRecentFiles(six);
    EXPECT_EQ(LoadRecentFiles(), six.mid(0, 4));
    EXPECT_EQ(Stored(kRecent, QStringLiteral("F0")), RegValue::String(six[0]));
    EXPECT_EQ(Stored(kRecent, QStringLiteral("F3")), RegValue::String(six[3]));

    // Removing one entry rewrites the list from F0 without gaps.
    const QStringList two = {six[0], six[2]};
    SaveRecentFiles(two);
    EXPECT_EQ(LoadRecentFiles(), two);
    // Only F0 and F1 remain, so the F2 and F3 left by the earlier save of four must have been
    // deleted.
    EXPECT_EQ(RegistryKey(RegistryStore::User(), kRecent).ValueNames(), QStringList({QStringLiteral("F0"), QStringLiteral("F1")}));

    // Reading stops at the first missing entry.
    RegistryKey(RegistryStore::User(), kRecent).DeleteValue(QStringLiteral("F0"));
    EXPECT_EQ(LoadRecentFiles(), QStringList());
}

}  // namespace
