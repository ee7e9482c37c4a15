#pragma once
// Multiplies what the current target holds by a mask texture's coverage (or by its complement),
// stretched over the whole target, with one full-target draw, or, for a mask of the target's size
// over a whole 8-bit target, one pass over the bytes that leaves the draw's bytes. A node's source
// is blitted first, or, where the pass can read it, read by the pass itself. Rendering queue only.
#include "engine/render/CompositeVariantOperations.hpp"
#include "engine/render/RenderOperation.hpp"

#include <memory>

namespace pemlark {

class RenderPipelineState;

class AlphaMaskOperation final : public RenderOperation {
public:
    struct FunctionConstants {
        bool inverted = false;
        bool operator==(const FunctionConstants&) const = default;
    };

    // An unresolved mask handle ends the program.
    void render(const AnyRenderNode& node, RenderContext& context) override;
    // Made for the first target met with each key, at most two.
    [[nodiscard]] size_t pipelineCount() const { return size_t(mPipelineStates[0] != nullptr) + size_t(mPipelineStates[1] != nullptr); }

private:
    std::shared_ptr<RenderPipelineState> mPipelineStates[2];  // by inverted
    CompositeBlitOperation mBlit;  // a source the pass cannot read
};

}  // namespace pemlark
