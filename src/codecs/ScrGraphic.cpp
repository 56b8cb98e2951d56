#include "codecs/ScrGraphic.h"

#include "graphics/FormatDescriptor.h"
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

const FormatDescriptor& ScrFormat()
{
    static const FormatDescriptor format{
        TScrGraphic::StaticClass(),
        "Word 5.x screen capture images",
        {{"SCR", "", false, true}},
        true,
        WriterInfo{"SCR", "Word 5.x screen capture images", 11, okNone, &CreateGraphic<TScrGraphic>},
    };
    return format;
}

}  // namespace vantoric
