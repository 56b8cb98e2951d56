#include "convert/Writers.h"

#include "codecs/Formats.h"
#include "graphics/DibGraphic.h"
#include "graphics/Transforms.h"
#include "platform/Errors.h"

#include <QFileInfo>

namespace vantoric {

void WriteByExtension(const TGraphic& graphic, const QString& fileName)
{
    const WriterInfo* info = WriterOfExtension(QFileInfo(fileName).suffix());
    if (!info || !info->create || info->wrapsSourceFile)
        throw EInvalidGraphic(QStringLiteral("Unknown extension type"));
    std::unique_ptr<TGraphic> writer = info->create();
    WriteWith(*info, *writer, graphic, fileName);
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
