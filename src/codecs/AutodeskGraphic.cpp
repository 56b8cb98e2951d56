/*
 * Loads Autodesk Animator cels and pictures into an 8-bit raster. The content check gates the
 * stream, and the header gives width and height at offsets 2 and 4. The 768-byte palette after the
 * 32-byte header is widened from six to eight bits, and the rows that follow are copied
 * uncompressed, one scan line at a time. Progress is reported as Starting, Running and Ending, and
 * a short file is marked damaged rather than refused.
 */
#include "codecs/AutodeskGraphic.h"

#include "codecs/ContentChecks.h"
#include "graphics/FormatDescriptor.h"
#include "platform/Bytes.h"
#include "platform/Errors.h"
#include "platform/Limits.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace vantoric {

namespace {

const QString kAutodesk = QStringLiteral("Autodesk");
constexpr size_t kHeaderSize = 32;
constexpr size_t kPaletteSize = 768;

}  // namespace

const TGraphicClass& TAutodeskGraphic::StaticClass()
{
    static const TGraphicClass cls{QStringLiteral("TAutodeskGraphic"),
                                   [] { return std::unique_ptr<TGraphic>(new TAutodeskGraphic); }, AcceptsAutodeskContent};
    return cls;
}

void TAutodeskGraphic::LoadFromStream(QIODevice& stream)
{
    if (!AcceptsAutodeskContent(stream))
        RaiseFormatError(kAutodesk);
    const QByteArray data = ReadRemaining(stream, kAutodesk);
    const ByteView v(data, kAutodesk);
    const int width = v.U16LE(2);
    const int height = v.U16LE(4);
    CheckPixelLimit(width, height, kAutodesk);

    Raster raster(width, height, 8);
    std::vector<QRgb>& palette = raster.Palette();
    palette.assign(256, qRgb(0, 0, 0));
    // Six-bit levels become eight-bit ones by multiplying by 4, capped at 255: 63 becomes 252, and
    // an out-of-range 70 gives 255 rather than wrapping.
    auto level = [](uint8_t six) { return std::min(six * 4, 255); };
    // Only entries wholly present are read, so a file cut inside the palette leaves the remaining
    // entries black from the assign above.
    for (size_t i = 0; i < 256 && v.Has(kHeaderSize + i * 3, 3); ++i) {
        const uint8_t* p = v.Data() + kHeaderSize + i * 3;
        palette[i] = qRgb(level(p[0]), level(p[1]), level(p[2]));
    }

    Progress(ProgressStage::Starting, 0);
    const size_t w = size_t(width);
    size_t pos = kHeaderSize + kPaletteSize;
    for (int y = 0; y < height; ++y) {
        // Once pos passes the end of the data, no more bytes are copied, and a partial last row
        // copies only what remains.
        if (pos < v.Size()) {
            std::memcpy(raster.ScanLine(y), v.Data() + pos, std::min(w, v.Size() - pos));
            pos += w;
        }
        // Percentage of rows done, computed in 64 bits: with height 200, row 50 reports 25.
        Progress(ProgressStage::Running, int(int64_t(y) * 100 / height));
    }
    SetRaster(std::move(raster));
    // A file shorter than its rows shows the rows it has, the rest in index 0: a damaged one.
    SetDamaged(v.Size() < kHeaderSize + kPaletteSize + w * size_t(height));
    Progress(ProgressStage::Ending, 100);
    Changed();
}

const FormatDescriptor& AutodeskFormat()
{
    static const FormatDescriptor format{
        TAutodeskGraphic::StaticClass(), "Autodesk images", {{"CEL", "", true}, {"PIC", "", true}}};
    return format;
}

}  // namespace vantoric
