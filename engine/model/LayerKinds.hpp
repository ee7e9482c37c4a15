#pragma once
// Every kind of layer and effect as a class. These are the kinds' first form: the base record
// and a record version "v" of their own; each kind adds its fields, keys and operations here.
#include "engine/foundation/Transform.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/model/AnimationClipHandle.hpp"
#include "engine/model/BaseLayer.hpp"
#include "engine/model/Path.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/media/VideoFrame.hpp"
#include "engine/model/LayerProtocols.hpp"
#include "engine/model/Loop.hpp"
#include "engine/model/RenderDataSet.hpp"
#include "engine/model/RenderEffect.hpp"
#include "engine/model/SkinningData.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"
#include "engine/render/TextDescriptor.hpp"
#include "engine/render/WarpTransformOffsets.hpp"

namespace pemlark {

// The evaluated state of a layer of a kind for one frame in a render data set; a distinct type
// per kind, default-constructed on first access. Kinds without fields of their own yet have an
// empty one.
template <LayerType TYPE>
struct KindRenderData {
    bool operator==(const KindRenderData&) const = default;
};

template <>
struct KindRenderData<LayerType::pixel> {
    // The bone deformation of the layer's texture.
    struct SkinningData {
        WarpTransformOffsets warpOffsets;
        bool operator==(const SkinningData&) const = default;
    };
    BlendMode blendMode = BlendMode::normal;
    float opacity = 1;
    Transform transform;
    std::optional<SkinningData> skinningData;
};

template <>
struct KindRenderData<LayerType::path> {
    Transform transform;
    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    float startTrim = 0;
    float endTrim = 1;
    Fill fill = Fill::color(RGBAColor::black);
    Fill strokeColor = Fill::color(RGBAColor::clear);
    float strokeWidth = 0;
    LineJoinStyle joinStyle = LineJoinStyle::miter;
    LineCapStyle capStyle = LineCapStyle::butt;
    StrokeAlignment strokeAlignment = StrokeAlignment::center;
    Path path;
    Path pathBeforeSkinningForSmartActions;
};

template <>
struct KindRenderData<LayerType::text> {
    // Helvetica at 100 points, black with a black outline of width 0, left aligned.
    static TextDescriptor defaultDescriptor();
    TextDescriptor descriptor = defaultDescriptor();
    float opacity = 1;
    Transform transform;
    std::optional<AffineTransform> skinnedTransform;
    std::optional<TextLayoutData> layoutData;
    float trim = 1;
};

template <>
struct KindRenderData<LayerType::group> {
    Transform transform;
    float opacity = 1;
    std::optional<int64_t> loopFrame;
    std::optional<int64_t> startFrame;
    std::optional<int64_t> endFrame;
    std::optional<LoopMode> loopMode;  // the loop settings of the last evaluation
};

template <>
struct KindRenderData<LayerType::transform> {
    Transform transform;
};

template <>
struct KindRenderData<LayerType::camera> {
    Transform transform;
};

template <>
struct KindRenderData<LayerType::vector> {
    // The evaluated geometry of one shape.
    struct ShapeRenderData {
        Path path;
    };
    Transform transform;
    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    std::vector<ShapeRenderData> shapes;
};

template <>
struct KindRenderData<LayerType::symbol> {
    float opacity = 1;
    Transform transform;
    std::optional<Transform> skinnedTransform;  // replaces transform when set
    Loop loop{std::nullopt, std::nullopt, true, LoopMode::normal};  // a symbol loops its clip by default
    int64_t startFrameValue = 1;
    int64_t startFrameLocalFrame = 0;
    double clipFrame = 1;  // fractional while the clip plays at another frame rate
    double clipTimescale = 1;
    std::optional<RenderDataSetHandle> clipRenderDataHandle;
    int64_t localFrame = 0;
    bool useOwnFrameRate = false;
    bool frameWasOverwrittenByModifier = false;
};

template <>
struct KindRenderData<LayerType::standard> {
    std::vector<GUID> framesToRender;
    int64_t currentFrameToRenderIndex = -1;
    std::optional<AffineTransform> effectiveLocalToParent;
    bool isLoopedFrame = false;
};

template <>
struct KindRenderData<LayerType::video> {
    std::optional<VideoFrameHandle> frameHandle;  // none past the video's end
};

template <>
struct KindRenderData<LayerType::background> {
    RGBColor color = RGBColor::white;
};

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
    std::vector<AffineTransform> boneToSkinningTransforms;
};

