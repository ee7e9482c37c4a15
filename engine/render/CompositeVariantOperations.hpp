#pragma once
// The composite's smaller relatives, each drawing into the context's current render encoder: a
// texture blitted into a pixel rectangle (replacing it), a whole temporary texture composited
// over the whole target and handed back for reuse, one geometry drawn once per transform in one
// instanced draw, and a flat colour laid over the target by source-over blending. Rendering queue
// only; each keeps its pipelines in its own fields.
#include "engine/foundation/Simd.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/RenderOperation.hpp"
#include "platform/gpu/Forward.hpp"
#include "platform/gpu/ShaderTypes.hpp"
#include "platform/gpu/Types.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

namespace pemlark {

class CompositeOperation;
class RenderPipelineState;
struct Int2;
struct IntRect;

class CompositeBlitOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& node, RenderContext& context) override;
    // Puts the unit quad on rect (target pixels, origin top left) of a target of targetSize.
    [[nodiscard]] static gpu::shader::float3x3 blitMatrix(const IntRect& rect, Int2 targetSize);

private:
    std::shared_ptr<RenderPipelineState> mPso;
};

// Uses the Renderer's composite operation and its pipeline cache.
class CompositeAndMakeReusableOperation final : public RenderOperation {
public:
    explicit CompositeAndMakeReusableOperation(std::shared_ptr<CompositeOperation> composite)
        : mComposite(std::move(composite)) {}
    void render(const AnyRenderNode& node, RenderContext& context) override;
    // rect cut to the target, origin included.
    [[nodiscard]] static gpu::ScissorRect clippedScissor(const IntRect& rect, Int2 targetSize);

private:
    std::shared_ptr<CompositeOperation> mComposite;
};

class BatchedCompositeOperation final : public RenderOperation {
public:
    struct BatchedCompositeFunctionConstants {
        BlendMode blendMode = BlendMode::normal;  // function constant 0
        int64_t samples = 1;
        bool operator==(const BatchedCompositeFunctionConstants&) const = default;
    };
    struct KeyHash {
        size_t operator()(const BatchedCompositeFunctionConstants& k) const {
            return std::hash<int64_t>{}(k.samples * 256 + static_cast<int64_t>(k.blendMode));
        }
    };

    // A node without transforms draws nothing.
    void render(const AnyRenderNode& node, RenderContext& context) override;

private:
    std::unordered_map<BatchedCompositeFunctionConstants, std::shared_ptr<RenderPipelineState>, KeyHash> mPipelineStates;
};

class ClearCompositeOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& node, RenderContext& context) override;

private:
    std::shared_ptr<RenderPipelineState> mPso;
};

}  // namespace pemlark
