#include "batch/BatchRun.h"

#include "batch/FileOps.h"
#include "convert/ConvertFmt.h"
#include "graphics/PictureEx.h"
#include "platform/Errors.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <deque>
#include <future>
#include <memory>

namespace vantoric {

namespace {

// path with the extension of its file name (from the last dot after the last separator) replaced by ext,
// or ext added when the name has none.
QString ReplaceExtension(const QString& path, const QString& ext)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return (dot > path.lastIndexOf(u'/') ? path.left(dot) : path) + ext;
}

// An encrypted container may ask the person for its password, which only the calling thread may do.
bool MayAskForPassword(const QString& source)
{
    return source.endsWith(QLatin1String(".cif"), Qt::CaseInsensitive);
}

// Loads source through the picture container and saves it as target: the empty text, or the failure's
// message. Runs on any thread.
QString ConvertFile(const QString& source, const QString& target, const TPictureOption& options, QRgb background)
{
    try {
        TPictureEx picture;
        picture.LoadFromFile(source);
        if (!picture.Graphic())
            return QStringLiteral("Cannot load image. The file holds no picture.");
        if (!SaveGraphic(picture.Graphic(), target, options, source, background, false))
            return QStringLiteral("Nothing was written: the source file is gone.");
        return QString();
    } catch (...) {
        return CurrentErrorMessage();
    }
}

// A file between its question and its report.
struct TPending {
    QString source;
    QString target;
    bool converting = false;  // a conversion was started; its outcome comes through error
    bool threaded = false;
    bool sameFile = false;  // source and target were one file before the conversion
    std::future<QString> error;

    bool Done() const { return !threaded || error.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    bool Touches(const QString& path) const { return SameFile(source, path) || SameFile(target, path); }
};

}  // namespace

QString BatchActionWord(TBatchAction action)
{
    switch (action) {
    case TBatchAction::Convert:
        return QStringLiteral("Convert");
    case TBatchAction::Rename:
        return QStringLiteral("Rename");
    case TBatchAction::ConvertAndRename:
        break;
    }
    return QStringLiteral("Convert && Rename");
}

const std::vector<TBatchTargetType>& BatchTargetTypes()
{
    static const std::vector<TBatchTargetType> types = {
        {QStringLiteral("JPEG images(*.JPG)"), QStringLiteral(".JPG")},
        {QStringLiteral("CompuServe (87a, 89a)(*.GIF)"), QStringLiteral(".GIF")},
        {QStringLiteral("Portable network graphic(*.PNG)"), QStringLiteral(".PNG")},
        {QStringLiteral("Tagged image file format(*.TIF)"), QStringLiteral(".TIF")},
        {QStringLiteral("Windows icons(*.ICO)"), QStringLiteral(".ICO")},
        {QStringLiteral("Crypted image file(*.CIF)"), QStringLiteral(".CIF")},
        {QStringLiteral("Windows bitmaps(*.BMP)"), QStringLiteral(".BMP")},
        {QStringLiteral("Wireless Bitmap(*.WBMP)"), QStringLiteral(".WBMP")},
        {QStringLiteral("Windows enhanced metafiles(*.EMF)"), QStringLiteral(".EMF")},
        {QStringLiteral("ZSoft Paintbrush(*.PCX)"), QStringLiteral(".PCX")},
        {QStringLiteral("Word 5.x screen capture images(*.SCR)"), QStringLiteral(".SCR")},
        {QStringLiteral("Truevision TARGA(*.TGA)"), QStringLiteral(".TGA")},
        {QStringLiteral("Plain Text File(*.PTF)"), QStringLiteral(".PTF")},
        {QStringLiteral("WebP images(*.WEBP)"), QStringLiteral(".WEBP")},
        {QStringLiteral("AVIF images(*.AVIF)"), QStringLiteral(".AVIF")},
    };
    return types;
}

QString BatchTargetFilter()
{
    QStringList parts;
    for (const TBatchTargetType& t : BatchTargetTypes())
        parts << t.Name << u'*' + t.Extension;
    return parts.join(u'|');
}

int BatchTargetTypeOf(const QString& ext)
{
    const QString wanted = (ext.startsWith(u'.') ? ext : u'.' + ext).toUpper();
    const auto& types = BatchTargetTypes();
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].Extension == wanted)
            return int(i);
    return -1;
}

QStringList TBatchResult::SimulationNames() const
{
    QStringList names;
    for (const TSimulatedName& s : Simulation)
        names << FileNameOf(s.Target);
    return names;
}

