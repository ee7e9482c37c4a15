/*
 * Supplies random numbers from two separate origins: the operating system, for seeds and for
 * buffered 32-bit draws, and a seeded Mersenne twister, for repeatable sequences. The twister's
 * integers, booleans and ranged values all come from one stream of 32-bit draws, so any call that
 * draws shifts what later calls on that source return. Distributions sharing a source therefore
 * affect each other's results, and the order of calls is part of what a seed reproduces.
 */
#include "platform/random/RandomSource.hpp"

#include <cerrno>
#include <cstring>
#include <random>
#include <sys/random.h>

namespace pemlark {

uint64_t secureRandomSeed() {
    uint64_t seed = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&seed);
    size_t filled = 0;
    while (filled < sizeof seed) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal; the loop
        // then asks for the remainder.
        const ssize_t n = getrandom(bytes + filled, sizeof seed - filled, 0);
        if (n > 0) {
            filled += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // No getrandom (very old kernels): the library's device source instead.
            std::random_device device;
            return (static_cast<uint64_t>(device()) << 32) ^ device();
        }
    }
    return seed;
}

namespace {

// Bytes of getrandom not yet handed out, per thread.
struct SystemRandomBlock {
    static constexpr size_t SIZE = 4096;
    unsigned char bytes[SIZE];
    // Starting at SIZE marks the block as used up, so a thread's first draw fills it.
    size_t next = SIZE;

    void refill() {
        size_t filled = 0;
        while (filled < SIZE) {
            const ssize_t n = getrandom(bytes + filled, SIZE - filled, 0);
            if (n > 0) {
                filled += static_cast<size_t>(n);
            } else if (n == 0 || errno != EINTR) {
                std::random_device device;
                // Keeps the bytes getrandom already gave and fills the rest, one device draw per
                // byte; this also ends the outer loop.
                for (; filled < SIZE; ++filled) bytes[filled] = static_cast<unsigned char>(device());
            }
        }
        next = 0;
    }
};

}  // namespace

uint32_t systemRandomBits() {
    thread_local SystemRandomBlock block;
    // 4096 bytes serve exactly 1024 draws, so none are left over at a refill.
    if (block.next + sizeof(uint32_t) > SystemRandomBlock::SIZE) block.refill();
    uint32_t bits = 0;
    std::memcpy(&bits, block.bytes + block.next, sizeof bits);
    block.next += sizeof bits;
    return bits;
}

struct MersenneTwisterRandomSource::Engine {
    std::mt19937 generator;
};

namespace {

// Both halves of the seed take part in the generator's state.
void seedEngine(std::mt19937& generator, uint64_t seed) {
    // Low half first: seed 0x100000002 gives the words 2 and 1. Swapping them would change the
    // sequence of existing seeds.
    std::seed_seq sequence{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
    generator.seed(sequence);
}

}  // namespace

MersenneTwisterRandomSource::MersenneTwisterRandomSource() : MersenneTwisterRandomSource(secureRandomSeed()) {}

MersenneTwisterRandomSource::MersenneTwisterRandomSource(uint64_t seed)
    : mSeed(seed), mEngine(std::make_unique<Engine>()) {
    seedEngine(mEngine->generator, seed);
}

// Defined here because unique_ptr needs the complete Engine to delete it.
MersenneTwisterRandomSource::~MersenneTwisterRandomSource() = default;

void MersenneTwisterRandomSource::setSeed(uint64_t seed) {
    mSeed = seed;
    seedEngine(mEngine->generator, seed);
}

uint32_t MersenneTwisterRandomSource::nextBits() {
    return static_cast<uint32_t>(mEngine->generator());
}

int64_t MersenneTwisterRandomSource::nextInt() {
    // Through int32_t to carry the sign: 0xFFFFFFFF gives -1, not 4294967295.
    return static_cast<int64_t>(static_cast<int32_t>(nextBits()));
}

bool MersenneTwisterRandomSource::nextBool() {
    return (nextBits() >> 31) != 0;
}

RandomDistribution::RandomDistribution(std::shared_ptr<MersenneTwisterRandomSource> source, int64_t lowest,
                                       int64_t highest)
    : mSource(std::move(source)), mLowest(lowest), mHighest(highest) {}

int64_t RandomDistribution::nextInt() {
    // A range of one value, or a reversed one, takes no draw and leaves the source's sequence
    // where it was.
    if (mLowest >= mHighest) return mLowest;
    auto draw64 = [this] {
        // The upper half is drawn in a statement of its own, which fixes the order of the two
        // draws.
        const uint64_t high = mSource->nextBits();
        return (high << 32) | mSource->nextBits();
    };
    // Unsigned arithmetic avoids signed overflow on wide ranges: -5 to 5 gives 10.
    const uint64_t span = static_cast<uint64_t>(mHighest) - static_cast<uint64_t>(mLowest);
    uint64_t offset;
    // For the full range, span + 1 would wrap to 0 and the remainder below would divide by zero.
    if (span == UINT64_MAX) {
        offset = draw64();
    } else {
        // Rejection sampling: keep draws from a whole number of copies of the range, so every
        // value is equally likely.
        const uint64_t count = span + 1;
        // For a die of 6 values this is 4: draws 0 to 3 are rejected, and the 2^64 - 4 left divide
        // evenly by 6.
        const uint64_t threshold = (0 - count) % count;  // 2^64 mod count
        uint64_t r;
        do {
            r = draw64();
        } while (r < threshold);
        offset = r % count;
    }
    // Wraps back into the signed range: lowest -5 with offset 7 gives 2.
    return static_cast<int64_t>(static_cast<uint64_t>(mLowest) + offset);
}

bool RandomDistribution::nextBool() {
    return mSource->nextBool();
}

}  // namespace pemlark
