// The X root window wallpaper, checked on a private Xvfb display.

#include "platform/Desktop.h"
#include "support/TestSupport.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QImage>

namespace vantoric::test {
namespace {

TEST(Desktop, RootWindowShowsTheWallpaperCentredTiledOrStretched)
{
    // Xvfb reads the screen as width x height x depth, so the root is 64 by 48 pixels at 24 bits,
    // matching the size checked for every case.
    XvfbDisplay display(QStringLiteral("64x48x24"));
    ASSERT_TRUE(display.Ok()) << "Xvfb did not start";
    const QString file = TempDir() + QStringLiteral("/red.png");
    // A 20 by 10 image on the 64 by 48 root: centred by halving the spare space, it spans x 22..41
    // and y 19..28, which covers (32, 24) but not (1, 1), so only the centred case expects a black
    // corner.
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
        // The style's number goes into every failure message so a failing row can be told apart.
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
    // A path that names no file is refused rather than treated like the empty path, which succeeds
    // and clears to black.
    EXPECT_FALSE(SetRootWindowWallpaper(TempDir() + QStringLiteral("/missing.png"), WallpaperStyle::Centered));
}

}  // namespace
}  // namespace vantoric::test
