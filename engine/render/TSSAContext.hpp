#pragma once
// Temporal supersampling: a picture rendered several times, each time shifted by a sub-pixel
// jitter from a fixed table, and averaged. The context is the quality and the step of one
// accumulation; the canvas keeps one and refines its picture over display frames.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Simd.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace pemlark {

class RenderQueue;
class Texture;
class TextureHandle;
struct AnyTextureHandle;
struct IntRect;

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

    // What the render closure of renderWithAAIfNecessary gets for one step
    // (TSSAContext+Rendering.hpp).
    struct RenderIterationData;
    using RenderStep = std::function<bool(const RenderIterationData&)>;

    // Records every step of the quality into the queue: step 0 straight into the main texture,
    // the others into one temporary texture mixed into it, so that it ends with the mean of all
    // steps. The closure pushes the step's picture as one display segment on the step's target
    // (calls come in step order, synchronously); only the first call's answer is read: false
    // stops after step 0. Quality none draws once into the main texture, loading its contents.
    static void renderWithAAIfNecessary(AAQuality quality, const std::shared_ptr<Texture>& mainTarget,
                                        RenderQueue& queue, const RenderStep& render);

    // What the first step of renderWithAAWithin answers (TSSAContext+Rendering.hpp).
    struct LaterSteps;
    using AreaRenderStep = std::function<LaterSteps(const RenderIterationData&)>;
    // renderWithAAIfNecessary whose steps after the first are drawn and mixed only inside the
    // rectangle the first step answers, scissored to it: outside it every step equals the first,
    // and so does their mean. Their target then keeps what it held; the closure's picture must
    // begin with a clear. Within the rectangle the pixels are those of full steps.
    static void renderWithAAWithin(AAQuality quality, const std::shared_ptr<Texture>& mainTarget, RenderQueue& queue,
                                   const AreaRenderStep& render);

    // Records the merge of this step's picture (drawn into tempTarget) into the accumulation
    // texture: a copy at step 0, a mix of weight 1 / (step + 1) after it. The scissor rectangle
    // limits the write; the target current before is current again afterwards.
    void combine(const AnyTextureHandle& tempTarget, const TextureHandle& into, RenderQueue& queue,
                 const std::optional<IntRect>& scissorRect) const;
};

// Records the picture the closure pushes into a cleared temporary texture and its FXAA-filtered
// copy into the main texture, which stays the current target.
void renderWithFXAA(const std::shared_ptr<Texture>& mainTarget, RenderQueue& queue, const std::function<void()>& render);

}  // namespace pemlark
