// vantoric-cli batch and album: the simulation table, standing answers without a terminal, the report
// and exit status, the refusals, and the album's settings from flags.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace vantoric::test;

namespace {

// Each test gets a fresh directory named after itself. It is removed and recreated in SetUp, so
// files from an earlier run cannot show up in Files().
class BatchCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = TempDir() + QStringLiteral("/batch-cli-") +
               QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir(dir_).removeRecursively();
        QDir().mkpath(dir_);
    }
    QString Path(const QString& name) const { return dir_ + u'/' + name; }
    // Writes a 6x4 binary PPM in which every sample byte is 0x70 (6 * 4 * 3 = 72 bytes after the
    // header) and returns its path.
    QString Picture(const QString& name)
    {
        WriteFile(Path(name), "P6\n6 4\n255\n" + QByteArray(6 * 4 * 3, '\x70'));
        return Path(name);
    }
    // Lists only regular files, sorted by name. With no argument it lists the test's directory,
    // otherwise the named subdirectory.
    QStringList Files(const QString& sub = QString()) const
    {
        return QDir(sub.isEmpty() ? dir_ : Path(sub)).entryList(QDir::Files, QDir::Name);
    }

    QString dir_;
};

}  // namespace

TEST_F(BatchCommand, SimulationPrintsTheOldToNewTable)
{
    const QStringList files = {Picture("b.ppm"), Picture("A.ppm"), Picture("c.ppm")};
    // --simulate prints one tab-separated "old new" line per file and changes nothing on disk.
    // --sort orders the inputs, and numbering starts at 1 and rises by 1. The target type comes
    // out as the upper-case extension .PNG.
    ProcessResult r = Cli(QStringList{"batch", "--simulate", "--action", "both", "--to", "png", "--prefix-num", "1",
                                      "--increase", "1", "--sort"} +
                          files);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.out), QString(Path("A.ppm") + '\t' + Path("1A.PNG") + '\n' + Path("b.ppm") + '\t' +
                                                Path("2b.PNG") + '\n' + Path("c.ppm") + '\t' + Path("3c.PNG") + '\n'));
    // Only the three sources exist afterwards: the simulation wrote no PNG.
    EXPECT_EQ(Files(), (QStringList{"A.ppm", "b.ppm", "c.ppm"}));
    // The finishing report goes to standard error even in a simulation, which keeps standard
    // output to the table alone.
    EXPECT_TRUE(r.err.contains("Convert && Rename finished successfully"));

    // Numbers are read as the dialog's boxes read them.
    const struct {
        const char* number;
        const char* name;
    } numbers[] = {{"$1E", "30b.ppm"}, {"0x1E", "30b.ppm"}, {"-7", "-7b.ppm"}, {"zz", "0b.ppm"}};
    for (const auto& n : numbers) {
        r = Cli({"batch", "--simulate", "--action", "rename", "--prefix-num", n.number, files[0]});
        EXPECT_EQ(QString::fromUtf8(r.out), QString(files[0] + '\t' + Path(n.name) + '\n')) << n.number;
    }
}

TEST_F(BatchCommand, WithoutATerminalAnExistingFileIsKeptAndNamed)
{
    QDir().mkpath(Path("out"));
    WriteFile(Path("out/kept.PNG"), "old");
    // This file has a .bmp name but holds text, so converting it fails with the BMP loader's
    // message.
    WriteFile(Path("bad.bmp"), "not a bitmap");
    const QStringList files = {Picture("good.ppm"), Picture("kept.ppm"), Path("bad.bmp")};
    // With no terminal and neither --overwrite nor --skip-existing given, the existing kept.PNG is
    // left alone and named. good.ppm still converts. The error from bad.bmp makes the exit status
    // 1.
    ProcessResult r = Cli(QStringList{"batch", "--to", "png", "--out", Path("out")} + files);
    EXPECT_EQ(r.exitCode, 1);
    // Standard error holds the skipped file first, then the error summary with the failing file
    // and its cause, and nothing else.
    EXPECT_EQ(QString::fromUtf8(r.err), "Not overwritten: " + Path("out/kept.PNG") +
                                            "\nThere are errors in Convert process:\nError in converting file '" +
                                            Path("bad.bmp") +
                                            "': Cannot load image. Invalid or unexpected BMP image format.\n");
    EXPECT_EQ(Files("out"), (QStringList{"good.PNG", "kept.PNG"}));
    EXPECT_EQ(ReadFile(Path("out/kept.PNG")), "old");

    // With --skip-existing, skipping the file is chosen rather than forced, so the run ends with
    // status 0 and reports success.
    r = Cli({"batch", "--to", "png", "--out", Path("out"), "--skip-existing", files[1]});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(r.err),
              "Not overwritten: " + Path("out/kept.PNG") + "\nConvert finished successfully\n");
    EXPECT_EQ(ReadFile(Path("out/kept.PNG")), "old");

    // The JPEG target kept.JPG is new, so it is simply written at quality 33. --delete-source
    // removes kept.ppm once it has been converted.
    r = Cli({"batch", "--to", "jpg", "--jpeg-quality", "33", "--out", Path("out"), "--overwrite", "--delete-source",
             files[1]});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(files[1]));
    // identify's %Q format prints the JPEG quality estimate stored in the file.
    const ProcessResult quality = RunProcess("identify", {"-format", "%Q", Path("out/kept.JPG")});
    EXPECT_EQ(quality.out, "33");

    // A missing output directory is not created without a terminal to ask: the run does not start.
    r = Cli({"batch", "--to", "png", "--out", Path("nowhere"), files[0]});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("The specified directory does not exist"));
    EXPECT_FALSE(QFileInfo::exists(Path("nowhere")));
}

