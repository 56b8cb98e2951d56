/*
 * Loads, draws and saves Windows metafiles, and writes a bitmap out as an enhanced metafile.
 * TMetafile keeps the file's bytes together with the header parsed from them: loading reads the
 * whole stream, tells an enhanced file by its content, parses the header and only then replaces
 * the stored picture; drawing replays the records onto a QPainter scaled to the target rectangle;
 * saving writes the bytes back unchanged. TMetaFileGraphic encodes its bitmap as a three-record
 * EMF: a header, one StretchDIBits record carrying the bitmap, and the end-of-file record.
 */
#include "codecs/metafile/Metafile.h"

#include "codecs/metafile/MetafileRecords.h"
#include "graphics/FormatDescriptor.h"
#include "platform/Bitmap.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"

#include <QFileInfo>
#include <QIODevice>
#include <QPainter>

#include <cmath>

namespace vantoric {

namespace {

// These are the byte sizes of the three records written; the 108-byte header includes the
// micrometre fields ReadEmfHeader uses when present, and 80 is the StretchDIBits record before its
// bitmap.
constexpr int kEmfHeaderSize = 108;
constexpr int kStretchDibitsSize = 80;
constexpr int kEofSize = 20;
// The writer's reference device: 9600 pixels on 2540 millimetres, 96 dots per inch exactly.
constexpr int kDevicePixels = 9600;
constexpr int kDeviceMillimetres = 2540;

void PutI32(QByteArray& out, int32_t v)
{
    PutU32LE(out, uint32_t(v));
}

}  // namespace

const TGraphicClass& TMetafile::StaticClass()
{
    return MakeGraphicClass<TMetafile>("TMetafile");
}

// A null source clears the bytes and header but keeps the format name; a source of another class
// goes to AssignError.
void TMetafile::Assign(const TGraphic* source)
{
    if (!source) {
        data_.clear();
        header_ = {};
    } else if (auto* other = dynamic_cast<const TMetafile*>(source)) {
        data_ = other->data_;
        header_ = other->header_;
        formatName_ = other->formatName_;
    } else {
        AssignError(source);
    }
    Changed();
}

void TMetafile::Draw(QPainter& canvas, const QRect& rect) const
{
    if (Empty() || rect.isEmpty())
        return;
    const ByteView data(data_, formatName_);
    metafile::MetafileDc dc(&canvas);
    metafile::Play(data, header_, dc, QRectF(rect));
}

void TMetafile::LoadFromFile(const QString& fileName)
{
    // Only the extension .emf, in any case, names the file EMF before loading; LoadFromStream
    // still switches to EMF when the content is enhanced.
    formatName_ = QFileInfo(fileName).suffix().compare(QLatin1String("emf"), Qt::CaseInsensitive) == 0
                      ? QStringLiteral("EMF")
                      : QStringLiteral("WMF");
    TGraphic::LoadFromFile(fileName);
}

void TMetafile::LoadFromStream(QIODevice& stream)
{
    Progress(ProgressStage::Starting, 0);
    QByteArray data = ReadRemaining(stream, formatName_);
    const ByteView probe(data, formatName_);
    // Header parsing runs before data_ and header_ change, so a load that fails there leaves the
    // previous picture in place; the view is named EMF for enhanced content so that its errors
    // name that format.
    const bool enhanced = metafile::LooksEnhanced(probe);
    const ByteView view(data, enhanced ? QStringLiteral("EMF") : formatName_);
    metafile::Header header = metafile::ReadHeader(view);
    data_ = std::move(data);
    header_ = header;
    if (enhanced)
        formatName_ = QStringLiteral("EMF");
    Progress(ProgressStage::Ending, 100);
    Changed();
}

void TMetafile::SaveToStream(QIODevice& stream) const
{
    if (Empty())
        throw EInvalidGraphicOperation(QStringLiteral("There is no picture to save"));
    WriteAll(stream, data_);
}

const TGraphicClass& TMetaFileGraphic::StaticClass()
{
    return MakeGraphicClass<TMetaFileGraphic>("TMetaFileGraphic");
}

void TMetaFileGraphic::SaveToStream(QIODevice& stream) const
{
    WriteAll(stream, EncodeEmf());
}

QByteArray TMetaFileGraphic::EncodeEmf() const
{
    const Raster& raster = Bitmap();
    if (raster.IsEmpty())
        throw EInvalidGraphicOperation(QStringLiteral("There is no picture to save"));
    // The DIB is the bitmap file without its 14-byte file header.
    const QByteArray file = WriteBitmapFile(raster, XDpi(), YDpi());
    // The pixel offset is the little-endian 32-bit value at bytes 10 to 13 of the bitmap file
    // header. What lies between the 14-byte file header and that offset is the info header and
    // colour table, so an offset of 54 gives cbBmi 40.
    const uint32_t offBits = uint32_t(file[10] & 0xFF) | uint32_t(file[11] & 0xFF) << 8 |
                             uint32_t(file[12] & 0xFF) << 16 | uint32_t(file[13] & 0xFF) << 24;
    const qsizetype cbBmi = qsizetype(offBits) - 14;
    const qsizetype cbBits = file.size() - qsizetype(offBits);
    const qint64 total = qint64(kEmfHeaderSize) + kStretchDibitsSize + cbBmi + cbBits + kEofSize;
    if (total > qint64(UINT32_MAX))
        throw EInvalidGraphicOperation(QStringLiteral("The picture is too large for an enhanced metafile"));

    const int w = raster.Width(), h = raster.Height();
    // The frame in hundredths of a millimetre at 96 dots per inch.
    const int frameW = int(std::lround(w * 2540.0 / 96)), frameH = int(std::lround(h * 2540.0 / 96));

    QByteArray out;
    out.reserve(qsizetype(total));
    // The field order matches the offsets ReadEmfHeader reads: signature at 40, handle count at
    // 56, device pixels at 72, millimetres at 80 and micrometres at 100, ending at byte 108.
    PutU32LE(out, 1);  // EMR_HEADER
    PutU32LE(out, kEmfHeaderSize);
    PutI32(out, 0), PutI32(out, 0), PutI32(out, w - 1), PutI32(out, h - 1);  // bounds, inclusive
    PutI32(out, 0), PutI32(out, 0), PutI32(out, frameW), PutI32(out, frameH);
    PutU32LE(out, metafile::kEmfSignature);
    PutU32LE(out, 0x10000);          // version
    PutU32LE(out, uint32_t(total));  // bytes
    PutU32LE(out, 3);                // records
    PutU16LE(out, 1);                // handles: only the reserved one
    PutU16LE(out, 0);
    PutU32LE(out, 0), PutU32LE(out, 0);  // no description
    PutU32LE(out, 0);                    // palette entries
    PutI32(out, kDevicePixels), PutI32(out, kDevicePixels);
    PutI32(out, kDeviceMillimetres), PutI32(out, kDeviceMillimetres);
    PutU32LE(out, 0), PutU32LE(out, 0), PutU32LE(out, 0);  // no pixel format, no OpenGL
    PutI32(out, kDeviceMillimetres * 1000), PutI32(out, kDeviceMillimetres * 1000);

    // The bitmap header sits at record offset 80 with the pixels right after it, matching the
    // record-relative offsets DibBlit reads, with usage at 64, raster operation at 68 and
    // destination size at 72.
    PutU32LE(out, 81);  // EMR_STRETCHDIBITS
    PutU32LE(out, uint32_t(kStretchDibitsSize + cbBmi + cbBits));
    PutI32(out, 0), PutI32(out, 0), PutI32(out, w - 1), PutI32(out, h - 1);
    PutI32(out, 0), PutI32(out, 0);  // destination
    PutI32(out, 0), PutI32(out, 0), PutI32(out, w), PutI32(out, h);  // source
    PutU32LE(out, kStretchDibitsSize), PutU32LE(out, uint32_t(cbBmi));
    PutU32LE(out, uint32_t(kStretchDibitsSize + cbBmi)), PutU32LE(out, uint32_t(cbBits));
    PutU32LE(out, 0);           // DIB_RGB_COLORS
    PutU32LE(out, 0x00CC0020);  // SRCCOPY
    PutI32(out, w), PutI32(out, h);
    out.append(file.constData() + 14, cbBmi);
    out.append(file.constData() + offBits, cbBits);

    PutU32LE(out, 14);  // EMR_EOF
    PutU32LE(out, kEofSize);
    PutU32LE(out, 0), PutU32LE(out, 16);  // no palette; where it would start
    PutU32LE(out, kEofSize);
    return out;
}

const FormatDescriptor& MetafileFormat()
{
    static const FormatDescriptor format{
        TMetafile::StaticClass(),
        "Windows metafiles",
        {{"WMF"}, {"EMF", "Windows enhanced meta files"}},
        true,
        WriterInfo{"EMF", "Windows enhanced metafiles", 9, okNone, &CreateGraphic<TMetaFileGraphic>},
    };
    return format;
}

}  // namespace vantoric
