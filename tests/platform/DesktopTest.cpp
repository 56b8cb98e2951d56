// The X root window wallpaper, checked on a private Xvfb display.

#include "platform/Desktop.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xlib.h>

namespace vantoric::test {
namespace {

class XvfbDisplay {
public:
    XvfbDisplay()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        // The server picks a free display and writes its number to standard output.
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("64x48x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(10000))
            number += server_.readAllStandardOutput();
        bool ok = false;
        const int n = number.trimmed().toInt(&ok);
        if (!ok)
            return;
        name_ = QStringLiteral(":%1").arg(n);
        // On a busy machine the number can come before the server takes connections: wait for one.
        for (int i = 0; i < 100 && !ok_; ++i) {
            if (Display* d = XOpenDisplay(name_.toUtf8().constData())) {
                XCloseDisplay(d);
                ok_ = true;
            } else {
                QThread::msleep(50);
            }
        }
        qputenv("DISPLAY", name_.toUtf8());
    }
    ~XvfbDisplay()
    {
        // A terminated server removes its lock file and socket; a killed one leaves them behind.
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }
    bool Ok() const { return ok_; }
    QImage Root() const
    {
        const ProcessResult r = RunProcess(QStringLiteral("import"), {QStringLiteral("-display"), name_,
                                                                      QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-depth"), QStringLiteral("8"),
                                                                      QStringLiteral("ppm:-")});
        return ParseNetpbm(r.out);
    }

private:
    QProcess server_;
    QString name_;
    bool ok_ = false;
};

TEST(Desktop, RootWindowShowsTheWallpaperCentredTiledOrStretched)
{
    XvfbDisplay display;
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    const QString file = TempDir() + QStringLiteral("/red.png");
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(red.save(file));

    struct Case {
        WallpaperStyle style;
        QRgb centre, corner;
    } cases[] = {
        {WallpaperStyle::Centered, qRgb(255, 0, 0), qRgb(0, 0, 0)},
        {WallpaperStyle::Tiled, qRgb(255, 0, 0), qRgb(255, 0, 0)},
        {WallpaperStyle::Stretched, qRgb(255, 0, 0), qRgb(255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        ASSERT_TRUE(SetRootWindowWallpaper(file, c.style));
        const QImage root = display.Root();
        ASSERT_EQ(root.size(), QSize(64, 48));
        EXPECT_EQ(root.pixel(32, 24), c.centre);
        EXPECT_EQ(root.pixel(1, 1), c.corner);
    }
    // No wallpaper: black.
    ASSERT_TRUE(SetRootWindowWallpaper(QString(), WallpaperStyle::Centered));
    EXPECT_EQ(display.Root().pixel(32, 24), qRgb(0, 0, 0));
    EXPECT_FALSE(SetRootWindowWallpaper(TempDir() + QStringLiteral("/missing.png"), WallpaperStyle::Centered));
}

}  // namespace
}  // namespace vantoric::test
