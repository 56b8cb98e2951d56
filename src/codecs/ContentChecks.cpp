/*
 * Decides by content which reader claims a stream, and tests the leading bytes of formats chosen
 * by extension. The Accepts functions read fixed offsets through Peek, which leaves the stream
 * position alone, and each also requires a minimum number of remaining bytes. The Has functions
 * work on a head buffer that is already read and check its length before reading. Both sets
 * assemble little- and big-endian integers byte by byte, so host byte order plays no part.
 */
#include "codecs/ContentChecks.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>

namespace vantoric {

namespace {

// Reads up to `count` bytes at the current position and restores the position. `remaining` is what
// the stream holds from the position on.
struct Peek {
    // The peeked bytes, which can be fewer than asked for when the stream is shorter.
    QByteArray bytes;
    qint64 remaining = 0;

    Peek(QIODevice& stream, qint64 count)
    {
        remaining = stream.size() - stream.pos();
        // peek reads without consuming, so the position is unchanged, and a short stream returns
        // fewer bytes, which Has then guards against.
        bytes = stream.peek(count);
    }
    // Checks that offset through offset+count lie inside the peeked bytes: Has(580, 32) needs at
    // least 612.
    bool Has(int offset, int count) const { return offset >= 0 && offset + count <= bytes.size(); }
    uint8_t U8(int o) const { return uint8_t(bytes[o]); }
    // Low byte first: the bytes 0x19 0x91 give 0x9119.
    uint16_t U16LE(int o) const { return uint16_t(U8(o) | U8(o + 1) << 8); }
    uint16_t U16BE(int o) const { return uint16_t(U8(o) << 8 | U8(o + 1)); }
};

}  // namespace

bool AcceptsRlaContent(QIODevice& stream)
{
    // The 740-byte header: window and active window (8 x int16), frame, storage type, three channel
    // counts, then the revision (int16) at offset 26; the channel name field (32 chars) at 580.
    const Peek p(stream, 612);
    // Streams of 740 bytes or fewer are refused, because the header alone takes that much.
    if (p.remaining <= 740 || !p.Has(580, 32))
        return false;
    if (p.U16BE(26) != 0xFFFE)
        return false;
    const QByteArray chan = p.bytes.mid(580, 32);
    // The channel name ends at its first NUL or fills all 32 chars, and is lowered, so "RGB"
    // passes too.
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
    // Accepts magic 474, 1 or 2 bytes per channel and 1 to 3 dimensions, and the stream must be
    // longer than 512 bytes.
    return p.U16BE(0) == 474 && (bpc == 1 || bpc == 2) && dimension >= 1 && dimension <= 3;
}

bool AcceptsPsdContent(QIODevice& stream)
{
    const Peek p(stream, 6);
    if (p.remaining <= 26 || !p.Has(0, 6))
        return false;
    // The signature is compared in upper case, so lower-case letters pass as well. The version at
    // offset 4 must be 1.
    return p.bytes.left(4).toUpper() == "8BPS" && p.U16BE(4) == 1;
}

bool AcceptsPortableMapContent(QIODevice& stream)
{
    const Peek p(stream, 2);
    if (p.remaining <= 10 || !p.Has(0, 2))
        return false;
    // Only P1 to P6 pass; a 'P' followed by any other character is refused.
    return p.bytes[0] == 'P' && p.bytes[1] >= '1' && p.bytes[1] <= '6';
}

bool AcceptsAutodeskContent(QIODevice& stream)
{
    // magic (uint16 LE) 0x9119, width, height, x, y (uint16), bits per pixel, compression (uint8)
    const Peek p(stream, 12);
    if (p.remaining <= 32 || !p.Has(0, 12))
        return false;
    // Needs magic 0x9119, 8 bits per pixel and compression 0.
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
    // The first 25 bytes are matched case-insensitively, and only major version 3 or later passes.
    return p.bytes.left(25).toLower() == QByteArray("paint shop pro image file") && p.U16LE(32) >= 3;
}

}  // namespace vantoric

