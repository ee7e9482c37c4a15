/*
 * Supplies the numbers behind supersampling: how many steps a quality has and by how much each
 * step shifts the picture. An offset request checks the step against the step count, then indexes
 * a table that is built on first use and shared by later calls. Each table holds the unshifted
 * point followed by points on a circle, shuffled from a fixed seed so that every run yields the
 * same order. Step counts and table sizes are written separately and have to stay equal.
 */
#include "engine/render/TSSAContext.hpp"

#include "engine/foundation/SeededRandom.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cmath>
#include <vector>

namespace pemlark {

namespace {

constexpr uint64_t JITTER_SEED = 9685246789ull;
// Below half a pixel, as areaWhereJitteredStepsDiffer assumes when it bounds what a jitter can
// change.
constexpr float JITTER_RADIUS = 0.49f;
// One step below the Float nearest to π: the table's angles are built with it.
constexpr float TABLE_PI = 3.1415925f;

// A uniform draw from [0, bound) by multiply-and-reject.
uint64_t uniformBelow(ArbitraryRandomNumberGenerator& random, uint64_t bound) {
    // The high 64 bits of the product are the draw: a random word scaled down to [0, bound).
    unsigned __int128 m = static_cast<unsigned __int128>(random.next()) * bound;
    if (static_cast<uint64_t>(m) < bound) {
        // This is 2^64 mod bound, by unsigned wraparound. Products whose low word falls below it
        // are redrawn, which removes the bias. For bound 3 it is 1; for a power of two such as 8
        // it is 0 and nothing is redrawn.
        const uint64_t threshold = (0 - bound) % bound;
        while (static_cast<uint64_t>(m) < threshold) m = static_cast<unsigned __int128>(random.next()) * bound;
    }
    return static_cast<uint64_t>(m >> 64);
}

std::vector<Float2> buildTable(int64_t count) {
    const int64_t onCircle = count - 1;
    std::vector<Float2> points;
    points.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < onCircle; ++i) {
        // For count 9 there are 8 points, 45 degrees apart: i = 2 gives 2 / 8 of a turn, about π /
        // 2.
        const float theta = ((static_cast<float>(i) / static_cast<float>(onCircle)) * TABLE_PI) * 2;
        points.push_back({JITTER_RADIUS * std::cos(theta), JITTER_RADIUS * std::sin(theta)});
    }
    ArbitraryRandomNumberGenerator random(JITTER_SEED);
    const uint64_t n = static_cast<uint64_t>(onCircle);
    // Position j swaps with a random one at or after it. Eight points take seven draws, with
    // bounds 8 down to 2, as the last has no partner left.
    for (uint64_t j = 0; j + 1 < n; ++j) {
        const uint64_t r = uniformBelow(random, n - j);
        if (r != 0) std::swap(points[j], points[j + r]);
    }
    // Added after the shuffle, so the unjittered point stays at step 0.
    points.insert(points.begin(), Float2{0, 0});
    return points;
}

}  // namespace

int64_t TSSAContext::maxSteps(AAQuality quality) {
    switch (quality) {
    case AAQuality::ultra: return 33;
    case AAQuality::high: return 17;
    case AAQuality::low: return 9;
    case AAQuality::none: return 1;
    }
    fatalError("TSSAContext::maxSteps: quality without a case");
}

std::span<const Float2> TSSAContext::jitterTable(AAQuality quality) {
    // The sizes must match maxSteps: aaOffset indexes up to maxSteps - 1 without a further check.
    static const std::vector<Float2> ULTRA = buildTable(33);
    static const std::vector<Float2> HIGH = buildTable(17);
    static const std::vector<Float2> LOW = buildTable(9);
    switch (quality) {
    case AAQuality::ultra: return ULTRA;
    case AAQuality::high: return HIGH;
    case AAQuality::low: return LOW;
    case AAQuality::none: return {};
    }
    fatalError("TSSAContext::jitterTable: quality without a case");
}

std::optional<AffineTransform> TSSAContext::aaOffset(AAQuality quality, int64_t step) {
    precondition(step >= 0, "TSSAContext::aaOffset: negative step");
    // Answered before the lookup, because the table for none is empty and a step past the end
    // would read outside its table.
    if (quality == AAQuality::none || step >= maxSteps(quality)) return std::nullopt;
    const Float2 jitter = jitterTable(quality)[static_cast<size_t>(step)];
    return AffineTransform{1, 0, 0, 1, jitter.x, jitter.y};
}

}  // namespace pemlark
