#include "platform/Bytes.h"

#include "platform/Errors.h"

#include <QIODevice>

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

QByteArray ReadRemaining(QIODevice& stream, const QString& formatName, qint64 maxBytes)
{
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
        if (data.size() + n > maxBytes)
            RaiseFormatError(formatName);
        data.append(buffer, n);
    }
    return data;
}

void PutU16LE(QByteArray& out, uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void PutU32LE(QByteArray& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void WriteAll(QIODevice& stream, const QByteArray& data)
{
    if (stream.write(data) != data.size())
        throw EFileError(QStringLiteral("Write error: %1").arg(stream.errorString()));
}

}  // namespace vantoric
