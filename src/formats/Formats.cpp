/*
 * Registers the program's file formats in the shared TFileFormatList and removes some of them
 * again. ProgramFormats pairs each upper-case extension with the graphic class that handles it:
 * StaticClass() for formats with their own class, and a named, described class from PendingClass
 * for the rest, seven of which also get a content check. RegisterFormats adds every row in table
 * order, but only into a list that holds no extension yet. UnregisterFormats removes the seven
 * content-checking classes by name, then the RLE and DIB rows of TBitmap.
 */
#include "formats/ContentChecks.h"
#include "formats/DcxGraphic.h"
#include "formats/FormatList.h"
#include "formats/JpegGraphic.h"
#include "formats/PendingGraphic.h"
#include "formats/PngGraphic.h"
#include "formats/TiffGraphic.h"
#include "formats/TgaGraphic.h"
#include "platform/Bitmap.h"
#include "platform/Icon.h"

namespace vantoric {

namespace {

// One registration: the class that handles files with this extension, that class's description,
// the extension in upper case without a dot, and an extra description of the extension, empty in
// most rows.
struct FormatRow {
    const TGraphicClass* cls;
    const char* classDescription;
    const char* extension;
    const char* extensionDescription;
};

// Builds the rows afresh on each call; a class reference is repeated once per extension it serves,
// so one class can own several rows, as the JPEG class owns five.
std::vector<FormatRow> ProgramFormats()
{
    // Serves BMP here and also the RLE and DIB rows near the end of the list, which
    // UnregisterFormats drops on their own.
    const TGraphicClass& bitmap = TBitmap::StaticClass();
    const TGraphicClass& icon = TIcon::StaticClass();
    // A format with no class of its own gets the class PendingClass returns for this name and
    // description; this one reference serves both WMF and EMF.
    const TGraphicClass& metafile = PendingClass("TMetafile", "Windows metafiles");
    const TGraphicClass& jpeg = TJpegGraphic::StaticClass();
    const TGraphicClass& png = TPngGraphic::StaticClass();
    const TGraphicClass& tga = TTgaGraphic::StaticClass();
    const TGraphicClass& pcx = TPcxGraphic::StaticClass();
    const TGraphicClass& dcx = TDcxGraphic::StaticClass();
    const TGraphicClass& scr = PendingClass("TScrGraphic", "Word 5.x screen capture images");
    const TGraphicClass& tiff = TTiffGraphic::StaticClass();
    const TGraphicClass& gif = PendingClass("TGIFImage", "CompuServe (87a, 89a)");
    const TGraphicClass& img = PendingClass("TImgImage", "GEM Paint");
    const TGraphicClass& mac = PendingClass("TMACImage", "MacPaint Picture");
    const TGraphicClass& ufo = PendingClass("TUFOImage", "UFO Images");
    const TGraphicClass& pcd = PendingClass("TPCDImage", "Kodak Photo-CD images");
    const TGraphicClass& dxf = PendingClass("TDXFImage", "Autodesk DXF Images");
    const TGraphicClass& sld = PendingClass("Tslide", "Autodesk SLD Images");
    const TGraphicClass& wbmp = PendingClass("TWBitmap", "Wireless Bitmap");
    const TGraphicClass& eps = PendingClass("TEPSGraphic", "Encapsulated Postscript");
    const TGraphicClass& ani = PendingClass("TAniGraphic", "Windows animated cursor");
    const TGraphicClass& cif = PendingClass("TCIFGraphic", "Encrypted Image File");
    const TGraphicClass& cur = PendingClass("TCursorGraphic", "Windows cursor");
    const TGraphicClass& ptf = PendingClass("TTxtGraphic", "Plain text file");
    const TGraphicClass& hpgl = PendingClass("THPGL2Graphic", "HPGL Graphic");
    const TGraphicClass& avi = PendingClass("TAVIGraphic", "Audio/Video Interleave Files");
    // From here on PendingClass also receives a content check, and these seven class names are
    // exactly the ones kContentClasses lists for removal.
    const TGraphicClass& rla = PendingClass("TRLAGraphic", "Alias/Wavefront images", AcceptsRlaContent);
    const TGraphicClass& sgi = PendingClass("TSGIGraphic", "SGI images", AcceptsSgiContent);
    const TGraphicClass& psd = PendingClass("TPSDGraphic", "Photoshop images", AcceptsPsdContent);
    const TGraphicClass& ppm = PendingClass("TPPMGraphic", "Portable map images", AcceptsPortableMapContent);
    const TGraphicClass& autodesk = PendingClass("TAutodeskGraphic", "Autodesk images", AcceptsAutodeskContent);
    const TGraphicClass& cut = PendingClass("TCUTGraphic", "Dr. Halo images", AcceptsCutContent);
    const TGraphicClass& psp = PendingClass("TPSPGraphic", "Paintshop Pro images", AcceptsPspContent);

    // RegisterFormats adds the rows in this order; empty extension descriptions are passed on as
    // empty strings.
    return {
        {&bitmap, "Windows bitmaps", "BMP", ""},
        {&icon, "Windows icons", "ICO", ""},
        {&metafile, "Windows metafiles", "WMF", ""},
        {&metafile, "Windows metafiles", "EMF", "Windows enhanced meta files"},
        {&jpeg, "JPEG images", "JFIF", "JFIF images"},
        {&jpeg, "JPEG images", "JIF", "JFIF images"},
        {&jpeg, "JPEG images", "JPG", "JPEG images"},
        {&jpeg, "JPEG images", "JPE", "JPE images"},
        {&jpeg, "JPEG images", "JPEG", "JPEG images"},
        {&png, "Portable network graphic", "PNG", ""},
        {&tga, "Truevision TARGA", "TGA", ""},
        {&tga, "Truevision TARGA", "VST", ""},
        {&tga, "Truevision TARGA", "AFI", ""},
        {&pcx, "ZSoft Paintbrush", "PCX", ""},
        {&pcx, "ZSoft Paintbrush", "PCC", ""},
        {&dcx, "Multi-Paged PCX", "DCX", ""},
        {&scr, "Word 5.x screen capture images", "SCR", ""},
        {&tiff, "Tagged image file format", "TIFF", "Macintosh TIFF"},
        {&tiff, "Tagged image file format", "TIF", "PC TIF images"},
        {&gif, "CompuServe (87a, 89a)", "GIF", ""},
        {&img, "GEM Paint", "IMG", ""},
        {&mac, "MacPaint Picture", "MAC", ""},
        {&ufo, "UFO Images", "UFO", ""},
        {&pcd, "Kodak Photo-CD images", "PCD", ""},
        {&dxf, "Autodesk DXF Images", "DXF", ""},
        {&sld, "Autodesk SLD Images", "SLD", ""},
        {&wbmp, "Wireless Bitmap", "WBMP", ""},
        {&eps, "Encapsulated Postscript", "EPS", ""},
        {&ani, "Windows animated cursor", "ANI", ""},
        {&cif, "Encrypted Image File", "CIF", ""},
        {&cur, "Windows cursor", "CUR", ""},
        {&ptf, "Plain text file", "PTF", ""},
        {&hpgl, "HPGL Graphic", "HGL", ""},
        {&hpgl, "HPGL Graphic", "PLT", ""},
        {&hpgl, "HPGL Graphic", "HG", ""},
        {&hpgl, "HPGL Graphic", "HPG", ""},
        {&hpgl, "HPGL Graphic", "PLO", ""},
        {&avi, "Audio/Video Interleave Files", "AVI", ""},
        {&bitmap, "Windows bitmaps", "RLE", "Run length encoded Windows bitmaps"},
        {&bitmap, "Windows bitmaps", "DIB", "Device independant Windows bitmaps"},
        {&rla, "Alias/Wavefront images", "RPF", ""},
        {&rla, "Alias/Wavefront images", "RLA", ""},
        {&sgi, "SGI images", "SGI", "SGI true color images"},
        {&sgi, "SGI images", "RGBA", "SGI true color images with alpha"},
        {&sgi, "SGI images", "RGB", "SGI true color images"},
        {&sgi, "SGI images", "BW", "SGI black/white images"},
        {&psd, "Photoshop images", "PSD", ""},
        {&psd, "Photoshop images", "PDD", ""},
        {&ppm, "Portable map images", "PPM", "Portable pixel map images"},
        {&ppm, "Portable map images", "PGM", "Portable gray map images"},
        {&ppm, "Portable map images", "PBM", "Portable bitmap images"},
        {&autodesk, "Autodesk images", "CEL", ""},
        {&autodesk, "Autodesk images", "PIC", ""},
        {&cut, "Dr. Halo images", "CUT", ""},
        {&psp, "Paintshop Pro images", "PSP", ""},
    };
}

// The classes that claim files by content; shutdown removes them.
const char* const kContentClasses[] = {"TRLAGraphic", "TSGIGraphic", "TPSDGraphic", "TPPMGraphic",
                                       "TAutodeskGraphic", "TCUTGraphic", "TPSPGraphic"};

}  // namespace

void RegisterFormats()
{
    TFileFormatList& table = TFileFormatList::Instance();
    // Any extension already in the list stops the whole registration, so a second call adds no
    // duplicates, and nothing is added if other code registered a format first.
    if (!table.Extensions().empty())
        return;
    for (const FormatRow& row : ProgramFormats())
        table.AddFormat(QString::fromLatin1(row.extension), QString::fromLatin1(row.classDescription),
                        QString::fromLatin1(row.extensionDescription), 0, false, *row.cls);
}

// Removes the classes that check content, found by class name, and the two extra TBitmap
// extensions; every other row stays registered.
void UnregisterFormats()
{
    TFileFormatList& table = TFileFormatList::Instance();
    // For each name, scan the registered classes for the first one with that name; a name with no
    // registered class is skipped without error.
    for (const char* name : kContentClasses) {
        for (const TClassEntry& c : table.Classes()) {
            if (c.cls->name == QLatin1String(name)) {
                // The call names the class with no particular extension.
                table.RemoveFormat({}, *c.cls);
                // Stop at the first match: RemoveFormat may change the class list this loop is
                // walking.
                break;
            }
        }
    }
    // Only the RLE and DIB rows are named, so BMP stays registered for TBitmap.
    table.RemoveFormat(QStringLiteral("RLE"), TBitmap::StaticClass());
    table.RemoveFormat(QStringLiteral("DIB"), TBitmap::StaticClass());
}

}  // namespace vantoric
