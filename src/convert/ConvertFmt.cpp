#include "convert/ConvertFmt.h"

#include "codecs/BitmapGraphic.h"
#include "codecs/cif/CifGraphic.h"
#include "codecs/gif/GifImage.h"
#include "codecs/IconGraphic.h"
#include "codecs/JpegGraphic.h"
#include "codecs/PngGraphic.h"
#include "codecs/TiffGraphic.h"
#include "convert/Writers.h"
#include "graphics/Transforms.h"
#include "platform/Errors.h"
#include "platform/Utils.h"

#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>

#include <cmath>

namespace vantoric {

namespace {

// The hourglass while a picture is written, restored on every path. Only where a window system runs.
class BusyCursor {
public:
    BusyCursor() : active_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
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

void ApplyGifOptions(TGIFImage& gif, const TPictureOption& o)
{
    gif.SetCompression(o.GifCompression);
    gif.SetDitherMode(o.GifDitherMode);
    gif.SetColorReduction(o.GifColorReduction);
    gif.SetReductionBits(o.GifReductionBits);
}

// Gives the writer the options of its format when Kind names that format.
void ApplyOptions(TGraphic& writer, const TPictureOption& o)
{
    if (auto* jpeg = dynamic_cast<TJpegGraphic*>(&writer)) {
        if (o.Kind == okJpeg) {
            jpeg->SetQuality(o.JpegQuality);
            jpeg->SetProgressive(o.JpegProgressive);
            jpeg->SetOptimizeHuffman(o.JpegOptimizeHuffman);
        }
    } else if (auto* png = dynamic_cast<TPngGraphic*>(&writer)) {
        if (o.Kind == okPng) {
            png->SetGamma(o.PngGamma);
            png->SetCompression(o.PngCompression);
            png->SetInterlaced(o.PngProgressive);
            png->SetTransparency(o.PngTransparent, o.PngTransparentColor);
            png->SetBackground(o.PngBackground, o.PngBackgroundColor);
        }
    } else if (auto* tiff = dynamic_cast<TTiffGraphic*>(&writer)) {
        // Checked against the picture's pixel format when the file is written.
        if (o.Kind == okTiff)
            tiff->SetCompression(o.TiffCompression);
    } else if (auto* gif = dynamic_cast<TGIFImage*>(&writer)) {
        if (o.Kind == okGif)
            ApplyGifOptions(*gif, o);
    } else if (auto* icon = dynamic_cast<TIconGraphic*>(&writer)) {
        if (o.Kind == okIcon)
            icon->SetRenderMethod(o.IconRenderMethod);
    }
}

bool IsAnimatedClass(const TGraphic& g)
{
    const QString name = g.ClassName();
    return name == QLatin1String("TAVIGraphic") || name == QLatin1String("TAniGraphic");
}

bool IsMultiFrameGif(const TGraphic& g)
{
    return dynamic_cast<const TGIFImage*>(&g) && g.FrameCount() > 1;
}

// The rows that hand animations to the animation writers.
bool WantsAnimationWriter(const TGraphic& g, const QString& ext, bool allFrames)
{
    if (allFrames && IsAnimatedClass(g) && ext == QLatin1String(".GIF"))
        return true;
    if (ext == QLatin1String(".AVI"))
        return IsMultiFrameGif(g) || g.ClassName() == QLatin1String("TAniGraphic");
    return false;
}

bool SaveContainer(const TGraphic& g, const QString& fileName, const TPictureOption& o, const QString& sourceFileName)
{
    if (sourceFileName.isEmpty() || !QFileInfo(sourceFileName).isFile())
        return false;
    // Animations are embedded as a bitmap of the frame on show; anything else as its own file.
    std::unique_ptr<TempFile> frame;
    if (IsAnimatedClass(g) || IsMultiFrameGif(g)) {
        frame = std::make_unique<TempFile>(MakeTempFileName(QStringLiteral("BMP"), QStringLiteral(".BMP")));
        TBitmapGraphic bitmap;
        WriteWith(bitmap, g, frame->Name());
    }
    TCIFGraphic cif;
    if (o.Kind == okCif) {
        cif.SetAlgorithm(o.CifAlgorithm);
        cif.SetPassword(o.CifPassword);
        cif.SetCaseSensitive(o.CifCaseSensitive);
    }
    cif.SetSourceFileName(frame ? frame->Name() : sourceFileName);
    cif.SaveToFile(fileName);
    return true;
}

}  // namespace

bool SaveGraphic(const TGraphic* graphic, const QString& fileName, const TPictureOption& options,
                 const QString& sourceFileName, QRgb backgroundColor, bool allFrames)
{
    Q_UNUSED(backgroundColor);  // the background of vector drawings, once they can be saved
    if (!graphic)
        return false;
    BusyCursor busy;
    const QString ext = UpperExtension(fileName);
    if (WantsAnimationWriter(*graphic, ext, allFrames))
        throw EInvalidGraphicOperation(QStringLiteral("Writing animations is not available in this version yet."));
    if (ext == QLatin1String(".CIF"))
        return SaveContainer(*graphic, fileName, options, sourceFileName);

    std::unique_ptr<TGraphic> writer = CreateWriter(ext);
    if (!writer)
        throw EInvalidGraphic(QStringLiteral("Unknown extension type"));
    ApplyOptions(*writer, options);
    WriteWith(*writer, *graphic, fileName);
    return true;
}

bool SaveThumbnail(const TGraphic* graphic, const QString& fileName, const TPictureOption& options,
                   QRgb backgroundColor, int resizeFlags, QSize& size)
{
    Q_UNUSED(backgroundColor);
    if (!graphic)
        return false;
    BusyCursor busy;
    const QString ext = UpperExtension(fileName);
    std::unique_ptr<TDibGraphic> raster;
    if (ext == QLatin1String(".JPG")) {
        auto jpeg = std::make_unique<TJpegGraphic>();
        ApplyOptions(*jpeg, options);
        raster = std::move(jpeg);
    } else if (ext == QLatin1String(".GIF")) {
        raster = std::make_unique<TBitmapGraphic>();
    } else {
        throw EInvalidGraphic(QStringLiteral("Unknown extension type"));
    }
    const int filter = resizeFlags & 15;
    if (filter > int(TResizeFilter::Mitchell))
        throw EInvalidGraphicOperation(QStringLiteral("Invalid resize filter %1").arg(filter));
    raster->Assign(graphic);

    if (resizeFlags & kThumbnailKeepAspect) {
        const float ratio = std::max(float(raster->Height()) / float(size.height()),
                                     float(raster->Width()) / float(size.width()));
        size = QSize(int(std::floor(float(raster->Width()) / ratio)), int(std::floor(float(raster->Height()) / ratio)));
    }
    TResizeTransform resize(size.width(), size.height(), filter != 0,
                            filter != 0 ? TResizeFilter(filter) : TResizeFilter::Triangle);
    resize.Apply(*raster);

    if (ext == QLatin1String(".JPG")) {
        const int pf = raster->PixelFormat();
        if (pf != pfGray256 && pf != pfTrueColor)
            TImageFormatTransform(pfTrueColor).Apply(*raster);
        raster->SaveToFile(fileName);
        return true;
    }
    if (raster->PixelFormat() == pfTrueColor)
        TImageFormatTransform(pfColor256).Apply(*raster);
    TGIFImage gif;
    if (options.Kind == okGif)
        ApplyGifOptions(gif, options);
    gif.Assign(raster.get());
    gif.SaveToFile(fileName);
    return true;
}

}  // namespace vantoric
