/*
 * Reads a cursor file as a fixed 32 x 32 true-colour picture. The best image for that size is
 * decoded, scaled when its size differs, and drawn through its masks onto white before being
 * stored as the bitmap. empty_ records whether the last load succeeded.
 */
#include "codecs/CursorGraphic.h"

#include "codecs/CursorImage.h"
#include "graphics/FormatDescriptor.h"
#include "platform/Bitmap.h"
#include "platform/Bytes.h"

#include <QPainter>

namespace vantoric {

namespace {

const QString kCur = QStringLiteral("CUR");

}  // namespace

const TGraphicClass& TCursorGraphic::StaticClass()
{
    return MakeGraphicClass<TCursorGraphic>("TCursorGraphic");
}

void TCursorGraphic::Assign(const TGraphic* source)
{
    if (auto* cursor = dynamic_cast<const TCursorGraphic*>(source)) {
        // Assigning a cursor to itself changes nothing and announces no change.
        if (cursor != this) {
            CopyRaster(*cursor);
            empty_ = cursor->empty_;
            Changed();
        }
        return;
    }
    TGraphic::Assign(source);
}

void TCursorGraphic::LoadFromStream(QIODevice& stream)
{
    // Set before reading, so a load that throws leaves the picture reported as empty.
    empty_ = true;
    const QByteArray data = ReadRemaining(stream, kCur);
    const CursorImage cursor = ReadCursorFile(ByteView(data, kCur), kCursorSize).Scaled(kCursorSize, kCursorSize);

    // RGB32 holds one QRgb per pixel, which is what DrawOnto writes row by row.
    QImage canvas(kCursorSize, kCursorSize, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    cursor.DrawOnto(canvas, 0, 0);
    SetBitmap(Raster::FromImage(canvas));
    SetStoredSize(kCursorSize, kCursorSize);
    empty_ = false;
    Changed();
}

void TCursorGraphic::SaveToStream(QIODevice&) const {}

const FormatDescriptor& CursorFormat()
{
    static const FormatDescriptor format{TCursorGraphic::StaticClass(), "Windows cursor", {{"CUR"}}};
    return format;
}

}  // namespace vantoric
