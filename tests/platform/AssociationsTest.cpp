// File type associations on a private freedesktop desktop, read back by xdg-utils (xdg-mime), the
// independent reader desktops share.

#include "platform/Associations.h"
#include "platform/PrivateDesktop.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

namespace vantoric::test {
namespace {

int Row(const char* format)
{
    const auto& rows = AssociationRows();
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].format == QLatin1String(format))
            return int(r);
    ADD_FAILURE() << "no row " << format;
    return 0;
}

QString XdgMime(const QStringList& args)
{
    const ProcessResult r = RunProcess(QStringLiteral("xdg-mime"), args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

QString XdgDefault(const QString& mimeType)
{
    return XdgMime({QStringLiteral("query"), QStringLiteral("default"), mimeType});
}

}  // namespace

TEST(Associations, RowsExtensionsAndTheRowOfAnExtension)
{
    const auto& rows = AssociationRows();
    ASSERT_EQ(rows.size(), 38u);
    EXPECT_EQ(rows.front().format, "ANI");
    EXPECT_EQ(rows[15].format, "JPEG");
    EXPECT_EQ(rows[15].extensions, "JPE,JPEG,JPG,JFIF,JIF");
    EXPECT_EQ(rows[33].format, "WMF");
    EXPECT_EQ(rows.back().format, "WEBP");

    EXPECT_EQ(ExtensionTokens(QStringLiteral("HG, HGL\tHPG,,PLO\x01PLT ")),
              QStringList({"HG", "HGL", "HPG", "PLO", "PLT"}));
    const struct {
        const char* ext;
        const char* format;  // nullptr: no row
    } cases[] = {{"jpg", "JPEG"}, {".JFIF", "JPEG"}, {"Tiff", "TIFF"}, {"ico", "ICON"}, {"plt", "HGL"},
                 {"rgba", "SGI"}, {"vst", "TGA"},    {"heic", "HEIF"}, {"xyz", nullptr}, {"", nullptr},   {"jp", nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(AssociationRowOf(QLatin1String(c.ext)), c.format ? Row(c.format) : -1) << c.ext;
}

// The type of each extension comes from the globs of the user's and the system's MIME databases; an
// extension no glob names gets a type of our own.
TEST(Associations, MimeTypesComeFromTheMimeDatabaseElseOurOwn)
{
    const PrivateDesktop desktop(/*withSystemMimeDatabase=*/false);
    desktop.Write(QStringLiteral("system/mime/globs2"),
                  "# comment\n"
                  "60:image/x-tga-better:*.tga\n"
                  "50:image/jpeg:*.jpg\n"
                  "50:image/jpeg:*.jpe\n"
                  "50:application/vnd.visio:*.vst\n"
                  "50:image/x-tga:*.vst\n"
                  "50:image/x-tga:*.tga\n"
                  "50:application/x-raw-disk-image:*.img\n"
                  "50:image/x-pic-upper:*.PIC:cs\n"
                  "50:image/x-sgi:*.SGI\n"
                  "50:image/vnd.zbrush.pcx:*.pcx\n"
                  "50:image/x-vantoric-jfif-old:*.jif\n");
    // The user's database is read first; a higher weight wins wherever it is.
    desktop.Write(QStringLiteral("data/mime/globs2"), "80:image/x-pcx-user:*.pcx\n40:image/x-lower:*.tga\n");

    const TFileAssociations associations(QStringLiteral("/usr/bin/true"));
    const struct {
        const char* ext;
        const char* type;
    } cases[] = {
        {"jpg", "image/jpeg"},
        {"JPG", "image/jpeg"},
        {"jfif", "image/x-vantoric-jfif"},
        {"jif", "image/x-vantoric-jif"},           // our own types of an earlier install do not count
        {"vst", "image/x-tga"},                    // equal weights: the picture type
        {"tga", "image/x-tga-better"},             // the highest weight
        {"img", "application/x-raw-disk-image"},   // the only type the system gives .img
        {"pic", "image/x-vantoric-pic"},           // a case-sensitive glob for .PIC only
        {"sgi", "image/x-sgi"},                    // a glob of any case
        {"pcx", "image/x-pcx-user"},
        {"ptf", "image/x-vantoric-ptf"},
        {"doc", ""},                               // no row has it
    };
    for (const auto& c : cases)
        EXPECT_EQ(associations.MimeTypeOf(QLatin1String(c.ext)), QLatin1String(c.type)) << c.ext;
    EXPECT_EQ(associations.MimeTypes(Row("JPEG")),
              QStringList({"image/jpeg", "image/x-vantoric-jpeg", "image/x-vantoric-jfif", "image/x-vantoric-jif"}));
    EXPECT_EQ(associations.MimeTypes(Row("TGA")),
              QStringList({"image/x-vantoric-afi", "image/x-tga-better", "image/x-tga"}));
}

// Associating writes the user's mimeapps.list, keeping what was there, and xdg-mime reads the viewer
// as the default; un-associating gives each type back to the handler it had, or to none.
TEST(Associations, AssociateAndUnassociateAsXdgMimeReadsThem)
{
    const PrivateDesktop desktop;
    desktop.InstallApplication(QStringLiteral("previous.desktop"));
    const QByteArray before = "# the user's own defaults\n"
                              "[Added Associations]\n"
                              "image/png=previous.desktop;\n"
                              "\n"
                              "[Default Applications]\n"
                              "text/plain=editor.desktop;\n"
                              "image/jpeg=previous.desktop;other.desktop;\n"
                              "x-scheme-handler/http=browser.desktop\n"
                              "\n"
                              "[Removed Associations]\n"
                              "image/gif=previous.desktop;\n";
    desktop.Write(QStringLiteral("config/mimeapps.list"), before);
    TFileAssociations associations(desktop.FakeProgram(QStringLiteral("vantoric")));
    const int jpeg = Row("JPEG");
    ASSERT_EQ(associations.MimeTypeOf(QStringLiteral("jpg")), "image/jpeg");
    EXPECT_FALSE(associations.IsAssociated(jpeg));
    EXPECT_EQ(XdgDefault(QStringLiteral("image/jpeg")), "previous.desktop");

    associations.Associate(jpeg);
    EXPECT_TRUE(associations.IsAssociated(jpeg));
    for (const QString& type : associations.MimeTypes(jpeg))
        EXPECT_EQ(XdgDefault(type), kViewerDesktopId) << type.toStdString();
    const QByteArray associated = desktop.Read(QStringLiteral("config/mimeapps.list"));
    for (const char* kept : {"# the user's own defaults\n[Added Associations]\nimage/png=previous.desktop;\n\n"
                             "[Default Applications]\ntext/plain=editor.desktop;\n",
                             "x-scheme-handler/http=browser.desktop\n",
                             "\n[Removed Associations]\nimage/gif=previous.desktop;\n"})
        EXPECT_TRUE(associated.contains(kept)) << kept << "\nin\n" << associated.toStdString();
    EXPECT_EQ(associated.count("image/jpeg="), 1);

    // A second time finds every type already ours and changes nothing, so the kept handler survives.
    associations.Associate(jpeg);
    EXPECT_EQ(desktop.Read(QStringLiteral("config/mimeapps.list")), associated);

    associations.Unassociate(jpeg);
    EXPECT_FALSE(associations.IsAssociated(jpeg));
    EXPECT_EQ(XdgDefault(QStringLiteral("image/jpeg")), "previous.desktop");
    EXPECT_EQ(desktop.Read(QStringLiteral("config/mimeapps.list")), before);

    // Apply ticks and unticks rows in one go; a type nobody had before has no default afterwards.
    std::vector<bool> ticks(AssociationRows().size(), false);
    ticks[size_t(Row("PNG"))] = true;
    associations.Apply(ticks);
    EXPECT_EQ(XdgDefault(QStringLiteral("image/png")), kViewerDesktopId);
    EXPECT_EQ(XdgDefault(QStringLiteral("image/jpeg")), "previous.desktop");
    associations.Apply(std::vector<bool>(AssociationRows().size(), false));
    EXPECT_EQ(DefaultApplication(QStringLiteral("image/png")), "");
    EXPECT_EQ(desktop.Read(QStringLiteral("config/mimeapps.list")), before);

    // The desktop entry starts the viewer with the files and claims every row's types.
    const QString entry = QString::fromUtf8(desktop.Read(QStringLiteral("data/applications/vantoric.desktop")));
    for (const QString& line : {QStringLiteral("\nExec=") + associations.Viewer() + QStringLiteral(" %F\n"),
                                QStringLiteral("\nMimeType=") + associations.AllMimeTypes().join(u';') + u';'})
        EXPECT_TRUE(entry.contains(line)) << line.toStdString() << "\nin\n" << entry.toStdString();
}

// What another program writes shows at once, in the order desktops read the mimeapps.list files, and
// an un-association leaves a type alone that another program has taken over.
TEST(Associations, ChangesOfOtherProgramsShow)
{
    const PrivateDesktop desktop;
    desktop.InstallApplication(QStringLiteral("previous.desktop"));
    TFileAssociations associations(desktop.FakeProgram(QStringLiteral("vantoric")));
    associations.InstallViewer();
    const int png = Row("PNG"), jpeg = Row("JPEG");

    // One type of a row is enough for its tick.
    desktop.Write(QStringLiteral("data/applications/mimeapps.list"),
                  "[Default Applications]\nimage/x-vantoric-jif=vantoric.desktop;\n");
    EXPECT_TRUE(associations.IsAssociated(jpeg));

    const struct {
        const char* name;
        const char* file;
        const char* content;
        const char* expected;  // the default of image/png
    } steps[] = {
        {"system applications folder", "system/applications/mimeapps.list",
         "[Default Applications]\nimage/png=vantoric.desktop\n", "vantoric.desktop"},
        {"user applications folder", "data/applications/mimeapps.list",
         "[Default Applications]\nimage/png=previous.desktop;\n", "previous.desktop"},
        {"system configuration", "xdg/mimeapps.list", "[Default Applications]\nimage/png=vantoric.desktop;\n",
         "vantoric.desktop"},
        {"user configuration naming an entry that is not installed", "config/mimeapps.list",
         "[Default Applications]\nimage/png=missing.desktop;\n", "vantoric.desktop"},
        {"current desktop's own file", "config/x-generic-mimeapps.list",
         "[Default Applications]\nimage/png=previous.desktop;\n", "previous.desktop"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        desktop.Write(QLatin1String(step.file), step.content);
        EXPECT_EQ(XdgDefault(QStringLiteral("image/png")), step.expected);
        EXPECT_EQ(DefaultApplication(QStringLiteral("image/png")), step.expected);
        EXPECT_EQ(associations.IsAssociated(png), QLatin1String(step.expected) == kViewerDesktopId);
    }

    // Associated by us, then taken over by another program: un-associating leaves its entry alone.
    QFile::remove(desktop.Path(QStringLiteral("config/x-generic-mimeapps.list")));
    associations.Associate(png);
    EXPECT_TRUE(associations.IsAssociated(png));
    const QByteArray takenOver = "[Default Applications]\nimage/png=previous.desktop;vantoric.desktop;\n";
    desktop.Write(QStringLiteral("config/mimeapps.list"), takenOver);
    EXPECT_FALSE(associations.IsAssociated(png));
    associations.Unassociate(png);
    EXPECT_EQ(desktop.Read(QStringLiteral("config/mimeapps.list")), takenOver);
}

// The plain text picture has no type on the system: ours, installed in the user's MIME database, is
// what the desktop tools see in such a file.
TEST(Associations, OwnMimeTypeIsRecognisedByTheDesktopTools)
{
    const PrivateDesktop desktop;
    TFileAssociations associations(desktop.FakeProgram(QStringLiteral("vantoric")));
    ASSERT_EQ(associations.MimeTypeOf(QStringLiteral("ptf")), "image/x-vantoric-ptf");
    desktop.Write(QStringLiteral("picture.ptf"), "2 1\n0 0 0 255 255 255\n");
    const QStringList filetype = {QStringLiteral("query"), QStringLiteral("filetype"),
                                  desktop.Path(QStringLiteral("picture.ptf"))};
    EXPECT_NE(XdgMime(filetype), "image/x-vantoric-ptf");

    associations.Associate(Row("PTF"));
    EXPECT_EQ(XdgMime(filetype), "image/x-vantoric-ptf");
    EXPECT_EQ(XdgDefault(QStringLiteral("image/x-vantoric-ptf")), kViewerDesktopId);
    // The system's types are not redefined, and the types stay ours after the user's database knows them.
    const QByteArray package = desktop.Read(QStringLiteral("data/mime/packages/vantoric.xml"));
    EXPECT_FALSE(package.contains("\"image/jpeg\"")) << package.toStdString();
    EXPECT_TRUE(package.contains("<comment>Pelorin PTF Image</comment>")) << package.toStdString();
    EXPECT_EQ(TFileAssociations(associations.Viewer()).MimeTypeOf(QStringLiteral("ptf")), "image/x-vantoric-ptf");
    associations.InstallViewer();
    EXPECT_EQ(desktop.Read(QStringLiteral("data/mime/packages/vantoric.xml")), package);
}

// Each icon is the program's icon with a band across it in a colour of its own and the format's code
// on it; the colours step through the 24-bit range for each icon drawn, starting at black, and an icon
// file already there (the user's own) is kept.
TEST(Associations, FormatIconsAreDrawnIntoTheIconTheme)
{
    const PrivateDesktop desktop;
    const TFileAssociations associations(QStringLiteral("/usr/bin/true"));
    const QRgb programColour = qRgb(0, 0, 200);
    QImage program(32, 32, QImage::Format_RGB32);
    program.fill(programColour);

    QImage own(32, 32, QImage::Format_RGB32);
    own.fill(qRgb(0, 150, 0));
    const QString ownFile = associations.IconFile(Row("ANI"), 32);
    QDir().mkpath(QFileInfo(ownFile).absolutePath());
    ASSERT_TRUE(own.save(ownFile, "PNG"));

    std::vector<int> done;
    associations.DrawIcons(program, [&](int row) {
        done.push_back(row);
        return row == Row("CEL");  // the page closes
    });
    EXPECT_EQ(done, std::vector<int>({0, 1, 2, 3}));
    EXPECT_EQ(QImage(ownFile).pixel(5, 5), qRgb(0, 150, 0));
    EXPECT_FALSE(QFileInfo::exists(associations.IconFile(Row("CIF"), 32)));

    const uint32_t step = 0xFFFFFF / 34;  // the older rows keep their colours
    const struct {
        const char* format;
        uint32_t value;  // 0xBBGGRR
        QRgb text;
    } icons[] = {{"AVI", 0, qRgb(255, 255, 255)}, {"BMP", step, qRgb(0, 0, 0)}, {"CEL", 2 * step, qRgb(255, 255, 255)}};
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.format);
        const int row = Row(icon.format);
        const QRgb band = qRgb(icon.value & 0xFF, (icon.value >> 8) & 0xFF, icon.value >> 16);
        for (const QString& type : associations.MimeTypes(row)) {
            const QString file =
                QStringLiteral("data/icons/hicolor/16x16/mimetypes/%1.png").arg(QString(type).replace(u'/', u'-'));
            EXPECT_EQ(QImage(desktop.Path(file)).size(), QSize(16, 16)) << file.toStdString();
        }
        EXPECT_EQ(associations.Icon(row, 16).size(), QSize(16, 16));
        const QImage image(associations.IconFile(row, 32));
        ASSERT_EQ(image.size(), QSize(32, 32));
        // The band covers (2, 10) to (29, 23); the program's icon shows around it.
        for (const QPoint p : {QPoint(1, 10), QPoint(30, 23), QPoint(2, 24), QPoint(15, 2), QPoint(15, 28)})
            EXPECT_EQ(image.pixel(p) & 0xFFFFFF, programColour & 0xFFFFFF) << p.x() << "," << p.y();
        int bandPixels = 0, textPixels = 0;
        for (int y = 10; y < 24; ++y)
            for (int x = 2; x < 30; ++x) {
                const QRgb c = image.pixel(x, y) & 0xFFFFFF;
                bandPixels += c == (band & 0xFFFFFF);
                textPixels += c == (icon.text & 0xFFFFFF);
            }
        EXPECT_EQ(bandPixels + textPixels, 28 * 14);
        EXPECT_GT(textPixels, 20);   // three letters
        EXPECT_GT(bandPixels, 200);
    }
    // The program's icon is installed as the desktop entry's icon.
    EXPECT_FALSE(QImage(desktop.Path(QStringLiteral("data/icons/hicolor/32x32/apps/vantoric.png"))).isNull());
}

}  // namespace vantoric::test
