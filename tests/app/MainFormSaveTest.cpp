// Save as, print and wallpaper from the window.

#include "MainFormFixture.h"

#include "app/PrintLayout.h"
#include "app/SaveDialog.h"
#include "platform/Desktop.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Answers the save dialog with body; restores the real dialog afterwards.
struct SaveDialogAnswer {
    // Installs body as the runner for every save dialog opened while this object lives, so it must
    // outlive the command it answers; the destructor hands over an empty function.
    explicit SaveDialogAnswer(std::function<bool(TSaveDialog&)> body) { SetSaveDialogRunner(std::move(body)); }
    ~SaveDialogAnswer() { SetSaveDialogRunner({}); }
};

// Closes the next modal dialog (the options dialog) as soon as the event loop runs, recording its name.
void CloseNextModal(QString* name)
{
    // A zero-delay timer fires only once the event loop runs, which here is the loop of the
    // options dialog opened by the button click; if no modal widget is active then, name is left
    // as it was.
    QTimer::singleShot(0, [name] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            *name = w->metaObject()->className();
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
        }
    });
}

QString DesktopValue(const QString& name)
{
    // An absent value reads as "<missing>", so it never compares equal to a value stored as an
    // empty string.
    return RegistryKey(RegistryStore::User(), kDesktopKey).ReadString(name).value_or(QStringLiteral("<missing>"));
}

}  // namespace

TEST_F(MainFormTest, SaveAsProposesTheNameAndFollowsTheFileType)
{
    const QString source = WriteBmp("a.b.bmp", 12, 8);
    TMainForm& form = Open(400, 300, {source});
    std::vector<std::pair<bool, QString>> states;  // option button, default extension
    SaveDialogAnswer answer([&](TSaveDialog& d) {
        // The proposed name drops only the last extension: "a.b.bmp" gives "a.b".
        EXPECT_EQ(d.selectedFiles().value(0), Path("a.b"));
        states.emplace_back(d.OptionButton()->isEnabled(), d.DefaultExt());
        // The comma operator records the button state and default extension after each switch,
        // giving the four entries after the first in expected.
        for (int index : {7, 3, 13, 1})
            d.SetFilterIndex(index), states.emplace_back(d.OptionButton()->isEnabled(), d.DefaultExt());
        // Index 3 is the PNG type and the name has no extension, so the default extension is
        // appended and the file written is copy.PNG.
        d.SetFilterIndex(3);
        d.selectFile(Path("copy"));
        return true;
    });
    form.FileSaveAsAction->trigger();
    const std::vector<std::pair<bool, QString>> expected = {
        {true, "JPG"}, {false, "BMP"}, {true, "PNG"}, {false, "PTF"}, {true, "JPG"}};
    EXPECT_EQ(states, expected);
    // A PNG file starts with byte 0x89 followed by "PNG".
    EXPECT_TRUE(ReadFile(Path("copy.PNG")).startsWith("\x89PNG"));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].title, "System Information");
    EXPECT_EQ(messages_[0].text, "File saved successfully");
}

TEST_F(MainFormTest, SaveOptionsAreKeptForLaterSavesAndFailuresAreReported)
{
    TMainForm& form = Open(400, 300, {WriteBmp("p.bmp", 40, 30)});
    QString modal;
    SaveDialogAnswer answer([&](TSaveDialog& d) {
        // Index 1 is the JPG type, whose option button is enabled, so the click opens the options
        // dialog.
        d.SetFilterIndex(1);
        CloseNextModal(&modal);
        d.OptionButton()->click();
        d.selectFile(Path("p.jpeg"));  // an extension the converter does not take
        return true;
    });
    form.FileSaveAsAction->trigger();
    EXPECT_EQ(modal, "vantoric::TOptionForm");
    // The options chosen in the dialog stay in the window even though the save itself fails.
    EXPECT_EQ(form.SaveOptions.Kind, okJpeg);
    EXPECT_FALSE(form.SaveOptions.GifAnimated);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].title, "Error");
    EXPECT_TRUE(messages_[0].text.startsWith("Cannot save file")) << messages_[0].text.toStdString();
    // The failed save leaves no file behind under the rejected name.
    EXPECT_FALSE(QFileInfo::exists(Path("p.jpeg")));
}

TEST(PrintLayout, FillsOneDirectionAndCentresTheOther)
{
    struct Case {
        QSize picture, page;
        QRect expected;
    } cases[] = {
        {{1000, 500}, {4800, 6600}, {0, 2100, 4800, 2400}},
        // The scale is single precision: 6600 / 1000 is a little below 6.6.
        {{500, 1000}, {4800, 6600}, {750, 0, 3299, 6599}},
        {{300, 300}, {4800, 6600}, {0, 900, 4800, 4800}},
        {{0, 0}, {4800, 6600}, {}},
    };
    // First case: the width ratio 4800 / 1000 = 4.8 is below the height ratio 13.2, so the
    // rectangle is 4800 x 2400 and its top is (6600 - 2400) / 2 = 2100. A 0 x 0 picture gives an
    // empty rectangle.
    for (const Case& c : cases)
        EXPECT_EQ(PrintRect(c.picture, c.page), c.expected) << c.picture.width() << "x" << c.picture.height();
}

