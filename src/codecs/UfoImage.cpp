/*
 * Decodes UFO pictures by writing a standard JFIF head over the start of the data and handing the
 * result to the JPEG reader; saving is the JPEG graphic's own.
 */
#include "codecs/UfoImage.h"

#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"

#include <QBuffer>

#include <cstring>

namespace vantoric {

namespace {

// Start of image, the application segment marker, its length 16 and "JFIF".
constexpr char kJfifHead[10] = {char(0xFF), char(0xD8), char(0xFF), char(0xE0), 0x00, 0x10, 'J', 'F', 'I', 'F'};

}  // namespace

const TGraphicClass& TUFOImage::StaticClass()
{
    return MakeGraphicClass<TUFOImage>("TUFOImage");
}

void TUFOImage::LoadFromStream(QIODevice& stream)
{
    const QString ufo = QStringLiteral("UFO");
    QByteArray data = ReadRemaining(stream, ufo);
    if (data.size() < qsizetype(sizeof kJfifHead))
        RaiseFormatError(ufo);
    // The first ten bytes are overwritten whatever they held, so any data of ten bytes or more
    // reaches the JPEG decoder, which refuses other content with its own errors.
    std::memcpy(data.data(), kJfifHead, sizeof kJfifHead);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TJpegGraphic::LoadFromStream(buffer);
}

const FormatDescriptor& UfoFormat()
{
    static const FormatDescriptor format{TUFOImage::StaticClass(), "UFO Images", {{"UFO"}}};
    return format;
}

}  // namespace vantoric
