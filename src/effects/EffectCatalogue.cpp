/*
 * Holds the names of the transition effects indexed by effect number, the fixed groups they are
 * listed under, and a selection set kept as bits. The selection helpers treat a TEffectSet as
 * 32-bit words, word number / 32 holding bit number % 32, and accept the numbers 0..159 only.
 * SelectedEffects reads the set back in ascending order up to kEffectCount. Numbers here sit one
 * below the codes the region effects switch on: number 59, "Bars in from right", is bars code 60,
 * and number 98 is criss-cross code 99.
 */
#include "effects/Effects.h"

namespace vantoric {

namespace {

// Effect n's name is entry n.
constexpr const char* kNames[kEffectCount] = {
    "Expand from right",
    "Expand from left",
    "Slide in from right",
    "Slide in from left",
    "Reveal from left",
    "Reveal from right",
    "Expand in from right",
    "Expand in from left",
    "Expand in to middle",
    "Expand out from middle",
    "Reveal out from middle",
    "Reveal in from sides",
    "Expand in from sides",
    "Unroll from left",
    "Unroll from right",
    "Aggrade from right",
    "Aggrade from left",
    "Expand from bottom",
    "Expand from top",
    "Slide in from bottom",
    "Slide in from top",
    "Reveal from top",
    "Reveal from bottom",
    "Expand in from bottom",
    "Expand in from top",
    "Expand in to middle (horiz)",
    "Expand out from middle (horiz)",
    "Reveal from middle (horiz)",
    "Reveal in from top / bottom",
    "Expand in from top / bottom",
    "Unroll from top",
    "Unroll from bottom",
    "Aggrade from bottom",
    "Aggrade from top",
    "Expand from bottom right",
    "Expand from top right",
    "Expand from top left",
    "Expand from bottom left",
    "Slide in from bottom right",
    "Slide in from top right",
    "Slide in from top left",
    "Slide in from bottom left",
    "Reveal from top left",
    "Reveal from bottom left",
    "Reveal from bottom right",
    "Reveal from top right",
    "Appear and Contract to top left",
    "Appear and Contract to bottom left",
    "Appear and Contract to bottom right",
    "Appear and Contract to top right",
    "Appear and Contract to middle",
    "Expand out from center",
    "Reveal out from center",
    "Reveal in to center",
    "Quarters Reveal in to middle",
    "Quarters Expand to middle",
    "Quarters Slide in to middle",
    "Curved Reveal from left",
    "Curved Reveal from right",
    "Bars in from right",
    "Bars in from left",
    "Bars left then right",
    "Bars right then left",
    "Bars from both sides",
    "Uneven shred from right",
    "Uneven shred from left",
    "Uneven shred out from middle (horiz)",
    "Uneven shred in to middle (horiz)",
    "Curved Reveal from top",
    "Curved Reveal from bottom",
    "Bars from bottom",
    "Bars from top",
    "Bars top then bottom",
    "Bars bottom then top",
    "Bars from top and bottom",
    "Uneven shred from bottom",
    "Uneven shred from top",
    "Uneven shred from horizon",
    "Uneven shred in to horizon",
    "Curved reveal from top left",
    "Curved reveal from top right",
    "Curved reveal from bottom left",
    "Curved reveal from bottom right",
    "Circular reveal from center",
    "Circular reveal to center",
    "Criss Cross reveal from bottom right",
    "Criss Cross reveal from top right",
    "Criss Cross reveal from bottom left",
    "Criss Cross reveal from top left",
    "Criss Cross reveal bounce from top left",
    "Criss Cross reveal bounce from bottom left",
    "Criss Cross reveal bounce from top right",
    "Criss Cross reveal bounce from bottom right",
    "Criss Cross reveal from right top and bottom",
    "Criss Cross reveal from left top and bottom",
    "Criss Cross reveal from left right and bottom",
    "Criss Cross reveal from left right and top",
    "Criss Cross reveal from top left right and bottom",
    "Criss Cross reveal from bottom left top right",
    "Uneven shred from bottom and right",
    "Uneven shred from top and right",
    "Uneven shred from bottom and left",
    "Uneven shred from top and left",
    "Uneven shred from horiz and right",
    "Uneven shred from horiz and left",
    "Uneven shred from bottom and vert middle",
    "Uneven shred from top and vert middle",
    "Uneven shred from center",
    "Uneven shred to center",
    "Reveal diagonal from top left",
    "Reveal diagonal from top right",
    "Reveal diagonal from bottom left",
    "Reveal diagonal from bottom right",
    "Reveal diagonal anticlockwise",
    "Reveal diagonal clockwise",
    "Reveal clockwise from center",
    "Reveal triangular shred",
    "Fade",
    "Pivot from top left",
    "Pivot from bottom left",
    "Pivot from top right",
    "Pivot from bottom right",
    "Speckle appear from right",
    "Speckle appear from left",
    "Speckle appear from bottom",
    "Speckle appear from top",
    "Random squares appear",
    "Shutter open from left",
    "Shutter open from right",
    "Shutter open from top",
    "Shutter open from bottom",
    "Shutter open horizontally",
    "Shutter close horizontally",
    "Shutter open vertically",
    "Shutter close vertically",
    "Lattice",
    "Reveal diagonal block from left",
    "Reveal diagonal block from right",
};

}  // namespace

// Numbers outside 0..159 read as unselected instead of indexing past the set. For example, number
// 37 reads word 1, bit 5.
bool IsEffectSelected(const TEffectSet& set, int number)
{
    return number >= 0 && number < 160 && (set[size_t(number / 32)] >> (number % 32) & 1u) != 0;
}

void SelectEffect(TEffectSet& set, int number, bool selected)
{
    // Numbers outside 0..159 are ignored silently, so no word past index 4 is ever touched.
    if (number < 0 || number >= 160)
        return;
    // Sets or clears only this one bit and leaves the other 31 bits of the word as they were.
    // Selecting an effect twice, or clearing one that was never selected, changes nothing.
    const uint32_t bit = 1u << (number % 32);
    set[size_t(number / 32)] = selected ? set[size_t(number / 32)] | bit : set[size_t(number / 32)] & ~bit;
}

std::vector<int> SelectedEffects(const TEffectSet& set)
{
    std::vector<int> numbers;
    // The numbers come out ascending and each at most once, whatever order they were selected in.
    // A bit set at kEffectCount or above is never reported.
    for (int n = 0; n < kEffectCount; ++n) {
        if (IsEffectSelected(set, n))
            numbers.push_back(n);
    }
    return numbers;
}

const std::vector<TEffectGroup>& EffectGroups()
{
    // Built once, on the first call, and returned by reference, so every caller shares the one
    // list. Each group lists effect numbers, not region codes. Within a group the numbers keep the
    // order written here and are not sorted; for example, 136 and 137 come before 54 in Reveal.
    static const std::vector<TEffectGroup> groups{
        {QStringLiteral("Expand"),
         {0, 1, 6, 7, 8, 9, 12, 17, 18, 23, 24, 25, 26, 29, 34, 35, 36, 37, 51, 55}},
        {QStringLiteral("Slide"),
         {2, 3, 19, 20, 38, 39, 40, 41, 56, 118, 119, 120, 121}},
        {QStringLiteral("Reveal"),
         {4, 5, 10, 11, 21, 22, 27, 28, 42, 43, 44, 45, 52, 53, 109, 110, 111, 112, 136, 137, 54, 57, 58, 68, 69, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 113, 114, 115, 116}},
        {QStringLiteral("Unroll"),
         {13, 14, 30, 31}},
        {QStringLiteral("Aggrade"),
         {15, 16, 32, 33}},
        {QStringLiteral("Appear and Contract"),
         {46, 47, 48, 49, 50}},
        {QStringLiteral("Bars & Speckles"),
         {59, 60, 61, 62, 63, 70, 71, 72, 73, 74, 122, 123, 124, 125}},
        {QStringLiteral("Uneven"),
         {64, 65, 66, 67, 75, 76, 77, 78, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108}},
        {QStringLiteral("Shutter"),
         {127, 128, 129, 130, 131, 132, 133, 134}},
        {QStringLiteral("Misc"),
         {117, 126, 135}},
    };
    return groups;
}

QString EffectName(int number)
{
    // An out-of-range number gives a null QString instead of reading past kNames. The names are
    // plain ASCII, so Latin-1 decoding keeps them as written.
    return number >= 0 && number < kEffectCount ? QString::fromLatin1(kNames[number]) : QString();
}

}  // namespace vantoric
