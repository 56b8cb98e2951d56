#include "convert/ConvertFmt.h"

#include "codecs/AniGraphic.h"
#include "codecs/BitmapGraphic.h"
#include "codecs/Formats.h"
#include "codecs/JpegGraphic.h"
#include "codecs/PpmGraphic.h"
#include "codecs/avi/AviGraphic.h"
#include "codecs/gif/GifImage.h"
#include "codecs/modern/FrameSequence.h"
#include "convert/AnimatedExport.h"
#include "codecs/cif/CifGraphic.h"
#include "convert/Writers.h"
#include "graphics/Drawing.h"
#include "graphics/Transforms.h"
#include "platform/Errors.h"
#include "platform/SaveFile.h"
#include "platform/Utils.h"

#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>

#include <cmath>

namespace vantoric {

namespace {

// The hourglass while a picture is written, restored on every path. Only where a window system runs,
// and only on its thread: the batch run saves from worker threads, where the cursor is not ours to touch.
class BusyCursor {
public:
    BusyCursor()
        : active_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
                  QThread::currentThread() == QCoreApplication::instance()->thread())
    {
        if (active_)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor()
    {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool active_;
};

// Removes a temporary file when it goes out of scope.
class TempFile {
public:
    explicit TempFile(QString name) : name_(std::move(name)) {}
    ~TempFile() { QFile::remove(name_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const QString& Name() const { return name_; }

private:
    QString name_;
};

// ".JPG" for "a.b.jpg"; compared exactly afterwards, so ".JPEG" is a different extension.
QString UpperExtension(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : u'.' + suffix.toUpper();
}

// Gives the writer the options of its format when Kind names that format.
void ApplyOptions(const WriterInfo& info, TGraphic& writer, const TPictureOption& o)
{
    if (info.applyOptions && o.Kind == info.optionKind)
        info.applyOptions(writer, o);
}

bool IsAnimation(const TGraphic& g)
{
    return g.Kind() >= TGraphicKind::GifAnimation;
}

// The rows that hand animations to the animation writers: every frame of a cursor or a clip saved
// as GIF; an animated GIF or cursor saved as AVI.
bool WantsAnimationWriter(const TGraphic& g, const QString& ext, bool allFrames)
{
    const TGraphicKind kind = g.Kind();
    if (allFrames && (kind == TGraphicKind::CursorAnimation || kind == TGraphicKind::Clip) && ext == QLatin1String(".GIF"))
        return true;
    if (ext == QLatin1String(".AVI"))
        return kind == TGraphicKind::GifAnimation || kind == TGraphicKind::CursorAnimation;
    return false;
}

// The animation writers, chosen by the picture's class and the target's extension.
bool SaveAnimation(const TGraphic& g, const QString& fileName, const QString& ext, const TPictureOption& o)
{
    if (const auto* cursor = dynamic_cast<const TAniGraphic*>(&g))
        return ext == QLatin1String(".GIF") ? AniToGif(*cursor, fileName, o) : AniToAvi(*cursor, fileName, o);
    if (const auto* clip = dynamic_cast<const TAVIGraphic*>(&g))
        return AviToGif(*clip, fileName, o);
    if (const auto* sequence = dynamic_cast<const TFrameSequence*>(&g))
        return SequenceToGif(*sequence, fileName, o);
    if (const auto* gif = dynamic_cast<const TGIFImage*>(&g))
        return GifToAvi(*gif, fileName, o);  // the frames as read (the source may be a container)
    throw EInvalidGraphicOperation(QStringLiteral("Object type not supported for operation"));
}

bool SaveContainer(const WriterInfo& info, const TGraphic& g, const QString& fileName, const TPictureOption& o,
                   const QString& sourceFileName)
{
    if (sourceFileName.isEmpty() || !QFileInfo(sourceFileName).isFile())
        return false;
    // Animations are embedded as a bitmap of the frame on show; anything else as its own file.
    std::unique_ptr<TempFile> frame;
    if (IsAnimation(g)) {
        frame = std::make_unique<TempFile>(MakeTempFileName(QStringLiteral("BMP"), QStringLiteral(".BMP")));
        const WriterInfo& bitmapInfo = RequireWriter(QStringLiteral("BMP"));
        const std::unique_ptr<TGraphic> bitmap = bitmapInfo.create();
        WriteWith(bitmapInfo, *bitmap, g, frame->Name());
    }
    const std::unique_ptr<TGraphic> writer = info.create();
    auto& cif = dynamic_cast<TCIFGraphic&>(*writer);  // the one writer that wraps a source file
    ApplyOptions(info, cif, o);
    cif.SetSourceFileName(frame ? frame->Name() : sourceFileName);
    cif.SaveToFile(fileName);
    return true;
}

}  // namespace

bool SaveGraphic(const TGraphic* graphic, const QString& fileName, const TPictureOption& options,
                 const QString& sourceFileName, QRgb backgroundColor, bool allFrames)
{
    if (!graphic)
        return false;
    BusyCursor busy;
    const TScopedBackgroundFill fill(*graphic, backgroundColor);
    const QString ext = UpperExtension(fileName);
    if (WantsAnimationWriter(*graphic, ext, allFrames))
        return SaveAnimation(*graphic, fileName, ext, options);
    const WriterInfo& info = RequireWriter(ext);
    if (info.wrapsSourceFile)
        return SaveContainer(info, *graphic, fileName, options, sourceFileName);
    std::unique_ptr<TGraphic> writer = info.create();
    ApplyOptions(info, *writer, options);
    WriteWith(info, *writer, *graphic, fileName);
    return true;
}

bool ConvertStreaming(const QString& source, const QString& target, const TPictureOption& options, bool* damaged)
{
    const QString ext = UpperExtension(target);
    const FormatDescriptor* format = FormatOfExtension(QFileInfo(source).suffix());
    if (ext != QLatin1String(".JPG") || !format || &format->readerClass != &TPPMGraphic::StaticClass())
        return false;
    // Anything wrong with the file is left to the whole load, which reports it as it always has.
    QFile file(source);
    std::unique_ptr<TPortableMapRows> rows;
    try {
        if (file.open(QIODevice::ReadOnly))
            rows = TPortableMapRows::Open(file);
    } catch (const Error&) {
    }
    if (!rows)
        return false;
    const WriterInfo& info = RequireWriter(ext);
    const std::unique_ptr<TGraphic> writer = info.create();
    ApplyOptions(info, *writer, options);
    const auto& settings = dynamic_cast<const TJpegGraphic&>(*writer);

    const int width = rows->Width(), height = rows->Height();
    const size_t rowBytes = size_t(width) * (rows->Grey() ? 1 : 3);
    constexpr int kBand = 16;
    std::vector<uint8_t> band(rowBytes * kBand);
    std::vector<uint8_t*> pointers(kBand);
    for (int i = 0; i < kBand; ++i)
        pointers[size_t(i)] = band.data() + size_t(i) * rowBytes;
    bool ended = false;
    WriteFileReplacing(target, [&](QIODevice& out) {
        TJpegRowWriter jpeg(out, width, height, rows->Grey() ? TJpegRowWriter::Samples::Grey : TJpegRowWriter::Samples::Rgb,
                            settings);
        for (int y = 0; y < height; y += kBand) {
            const int count = std::min(kBand, height - y);
            ended = rows->Read(pointers.data(), count) < count || ended;
            jpeg.Write(pointers.data(), count);
        }
        jpeg.Finish();
    });
    *damaged = ended;
    return true;
}

bool SaveThumbnail(const TGraphic* graphic, const QString& fileName, const TPictureOption& options,
                   QRgb backgroundColor, int resizeFlags, QSize& size)
{
    if (!graphic)
        return false;
    BusyCursor busy;
    const TScopedBackgroundFill fill(*graphic, backgroundColor);
    const QString ext = UpperExtension(fileName);
    if (ext != QLatin1String(".JPG") && ext != QLatin1String(".GIF"))
        throw EInvalidGraphic(QStringLiteral("Unknown extension type"));
    const int filter = resizeFlags & 15;
    if (filter > int(TResizeFilter::Mitchell))
        throw EInvalidGraphicOperation(QStringLiteral("Invalid resize filter %1").arg(filter));
    TBitmapGraphic raster;
    raster.Assign(graphic);

    if (resizeFlags & kThumbnailKeepAspect) {
        const float ratio = std::max(float(raster.Height()) / float(size.height()),
                                     float(raster.Width()) / float(size.width()));
        size = QSize(int(std::floor(float(raster.Width()) / ratio)), int(std::floor(float(raster.Height()) / ratio)));
    }
    TResizeTransform resize(size.width(), size.height(), filter != 0,
                            filter != 0 ? TResizeFilter(filter) : TResizeFilter::Triangle);
    resize.Apply(raster);

    // A GIF thumbnail of a true-colour picture is reduced to 256 colours first.
    if (ext == QLatin1String(".GIF") && raster.PixelFormat() == pfTrueColor)
        TImageFormatTransform(pfColor256).Apply(raster);
    const WriterInfo& info = RequireWriter(ext);
    std::unique_ptr<TGraphic> writer = info.create();
    ApplyOptions(info, *writer, options);
    WriteWith(info, *writer, raster, fileName);
    return true;
}

}  // namespace vantoric
