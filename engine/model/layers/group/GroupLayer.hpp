#pragma once
// A layer that holds layers.
#include "engine/core/Forward.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/layers/KindLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/values/Loop.hpp"
#include "engine/render/BlendMode.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::group> {
    Transform transform;
    float opacity = 1;
    std::optional<int64_t> loopFrame;
    std::optional<int64_t> startFrame;
    std::optional<int64_t> endFrame;
    std::optional<LoopMode> loopMode;  // the loop settings of the last evaluation
};

// Holds layers of the clip as children (by id), placed by its transform, drawn straight through
// or composited as one with its opacity and blend mode, and able to replay its children's
// animation in a loop after their content ends. A group inside a drawing never loops. Walks of
// the tree stop at a group already on their path, so a stored cycle ends, and at a group inside
// MAX_GROUP_DEPTH others (engine/model/values/GroupDepth.hpp), so a deep tree ends too. Each
// kind of walk (update, render, visible layers, bounds, thumbnail date, last frames) keeps a
// path of its own, so a walk asked inside one of another kind sees the whole tree.
//
// Record keys (after the base keys): "v" 2, "op", "bM", "tf", "lm", "sF", "eF", "co", "ch";
// "tf" and "ch" always written, the rest when not at their defaults. "sF" and "eF" are read into
// 1...MAX_STORED_FRAME.
class GroupLayer final : public KindLayer<LayerType::group>,
                         public LayerWithOpacity,
                         public LayerWithBlendMode,
                         public TransformableLayer {
public:
    static constexpr int64_t CURRENT_VERSION = 2;

    // Named by the localised "layer.group.short".
    explicit GroupLayer(GUID id);

    // Evaluates the group, then updates its children at the looped frame and records the bone
    // binding of its rig; without the clip only its own render data.
    void update(LayerUpdateContext& context) override;
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                RenderQueue& queue) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    // The children's visible layers, then the group's own id; nothing when hidden.
    void addVisibleLayers(RenderDataSet& renderData, const AnimationClip& clip) const override;
    [[nodiscard]] Rect calculateBounds(BoundsQueryContext& context) const override;
    // The union of the children's world bounds (their effects' reach included when the set is
    // built with effects); none when no child is found.
    [[nodiscard]] std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const override;
    // Where one of its shown children is hit where it is drawn (through the child's effects): the
    // union of their hit tests, not of their boxes.
    [[nodiscard]] bool isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const override;
    // The latest of its own date and its children's (with their effects').
    [[nodiscard]] Date getLastModifiedDateForThumbnail(const LayerResolver& resolver) const override;
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    [[nodiscard]] std::optional<std::string> getChannelName(const KeyframeChannel& channel) const override;
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;

    void encode(json::Value& object) const override;
    // Version 1 is read by the decoder of the older group records; above 2 is refused.
    Status decode(const json::Value& object) override;

    // The clip frame the children show at currentFrame; none when that is currentFrame itself.
    [[nodiscard]] std::optional<int64_t> calculateLoopedFrameOn(int64_t currentFrame, AnimationClip& clip,
                                                                ResourceManager* resources) const;
    // The end frame when set, else the latest of the children's (each cached in the clip); a
    // group met again on this walk's path, or past the depth bound, counts none of its children
    // and adds to lastFramesWalksCut().
    [[nodiscard]] AnimationClipLastFrames getLastFrames(AnimationClip& clip, ResourceManager* resources) const;
    // How many groups this thread's last-frames walks have skipped so far: a value worked out
    // while the count grew is partial, and the clip does not keep it.
    [[nodiscard]] static uint64_t lastFramesWalksCut();
    // True when every child that resolves is a path or placeholder layer (and there is one).
    [[nodiscard]] bool isVectorGroup(const AnimationClip& clip) const;
    [[nodiscard]] bool isVectorGroup(const LayerResolver& resolver) const;
    // Appends the flattened layers of the drawing an animation layer shows in its render data.
    static void appendLayersOfCurrentDrawing(const KindRenderData<LayerType::standard>& animationLayer,
                                             const LayerUpdateContext& context, std::vector<GUID>& layers);
    // "GroupLayer <name> - <id> - <n> children".
    [[nodiscard]] std::string description() const;

    // A copy with copies of its children (to any depth), each child copy in the copy.
    static DuplicationResult duplicate(const GroupLayer& original, const ClipDataProvider& clip);
    // Into an existing group, which keeps its id and children: the base properties and the group
    // settings.
    static DuplicationResult duplicatePropertiesExceptChildren(const GroupLayer& original, const std::shared_ptr<GroupLayer>& to,
                                                              const ClipDataProvider& clip);
    // Opacity, blend mode, transform, loop mode and range, collapsed.
    static void duplicateGroupSpecificProperties(const GroupLayer& original, GroupLayer& copy);

    float opacity = 1;
    BlendMode blendMode = BlendMode::passthrough;
    Transform transform;
    std::optional<LoopMode> loopMode;
    std::optional<int64_t> startFrame;
    std::optional<int64_t> endFrame;
    bool collapsed = false;
    std::vector<GUID> children;  // the contained layers, bottom first

private:
    // The children the bounds and the hit test measure: the group's children, or, when the
    // context asks for the transform hierarchy, the group's children there and those of its
    // own children that are outside it.
    [[nodiscard]] std::vector<GUID> measuredChildren(const BoundsQueryContext& context) const;
    void updateChildren(LayerUpdateContext& context, AnimationClip& clip) const;
    void bindBones(LayerUpdateContext& context, AnimationClip& clip) const;
    // Records of version 1 (GroupLayer+Legacy.cpp).
    Status decodeLegacy(const json::Value& object);
};

}  // namespace pemlark
