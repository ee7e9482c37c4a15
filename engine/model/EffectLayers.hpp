#pragma once
// The effect and modifier kinds.
#include "engine/foundation/Transform.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/model/KindLayer.hpp"
#include "engine/model/LayerProtocols.hpp"
#include "engine/model/RenderEffect.hpp"
#include "engine/model/SkinningData.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"
#include "engine/render/WarpTransformOffsets.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pemlark {

template <>
struct KindRenderData<LayerType::adjustmentsEffect> {
    float hue = 0;
    float saturation = 0;
    float brightness = 0;
    float contrast = 0;
};

template <>
struct KindRenderData<LayerType::strokeEffect> {
    float width = 0;
    StrokeAlignment alignment = StrokeAlignment::outside;
    RGBAColor color = RGBAColor::black;
    bool antialias = true;
};

template <>
struct KindRenderData<LayerType::pixelateEffect> {
    int64_t cellSize = 0;
};

template <>
struct KindRenderData<LayerType::gaussianBlurEffect> {
    float radius = 0;
};

template <>
struct KindRenderData<LayerType::sharpnessEffect> {
    float sharpness = 0;
};

template <>
struct KindRenderData<LayerType::halftoneEffect> {
    float cellSize = 0;
    float rotation = 0;
    float bleed = 0;
};

template <>
struct KindRenderData<LayerType::dropShadowEffect> {
    float radius = 0;
    RGBColor color = RGBColor::black;
    float opacity = 1;
    Float2 offset{20, 20};
};

template <>
struct KindRenderData<LayerType::chromaKeyEffect> {
    RGBColor keyColor = RGBColor::black;
    float threshold = 0;
    float feathering = 0;
};

template <>
struct KindRenderData<LayerType::propertyNoiseEffect> {
    float noise = 0;
    float minValue = -100;
    float maxValue = 100;
};

template <>
struct KindRenderData<LayerType::spinEffect> {
    float rotationOffset = 0;
    float speed = 0;
};

template <>
struct KindRenderData<LayerType::orientAlongMotionPathEffect> {
    float rotationOffset = 0;
};

template <>
struct KindRenderData<LayerType::perspectiveEffect> {
    PerspectiveTransformOffsets perspective;
};

template <>
struct KindRenderData<LayerType::warpEffect> {
    // A 4 × 4 grid of zero offsets.
    static WarpTransformOffsets defaultWarp();
    WarpTransformOffsets warp = defaultWarp();
    bool isSkinned = false;
};

template <>
struct KindRenderData<LayerType::meshEffect> {
    MeshData mesh;
};

template <>
struct KindRenderData<LayerType::boneEffect> {
    SkinningData skinningData;
    std::vector<BonePose> currentPose;  // per bone, in skinning space with absolute rotations
    std::vector<AffineTransform> boneToSkinningTransforms;  // per bone, the frame of its current pose
};

// An effect kind that changes its target's pixels: its output bounds serve the bounds queries
// too. Its own keys are not stored yet.
template <LayerType TYPE>
class RenderEffectLayer : public KindLayer<TYPE>, public RenderEffect {
public:
    explicit RenderEffectLayer(GUID id) : KindLayer<TYPE>(std::move(id)) {}
    [[nodiscard]] Rect effectOutputBounds(const Rect& b, const EffectOutputBoundsQueryContext& context) const override {
        return outputBounds(b, context);
    }
    // Evaluates the effect's channels at the context's local frame into its render data (the
    // tweened value where the channel has keyframes, else the stored one) and copies its plain
    // parameters.
    void update(LayerUpdateContext& context) override;
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    // The input unchanged and no node until the effect's own render pass is recorded here.
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override;
};

class GaussianBlurEffect final : public RenderEffectLayer<LayerType::gaussianBlurEffect> {
public:
    explicit GaussianBlurEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // Grown by the radius times the scale, unless clipped to the input's bounds.
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;
    // A radius of 0 or less.
    [[nodiscard]] bool isNoOp(RenderDataSet& renderData) const override;

    float radius = 20;
    bool clipToBounds = false;
};

class DropShadowEffect final : public RenderEffectLayer<LayerType::dropShadowEffect> {
public:
    explicit DropShadowEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // The input joined with its copy moved by the offset and grown by the radius (both times the
    // scale; world lengths brought into layer space when inGlobalSpace).
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;

