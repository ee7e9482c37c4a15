#pragma once
// Seeded Mersenne-twister random sources and a uniform integer distribution over them. Equal
// seeds give equal sequences on every build (the generator, the seeding and the mapping to a
// range are all fixed here, none is left to the standard library's choice).
// Not thread-safe: one thread uses a source and its distributions at a time.
#include <cstdint>
#include <memory>

namespace pemlark {

// Eight bytes from the operating system's secure random generator.
uint64_t secureRandomSeed();

// 32 bits from the operating system's random generator (getrandom), read ahead in blocks of
// 4 KiB per thread so a draw rarely enters the kernel. Any thread.
uint32_t systemRandomBits();

// A uniform integer in [0, bound) from 32-bit draws (bound from 1 to 2^32), without modulo bias:
// the draw times bound, keeping the upper 32 bits, rejecting the few products whose lower bits
// fall below 2^32 mod bound.
template <class Draw>
uint32_t uniformBelow(uint64_t bound, Draw&& draw) {
    uint64_t product = uint64_t{static_cast<uint32_t>(draw())} * bound;
    if (static_cast<uint32_t>(product) < bound) {
        const uint64_t threshold = (uint64_t{1} << 32) % bound;
        while ((product & 0xFFFF'FFFFu) < threshold) product = uint64_t{static_cast<uint32_t>(draw())} * bound;
    }
    return static_cast<uint32_t>(product >> 32);
}

class MersenneTwisterRandomSource {
public:
    // Seeded from the secure random generator.
    MersenneTwisterRandomSource();
    explicit MersenneTwisterRandomSource(uint64_t seed);
    ~MersenneTwisterRandomSource();
    MersenneTwisterRandomSource(const MersenneTwisterRandomSource&) = delete;
    MersenneTwisterRandomSource& operator=(const MersenneTwisterRandomSource&) = delete;

    [[nodiscard]] uint64_t seed() const { return mSeed; }
    // Restarts the sequence, also when the seed is the current one.
    void setSeed(uint64_t seed);

    // A value in the signed 32-bit range [-2^31, 2^31 - 1].
    int64_t nextInt();
    bool nextBool();
    // The next 32 raw bits of the generator.
    uint32_t nextBits();

private:
    struct Engine;
    uint64_t mSeed = 0;
    std::unique_ptr<Engine> mEngine;
};

// Uniform integers in [lowest, highest], both included, drawn from a shared source; the full
// 64-bit range is allowed. A range with lowest > highest gives lowest.
class RandomDistribution {
public:
    RandomDistribution(std::shared_ptr<MersenneTwisterRandomSource> source, int64_t lowest, int64_t highest);

    [[nodiscard]] int64_t lowestValue() const { return mLowest; }
    [[nodiscard]] int64_t highestValue() const { return mHighest; }
    [[nodiscard]] const std::shared_ptr<MersenneTwisterRandomSource>& source() const { return mSource; }

    int64_t nextInt();
    bool nextBool();

private:
    std::shared_ptr<MersenneTwisterRandomSource> mSource;
    int64_t mLowest;
    int64_t mHighest;
};

}  // namespace pemlark
