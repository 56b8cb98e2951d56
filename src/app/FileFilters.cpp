#include "app/FileFilters.h"

namespace vantoric {

namespace {

// The first 43 patterns of "All images" in alphabetical order; the rarer ones follow.
const char kCommonPatterns[] =
    "*.ANI;*.AVI;*.BMP;*.BW;*.CEL;*.CIF;*.CUR;*.CUT;*.DCX;*.DXF;*.EMF;*.EPS;*.GIF;*.HGL;*.HPG;*.ICO;*.IMG;"
    "*.JPEG;*.JPG;*.MAC;*.PBM;*.PCC;*.PCD;*.PCX;*.PDD;*.PGM;*.PIC;*.PLT;*.PNG;*.PPM;*.PSD;*.PSP;*.RGB;*.RLA;"
    "*.RLE;*.RPF;*.SGI;*.SLD;*.TGA;*.TIF;*.UFO;*.WBMP;*.WMF";
const char kRarePatterns[] = "*.AFI;*.DIB;*.HG;*.JFIF;*.JIF;*.JPE;*.PLO;*.PTF;*.RGBA;*.SCR;*.TIFF;*.VST";

struct Row {
    const char* text;
    const char* patterns;
};

// Entries 1 to 32.
const Row kFormatRows[] = {
    {"Alias/Wavefront images (*.RLA;*.RPF)", "*.RLA;*.RPF"},
    {"Audio/Video Interleave Files (*.AVI)", "*.AVI"},
    {"Autodesk DXF Images (*.DXF)", "*.DXF"},
    {"Autodesk images (*.CEL;*.PIC)", "*.CEL;*.PIC"},
    {"Autodesk SLD Images (*.SLD)", "*.SLD"},
    {"CompuServe (87a, 89a) (*.GIF)", "*.GIF"},
    {"Dr. Halo images (*.CUT)", "*.CUT"},
    {"Encapsulated Postscript (*.EPS)", "*.EPS"},
    {"Encrypted Image File (*.CIF)", "*.CIF"},
    {"GEM Paint (*.IMG)", "*.IMG"},
    {"HPGL Graphic (*.HG;*.HGL;*.HPG;*.PLO;*.PLT)", "*.HG;*.HGL;*.HPG;*.PLO;*.PLT"},
    {"JPEG images (*.JFIF;*.JIF;*.JPE;*.JPEG;*.JPG)", "*.JFIF;*.JIF;*.JPE;*.JPEG;*.JPG"},
    {"Kodak Photo-CD images (*.PCD)", "*.PCD"},
    {"MacPaint Picture (*.MAC)", "*.MAC"},
    {"Multi-Paged PCX (*.DCX)", "*.DCX"},
    {"Paintshop Pro images (*.PSP)", "*.PSP"},
    {"Photoshop images (*.PDD;*.PSD)", "*.PDD;*.PSD"},
    {"Plain text file (*.PTF)", "*.PTF"},
    {"Portable map images (*.PBM;*.PGM;*.PPM)", "*.PBM;*.PGM;*.PPM"},
    {"Portable network graphic (*.PNG)", "*.PNG"},
    {"SGI images (*.BW;*.RGB;*.RGBA;*.SGI)", "*.BW;*.RGB;*.RGBA;*.SGI"},
    {"Tagged image file format (*.TIF;*.TIFF)", "*.TIF;*.TIFF"},
    {"Truevision TARGA (*.AFI;*.TGA;*.VST)", "*.AFI;*.TGA;*.VST"},
    {"UFO Images (*.UFO)", "*.UFO"},
    {"Windows animated cursor (*.ANI)", "*.ANI"},
    {"Windows bitmaps (*.BMP;*.DIB;*.RLE)", "*.BMP;*.DIB;*.RLE"},
    {"Windows cursor (*.CUR)", "*.CUR"},
    {"Windows icons (*.ICO)", "*.ICO"},
    {"Windows metafiles (*.EMF;*.WMF)", "*.EMF;*.WMF"},
    {"Wireless Bitmap (*.WBMP)", "*.WBMP"},
    {"Word 5.x screen capture images (*.SCR)", "*.SCR"},
    {"ZSoft Paintbrush (*.PCC;*.PCX)", "*.PCC;*.PCX"},
};

std::vector<FileFilter> BuildFilters(const QString& allPatterns)
{
    std::vector<FileFilter> filters;
    filters.push_back({QStringLiteral("All images"), allPatterns.split(QLatin1Char(';'))});
    for (const Row& row : kFormatRows)
        filters.push_back({QString::fromLatin1(row.text), QString::fromLatin1(row.patterns).split(QLatin1Char(';'))});
    return filters;
}

bool MatchFrom(const QString& name, qsizetype n, const QString& pattern, qsizetype p)
{
    // Iterative matching with one backtrack point for the last "*".
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pattern.size()
                   && (pattern[p] == QLatin1Char('?') || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

}  // namespace

const std::vector<FileFilter>& PictureFilters()
{
    static const std::vector<FileFilter> filters =
        BuildFilters(QString::fromLatin1(kCommonPatterns) + QLatin1Char(';') + QString::fromLatin1(kRarePatterns));
    return filters;
}

const std::vector<FileFilter>& OpenDialogFilters()
{
    static const std::vector<FileFilter> filters = BuildFilters(QString::fromLatin1(kCommonPatterns));
    return filters;
}

QString PatternString(const FileFilter& filter)
{
    return filter.patterns.join(QLatin1Char(';'));
}

bool MatchesWildcard(const QString& name, const QString& pattern)
{
    return MatchFrom(name, 0, pattern, 0);
}

bool MatchesAnyWildcard(const QString& name, const QStringList& patterns)
{
    for (const QString& pattern : patterns)
        if (MatchesWildcard(name, pattern))
            return true;
    return false;
}

}  // namespace vantoric
