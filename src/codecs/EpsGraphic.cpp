/*
 * Reads a DOS binary EPS file by checking its 30-byte header, then passing the embedded TIFF
 * preview to the inherited TIFF loader through an in-memory buffer positioned at the header's
 * offset.
 */
#include "codecs/EpsGraphic.h"

#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"

#include <QBuffer>

#include <algorithm>

namespace vantoric {

namespace {

const QString kEps = QStringLiteral("EPS");
constexpr size_t kHeaderSize = 30;
constexpr size_t kTiffOffsetField = 20;

}  // namespace

const TGraphicClass& TEPSGraphic::StaticClass()
{
    return MakeGraphicClass<TEPSGraphic>("TEPSGraphic");
}

void TEPSGraphic::LoadFromStream(QIODevice& stream)
{
    QByteArray data = ReadRemaining(stream, kEps);
    const ByteView v(data, kEps);
    v.Require(0, kHeaderSize);
    // A little-endian read of the bytes C5 D0 D3 C6.
    if (v.U32LE(0) != 0xC6D3D0C5u)
        v.Fail();
    // An offset past the end leaves the TIFF reader nothing, and it fails with its own error.
    const qint64 offset = std::min<qint64>(v.U32LE(kTiffOffsetField), data.size());

    // The buffer spans the data from the header's start, so the offset counts from there. QBuffer
    // needs the data to be non-const.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(offset);
    TTiffGraphic::LoadFromStream(buffer);
}

const FormatDescriptor& EpsFormat()
{
    static const FormatDescriptor format{TEPSGraphic::StaticClass(), "Encapsulated Postscript", {{"EPS"}}};
    return format;
}

}  // namespace vantoric
