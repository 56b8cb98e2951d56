// vantoric-cli converting a raw map to JPEG before it loads the commands: which requests it takes, that
// what it writes is what the commands write, and that everything else still reaches the commands.

#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// A map of width x height with the given header, its samples varied enough for every block to differ.
QByteArray Map(const QByteArray& header, int width, int height, int channels)
{
    QByteArray data = header;
    for (int i = 0; i < width * height * channels; ++i)
        data.append(char((i * 37 + i / (width * channels) * 11) % 251));
    return data;
}

class QuickConvert : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = TempDir() + QStringLiteral("/quick-convert-") +
               QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir().mkpath(dir_ + QStringLiteral("/config"));
        // Settings of their own: those of other tests may set the pixel limit.
        savedConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (dir_ + QStringLiteral("/config")).toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", savedConfig_); }

    // Runs vantoric-cli with the loader reporting what it loads; `commands` tells whether the
    // commands' module was loaded.
    ProcessResult Run(const QStringList& args, bool* commands)
    {
        ProcessResult r = CliReportingLoads(args);
        *commands = r.err.contains("libvantoric-cli-commands");
        return r;
    }

    QString dir_;
    QByteArray savedConfig_;
};

TEST_F(QuickConvert, PlainRawMapsConvertWithoutTheCommandsToTheFileTheCommandsWrite)
{
    const struct {
        const char* source;
        QByteArray data;
        QStringList options;
    } cases[] = {
        {"colour.ppm", Map("P6\n37 23\n255\n", 37, 23, 3), {}},
        {"grey.pgm", Map("P5\n37 23\n255\n", 37, 23, 1), {"--jpeg-quality", "40", "--jpeg-progressive"}},
        {"spaced.PPM", Map("P6\n  37\t23\r\n200\n", 37, 23, 3),
         {"--jpeg-quality=95", "--jpeg-optimize-huffman=1", "--jpeg-progressive=0"}},
        {"trailing.pbm", Map("P6\n37 23\n255 ", 37, 23, 3) + "more bytes after the picture", {"--jpeg-progressive=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const QString source = dir_ + u'/' + QLatin1String(c.source);
        WriteFile(source, c.data);
        const QString quick = dir_ + QStringLiteral("/quick.JPG"), whole = dir_ + QStringLiteral("/whole.jpg");
        QFile::remove(quick);
        QFile::remove(whole);
        bool commands = true;
        // Options may come before the files too.
        ProcessResult r = Run(QStringList{"convert"} + c.options + QStringList{source, quick}, &commands);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(commands);
        // A switch before the command leaves the work to the commands, without changing it.
        r = Run(QStringList{"--no-auto-orient", "convert", source, whole} + c.options, &commands);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(commands);
        EXPECT_TRUE(ReadFile(quick) == ReadFile(whole));
        EXPECT_EQ(QFileInfo(quick).permissions(), QFileInfo(whole).permissions());
        EXPECT_EQ(QDir(dir_).entryList({QStringLiteral("*.jpg.*"), QStringLiteral("*.JPG.*")}, QDir::Files), QStringList());
    }

    // A file replaced keeps its permissions.
    const QString target = dir_ + QStringLiteral("/kept.jpg");
    WriteFile(target, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    bool commands = true;
    const ProcessResult r = Run({"convert", dir_ + QStringLiteral("/colour.ppm"), target}, &commands);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(commands);
    EXPECT_TRUE(ReadFile(target).startsWith("\xFF\xD8"));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(QuickConvert, EverythingElseReachesTheCommands)
{
    const QByteArray plain = Map("P6\n37 23\n255\n", 37, 23, 3);
    const struct {
        const char* name;
        QByteArray data;
        QStringList args;  // SRC and DST are appended
        const char* target;
        int exitCode;
        const char* message;  // in what the commands say, when not empty
    } cases[] = {
        {"comment.ppm", Map("P6\n# by hand\n37 23\n255\n", 37, 23, 3), {"convert"}, "out.jpg", 0, ""},
        {"cut.ppm", plain.left(plain.size() / 2), {"convert"}, "out.jpg", 0, "is damaged"},
        {"wide.ppm", "P6\n1 1\n65535\n" + QByteArray(6, '\x10'), {"convert"}, "out.jpg", 0, ""},
        {"other-target.ppm", plain, {"convert"}, "out.png", 0, ""},
        {"other-option.ppm", plain, {"convert", "--png-compression", "1"}, "out.jpg", 2, "do not apply"},
        {"bad-quality.ppm", plain, {"convert", "--jpeg-quality", "101"}, "out.jpg", 2, ""},
        {"missing-folder.ppm", plain, {"convert"}, "no/such/folder/out.jpg", 1, "Cannot create file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = dir_ + u'/' + QLatin1String(c.name), target = dir_ + u'/' + QLatin1String(c.target);
        WriteFile(source, c.data);
        QFile::remove(target);
        bool commands = false;
        const ProcessResult r = Run(c.args + QStringList{source, target}, &commands);
        EXPECT_TRUE(commands);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_EQ(QFile::exists(target), c.exitCode == 0);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }

    // A pixel limit in the settings holds for the quick conversion as it does for the commands.
    const QString large = dir_ + QStringLiteral("/large.pgm");
    WriteFile(large, Map("P5\n1001 1000\n255\n", 1001, 1000, 1));
    RegistryKey(RegistryStore::User(), QStringLiteral("Software\\Vantoric\\Limits")).WriteDWord(QStringLiteral("MaxMegapixels"), 1);
    bool commands = false;
    const ProcessResult r = Run({"convert", large, dir_ + QStringLiteral("/large.jpg")}, &commands);
    EXPECT_TRUE(commands);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("more than the limit of 1 megapixels")) << r.err.toStdString();
}

}  // namespace
