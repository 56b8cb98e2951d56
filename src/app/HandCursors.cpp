#include "app/HandCursors.h"

#include <QBitmap>
#include <QImage>

namespace vantoric {

namespace {

// The resource pictures are black and white on a transparent ground: black pixels make the bitmap,
// every opaque pixel the mask.
QCursor MakeCursor(const char* resource, int hotX, int hotY)
{
    const QImage image = QImage(QString::fromLatin1(resource)).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return QCursor(Qt::OpenHandCursor);
    QImage bits(image.size(), QImage::Format_Mono);
    QImage mask(image.size(), QImage::Format_Mono);
    // Index 1 is black, which a QBitmap takes as its set pixels.
    const QList<QRgb> table{qRgb(255, 255, 255), qRgb(0, 0, 0)};
    bits.setColorTable(table);
    mask.setColorTable(table);
    bits.fill(0);
    mask.fill(0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) >= 128) {
                mask.setPixel(x, y, 1);
                if (qGray(p) < 128)
                    bits.setPixel(x, y, 1);
            }
        }
    }
    return QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(mask), hotX, hotY);
}

}  // namespace

const QCursor& GetHandCursor(HandCursor which)
{
    static const QCursor open = MakeCursor(":/cursors/openhand.png", 10, 8);
    static const QCursor grasping = MakeCursor(":/cursors/grasphand.png", 11, 9);
    return which == HandCursor::Open ? open : grasping;
}

}  // namespace vantoric
