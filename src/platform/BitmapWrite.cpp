#include "platform/Bitmap.h"

#include "platform/Bytes.h"
#include "platform/Errors.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantoric {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRgb = 0;

}  // namespace

// Headers and colour table of the bitmap file of a raster; the rows follow, bottom-up.
static QByteArray BitmapFileHeaders(const Raster& raster, int xDpi, int yDpi)
{
    const int bits = raster.BitCount();
    size_t colours = 0;
    if (bits <= 8) {
        colours = std::min(raster.Palette().size(), size_t(1) << bits);
        if (colours == 0)
            colours = size_t(1) << bits;  // no palette: entries read as black
    }
    const size_t imageSize = raster.Stride() * size_t(raster.Height());
    const size_t offBits = kFileHeaderSize + kInfoHeaderSize + colours * 4;
    auto perMetre = [](int dpi) { return dpi > 0 ? uint32_t(std::lround(dpi / 0.0254)) : 0u; };

    QByteArray out;
    out.reserve(qsizetype(offBits));
    out.append("BM", 2);
    PutU32LE(out, uint32_t(offBits + imageSize));
    PutU32LE(out, 0);
    PutU32LE(out, uint32_t(offBits));
    PutU32LE(out, kInfoHeaderSize);
    PutU32LE(out, uint32_t(raster.Width()));
    PutU32LE(out, uint32_t(raster.Height()));
    PutU16LE(out, 1);
    PutU16LE(out, uint16_t(bits));
    PutU32LE(out, kBiRgb);
    PutU32LE(out, uint32_t(imageSize));
    PutU32LE(out, perMetre(xDpi));
    PutU32LE(out, perMetre(yDpi));
    PutU32LE(out, uint32_t(colours == (size_t(1) << bits) ? 0 : colours));  // biClrUsed
    PutU32LE(out, 0);
    for (size_t i = 0; i < colours; ++i) {
        const QRgb c = i < raster.Palette().size() ? raster.Palette()[i] : qRgb(0, 0, 0);
        const char entry[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
        out.append(entry, 4);
    }
    return out;
}

QByteArray WriteBitmapFile(const Raster& raster, int xDpi, int yDpi)
{
    if (raster.IsEmpty())
        return {};
    QByteArray out = BitmapFileHeaders(raster, xDpi, yDpi);
    out.reserve(out.size() + qsizetype(raster.Stride() * size_t(raster.Height())));
    for (int y = raster.Height() - 1; y >= 0; --y)
        out.append(reinterpret_cast<const char*>(raster.ScanLine(y)), qsizetype(raster.Stride()));
    return out;
}

void WriteBitmapFile(QIODevice& stream, const Raster& raster, int xDpi, int yDpi)
{
    if (raster.IsEmpty())
        return;
    WriteAll(stream, BitmapFileHeaders(raster, xDpi, yDpi));
    // Rows go out in blocks of about a megabyte, so a large picture needs no second copy in memory.
    const size_t stride = raster.Stride();
    const int rowsPerBlock = int(std::max<size_t>(1, (size_t(1) << 20) / stride));
    // One block, filled again for every group of rows: fresh memory for each would be faulted in anew.
    std::vector<char> block(stride * size_t(rowsPerBlock));
    for (int y = raster.Height() - 1; y >= 0;) {
        size_t used = 0;
        for (int n = 0; n < rowsPerBlock && y >= 0; ++n, --y, used += stride)
            std::memcpy(block.data() + used, raster.ScanLine(y), stride);
        if (stream.write(block.data(), qint64(used)) != qint64(used))
            RaiseWriteError(stream);
    }
}

}  // namespace vantoric
