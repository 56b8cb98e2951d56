#pragma once
// RIFF files (animated cursors, AVI clips) built chunk by chunk for the tests.

#include "platform/Bytes.h"

#include <QByteArray>

#include <cstdint>
#include <initializer_list>

namespace vantoric::test {

inline QByteArray U32s(std::initializer_list<uint32_t> values)
{
    QByteArray out;
    for (uint32_t v : values)
        PutU32LE(out, v);
    return out;
}

// A chunk, padded to an even size as RIFF asks (unless pad is false, as some damaged files are).
inline QByteArray Chunk(const char* tag, const QByteArray& body, bool pad = true)
{
    QByteArray out(tag, 4);
    PutU32LE(out, uint32_t(body.size()));
    out += body;
    if (pad && (body.size() & 1))
        out.append('\0');
    return out;
}

inline QByteArray List(const char* type, const QByteArray& content)
{
    return Chunk("LIST", QByteArray(type, 4) + content);
}

}  // namespace vantoric::test