// A kind that keeps only the base record, with its own record version "v" (written as 1; read
// when present, never rejected, so that records of later versions of the kind still open).
template <LayerType TYPE>
class KindLayer : public BaseLayer {
public:
    static constexpr LayerType TYPE_VALUE = TYPE;
    using RenderData = KindRenderData<TYPE>;
    explicit KindLayer(GUID id) : BaseLayer(std::move(id)) {}
    [[nodiscard]] LayerType type() const override { return TYPE; }
    void encode(json::Value& object) const override { encodeKind(object); }
    Status decode(const json::Value& object) override { return decodeKind(object); }

protected:
    void encodeKind(json::Value& object) const;
    Status decodeKind(const json::Value& object);
};

// The transform channels then the kind's own; the opacity and transform queries read the
// render data. Its own keys are not stored yet.
class PixelLayer final : public KindLayer<LayerType::pixel>,
                         public LayerWithOpacity,
                         public LayerWithBlendMode,
                         public TransformableLayer {
public:
    explicit PixelLayer(GUID id) : KindLayer(std::move(id)) {}

    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;
    // The content rectangle r as the bones deform it: the bounds of the skinning warp applied to
    // r when the set holds skinning data for the layer, else r.
    [[nodiscard]] Rect skinnedBounds(RenderDataSet& renderData, const Rect& r) const;
    [[nodiscard]] bool hasSkinningData(RenderDataSet& renderData) const;

    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    Transform transform;
    Date lastContentModifiedDate = Date::now();
};
// Its own keys are not stored yet.
class VectorLayer final : public KindLayer<LayerType::vector>,
                          public LayerWithOpacity,
                          public LayerWithBlendMode,
                          public TransformableLayer {
public:
    explicit VectorLayer(GUID id) : KindLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;

    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    Transform transform;
};
// Its own keys are not stored yet.
class TextLayer final : public KindLayer<LayerType::text>, public LayerWithOpacity, public TransformableLayer {
public:
    explicit TextLayer(GUID id) : KindLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;

    Transform transform;
    std::string text;
    RGBAColor color = RGBAColor::black;
    RGBAColor strokeColor = RGBAColor::black;
    float strokeWidth = 0;
    float fontSize = 100;
    float lineSpacing = 0;
    float letterSpacing = 0;
    float endTrim = 1;
    float opacity = 1;
    TextAlignment alignment = TextAlignment::left;
};
// Its own keys are not stored yet.
class PathLayer final : public KindLayer<LayerType::path>,
                        public LayerWithOpacity,
                        public LayerWithBlendMode,
                        public TransformableLayer {
public:
    explicit PathLayer(GUID id) : KindLayer(std::move(id)) {}

    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;
    // The evaluated path in a set.
    [[nodiscard]] Path getPath(RenderDataSet& renderData) const;

    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    Fill fill = Fill::color(RGBAColor::clear);
    Fill strokeColor = Fill::color(RGBAColor::clear);
    float strokeWidth = 0;
    StrokeAlignment strokeAlignment = StrokeAlignment::center;
    float startTrim = 0;
    float endTrim = 1;
    Path path;
    Transform transform;
};
// Its own keys are not stored yet.
class SymbolLayer final : public KindLayer<LayerType::symbol>, public LayerWithOpacity, public TransformableLayer {
public:
    explicit SymbolLayer(GUID id) : KindLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;
    // The clip frame shown, to the nearest integer (halves away from zero).
    [[nodiscard]] int64_t roundedClipFrame(RenderDataSet& renderData) const;

