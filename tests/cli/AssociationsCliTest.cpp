// vantoric-cli associations, associate and unassociate on a private desktop, checked with xdg-mime.

#include "platform/Associations.h"
#include "platform/PrivateDesktop.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// Asks xdg-mime which desktop entry is the default for mimeType, with the trailing newline trimmed
// off. A failing query is recorded through EXPECT_EQ, and the (possibly empty) output is still
// returned.
QString XdgDefault(const QString& mimeType)
{
    const ProcessResult r =
        RunProcess(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

// The list's lines, each with its row's format and tick.
QStringList Listed()
{
    const ProcessResult r = Cli({QStringLiteral("associations")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Output that ends in a newline splits into a final empty element, which is dropped. Empty
    // output leaves an empty list.
    QStringList lines = QString::fromUtf8(r.out).split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList Ticked()
{
    QStringList formats;
    // Each row starts with the format left-aligned in five columns, then a space, then the tick
    // box in columns 6 to 8. For example, "JPEG  [x]" gives a tick of "[x]" and a format of
    // "JPEG".
    for (const QString& line : Listed())
        if (line.mid(6, 3) == QLatin1String("[x]"))
            formats << line.left(5).trimmed();
    return formats;
}

}  // namespace

TEST(AssociationsCommandLine, ListsTicksAndUnticksRowsAsXdgMimeReadsThem)
{
    const PrivateDesktop desktop;
    // The viewer the desktop entry starts, for a build without one beside vantoric-cli.
    desktop.FakeProgram(QStringLiteral("vantoric"));
    desktop.InstallApplication(QStringLiteral("previous.desktop"));
    // image/jpeg already has a default before the test starts. Unassociating jpg later must bring
    // this entry back.
    desktop.Write(QStringLiteral("config/mimeapps.list"), "[Default Applications]\nimage/jpeg=previous.desktop;\n");

    const QStringList lines = Listed();
    const auto& rows = AssociationRows();
    const TFileAssociations associations;
    // The list must have exactly one line per association row, in the same order, and none is
    // ticked yet.
    ASSERT_EQ(lines.size(), qsizetype(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(lines[qsizetype(r)], QStringLiteral("%1 [ ]  %2  %3  %4")
                                           .arg(rows[r].format, -5)
                                           .arg(rows[r].description, rows[r].extensions,
                                                associations.MimeTypes(int(r)).join(u' ')));
    // Row 15 is the JPEG row. The space after image/jpeg shows that more MIME types follow on the
    // line.
    EXPECT_TRUE(lines[15].startsWith(QLatin1String("JPEG  [ ]  JPEG images  JPE,JPEG,JPG,JFIF,JIF  image/jpeg ")))
        << lines[15].toStdString();

    // Any extension of a row ticks the whole row, with or without its dot, in any case.
    ProcessResult r =
        Cli({QStringLiteral("associate"), QStringLiteral("jfif"), QStringLiteral(".TIF"), QStringLiteral("tiff")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Ticked(), QStringList({"JPEG", "TIFF"}));
    // Associating makes the viewer's desktop entry the xdg default for each MIME type of a ticked
    // row.
    EXPECT_EQ(XdgDefault(QStringLiteral("image/jpeg")), kViewerDesktopId);
    EXPECT_EQ(XdgDefault(QStringLiteral("image/tiff")), kViewerDesktopId);

    // An unknown extension changes nothing and is named.
    r = Cli({QStringLiteral("unassociate"), QStringLiteral("jpg"), QStringLiteral("xyz")});
    // Exit status 1 means the whole command was rejected. jpg, although it is known, stays ticked.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("\"xyz\"")) << r.err.toStdString();
    EXPECT_EQ(Ticked(), QStringList({"JPEG", "TIFF"}));

    r = Cli({QStringLiteral("unassociate"), QStringLiteral("jpg")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Ticked(), QStringList({"TIFF"}));
    // After unticking, the default for image/jpeg reverts to the entry that mimeapps.list held
    // before.
    EXPECT_EQ(XdgDefault(QStringLiteral("image/jpeg")), "previous.desktop");

    // Usage errors exit with 2: associate without an extension, or associations with an argument.
    EXPECT_EQ(Cli({QStringLiteral("associate")}).exitCode, 2);
    EXPECT_EQ(Cli({QStringLiteral("associations"), QStringLiteral("extra")}).exitCode, 2);
}