TEST_F(BatchCommand, RefusesWhatWouldBeIgnoredOrContradicts)
{
    const QString file = Picture("a.ppm");
    // Each argument set is a usage error: exit status 2 and the given text on standard error. The
    // same picture is appended after the arguments every time.
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{}, "batch needs --to TYPE"},
        {{"--to", "jpeg"}, "--to takes one of"},
        {{"--to", "png", "--prefix", "x"}, "--prefix needs --action rename or both"},
        {{"--action", "rename", "--prefix", "x", "--from", "1"},
         "--prefix is of the rename page and --from of the renumber page"},
        {{"--action", "rename", "--to", "png"}, "--to does not apply to --action rename"},
        {{"--action", "rename", "--png-compression", "2"}, "--png-compression does not apply to --action rename"},
        {{"--to", "png", "--jpeg-quality", "50"}, "the JPEG options do not apply to .PNG files"},
        {{"--to", "png", "--overwrite", "--skip-existing"}, "contradict"},
        {{"--action", "rename", "--case", "title"}, "--case takes keep|upper|lower"},
        {{"--to", "png", "--bogus"}, "unknown option --bogus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ProcessResult r = Cli(QStringList{"batch"} + c.args + QStringList{file});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // None of the refused commands wrote anything: the directory still holds only the source
    // picture.
    EXPECT_EQ(Files(), QStringList{"a.ppm"});
}

TEST_F(BatchCommand, AlbumTakesTheDialogsSettingsAsFlags)
{
    const QStringList files = {Picture("a.ppm"), Picture("b.ppm"), Picture("c.ppm")};
    QDir().mkpath(Path("site"));
    // There are 2 columns by 1 row, so 2 pictures fit on each page. Thumbnails must fit in 64x48,
    // and they are written as GIF. --copy-source puts the originals next to the pages.
    const ProcessResult r = Cli(QStringList{"album",
                                            "--out",
                                            Path("site"),
                                            "--columns",
                                            "2",
                                            "--rows",
                                            "1",
                                            "--size",
                                            "64x48",
                                            "--label",
                                            "size",
                                            "--title",
                                            "T",
                                            "--first-link",
                                            "<<",
                                            "--background",
                                            "#102030",
                                            "--alink-color=#0000ff",
                                            "--align",
                                            "right",
                                            "--base",
                                            "gallery",
                                            "--type",
                                            "gif",
                                            "--copy-source"} +
                                files);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "Making Album finished successfully\n");
    // Three pictures at two per page need two pages, gallery_001.htm and gallery_002.htm.
    // Thumbnails take the TN_ prefix and an upper-case .GIF extension.
    EXPECT_EQ(Files("site"), (QStringList{"TN_a.GIF", "TN_b.GIF", "TN_c.GIF", "a.ppm", "b.ppm", "c.ppm",
                                          "gallery_001.htm", "gallery_002.htm"}));
    // The second page holds only the third picture, c.ppm, and links back to the first page.
    const QString page = QString::fromLatin1(ReadFile(Path("site/gallery_002.htm")));
    // The lower-case #0000ff comes out upper-case. Each 83-byte PPM (11 header bytes plus 72) is
    // shown as 0KB. A 6:4 picture fitted into 64x48 is 64 wide and 64 * 4 / 6 = 42.67, so 42 high.
    for (const char* piece :
         {"<title>T</title>", "bgcolor=\"#102030\"", "alink=\"#0000FF\"",
          "<td valign=\"top\" align=\"right\" width=\"64\">0KB</td>",
          "<a href=\"c.ppm\"><img src=\"TN_c.GIF\" alt=\"c.ppm\" align=\"top\" width=\"64\" height=\"42\">",
          "[ <a HREF=\"gallery_001.htm\"><font face=\"Verdana, Arial, Helvetica, Sans-Serif\"><<</font></a> ]"})
        EXPECT_TRUE(page.contains(QLatin1String(piece))) << piece;

    // Every page-link and colour flag must appear in the album's help text.
    const ProcessResult help = Cli({"album", "--help"});
    for (const char* flag :
         {"--first-link", "--prev-link", "--next-link", "--last-link", "--index-link", "--background", "--text-color",
          "--link-color", "--vlink-color", "--alink-color", "--border", "--align"})
        EXPECT_TRUE(help.out.contains(flag)) << flag;
    // A thumbnail size of 300x10 is refused as a usage error, with exit status 2.
    EXPECT_EQ(Cli(QStringList{"album", "--size", "300x10"} + files).exitCode, 2);
}