TEST_F(MainFormTest, PrintPutsThePictureAcrossThePage)
{
    TMainForm& form = Open(400, 300, {WriteBmp("wide.bmp", 200, 100, [](int, int) { return qRgb(255, 0, 0); })});
    const QString pdf = Path("out.pdf");
    // The runner sends printing to a PDF file and returns true as if the dialog were accepted; it
    // is cleared again after the command.
    SetPrintDialogRunner([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    form.FilePrintAction->trigger();
    SetPrintDialogRunner({});
    ASSERT_TRUE(QFileInfo(pdf).size() > 0);
    // pdftoppm renders only the first page at 30 dots per inch, and its output, read from r.out,
    // is parsed as a netpbm image.
    const ProcessResult r = RunProcess(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"),
                                                                    QStringLiteral("-singlefile"), pdf});
    const QImage page = ParseNetpbm(r.out);
    ASSERT_FALSE(page.isNull());
    // A 2:1 picture on a portrait page: full printable width, centred vertically.
    const int w = page.width(), h = page.height();
    // The thresholds allow for colour conversion in the PDF rendering, so red need not be exactly
    // 255, 0, 0.
    auto red = [&](int x, int y) { return qRed(page.pixel(x, y)) > 240 && qGreen(page.pixel(x, y)) < 16; };
    auto white = [&](int x, int y) { return page.pixel(x, y) == qRgb(255, 255, 255); };
    EXPECT_TRUE(red(w / 2, h / 2));
    // A point a tenth of the way across is still red, because the picture fills the full width.
    EXPECT_TRUE(red(w / 10, h / 2));
    // Points an eighth of the page from the top and from the bottom lie outside the centred band,
    // which is half as tall as it is wide.
    EXPECT_TRUE(white(w / 2, h / 8));
    EXPECT_TRUE(white(w / 2, h - h / 8));
}

TEST_F(MainFormTest, WallpaperKeepsTheFirstPreviousSettingsForRestore)
{
    qunsetenv("DISPLAY");  // the desktop reload finds no desktop to change here
    qunsetenv("XDG_CURRENT_DESKTOP");
    // No WallPaperStyle value is written here, so the one saved as the previous style is missing.
    RegistryKey desk(RegistryStore::User(), kDesktopKey);
    desk.WriteString(QStringLiteral("WallPaper"), QStringLiteral("/usr/share/old.png"));
    desk.WriteString(QStringLiteral("TileWallPaper"), QStringLiteral("1"));
    TMainForm& form = Open(400, 300, {WriteBmp("w.bmp", 16, 16)});
    const QString bitmap = WindowsDirectory() + QStringLiteral("/PL_WallPaper.BMP");

    form.ToolWallPaperTileAction->trigger();
    EXPECT_EQ(DesktopValue("WallPaper"), bitmap);
    EXPECT_EQ(DesktopValue("TileWallPaper"), "1");
    EXPECT_EQ(DesktopValue("WallPaperStyle"), "0");
    EXPECT_EQ(DesktopValue("PrevWallpaper"), "/usr/share/old.png");
    EXPECT_EQ(DesktopValue("PrevTileWallPaper"), "1");
    EXPECT_EQ(DesktopValue("PrevWallPaperStyle"), "");  // missing values read as empty
    EXPECT_TRUE(ReadFile(bitmap).startsWith("BM"));

    // PrevWallpaper still holds the value from before the first change, not the tiled bitmap set
    // just before.
    form.ToolWallPaperStretchAction->trigger();
    EXPECT_EQ(DesktopValue("TileWallPaper"), "0");
    EXPECT_EQ(DesktopValue("WallPaperStyle"), "2");
    EXPECT_EQ(DesktopValue("PrevWallpaper"), "/usr/share/old.png");

    form.ToolWallPaperRestoreAction->trigger();
    EXPECT_EQ(DesktopValue("WallPaper"), "/usr/share/old.png");
    EXPECT_EQ(DesktopValue("TileWallPaper"), "1");
    // The restore copies the saved previous style back, and that one was empty.
    EXPECT_EQ(DesktopValue("WallPaperStyle"), "");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(MainFormTest, WallpaperThatCannotBeWrittenLeavesTheDesktopAlone)
{
    qunsetenv("DISPLAY");
    // A folder where the bitmap should go: the save cannot replace it.
    const QString bitmap = WindowsDirectory() + QStringLiteral("/PL_WallPaper.BMP");
    QFile::remove(bitmap);
    // A directory now stands at the bitmap's path, so writing the bitmap there fails.
    ASSERT_TRUE(QDir().mkpath(bitmap));
    TMainForm& form = Open(400, 300, {WriteBmp("w.bmp", 16, 16)});
    form.ToolWallPaperCenterAction->trigger();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, "Cannot convert file format");
    EXPECT_EQ(messages_[0].title, "Error");
    // The failure stops the command before any wallpaper value is written.
    EXPECT_FALSE(RegistryKey(RegistryStore::User(), kDesktopKey).ReadString(QStringLiteral("WallPaper")).has_value());
}
