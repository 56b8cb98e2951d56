/*
 * Checks the pure view arithmetic and the picture file filters against expected values: zoom steps
 * and the pixel extents they give, the zoom that fits a picture into an area, centring and panning
 * limits, and the text shown for a load time. The filter tests run the wildcard matcher over a
 * case table. They then check that the all-images entry, the per-format entries and the format
 * table's extensions name the same 62 patterns. The open dialog's list matches the full one except
 * for a shorter all-images entry.
 */
#include "app/FileFilters.h"
#include "app/OpenDialog.h"
#include "app/ViewMath.h"
#include "codecs/Formats.h"
#include "graphics/FormatList.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace vantoric;

TEST(ViewMathTest, ZoomStepTruncatesLikeTheExtendedProduct)
{
    // The double nearest to 1.4 lies just below it: one step from actual size shows 139 %, and a
    // 100-pixel picture becomes 139 pixels wide.
    const double z = ZoomedIn(1.0);
    // ZoomPercent and ScaledExtent both truncate: 100 × 1.3999… is just under 140, so both give
    // 139.
    EXPECT_EQ(ZoomPercent(z), 139);
    EXPECT_EQ(ScaledExtent(z, 100), 139);
    EXPECT_EQ(ScaledExtent(1.0, 100), 100);
    EXPECT_EQ(ZoomPercent(0.4), 40);
}

TEST(ViewMathTest, RepeatedLessOnTenPixels)
{
    // The expected sizes equal 10 divided by successive powers of 1.4, truncated: 7.1 → 7, 5.1 →
    // 5, 3.6 → 3, 2.6 → 2, 1.9 → 1, 1.3 → 1, then 0.95 → 0, so a small picture reaches zero width
    // after seven steps.
    double z = 1.0;
    std::vector<int> sizes;
    for (int i = 0; i < 7; ++i) {
        z = ZoomedOut(z);
        sizes.push_back(ScaledExtent(z, 10));
    }
    EXPECT_EQ(sizes, (std::vector<int>{7, 5, 3, 2, 1, 1, 0}));
}

TEST(ViewMathTest, BestFitPicksTheTighterSide)
{
    // The zoom is the smaller of the two area-to-picture ratios: 400/1000 = 0.4 against 300/500 =
    // 0.6 gives 0.4, and 500 × 0.4 = 200 rows.
    EXPECT_DOUBLE_EQ(*BestFitZoom(1000, 500, 400, 300), 0.4);
    EXPECT_EQ(ScaledExtent(*BestFitZoom(1000, 500, 400, 300), 500), 200);
    // A picture smaller than the area is enlarged: 400/100 = 4 against 300/50 = 6 gives 4.
    EXPECT_DOUBLE_EQ(*BestFitZoom(100, 50, 400, 300), 4.0);
    EXPECT_DOUBLE_EQ(*BestFitZoom(300, 600, 400, 300), 0.5);  // taller than the area: the height decides
    EXPECT_FALSE(BestFitZoom(0, 0, 400, 300).has_value());
}

TEST(ViewMathTest, CentringAndClamping)
{
    // Each axis is centred separately: (400 − 100)/2 = 150 and (300 − 50)/2 = 125. An axis where
    // the picture is wider than the area, or larger by a single pixel, starts at 0.
    EXPECT_EQ(CenteredOffset({100, 50}, {400, 300}), QPoint(150, 125));
    EXPECT_EQ(CenteredOffset({800, 50}, {400, 300}), QPoint(0, 125));
    EXPECT_EQ(CenteredOffset({401, 301}, {400, 300}), QPoint(0, 0));
    // The offset is kept between area − extent and 0, here −400 and 0: 10 becomes 0, −500 becomes
    // −400, and −123 already lies inside.
    EXPECT_EQ(ClampOffset(10, 800, 400), 0);
    EXPECT_EQ(ClampOffset(-500, 800, 400), -400);
    EXPECT_EQ(ClampOffset(-123, 800, 400), -123);
}

