/*
 * Draws reproducible numbers from a Mersenne twister source. SeededRandom keeps one source for its
 * lifetime and draws through a distribution built from that source and the current bounds, so each
 * setter stores its change and then rebuilds the distribution. ArbitraryRandomNumberGenerator
 * draws from its source directly.
 */
#include "engine/foundation/SeededRandom.hpp"

namespace pemlark {

namespace {

// Tests whether a seed is present, not its value, so seed 0 counts as a seed.
std::shared_ptr<MersenneTwisterRandomSource> makeSource(std::optional<uint64_t> seed) {
    // A seeded source never reads the secure random generator.
    if (seed) return std::make_shared<MersenneTwisterRandomSource>(*seed);
    return std::make_shared<MersenneTwisterRandomSource>();
}

}  // namespace

SeededRandom::SeededRandom(std::optional<uint64_t> seed)
    : mRandSource(makeSource(seed)), mRand(mRandSource, mMinValue, mMaxValue) {}

void SeededRandom::replaceDistribution() {
    mRand = RandomDistribution(mRandSource, mMinValue, mMaxValue);
}

void SeededRandom::setMinValue(int64_t value) {
    mMinValue = value;
    replaceDistribution();
}

void SeededRandom::setMaxValue(int64_t value) {
    mMaxValue = value;
    replaceDistribution();
}

void SeededRandom::setSeed(uint64_t seed) {
    mRandSource->setSeed(seed);
    replaceDistribution();
}

void SeededRandom::setRandomSeed() {
    setSeed(secureRandomSeed());
}

int64_t SeededRandom::nextInt() {
    return mRand.nextInt();
}

bool SeededRandom::nextBool() {
    return mRand.nextBool();
}

uint64_t SeededRandom::next() {
    return static_cast<uint64_t>(mRand.nextInt()) ^ (uint64_t{1} << 63);
}

ArbitraryRandomNumberGenerator::ArbitraryRandomNumberGenerator(uint64_t seed)
    : gkrandom(std::make_shared<MersenneTwisterRandomSource>(seed)) {}

uint64_t ArbitraryRandomNumberGenerator::next() {
    // Separate statements fix the order of the draws. The shift drops b's upper 32 bits: a = 1, b
    // = 2 gives 0x200000001.
    const int64_t a = gkrandom->nextInt();
    const int64_t b = gkrandom->nextInt();
    return static_cast<uint64_t>(a) ^ (static_cast<uint64_t>(b) << 32);
}

}  // namespace pemlark
