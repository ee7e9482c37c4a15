#pragma once
// The brush's render operations: BrushOperation stamps a BrushNode's marks in one draw, through
// a pipeline specialised by the node's function constants (made on first use of each and kept),
// and BrushAtlasCompositeOperation renders a shape texture into its atlas. Rendering queue only;
// the pipeline caches take no lock.
#include "engine/render/BrushNodes.hpp"
#include "engine/render/RenderOperation.hpp"

#include <memory>
#include <unordered_map>

namespace pemlark {

class RenderPipelineState;

class BrushOperation final : public RenderOperation {
public:
    // A node without marks draws nothing. Textures that do not resolve end the program.
    void render(const AnyRenderNode& node, RenderContext& context) override;

    [[nodiscard]] const std::unordered_map<BrushFunctionConstants, std::shared_ptr<RenderPipelineState>>&
    pipelineStates() const {
        return mPipelineStates;
    }

private:
    const RenderPipelineState& pipeline(const BrushFunctionConstants& key, const RenderContext& context);

    std::unordered_map<BrushFunctionConstants, std::shared_ptr<RenderPipelineState>> mPipelineStates;
};

class BrushAtlasCompositeOperation final : public RenderOperation {
public:
    // An atlas without segments draws nothing.
    void render(const AnyRenderNode& node, RenderContext& context) override;

private:
    std::shared_ptr<RenderPipelineState> mPso;
};

}  // namespace pemlark
