// Photographs in the window: the properties window, and the two photo settings from the options
// dialog to the way the window reads pictures.

#include "MainFormFixture.h"

#include "app/Setting.h"
#include "app/SetupForm.h"
#include "graphics/DibGraphic.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTableWidget>
#include <QTimer>

#include <map>

using namespace vantoric;
using namespace vantoric::test;

TEST_F(MainFormTest, PropertiesShowTheFileAndThePhotographsFields)
{
    TMainForm& form = Open();
    // The action stays disabled until a file has been loaded.
    EXPECT_FALSE(form.FilePropertiesAction->isEnabled());
    // The same fields from a JPEG's EXIF segment and from a TIFF's own directories.
    for (const QString name : {QStringLiteral("photo-exif.jpg"), QStringLiteral("photo-exif.tif")}) {
        SCOPED_TRACE(name.toStdString());
        form.LoadFile(FixturePath(QStringLiteral("photo/") + name));
        ASSERT_TRUE(form.FilePropertiesAction->isEnabled());

        std::map<QString, QString> rows;
        QString dialog;
        // trigger() blocks inside the modal dialog. This zero-delay shot runs in the dialog's
        // event loop, copies each name/value row, then rejects the dialog so trigger() can return.
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            dialog = w->objectName();
            if (auto* table = w->findChild<QTableWidget*>(QStringLiteral("tblProperties")))
                for (int r = 0; r < table->rowCount(); ++r)
                    rows[table->item(r, 0)->text()] = table->item(r, 1)->text();
            static_cast<QDialog*>(w)->reject();
        });
        form.FilePropertiesAction->trigger();
        EXPECT_EQ(dialog, QStringLiteral("PropertiesForm"));
        EXPECT_EQ(rows["File"], name);
        EXPECT_EQ(rows["Picture"], QStringLiteral("24 x 16 pixels"));
        EXPECT_EQ(rows["Camera make"], QStringLiteral("Korvex"));
        EXPECT_EQ(rows["Camera model"], QStringLiteral("KX-7 Test"));
        EXPECT_EQ(rows["Date taken"], QStringLiteral("2023-07-14 16:45:09"));
        EXPECT_EQ(rows["Exposure time"], QStringLiteral("1/250 s"));
        EXPECT_EQ(rows["GPS position"], QStringLiteral("48.858222\u00B0 N, 2.294500\u00B0 W"));
    }
}

TEST_F(MainFormTest, PhotoSettingsDecideHowTheWindowReadsPhotographs)
{
    TMainForm& form = Open();
    const QString photo = FixturePath(QStringLiteral("photo/orient-6.jpg"));
    // With AutoOrient off, this file loads 24 wide; with it on, 16 wide. This shows the setting is
    // read on every LoadFile.
    form.Settings.AutoOrient = false;
    form.LoadFile(photo);
    EXPECT_EQ(form.Picture.Graphic()->Width(), 24);
    form.Settings.AutoOrient = true;
    form.LoadFile(photo);
    EXPECT_EQ(form.Picture.Graphic()->Width(), 16);

    // The options dialog's Misc page: both on by default, each box its own setting.
    for (const char* name : {"chkAutoOrient", "chkColorManage"}) {
        // Each pass uses a fresh dialog and default settings, so one pass's click cannot affect
        // the other.
        TSetupForm setup;
        TViewerSettings s;
        setup.CopyFrom(s);
        auto* box = setup.findChild<QCheckBox*>(QLatin1String(name));
        ASSERT_TRUE(box) << name;
        EXPECT_TRUE(box->isChecked()) << name;
        box->click();
        setup.CopyTo(s);
        // Clicking a box turns off only its own setting; the other setting keeps its default of
        // true.
        EXPECT_EQ(s.AutoOrient, std::string(name) != "chkAutoOrient") << name;
        EXPECT_EQ(s.ColorManage, std::string(name) != "chkColorManage") << name;
    }
}

TEST(PhotoSettings, PersistUnderMisc)
{
    // The user tree is emptied before and after the test, so the loaded values are defaults and
    // nothing carries over to other tests.
    RegistryStore::User().Update([](RegistryTree& t) { t = RegistryTree(); });
    TViewerSettings s;
    LoadSettings(s);
    EXPECT_TRUE(s.AutoOrient);
    EXPECT_TRUE(s.ColorManage);
    s.AutoOrient = false;
    s.ColorManage = false;
    SaveSettings(s);
    TViewerSettings back;
    LoadSettings(back);
    // A save followed by a load must reproduce every field.
    EXPECT_EQ(back, s);
    RegistryStore::User().Update([](RegistryTree& t) { t = RegistryTree(); });
}
