#include "convert/Writers.h"

#include "codecs/Formats.h"
#include "graphics/DibGraphic.h"
#include "graphics/Transforms.h"
#include "platform/Errors.h"

#include <QFileInfo>

namespace vantoric {

const WriterInfo& RequireWriter(const QString& extension)
{
    const WriterInfo* info = WriterOfExtension(extension);
    if (!info || !info->create)
        throw EInvalidGraphic(QStringLiteral("Unknown extension type"));
    return *info;
}

void WriteByExtension(const TGraphic& graphic, const QString& fileName)
{
    const WriterInfo& info = RequireWriter(QFileInfo(fileName).suffix());
    if (info.wrapsSourceFile)  // the container needs a source file, which only SaveGraphic has
        throw EInvalidGraphic(QStringLiteral("Unknown extension type"));
    std::unique_ptr<TGraphic> writer = info.create();
    WriteWith(info, *writer, graphic, fileName);
}

void WriteWith(const WriterInfo& info, TGraphic& writer, const TGraphic& graphic, const QString& fileName)
{
    writer.Assign(&graphic);
    if (auto* dib = dynamic_cast<TDibGraphic*>(&writer); dib && !info.Takes(dib->PixelFormat()))
        TImageFormatTransform(pfTrueColor).Apply(*dib);
    writer.SaveToFile(fileName);
}

TOptionKind OptionKindForExtension(const QString& extension)
{
    const WriterInfo* info = WriterOfExtension(extension);
    return info ? info->optionKind : okNone;
}

}  // namespace vantoric
