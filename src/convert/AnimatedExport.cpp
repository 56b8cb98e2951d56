#include "convert/AnimatedExport.h"

#include "codecs/AniGraphic.h"
#include "codecs/avi/AviGraphic.h"
#include "codecs/avi/AviWriter.h"
#include "codecs/gif/GifImage.h"
#include "codecs/modern/FrameSequence.h"
#include "graphics/ColorReduction.h"
#include "graphics/Services.h"
#include "platform/Errors.h"
#include "platform/Raster.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QPainter>
#include <QSaveFile>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace vantoric {

namespace {

[[noreturn]] void Fail(const char* text)
{
    throw EInvalidGraphicOperation(QString::fromLatin1(text));
}

// Lets the window repaint between frames of a long export; input waits, so nothing can replace the
// picture being written.
void KeepResponsive()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The GIF encoder settings of the save options.
void ApplyGifOptions(TGIFImage& gif, const TPictureOption& o)
{
    gif.SetCompression(o.GifCompression);
    gif.SetColorReduction(o.GifColorReduction);
    gif.SetDitherMode(o.GifDitherMode);
    gif.SetReductionBits(o.GifReductionBits);  // "Invalid Bits Per Pixel value" outside 3 to 8
}

Raster RasterFromImage(const QImage& image)
{
    if (image.format() != QImage::Format_Indexed8)
        return Raster::FromImage(image);
    Raster raster(image.width(), image.height(), 8);
    const QList<QRgb> table = image.colorTable();
    raster.Palette().assign(table.begin(), table.end());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(raster.ScanLine(y), image.constScanLine(y), size_t(image.width()));
    return raster;
}

// The cursor's current frame drawn onto white at its own size.
QImage CursorFrame(const TAniGraphic& cursor)
{
    QImage frame(cursor.Width(), cursor.Height(), QImage::Format_RGB32);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    cursor.Draw(painter, frame.rect());
    return frame;
}

// A still copy of the cursor whose frames can be stepped through without touching the original.
std::unique_ptr<TAniGraphic> StillCopy(const TAniGraphic& cursor)
{
    auto copy = std::make_unique<TAniGraphic>();
    copy->Assign(&cursor);
    copy->SetAnimated(false);
    copy->SetTransparent(false);
    if (copy->Empty() || copy->Width() <= 0 || copy->Height() <= 0)
        Fail("Failed to retrieve bitmap info");
    return copy;
}

// The encoder of a compressed stream: the one the options name, else the person's choice.
QString AviCodec(const TPictureOption& o)
{
    if (!o.AviCompress)
        return {};
    QString codec = o.AviCodec;
    if (codec.isEmpty() && !ViewerServices().ChooseAviCodec(codec))
        Fail("Failed to retrieve the save options for AVI stream");
    return codec;
}

// Writes count frames, made one at a time by frame(i), into fileName as one AVI video stream; the
// file appears only when all went well.
void WriteAvi(const QString& fileName, const TAviStreamHeader& header, const QString& codec, int count,
              const std::function<QImage(int)>& frame, int bitCount)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        Fail("Failed to create AVI file");
    TAviWriter writer(file, header, codec);
    for (int i = 0; i < count; ++i) {
        KeepResponsive();
        const QImage image = frame(i);
        if (i == 0)
            writer.SetFormat(DibHeader(image, bitCount));
        writer.WriteFrame(DibPixels(image, bitCount));
    }
    writer.Finish();
    if (!file.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}

// One colour table for frames of up to 256 colours in all, the colours in order of first appearance,
// and each colour's index in it; both empty when the frames have more.
struct SharedColors {
    QList<QRgb> table;
    QHash<QRgb, int> index;
};

SharedColors SharedColorTable(int count, const std::function<QImage(int)>& frame)
{
    SharedColors colours;
    for (int i = 0; i < count; ++i) {
        const QImage image = frame(i);
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = line[x] | 0xFF000000u;
                if (colours.index.contains(c))
                    continue;
                if (colours.table.size() == 256)
                    return {};
                colours.index.insert(c, int(colours.table.size()));
                colours.table.push_back(c);
            }
        }
    }
    return colours;
}

