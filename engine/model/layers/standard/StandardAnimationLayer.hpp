#pragma once
// The frame-by-frame animation layer: at each clip frame it shows the one drawing whose range
// covers the frame and, while the user works, faded copies of neighbouring drawings or frames
// (onion skins). It holds no content of its own: a drawing's content layers are ordinary layers
// of the clip, which this layer updates, places, lists, renders and measures. It also serves as
// an audio track (isAudioLayer).
//
// Record keys after the base record: "v" 3, "iA", "mu", "op", "bM", "oS" (read from version 3
// on), "aL", "dr" (always). Updated and rendered on the thread of its render data set; no lock.
#include "engine/model/layers/KindLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/BlendMode.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace pemlark {

template <>
struct KindRenderData<LayerType::standard> {
    // One drawing to draw: the current one (offset 0) or an onion skin.
    struct FrameToRender {
        int64_t offsetFromCurrent = 0;  // negative before the current frame, positive after it
        std::optional<GUID> id;         // the drawing; none for a slot that shows nothing
        // An onion skin's set: the clip evaluated at that skin's frame.
        std::optional<RenderDataSetHandle> renderDataHandle;
        bool operator==(const FrameToRender&) const = default;
    };
    std::vector<FrameToRender> framesToRender;  // bottom first
    int64_t currentFrameToRenderIndex = -1;     // the current entry's index; valid after an update
    std::optional<AffineTransform> effectiveLocalToParent;
    bool isLoopedFrame = false;  // updated at a frame other than its set's own
};

class StandardAnimationLayer final : public KindLayer<LayerType::standard>,
                                     public LayerWithOpacity,
                                     public LayerWithBlendMode,
                                     public LayerWithAlphaLock,
                                     public DrawingContainerLayer {
public:
    static constexpr int64_t CURRENT_VERSION = 3;
    using FrameToRender = RenderData::FrameToRender;
    // before + 1 + after positions; slot i stands for the offset i - before.
    using OnionSkinSlots = std::vector<std::optional<DrawingIdAndFrameNumber>>;

    explicit StandardAnimationLayer(GUID id) : KindLayer(std::move(id)) {}

    // Fills framesToRender for the context's frame and updates the current drawing's layers,
    // bringing the sets of its onion-skin frames up to date. Nothing without the context's clip.
    void update(LayerUpdateContext& context) override;
    // The current drawing and its onion skins (see +Render).
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                RenderQueue& queue) const override;
    // The current drawing's layers list themselves; the layer itself is never listed. Nothing
    // when hidden or of opacity 0.
    void addVisibleLayers(RenderDataSet& renderData, const AnimationClip& clip) const override;
    // The current drawing's bounds in the layer's own space (through the inverse of its
    // parent-to-world); the zero rectangle at an empty frame.
    [[nodiscard]] Rect calculateBounds(BoundsQueryContext& context) const override;
    // Never none: the zero rectangle at an empty frame.
    [[nodiscard]] std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const override;
    // Where one of the shown layers of the current drawing is hit where it is drawn (through its
    // effects); false at an empty frame.
    [[nodiscard]] bool isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const override;

    // The stored opacity in any set: the kind's opacity has no keyframes.
    [[nodiscard]] float getCurrentOpacity(RenderDataSet&) const override { return opacity; }
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    [[nodiscard]] bool getAlphaLock() const override { return alphaLock; }
    void setAlphaLock(bool value) override { alphaLock = value; }
    [[nodiscard]] const std::vector<GUID>& getDrawings() const override { return drawings; }
    void setDrawings(std::vector<GUID> value) override { drawings = std::move(value); }

    void encode(json::Value& object) const override;
    Status decode(const json::Value& object) override;

    // The matrix of the current drawing's first layer, set by the transform pass; the identity
    // before one.
    [[nodiscard]] AffineTransform effectiveLocalToParent(RenderDataSet& renderData) const;

    // The clip's transform pass for this layer: places the current drawing's layers (and the
    // children of its groups) under parentToWorld, each moved by its parallax share of
    // maxParallaxOffset, each once; gives the local-to-parent matrix of the drawing's first layer
    // that the clip holds, which the pass uses for this layer's children in the hierarchy.
    AffineTransform updateChildTransformsAndGetLocalToParent(const AffineTransform& parentToWorld,
                                                             Float2 maxParallaxOffset,
                                                             LayerUpdateContext& context) const;

    // The first drawing in order that starts after frame (ids the clip lacks skipped), or none.
    [[nodiscard]] std::shared_ptr<AnimationDrawing> nextDrawing(int64_t after, const AnimationClip& clip) const;
    // The drawing listed just before the first that starts at or after frame (none when that is
    // the first, or is missing from the clip); the last drawing when none starts there or later.
    [[nodiscard]] std::shared_ptr<AnimationDrawing> previousDrawing(int64_t before, const AnimationClip& clip) const;

    // The last drawing that starts before frame (one starting at it does not count), found by
    // bisecting the ordered list; the search ends at an id the clip lacks.
    [[nodiscard]] std::shared_ptr<AnimationDrawing> findLastDrawing(int64_t startingBefore,
                                                                    const AnimationClip& clip) const;

    // Whether one of the drawings the clip holds overlaps the closed range lower...upper.
    [[nodiscard]] bool hasDrawingsInFrameRange(int64_t lower, int64_t upper, const AnimationClip& clip) const;

    // The onion-skin slots of a clip frame (see +OnionSkin). Drawings mode: each slot a
    // neighbouring drawing at its first frame, a gap between drawings costing one slot. Frames
    // mode: each slot one frame. With loop the walk wraps around the drawings, and a wrapped
    // slot whose frame also shows unwrapped is emptied. Negative counts count as 0.
    [[nodiscard]] OnionSkinSlots collectOnionSkinDrawings(int64_t currentFrame, int64_t before, int64_t after,
                                                          bool loop, const AnimationClip& clip) const;
    [[nodiscard]] OnionSkinSlots collectOnionSkinFrames(int64_t currentFrame, int64_t before, int64_t after, bool loop,
                                                        const AnimationClip& clip) const;

    // The union of the current drawing's layers' world bounds with their effects, through
    // concatenatedWith; the zero rectangle at an empty frame or without the context's clip.
    [[nodiscard]] Rect calculateBoundsBody(BoundsQueryContext& context,
                                           const std::optional<AffineTransform>& concatenatedWith) const;

    // With the option, copies of its drawings (and their layers) owned by the copy; else none.
    static DuplicationResult duplicate(const StandardAnimationLayer& original, const ClipDataProvider& clip,
                                       const DuplicateOptions& options);

    bool isAudioLayer = false;  // an audio track: the clip needs audio output, no drawing into it
    float opacity = 1;
    BlendMode blendMode = BlendMode::passthrough;
    bool onionSkinEnabled = false;  // onion skins also when another layer is selected
    bool alphaLock = false;        // paint only where the drawings' layers already have pixels
    bool muted = false;            // the drawings' audio is not played
    std::vector<GUID> drawings;    // in ascending order of start, never overlapping
};

}  // namespace pemlark