namespace vantoric {

namespace {

uint16_t HeadU16LE(const QByteArray& h, int o)
{
    return uint16_t(uint8_t(h[o]) | uint8_t(h[o + 1]) << 8);
}

uint32_t HeadU32LE(const QByteArray& h, int o)
{
    // Two 16-bit halves, low half first, form the 32-bit value.
    return uint32_t(HeadU16LE(h, o)) | uint32_t(HeadU16LE(h, o + 2)) << 16;
}

bool IconDirectory(const QByteArray& h, uint16_t type)
{
    // Needs reserved word 0, the wanted type and at least one image.
    return h.size() >= 6 && HeadU16LE(h, 0) == 0 && HeadU16LE(h, 2) == type && HeadU16LE(h, 4) > 0;
}

bool Riff(const QByteArray& h, const char* form)
{
    // "RIFF" at 0 and the form type at 8. The chunk size between them is not checked.
    return h.size() >= 12 && h.startsWith("RIFF") && h.mid(8, 4) == form;
}

}  // namespace

bool HasBitmapSignature(const QByteArray& head)
{
    if (head.size() < 18 || !head.startsWith("BM"))
        return false;
    const uint32_t infoSize = HeadU32LE(head, 14);
    // The info header size must equal one of these exactly, or the check fails.
    for (const uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
        if (infoSize == known)
            return true;
    return false;
}

bool HasIconSignature(const QByteArray& head)
{
    return IconDirectory(head, 1);
}

bool HasCursorSignature(const QByteArray& head)
{
    return IconDirectory(head, 2);
}

bool HasMetafileSignature(const QByteArray& head)
{
    if (head.size() >= 4 && HeadU32LE(head, 0) == 0x9AC6CDD7u)
        return true;  // placeable
    // Enhanced metafiles: record type 1 at offset 0 and the signature at offset 40.
    if (head.size() >= 44 && HeadU32LE(head, 0) == 1 && HeadU32LE(head, 40) == 0x464D4520u)
        return true;  // enhanced, " EMF"
    // plain: type 1 or 2, header of 9 words, version 1.0 or 3.0
    return head.size() >= 6 && (HeadU16LE(head, 0) == 1 || HeadU16LE(head, 0) == 2) && HeadU16LE(head, 2) == 9 &&
           (HeadU16LE(head, 4) == 0x100 || HeadU16LE(head, 4) == 0x300);
}

bool HasJpegSignature(const QByteArray& head)
{
    return head.size() >= 3 && uint8_t(head[0]) == 0xFF && uint8_t(head[1]) == 0xD8 && uint8_t(head[2]) == 0xFF;
}

bool HasPngSignature(const QByteArray& head)
{
    return head.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8));
}

bool HasPcxSignature(const QByteArray& head)
{
    // head[0] must be 10 and head[2] must be 1, and 12 bytes are needed for the window fields.
    if (head.size() < 12 || head[0] != 10 || head[2] != 1)
        return false;
    const int version = uint8_t(head[1]);
    const int depth = uint8_t(head[3]);
    // Version 0 or 2 to 5, depth 1, 2, 4 or 8, and the field at 8 not below the one at 4, nor the
    // one at 10 below the one at 6.
    return (version == 0 || (version >= 2 && version <= 5)) && (depth == 1 || depth == 2 || depth == 4 || depth == 8) &&
           HeadU16LE(head, 8) >= HeadU16LE(head, 4) && HeadU16LE(head, 10) >= HeadU16LE(head, 6);
}

bool HasDcxSignature(const QByteArray& head)
{
    return head.size() >= 4 && HeadU32LE(head, 0) == 987654321u;
}

bool HasTiffSignature(const QByteArray& head)
{
    return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4));
}

bool HasGifSignature(const QByteArray& head)
{
    return head.startsWith("GIF87a") || head.startsWith("GIF89a");
}

bool HasSlideSignature(const QByteArray& head)
{
    return head.startsWith(QByteArray("AutoCAD Slide\r\n\x1a", 16));
}

bool HasEpsSignature(const QByteArray& head)
{
    return head.startsWith("%!PS-Adobe") || head.startsWith(QByteArray("\xC5\xD0\xD3\xC6", 4));
}

bool HasAniSignature(const QByteArray& head)
{
    return Riff(head, "ACON");
}

bool HasAviSignature(const QByteArray& head)
{
    return Riff(head, "AVI ");
}

bool HasCifSignature(const QByteArray& head)
{
    return head.startsWith("CPIX");
}

}  // namespace vantoric