// A true-colour frame as 8 bits: exactly through the shared table when there is one, else dithered
// onto the 256-colour halftone palette, which every frame then shares.
QImage IndexedFrame(const QImage& frame, const SharedColors& colours)
{
    if (colours.table.isEmpty()) {
        Raster reduced = ReduceToPalette(Raster::FromImage(frame), 2, 1);
        return reduced.Image().copy();
    }
    QImage out(frame.size(), QImage::Format_Indexed8);
    out.setColorTable(colours.table);
    for (int y = 0; y < frame.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        uchar* target = out.scanLine(y);
        for (int x = 0; x < frame.width(); ++x)
            target[x] = uchar(colours.index.value(line[x] | 0xFF000000u));
    }
    return out;
}

}  // namespace

int AddGifFrame(TGIFImage& gif, const Raster& frame, bool transparent, int delay)
{
    const int i = gif.Add(frame);
    TGIFFrame& f = gif.Frame(i);
    if (i == 0) {
        auto loop = std::make_unique<TGIFAppExtNSLoop>();
        loop->loops = 0;
        f.extensions.push_back(std::move(loop));
    }
    TGIFGraphicControlExtension& control = f.EnsureGraphicControl();
    control.delay = delay;
    if (transparent) {
        control.transparent = true;
        control.transparentIndex = f.Pixel(0, f.height - 1);
    }
    return i;
}

bool AviToGif(const TAVIGraphic& clip, const QString& fileName, const TPictureOption& options)
{
    if (!clip.Loaded())
        Fail("Failed to start AVI stream");
    const int delay = int(clip.FramePeriod() / 10);
    TGIFImage gif;
    ApplyGifOptions(gif, options);
    for (int n = 0; n < clip.FrameCount(); ++n) {
        KeepResponsive();
        const QImage frame = clip.Frame(n);
        if (frame.isNull())
            Fail("Failed to decompress AVI frame");
        AddGifFrame(gif, RasterFromImage(frame), n > 0 && options.GifTransparent, delay);
    }
    gif.Optimize(TGIFImage::ooCrop | TGIFImage::ooMerge | TGIFImage::ooCleanup | TGIFImage::ooColorMap);
    if (options.GifOptimizePalette)
        gif.OptimizePalette();
    gif.SaveToFile(fileName);
    return true;
}

bool SequenceToGif(const TFrameSequence& sequence, const QString& fileName, const TPictureOption& options)
{
    TGIFImage gif;
    ApplyGifOptions(gif, options);
    for (int n = 0; n < sequence.FrameCount(); ++n) {
        KeepResponsive();
        const TSequenceFrame& frame = sequence.Frame(n);
        Raster raster = frame.raster;
        if (!frame.alpha.empty()) {
            const int width = raster.Width();
            for (int y = 0; y < raster.Height(); ++y) {
                uint8_t* p = raster.ScanLine(y);
                const uint8_t* a = frame.alpha.data() + size_t(y) * size_t(width);
                for (int x = 0; x < width * 3; ++x)
                    p[x] = uint8_t((p[x] * a[x / 3] + 255 * (255 - a[x / 3]) + 127) / 255);
            }
        }
        AddGifFrame(gif, raster, n > 0 && options.GifTransparent, sequence.FrameDelay(n) / 10);
    }
    gif.Optimize(TGIFImage::ooCrop | TGIFImage::ooMerge | TGIFImage::ooCleanup | TGIFImage::ooColorMap);
    if (options.GifOptimizePalette)
        gif.OptimizePalette();
    gif.SaveToFile(fileName);
    return true;
}

