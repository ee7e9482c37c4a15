#pragma once
// Temporal supersampling: a picture rendered several times, each time shifted by a sub-pixel
// jitter from a fixed table, and averaged. The context is the quality and the step of one
// accumulation; the canvas keeps one and refines its picture over display frames.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Simd.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace pemlark {

struct TSSAContext {
    enum class AAQuality : uint8_t { ultra, high, low, none };

    AAQuality quality = AAQuality::none;
    int64_t currentAAStep = 0;  // 0 is the unjittered first image

    TSSAContext() = default;
    explicit TSSAContext(AAQuality q) : quality(q) {}
    TSSAContext(AAQuality q, int64_t step) : quality(q), currentAAStep(step) {}

    bool operator==(const TSSAContext&) const = default;

    // 33, 17, 9 and 1 steps.
    static int64_t maxSteps(AAQuality quality);
    [[nodiscard]] int64_t maxSteps() const { return maxSteps(quality); }
    void advanceAAStep() { ++currentAAStep; }

    // The translation by the step's jitter in target pixels; none for quality `none` and for
    // steps past the last one. A negative step is a broken invariant.
    static std::optional<AffineTransform> aaOffset(AAQuality quality, int64_t step);
    [[nodiscard]] std::optional<AffineTransform> aaOffset() const { return aaOffset(quality, currentAAStep); }

    // The jitter offsets of a quality: (0, 0) first, then points on a circle of 0.49 px in a
    // fixed shuffled order. Empty for `none`. Built once per process.
    static std::span<const Float2> jitterTable(AAQuality quality);
};

}  // namespace pemlark