    float radius = 20;
    RGBColor color = RGBColor::black;
    float opacity = 0.6f;
    Float2 offset{20, 20};
    bool inGlobalSpace = true;  // radius and offset are world-space lengths
};

class PixelateEffect final : public RenderEffectLayer<LayerType::pixelateEffect> {
public:
    explicit PixelateEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // Cells smaller than 2 leave the input and record nothing; otherwise the input pixelated
    // into a new texture of its size.
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override;

    int64_t cellSize = 20;
    Float2 pivot{0.5f, 0.5f};  // the cell grid's anchor, as fractions of the input's size
};

class ChromaKeyEffect final : public RenderEffectLayer<LayerType::chromaKeyEffect> {
public:
    explicit ChromaKeyEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;

    RGBColor keyColor{0, 177.0f / 255, 64.0f / 255};
    float threshold = 0.12f;
    float feathering = 0.2f;
};

class AdjustmentsEffect final : public RenderEffectLayer<LayerType::adjustmentsEffect> {
public:
    explicit AdjustmentsEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // All four values exactly 0.
    [[nodiscard]] bool isNoOp(RenderDataSet& renderData) const override;
    // Adjusts the input in place, restoring the current target after; returns the input.
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override;

    float hue = 0;
    float saturation = 0;
    float brightness = 0;
    float contrast = 0;
};

class SharpnessEffect final : public RenderEffectLayer<LayerType::sharpnessEffect> {
public:
    explicit SharpnessEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // A sharpness of 0 or less.
    [[nodiscard]] bool isNoOp(RenderDataSet& renderData) const override;

    float sharpness = 0.2f;
};

class HalftoneEffect final : public RenderEffectLayer<LayerType::halftoneEffect> {
public:
    explicit HalftoneEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;

    float cellSize = 10;
    float rotation = 0;  // radians
    float bleed = 0.7f;
};

class StrokeEffect final : public RenderEffectLayer<LayerType::strokeEffect> {
public:
    explicit StrokeEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // Grown by the band's reach outside the content (one unit of margin when antialiased).
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;
    // A width of 0 or less or a colour of alpha 0 or less.
    [[nodiscard]] bool isNoOp(RenderDataSet& renderData) const override;

    float width = 5;
    StrokeAlignment alignment = StrokeAlignment::outside;
    RGBAColor color = RGBAColor::black;
    bool antialias = true;
};

class PerspectiveEffect final : public RenderEffectLayer<LayerType::perspectiveEffect> {
public:
    explicit PerspectiveEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    // Index channels "cx" and "cy" of corner 0 to 3.
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // The bounds of the input's grid points through the perspective; empty when not valid.
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;

    PerspectiveTransformOffsets perspective;
};

class WarpEffect final : public RenderEffectLayer<LayerType::warpEffect> {
public:
    explicit WarpEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    // Index channels "cx" and "cy" of grid point (i, j).
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // The bounds of the input's control points moved by the warp; the scale is not used.
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;
    // A copy of the evaluated grid, and whether bones deform it.
    [[nodiscard]] WarpTransformOffsets currentWarp(RenderDataSet& renderData) const;
    [[nodiscard]] bool isSkinned(RenderDataSet& renderData) const;

    WarpTransformOffsets warp = WarpTransformOffsets::identityGrid(4, 4);
};

class MeshEffect final : public RenderEffectLayer<LayerType::meshEffect> {
public:
    // The vertex indices of one triangle.
    struct MeshTriangle {
        uint16_t i = 0;
        uint16_t j = 0;
        uint16_t k = 0;
        bool operator==(const MeshTriangle&) const = default;
        [[nodiscard]] size_t hash() const {
            return (static_cast<size_t>(i) << 32) ^ (static_cast<size_t>(j) << 16) ^ static_cast<size_t>(k);
        }
    };
    struct MeshTriangleHash {
        size_t operator()(const MeshTriangle& t) const { return t.hash(); }
    };

    explicit MeshEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    // Index channels "cx" and "cy" of a control point; none for an index outside the points.
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // With more than 2 vertices the mesh's content bounds (times the scale), else the input.
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;

    std::vector<Float2> controlPoints;  // in the target layer's space
    std::vector<uint16_t> indices;      // three per triangle
    std::unordered_set<MeshTriangle, MeshTriangleHash> deletedTriangles;
};

