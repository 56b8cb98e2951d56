// The catalogue of effects, the stored selection set and the program's generator.

#include "effects/Effects.h"

#include "support/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <set>

using namespace vantoric;
using namespace vantoric::test;

TEST(EffectCatalogue, TenGroupsHoldEveryEffectOnce)
{
    const auto& groups = EffectGroups();
    // The ten sizes below add up to 138, so kEffectCount must be 138 for the size check to pass.
    ASSERT_EQ(groups.size(), 10u);
    // A multiset rather than a set, so a number listed in two groups raises both the total and its
    // own count above one.
    std::multiset<int> numbers;
    std::vector<size_t> sizes;
    for (const TEffectGroup& g : groups) {
        sizes.push_back(g.Members.size());
        numbers.insert(g.Members.begin(), g.Members.end());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{20, 13, 49, 4, 4, 5, 14, 18, 8, 3}));
    ASSERT_EQ(numbers.size(), size_t(kEffectCount));
    // With the total equal to kEffectCount, one occurrence of each number from 0 up leaves no room
    // for numbers out of range.
    for (int n = 0; n < kEffectCount; ++n)
        EXPECT_EQ(numbers.count(n), 1u) << n;
    EXPECT_EQ(groups[2].Name, QStringLiteral("Reveal"));
    EXPECT_EQ(EffectName(57), QStringLiteral("Curved Reveal from left"));
    EXPECT_EQ(EffectName(79), QStringLiteral("Curved reveal from top left"));
    EXPECT_EQ(EffectName(137), QStringLiteral("Reveal diagonal block from right"));
    // Numbers past the end or below zero get an empty name instead of failing.
    EXPECT_TRUE(EffectName(138).isEmpty());
    EXPECT_TRUE(EffectName(-1).isEmpty());
}

TEST(EffectCatalogue, SelectionSetListsOnlyRealEffects)
{
    std::vector<int> all(kEffectCount);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(SelectedEffects(kAllEffects), all);  // bits 138..159 are set but belong to no effect

    // Five 32-bit words hold bits 0 to 159. Effect n is bit n % 32 of word n / 32, so 0 and 31
    // give 0x80000001 in word 0, and 32 is bit 0 of word 1.
    TEffectSet set{};
    for (int n : {0, 31, 32, 100, 137, 138, 159})
        SelectEffect(set, n, true);
    EXPECT_EQ(SelectedEffects(set), (std::vector<int>{0, 31, 32, 100, 137}));
    EXPECT_EQ(set[0], 0x80000001u);
    EXPECT_EQ(set[4], 0x80000600u);  // 137 is bit 9 of word 4, 138 bit 10, 159 bit 31
    SelectEffect(set, 31, false);
    EXPECT_FALSE(IsEffectSelected(set, 31));
    EXPECT_TRUE(IsEffectSelected(set, 32));
    EXPECT_TRUE(SelectedEffects(TEffectSet{}).empty());
}

TEST(EffectRandomNumbers, SeededSequenceIsRepeatableUniformAndReplaceable)
{
    TSeededRandom a(42), b(42);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.Random(1000), b.Random(1000));
    // Any bound of 1 or less, including zero and negative bounds, yields 0.
    EXPECT_EQ(a.Random(0), 0);
    EXPECT_EQ(a.Random(-3), 0);
    EXPECT_EQ(a.Random(1), 0);

    // 70000 draws of 0..6: each count within 5 standard deviations (about 97) of 10000.
    std::array<int, 7> counts{};
    for (int i = 0; i < 70000; ++i) {
        const int r = a.Random(7);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
        ++counts[size_t(r)];
    }
    for (int c : counts)
        EXPECT_NEAR(c, 10000, 485);

    // Reseeding with 9 makes the first draw repeatable, so the matching draw after the scripted
    // scope shows the scoped replacement was undone.
    SeedEffectRandom(9);
    const int first = EffectRandom().Random(1 << 30);
    {
        TScriptedRandom scripted({5, 6});
        // While use lives, EffectRandom hands out the scripted values in order.
        ScopedEffectRandom use(scripted);
        EXPECT_EQ(EffectRandom().Random(10), 5);
        EXPECT_EQ(EffectRandom().Random(10), 6);
    }
    SeedEffectRandom(9);
    EXPECT_EQ(EffectRandom().Random(1 << 30), first);  // the program's generator is back
}
