/*
 * Reads and writes type 0 wireless bitmaps: a header of multi-byte integers (type, fixed header,
 * width, height), then rows of packed bits, leftmost pixel in the top bit, each row padded to
 * whole bytes. Loading fills a 1-bit raster row by row through DecodeRowsInOrder and marks the
 * picture damaged when fewer rows than the height arrive. Writing reduces every pixel to a
 * brightness sum and uses White to dither it into fixed position patterns, with transparent pixels
 * darkened as if over black.
 */
#include "codecs/WBitmap.h"

#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"
#include "platform/RowsInOrder.h"

#include <QIODevice>
#include <QPainter>

#include <cstring>

namespace vantoric {

namespace {

const QString kWbmp = QStringLiteral("WBMP");
constexpr int kMaxDimension = 16383;  // two bytes of seven bits

// A multi-byte integer of one or two bytes. The header has to be there whole.
int ReadInteger(QIODevice& stream)
{
    char c = 0;
    if (!stream.getChar(&c))
        RaiseFormatError(kWbmp);
    const int first = uint8_t(c);
    if (first < 128)
        return first;
    if (!stream.getChar(&c))
        RaiseFormatError(kWbmp);
    // A first byte of 128 or more carries the upper seven bits: bytes 129 and 16 give 1 * 128 + 16
    // = 144.
    return (first - 128) * 128 + uint8_t(c);
}

// The inverse of ReadInteger for values up to 16383: 144 gives 129, then 16.
void PutInteger(QByteArray& out, int n)
{
    if (n >= 128)
        out.append(char(128 + n / 128));
    out.append(char(n % 128));
}

// Whether a pixel of brightness s (blue + green + red, 0 to 765) at (x, y) is white.
bool White(int s, int x, int y)
{
    // Each band whitens a fixed share of positions: above 660 all, above 585 eight in nine, above
    // 480 three in four, above 375 a checkerboard, then one in 9, 16 and 25, and none at 60 or
    // below. Example: s 400 is white at (1, 0) and black at (1, 1).
    if (s > 660)
        return true;
    if (s > 585)
        return !(x % 3 == 0 && y % 3 == 1);
    if (s > 480)
        return (x & 1) || (y & 1);
    if (s > 375)
        return (x + y) & 1;
    if (s > 270)
        return x % 3 == 1 && y % 3 == 2;
    if (s > 180)
        return x % 4 == 0 && y % 4 == 0;
    if (s > 60)
        return x % 5 == 1 && y % 5 == 3;
    return false;
}

}  // namespace

const TGraphicClass& TWBitmap::StaticClass()
{
    return MakeGraphicClass<TWBitmap>("TWBitmap");
}

void TWBitmap::Assign(const TGraphic* source)
{
    if (!source) {
        SetBitmap(Raster());
    } else if (auto* bmp = dynamic_cast<const TBitmap*>(source)) {
        SetBitmap(bmp->Bitmap());
    } else if (auto* other = dynamic_cast<const TWBitmap*>(source)) {
        if (other != this)
            CopyRaster(*other);
    } else {
        SetBitmap(DrawnRaster(*source));
    }
    // Announced in every case, including assigning a picture to itself.
    Changed();
}

void TWBitmap::LoadFromStream(QIODevice& stream)
{
    // Only type 0 is accepted; a larger type fails before the rest of the header is read.
    if (ReadInteger(stream) > 0)
        RaiseFormatError(kWbmp);
    // Read and discarded.
    ReadInteger(stream);  // fixed header
    const int width = ReadInteger(stream);
    if (width == 0)
        throw EInvalidGraphic(QStringLiteral("Invalid image parameters."));
    const int height = ReadInteger(stream);
    if (height == 0)
        throw EInvalidGraphic(QStringLiteral("Invalid image parameters."));
    CheckPixelLimit(width, height, kWbmp);

    Raster raster(width, height, 1);
    raster.Palette() = BlackWhitePalette();
    // Example: width 10 gives 2 bytes per row; the six unused bits of the second byte are copied
    // along with the rest.
    const qint64 rowSize = (width + 7) / 8;
    Progress(ProgressStage::Starting, 0, QRect(0, 0, width, 1));
    QByteArray line;
    // The count of rows read is compared with the height below to mark the picture damaged when
    // rows are missing.
    const int whole = DecodeRowsInOrder(height, [&](int y) {
        line = stream.read(rowSize);
        if (line.size() != rowSize)
            RaiseFormatError(kWbmp);
        std::memcpy(raster.ScanLine(y), line.constData(), size_t(rowSize));
        Progress(ProgressStage::Running, int((int64_t(y) * 200 + height) / (2 * int64_t(height))),
                 QRect(0, y, width, 1));
    });
    SetBitmap(std::move(raster));
    SetDamaged(whole < height);
    Progress(ProgressStage::Ending, 100);
    empty_ = false;
    Changed();
}

QByteArray TWBitmap::EncodeWbmp() const
{
    const Raster& r = Bitmap();
    if (r.IsEmpty())
        throw EInvalidGraphic(QStringLiteral("Invalid image paremeters"));
    // The limit is the largest value two bytes of the multi-byte integer can hold, 127 * 128 +
    // 127.
    if (r.Width() > kMaxDimension || r.Height() > kMaxDimension)
        throw EInvalidGraphicOperation(QStringLiteral("The picture is too large for the WBMP format"));
    const int w = r.Width();
    const int rowSize = (w + 7) / 8;
    QByteArray out;
    // Eight bytes hold the largest header, four integers of two bytes each.
    out.reserve(8 + rowSize * r.Height());
    PutInteger(out, 0);
    PutInteger(out, 0);
    PutInteger(out, w);
    PutInteger(out, r.Height());
    QByteArray row(rowSize, '\0');
    for (int y = 0; y < r.Height(); ++y) {
        row.fill('\0');
        for (int x = 0; x < w; ++x) {
            const QRgb c = r.Pixel(x, y);
            int s = qRed(c) + qGreen(c) + qBlue(c);
            if (r.HasAlpha())
                s = (s * qAlpha(c) + 127) / 255;  // over black
            if (White(s, x, y))
                row[x / 8] = char(uint8_t(row[x / 8]) | (0x80 >> (x & 7)));
        }
        out.append(row);
    }
    return out;
}

void TWBitmap::SaveToStream(QIODevice& stream) const
{
    WriteAll(stream, EncodeWbmp());
}

const FormatDescriptor& WbmpFormat()
{
    static const FormatDescriptor format{
        TWBitmap::StaticClass(),
        "Wireless Bitmap",
        {{"WBMP"}},
        true,
        WriterInfo{"WBMP", "Wireless Bitmap", 8, okNone, &CreateGraphic<TWBitmap>},
    };
    return format;
}

}  // namespace vantoric
