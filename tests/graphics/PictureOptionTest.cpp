/*
 * Tests TPictureOption, the record of per-format writer settings. It checks default values and
 * field widths, copying and equality, the table of option kinds, the name lists for choice fields
 * and printing with the password masked. SetPictureOption sets one field from a command-line name
 * and text; it is tested at range ends, on each accepted text form, on refused texts and for its
 * error messages. A refused value must leave the record unchanged. The last test ties the field
 * table to FindPictureOptionField and to the option names the writers take.
 */
#include "graphics/PictureOption.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <sstream>

using namespace vantoric;

namespace {

TEST(PictureOptionTest, DefaultRecordHoldsTheDocumentedDefaults)
{
    // The shared default record, which the other tests copy as their starting point.
    const TPictureOption& d = DefaultPictureOption;
    EXPECT_EQ(d.Kind, okNone);
    EXPECT_EQ(d.JpegQuality, 80);
    EXPECT_FALSE(d.JpegProgressive);
    EXPECT_FALSE(d.JpegOptimizeHuffman);
    EXPECT_EQ(d.GifCompression, 1);
    EXPECT_EQ(d.GifDitherMode, 0);
    EXPECT_EQ(d.GifColorReduction, 6);
    EXPECT_EQ(d.GifReductionBits, 8);
    EXPECT_FALSE(d.GifAnimated);
    EXPECT_TRUE(d.GifTransparent);
    EXPECT_TRUE(d.GifOptimizePalette);
    EXPECT_EQ(d.PngGamma, 0.5);
    EXPECT_EQ(d.PngCompression, 1);
    EXPECT_TRUE(d.PngProgressive);
    EXPECT_FALSE(d.PngTransparent);
    EXPECT_EQ(d.PngTransparentColor, 0u);
    EXPECT_FALSE(d.PngBackground);
    EXPECT_EQ(d.PngBackgroundColor, 0u);
    EXPECT_EQ(d.TiffCompression, 0);
    EXPECT_EQ(d.IconRenderMethod, 0);
    EXPECT_EQ(d.CifAlgorithm, 4);
    EXPECT_TRUE(d.CifPassword.isEmpty());
    EXPECT_TRUE(d.CifMaskPassword);
    EXPECT_FALSE(d.CifCaseSensitive);
    EXPECT_FALSE(d.AviCompress);

    // Widths as the record declares them.
    static_assert(sizeof(d.Kind) == 1 && sizeof(d.JpegQuality) == 1 && sizeof(d.GifReductionBits) == 4
                  && sizeof(d.PngGamma) == 8 && sizeof(d.PngTransparentColor) == 4 && sizeof(d.CifAlgorithm) == 1);
    // GifReductionBits must be a signed type, not only four bytes wide.
    static_assert(std::is_signed_v<decltype(d.GifReductionBits)>);
}

TEST(PictureOptionTest, CopiesAreIndependentValues)
{
    // The password is a QString value, so appending to the copy must leave the owner's text alone.
    TPictureOption owner = DefaultPictureOption;
    owner.CifPassword = QStringLiteral("first");
    TPictureOption copy = owner;
    copy.CifPassword += QStringLiteral("!");
    copy.JpegQuality = 10;
    EXPECT_EQ(owner.CifPassword, QStringLiteral("first"));
    EXPECT_EQ(owner.JpegQuality, 80);
    // Equality covers the changed fields, so the copy differs; and a default-constructed record
    // equals DefaultPictureOption.
    EXPECT_NE(owner, copy);
    EXPECT_EQ(DefaultPictureOption, TPictureOption{});
}

TEST(PictureOptionTest, KindTable)
{
    const char* const tabs[] = {"", "JPEG", "GIF", "PNG", "TIF", "Icon", "CIF", "AVI", "WebP", "AVIF"};
    // Each entry's Kind equals its index, so OptionKinds() can be indexed by kind value; kind 0
    // has an empty tab name.
    for (int kind = 0; kind < kOptionKindCount; ++kind) {
        EXPECT_EQ(OptionKinds()[size_t(kind)].Kind, kind);
        EXPECT_STREQ(OptionKinds()[size_t(kind)].Tab, tabs[kind]);
    }
}

TEST(PictureOptionTest, ItemListsInValueOrder)
{
    EXPECT_EQ(GifDitherModeNames().size(), 7u);
    EXPECT_EQ(GifDitherModeNames()[4], QStringLiteral("Jarvis, Judice & Ninke dithering"));
    ASSERT_EQ(GifColorReductionNames().size(), 8u);
    // GifColorReduction values start at 1, so names are indexed by value minus one; the default 6
    // lands on index 5.
    EXPECT_EQ(GifColorReductionNames()[kGifOptimalColorReduction - 1], QStringLiteral("Optimal 2^n color palette"));
    EXPECT_EQ(GifColorReductionNames()[DefaultPictureOption.GifColorReduction - 1], QStringLiteral("Netscape 216 color palette"));
    EXPECT_EQ(TiffCompressionNames(), (std::vector<QString>{"Uncompressed", "Packbits", "Group3.1", "Group3.2", "Group4", "ZLib", "JPEG"}));
    // Four algorithm names cover the values 4 to 7, as the range test and the error text pairing 7
    // with "256-bit Rijndael" show.
    EXPECT_EQ(CifAlgorithmNames(), (std::vector<QString>{"448-bit Blowfish", "256-bit Twofish", "128-bit Cast128", "256-bit Rijndael"}));
    EXPECT_EQ(PngCompressionNames(), (std::vector<QString>{"Low", "Medium", "High"}));
}

TEST(PictureOptionTest, PrintingNeverShowsThePassword)
{
    TPictureOption o = DefaultPictureOption;
    o.CifPassword = QStringLiteral("Hunter2secret");
    o.JpegQuality = 93;
    std::ostringstream out;
    // The password is printed as "***" while other fields appear as Name=value.
    out << o;
    EXPECT_EQ(out.str().find("Hunter2secret"), std::string::npos);
    EXPECT_NE(out.str().find("CifPassword=***"), std::string::npos);
    EXPECT_NE(out.str().find("JpegQuality=93"), std::string::npos);
}

// The integer fields at both ends of their range and one step outside.
TEST(PictureOptionTest, IntegerRangesAcceptTheEndsAndRefuseBeyond)
{
    const struct {
        const char* name;
        // min and max are both inclusive; gif-compression's range of 1 to 1 allows a single value,
        // and png-transparent-color's top of 0xFFFFFF still fits the int the getter returns.
        int min, max;
        std::function<int(const TPictureOption&)> field;
    } ranges[] = {
        {"jpeg-quality", 1, 100, [](const TPictureOption& o) { return int(o.JpegQuality); }},
        {"gif-compression", 1, 1, [](const TPictureOption& o) { return int(o.GifCompression); }},
        {"gif-dither", 0, 6, [](const TPictureOption& o) { return int(o.GifDitherMode); }},
        {"gif-color-reduction", 1, 8, [](const TPictureOption& o) { return int(o.GifColorReduction); }},
        {"gif-reduction-bits", 3, 8, [](const TPictureOption& o) { return int(o.GifReductionBits); }},
        {"png-compression", 0, 2, [](const TPictureOption& o) { return int(o.PngCompression); }},
        {"tiff-compression", 0, 6, [](const TPictureOption& o) { return int(o.TiffCompression); }},
        {"icon-render-method", 0, 2, [](const TPictureOption& o) { return int(o.IconRenderMethod); }},
        {"cif-algorithm", 4, 7, [](const TPictureOption& o) { return int(o.CifAlgorithm); }},
        {"png-transparent-color", 0, 0xFFFFFF, [](const TPictureOption& o) { return int(o.PngTransparentColor); }},
    };
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.name);
        const QString name = QLatin1String(r.name);
        // Both ends must be accepted and stored exactly as given.
        for (int v : {r.min, r.max}) {
            TPictureOption o = DefaultPictureOption;
            o.PngTransparentColor = 0x123456;  // so that 0 shows as a change
            SetPictureOption(o, name, QString::number(v));
            EXPECT_EQ(r.field(o), v);
        }
        // One step beyond either end, such as jpeg-quality 0 or 101, throws, and the record must
        // still equal the default, so nothing is written before the check.
        for (int v : {r.min - 1, r.max + 1}) {
            TPictureOption o = DefaultPictureOption;
            EXPECT_THROW(SetPictureOption(o, name, QString::number(v)), Error) << v;
            EXPECT_EQ(o, DefaultPictureOption);
        }
    }
}

