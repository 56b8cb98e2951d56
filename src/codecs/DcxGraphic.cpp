#include "codecs/DcxGraphic.h"

#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"

#include <QIODevice>

namespace vantoric {

namespace {

const QString kDcx = QStringLiteral("DCX");

[[noreturn]] void HeaderError()
{
    throw EInvalidGraphic(QStringLiteral("The DCX file header is not valid"));
}

// The non-zero page offsets of the table, which ends at a 0 entry, at the end of the data or after
// kMaxPages entries.
std::vector<uint32_t> PageOffsets(const ByteView& v)
{
    if (!v.Has(0, 4) || v.U32LE(0) != TDcxGraphic::kMagic)
        HeaderError();
    std::vector<uint32_t> offsets;
    for (size_t at = 4; offsets.size() < size_t(TDcxGraphic::kMaxPages) && v.Has(at, 4); at += 4) {
        const uint32_t offset = v.U32LE(at);
        if (offset == 0)
            break;
        offsets.push_back(offset);
    }
    return offsets;
}

}  // namespace

const TGraphicClass& TDcxGraphic::StaticClass()
{
    return MakeGraphicClass<TDcxGraphic>("TDcxGraphic");
}

int TDcxGraphic::CountPages(QIODevice& stream)
{
    const qint64 start = stream.pos();
    // The table is all that is needed: the number and at most 1024 entries.
    const QByteArray head = stream.read(4 + 4 * (kMaxPages + 1));
    stream.seek(start);
    return int(PageOffsets(ByteView(head, kDcx)).size());
}

void TDcxGraphic::LoadFromStream(QIODevice& stream)
{
    const QByteArray data = ReadRemaining(stream, kDcx);
    const ByteView v(data, kDcx);
    const std::vector<uint32_t> offsets = PageOffsets(v);
    const int page = PageNumber();
    if (page < 1 || size_t(page) > offsets.size())
        HeaderError();
    const size_t begin = offsets[size_t(page) - 1];
    const size_t end = size_t(page) < offsets.size() ? offsets[size_t(page)] : v.Size();
    if (begin > v.Size() || end > v.Size() || end < begin)
        HeaderError();
    pageCount_ = int(offsets.size());  // before the change notification that decoding sends
    DecodePcx(v.Sub(begin, end - begin));
}

void TDcxGraphic::SaveToStream(QIODevice& stream) const
{
    const QByteArray pcx = EncodePcx();
    QByteArray out;
    out.reserve(qsizetype(kFirstPageOffset) + pcx.size());
    PutU32LE(out, kMagic);
    PutU32LE(out, kFirstPageOffset);
    out.append(QByteArray(4 * 1023, '\0'));  // 1022 unused entries and the terminating 0
    out.append(pcx);
    WriteAll(stream, out);
}

const FormatDescriptor& DcxFormat()
{
    static const FormatDescriptor format{TDcxGraphic::StaticClass(), "Multi-Paged PCX", {{"DCX"}}};
    return format;
}

}  // namespace vantoric
