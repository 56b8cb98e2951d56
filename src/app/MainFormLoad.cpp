// Opening a large picture without holding up the window. A large JPEG with best fit on is decoded
// reduced (libjpeg scales while it decodes) and shown fitted at once; the whole picture is decoded on a
// worker thread meanwhile, its progress in the status bar, and swapped in when ready. Other large
// pictures whose readers run safely off the GUI thread are decoded the same way with nothing on show
// until they are ready. The commands that need the picture itself (saving, printing, zooming, turning)
// stay off until then; opening another file or closing the window drops the load.

#include "app/MainForm.h"

#include "app/Messages.h"
#include "app/StatusPanels.h"
#include "app/ViewMath.h"
#include "app/ViewRender.h"
#include "codecs/Formats.h"
#include "codecs/JpegGraphic.h"
#include "codecs/PngGraphic.h"
#include "codecs/TiffGraphic.h"
#include "graphics/FormatDescriptor.h"
#include "graphics/FormatList.h"
#include "graphics/PictureHeader.h"
#include "platform/Bitmap.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <thread>

namespace vantoric {

namespace {

// Thrown from the progress report of a load that is no longer wanted; it ends the decode early.
struct LoadCancelled {};

bool IsJpegName(const QString& path)
{
    const FormatDescriptor* format = FormatOfExtension(QFileInfo(path).suffix());
    return format && &format->readerClass == &TJpegGraphic::StaticClass();
}

// Readers that decode from the bytes alone into a library raster: they make no pixmaps, fonts or
// widgets, and ask the viewer nothing but its photo settings, so they may run on a worker thread.
// Readers that draw (vector and metafile formats), ask for a password or a size, or play frames on
// timers stay on the GUI thread.
bool DecodesOffGuiThread(const TGraphicClass& cls)
{
    return &cls == &TJpegGraphic::StaticClass() || &cls == &TPngGraphic::StaticClass() ||
           &cls == &TTiffGraphic::StaticClass();
}

}  // namespace

struct TMainForm::TFullLoad {
    uint64_t id = 0;
    QString path;
    QElapsedTimer started;
    bool quickLook = false;
    std::thread thread;
    std::atomic<bool> cancel{false};
    // Written by the thread, read after it has been joined.
    std::unique_ptr<TGraphic> graphic;
};

bool TMainForm::OpenReduced(const QString& path, const QElapsedTimer& started)
{
    if (!ViewAutoFitAction->isChecked() || slideShowRunning_ || !IsJpegName(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    const QSize area = pictureArea_->size();
    QSize view;
    double zoom = 1.0;
    Raster reduced;
    try {
        const QSize full = JpegPictureSize(data);
        if (int64_t(full.width()) * full.height() < ReducedOpenPixels)
            return false;
        const auto fit = BestFitZoom(full.width(), full.height(), area.width(), area.height());
        if (!fit)
            return false;
        zoom = *fit;
        view = QSize(ScaledExtent(zoom, full.width()), ScaledExtent(zoom, full.height()));
        // The smallest reduction that still has a pixel for every view pixel.
        int denominator = 1;
        for (const int d : {8, 4, 2}) {
            if ((full.width() + d - 1) / d >= view.width() && (full.height() + d - 1) / d >= view.height()) {
                denominator = d;
                break;
            }
        }
        if (denominator == 1 || view.isEmpty())
            return false;
        reduced = ReadJpegReduced(data, denominator);
    } catch (const std::exception&) {
        return false;  // the whole load tries again and reports what is wrong
    }

    Picture.SetGraphic(nullptr);  // the previous picture goes
    TBitmap look;
    look.SetBitmap(std::move(reduced));
    ViewBitmap = RenderView(ViewSource(look), view);
    ViewBitmapValid = !ViewBitmap.isNull();
    Zoom = zoom;
    ViewWidth = view.width();
    ViewHeight = view.height();
    viewTurned_ = false;
    PictureKind = 0;
    Loading = false;
    CenterView();
    UpdateCommands(false);
    RepaintView();
    ShowLoadStatus(path, true, started.elapsed());

    StartFullLoad(path, started, TJpegGraphic::StaticClass(), data, true);
    return true;
}

bool TMainForm::OpenInBackground(const QString& path, const QElapsedTimer& started)
{
    if (slideShowRunning_)
        return false;
    const FormatDescriptor* format = FormatOfExtension(QFileInfo(path).suffix());
    if (!format || !DecodesOffGuiThread(format->readerClass))
        return false;
    const THeaderReader readHeader = HeaderReaderOf(format->readerClass);
    // A file another format claims by its content is read as LoadHere reads it.
    if (!readHeader || TFileFormatList::Instance().ClassFromContent(path))
        return false;
    TPictureHeader header;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        readHeader(file, 1, header);
    } catch (const std::exception&) {
        return false;  // LoadHere reports what is wrong, or finds the reader the bytes belong to
    }
    if (int64_t(header.width) * header.height < BackgroundOpenPixels)
        return false;

    Picture.SetGraphic(nullptr);  // the previous picture goes
    ViewBitmap = QImage();
    ViewBitmapValid = false;
    PictureKind = 0;
    Loading = false;
    UpdateCommands(false);
    RepaintView();
    ShowLoadStatus(path, false, 0);
    statusBar_->SetPanelText(6, QStringLiteral("%1x%2, loading").arg(header.width).arg(header.height));
    statusBar_->FitPanelToText(6);
    StartFullLoad(path, started, format->readerClass, QByteArray(), false);
    return true;
}

void TMainForm::StartFullLoad(const QString& path, const QElapsedTimer& started, const TGraphicClass& cls,
                              QByteArray data, bool quickLook)
{
    auto job = std::make_shared<TFullLoad>();
    job->id = ++lastLoad_;
    job->path = path;
    job->started = started;
    job->quickLook = quickLook;
    TFullLoad* raw = job.get();
    raw->thread = std::thread([this, raw, &cls, data = std::move(data)] {
        try {
            std::unique_ptr<TGraphic> graphic = cls.create();
            graphic->SetOnProgress([this, raw](TGraphic&, ProgressStage stage, int percent, const QRect&) {
                if (raw->cancel)
                    throw LoadCancelled();
                QCoreApplication::postEvent(this, new TProgressEvent(int(stage), percent, raw->id));
            });
            if (data.isNull()) {
                graphic->LoadFromFile(raw->path);
            } else {
                QByteArray bytes = data;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadOnly);
                graphic->LoadFromStream(buffer);
            }
            graphic->SetOnProgress({});
            raw->graphic = std::move(graphic);
        } catch (...) {
            // Cancelled or refused: no graphic; FullPictureLoaded reports it.
        }
        // Posted after the progress events: the window sees all of them before the picture.
        if (!raw->cancel) {
            const uint64_t id = raw->id;
            QMetaObject::invokeMethod(this, [this, id] { FullPictureLoaded(id); }, Qt::QueuedConnection);
        }
    });
    fullLoad_ = std::move(job);
}

void TMainForm::FullPictureLoaded(uint64_t load)
{
    if (!fullLoad_ || fullLoad_->id != load)
        return;  // a load given up meanwhile
    const std::shared_ptr<TFullLoad> job = std::move(fullLoad_);
    if (job->thread.joinable())
        job->thread.join();
    Progressing = false;
    statusBar_->SetOwnerDrawProgress(false);
    statusBar_->SetProgress(Progressing, ProgressPercent);
    if (!job->graphic && !job->quickLook) {
        // Loaded here again: the error is shown with its reason, or a reader that knows the bytes
        // (a file named for another format) takes them.
        LoadHere(job->path, job->started);
        return;
    }
    if (!job->graphic) {
        ViewBitmap = QImage();
        ViewBitmapValid = false;
        RepaintView();
        ShowMessage(this, QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("Cannot open file '%1'").arg(job->path));
        UpdateCommands(false);
        ShowLoadStatus(job->path, false, 0);
        return;
    }
    Loading = true;
    Picture.SetGraphic(std::move(job->graphic));  // PictureChanged fits and paints it
    Loading = false;
    KeepPagesOpen(job->path);
    UpdateCommands(true);
    AddRecentFile(job->path);
    ShowLoadStatus(job->path, true, job->started.elapsed());
}

bool TMainForm::IsCurrentLoad(uint64_t load) const
{
    return fullLoad_ && fullLoad_->id == load;
}

void TMainForm::WaitForFullPicture()
{
    if (!fullLoad_)
        return;
    if (fullLoad_->thread.joinable())
        fullLoad_->thread.join();
    FullPictureLoaded(fullLoad_->id);
}

void TMainForm::CancelFullLoad()
{
    if (!fullLoad_)
        return;
    fullLoad_->cancel = true;
    if (fullLoad_->thread.joinable())
        fullLoad_->thread.join();
    fullLoad_.reset();
    Progressing = false;
    statusBar_->SetOwnerDrawProgress(false);
    statusBar_->SetProgress(Progressing, ProgressPercent);
}

}  // namespace vantoric
