#pragma once
// The mask nodes of a selection appended to a render queue: the adapter through which
// Selection::renderMask draws into the canvas's queue. Borrowed for one call. Main thread.
#include "engine/geometry/VectorPath.hpp"
#include "engine/gpu/SelectionMask.hpp"
#include "engine/render/Forward.hpp"
#include "platform/graphics/Path.hpp"

namespace pemlark {

class SelectionMaskQueue final : public MaskRenderNodeList {
public:
    explicit SelectionMaskQueue(RenderQueue& queue) : mQueue(queue) {}

    void appendSetRenderTarget(const std::shared_ptr<FutureRenderTarget>& target, gpu::LoadAction loadAction) override;
    void appendGetRenderTarget(const std::shared_ptr<FutureRenderTarget>& target) override;
    void appendClear() override;
    // One shape node of the paths, non-zero rule, each shape with its blend mode.
    void appendVectorShapes(MaskShapesNode node) override;
    void appendGaussianBlur(float radius, int64_t taps, std::vector<IntRect> changingWithin) override;
    void appendReleaseResource(ResourceHandlePtr handle) override;

private:
    RenderQueue& mQueue;
};

// The path's elements as vector commands.
[[nodiscard]] VectorPath vectorPathOf(const graphics::Path& path);

}  // namespace pemlark