QString TBatchRun::NewPath(const TBatchSettings& settings, const QString& source, int index)
{
    QString target;
    switch (settings.Action) {
    case TBatchAction::Convert:
        target = ReplaceExtension(source, BatchTargetTypes().at(settings.TargetType).Extension);
        break;
    case TBatchAction::Rename:
        target = ComputeNewName(settings.Naming, source, index);
        break;
    case TBatchAction::ConvertAndRename:
        target = ComputeNewName(settings.Naming,
                                ReplaceExtension(source, BatchTargetTypes().at(settings.TargetType).Extension), index);
        break;
    }
    if (!settings.OutputDir.isEmpty())
        target = WithSeparator(settings.OutputDir) + FileNameOf(target);
    return target;
}

TBatchResult TBatchRun::Run(const QStringList& paths, const TBatchSettings& s)
{
    TBatchResult result;
    result.ActionWord = BatchActionWord(s.Action);
    const bool converting = s.Action != TBatchAction::Rename;
    if (converting && (s.TargetType < 0 || s.TargetType >= int(BatchTargetTypes().size())))
        throw EInvalidGraphicOperation(QStringLiteral("Invalid target type %1").arg(s.TargetType));
    // A simulation creates nothing, not even the output directory.
    if (!s.Simulate && !PrepareDirectory(s.OutputDir))
        return result;
    Begin(result, int(paths.size()));

    const int workers = std::max(1, s.Workers);
    QThreadPool pool;
    pool.setMaxThreadCount(workers);
    // Files wait here from their question to their report, which comes in list order. Only
    // conversions on the pool's threads can keep a file waiting.
    std::deque<TPending> pending;
    bool ending = false;

    const auto reportOldest = [&] {
        TPending p = std::move(pending.front());
        pending.pop_front();
        if (p.converting) {
            while (p.error.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
                host_.ProcessEvents();
            const QString error = p.error.get();
            QString failure;
            if (!error.isEmpty())
                AddError(QStringLiteral("Error in converting file '") + p.source + QStringLiteral("': ") + error);
            else if (s.DeleteSource && !p.sameFile && !DeleteFile(p.source, failure))
                AddError(failure);
        }
        if (!Step())
            ending = true;
    };
    const auto running = [&] {
        return std::count_if(pending.begin(), pending.end(), [](const TPending& p) { return !p.Done(); });
    };
    // Reports what is done at the front; waits while every worker is busy.
    const auto pump = [&] {
        while (!pending.empty() && (pending.front().Done() || running() >= workers))
            reportOldest();
    };
    // A file that shares its source or target with a conversion in progress waits for it, so the
    // question sees what the earlier file wrote and no two threads write one file.
    const auto shared = [&](const QString& source, const QString& target) {
        return std::any_of(pending.begin(), pending.end(),
                           [&](const TPending& p) { return p.threaded && (p.Touches(source) || p.Touches(target)); });
    };

    for (int i = 0; i < paths.size() && !ending; ++i) {
        TPending file;
        file.source = paths[i];
        file.target = NewPath(s, file.source, i);
        if (s.Simulate) {
            result.Simulation << TSimulatedName{file.source, file.target};
            pending.push_back(std::move(file));
            pump();
            continue;
        }
        while (!ending && shared(file.source, file.target))
            reportOldest();
        if (ending)
            break;
        const bool go = ConfirmOverwrite(file.target, s.Overwrite);
        if (Aborted()) {
            result.Aborted = true;
            break;
        }
        if (go && converting) {
            file.converting = true;
            file.sameFile = SameFile(file.source, file.target);  // the save gives the target a new inode
            file.threaded = workers > 1 && !MayAskForPassword(file.source);
            if (file.threaded) {
                auto outcome = std::make_shared<std::promise<QString>>();
                file.error = outcome->get_future();
                pool.start([outcome, source = file.source, target = file.target, &s] {
                    outcome->set_value(ConvertFile(source, target, s.Options, s.Background));
                });
            } else {
                std::promise<QString> outcome;
                file.error = outcome.get_future();
                outcome.set_value(ConvertFile(file.source, file.target, s.Options, s.Background));
            }
        } else if (go && !SameFile(file.source, file.target)) {
            QString failure;
            const bool done = s.DeleteSource ? MoveFileReplacing(file.source, file.target, failure)
                                             : CopyFileReplacing(file.source, file.target, failure);
            if (!done)
                AddError(failure);
        }
        pending.push_back(std::move(file));
        pump();
    }
    while (!pending.empty())
        reportOldest();
    End();
    return result;
}

}  // namespace vantoric
