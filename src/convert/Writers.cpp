#include "convert/Writers.h"

#include "codecs/BitmapGraphic.h"
#include "codecs/Formats.h"
#include "codecs/JpegGraphic.h"
#include "codecs/PngGraphic.h"
#include "codecs/TiffGraphic.h"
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

namespace {

// The writers that take a library raster as TDibGraphic::Assign gives it and only read it while they
// save: they may be lent the source's raster instead of a copy.
bool BorrowsRaster(const TGraphic& writer)
{
    const TGraphicClass* cls = &writer.Class();
    return cls == &TJpegGraphic::StaticClass() || cls == &TPngGraphic::StaticClass() ||
           cls == &TTiffGraphic::StaticClass() || cls == &TBitmapGraphic::StaticClass();
}

// Moves the owner's raster into the borrower (with its pixel format and resolution) and back when the
// save ends, however it ends. The owner keeps its pixel format meanwhile.
class TLentContent {
public:
    TLentContent(TDibGraphic& borrower, TDibGraphic& owner) : borrower_(borrower), owner_(owner)
    {
        borrower_.SetRaster(std::move(owner_.Bitmap()), owner_.PixelFormat());
        borrower_.SetResolution(owner_.XDpi(), owner_.YDpi());
    }
    ~TLentContent() { owner_.Bitmap() = std::move(borrower_.Bitmap()); }
    TLentContent(const TLentContent&) = delete;
    TLentContent& operator=(const TLentContent&) = delete;

private:
    TDibGraphic& borrower_;
    TDibGraphic& owner_;
};

}  // namespace

void WriteWith(const WriterInfo& info, TGraphic& writer, const TGraphic& graphic, const QString& fileName)
{
    // A picture the writer takes as it is is lent to it for the save, not copied: the source is left
    // as it was when the save ends (the writer changes nothing of it), and no second raster is made.
    auto* borrower = dynamic_cast<TDibGraphic*>(&writer);
    const auto* owner = dynamic_cast<const TDibGraphic*>(&graphic);
    if (borrower && owner && borrower->Empty() && !owner->Empty() && !owner->HasAlpha() && BorrowsRaster(writer) &&
        info.Takes(owner->PixelFormat())) {
        const TLentContent lent(*borrower, const_cast<TDibGraphic&>(*owner));
        writer.SaveToFile(fileName);
        return;
    }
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