TEST(ViewMathTest, LoadTimeText)
{
    // Milliseconds show as seconds with one decimal, halves rounding up (350 → 0.4, 1250 → 1.3).
    // At 123456 and above the tenth is 0, so 123500 → 124.0 is rounded to whole seconds. From
    // 999500, which would reach 1000, three significant digits in exponent form follow (1234567 →
    // 1.23E+3).
    const struct {
        int64_t ms;
        const char* text;
    } cases[] = {
        {0, "0.0"}, {345, "0.3"}, {350, "0.4"}, {49, "0.0"}, {50, "0.1"}, {1249, "1.2"}, {1250, "1.3"},
        {12345, "12.3"}, {99949, "99.9"}, {99950, "100.0"}, {123456, "123.0"}, {123500, "124.0"},
        {999499, "999.0"}, {999500, "1.00E+3"}, {1234567, "1.23E+3"}, {45600000, "4.56E+4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLoadTime(c.ms).toStdString(), c.text) << c.ms << " ms";
}

TEST(FileFiltersTest, WildcardsMatchWithoutRegardToCase)
{
    const struct {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"a.bmp", "*.BMP", true},   {"A.BmP", "*.bmp", true},     {"a.bmp.txt", "*.BMP", false},
        {"bmp", "*.BMP", false},    {".bmp", "*.BMP", true},      {"x.jpeg", "*.JPE", false},
        {"x.jpe", "*.JPE", true},   {"ab.c", "a?.c", true},       {"a.c", "a?.c", false},
        {"abc", "a*b*c", true},     {"aXbYc", "a*b*c", true},     {"acb", "a*b*c", false},
        {"photo [1].png", "photo [1].png", true}, {"anything", "*", true}, {"", "*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesWildcard(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.match)
            << c.name << " ~ " << c.pattern;
    EXPECT_TRUE(MatchesAnyWildcard(QStringLiteral("x.TIFF"), {QStringLiteral("*.TIF"), QStringLiteral("*.TIFF")}));
    // A name matches a list only if some pattern matches, so an empty list matches nothing.
    EXPECT_FALSE(MatchesAnyWildcard(QStringLiteral("x.TIFF"), {}));
}

TEST(FileFiltersTest, AllImagesCoversTheFormatTable)
{
    RegisterFormats();
    const auto& filters = PictureFilters();
    ASSERT_EQ(filters.size(), 37u);
    EXPECT_EQ(filters[0].text, QStringLiteral("All images"));
    // The all-images patterns come in two alphabetical runs: 48 from *.ANI to *.WMF, then 14 from
    // *.AFI to *.VST, 62 in all.
    EXPECT_EQ(PatternString(filters[0]),
              QStringLiteral("*.ANI;*.AVI;*.AVIF;*.BMP;*.BW;*.CEL;*.CIF;*.CUR;*.CUT;*.DCX;*.DXF;*.EMF;*.EPS;*.GIF;"
                             "*.HEIC;*.HEIF;*.HGL;*.HPG;*.ICO;*.IMG;*.JPEG;*.JPG;*.JXL;*.MAC;*.PBM;*.PCC;*.PCD;*.PCX;*.PDD;"
                             "*.PGM;*.PIC;*.PLT;*.PNG;*.PPM;*.PSD;*.PSP;*.RGB;*.RLA;*.RLE;*.RPF;*.SGI;*.SLD;*.TGA;*.TIF;"
                             "*.UFO;*.WBMP;*.WEBP;*.WMF;*.AFI;*.AVIFS;*.DIB;*.HG;*.HIF;*.JFIF;*.JIF;*.JPE;*.PLO;*.PTF;"
                             "*.RGBA;*.SCR;*.TIFF;*.VST"));
    // Entries 1 to 36 follow in alphabetical order of their text, ignoring case ('Autodesk SLD'
    // comes before 'AVIF').
    const QStringList texts = {
        "Alias/Wavefront images (*.RLA;*.RPF)", "Audio/Video Interleave Files (*.AVI)",
        "Autodesk DXF Images (*.DXF)", "Autodesk images (*.CEL;*.PIC)", "Autodesk SLD Images (*.SLD)", "AVIF images (*.AVIF;*.AVIFS)",
        "CompuServe (87a, 89a) (*.GIF)", "Dr. Halo images (*.CUT)", "Encapsulated Postscript (*.EPS)",
        "Encrypted Image File (*.CIF)", "GEM Paint (*.IMG)", "HEIF images (*.HEIC;*.HEIF;*.HIF)", "HPGL Graphic (*.HG;*.HGL;*.HPG;*.PLO;*.PLT)",
        "JPEG images (*.JFIF;*.JIF;*.JPE;*.JPEG;*.JPG)", "JPEG XL images (*.JXL)", "Kodak Photo-CD images (*.PCD)", "MacPaint Picture (*.MAC)",
        "Multi-Paged PCX (*.DCX)", "Paintshop Pro images (*.PSP)", "Photoshop images (*.PDD;*.PSD)",
        "Plain text file (*.PTF)", "Portable map images (*.PBM;*.PGM;*.PPM)", "Portable network graphic (*.PNG)",
        "SGI images (*.BW;*.RGB;*.RGBA;*.SGI)", "Tagged image file format (*.TIF;*.TIFF)",
        "Truevision TARGA (*.AFI;*.TGA;*.VST)", "UFO Images (*.UFO)", "WebP images (*.WEBP)", "Windows animated cursor (*.ANI)",
        "Windows bitmaps (*.BMP;*.DIB;*.RLE)", "Windows cursor (*.CUR)", "Windows icons (*.ICO)",
        "Windows metafiles (*.EMF;*.WMF)", "Wireless Bitmap (*.WBMP)", "Word 5.x screen capture images (*.SCR)",
        "ZSoft Paintbrush (*.PCC;*.PCX)"};
    for (size_t i = 1; i < filters.size(); ++i) {
        EXPECT_EQ(filters[i].text, texts[qsizetype(i - 1)]) << i;
        // The patterns are those the text shows.
        EXPECT_TRUE(filters[i].text.endsWith(u'(' + PatternString(filters[i]) + u')')) << i;
    }

    QSet<QString> table;
    // Extensions are upper-cased and prefixed with '*.' to compare with the patterns; the set
    // drops a repeated extension, so 62 counts distinct ones.
    for (const TExtensionEntry& entry : TFileFormatList::Instance().Extensions())
        table.insert(QStringLiteral("*.") + entry.extension.toUpper());
    ASSERT_EQ(table.size(), 62);
    const QStringList all = filters[0].patterns;
    EXPECT_EQ(all.size(), 62);
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()), table);

    // Every extension also has an entry of its own, and the own entries name nothing outside the table.
    QSet<QString> own;
    for (size_t i = 1; i < filters.size(); ++i)
        for (const QString& pattern : filters[i].patterns)
            own.insert(pattern);
    EXPECT_EQ(own, table);
}

TEST(FileFiltersTest, OpenDialogLeavesOutTheRarePatterns)
{
    const auto& dialog = OpenDialogFilters();
    ASSERT_EQ(dialog.size(), 37u);
    const QString all = PatternString(dialog[0]);
    // 292 characters is exactly the 48 patterns of the first run joined by semicolons (149
    // extension letters, 96 for '*.', 47 separators). The dialog thus leaves out the 14 of the
    // second run, such as *.JFIF, while each per-format entry keeps all its patterns.
    EXPECT_EQ(all.size(), 292);
    EXPECT_TRUE(all.endsWith(QStringLiteral("*.WMF")));
    EXPECT_FALSE(dialog[0].patterns.contains(QStringLiteral("*.JFIF")));
    EXPECT_TRUE(PictureFilters()[0].patterns.contains(QStringLiteral("*.JFIF")));
    for (size_t i = 1; i < dialog.size(); ++i)
        EXPECT_EQ(dialog[i].patterns, PictureFilters()[i].patterns);

    // The dialog's own filter strings carry the patterns in the form it reads, after the shown text.
    const QStringList names = OpenDialogNameFilters();
    ASSERT_EQ(names.size(), 37);
    // Index 30 is the 30th per-format entry after all-images at 0; the shown text is followed by
    // the same patterns, space-separated in parentheses, the form Qt's file dialog reads.
    EXPECT_EQ(names[30], QStringLiteral("Windows bitmaps (*.BMP;*.DIB;*.RLE) (*.BMP *.DIB *.RLE)"));
    EXPECT_TRUE(names[0].startsWith(QStringLiteral("All images (*.ANI *.AVI ")));
}
