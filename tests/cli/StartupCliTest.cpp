// The large codec libraries (FFmpeg, libavif, libheif, libjxl) are opened by the command that reads
// their format and by no other: linked, they made every start of vantoric-cli three times slower.

#include "platform/Bitmap.h"

#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using namespace vantoric;
using namespace vantoric::test;

namespace {

// The on-demand libraries that vantoric-cli itself loads, linked or opened, while `info file` runs, as
// the dynamic loader reports them (libraries they bring with them are not counted: FFmpeg's brings
// libjxl). An opened one is "dynamically loaded by" the caller, which under AddressSanitizer is its
// runtime, whose dlopen stands in for the C library's.
QSet<QString> LibrariesLoadedForInfo(const QString& file)
{
    const ProcessResult r = CliReportingLoads({QStringLiteral("info"), file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QSet<QString> loaded;
    static const QRegularExpression line(QStringLiteral(R"(file=(libavformat|libavcodec|libswscale|libavif|libheif|libjxl)\.so\S* \[0\];  )"
                                                              R"((dynamically loaded by|needed by \S*vantoric-cli ))"));
    for (auto it = line.globalMatch(QString::fromUtf8(r.err)); it.hasNext();)
        loaded.insert(it.next().captured(1));
    return loaded;
}

}  // namespace

TEST(Startup, EachLargeLibraryLoadsOnlyForItsFormat)
{
    const QString dir = CodecDir(QStringLiteral("startup"));
    const QString bmp = dir + QStringLiteral("/plain.bmp");
    WriteFile(bmp, WriteBitmapFile(Raster(4, 3, 24)));
    const QString avi = dir + QStringLiteral("/clip.avi");
    RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=16x16:rate=5", "-frames:v", "2", "-c:v",
                       "rawvideo", "-pix_fmt", "bgr24", avi});
    const struct {
        QString file;
        QSet<QString> loaded;
    } cases[] = {
        {bmp, {}},
        {FixturePath(QStringLiteral("modern/lossy.webp")), {}},
        {avi, {"libavformat", "libswscale"}},
        {FixturePath(QStringLiteral("modern/lossy.avif")), {"libavif"}},
        {FixturePath(QStringLiteral("modern/lossy.heic")), {"libheif"}},
        {FixturePath(QStringLiteral("modern/lossy.jxl")), {"libjxl"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibrariesLoadedForInfo(c.file), c.loaded) << c.file.toStdString();
}
