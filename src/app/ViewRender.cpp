#include "app/ViewRender.h"

#include "app/ViewMath.h"
#include "codecs/RasterPicture.h"
#include "graphics/DibGraphic.h"
#include "platform/Bitmap.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace vantoric {

namespace {

// The raster a picture draws itself from, when Draw shows exactly that raster (no transparency).
const Raster* OpaqueRasterOf(const TGraphic& graphic)
{
    if (auto* dib = dynamic_cast<const TDibGraphic*>(&graphic))
        return dib->HasAlpha() ? nullptr : &dib->Bitmap();
    if (auto* bitmap = dynamic_cast<const TBitmap*>(&graphic))
        return &bitmap->Bitmap();
    if (auto* picture = dynamic_cast<const TRasterPicture*>(&graphic))
        return &picture->Bitmap();
    return nullptr;
}

QList<QRgb> ColorTable(const std::vector<QRgb>& palette, int entries)
{
    QList<QRgb> table(palette.begin(), palette.end());
    while (table.size() < entries)
        table.append(qRgb(0, 0, 0));
    return table;
}

// Where each view column takes its colour from: the source columns it covers, each with the share of
// the column's width that falls into it.
struct Tap {
    int x;
    float weight;
};

// Where the red, green and blue bytes of a pixel lie in a row, and how far one pixel is from the next.
struct RowLayout {
    int step, red, green, blue;
};

// The layout of the formats whose rows are read where they lie (the picture's own 24-bit raster among
// them); none for the others, which are converted first.
std::optional<RowLayout> DirectLayout(QImage::Format format)
{
    switch (format) {
    case QImage::Format_BGR888:
        return RowLayout{3, 2, 1, 0};
    case QImage::Format_RGB888:
        return RowLayout{3, 0, 1, 2};
    case QImage::Format_RGB32:
        return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? RowLayout{4, 2, 1, 0} : RowLayout{4, 1, 2, 3};
    default:
        return std::nullopt;
    }
}

// Area-average reduction of source to size (neither extent larger than the source's). Rows of 24-bit,
// RGB32 and 8-bit palette sources are read in place (the palette looked up row by row); other formats
// are converted to RGB32 in bands of rows. A view row is written as soon as the source rows it covers
// have been added up.
QImage ReduceInBands(const QImage& source, QSize size)
{
    const int sw = source.width(), sh = source.height(), dw = size.width(), dh = size.height();
    QImage out(dw, dh, QImage::Format_RGB32);
    if (out.isNull())
        return out;

    std::vector<size_t> first(size_t(dw) + 1);
    std::vector<Tap> taps;
    const double fx = double(sw) / dw;
    for (int ox = 0; ox < dw; ++ox) {
        first[size_t(ox)] = taps.size();
        const double a = double(ox) * sw / dw, b = double(ox + 1) * sw / dw;
        for (int x = int(a); x < sw && x < b; ++x) {
            const double w = std::min(b, x + 1.0) - std::max(a, double(x));
            if (w > 0)
                taps.push_back({x, float(w / fx)});
        }
    }
    first[size_t(dw)] = taps.size();

    const std::optional<RowLayout> direct = DirectLayout(source.format());
    const bool indexed = source.format() == QImage::Format_Indexed8;
    const RowLayout layout = direct ? *direct : *DirectLayout(QImage::Format_RGB32);
    QList<QRgb> palette = indexed ? source.colorTable() : QList<QRgb>();
    palette.resize(256, qRgb(0, 0, 0));
    std::vector<QRgb> looked(indexed ? size_t(sw) : 0);

    std::vector<float> row(size_t(dw) * 3), sum(size_t(dw) * 3, 0.0f);
    const double fy = double(sh) / dh;
    int oy = 0;
    double rowEnd = double(sh) / dh;  // the source height at which view row oy ends
    constexpr int kBandRows = 64;
    QImage band;
    for (int y0 = 0; y0 < sh && oy < dh; y0 += kBandRows) {
        const int rows = std::min(kBandRows, sh - y0);
        if (!direct && !indexed)
            band = source.copy(0, y0, sw, rows).convertToFormat(QImage::Format_RGB32);
        for (int r = 0; r < rows && oy < dh; ++r) {
            const uchar* line;
            if (direct) {
                line = source.constScanLine(y0 + r);
            } else if (indexed) {
                const uchar* indices = source.constScanLine(y0 + r);
                for (int x = 0; x < sw; ++x)
                    looked[size_t(x)] = palette[indices[x]];
                line = reinterpret_cast<const uchar*>(looked.data());
            } else {
                line = band.constScanLine(r);
            }
            for (int ox = 0; ox < dw; ++ox) {
                float red = 0, green = 0, blue = 0;
                for (size_t t = first[size_t(ox)]; t < first[size_t(ox) + 1]; ++t) {
                    const uchar* p = line + size_t(taps[t].x) * size_t(layout.step);
                    red += float(p[layout.red]) * taps[t].weight;
                    green += float(p[layout.green]) * taps[t].weight;
                    blue += float(p[layout.blue]) * taps[t].weight;
                }
                row[size_t(ox) * 3] = red;
                row[size_t(ox) * 3 + 1] = green;
                row[size_t(ox) * 3 + 2] = blue;
            }
            // Source row y covers [y, y + 1); it may end one view row and begin the next.
            const int y = y0 + r;
            double from = y;
            while (oy < dh) {
                const double to = std::min(y + 1.0, rowEnd);
                const float w = float((to - from) / fy);
                for (size_t i = 0; i < sum.size(); ++i)
                    sum[i] += row[i] * w;
                if (rowEnd > y + 1.0)
                    break;
                auto* target = reinterpret_cast<QRgb*>(out.scanLine(oy));
                for (int ox = 0; ox < dw; ++ox) {
                    // The sums are never negative: adding a half and cutting rounds them.
                    const auto channel = [&](int c) { return std::min(int(sum[size_t(ox) * 3 + size_t(c)] + 0.5f), 255); };
                    target[ox] = qRgb(channel(0), channel(1), channel(2));
                }
                std::fill(sum.begin(), sum.end(), 0.0f);
                from = rowEnd;
                ++oy;
                rowEnd = double(oy + 1) * sh / dh;
            }
        }
    }
    return out;
}

bool Sharp(QSize source, QSize view)
{
    return view.width() >= kSmoothMagnificationLimit * source.width()
        || view.height() >= kSmoothMagnificationLimit * source.height();
}

}  // namespace

