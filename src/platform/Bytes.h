#pragma once
// Bounds-checked reading of little- and big-endian fields from a block of bytes. Every reader parses
// through this, so a field that lies past the data raises the reader's format error instead of
// reading outside it.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class QIODevice;

namespace vantoric {

class ByteView {
public:
    // formatName is the extension named in the format error ("BMP").
    ByteView(const uint8_t* data, size_t size, QString formatName)
        : data_(data), size_(size), format_(std::move(formatName)) {}
    ByteView(const QByteArray& bytes, QString formatName)
        : ByteView(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), std::move(formatName)) {}

    size_t Size() const { return size_; }
    const uint8_t* Data() const { return data_; }
    const QString& FormatName() const { return format_; }

    bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
    // Throws the format error unless [offset, offset + count) lies inside the data.
    void Require(size_t offset, size_t count) const;
    const uint8_t* At(size_t offset, size_t count) const { Require(offset, count); return data_ + offset; }
    ByteView Sub(size_t offset, size_t count) const { return ByteView(At(offset, count), count, format_); }

    uint8_t U8(size_t o) const { return *At(o, 1); }
    uint16_t U16LE(size_t o) const { const uint8_t* p = At(o, 2); return uint16_t(p[0] | p[1] << 8); }
    uint32_t U32LE(size_t o) const
    {
        const uint8_t* p = At(o, 4);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    int32_t I32LE(size_t o) const { return int32_t(U32LE(o)); }
    uint16_t U16BE(size_t o) const { const uint8_t* p = At(o, 2); return uint16_t(p[0] << 8 | p[1]); }
    uint32_t U32BE(size_t o) const
    {
        const uint8_t* p = At(o, 4);
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }

    [[noreturn]] void Fail() const;

private:
    const uint8_t* data_;
    size_t size_;
    QString format_;
};

// Reading a stream through a buffer of one block, for readers that parse a file byte by byte or copy its
// rows straight into a raster: the file is never held whole in memory. Large reads bypass the buffer
// and go from the device straight to their destination. A failing device throws EFileError.
class StreamBlocks {
public:
    explicit StreamBlocks(QIODevice& stream, size_t blockSize = 64 * 1024);

    // The next byte, or -1 at the end of the data.
    int Get() { return pos_ < end_ || Fill() ? buffer_[pos_++] : -1; }
    // The next byte without taking it, or -1 at the end of the data.
    int Peek() { return pos_ < end_ || Fill() ? buffer_[pos_] : -1; }
    // Copies up to n bytes to dst; fewer only where the data ends.
    size_t Read(uint8_t* dst, size_t n);
    // Passes over up to n bytes; fewer only where the data ends.
    size_t Skip(size_t n);
    // Bytes left from here to the end when the device knows its size (a file, a buffer), else -1.
    qint64 KnownRemaining() const;

private:
    bool Fill();

    QIODevice& stream_;
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
};

// Reads everything from the stream's position to its end. Throws EInvalidGraphic naming formatName
// when more than maxBytes remain (a guard against unbounded streams).
QByteArray ReadRemaining(QIODevice& stream, const QString& formatName, qint64 maxBytes = qint64(4) << 30);

// Little-endian writing into a QByteArray.
void PutU16LE(QByteArray& out, uint16_t v);
void PutU32LE(QByteArray& out, uint32_t v);
// Writes all of data or throws EFileError.
void WriteAll(QIODevice& stream, const QByteArray& data);
// Throws EFileError "Write error: ..." with the stream's reason, for a write it refused.
[[noreturn]] void RaiseWriteError(const QIODevice& stream);

}  // namespace vantoric
