/*
 * Checks that seeded generators replay exactly and respect their bounds. SeededRandom draws signed
 * integers between an inclusive minimum and maximum. Changing a bound keeps the position in the
 * sequence, while setting the seed rewinds it. The other generators are checked for how they
 * combine draws, share state between copies and turn integer seeds into bytes.
 */
#include "engine/foundation/SeededRandom.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

using namespace pemlark;

namespace {

// Takes the generator by reference, so successive calls continue one sequence; a copy could replay
// the same numbers.
std::vector<int64_t> draw(SeededRandom& r, int n) {
    std::vector<int64_t> out;
    for (int i = 0; i < n; ++i) out.push_back(r.nextInt());
    return out;
}

// A byte-seeded generator: the seed bytes it was built from, then a counter.
struct ByteSeeded {
    std::vector<uint8_t> seed;
    uint64_t counter = 0;
    explicit ByteSeeded(std::span<const uint8_t> bytes) : seed(bytes.begin(), bytes.end()) {}
    uint64_t next() { return counter++; }
};

}  // namespace

TEST(SeededRandom, Defaults) {
    SeededRandom r(7);
    EXPECT_EQ(r.maxValue(), 120000);
    EXPECT_EQ(r.minValue(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(r.seed(), 7u);
    for (int64_t v : draw(r, 200)) EXPECT_LE(v, 120000);
}

TEST(SeededRandom, EqualSeedsGiveEqualSequences) {
    SeededRandom a(42), b(42), c(43), d(42);
    EXPECT_EQ(draw(a, 50), draw(b, 50));
    EXPECT_NE(draw(c, 50), draw(d, 50));

    a.setMinValue(-3);
    a.setMaxValue(3);
    b.setMinValue(-3);
    b.setMaxValue(3);
    const auto sa = draw(a, 200);
    EXPECT_EQ(sa, draw(b, 200));
    // Both bounds are inclusive: 200 draws hit all seven values and nothing else.
    EXPECT_EQ(std::set<int64_t>(sa.begin(), sa.end()), (std::set<int64_t>{-3, -2, -1, 0, 1, 2, 3}));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(a.nextBool(), b.nextBool());
}

TEST(SeededRandom, SettingBoundsKeepsThePositionSettingTheSeedRestarts) {
    SeededRandom a(5), b(5);
    const auto first = draw(a, 10);
    EXPECT_EQ(draw(b, 10), first);
    a.setMaxValue(a.maxValue());  // a new distribution over the same, advanced source
    EXPECT_EQ(draw(a, 10), draw(b, 10));

    a.setSeed(a.seed());
    EXPECT_EQ(draw(a, 10), first);

    SeededRandom c(99);
    c.setSeed(5);
    EXPECT_EQ(draw(c, 10), first);
}

TEST(SeededRandom, UnseededGeneratorsDiffer) {
    SeededRandom a, b;
    // Rests on chance, but eight equal draws from such a wide range are not a practical concern.
    EXPECT_NE(draw(a, 8), draw(b, 8));
    const uint64_t before = a.seed();
    a.setRandomSeed();
    EXPECT_NE(a.seed(), before);
    // seed() reports the seed that was picked, so even an unseeded run can be replayed.
    SeededRandom replay(a.seed());
    EXPECT_EQ(draw(a, 8), draw(replay, 8));
}

TEST(SeededRandom, NextFlipsTheSignBit) {
    struct Case { int64_t drawn; uint64_t expected; };
    // Flipping the sign bit keeps the order while moving it to unsigned: the smallest int64_t
    // becomes 0, -1 becomes 2^63 - 1, and 0 follows at 2^63.
    const Case cases[] = {
        {-1, (uint64_t{1} << 63) - 1},
        {0, uint64_t{1} << 63},
        {std::numeric_limits<int64_t>::min(), 0},
        {std::numeric_limits<int64_t>::max(), std::numeric_limits<uint64_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drawn);
        SeededRandom r(1);
        // In the last case the minimum passes the default maximum of 120000 until the next line,
        // so the setters have to tolerate a briefly inverted range.
        r.setMinValue(c.drawn);
        r.setMaxValue(c.drawn);  // a one-value range draws exactly that value
        EXPECT_EQ(r.nextInt(), c.drawn);
        EXPECT_EQ(r.next(), c.expected);
    }
}

TEST(SeededRandom, FullAndEmptyRanges) {
    SeededRandom r(3);
    r.setMinValue(std::numeric_limits<int64_t>::min());
    // This range holds 2^64 values, a count that wraps to 0 in 64 bits, so computing a span as max
    // - min + 1 would fail here.
    r.setMaxValue(std::numeric_limits<int64_t>::max());
    bool negative = false, positive = false;
    for (int64_t v : draw(r, 64)) (v < 0 ? negative : positive) = true;
    EXPECT_TRUE(negative && positive);

    r.setMinValue(10);
    r.setMaxValue(5);  // callers keep min ≤ max; an empty range draws its lowest value
    EXPECT_EQ(r.nextInt(), 10);
}

TEST(SeededRandom, ServesGenericCode) {
    std::vector<int> a(20), b(20);
    std::iota(a.begin(), a.end(), 0);
    std::iota(b.begin(), b.end(), 0);
    SeededRandom ra(11), rb(11);
    std::shuffle(a.begin(), a.end(), ra);
    std::shuffle(b.begin(), b.end(), rb);
    EXPECT_EQ(a, b);
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted[19], 19);

    ArbitraryRandomNumberGenerator ga(11), gb(11);
    std::shuffle(a.begin(), a.end(), ga);
    std::shuffle(b.begin(), b.end(), gb);
    EXPECT_EQ(a, b);
}

TEST(ArbitraryRandomNumberGenerator, CombinesTwoDrawsAndIsReproducible) {
    ArbitraryRandomNumberGenerator g(2024), h(2024), other(2025);
    MersenneTwisterRandomSource source(2024);
    for (int i = 0; i < 20; ++i) {
        // Separate declarators fix the order of the two draws; inside one expression it would be
        // unspecified.
        const int64_t a = source.nextInt(), b = source.nextInt();
        const uint64_t v = g.next();
        // The low 32 bits come from the first draw alone. The high 32 mix its upper half with the
        // lower half of the second, whose own upper half is shifted out.
        EXPECT_EQ(v, static_cast<uint64_t>(a) ^ (static_cast<uint64_t>(b) << 32));
        EXPECT_EQ(h.next(), v);
    }
    EXPECT_NE(other.next(), ArbitraryRandomNumberGenerator(2024).next());

    // Copies share one source.
    ArbitraryRandomNumberGenerator copy = g;
    const uint64_t fromCopy = copy.next();
    // The copy's draw already advanced the shared source, so the original continues after it
    // instead of repeating the value.
    EXPECT_NE(g.next(), fromCopy);
}

TEST(SeedableRandomNumberGenerator, IntegerSeedsBecomeLittleEndianBytes) {
    static_assert(SeedableRandomNumberGenerator<ByteSeeded>);
    static_assert(RandomNumberGenerator<SeededRandom> && !SeedableRandomNumberGenerator<SeededRandom>);
    // The seed's type sets the number of bytes, lowest first: four here, two for the int16_t
    // below, where -2 is 0xFFFE in two's complement.
    EXPECT_EQ(makeSeeded<ByteSeeded>(uint32_t{0x01020304}).seed, (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(makeSeeded<ByteSeeded>(int16_t{-2}).seed, (std::vector<uint8_t>{0xFE, 0xFF}));
    EXPECT_EQ(makeSeeded<ByteSeeded>(uint8_t{7}).seed, std::vector<uint8_t>{7});
    EXPECT_EQ(seedBytes(uint64_t{0x1122334455667788}),
              (std::vector<uint8_t>{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
}
