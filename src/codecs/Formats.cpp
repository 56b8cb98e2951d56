/*
 * Builds the fixed list of format descriptors and derives from it the table rows, the header
 * readers, the signature tests, and the extension and writer lookups. RegisterFormats makes two
 * passes over the list, first for the non-late extensions and then for the late ones, and skips
 * any extension the table already holds. UnregisterFormats removes the late rows, and removes a
 * whole class when all of its rows are late. Lookups scan the list in order, so the earlier format
 * wins an extension they share.
 */
#include "codecs/Formats.h"

#include "codecs/AniGraphic.h"
#include "codecs/AutodeskGraphic.h"
#include "codecs/avi/AviGraphic.h"
#include "codecs/BitmapGraphic.h"
#include "codecs/ContentChecks.h"
#include "codecs/cif/CifGraphic.h"
#include "codecs/CursorGraphic.h"
#include "codecs/CutGraphic.h"
#include "codecs/DcxGraphic.h"
#include "codecs/EpsGraphic.h"
#include "codecs/gif/GifImage.h"
#include "codecs/HeaderReaders.h"
#include "codecs/IconGraphic.h"
#include "codecs/ImgImage.h"
#include "codecs/JpegGraphic.h"
#include "codecs/MacImage.h"
#include "codecs/metafile/Metafile.h"
#include "codecs/modern/AvifGraphic.h"
#include "codecs/modern/HeifGraphic.h"
#include "codecs/modern/JxlGraphic.h"
#include "codecs/modern/WebpGraphic.h"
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
#include "codecs/vector/DxfImage.h"
#include "codecs/vector/HpglGraphic.h"
#include "codecs/vector/SlideGraphic.h"
#include "codecs/WBitmap.h"
#include "graphics/FormatList.h"

#include <algorithm>

namespace vantoric {

namespace {

// Strips one leading dot, so ".png" gives "png" and "png" stays as it is.
QString Bare(const QString& extension)
{
    return extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
}

}  // namespace

const std::vector<const FormatDescriptor*>& AllFormats()
{
    // Built once, on the first call. This order decides registration order and lookup precedence.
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
        &DxfFormat(),
        &SldFormat(),
        &WbmpFormat(),
        &EpsFormat(),
        &AniFormat(),
        &CifFormat(),
        &CursorFormat(),
        &TxtFormat(),
        &HpglFormat(),
        &AviFormat(),
        &RlaFormat(),
        &SgiFormat(),
        &PsdFormat(),
        &PpmFormat(),
        &AutodeskFormat(),
        &CutFormat(),
        &PspFormat(),
        &WebpFormat(),
        &AvifFormat(),
        &HeifFormat(),
        &JxlFormat(),
    };
    return formats;
}

void RegisterFormats()
{
    TFileFormatList& table = TFileFormatList::Instance();
    // Rows already there stay: after UnregisterFormats only the late rows come back, still after all others.
    const auto missing = [&](const ExtensionInfo& e) { return table.IndexOfExtension(QString::fromLatin1(e.name)) < 0; };
    // The late pass runs after every non-late row, so late rows always come last.
    for (const bool late : {false, true})
        for (const FormatDescriptor* format : AllFormats())
            for (const ExtensionInfo& e : format->extensions)
                if (e.late == late && missing(e))
                    table.AddFormat(QString::fromLatin1(e.name), QString::fromLatin1(format->classDescription),
                                    QString::fromLatin1(e.description), 0, false, format->readerClass);
    // Runs on every call; repeat registration is left to RegisterHeaderReader.
    RegisterHeaderReaders();

    // What the extension's reader refuses is tried by these, so that content beats a wrong extension.
    const std::pair<const FormatDescriptor*, SignatureTest> signatures[] = {
        {&BitmapFormat(), &HasBitmapSignature},     {&IconFormat(), &HasIconSignature},
        {&MetafileFormat(), &HasMetafileSignature}, {&JpegFormat(), &HasJpegSignature},
        {&PngFormat(), &HasPngSignature},           {&PcxFormat(), &HasPcxSignature},
        {&DcxFormat(), &HasDcxSignature},           {&TiffFormat(), &HasTiffSignature},
        {&GifFormat(), &HasGifSignature},           {&SldFormat(), &HasSlideSignature},
        {&EpsFormat(), &HasEpsSignature},           {&AniFormat(), &HasAniSignature},
        {&CifFormat(), &HasCifSignature},           {&CursorFormat(), &HasCursorSignature},
        {&AviFormat(), &HasAviSignature},
    };
    // Only the listed reader classes get a content signature test.
    for (const auto& [format, test] : signatures)
        table.SetSignatureTest(format->readerClass, test);
}

void UnregisterFormats()
{
    TFileFormatList& table = TFileFormatList::Instance();
    for (const FormatDescriptor* format : AllFormats()) {
        const auto late = [](const ExtensionInfo& e) { return e.late; };
        // all_of is true for an empty extension list, so a format with no extensions is removed
        // whole.
        if (std::all_of(format->extensions.begin(), format->extensions.end(), late)) {
            // The empty name removes the class with all of its rows.
            table.RemoveFormat({}, format->readerClass);
            continue;
        }
        // Otherwise only the late rows go, and the class stays.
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
    // Writers with a saveIndex of 0 or less stay out of the list. std::sort is not stable, so
    // writers with equal indices have no set order.
    for (const FormatDescriptor* format : AllFormats())
        if (format->writer && format->writer->saveIndex > 0)
            types.push_back(&*format->writer);
    std::sort(types.begin(), types.end(),
              [](const WriterInfo* a, const WriterInfo* b) { return a->saveIndex < b->saveIndex; });
    return types;
}

}  // namespace vantoric
