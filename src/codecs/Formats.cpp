#include "codecs/Formats.h"

#include "codecs/AniGraphic.h"
#include "codecs/AutodeskGraphic.h"
#include "codecs/avi/AviGraphic.h"
#include "codecs/BitmapGraphic.h"
#include "codecs/cif/CifGraphic.h"
#include "codecs/CursorGraphic.h"
#include "codecs/CutGraphic.h"
#include "codecs/DcxGraphic.h"
#include "codecs/EpsGraphic.h"
#include "codecs/gif/GifImage.h"
#include "codecs/IconGraphic.h"
#include "codecs/ImgImage.h"
#include "codecs/JpegGraphic.h"
#include "codecs/MacImage.h"
#include "codecs/metafile/Metafile.h"
#include "codecs/PcdImage.h"
#include "codecs/PcxGraphic.h"
#include "codecs/PngGraphic.h"
#include "codecs/PpmGraphic.h"
#include "codecs/PsdGraphic.h"
#include "codecs/PspGraphic.h"
#include "codecs/RlaGraphic.h"
#include "codecs/ScrGraphic.h"
#include "codecs/SgiGraphic.h"
#include "codecs/TgaGraphic.h"
#include "codecs/TiffGraphic.h"
#include "codecs/TxtGraphic.h"
#include "codecs/UfoImage.h"
#include "codecs/WBitmap.h"
#include "graphics/FormatList.h"
#include "graphics/PendingGraphic.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace vantoric {

namespace {

// Formats registered ahead of their readers: loading one says that it is not supported yet.
const FormatDescriptor& PendingFormat(const char* className, const char* description,
                                      std::vector<ExtensionInfo> extensions, bool inContainer,
                                      std::optional<WriterInfo> writer = std::nullopt)
{
    static std::vector<std::unique_ptr<FormatDescriptor>> formats;
    formats.push_back(std::make_unique<FormatDescriptor>(FormatDescriptor{
        PendingClass(className, description), description, std::move(extensions), inContainer, std::move(writer)}));
    return *formats.back();
}

QString Bare(const QString& extension)
{
    return extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
}

}  // namespace

const std::vector<const FormatDescriptor*>& AllFormats()
{
    static const std::vector<const FormatDescriptor*> formats = {
        &BitmapFormat(),
        &IconFormat(),
        &MetafileFormat(),
        &JpegFormat(),
        &PngFormat(),
        &TgaFormat(),
        &PcxFormat(),
        &DcxFormat(),
        &ScrFormat(),
        &TiffFormat(),
        &GifFormat(),
        &ImgFormat(),
        &MacFormat(),
        &UfoFormat(),
        &PcdFormat(),
        &PendingFormat("TDXFImage", "Autodesk DXF Images", {{"DXF"}}, true),
        &PendingFormat("Tslide", "Autodesk SLD Images", {{"SLD"}}, true),
        &WbmpFormat(),
        &EpsFormat(),
        &AniFormat(),
        &CifFormat(),
        &CursorFormat(),
        &TxtFormat(),
        &PendingFormat("THPGL2Graphic", "HPGL Graphic",
                       {{"HGL"}, {"PLT"}, {"HG", "", false, true}, {"HPG"}, {"PLO", "", false, true}}, false),
        &AviFormat(),
        &RlaFormat(),
        &SgiFormat(),
        &PsdFormat(),
        &PpmFormat(),
        &AutodeskFormat(),
        &CutFormat(),
        &PspFormat(),
    };
    return formats;
}

void RegisterFormats()
{
    TFileFormatList& table = TFileFormatList::Instance();
    if (!table.Extensions().empty())
        return;
    for (const bool late : {false, true})
        for (const FormatDescriptor* format : AllFormats())
            for (const ExtensionInfo& e : format->extensions)
                if (e.late == late)
                    table.AddFormat(QString::fromLatin1(e.name), QString::fromLatin1(format->classDescription),
                                    QString::fromLatin1(e.description), 0, false, format->readerClass);
}

void UnregisterFormats()
{
    TFileFormatList& table = TFileFormatList::Instance();
    for (const FormatDescriptor* format : AllFormats()) {
        const auto late = [](const ExtensionInfo& e) { return e.late; };
        if (std::all_of(format->extensions.begin(), format->extensions.end(), late)) {
            table.RemoveFormat({}, format->readerClass);
            continue;
        }
        for (const ExtensionInfo& e : format->extensions)
            if (e.late)
                table.RemoveFormat(QString::fromLatin1(e.name), format->readerClass);
    }
}

const FormatDescriptor* FormatOfExtension(const QString& extension)
{
    const QString name = Bare(extension);
    for (const FormatDescriptor* format : AllFormats())
        for (const ExtensionInfo& e : format->extensions)
            if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
                return format;
    return nullptr;
}

const WriterInfo* WriterOfExtension(const QString& extension)
{
    const QString name = Bare(extension);
    for (const FormatDescriptor* format : AllFormats())
        if (format->writer && name.compare(QLatin1String(format->writer->extension), Qt::CaseInsensitive) == 0)
            return &*format->writer;
    return nullptr;
}

std::vector<const WriterInfo*> SaveTypes()
{
    std::vector<const WriterInfo*> types;
    for (const FormatDescriptor* format : AllFormats())
        if (format->writer && format->writer->saveIndex > 0)
            types.push_back(&*format->writer);
    std::sort(types.begin(), types.end(),
              [](const WriterInfo* a, const WriterInfo* b) { return a->saveIndex < b->saveIndex; });
    return types;
}

}  // namespace vantoric
