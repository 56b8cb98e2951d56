// The rename and renumber rules of the batch list: one table of worked examples of both pages, and
// the integer reader the number boxes go through.

#include "batch/NamingRules.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantoric;

namespace {

using Case = TRenameRules::Case;
using Remove = TRenumberRules::Remove;

// Starts from default rules and changes only the Rename page. Renumber keeps its default.
TNamingRules Renaming(const std::function<void(TRenameRules&)>& set)
{
    TNamingRules rules;
    set(rules.Rename);
    return rules;
}

TNamingRules Renumbering(const std::function<void(TRenumberRules&)>& set)
{
    TNamingRules rules;
    // Renumber is turned on so that the Number page applies.
    rules.Renumber = true;
    set(rules.Number);
    return rules;
}

}  // namespace

TEST(NamingRules, WorkedExamplesOfBothPages)
{
    struct Example {
        const char* source;
        // index is the file's position in the list, and it drives every renumber example.
        int index;
        TNamingRules rules;
        const char* expected;
    };
    const Example examples[] = {
        {"/pics/photo.jpg", 0, Renaming([](TRenameRules& r) {
             r.Prefix = "a_";
             r.Suffix = "_b";
             r.Ext = "png";
             r.ChangeCase = Case::Upper;
         }),
         "/pics/A_PHOTO_B.PNG"},
        {"photo.jpg", 0, Renaming([](TRenameRules& r) {
             // Without CaseSensitive, the search for "O" matches the lower-case o, giving
             // ph0t0.jpg.
             r.Search = "O";
             r.Replace = "0";
             r.AllOccurrences = true;
         }),
         "ph0t0.jpg"},
        {"photo.jpg", 0, Renaming([](TRenameRules& r) {
             r.Search = "O";
             r.Replace = "0";
             r.AllOccurrences = true;
             r.CaseSensitive = true;
         }),
         "photo.jpg"},
        // First occurrence only; the extension takes part in the search; the replacement is not searched again.
        {"jpg.jpg", 0, Renaming([](TRenameRules& r) {
             r.Search = "JPG";
             r.Replace = "jpgjpg";
         }),
         "jpgjpg.jpg"},
        {"aaa.x", 0, Renaming([](TRenameRules& r) {
             // Each a becomes aa, giving six a's. The replaced text is not searched again.
             r.Search = "a";
             r.Replace = "aa";
             r.AllOccurrences = true;
         }),
         "aaaaaa.x"},
        {"a.b.jpg", 0, Renaming([](TRenameRules& r) { r.Ext = "png"; }), "a.b.png"},
        {"a.b.jpg", 0, Renaming([](TRenameRules& r) {
             r.Ext = "png";
             r.AddExt = true;
         }),
         "a.b.jpg.png"},
        {"/home/x.y/README", 0, Renaming([](TRenameRules& r) { r.Ext = "txt"; }), "/home/x.y/README.txt"},
        // Only ASCII letters change case.
        {"Émile.JPG", 0, Renaming([](TRenameRules& r) { r.ChangeCase = Case::Lower; }), "Émile.jpg"},
        {"émile.jpg", 0, Renaming([](TRenameRules& r) { r.ChangeCase = Case::Upper; }), "éMILE.JPG"},
        {"photo.jpg", 2, Renumbering([](TRenumberRules& r) {
             // 1 + index × step = 1 + 2 × 2 = 5, placed before the name.
             r.PrefixNum = "1";
             r.IncNum = "2";
         }),
         "5photo.jpg"},
        {"photo.jpg", 2, Renumbering([](TRenumberRules& r) {
             r.PrefixNum = "1";
             r.IncNum = "2";
             r.RemoveMode = Remove::FileName;
         }),
         "5.jpg"},
        {"photo.jpg", 2, Renumbering([](TRenumberRules& r) {
             r.PrefixNum = "1";
             // The prefix number is 5 and the suffix number is 10 + 2 × 2 = 14. The name is
             // removed, which leaves 514.jpg.
             r.SuffixNum = "10";
             r.IncNum = "2";
             r.RemoveMode = Remove::FileName;
         }),
         "514.jpg"},
        {"photo.jpg", 3, Renumbering([](TRenumberRules& r) {
             // 1 + 3 × 1 = 4. Remove::Ext replaces the extension with it; without Remove::Ext, the
             // next example appends it.
             r.ExtNum = "1";
             r.IncNum = "1";
             r.RemoveMode = Remove::Ext;
         }),
         "photo.4"},
        {"photo.jpg", 3, Renumbering([](TRenumberRules& r) {
             r.ExtNum = "1";
             r.IncNum = "1";
         }),
         "photo.jpg.4"},
        {"IMG_0012.jpg", 0, Renumbering([](TRenumberRules& r) {
             // The number 0012, which is 12, lies in 10..20. The result, 102, matches 100 + (12 −
             // 10) at index 0, just as 5 + (31 − 30) = 6 in the scan example below.
             r.StartNum = "10";
             r.EndNum = "20";
             r.ReplaceNum = "100";
             r.IncNum = "1";
         }),
         "IMG_102.jpg"},
        {"IMG_0012.jpg", 0, Renumbering([](TRenumberRules& r) {
             // With no EndNum given, the number is left unchanged.
             r.StartNum = "10";
             r.ReplaceNum = "100";
             r.IncNum = "1";
         }),
         "IMG_0012.jpg"},
        {"photo.jpg", 0, Renumbering([](TRenumberRules& r) { r.ReplaceNum = "7"; }), "photo.jpg7"},
        // The number found at the first "0" of "0x1F" is 31, which lies in 30..40.
        {"scan0x1F.tif", 0, Renumbering([](TRenumberRules& r) {
             r.StartNum = "30";
             r.EndNum = "40";
             r.ReplaceNum = "5";
             r.IncNum = "1";
         }),
         "scan6.tif"},
        // An empty replacement removes the number.
        {"IMG_0012.jpg", 0, Renumbering([](TRenumberRules& r) {
             // The found digits, leading zeros included, are removed.
             r.StartNum = "0";
             r.EndNum = "99";
         }),
         "IMG_.jpg"},
        {"IMG_0012.jpg", 0, Renumbering([](TRenumberRules& r) {
             r.StartNum = "10";
             r.EndNum = "20";
             r.ReplaceNum = "100";
             r.IncNum = "1";
             // Remove::FileName leaves only the new number, without even the extension.
             r.RemoveMode = Remove::FileName;
         }),
         "102"},
        {"7.jpg", 0, Renumbering([](TRenumberRules& r) { r.Leading = "00"; }), "007.jpg"},
        {"7.jpg", 0, Renumbering([](TRenumberRules& r) { r.Tailing = "_x"; }), "7_x.jpg"},
    };
    for (const Example& e : examples) {
        SCOPED_TRACE(e.source);
        EXPECT_EQ(ComputeNewName(e.rules, QString::fromUtf8(e.source), e.index), QString::fromUtf8(e.expected));
    }

    // An increment of -1 numbers the list 10, 9, 8, ...
    const TNamingRules countdown = Renumbering([](TRenumberRules& r) {
        // i = 0, 1, 2 gives 10, 9, 8 as suffixes before the extension.
        r.SuffixNum = "10";
        r.IncNum = "-1";
    });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ComputeNewName(countdown, QStringLiteral("/a/p.png"), i), QStringLiteral("/a/p%1.png").arg(10 - i));
}

TEST(NamingRules, IntegerReaderTakesDecimalAndBothHexFormsAndNothingElse)
{
    // Decimal input may carry a sign and leading spaces. Hex takes $ or 0x in either case, and
    // $FFFFFFFF reads as −1 in 32 bits. Trailing junk, a bare prefix, and values beyond the 32-bit
    // range all give 0.
    const std::pair<const char*, int32_t> cases[] = {
        {"", 0},        {"42", 42},           {"-7", -7},       {"+7", 7},          {"  12", 12},
        {"$1E", 30},    {"0x1E", 30},         {"0X1e", 30},     {"-$10", -16},      {"$FFFFFFFF", -1},
        {"12a", 0},     {"1 2", 0},           {"x", 0},         {"$", 0},           {"0x", 0},
        {"2147483647", 2147483647}, {"2147483648", 0}, {"-2147483648", INT32_MIN}, {"$100000000", 0}, {"007", 7},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ReadInteger(QString::fromLatin1(text)), value) << text;
}
