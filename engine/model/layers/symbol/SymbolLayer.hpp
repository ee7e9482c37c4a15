#pragma once
// A layer that shows another clip of the project (a symbol): placed by its own keyframable
// transform, opacity and blend mode, it decides which frame of its clip is shown at each of its
// own frames: from `time`, at the parent's or its own frame rate, looping normally or back and
// forth, retimed by the "ti" keyframes. Each update evaluates the clip into a render data set of
// its own, kept alive in the parent's set; a clip already being evaluated further up is cut off.
//
// Stored form: the base record, then "v" 2, "cl", "op" (when not 1), "bM" (when not
// passthrough), "tf", "t" (when not 1), "oFR" (when false), "mu" (when true), "lo" (when not
// the default loop) and "tLI" (when not 0). A time read below 1 is 1, a lead-in below 0 is 0.
#include "engine/core/Forward.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/layers/KindLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "engine/model/values/Loop.hpp"
#include "engine/render/BlendMode.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::symbol> {
    float opacity = 1;
    Transform transform;
    std::optional<Transform> skinnedTransform;  // replaces transform when set
    // With skinnedTransform: the bones' map of the parent's space at the pivot, and whether they
    // are a rig of the layer itself (in its own space).
    AffineTransform skinningAtPivot;
    bool skinnedByOwnBones = false;
    // Enabled and mode from the layer; start 1 and end the loop length while the frame loops.
    Loop loop{std::nullopt, std::nullopt, true, LoopMode::normal};
    int64_t startFrameValue = 1;       // the clip frame free play starts at
    int64_t startFrameLocalFrame = 0;  // the local frame free play starts at
    double clipFrame = 1;  // from 1; fractional while the clip plays at another frame rate
    // Speed relative to the clip's own frame rate: negative while a boomerang runs backwards, 0
    // while the frame is held.
    double clipTimescale = 1;
    std::optional<RenderDataSetHandle> clipRenderDataHandle;
    int64_t localFrame = 0;  // after the time channel's looping
    bool useOwnFrameRate = false;
    bool frameWasOverwrittenByModifier = false;
};

class SymbolLayer final : public KindLayer<LayerType::symbol>,
                          public LayerWithOpacity,
                          public LayerWithBlendMode,
                          public TransformableLayer {
public:
    static constexpr int64_t CURRENT_VERSION = 2;

    // A symbol of the clip, with a new id unless one is given. Symbols are made with their clip:
    // the kind's creation by id alone ends the program.
    explicit SymbolLayer(AnimationClipHandle clip, GUID id = GUID());
    // A layer for the decoder to fill (the placeholder clip "dummy").
    [[nodiscard]] static std::shared_ptr<BaseLayer> makeForDecoding();

    // Evaluates opacity, transform, loop and the clip frame shown, then brings the clip's own
    // render data set at that frame up to date.
    void update(LayerUpdateContext& context) override;
    // The transform after the bones (skinnedTransform). Nothing without the clip.
    void updateSkinning(LayerUpdateContext& context, const SkinningData& skinningData) override;
    // The clip's frame, straight into the queue, inside one composite group, or through the
    // clip's camera into a texture of the camera's resolution. Nothing without an animation
    // render context.
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                RenderQueue& queue) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    // The camera rectangle when the clip has a camera, else the clip's bounds at the frame shown;
    // the zero rectangle for a clip that cannot be fetched or is already on the way.
    [[nodiscard]] Rect calculateBounds(BoundsQueryContext& context) const override;
    [[nodiscard]] std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const override;
    // Whether the point, taken back through the matrix the symbol is drawn with, lies in what
    // its clip shows (the local bounds before the bones), edges included.
    [[nodiscard]] bool isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const override;
    // The second part of a split drawing shows at each frame the clip frame the first part's
    // own evaluation (without property modifiers) gives the offset later, whichever door split
    // it: the keyframes split there, the time channel too; where the clip plays freely at the
    // offset, the time channel gives way to the time the play has reached there, before its
    // loop, and a lead-in for the fraction of a clip frame, in the edit group
    // "action.layer_content_retime".
    void updateLayerAfterDrawingSplit(int64_t offset, const BaseLayer& originalLayer,
                                      DrawingSplitEditor& editor) override;
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] std::optional<std::string> getChannelName(const KeyframeChannel& channel) const override;
    // Runs the modifiers on the render data; a clip frame they move is shown instead (at least 1).
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;
    // Where bones move the symbol: its skinned transform seen from its own, and what its clip
    // shows (the local bounds before the bones).
    [[nodiscard]] std::optional<SkinnedFrame> getSkinnedFrame(BoundsQueryContext& context) const override;
    // The clip frame shown, to the nearest integer (halves away from zero).
    [[nodiscard]] int64_t roundedClipFrame(RenderDataSet& renderData) const;

    // The earliest local frame, not before lowerBound, that shows the same clip frame as frame;
    // frame itself when there is none or the clip cannot be fetched. Videos in the clip count
    // their frames through the resource manager (none: 0 frames).
    [[nodiscard]] int64_t getClipFrame(int64_t frame, int64_t lowerBound, const GUID& projectId,
                                       AnimationClipManager& clips, double parentFps,
                                       ResourceManager* resources = nullptr) const;

    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    AnimationClipHandle clip;
    float opacity = 1;
    BlendMode blendMode = BlendMode::passthrough;
    Transform transform;
    int64_t time = 1;  // the clip frame shown at local frame 0, at least 1
    // The local frames the clip has played at its own frame rate when local frame 0 comes (0:
    // none): free play from `time` then starts past it by the fraction of a clip frame those
    // frames leave, counted from the whole clip frame they started on. Only while the clip plays
    // at its own rate without time keyframes, and only when that frame is at least 1. A split
    // sets it, so that the second part plays on exactly as the first.
    int64_t timeLeadIn = 0;
    bool useOwnFrameRate = true;
    bool muted = false;  // the clip's audio is left out
    // Only enabled and mode steer update and render; start is read by getClipFrame.
    Loop loop{std::nullopt, std::nullopt, true, LoopMode::normal};

private:
    // What the clip shows for the render data, in the space the symbol is drawn in: the camera's
    // rectangle or the clip's bounds at its frame; the zero rectangle as calculateBounds.
    [[nodiscard]] Rect calculateDrawnBounds(BoundsQueryContext& context, const RenderData& d) const;
    // The clip's render data set at the frame shown: captured in the parent's set and updated.
    void updateClipRenderData(LayerUpdateContext& context, RenderData& renderData) const;
    // Records of version 1 (SymbolLayer+Legacy.cpp).
    Status decodeLegacy(const json::Value& object);
};

}  // namespace pemlark
