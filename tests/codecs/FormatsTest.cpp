// The list of format descriptors and what is built from it: the save types in the save dialog's
// order with its texts, the formats an encrypted container may hold, and the lookups by extension.

#include "codecs/Formats.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace vantoric;

TEST(Formats, SaveTypesInTheSaveDialogsOrderWithItsTexts)
{
    QStringList filter;
    QList<int> kinds;
    for (const WriterInfo* w : SaveTypes()) {
        filter << QLatin1String(w->description) + QStringLiteral("(*.") + QLatin1String(w->extension) + u')'
               << QStringLiteral("*.") + QLatin1String(w->extension);
        kinds << w->optionKind;
        EXPECT_TRUE(w->create) << w->extension;
    }
    EXPECT_EQ(filter.join(u'|'),
              "JPEG images(*.JPG)|*.JPG|CompuServe (87a, 89a)(*.GIF)|*.GIF|Portable network graphic(*.PNG)|*.PNG|"
              "Tagged image file format(*.TIF)|*.TIF|Windows icons(*.ICO)|*.ICO|Crypted image file(*.CIF)|*.CIF|"
              "Windows bitmaps(*.BMP)|*.BMP|Wireless Bitmap(*.WBMP)|*.WBMP|Windows enhanced metafiles(*.EMF)|*.EMF|"
              "ZSoft Paintbrush(*.PCX)|*.PCX|Word 5.x screen capture images(*.SCR)|*.SCR|Truevision TARGA(*.TGA)|*.TGA|"
              "Plain Text File(*.PTF)|*.PTF");
    // The first six places are numbered as the option kinds of their writers.
    EXPECT_EQ(kinds, (QList<int>{okJpeg, okGif, okPng, okTiff, okIcon, okCif, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Formats, EveryFormatButAnimationsAndPlotsMayBeInsideAContainer)
{
    QStringList outside;
    int extensions = 0;
    for (const FormatDescriptor* format : AllFormats()) {
        for (const ExtensionInfo& e : format->extensions) {
            ++extensions;
            if (!format->inContainer)
                outside << QLatin1String(e.name);
        }
    }
    EXPECT_EQ(extensions, 55);
    EXPECT_EQ(outside, QStringList({"ANI", "HGL", "PLT", "HG", "HPG", "PLO", "AVI"}));
}

TEST(Formats, LookupsByExtension)
{
    struct Case {
        const char* extension;
        const char* readerClass;  // "" for none
        const char* writer;       // "" for none
    };
    const Case cases[] = {
        {"jpg", "TJpegGraphic", "JPG"}, {".JPEG", "TJpegGraphic", ""}, {"Tif", "TTiffGraphic", "TIF"},
        {"TIFF", "TTiffGraphic", ""},   {"emf", "TMetafile", "EMF"},  {"WMF", "TMetafile", ""},
        {"bmp", "TBitmap", "BMP"},      {"ico", "TIcon", "ICO"},      {"cif", "TCIFGraphic", "CIF"},
        {"avi", "TAVIGraphic", "AVI"},  {"psp", "TPSPGraphic", ""},   {"jp", "", ""},
        {"", "", ""},                   {".", "", ""},                {"xjpg", "", ""},
    };
    for (const Case& c : cases) {
        const FormatDescriptor* format = FormatOfExtension(QLatin1String(c.extension));
        EXPECT_EQ(format ? format->readerClass.name : QString(), QLatin1String(c.readerClass)) << c.extension;
        const WriterInfo* writer = WriterOfExtension(QLatin1String(c.extension));
        EXPECT_EQ(writer ? QLatin1String(writer->extension) : QLatin1String(""), QLatin1String(c.writer)) << c.extension;
    }
    // The clip is a target of the animation export only, with no writer of stills.
    EXPECT_EQ(WriterOfExtension(QStringLiteral("AVI"))->saveIndex, 0);
    EXPECT_FALSE(WriterOfExtension(QStringLiteral("AVI"))->create);
}
