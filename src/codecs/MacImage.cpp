#include "codecs/MacImage.h"

#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace vantoric {

namespace {

const QString kMac = QStringLiteral("MAC");
constexpr int kWidth = 576;
constexpr int kHeight = 720;
constexpr size_t kRowBytes = 72;

// Unpacks one row into `row` (inverted, so file bit 1 becomes index 0, black). A run that would go
// past the row end is cut there; its data is still consumed. False when the data ends first.
bool UnpackRow(const uint8_t* data, size_t size, size_t& pos, uint8_t* row)
{
    size_t filled = 0;
    while (filled < kRowBytes) {
        if (pos >= size)
            return false;
        const int flag = int8_t(data[pos++]);
        if (flag == -128)
            continue;
        if (flag >= 0) {
            const size_t count = size_t(flag) + 1;
            if (size - pos < count)
                return false;
            const size_t n = std::min(count, kRowBytes - filled);
            for (size_t i = 0; i < n; ++i)
                row[filled + i] = uint8_t(~data[pos + i]);
            pos += count;
            filled += count;
        } else {
            if (pos >= size)
                return false;
            const size_t count = size_t(1 - flag);
            std::memset(row + filled, uint8_t(~data[pos++]), std::min(count, kRowBytes - filled));
            filled += count;
        }
    }
    return true;
}

}  // namespace

const TGraphicClass& TMACImage::StaticClass()
{
    return MakeGraphicClass<TMACImage>("TMACImage");
}

void TMACImage::Assign(const TGraphic* source)
{
    if (auto* other = dynamic_cast<const TMACImage*>(source)) {
        if (other != this)
            CopyRaster(*other);
        return;
    }
    TGraphic::Assign(source);
}

void TMACImage::LoadFromStream(QIODevice& stream)
{
    data_ = ReadRemaining(stream, kMac);
    if (data_.isNull())
        data_ = QByteArray("");  // an empty file is still a loaded one
    const auto* data = reinterpret_cast<const uint8_t*>(data_.constData());
    const size_t size = size_t(data_.size());

    size_t pos = 512;
    if (size >= 69 && std::memcmp(data + 65, "PNTG", 4) == 0) {
        if (size < 640)
            throw EInvalidGraphic(QStringLiteral("File is corrupted"));
        pos = 640;
    }
    CheckPixelLimit(kWidth, kHeight, kMac);
    Raster raster(kWidth, kHeight, 1);
    raster.Palette() = BlackWhitePalette();
    int rows = 0;
    while (rows < kHeight && pos <= size && UnpackRow(data, size, pos, raster.ScanLine(rows)))
        ++rows;
    // A file cut short keeps the rows it holds whole, as its height, and is marked damaged.
    SetStoredSize(kWidth, rows);
    SetBitmap(FirstRows(raster, rows));
    SetDamaged(rows < kHeight);
    Changed();
}

void TMACImage::SaveToStream(QIODevice& stream) const
{
    if (data_.isNull())
        throw EInvalidGraphicOperation(QStringLiteral("Data buffer is empty"));
    WriteAll(stream, data_);
}

const FormatDescriptor& MacFormat()
{
    static const FormatDescriptor format{TMACImage::StaticClass(), "MacPaint Picture", {{"MAC"}}};
    return format;
}

}  // namespace vantoric