TEST(PictureOptionTest, SetsFieldsFromTheirTextForms)
{
    // Each case sets one field on a default copy and compares it with a default copy changed by
    // hand, so a write to any other field also fails. Integers are trimmed (" 90 "); yes, ON and 1
    // mean true, while false and 0 mean false. Choices take a short word such as "floyd", "high"
    // or "rijndael", or a full name. Gamma 2.344 is stored as 2.34. Colours may be #RRGGBB, 0x
    // hex, decimal (65280 is 0x00FF00) or a name. The password keeps its spaces and case.
    const struct {
        const char* name;
        const char* text;
        std::function<void(TPictureOption&)> expect;
    } cases[] = {
        {"jpeg-quality", " 90 ", [](TPictureOption& o) { o.JpegQuality = 90; }},
        {"jpeg-progressive", "yes", [](TPictureOption& o) { o.JpegProgressive = true; }},
        {"jpeg-optimize-huffman", "ON", [](TPictureOption& o) { o.JpegOptimizeHuffman = true; }},
        {"png-progressive", "false", [](TPictureOption& o) { o.PngProgressive = false; }},
        {"gif-transparent", "0", [](TPictureOption& o) { o.GifTransparent = false; }},
        {"gif-compression", "rle", [](TPictureOption& o) { o.GifCompression = 1; }},
        {"gif-dither", "floyd", [](TPictureOption& o) { o.GifDitherMode = 1; }},
        {"gif-dither", "Burkes dithering", [](TPictureOption& o) { o.GifDitherMode = 6; }},
        {"gif-color-reduction", "2^n", [](TPictureOption& o) { o.GifColorReduction = 7; }},
        {"gif-color-reduction", "netscape", [](TPictureOption& o) { o.GifColorReduction = 6; }},
        {"png-gamma", "1.25", [](TPictureOption& o) { o.PngGamma = 1.25; }},
        {"png-gamma", "0.2", [](TPictureOption& o) { o.PngGamma = 0.2; }},
        {"png-gamma", "5", [](TPictureOption& o) { o.PngGamma = 5.0; }},
        {"png-gamma", "2.344", [](TPictureOption& o) { o.PngGamma = 2.34; }},
        {"png-compression", "high", [](TPictureOption& o) { o.PngCompression = 2; }},
        {"png-transparent-color", "#FF8000", [](TPictureOption& o) { o.PngTransparentColor = 0xFF8000; }},
        {"png-transparent-color", "0x0000ff", [](TPictureOption& o) { o.PngTransparentColor = 0x0000FF; }},
        {"png-background-color", "65280", [](TPictureOption& o) { o.PngBackgroundColor = 0x00FF00; }},
        {"png-background-color", "red", [](TPictureOption& o) { o.PngBackgroundColor = 0xFF0000; }},
        {"tiff-compression", "zlib", [](TPictureOption& o) { o.TiffCompression = 5; }},
        {"tiff-compression", "Group3.2", [](TPictureOption& o) { o.TiffCompression = 3; }},
        {"icon-render-method", "center", [](TPictureOption& o) { o.IconRenderMethod = 2; }},
        {"cif-algorithm", "rijndael", [](TPictureOption& o) { o.CifAlgorithm = 7; }},
        {"cif-password", " Mixed Case ", [](TPictureOption& o) { o.CifPassword = QStringLiteral(" Mixed Case "); }},
        {"cif-case-sensitive", "1", [](TPictureOption& o) { o.CifCaseSensitive = true; }},
    };
    for (const auto& c : cases) {
        TPictureOption actual = DefaultPictureOption;
        TPictureOption expected = DefaultPictureOption;
        SetPictureOption(actual, QLatin1String(c.name), QString::fromUtf8(c.text));
        c.expect(expected);
        EXPECT_EQ(actual, expected) << c.name << " " << c.text;
    }
}

