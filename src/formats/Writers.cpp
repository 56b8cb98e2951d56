/*
 * Saves a graphic to a file in the format its extension names. WriteByExtension turns the file
 * suffix into an upper-case key with a leading dot and asks CreateWriter for a new writer from a
 * fixed table of seven formats. It copies the source into that writer and converts the pixels to
 * true colour where TARGA or JPEG would not take them. Then it saves the file. An extension
 * outside the table raises EInvalidGraphic before anything is written.
 */
#include "formats/Writers.h"

#include "formats/BitmapGraphic.h"
#include "formats/DibGraphic.h"
#include "formats/IconGraphic.h"
#include "formats/JpegGraphic.h"
#include "formats/PcxGraphic.h"
#include "formats/PngGraphic.h"
#include "formats/TgaGraphic.h"
#include "formats/TiffGraphic.h"
#include "formats/Transforms.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

#include <QFileInfo>

#include <functional>
#include <map>

namespace vantoric {

namespace {

using Factory = std::function<std::unique_ptr<TGraphic>()>;

// Maps an upper-case extension with its leading dot to a function that makes a new, empty writer;
// the map is built once, on first use, and shared by every later call.
const std::map<QString, Factory>& WriterTable()
{
    static const std::map<QString, Factory> table = {
        {QStringLiteral(".BMP"), [] { return std::unique_ptr<TGraphic>(new TBitmapGraphic); }},
        {QStringLiteral(".ICO"), [] { return std::unique_ptr<TGraphic>(new TIconGraphic); }},
        {QStringLiteral(".JPG"), [] { return std::unique_ptr<TGraphic>(new TJpegGraphic); }},
        {QStringLiteral(".PCX"), [] { return std::unique_ptr<TGraphic>(new TPcxGraphic); }},
        {QStringLiteral(".PNG"), [] { return std::unique_ptr<TGraphic>(new TPngGraphic); }},
        {QStringLiteral(".TGA"), [] { return std::unique_ptr<TGraphic>(new TTgaGraphic); }},
        {QStringLiteral(".TIF"), [] { return std::unique_ptr<TGraphic>(new TTiffGraphic); }},
    };
    return table;
}

}  // namespace

// The lookup is exact, so the key must already be upper case with the dot, such as ".PNG"; a hit
// returns a new object the caller owns, and a miss returns null.
std::unique_ptr<TGraphic> CreateWriter(const QString& ext)
{
    const auto& table = WriterTable();
    const auto it = table.find(ext);
    return it == table.end() ? nullptr : it->second();
}

void WriteByExtension(const TGraphic& graphic, const QString& fileName)
{
    // For "scan.final.tif" the text after the last dot gives ".TIF"; "scan.tiff" gives ".TIFF" and
    // "scan.jpeg" gives ".JPEG", which match no table key, and a name with no suffix gives "."
    // alone.
    const QString ext = u'.' + QFileInfo(fileName).suffix().toUpper();
    std::unique_ptr<TGraphic> writer = CreateWriter(ext);
    if (!writer)
        throw EInvalidGraphic(QStringLiteral("Unknown extension type"));
    if (auto* bitmap = dynamic_cast<TBitmap*>(writer.get()))
        bitmap->SetBitmap(RasterOf(graphic));  // the raster as it is, palette and all
    else
        writer->Assign(&graphic);
    // TARGA takes 256 greys, 256 colours and true colour; the other formats become true colour.
    if (auto* tga = dynamic_cast<TTgaGraphic*>(writer.get());
        tga && tga->PixelFormat() != pfGray256 && tga->PixelFormat() != pfColor256 && tga->PixelFormat() != pfTrueColor)
        TImageFormatTransform(pfTrueColor).Apply(*tga);
    // JPEG takes 256 greys and true colour; the other formats become true colour.
    if (auto* jpeg = dynamic_cast<TJpegGraphic*>(writer.get());
        jpeg && jpeg->PixelFormat() != pfGray256 && jpeg->PixelFormat() != pfTrueColor)
        TImageFormatTransform(pfTrueColor).Apply(*jpeg);
    // Saving comes after the conversions, so the file receives the converted pixels.
    writer->SaveToFile(fileName);
}

}  // namespace vantoric
