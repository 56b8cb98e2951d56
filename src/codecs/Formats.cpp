#include "codecs/AniGraphic.h"
#include "codecs/AutodeskGraphic.h"
#include "codecs/cif/CifGraphic.h"
#include "codecs/ContentChecks.h"
#include "codecs/CursorGraphic.h"
#include "codecs/CutGraphic.h"
#include "codecs/DcxGraphic.h"
#include "codecs/EpsGraphic.h"
#include "codecs/gif/GifImage.h"
#include "codecs/ImgImage.h"
#include "codecs/JpegGraphic.h"
#include "codecs/MacImage.h"
#include "codecs/metafile/Metafile.h"
#include "codecs/PcdImage.h"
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
#include "platform/Bitmap.h"
#include "platform/Icon.h"

namespace vantoric {

namespace {

struct FormatRow {
    const TGraphicClass* cls;
    const char* classDescription;
    const char* extension;
    const char* extensionDescription;
};

std::vector<FormatRow> ProgramFormats()
{
    const TGraphicClass& bitmap = TBitmap::StaticClass();
    const TGraphicClass& icon = TIcon::StaticClass();
    const TGraphicClass& metafile = TMetafile::StaticClass();
    const TGraphicClass& jpeg = TJpegGraphic::StaticClass();
    const TGraphicClass& png = TPngGraphic::StaticClass();
    const TGraphicClass& tga = TTgaGraphic::StaticClass();
    const TGraphicClass& pcx = TPcxGraphic::StaticClass();
    const TGraphicClass& dcx = TDcxGraphic::StaticClass();
    const TGraphicClass& scr = TScrGraphic::StaticClass();
    const TGraphicClass& tiff = TTiffGraphic::StaticClass();
    const TGraphicClass& gif = TGIFImage::StaticClass();
    const TGraphicClass& img = TImgImage::StaticClass();
    const TGraphicClass& mac = TMACImage::StaticClass();
    const TGraphicClass& ufo = TUFOImage::StaticClass();
    const TGraphicClass& pcd = TPCDImage::StaticClass();
    const TGraphicClass& dxf = PendingClass("TDXFImage", "Autodesk DXF Images");
    const TGraphicClass& sld = PendingClass("Tslide", "Autodesk SLD Images");
    const TGraphicClass& wbmp = TWBitmap::StaticClass();
    const TGraphicClass& eps = TEPSGraphic::StaticClass();
    const TGraphicClass& ani = TAniGraphic::StaticClass();
    const TGraphicClass& cif = TCIFGraphic::StaticClass();
    const TGraphicClass& cur = TCursorGraphic::StaticClass();
    const TGraphicClass& ptf = TTxtGraphic::StaticClass();
    const TGraphicClass& hpgl = PendingClass("THPGL2Graphic", "HPGL Graphic");
    const TGraphicClass& avi = PendingClass("TAVIGraphic", "Audio/Video Interleave Files");
    const TGraphicClass& rla = TRLAGraphic::StaticClass();
    const TGraphicClass& sgi = TSGIGraphic::StaticClass();
    const TGraphicClass& psd = TPSDGraphic::StaticClass();
    const TGraphicClass& ppm = TPPMGraphic::StaticClass();
    const TGraphicClass& autodesk = TAutodeskGraphic::StaticClass();
    const TGraphicClass& cut = TCUTGraphic::StaticClass();
    const TGraphicClass& psp = TPSPGraphic::StaticClass();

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
    if (!table.Extensions().empty())
        return;
    for (const FormatRow& row : ProgramFormats())
        table.AddFormat(QString::fromLatin1(row.extension), QString::fromLatin1(row.classDescription),
                        QString::fromLatin1(row.extensionDescription), 0, false, *row.cls);
}

void UnregisterFormats()
{
    TFileFormatList& table = TFileFormatList::Instance();
    for (const char* name : kContentClasses) {
        for (const TClassEntry& c : table.Classes()) {
            if (c.cls->name == QLatin1String(name)) {
                table.RemoveFormat({}, *c.cls);
                break;
            }
        }
    }
    table.RemoveFormat(QStringLiteral("RLE"), TBitmap::StaticClass());
    table.RemoveFormat(QStringLiteral("DIB"), TBitmap::StaticClass());
}

}  // namespace vantoric
