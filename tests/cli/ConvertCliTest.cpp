// vantoric-cli convert: save options from flags, the containers' password, and the refusals.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace vantoric::test;

namespace {

// Each test starts from a 32x16 binary PPM in which every sample byte is 0x60.
class ConvertCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = TempDir() + QStringLiteral("/convert");
        QDir().mkpath(dir_);
        source_ = dir_ + QStringLiteral("/src.ppm");
        WriteFile(source_, "P6\n32 16\n255\n" + QByteArray(32 * 16 * 3, '\x60'));
    }
    QString Path(const char* name) const { return dir_ + u'/' + QLatin1String(name); }

    QString dir_;
    QString source_;
};

TEST_F(ConvertCommand, FlagsBecomeTheOptionsOfTheirFormat)
{
    // The flags follow convert SOURCE TARGET. The tool field is text that identify -verbose must
    // print for the converted file.
    struct Case {
        QStringList flags;
        const char* target;
        const char* tool;  // what identify must report
    } cases[] = {
        {{"--jpeg-progressive", "--jpeg-quality", "90"}, "a.jpg", "Interlace: JPEG"},
        {{"--png-progressive=0", "--png-compression", "high"}, "b.png", "Interlace: None"},
        {{"--tiff-compression", "6"}, "c.tif", "Compression: JPEG"},
        {{"--gif-reduction", "7", "--gif-bits", "3", "--gif-dither", "1"}, "d.gif", "Colormap entries: 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const ProcessResult r = Cli(QStringList{QStringLiteral("convert"), source_, Path(c.target)} + c.flags);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const ProcessResult id = RunProcess(QStringLiteral("identify"), {QStringLiteral("-verbose"), Path(c.target)});
        // Only the first 2000 characters of identify's output are printed on a failure.
        EXPECT_TRUE(id.out.contains(c.tool)) << id.out.left(2000).toStdString();
    }
    const ProcessResult plain = RunProcess(QStringLiteral("identify"), {QStringLiteral("-verbose"), Path("a.jpg")});
    // The JPEG from the first case is checked again, this time for the requested quality.
    EXPECT_TRUE(plain.out.contains("Quality: 90"));
}

TEST_F(ConvertCommand, RefusesOptionsThatWouldBeIgnoredOrExposed)
{
    struct Case {
        QStringList args;
        int status;
        const char* message;
    } cases[] = {
        {{"--jpeg-quality", "50"}, 2, "the JPEG options do not apply to a .png file"},
        {{"--jpeg-quality", "50", "--png-compression", "0"}, 2, "more than one format"},
        {{"--jpeg-quality", "101"}, 2, "jpeg-quality"},
        {{"--cif-password", "x"}, 2, "not taken on the command line"},
        {{"--no-such-option"}, 2, "unknown option --no-such-option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ProcessResult r = Cli(QStringList{QStringLiteral("convert"), source_, Path("x.png")} + c.args);
        EXPECT_EQ(r.exitCode, c.status);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // A .jpeg target is an unknown extension, a runtime failure with exit 1 and this exact
    // message.
    const ProcessResult ext = Cli({QStringLiteral("convert"), source_, Path("x.jpeg")});
    EXPECT_EQ(ext.exitCode, 1);
    EXPECT_EQ(ext.err.trimmed(), "Unknown extension type");
    // No case wrote the PNG target.
    EXPECT_FALSE(QFile::exists(Path("x.png")));
}

TEST_F(ConvertCommand, ContainersTakeThePasswordFromAFileOrStandardInput)
{
    WriteFile(Path("pw"), "Open Sesame\n");
    // This file's password differs from pw only in case.
    WriteFile(Path("bad"), "open sesame\n");
    ProcessResult r = Cli({QStringLiteral("convert"), source_, Path("s.cif"), QStringLiteral("--cif-algorithm"),
                           QStringLiteral("5"), QStringLiteral("--case-sensitive"), QStringLiteral("--password-file"),
                           Path("pw")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The password text must not appear verbatim in the written container.
    EXPECT_FALSE(ReadFile(Path("s.cif")).contains("Open Sesame"));

    // Opened again with the password on standard input, written out as a plain picture.
    r = Cli({QStringLiteral("convert"), Path("s.cif"), Path("back.bmp"), QStringLiteral("--password-file"),
             QStringLiteral("-")},
            "Open Sesame\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A BMP file starts with "BM", which shows the container was decrypted and re-saved as a plain
    // picture.
    EXPECT_TRUE(ReadFile(Path("back.bmp")).startsWith("BM"));

    // Case-sensitive: another case of the password does not open it.
    r = Cli({QStringLiteral("info"), Path("s.cif"), QStringLiteral("--password-file"), Path("bad")});
    // The container was written with --case-sensitive, so the lower-case password fails to open
    // it, with exit status 1.
    EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