QImage ViewSource(const TGraphic& graphic)
{
    const Raster* raster = OpaqueRasterOf(graphic);
    if (!raster || raster->IsEmpty() || raster->Width() != graphic.Width() || raster->Height() != graphic.Height())
        return {};
    // The const constructor makes the image read-only: any write would detach it from the raster.
    const uchar* bits = raster->Bits();
    const auto stride = qsizetype(raster->Stride());
    switch (raster->BitCount()) {
    case 1: {
        QImage image(bits, raster->Width(), raster->Height(), stride, QImage::Format_Mono);
        image.setColorTable(ColorTable(raster->Palette(), 2));
        return image;
    }
    case 8: {
        QImage image(bits, raster->Width(), raster->Height(), stride, QImage::Format_Indexed8);
        image.setColorTable(ColorTable(raster->Palette(), 256));
        return image;
    }
    case 24:
        return QImage(bits, raster->Width(), raster->Height(), stride, QImage::Format_BGR888);
    default:
        return {};
    }
}

QImage RenderView(const QImage& source, QSize size, int64_t maxConvertedPixels)
{
    if (source.isNull() || size.isEmpty())
        return {};
    const bool reduction = size.width() <= source.width() && size.height() <= source.height();
    if (reduction && size != source.size() && int64_t(source.width()) * source.height() > maxConvertedPixels)
        return ReduceInBands(source, size);
    const QImage whole = source.convertToFormat(QImage::Format_RGB32);
    if (size == source.size())
        return whole;
    return whole.scaled(size, Qt::IgnoreAspectRatio,
                        Sharp(source.size(), size) ? Qt::FastTransformation : Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

QRect DrawViewPart(QPainter& painter, const QImage& source, const QRect& view, const QRect& dirty)
{
    const QRect part = view & dirty;
    if (part.isEmpty() || source.isNull())
        return {};
    const double sx = double(source.width()) / view.width();
    const double sy = double(source.height()) / view.height();
    const QRectF under((part.x() - view.x()) * sx, (part.y() - view.y()) * sy, part.width() * sx, part.height() * sy);
    // Interpolation stops at the edges of the source rectangle it is given, so the rectangle takes two
    // more pixels on every side and the clip keeps the drawing to the part: parts painted one by one
    // then join as the whole view painted at once would.
    const QRect from = under.toAlignedRect().adjusted(-2, -2, 2, 2) & source.rect();
    const QRectF to(view.x() + from.x() / sx, view.y() + from.y() / sy, from.width() / sx, from.height() / sy);
    painter.save();
    painter.setClipRect(part, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !Sharp(source.size(), view.size()));
    painter.drawImage(to, source, QRectF(from));
    painter.restore();
    return from;
}

}  // namespace vantoric