bool AniToGif(const TAniGraphic& cursor, const QString& fileName, const TPictureOption& options)
{
    const std::unique_ptr<TAniGraphic> copy = StillCopy(cursor);
    TGIFImage gif;
    ApplyGifOptions(gif, options);
    for (int i = 0; i < copy->FrameCount(); ++i) {
        copy->SetFrameIndex(i);
        AddGifFrame(gif, Raster::FromImage(CursorFrame(*copy)), i > 0 && options.GifTransparent);
    }
    if (options.GifOptimizePalette)
        gif.OptimizePalette();
    gif.Optimize(TGIFImage::ooCrop | TGIFImage::ooMerge);
    gif.SaveToFile(fileName);
    return true;
}

bool GifToAvi(const QString& sourceFileName, const QString& fileName, const TPictureOption& options)
{
    TGIFImage gif;
    gif.LoadFromFile(sourceFileName);
    return GifToAvi(gif, fileName, options);
}

bool GifToAvi(const TGIFImage& gif, const QString& fileName, const TPictureOption& options)
{
    if (gif.Empty() || gif.Width() <= 0 || gif.Height() <= 0)
        Fail("Failed to retrieve bitmap info");
    const QString codec = AviCodec(options);

    // The clip's rate: the delay of the latest frame with a control extension, walked until a frame
    // with its own colour table has been seen and a delay found.
    bool ownTableSeen = false;
    int delay = 0;
    for (int i = 0; i < gif.FrameCount(); ++i) {
        const TGIFFrame& f = gif.Frame(i);
        ownTableSeen = ownTableSeen || !f.localColorTable.empty();
        if (const TGIFGraphicControlExtension* control = f.GraphicControl())
            delay = control->delay;
        if (ownTableSeen && delay != 0)
            break;
    }

    // Each frame as it is shown, on the GIF's background colour (black without a global table).
    const GifColorTable& global = gif.GlobalColorTable();
    const QRgb background = size_t(gif.BackgroundIndex()) < global.size() ? global[size_t(gif.BackgroundIndex())]
                                                                           : qRgb(0, 0, 0);
    std::vector<int> visible;
    for (int i = 0; i < gif.FrameCount(); ++i)
        if (!gif.Frame(i).Empty())
            visible.push_back(i);
    if (visible.empty())
        Fail("Failed to retrieve bitmap info");
    const auto shown = [&](int k) {
        QImage frame(gif.Width(), gif.Height(), QImage::Format_RGB32);
        frame.fill(background | 0xFF000000u);
        QPainter painter(&frame);
        painter.drawImage(0, 0, gif.ComposedFrame(visible[size_t(k)]));
        return frame;
    };
    const int count = int(visible.size());
    // Composed twice (once to gather the colours, once to write) rather than all kept in memory.
    const SharedColors colours = SharedColorTable(count, shown);

    TAviStreamHeader header;
    header.scale = uint32_t(delay != 0 ? delay : 1);
    header.rate = 100;
    header.suggestedBufferSize = uint32_t(Raster::StrideFor(gif.Width(), 8) * size_t(gif.Height()));
    header.frame = QRect(0, 0, gif.Width(), gif.Height());
    WriteAvi(fileName, header, codec, count, [&](int k) { return IndexedFrame(shown(k), colours); }, 8);
    return true;
}

bool AniToAvi(const TAniGraphic& cursor, const QString& fileName, const TPictureOption& options)
{
    const std::unique_ptr<TAniGraphic> copy = StillCopy(cursor);
    const QString codec = AviCodec(options);
    if (copy->FrameCount() <= 0)
        Fail("Failed to retrieve bitmap info");
    TAviStreamHeader header;
    header.scale = 1;
    header.rate = 10;
    header.suggestedBufferSize = uint32_t(Raster::StrideFor(copy->Width(), 24) * size_t(copy->Height()));
    header.frame = QRect(0, 0, copy->Width(), copy->Height());
    const auto frame = [&](int i) {
        copy->SetFrameIndex(i);
        return CursorFrame(*copy);
    };
    WriteAvi(fileName, header, codec, copy->FrameCount(), frame, 24);
    return true;
}

}  // namespace vantoric
