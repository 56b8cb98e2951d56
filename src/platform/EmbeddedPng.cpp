/*
 * Builds a filtered copy of a PNG and hands it to Qt's PNG reader. The copy holds the signature
 * and then each chunk whose type is in a fixed list. Chunks other than IDAT are dropped when their
 * declared length is over 16 MB. The walk stops after IEND, so bytes past it are never copied.
 */
#include "platform/EmbeddedPng.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace vantoric {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kMaxChunk = 16u << 20;

bool Kept(const uint8_t* type)
{
    static const char* const kTypes[] = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "sBIT"};
    return std::any_of(std::begin(kTypes), std::end(kTypes), [type](const char* t) { return std::memcmp(type, t, 4) == 0; });
}

}  // namespace

bool HasPngSignature(const uint8_t* data, size_t size)
{
    return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

QImage DecodeEmbeddedPng(const uint8_t* data, size_t size)
{
    if (!HasPngSignature(data, size))
        return {};
    QByteArray kept(reinterpret_cast<const char*>(data), sizeof kSignature);
    size_t pos = sizeof kSignature;
    while (pos < size) {
        if (size - pos < 12) {  // a chunk cut inside its length, type or CRC: the reader sees the cut
            kept.append(reinterpret_cast<const char*>(data + pos), qsizetype(size - pos));
            break;
        }
        const uint32_t length = uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 | uint32_t(data[pos + 2]) << 8 |
                                uint32_t(data[pos + 3]);
        const uint8_t* type = data + pos + 4;
        const bool imageData = std::memcmp(type, "IDAT", 4) == 0;
        // A chunk is 4 length bytes, 4 type bytes, its data and a 4-byte CRC, hence length + 12.
        // This is clamped to the bytes left: with 50 bytes remaining and a claimed length of 100,
        // whole is 50, so the cut chunk is copied as far as it goes and pos reaches size, ending
        // the loop.
        const size_t whole = std::min<size_t>(size - pos, size_t(length) + 12);
        if (Kept(type) && (imageData || length <= kMaxChunk))
            kept.append(reinterpret_cast<const char*>(data + pos), qsizetype(whole));
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        pos += whole;
    }
    return QImage::fromData(kept, "PNG");
}

}  // namespace vantoric
