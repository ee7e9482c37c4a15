#pragma once
// The transform sub-tool of one onion-skin offset's out-of-peg transform: the gizmo's box goes
// around the onion-skin drawings shown at that offset (a fallback square at the origin when none
// is), and every change of the box is written straight into the project's onion-skin settings,
// so the canvas shows the displaced onion skin at once. Records no undo actions; the edit starts
// at the identity. Holds its tool weakly; main thread only.
#include "engine/tools/Forward.hpp"
#include "engine/tools/transform/TransformSubTool.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

class OutOfPegsEditTransformSubTool final : public TransformSubTool,
                                            public std::enable_shared_from_this<OutOfPegsEditTransformSubTool> {
public:
    OutOfPegsEditTransformSubTool(std::weak_ptr<TransformTool> transformTool, bool controlsGizmo);

    // Measures the box around the offset's onion-skin drawings and restarts at the identity.
    void startEditing(int64_t outOfPegIndex);
    [[nodiscard]] int64_t outOfPegIndex() const { return mOutOfPegIndex; }
    [[nodiscard]] const Transform& temporaryTransform() const { return mTemporaryTransform; }

    // TransformSubTool
    [[nodiscard]] TransformSubToolType type() const override { return TransformSubToolType::outOfPegs; }
    void startEditing(BaseLayer& layer) override { (void)layer; }
    // Leaves the written transform; clears the tool's out-of-peg index when it is still this one.
    void endEditing() override;
    void refresh(RefreshFlags flags) override;
    [[nodiscard]] std::unordered_set<GUID> getTransformedLayerIds() const override { return {}; }
    void setTemporaryTransform(const Transform& transform, std::optional<ContinuousInputState> state) override;
    void flip(Float2 scale) override;

    // TransformGizmoDelegate
    [[nodiscard]] Transform getTransform() override { return mTemporaryTransform; }
    [[nodiscard]] Rect getContentBounds() override { return mContentBounds; }
    [[nodiscard]] std::optional<Float2> getTemporaryRelativePivot() override;
    // The tool's mode, perspective and warp shown as uniform.
    [[nodiscard]] ScalingMode getScalingMode() override;
    void applyTransformChange(const ContinuousValue<TransformChange>& change) override;

private:
    [[nodiscard]] std::shared_ptr<TransformTool> tool() const { return mTransformTool.lock(); }
    [[nodiscard]] std::shared_ptr<TransformTool> owningTool() const override { return tool(); }
    void requestFullRender();

    Rect mContentBounds;
    Transform mTemporaryTransform = Transform::identity;
    int64_t mOutOfPegIndex = 0;
    std::weak_ptr<TransformTool> mTransformTool;
    bool mControlsGizmo;
};

// The box of an offset without onion-skin drawings: a square at the origin whose side is a
// quarter of the smaller pixel-layer dimension, at most 200.
[[nodiscard]] Rect outOfPegFallbackBounds(Int2 pixelLayerSize);

}  // namespace pemlark
