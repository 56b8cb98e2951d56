/*
 * Loads Dr. Halo CUT pictures as 8-bit paletted rasters. LoadFromFile stores the path of a palette
 * file beside the picture in paletteFile_, runs the base class load, and clears the member on both
 * success and failure. LoadFromStream reads the palette from that path through ReadPalette when it
 * is set, and falls back to 256 greys otherwise. It then decodes rows with DecodeRow until the
 * height is reached or the data runs out. A short file keeps its whole rows, and a file with none
 * is rejected.
 */
#include "codecs/CutGraphic.h"

#include "codecs/ContentChecks.h"
#include "codecs/RasterPicture.h"
#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace vantoric {

namespace {

// The format name used in errors and byte views.
const QString kCut = QStringLiteral("CUT");
// Palette files are laid out in 512-byte blocks, and the palette read is bounded to 256 of them.
constexpr size_t kBlock = 512;

// The palette file of a picture: its name with the extension replaced by ".pal" (or ".PAL").
QString PaletteFileFor(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString base = info.path() + u'/' + info.completeBaseName();
    // The lowercase name is tried first, and the first one that exists as a file wins.
    for (const char* ext : {".pal", ".PAL"}) {
        const QString candidate = base + QLatin1String(ext);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

// Decodes one coded row into row (width bytes). False when the data ends before the row does;
// a row whose runs are all there but whose end mark is missing at the end of the data counts.
bool DecodeRow(const uint8_t* data, size_t size, size_t& pos, uint8_t* row, size_t width)
{
    // Each row begins with a 2-byte count that is skipped, not checked. pos never exceeds size, so
    // the subtraction cannot wrap.
    if (size - pos < 2)
        return false;
    pos += 2;  // the row's byte count
    size_t x = 0;
    for (;;) {
        // If the data ends after the row is full, the row counts even without its 0 end mark.
        if (pos >= size)
            return x >= width;
        const uint8_t c = data[pos++];
        if (c == 0)
            return true;
        // The low 7 bits give the count. With the high bit set the next byte repeats n times, so
        // 0x83 0x41 gives three 0x41. Otherwise n literal bytes follow, so 0x02 'a' 'b' copies two
        // bytes.
        const size_t n = c & 0x7F;
        if (c & 0x80) {
            if (pos >= size)
                return false;
            // Bytes past the width are consumed but not written. x keeps counting, so a row that
            // overran still reads as full.
            if (x < width)
                std::memset(row + x, data[pos], std::min(n, width - x));
            ++pos;
        } else {
            if (size - pos < n)
                return false;
            if (x < width)
                std::memcpy(row + x, data + pos, std::min(n, width - x));
            pos += n;
        }
        x += n;
    }
}

}  // namespace

const TGraphicClass& TCUTGraphic::StaticClass()
{
    // The class record holds the name, a factory, and AcceptsCutContent as the content check.
    static const TGraphicClass cls{QStringLiteral("TCUTGraphic"), [] { return std::unique_ptr<TGraphic>(new TCUTGraphic); },
                                   AcceptsCutContent};
    return cls;
}

std::vector<QRgb> TCUTGraphic::ReadPalette(const QByteArray& bytes)
{
    const ByteView v(bytes, kCut);
    if (!v.Has(12, 2))
        return {};
    // The field holds the colour count less one. For example, 15 gives 16 colours, and 65535 is
    // clamped to 256.
    const size_t count = std::min<size_t>(size_t(v.U16LE(12)) + 1, 256);
    std::vector<QRgb> palette;
    size_t offset = 40;
    for (size_t i = 0; i < count; ++i, offset += 6) {
        // An entry never crosses a block boundary. For example, offset 508 leaves only 4 bytes in
        // its block (508 > 506), so the entry moves to 512. Offset 506 fits exactly.
        if (offset % kBlock > kBlock - 6)
            offset += kBlock - offset % kBlock;
        if (!v.Has(offset, 6))
            break;
        // Only the low byte of each 16-bit little-endian component is used.
        palette.push_back(qRgb(v.U8(offset), v.U8(offset + 2), v.U8(offset + 4)));
    }
    return palette;
}

void TCUTGraphic::LoadFromFile(const QString& fileName)
{
    paletteFile_ = PaletteFileFor(fileName);
    try {
        TDibGraphic::LoadFromFile(fileName);
    } catch (...) {
        // The member is cleared on the error path too, so a later stream-only load gets no stale
        // palette.
        paletteFile_.clear();
        throw;
    }
    paletteFile_.clear();
}

void TCUTGraphic::LoadFromStream(QIODevice& stream)
{
    // The 6-byte header holds width and height; its last 2 bytes are not used here.
    const QByteArray header = stream.read(6);
    if (header.size() < 6)
        RaiseFormatError(kCut);
    const ByteView h(header, kCut);
    const int width = h.U16LE(0);
    const int height = h.U16LE(2);
    CheckPixelLimit(width, height, kCut);

    std::vector<QRgb> palette;
    if (!paletteFile_.isEmpty()) {
        QFile file(paletteFile_);
        if (file.open(QIODevice::ReadOnly))
            palette = ReadPalette(file.read(qint64(kBlock) * 256));
    }
    if (palette.empty())
        palette = GreyPalette(256);

    const QByteArray data = ReadRemaining(stream, kCut);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    Raster raster(width, height, 8);
    raster.Palette() = std::move(palette);
    Progress(ProgressStage::Starting, 0);
    size_t pos = 0;
    int rows = 0;
    // Decoding stops at the first incomplete row.
    while (rows < height && DecodeRow(bytes, size_t(data.size()), pos, raster.ScanLine(rows), size_t(width))) {
        // The 64-bit product avoids overflow. height is at least 1 here, because the loop only
        // runs while rows < height.
        Progress(ProgressStage::Running, int(int64_t(rows) * 100 / height));
        ++rows;
    }
    // There is no whole row to show.
    if (rows == 0)
        RaiseFormatError(kCut);
    // A file cut short keeps the rows it holds whole, as its height, and is marked damaged.
    SetRaster(rows < height ? FirstRows(raster, rows) : std::move(raster));
    SetDamaged(rows < height);
    Progress(ProgressStage::Ending, 100);
    Changed();
}

const FormatDescriptor& CutFormat()
{
    static const FormatDescriptor format{TCUTGraphic::StaticClass(), "Dr. Halo images", {{"CUT", "", true}}};
    return format;
}

}  // namespace vantoric
