// The view's rendering straight from a picture's raster: the raster seen in place, the whole view
// against the composed drawing the window made before, and parts of a large view.

#include "app/ViewRender.h"
#include "codecs/JpegGraphic.h"
#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cstdlib>

using namespace vantoric;

namespace {

// Detail everywhere (a ramp with a checker pattern), so a misplaced or missing source pixel shows.
Raster Pattern(int width, int height, int bitCount)
{
    Raster r(width, height, bitCount);
    if (bitCount <= 8)
        r.Palette() = GreyPalette(1 << bitCount);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = r.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const int v = (x * 7 + y * 3) % 256 ^ ((x / 3 + y / 2) % 2 ? 0x55 : 0);
            if (bitCount == 24) {
                p[3 * x] = uint8_t(v);
                p[3 * x + 1] = uint8_t(255 - v);
                p[3 * x + 2] = uint8_t(x * 255 / width);
            } else if (bitCount == 8) {
                p[x] = uint8_t(v);
            } else {
                r.SetIndex(x, y, v & 1);
            }
        }
    }
    return r;
}

// What the window rendered before it read rasters in place: the picture drawn at its own size over
// the background, then scaled.
QImage ComposedView(const TGraphic& graphic, QSize size)
{
    QImage own(graphic.Width(), graphic.Height(), QImage::Format_RGB32);
    own.fill(Qt::black);
    {
        QPainter painter(&own);
        graphic.Draw(painter, own.rect());
    }
    if (own.size() == size)
        return own;
    const bool sharp = size.width() >= 3 * own.width() || size.height() >= 3 * own.height();
    return own.scaled(size, Qt::IgnoreAspectRatio, sharp ? Qt::FastTransformation : Qt::SmoothTransformation);
}

int MaxChannelDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

}  // namespace

TEST(ViewRenderTest, OpaqueRastersAreReadInPlace)
{
    for (const int bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        TBitmap bitmap;
        bitmap.SetBitmap(Pattern(37, 11, bits));
        const QImage source = ViewSource(bitmap);
        ASSERT_EQ(source.size(), QSize(37, 11));
        EXPECT_EQ(source.constBits(), bitmap.Bitmap().Bits());  // no copy of the picture
        for (const QPoint p : {QPoint(0, 0), QPoint(36, 10), QPoint(17, 5)})
            EXPECT_EQ(source.pixel(p), bitmap.Bitmap().Pixel(p.x(), p.y()));
    }

    // Library rasters too, but not once they carry transparency, which only Draw composes.
    TJpegGraphic jpeg;
    jpeg.SetRaster(Pattern(8, 4, 24));
    EXPECT_EQ(ViewSource(jpeg).constBits(), jpeg.Bitmap().Bits());
    jpeg.SetAlphaChannel(std::vector<uint8_t>(32, 100));
    EXPECT_TRUE(ViewSource(jpeg).isNull());

    // Rasters QPainter cannot read as they are.
    for (const int bits : {4, 32}) {
        TBitmap bitmap;
        bitmap.SetBitmap(Raster(5, 5, bits));
        EXPECT_TRUE(ViewSource(bitmap).isNull()) << bits;
    }
}

TEST(ViewRenderTest, WholeViewShowsThePixelsOfTheComposedDrawing)
{
    for (const int bits : {1, 8, 24}) {
        TBitmap bitmap;
        bitmap.SetBitmap(Pattern(100, 60, bits));
        for (const QSize size : {QSize(40, 24), QSize(100, 60), QSize(139, 83), QSize(400, 240)}) {
            SCOPED_TRACE(testing::Message() << bits << " bits at " << size.width());
            const QImage view = RenderView(ViewSource(bitmap), size, 1 << 20);
            ASSERT_EQ(view.format(), QImage::Format_RGB32);
            EXPECT_TRUE(view == ComposedView(bitmap, size));
        }
    }
}

TEST(ViewRenderTest, BandedReductionAveragesLikeTheWholeOne)
{
    // A source above the conversion limit is reduced band by band, its rows read in place or through
    // the palette, or converted; it comes out as Qt's area average of the whole picture does, to rounding.
    for (const int bits : {1, 8, 24}) {
        Raster raster = Pattern(301, 203, bits);
        if (bits == 8)  // colours that tell the channels apart
            for (int i = 0; i < 256; ++i)
                raster.Palette()[size_t(i)] = qRgb(i, 255 - i, i * 7 % 256);
        TBitmap bitmap;
        bitmap.SetBitmap(std::move(raster));
        const QImage source = ViewSource(bitmap);
        const QImage rgb32 = source.convertToFormat(QImage::Format_RGB32), rgb888 = source.convertToFormat(QImage::Format_RGB888);
        for (const QImage& image : {source, rgb32, rgb888}) {
            for (const QSize size : {QSize(97, 65), QSize(150, 101), QSize(301, 100), QSize(3, 2)}) {
                SCOPED_TRACE(testing::Message() << bits << " bits as format " << image.format() << " to " << size.width());
                const QImage banded = RenderView(image, size, 0);
                ASSERT_EQ(banded.size(), size);
                EXPECT_LE(MaxChannelDifference(banded, RenderView(source, size, 1 << 20)), 3);
            }
        }
    }

    TBitmap bitmap;
    // A one-pixel checkerboard halved is grey everywhere.
    Raster checker(200, 130, 24);
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 200; ++x)
            std::fill_n(checker.ScanLine(y) + 3 * x, 3, uint8_t((x + y) % 2 ? 255 : 0));
    bitmap.SetBitmap(std::move(checker));
    const QImage grey = RenderView(ViewSource(bitmap), QSize(100, 65), 0);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            ASSERT_NEAR(qGray(grey.pixel(x, y)), 128, 1) << x << "," << y;
}

TEST(ViewRenderTest, PartsOfALargeViewReadOnlyTheirSourceAndJoinWithoutSeams)
{
    TBitmap bitmap;
    bitmap.SetBitmap(Pattern(200, 120, 24));
    const QImage source = ViewSource(bitmap);
    for (const double zoom : {0.7, 1.4, 4.0}) {
        SCOPED_TRACE(zoom);
        const QRect view(-30, -20, int(200 * zoom), int(120 * zoom));  // panned: starts left of and above the area
        QImage whole(150, 100, QImage::Format_RGB32), tiled(150, 100, QImage::Format_RGB32);
        whole.fill(Qt::black);
        tiled.fill(Qt::black);
        {
            QPainter painter(&whole);
            DrawViewPart(painter, source, view, whole.rect());
        }
        {
            QPainter painter(&tiled);
            for (const QRect tile : {QRect(0, 0, 75, 50), QRect(75, 0, 75, 50), QRect(0, 50, 75, 50), QRect(75, 50, 75, 50)}) {
                painter.setClipRect(tile);
                const QRect read = DrawViewPart(painter, source, view, tile);
                // The source under the tile, and no more than three pixels round it.
                const QRectF under((tile.x() - view.x()) / zoom, (tile.y() - view.y()) / zoom, 75 / zoom, 50 / zoom);
                EXPECT_TRUE(under.adjusted(-3, -3, 3, 3).contains(QRectF(read))) << read.x() << "," << read.y();
            }
        }
        EXPECT_LE(MaxChannelDifference(whole, tiled), 1);
        const QPoint corner = (view & whole.rect()).bottomRight();
        EXPECT_NE(whole.pixel(corner), qRgb(0, 0, 0));  // the view is drawn to its last pixel
        if (corner != QPoint(149, 99)) {
            EXPECT_EQ(whole.pixel(corner + QPoint(1, 1)), qRgb(0, 0, 0));  // and no further
        }
    }
}
