#include "codecs/ScrGraphic.h"

#include "platform/Bytes.h"
#include "platform/Errors.h"

#include <QIODevice>

namespace vantoric {

namespace {

constexpr char kScrMark = char(205);
constexpr char kPcxMark = char(10);

}  // namespace

const TGraphicClass& TScrGraphic::StaticClass()
{
    return MakeGraphicClass<TScrGraphic>("TScrGraphic");
}

void TScrGraphic::LoadFromStream(QIODevice& stream)
{
    const QString scr = QStringLiteral("SCR");
    if (!stream.isSequential())
        stream.seek(0);
    QByteArray data = ReadRemaining(stream, scr);
    if (data.isEmpty() || data[0] != kScrMark)
        RaiseFormatError(scr);
    data[0] = kPcxMark;
    DecodePcx(ByteView(data, QStringLiteral("PCX")));
}

void TScrGraphic::SaveToStream(QIODevice& stream) const
{
    QByteArray data = EncodePcx();
    data[0] = kScrMark;
    WriteAll(stream, data);
}

}  // namespace vantoric