// One smart action of a bone rig: the keyframes it drives on other layers, per target layer,
// from one bone's rotation. Held in memory only: records of the effect never carry it.
struct SmartBoneAction {
    GUID id;
    std::optional<int64_t> boneIndex;
    float boneTargetRotation = 3.1415925f;
    std::unordered_map<GUID, KeyframeData> keyframes;
    bool operator==(const SmartBoneAction&) const = default;
};

class BoneEffect final : public KindLayer<LayerType::boneEffect> {
public:
    // The pose channels of bone i: index channels of the bone's index, parent-relative values
    // like the stored bind pose.
    struct Channels {
        static constexpr std::string_view POS_X_NAME = "bx";
        static constexpr std::string_view POS_Y_NAME = "by";
        static constexpr std::string_view ROT_NAME = "brot";
        static constexpr std::string_view SCALE_NAME = "bs";
        static KeyframeChannel POSX(int64_t i) { return KeyframeChannel::indexChannel(std::string(POS_X_NAME), i); }
        static KeyframeChannel POSY(int64_t i) { return KeyframeChannel::indexChannel(std::string(POS_Y_NAME), i); }
        static KeyframeChannel ROT(int64_t i) { return KeyframeChannel::indexChannel(std::string(ROT_NAME), i); }
        static KeyframeChannel SCALE(int64_t i) { return KeyframeChannel::indexChannel(std::string(SCALE_NAME), i); }
    };

    explicit BoneEffect(GUID id) : KindLayer(std::move(id)) {}
    // Index channels "bx", "by", "brot" and "bs" of a bone: its bind pose's position x and y,
    // rotation and length; in render data its entry of currentPose. None for an index outside
    // the bones.
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // Poses the rig at a local frame: each bone's bind pose, or with applyAnimation its pose
    // channels tweened at the frame where they have keyframes, placed in its parent's frame
    // (a parent index outside [0, i) makes bone i a root). Fills currentPose,
    // boneToSkinningTransforms and the skinning data's bind poses, skinning matrices, mode and
    // longest length; the skinning spaces are left to the clip update.
    void calculateRenderData(RenderData& into, const AnimationClip& clip, int64_t frame, bool applyAnimation) const;
    // A copy of the rig's evaluated skinning data.
    [[nodiscard]] SkinningData currentSkinningData(RenderDataSet& renderData) const;
    // Its own copy routine: the bones (bound as the original's, rebound by the whole
    // duplication) and the skinning mode; smart actions are not copied.
    static DuplicationResult duplicate(const BoneEffect& original, const ClipDataProvider& clip);

    std::vector<Bone> bones;  // the rig, parents before children
    std::vector<SmartBoneAction> actions;
    InOutPathControlSkinningMode inOutControlSkinningMode = InOutPathControlSkinningMode::smooth;
};

// Turns its target to follow the direction of its motion.
class OrientAlongMotionPathEffect final : public KindLayer<LayerType::orientAlongMotionPathEffect> {
public:
    explicit OrientAlongMotionPathEffect(GUID id) : KindLayer(std::move(id)) {}
    // Adds the evaluated rotation offset to the target's "rot".
    void applyModifications(const PropertyModifier& modifier, LayerUpdateContext& context) const override;
};

class PropertyNoiseEffect final : public KindLayer<LayerType::propertyNoiseEffect> {
public:
    explicit PropertyNoiseEffect(GUID id) : KindLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // Combines the evaluated noise into the target's channel by the operation.
    void applyModifications(const PropertyModifier& modifier, LayerUpdateContext& context) const override;

    KeyframeChannel targetChannel = KeyframeChannel::channel("y");
    PropertyModificationOperation operation = PropertyModificationOperation::add;
    float minValue = -10;
    float maxValue = 10;
    uint64_t seed = 0;
};

class SpinEffect final : public KindLayer<LayerType::spinEffect> {
public:
    explicit SpinEffect(GUID id) : KindLayer(std::move(id)) {}
    // "sp": the speed, never below 0.
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // Adds the evaluated rotation offset to the target's "rot".
    void applyModifications(const PropertyModifier& modifier, LayerUpdateContext& context) const override;

    float speed = 1;  // turns per second
    bool clockwise = true;
};

class ParallaxEffect final : public KindLayer<LayerType::parallaxEffect> {
public:
    explicit ParallaxEffect(GUID id) : KindLayer(std::move(id)) {}

    float depth = 0;  // the share of the camera's movement the target follows
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::MeshEffect::MeshTriangle> {
    size_t operator()(const pemlark::MeshEffect::MeshTriangle& t) const { return t.hash(); }
};
