// The album as a browser sees it: every thumbnail shows and every link resolves, on both pages of a
// two-page album, for pictures with awkward names inside and outside the output folder.

#include "support/BrowserCheck.h"
#include "support/GraphicTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace vantoric;
using namespace vantoric::test;

namespace {

QByteArray Ppm(int width, int height, int shade)
{
    QByteArray data = QStringLiteral("P6\n%1 %2\n255\n").arg(width).arg(height).toLatin1();
    for (int i = 0; i < width * height; ++i) {
        data += char(shade);
        data += char(255 - shade);
        data += char(i % 256);
    }
    return data;
}

}  // namespace

TEST(AlbumInBrowser, EveryThumbnailShowsAndEveryLinkResolves)
{
    const QString dir = CodecDir(QStringLiteral("album-browser"));
    QDir(dir).removeRecursively();
    const QString out = dir + QStringLiteral("/album out");
    QDir().mkpath(out + QStringLiteral("/inner #dir"));
    QDir().mkpath(dir + QStringLiteral("/elsewhere"));
    const QStringList awkward = {
        QStringLiteral("plain"),        QStringLiteral("with space"), QStringLiteral("hash#mark"),
        QStringLiteral("per%25cent"),   QStringLiteral("amp&ersand"), QStringLiteral("quo'te\"s"),
        QStringLiteral("caf\u00e9 \u65e5\u672c"), QStringLiteral("<angle>"),  QStringLiteral("semi;colon?q"),
    };
    QStringList files;
    for (int i = 0; i < awkward.size(); ++i) {
        // Alternately inside the output folder (relative links) and outside it (file URLs).
        const QString folder = i % 2 ? out + QStringLiteral("/inner #dir") : dir + QStringLiteral("/elsewhere");
        files << QStringLiteral("%1/%2.ppm").arg(folder, awkward[i]);
        WriteFile(files.back(), Ppm(12 + i, 9, i * 25));
    }
    // Two pages of 2 x 3: the page links and the navigation bar are checked too.
    const ProcessResult run =
        Cli(QStringList{"album", "--out", out, "--columns", "2", "--rows", "3", "--title", "Awkward & <b>bold</b>"} + files);
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();

    int images = 0;
    for (const QString& page : {QStringLiteral("Page_001.htm"), QStringLiteral("Page_002.htm")}) {
        SCOPED_TRACE(page.toStdString());
        const TBrowserReport report = CheckPageInBrowser(QDir(out).filePath(page));
        ASSERT_TRUE(report.ran) << report.output.toStdString();
        EXPECT_TRUE(report.problems.isEmpty()) << report.problems.join(u'\n').toStdString();
        EXPECT_GT(report.links, 0);
        images += report.images;
    }
    EXPECT_EQ(images, awkward.size());
}
