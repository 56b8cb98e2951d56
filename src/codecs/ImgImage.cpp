#include "codecs/ImgImage.h"

#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace vantoric {

namespace {

const QString kImg = QStringLiteral("IMG");
constexpr size_t kHeaderSize = 16;

struct DataEnded {};

// Reads the coded rows. Output is written only inside the row, but every byte is counted, so a row
// whose records overrun it is noticed.
class RowDecoder {
public:
    RowDecoder(const uint8_t* data, size_t size, size_t patternLength)
        : data_(data), size_(size), patternLength_(patternLength) {}

    // Decodes one row into row (rowSize bytes, stored inverted). Returns the number of bytes the
    // records produced and sets replication to the rows the record asks for (1 without one).
    // Throws DataEnded when the data ends inside the row.
    uint64_t Decode(uint8_t* row, size_t rowSize, int& replication)
    {
        replication = 1;
        uint64_t produced = 0;
        auto put = [&](const uint8_t* bytes, size_t n) {
            const size_t room = produced < rowSize ? size_t(rowSize - produced) : 0;
            for (size_t i = 0; i < std::min(n, room); ++i)
                row[produced + i] = uint8_t(~bytes[i]);
            produced += n;
        };
        auto fill = [&](uint8_t value, size_t n) {
            if (produced < rowSize)
                std::memset(row + produced, value, size_t(std::min<uint64_t>(n, rowSize - produced)));
            produced += n;
        };
        while (produced < rowSize) {
            const uint8_t b = Next();
            if (b == 0) {
                const uint8_t c = Next();
                if (c == 0) {
                    Next();  // normally 255
                    replication = Next();
                } else {
                    const uint8_t* pattern = Take(patternLength_);
                    for (int k = 0; k < c; ++k)
                        put(pattern, patternLength_);
                }
            } else if (b == 0x80) {
                const uint8_t n = Next();
                put(Take(n), n);
            } else if (b & 0x80) {
                fill(0x00, b & 0x7F);  // black
            } else {
                fill(0xFF, b);  // white
            }
        }
        return produced;
    }

private:
    uint8_t Next()
    {
        if (pos_ >= size_)
            throw DataEnded();
        return data_[pos_++];
    }
    const uint8_t* Take(size_t n)
    {
        if (size_ - pos_ < n)
            throw DataEnded();
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = kHeaderSize;
    size_t patternLength_;
};

}  // namespace

QString TImgImage::CorruptedMessage()
{
    return QStringLiteral("文件已经损坏");
}

const TGraphicClass& TImgImage::StaticClass()
{
    return MakeGraphicClass<TImgImage>("TImgImage");
}

void TImgImage::Assign(const TGraphic* source)
{
    if (auto* other = dynamic_cast<const TImgImage*>(source)) {
        if (other != this)
            CopyRaster(*other);
        return;
    }
    TGraphic::Assign(source);
}

void TImgImage::LoadFromStream(QIODevice& stream)
{
    data_ = ReadRemaining(stream, kImg);
    if (data_.isNull())
        data_ = QByteArray("");  // an empty file is still a loaded one
    const ByteView v(data_, kImg);
    static const uint8_t kMagic[6] = {0, 1, 0, 8, 0, 1};
    if (v.Size() < kHeaderSize || std::memcmp(v.Data(), kMagic, sizeof kMagic) != 0)
        throw EInvalidGraphic(CorruptedMessage());
    const size_t patternLength = v.U16BE(6);
    const int width = v.U16BE(12);
    const int height = v.U16BE(14);
    if (width == 0 || height == 0)
        throw EInvalidGraphic(CorruptedMessage());
    CheckPixelLimit(width, height, kImg);
    const size_t rowSize = (size_t(width) + 7) / 8;

    Raster raster(width, height, 1);
    raster.Palette() = BlackWhitePalette();
    RowDecoder decoder(v.Data(), v.Size(), patternLength);
    int i = 0;
    try {
        while (i < height) {
            int replication = 1;
            uint8_t* row = raster.ScanLine(i);
            if (decoder.Decode(row, rowSize, replication) != rowSize)
                break;
            // A count of 0 still shows the row once; copies stop at the last row.
            ++i;
            for (int k = 1; k < replication && i < height; ++k, ++i)
                std::memcpy(raster.ScanLine(i), row, rowSize);
        }
    } catch (const DataEnded&) {
        // A file cut short keeps the rows it holds whole, as its height, and is marked damaged.
        raster = FirstRows(raster, i);
    }
    SetStoredSize(width, raster.IsEmpty() ? 0 : raster.Height());
    SetDamaged(raster.IsEmpty() || raster.Height() < height);
    SetBitmap(std::move(raster));
    Changed();
}

void TImgImage::SaveToStream(QIODevice& stream) const
{
    if (data_.isNull())
        throw EInvalidGraphicOperation(QStringLiteral("Data buffer is empty"));
    WriteAll(stream, data_);
}

const FormatDescriptor& ImgFormat()
{
    static const FormatDescriptor format{TImgImage::StaticClass(), "GEM Paint", {{"IMG"}}};
    return format;
}

}  // namespace vantoric