    float opacity = 1;
    Transform transform;
    int64_t time = 1;  // the frame of the symbol's clip shown, at least 1
    AnimationClipHandle clip;  // the clip the symbol shows
};
// Holds layers as children, placed by its transform. Its own keys are not stored yet.
class GroupLayer final : public KindLayer<LayerType::group>,
                         public LayerWithOpacity,
                         public LayerWithBlendMode,
                         public TransformableLayer {
public:
    explicit GroupLayer(GUID id) : KindLayer(std::move(id)) {}

    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;

    std::vector<GUID> children;  // the contained layers, bottom first
    float opacity = 1;
    BlendMode blendMode = BlendMode::passthrough;
    Transform transform;
    std::optional<LoopMode> loopMode;
    std::optional<int64_t> startFrame;
    std::optional<int64_t> endFrame;
};
// Its update evaluates its transform. Its own keys are not stored yet.
class CameraLayer final : public KindLayer<LayerType::camera>, public TransformableLayer {
public:
    explicit CameraLayer(GUID id) : KindLayer(std::move(id)) {}
    // The camera translation at which parallax layers sit where they were drawn.
    Float2 baseParallaxOffset{0, 0};
    void update(LayerUpdateContext& context) override;
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;

    Transform transform;
};
class PlaceholderLayer final : public KindLayer<LayerType::placeholder> {
public:
    explicit PlaceholderLayer(GUID id) : KindLayer(std::move(id)) {}
};
// Its update evaluates its transform. Its own keys are not stored yet.
class TransformLayer final : public KindLayer<LayerType::transform>, public TransformableLayer {
public:
    explicit TransformLayer(GUID id) : KindLayer(std::move(id)) {}

    void update(LayerUpdateContext& context) override;
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;

    Transform transform;
};
// Its own keys are not stored yet.
class AudioClipLayer final : public KindLayer<LayerType::audioClip> {
public:
    explicit AudioClipLayer(GUID id) : KindLayer(std::move(id)) {}
    // "v": the volume; its render-data side reads 0 and writes nothing (the audio render
    // evaluates the volume itself).
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;

    float volume = 1;
};
// Its own keys are not stored yet.
class StandardAnimationLayer final : public KindLayer<LayerType::standard>, public LayerWithBlendMode {
public:
    explicit StandardAnimationLayer(GUID id) : KindLayer(std::move(id)) {}
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    // The matrix the layer's drawing is placed by at the set's frame; the identity without one.
    [[nodiscard]] AffineTransform effectiveLocalToParent(RenderDataSet& renderData) const;

    // Places the layers of the drawing shown at the context's frame under parentToWorld times
    // the layer's own matrix (shifted by their parallax), and gives that own matrix.
    AffineTransform updateChildTransformsAndGetLocalToParent(const AffineTransform& parentToWorld,
                                                             Float2 maxParallaxOffset,
                                                             LayerUpdateContext& context) const;

    std::vector<GUID> drawings;  // the layer's drawings in time order, without overlaps
    bool isAudioLayer = false;
    float opacity = 1;
    BlendMode blendMode = BlendMode::passthrough;
};
// Its own keys are not stored yet.
class BackgroundLayer final : public KindLayer<LayerType::background> {
public:
    explicit BackgroundLayer(GUID id) : KindLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;

    RGBColor color = RGBColor::white;
};
// Its own keys are not stored yet.
class VideoLayer final : public KindLayer<LayerType::video> {
public:
    explicit VideoLayer(GUID id) : KindLayer(std::move(id)) {}
    // The frame to show at a clip frame, with the video clip at hand and the number of clip
    // frames it spans: a handle of frame currentFrame up to and including that number, none
    // after it.
    void updateVideoFrame(RenderDataSet& renderData, const VideoClip& video, int64_t frameCount,
                          int64_t currentFrame) const;

    VideoClipHandle clip{GUID(std::string())};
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
    explicit MeshEffect(GUID id) : RenderEffectLayer(std::move(id)) {}
    // With more than 2 vertices the mesh's content bounds (times the scale), else the input.
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& context) const override;
};
class BoneEffect final : public KindLayer<LayerType::boneEffect> {
public:
    explicit BoneEffect(GUID id) : KindLayer(std::move(id)) {}
    // A copy of the rig's evaluated skinning data.
    [[nodiscard]] SkinningData currentSkinningData(RenderDataSet& renderData) const;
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

// Read-only queries of a layer's render data in a set, made with defaults on first access.
[[nodiscard]] RGBColor getBackgroundLayerColor(RenderDataSet& renderData, const GUID& layerId);
[[nodiscard]] Path getPathLayerPath(RenderDataSet& renderData, const GUID& layerId);

}  // namespace pemlark
