/*
 * Reads fixed-width fields from memory with bounds checks, reads streams block by block or whole,
 * and writes little-endian fields and whole buffers. ByteView checks each field through At and
 * Require, and a field outside the data ends in RaiseFormatError with the view's format name.
 * StreamBlocks keeps a read position pos_ and an end end_ into one buffer, and Get, Peek, Read and
 * Skip all refill that buffer through Fill. ReadRemaining and WriteAll work directly on the
 * device, and a failing device throws EFileError.
 */
#include "platform/Bytes.h"

#include "platform/Errors.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace vantoric {

void ByteView::Require(size_t offset, size_t count) const
{
    if (!Has(offset, count))
        Fail();
}

void ByteView::Fail() const
{
    RaiseFormatError(format_);
}

// A block size of 0 becomes 1, so the buffer is never empty and Get, Peek and Fill always have
// room to read into.
StreamBlocks::StreamBlocks(QIODevice& stream, size_t blockSize) : stream_(stream), buffer_(blockSize ? blockSize : 1) {}

bool StreamBlocks::Fill()
{
    const qint64 n = stream_.read(reinterpret_cast<char*>(buffer_.data()), qint64(buffer_.size()));
    if (n < 0)
        throw EFileError(QStringLiteral("Read error: %1").arg(stream_.errorString()));
    // pos_ and end_ are reset even when nothing is read, so at the end of the data pos_ == end_ ==
    // 0 and Get and Peek return -1.
    pos_ = 0;
    end_ = size_t(n);
    return n > 0;
}

size_t StreamBlocks::Read(uint8_t* dst, size_t n)
{
    // The buffered bytes go first. If they are not enough, pos_ ends equal to end_, so the buffer
    // is drained before any direct device read and stream order is kept.
    size_t done = std::min(n, end_ - pos_);
    std::memcpy(dst, buffer_.data() + pos_, done);
    pos_ += done;
    while (done < n) {
        // With a 64 KiB block, pos_ 10, end_ 100 and n 200000, 90 bytes come from the buffer and
        // the remaining 199910 are at least one block, so they are read straight into dst.
        if (n - done < buffer_.size()) {
            if (!Fill())
                break;
            const size_t part = std::min(n - done, end_);
            std::memcpy(dst + done, buffer_.data(), part);
            pos_ = part;
            done += part;
            continue;
        }
        // A large read goes straight to its destination.
        const qint64 got = stream_.read(reinterpret_cast<char*>(dst + done), qint64(n - done));
        if (got < 0)
            throw EFileError(QStringLiteral("Read error: %1").arg(stream_.errorString()));
        if (got == 0)
            break;
        done += size_t(got);
    }
    return done;
}

size_t StreamBlocks::Skip(size_t n)
{
    size_t done = std::min(n, end_ - pos_);
    pos_ += done;
    // Skipped bytes are still read through the buffer, not sought past, so this also works on
    // sequential devices.
    while (done < n && Fill()) {
        const size_t part = std::min(n - done, end_);
        pos_ = part;
        done += part;
    }
    return done;
}

qint64 StreamBlocks::KnownRemaining() const
{
    if (stream_.isSequential())
        return -1;
    // This is the device's unread bytes plus the buffered bytes not yet taken. For example, a
    // 1000-byte file read in one 512-byte block with pos_ 100 gives 1000 - 512 + 412 = 900.
    return stream_.size() - stream_.pos() + qint64(end_ - pos_);
}

QByteArray ReadRemaining(QIODevice& stream, const QString& formatName, qint64 maxBytes)
{
    // A device with a known size is checked against maxBytes before anything is read, and a short
    // read throws.
    if (!stream.isSequential()) {
        const qint64 remaining = stream.size() - stream.pos();
        if (remaining > maxBytes)
            RaiseFormatError(formatName);
        QByteArray data = stream.read(remaining);
        if (data.size() != remaining)
            throw EFileError(QStringLiteral("Read error: %1").arg(stream.errorString()));
        return data;
    }
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const qint64 n = stream.read(buffer, sizeof buffer);
        if (n < 0)
            throw EFileError(QStringLiteral("Read error: %1").arg(stream.errorString()));
        if (n == 0)
            break;
        // A sequential stream is checked before each append, so the limit is enforced without ever
        // holding more than maxBytes.
        if (data.size() + n > maxBytes)
            RaiseFormatError(formatName);
        data.append(buffer, n);
    }
    return data;
}

void PutU16LE(QByteArray& out, uint16_t v)
{
    // The low byte comes first: 0x1234 appends 0x34, then 0x12.
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void PutU32LE(QByteArray& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void RaiseWriteError(const QIODevice& stream)
{
    throw EFileError(QStringLiteral("Write error: %1").arg(stream.errorString()));
}

void WriteAll(QIODevice& stream, const QByteArray& data)
{
    if (stream.write(data) != data.size())
        RaiseWriteError(stream);
}

}  // namespace vantoric
