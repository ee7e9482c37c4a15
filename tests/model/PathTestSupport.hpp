#pragma once
// Seeded random paths for the property tests of paths, their outlines and their skinning.
#include "engine/model/values/Path.hpp"
#include "platform/random/RandomSource.hpp"

#include <cstdint>

namespace pemlark::test {

// Uniform floats from a seeded source.
class PathRandom {
public:
    explicit PathRandom(uint64_t seed) : mSource(seed) {}
    // In [lo, hi).
    float uniform(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(static_cast<double>(mSource.nextBits()) / 4294967296.0);
    }
    Float2 point(float extent) { return {uniform(-extent, extent), uniform(-extent, extent)}; }
    // Integers in [lo, hi].
    int64_t integer(int64_t lo, int64_t hi) { return lo + static_cast<int64_t>(uniformBelow(uint64_t(hi - lo + 1), [&] { return mSource.nextBits(); })); }
    bool chance(float p) { return uniform(0, 1) < p; }

private:
    MersenneTwisterRandomSource mSource;
};

// One to three subpaths of two to eight points within ±extent, each handle zero one time in
// three, about half the subpaths closed, radii on some corners; `handles` false gives
// polylines.
inline Path randomPath(PathRandom& random, float extent, bool handles = true, bool radii = true) {
    Path path;
    const int64_t subpaths = random.integer(1, 3);
    for (int64_t s = 0; s < subpaths; ++s) {
        Path::Subpath subpath;
        subpath.closed = random.chance(0.5f);
        const int64_t n = random.integer(2, 8);
        for (int64_t k = 0; k < n; ++k) {
            PathControlPoint p{random.point(extent), {}, {}};
            if (handles && random.chance(0.67f)) p.inControl = random.point(extent / 4);
            if (handles && random.chance(0.67f)) p.outControl = random.point(extent / 4);
            subpath.controlPoints.push_back(p);
            if (radii && random.chance(0.3f)) path.cornerRadius[{s, k}] = random.uniform(1, extent / 4);
        }
        path.subpaths.push_back(std::move(subpath));
    }
    return path;
}

}  // namespace pemlark::test
