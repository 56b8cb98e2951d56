#include "codecs/ContentChecks.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>

namespace vantoric {

namespace {

// Reads up to `count` bytes at the current position and restores the position. `remaining` is what
// the stream holds from the position on.
struct Peek {
    QByteArray bytes;
    qint64 remaining = 0;

    Peek(QIODevice& stream, qint64 count)
    {
        remaining = stream.size() - stream.pos();
        bytes = stream.peek(count);
    }
    bool Has(int offset, int count) const { return offset >= 0 && offset + count <= bytes.size(); }
    uint8_t U8(int o) const { return uint8_t(bytes[o]); }
    uint16_t U16LE(int o) const { return uint16_t(U8(o) | U8(o + 1) << 8); }
    uint16_t U16BE(int o) const { return uint16_t(U8(o) << 8 | U8(o + 1)); }
};

}  // namespace

bool AcceptsRlaContent(QIODevice& stream)
{
    // The 740-byte header: window and active window (8 x int16), frame, storage type, three channel
    // counts, then the revision (int16) at offset 26; the channel name field (32 chars) at 580.
    const Peek p(stream, 612);
    if (p.remaining <= 740 || !p.Has(580, 32))
        return false;
    if (p.U16BE(26) != 0xFFFE)
        return false;
    const QByteArray chan = p.bytes.mid(580, 32);
    const QByteArray name = chan.left(chan.indexOf('\0') < 0 ? 32 : chan.indexOf('\0')).toLower();
    return name == "rgb" || name == "xyz";
}

bool AcceptsSgiContent(QIODevice& stream)
{
    // magic (int16 BE) 474, storage, bytes per channel, dimension (uint16 BE)
    const Peek p(stream, 6);
    if (p.remaining <= 512 || !p.Has(0, 6))
        return false;
    const int bpc = p.U8(3);
    const int dimension = p.U16BE(4);
    return p.U16BE(0) == 474 && (bpc == 1 || bpc == 2) && dimension >= 1 && dimension <= 3;
}

bool AcceptsPsdContent(QIODevice& stream)
{
    const Peek p(stream, 6);
    if (p.remaining <= 26 || !p.Has(0, 6))
        return false;
    return p.bytes.left(4).toUpper() == "8BPS" && p.U16BE(4) == 1;
}

bool AcceptsPortableMapContent(QIODevice& stream)
{
    const Peek p(stream, 2);
    if (p.remaining <= 10 || !p.Has(0, 2))
        return false;
    return p.bytes[0] == 'P' && p.bytes[1] >= '1' && p.bytes[1] <= '6';
}

bool AcceptsAutodeskContent(QIODevice& stream)
{
    // magic (uint16 LE) 0x9119, width, height, x, y (uint16), bits per pixel, compression (uint8)
    const Peek p(stream, 12);
    if (p.remaining <= 32 || !p.Has(0, 12))
        return false;
    return p.U16LE(0) == 0x9119 && p.U8(10) == 8 && p.U8(11) == 0;
}

bool AcceptsCutContent(QIODevice&)
{
    return false;
}

bool AcceptsPspContent(QIODevice& stream)
{
    // "Paint Shop Pro Image File\n\x1a" padded to 32 bytes, then major and minor version (uint16 LE)
    const Peek p(stream, 34);
    if (p.remaining <= 36 || !p.Has(0, 34))
        return false;
    return p.bytes.left(25).toLower() == QByteArray("paint shop pro image file") && p.U16LE(32) >= 3;
}

}  // namespace vantoric
