#include "convert/Writers.h"

#include "codecs/BitmapGraphic.h"
#include "codecs/gif/GifImage.h"
#include "codecs/IconGraphic.h"
#include "codecs/JpegGraphic.h"
#include "codecs/metafile/Metafile.h"
#include "codecs/PcxGraphic.h"
#include "codecs/PngGraphic.h"
#include "codecs/ScrGraphic.h"
#include "codecs/TgaGraphic.h"
#include "codecs/TiffGraphic.h"
#include "codecs/TxtGraphic.h"
#include "codecs/WBitmap.h"
#include "graphics/DibGraphic.h"
#include "graphics/Transforms.h"
#include "platform/Errors.h"

#include <QFileInfo>

#include <functional>
#include <map>

namespace vantoric {

namespace {

using Factory = std::function<std::unique_ptr<TGraphic>()>;

const std::map<QString, Factory>& WriterTable()
{
    static const std::map<QString, Factory> table = {
        {QStringLiteral(".BMP"), [] { return std::unique_ptr<TGraphic>(new TBitmapGraphic); }},
        {QStringLiteral(".EMF"), [] { return std::unique_ptr<TGraphic>(new TMetaFileGraphic); }},
        {QStringLiteral(".GIF"), [] { return std::unique_ptr<TGraphic>(new TGIFImage); }},
        {QStringLiteral(".ICO"), [] { return std::unique_ptr<TGraphic>(new TIconGraphic); }},
        {QStringLiteral(".JPG"), [] { return std::unique_ptr<TGraphic>(new TJpegGraphic); }},
        {QStringLiteral(".PCX"), [] { return std::unique_ptr<TGraphic>(new TPcxGraphic); }},
        {QStringLiteral(".PNG"), [] { return std::unique_ptr<TGraphic>(new TPngGraphic); }},
        {QStringLiteral(".PTF"), [] { return std::unique_ptr<TGraphic>(new TTxtGraphic); }},
        {QStringLiteral(".SCR"), [] { return std::unique_ptr<TGraphic>(new TScrGraphic); }},
        {QStringLiteral(".TGA"), [] { return std::unique_ptr<TGraphic>(new TTgaGraphic); }},
        {QStringLiteral(".TIF"), [] { return std::unique_ptr<TGraphic>(new TTiffGraphic); }},
        {QStringLiteral(".WBMP"), [] { return std::unique_ptr<TGraphic>(new TWBitmap); }},
    };
    return table;
}

// Whether the writer takes a picture of this pixel format as it is; any other is converted to true
// colour first. JPEG takes 256 greys and true colour, TARGA also 256 colours.
bool TakesAsIs(const TGraphic& writer, int pixelFormat)
{
    if (dynamic_cast<const TJpegGraphic*>(&writer))
        return pixelFormat == pfGray256 || pixelFormat == pfTrueColor;
    if (dynamic_cast<const TTgaGraphic*>(&writer))
        return pixelFormat == pfGray256 || pixelFormat == pfColor256 || pixelFormat == pfTrueColor;
    return true;
}

}  // namespace

std::unique_ptr<TGraphic> CreateWriter(const QString& ext)
{
    const auto& table = WriterTable();
    const auto it = table.find(ext);
    return it == table.end() ? nullptr : it->second();
}

void WriteByExtension(const TGraphic& graphic, const QString& fileName)
{
    const QString ext = u'.' + QFileInfo(fileName).suffix().toUpper();
    std::unique_ptr<TGraphic> writer = CreateWriter(ext);
    if (!writer)
        throw EInvalidGraphic(QStringLiteral("Unknown extension type"));
    WriteWith(*writer, graphic, fileName);
}

void WriteWith(TGraphic& writer, const TGraphic& graphic, const QString& fileName)
{
    writer.Assign(&graphic);
    if (auto* dib = dynamic_cast<TDibGraphic*>(&writer); dib && !TakesAsIs(*dib, dib->PixelFormat()))
        TImageFormatTransform(pfTrueColor).Apply(*dib);
    writer.SaveToFile(fileName);
}

}  // namespace vantoric
