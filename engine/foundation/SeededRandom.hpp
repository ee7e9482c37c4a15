#pragma once
// Reproducible random numbers: equal seeds give equal sequences, so a brush stroke or a noise
// effect looks the same on every render. Both generators also serve generic code (shuffles,
// random choices) as sources of unsigned 64-bit values. Not thread-safe: one thread at a time.
#include "platform/random/RandomSource.hpp"

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace pemlark {

// A source of unsigned 64-bit values.
template <class G>
concept RandomNumberGenerator = requires(G& g) {
    { g.next() } -> std::same_as<uint64_t>;
};

// A generator that can be built from a seed given as bytes.
template <class G>
concept SeedableRandomNumberGenerator = RandomNumberGenerator<G> && std::constructible_from<G, std::span<const uint8_t>>;

// The bytes of an integer seed, least significant first.
template <std::integral I>
    requires(!std::same_as<I, bool>)
std::vector<uint8_t> seedBytes(I seed) {
    const auto bits = static_cast<std::make_unsigned_t<I>>(seed);
    std::vector<uint8_t> bytes(sizeof(I));
    for (size_t i = 0; i < sizeof(I); ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    return bytes;
}

// A seedable generator built from any integer seed through its bytes.
template <SeedableRandomNumberGenerator G, std::integral I>
    requires(!std::same_as<I, bool>)
G makeSeeded(I seed) {
    const std::vector<uint8_t> bytes = seedBytes(seed);
    return G(std::span<const uint8_t>(bytes));
}

// Uniform integers between minValue and maxValue (both included) from a seeded Mersenne
// twister. Shared by whoever draws from it (the brush engine, the noise effect).
class SeededRandom {
public:
    // Without a seed the source is seeded from the system's secure random generator.
    explicit SeededRandom(std::optional<uint64_t> seed = std::nullopt);
    SeededRandom(const SeededRandom&) = delete;
    SeededRandom& operator=(const SeededRandom&) = delete;

    // Changing a bound keeps the source's position in its sequence. Callers keep
    // minValue ≤ maxValue when they draw; an empty range draws minValue.
    [[nodiscard]] int64_t minValue() const { return mMinValue; }
    void setMinValue(int64_t value);
    [[nodiscard]] int64_t maxValue() const { return mMaxValue; }
    void setMaxValue(int64_t value);

    // Setting the seed restarts the sequence, also when it is the current seed.
    [[nodiscard]] uint64_t seed() const { return mRandSource->seed(); }
    void setSeed(uint64_t seed);
    // Eight bytes of the secure random generator as the new seed.
    void setRandomSeed();

    int64_t nextInt();
    bool nextBool();
    // nextInt() with its sign bit flipped, mapping the signed order onto the unsigned one
    // (-1 gives 2^63 - 1, 0 gives 2^63). Uniform only over the mapped [minValue, maxValue].
    uint64_t next();

    using result_type = uint64_t;
    static constexpr uint64_t min() { return 0; }
    static constexpr uint64_t max() { return std::numeric_limits<uint64_t>::max(); }
    uint64_t operator()() { return next(); }

private:
    void replaceDistribution();

    int64_t mMaxValue = 120000;
    int64_t mMinValue = std::numeric_limits<int64_t>::min();
    std::shared_ptr<MersenneTwisterRandomSource> mRandSource;
    RandomDistribution mRand;
};

// A plain seeded generator of 64-bit values. Copies share one source.
struct ArbitraryRandomNumberGenerator {
    std::shared_ptr<MersenneTwisterRandomSource> gkrandom;

    explicit ArbitraryRandomNumberGenerator(uint64_t seed);

    // Two draws a and b of the source: the bits of a XOR (b << 32).
    uint64_t next();

    using result_type = uint64_t;
    static constexpr uint64_t min() { return 0; }
    static constexpr uint64_t max() { return std::numeric_limits<uint64_t>::max(); }
    uint64_t operator()() { return next(); }
};

}  // namespace pemlark
