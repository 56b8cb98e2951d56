/*
 * Tests the path and error helpers: BaseName, LongPathName, MakeTempFileName, SysErrorMessage and
 * LastErrorMessage. CurrentDirTest moves the process into a temporary folder so that relative
 * paths resolve against a known directory. The previous directory is restored after each test.
 */
#include "platform/Utils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

using namespace vantoric;

namespace {

TEST(UtilsTest, BaseNameCutsDirectoryAndLastExtension)
{
    // BaseName drops everything up to the last slash and then only the last extension, so
    // "y.tar.gz" gives "y.tar". A dot in a directory is ignored. A leading dot starts the
    // extension, so ".hidden" gives "". A trailing slash gives "".
    const struct {
        const char* path;
        const char* base;
    } cases[] = {
        {"/x/y.tar.gz", "y.tar"}, {"/a.b/c", "c"},   {"/x/.hidden", ""}, {"noext", "noext"}, {"pic.BMP", "pic"},
        {"dir/pic.", "pic"},      {"/a.b/c.d", "c"}, {"/x/y/", ""},      {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BaseName(QString::fromUtf8(c.path)), QString::fromUtf8(c.base)) << c.path;
}

class CurrentDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        saved_ = QDir::currentPath();
        // The current directory belongs to the whole process, hence the restore in TearDown.
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
        // The current directory as the process sees it, symbolic links included.
        cwd_ = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(saved_); }

    QTemporaryDir dir_;
    QString saved_, cwd_;
};

TEST_F(CurrentDirTest, LongPathNameIsAbsoluteAndClean)
{
    // The files named below need not exist. For example, "./sub//deeper/../b.bmp" becomes
    // cwd/sub/b.bmp once ".", ".." and doubled slashes are removed.
    ASSERT_TRUE(QDir(cwd_).mkpath(QStringLiteral("sub/deeper")));
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {QStringLiteral("a.bmp"), cwd_ + QStringLiteral("/a.bmp")},
        {QStringLiteral("./sub//deeper/../b.bmp"), cwd_ + QStringLiteral("/sub/b.bmp")},
        {QStringLiteral("sub/./deeper/"), cwd_ + QStringLiteral("/sub/deeper")},
        {QStringLiteral("../x.bmp"), QFileInfo(cwd_).path() + QStringLiteral("/x.bmp")},
        {QStringLiteral("/usr//lib/../bin/./x"), QStringLiteral("/usr/bin/x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LongPathName(c.path), c.expected) << c.path.toStdString();
}

TEST_F(CurrentDirTest, LongPathNameKeepsLongPathsAndSymlinks)
{
    QString longPath = cwd_;
    // Builds a path of more than 300 characters, which must come back whole and unshortened.
    while (longPath.size() <= 300)
        longPath += QStringLiteral("/a_rather_long_directory_name");
    longPath += QStringLiteral("/file.bmp");
    EXPECT_EQ(LongPathName(longPath), longPath);
    EXPECT_EQ(LongPathName(longPath).size(), longPath.size());

    ASSERT_TRUE(QDir(cwd_).mkpath(QStringLiteral("real")));
    ASSERT_TRUE(QFile::link(cwd_ + QStringLiteral("/real"), cwd_ + QStringLiteral("/link")));
    // The symbolic link "link" stays in the result; it is not resolved to "real".
    EXPECT_EQ(LongPathName(QStringLiteral("link/p.bmp")), cwd_ + QStringLiteral("/link/p.bmp"));
}

TEST(UtilsTest, TempFileNamesAreNewAndUnique)
{
    QSet<QString> names;
    for (int i = 0; i < 50; ++i) {
        // The suffix " png " is trimmed and given a leading dot, while ".BMP" keeps its case.
        const QString name = MakeTempFileName(QStringLiteral("vtr"), i % 2 ? QStringLiteral(".BMP") : QStringLiteral(" png "));
        const QFileInfo info(name);
        EXPECT_EQ(info.absolutePath(), QDir(QDir::tempPath()).absolutePath()) << name.toStdString();
        EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("vtr"))) << name.toStdString();
        EXPECT_TRUE(name.endsWith(i % 2 ? QStringLiteral(".BMP") : QStringLiteral(".png"))) << name.toStdString();
        // Each name is for a file that does not exist yet, in the system temporary folder.
        EXPECT_FALSE(info.exists()) << name.toStdString();
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50);

    const QString plain = MakeTempFileName(QStringLiteral("vtr"), QStringLiteral("  "));
    // A suffix of spaces only gives a name with no extension at all.
    EXPECT_FALSE(QFileInfo(plain).fileName().contains(QLatin1Char('.'))) << plain.toStdString();
}

TEST(UtilsTest, ErrorMessagesAreTheSystemsText)
{
    // The text must match strerror for the same code, in the local encoding.
    EXPECT_EQ(SysErrorMessage(ENOENT), QString::fromLocal8Bit(strerror(ENOENT)));
    EXPECT_EQ(SysErrorMessage(EACCES), QString::fromLocal8Bit(strerror(EACCES)));
    EXPECT_NE(SysErrorMessage(ENOENT), SysErrorMessage(EACCES));
    // LastErrorMessage takes its code from the current errno.
    errno = EEXIST;
    const QString last = LastErrorMessage();
    EXPECT_EQ(last, QString::fromLocal8Bit(strerror(EEXIST)));
}

}  // namespace