TEST(PictureOptionTest, RefusesBadTextsAndKeepsTheRecord)
{
    // Refused texts: empty or non-integer text, integer overflow and unknown boolean words. Gamma
    // outside 0.2 to 5, not finite, written with a comma or overflowing a double is refused. So
    // are colours above 0xFFFFFF or malformed, a word matching two choices ("group3" fits Group3.1
    // and Group3.2), "optimal" for colour reduction, and names that are misspelled or not
    // settable, such as Kind and gif-animated.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"jpeg-quality", ""},          {"jpeg-quality", "abc"},       {"jpeg-quality", "9.5"},
        {"jpeg-quality", "99999999999999999999"},                     {"jpeg-progressive", "maybe"},
        {"png-gamma", "0.1"},          {"png-gamma", "5.01"},         {"png-gamma", "nan"},
        {"png-gamma", "inf"},          {"png-gamma", "1,5"},          {"png-gamma", "1e400"},
        {"png-transparent-color", "16777216"},                         {"png-transparent-color", "#12345678"},
        {"png-transparent-color", "0x-5"},                             {"png-transparent-color", "nocolour"},
        {"tiff-compression", "group3"} /* ambiguous */,               {"gif-color-reduction", "optimal"},
        {"gif-dither", ""},            {"cif-algorithm", "aes"},      {"jpeg-qualty", "80"},
        {"Kind", "1"},                 {"gif-animated", "1"},
    };
    for (const auto& c : cases) {
        TPictureOption o = DefaultPictureOption;
        EXPECT_THROW(SetPictureOption(o, QLatin1String(c.name), QString::fromUtf8(c.text)), Error) << c.name << " " << c.text;
        // After each refusal the record must still equal the default.
        EXPECT_EQ(o, DefaultPictureOption) << c.name;
    }
}

