/*
 * Keeps a locked map from graphic class to header reader, and uses it to read a file's header
 * without decoding pixels. ReadPictureHeader picks the class as TPictureEx does: content first,
 * then extension. It runs that class's reader on the opened file for page 1. When the class has no
 * reader, or the reader throws EInvalidGraphic, it falls back to a full load, and the caller may
 * keep the loaded picture.
 */
#include "graphics/PictureHeader.h"

#include "graphics/FormatList.h"
#include "graphics/PictureEx.h"
#include "platform/Errors.h"
#include "platform/Picture.h"

#include <QFile>

#include <mutex>
#include <unordered_map>

namespace vantoric {

namespace {

struct Readers {
    std::mutex lock;
    std::unordered_map<const TGraphicClass*, THeaderReader> byClass;
};

Readers& HeaderReaders()
{
    static Readers readers;
    return readers;
}

}  // namespace

void RegisterHeaderReader(const TGraphicClass& cls, THeaderReader reader)
{
    Readers& r = HeaderReaders();
    const std::lock_guard guard(r.lock);
    // Registering a class a second time replaces its reader.
    r.byClass[&cls] = reader;
}

THeaderReader HeaderReaderOf(const TGraphicClass& cls)
{
    Readers& r = HeaderReaders();
    const std::lock_guard guard(r.lock);
    const auto it = r.byClass.find(&cls);
    // The reader is copied out under the lock and then called without holding it.
    return it == r.byClass.end() ? nullptr : it->second;
}

TPictureHeader HeaderOf(const TPictureEx& picture)
{
    // The picture must already hold a graphic; it is dereferenced without a check.
    const TGraphic& g = *picture.Graphic();
    TPictureHeader header;
    header.className = g.ClassName();
    header.width = g.Width();
    header.height = g.Height();
    header.pixelFormat = g.ReportedPixelFormat();
    header.pages = g.PageCount();
    header.frames = g.FrameCount();
    return header;
}

TPictureHeader ReadPictureHeader(const QString& fileName, std::unique_ptr<TPictureEx>* loaded)
{
    // The class is chosen as TPictureEx::LoadFromFile chooses it.
    const TGraphicClass* cls = TFileFormatList::Instance().ClassFromContent(fileName);
    if (!cls) {
        const QString ext = FileExtension(fileName);
        const PictureRegistryEntry* entry = PictureRegistry::Instance().Find(ext);
        if (!entry)
            throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));
        cls = entry->cls;
    }
    if (const THeaderReader reader = HeaderReaderOf(*cls)) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
        try {
            TPictureHeader header;
            // Set here because readers fill every field except className.
            header.className = cls->name;
            reader(file, 1, header);
            return header;
        } catch (const EInvalidGraphic&) {
            // Refused under its extension: the whole load below tries the other formats' content
            // tests, as opening the file does, and raises the error when none takes it.
        }
    }
    // Reached when there is no reader or the reader refused. The full load also raises the errors
    // for a missing file.
    auto picture = std::make_unique<TPictureEx>();
    picture->LoadFromFile(fileName);
    const TPictureHeader header = HeaderOf(*picture);
    // The picture is handed over only on this path. When the header reader succeeds, *loaded is
    // left untouched.
    if (loaded)
        *loaded = std::move(picture);
    return header;
}

}  // namespace vantoric
