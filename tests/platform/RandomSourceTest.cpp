/*
 * Checks random numbers at three levels: a seeded generator, ranges drawn from a generator that
 * may be shared, and unseeded bits from the system. Tests with a fixed seed repeat exactly, so
 * their limits on counts do not fail by chance, while the system's draws differ between runs and
 * get wider limits. uniformBelow takes its bits from a callable, so one test can feed it chosen
 * draws and count how many it uses.
 */
#include "platform/random/RandomSource.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

using namespace pemlark;

namespace {

std::vector<int64_t> draw(MersenneTwisterRandomSource& s, int n) {
    std::vector<int64_t> out;
    for (int i = 0; i < n; ++i) out.push_back(s.nextInt());
    return out;
}

}  // namespace

TEST(MersenneTwisterRandomSource, SeedingIsFixedAcrossBuilds) {
    // Stored brushes and effects replay from their seeds: these values must never change.
    MersenneTwisterRandomSource s(12345);
    // Two generators agreeing shows only that one build is consistent with itself; the literal
    // values below tie it to other builds.
    const std::vector<int64_t> golden = draw(s, 4);
    MersenneTwisterRandomSource again(12345);
    EXPECT_EQ(draw(again, 4), golden);
    EXPECT_EQ(golden, (std::vector<int64_t>{-1591961605, 1574588925, 1297187624, -1640313118}));
}

TEST(MersenneTwisterRandomSource, SeedControlsTheSequence) {
    // high has the same lower 32 bits as the seed 1, so cutting seeds to 32 bits would make its
    // draws equal those of a.
    MersenneTwisterRandomSource a(1), b(1), high(1 + (uint64_t{1} << 32));
    const auto first = draw(a, 16);
    EXPECT_EQ(draw(b, 16), first);
    EXPECT_NE(draw(high, 16), first);  // the upper half of the seed counts
    a.setSeed(1);
    EXPECT_EQ(a.seed(), 1u);
    EXPECT_EQ(draw(a, 16), first);

    MersenneTwisterRandomSource unseeded1, unseeded2;
    EXPECT_NE(unseeded1.seed(), unseeded2.seed());
}

TEST(MersenneTwisterRandomSource, IntsSpanTheSigned32BitRange) {
    MersenneTwisterRandomSource s(9);
    bool negative = false, large = false;
    for (int64_t v : draw(s, 1000)) {
        ASSERT_GE(v, INT32_MIN);
        ASSERT_LE(v, INT32_MAX);
        negative |= v < 0;
        // About a quarter of the signed range lies above 2^30.
        large |= v > (int64_t{1} << 30);
    }
    EXPECT_TRUE(negative && large);
    int trues = 0;
    for (int i = 0; i < 1000; ++i) trues += s.nextBool();
    EXPECT_GT(trues, 400);
    EXPECT_LT(trues, 600);
}

TEST(RandomDistribution, InclusiveBoundsAndEvenSpread) {
    auto source = std::make_shared<MersenneTwisterRandomSource>(77);
    RandomDistribution d(source, -2, 1);
    // Each value is due about 1000 times in 4000 draws with a standard deviation near 27, so the
    // limits lie over five deviations away. Adding 2 maps -2..1 to the indexes 0..3.
    std::array<int, 4> counts{};
    for (int i = 0; i < 4000; ++i) {
        const int64_t v = d.nextInt();
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 1);
        ++counts[static_cast<size_t>(v + 2)];
    }
    for (int c : counts) {
        EXPECT_GT(c, 850);
        EXPECT_LT(c, 1150);
    }
    EXPECT_EQ(RandomDistribution(source, 5, 5).nextInt(), 5);
    // With the bounds reversed, the lower one (the first argument) is returned.
    EXPECT_EQ(RandomDistribution(source, 6, 5).nextInt(), 6);
}

TEST(RandomDistribution, DistributionsOverOneSourceShareItsPosition) {
    auto shared = std::make_shared<MersenneTwisterRandomSource>(5);
    RandomDistribution x(shared, 0, 1000), y(shared, 0, 1000);
    // The reference order comes from a separate source with the same seed. If x and y each kept a
    // position, y would return first again instead of second.
    RandomDistribution alone(std::make_shared<MersenneTwisterRandomSource>(5), 0, 1000);
    const int64_t first = alone.nextInt(), second = alone.nextInt();
    EXPECT_EQ(x.nextInt(), first);
    EXPECT_EQ(y.nextInt(), second);
    EXPECT_EQ(x.source(), y.source());
}

TEST(RandomSource, SecureSeedsDiffer) {
    EXPECT_NE(secureRandomSeed(), secureRandomSeed());
}

TEST(RandomSource, SystemBitsVaryAcrossDrawsAndThreads) {
    // Far more draws than one read-ahead block holds.
    std::array<int, 32> ones{};
    // Each bit is due 2048 times with a standard deviation of 32, so the limits are more than ten
    // deviations away.
    for (int i = 0; i < 4096; ++i) {
        const uint32_t bits = systemRandomBits();
        for (int b = 0; b < 32; ++b) ones[static_cast<size_t>(b)] += (bits >> b) & 1;
    }
    for (int count : ones) {
        EXPECT_GT(count, 1700);
        EXPECT_LT(count, 2400);
    }
    uint32_t other = 0;
    // The join makes the thread's write to other visible before it is compared.
    std::thread([&] { other = systemRandomBits(); }).join();
    EXPECT_NE(other, systemRandomBits());
}

TEST(RandomSource, UniformBelowRejectsTheBiasedProducts) {
    struct Case {
        const char* label;
        // 64 bits wide because the full range, 2^32, is itself a bound.
        uint64_t bound;
        std::vector<uint32_t> draws;
        uint32_t expected;
        size_t used;
    };
    // For bound 2^24 + 1 the products whose low 32 bits fall below 2^32 mod bound (16776961) are
    // rejected, the product of draw 0 among them.
    const Case cases[] = {
        {"zero is rejected", (uint64_t{1} << 24) + 1, {0, 0xFFFFFFFFu}, 1u << 24, 2},
        {"the largest draw gives the top value", (uint64_t{1} << 24) + 1, {0xFFFFFFFFu}, 1u << 24, 1},
        {"the middle", (uint64_t{1} << 24) + 1, {0x80000000u}, 1u << 23, 1},
        {"a power of two takes the upper bits", 16, {0xA0000001u}, 10, 1},
        {"the full range is the draw itself", uint64_t{1} << 32, {12345u}, 12345u, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        size_t next = 0;
        // at() throws when more draws are asked for than the case lists, so an unexpected
        // rejection fails the test. For bound 16, draw 0xA0000001 gives the product 0xA00000010,
        // whose upper half is 10.
        const uint32_t v = uniformBelow(c.bound, [&] { return c.draws.at(next++); });
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(next, c.used);
    }
    // Over the 2^24 + 1 values every one is reachable and none is beyond the bound.
    MersenneTwisterRandomSource source(3);
    uint32_t highest = 0;
    for (int i = 0; i < 100000; ++i) highest = std::max(highest, uniformBelow(17, [&] { return source.nextBits(); }));
    EXPECT_EQ(highest, 16u);
}