TEST(PictureOptionTest, ErrorsNameTheFieldAndItsRange)
{
    TPictureOption o;
    try {
        SetPictureOption(o, QStringLiteral("jpeg-quality"), QStringLiteral("101"));
        FAIL() << "no error";
    } catch (const Error& e) {
        // The message quotes the text, names the field and states the inclusive range.
        EXPECT_EQ(e.message(), QStringLiteral("Invalid value \"101\" for jpeg-quality: expected an integer from 1 to 100"));
    }
    try {
        SetPictureOption(o, QStringLiteral("cif-algorithm"), QStringLiteral("8"));
        FAIL() << "no error";
    } catch (const Error& e) {
        // For a choice field the message pairs each value with its name.
        EXPECT_TRUE(e.message().contains(QStringLiteral("7 \"256-bit Rijndael\""))) << e.message().toStdString();
    }
}

TEST(PictureOptionTest, FieldTableCoversTheWritersOptions)
{
    std::set<std::string> names;
    // Each field name must be unique and found by FindPictureOptionField at the same table
    // address, and its Kind must be an actual option kind.
    for (const TOptionField& f : PictureOptionFields()) {
        EXPECT_TRUE(names.insert(f.Name).second) << f.Name;
        EXPECT_EQ(FindPictureOptionField(QLatin1String(f.Name)), &f);
        EXPECT_NE(f.Kind, okNone) << f.Name;
        if (f.Type == TOptionField::Choice && f.Choices) {
            // A choice list holds one name per value from Min to Max; cif-algorithm's range of 4
            // to 7 needs four names.
            EXPECT_EQ(f.Choices->size(), size_t(f.Max - f.Min + 1)) << f.Name;
        }
    }
    // Every option a writer takes has a command-line form.
    for (const char* name : {"jpeg-quality", "jpeg-progressive", "jpeg-optimize-huffman", "gif-compression", "gif-dither",
                             "gif-color-reduction", "gif-reduction-bits", "gif-transparent", "gif-optimize-palette",
                             "png-gamma", "png-compression", "png-progressive", "png-transparent", "png-transparent-color",
                             "png-background", "png-background-color", "tiff-compression", "icon-render-method",
                             "cif-algorithm", "cif-password", "cif-case-sensitive"})
        EXPECT_TRUE(names.count(name)) << name;
    // An unknown name gives null rather than throwing.
    EXPECT_EQ(FindPictureOptionField(QStringLiteral("nothing")), nullptr);
}

}  // namespace
