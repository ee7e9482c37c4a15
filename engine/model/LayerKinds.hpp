#pragma once
// Every kind of layer and effect as a class. These are the kinds' first form: the base record
// and a record version "v" of their own; each kind adds its fields, keys and operations here.
#include "engine/foundation/Transform.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/model/AnimationClipHandle.hpp"
#include "engine/model/BaseLayer.hpp"
#include "engine/model/Loop.hpp"
#include "engine/model/Path.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"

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
    BlendMode blendMode = BlendMode::normal;
    float opacity = 1;
    Transform transform;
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
    Path path;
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
    Transform transform;
    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
};

template <>
struct KindRenderData<LayerType::symbol> {
    float opacity = 1;
    Transform transform;
    int64_t clipFrame = 1;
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

// Its own keys are not stored yet.
class PixelLayer final : public KindLayer<LayerType::pixel> {
public:
    explicit PixelLayer(GUID id) : KindLayer(std::move(id)) {}

    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;

    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    Transform transform;
};
// Its own keys are not stored yet.
class VectorLayer final : public KindLayer<LayerType::vector> {
public:
    explicit VectorLayer(GUID id) : KindLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;

    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    Transform transform;
};
class TextLayer final : public KindLayer<LayerType::text> {
public:
    explicit TextLayer(GUID id) : KindLayer(std::move(id)) {}
};
// Its own keys are not stored yet.
class PathLayer final : public KindLayer<LayerType::path> {
public:
    explicit PathLayer(GUID id) : KindLayer(std::move(id)) {}

    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;

    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    Fill fill = Fill::color(RGBAColor::black);
    Fill strokeColor = Fill::color(RGBAColor::black);
    float strokeWidth = 0;
    float startTrim = 0;
    float endTrim = 1;
    Path path;
    Transform transform;
};
// Its own keys are not stored yet.
class SymbolLayer final : public KindLayer<LayerType::symbol> {
public:
    explicit SymbolLayer(GUID id) : KindLayer(std::move(id)) {}
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;

    float opacity = 1;
    Transform transform;
    int64_t time = 1;  // the frame of the symbol's clip shown, at least 1
    AnimationClipHandle clip;  // the clip the symbol shows
};
// Holds layers as children, placed by its transform. Its own keys are not stored yet.
class GroupLayer final : public KindLayer<LayerType::group> {
public:
    explicit GroupLayer(GUID id) : KindLayer(std::move(id)) {}

    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;

    std::vector<GUID> children;  // the contained layers, bottom first
    float opacity = 1;
    Transform transform;
    std::optional<LoopMode> loopMode;
    std::optional<int64_t> startFrame;
    std::optional<int64_t> endFrame;
};
// Its own keys are not stored yet.
class CameraLayer final : public KindLayer<LayerType::camera> {
public:
    explicit CameraLayer(GUID id) : KindLayer(std::move(id)) {}
    // The camera translation at which parallax layers sit where they were drawn.
    Float2 baseParallaxOffset{0, 0};
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;

    Transform transform;
};
class PlaceholderLayer final : public KindLayer<LayerType::placeholder> {
public:
    explicit PlaceholderLayer(GUID id) : KindLayer(std::move(id)) {}
};
// Its own keys are not stored yet.
class TransformLayer final : public KindLayer<LayerType::transform> {
public:
    explicit TransformLayer(GUID id) : KindLayer(std::move(id)) {}

    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;

    Transform transform;
};
class AudioClipLayer final : public KindLayer<LayerType::audioClip> {
public:
    explicit AudioClipLayer(GUID id) : KindLayer(std::move(id)) {}
};
class StandardAnimationLayer final : public KindLayer<LayerType::standard> {
public:
    explicit StandardAnimationLayer(GUID id) : KindLayer(std::move(id)) {}

    // Places the layers of the drawing shown at the context's frame under parentToWorld times
    // the layer's own matrix (shifted by their parallax), and gives that own matrix.
    AffineTransform updateChildTransformsAndGetLocalToParent(const AffineTransform& parentToWorld,
                                                             Float2 maxParallaxOffset,
                                                             LayerUpdateContext& context) const;

    std::vector<GUID> drawings;  // the layer's drawings in time order, without overlaps
    bool isAudioLayer = false;
};
class BackgroundLayer final : public KindLayer<LayerType::background> {
public:
    explicit BackgroundLayer(GUID id) : KindLayer(std::move(id)) {}
};
class VideoLayer final : public KindLayer<LayerType::video> {
public:
    explicit VideoLayer(GUID id) : KindLayer(std::move(id)) {}
};
class GaussianBlurEffect final : public KindLayer<LayerType::gaussianBlurEffect> {
public:
    explicit GaussianBlurEffect(GUID id) : KindLayer(std::move(id)) {}
};
class DropShadowEffect final : public KindLayer<LayerType::dropShadowEffect> {
public:
    explicit DropShadowEffect(GUID id) : KindLayer(std::move(id)) {}
};
class PixelateEffect final : public KindLayer<LayerType::pixelateEffect> {
public:
    explicit PixelateEffect(GUID id) : KindLayer(std::move(id)) {}
};
class ChromaKeyEffect final : public KindLayer<LayerType::chromaKeyEffect> {
public:
    explicit ChromaKeyEffect(GUID id) : KindLayer(std::move(id)) {}
};
class AdjustmentsEffect final : public KindLayer<LayerType::adjustmentsEffect> {
public:
    explicit AdjustmentsEffect(GUID id) : KindLayer(std::move(id)) {}
};
class SharpnessEffect final : public KindLayer<LayerType::sharpnessEffect> {
public:
    explicit SharpnessEffect(GUID id) : KindLayer(std::move(id)) {}
};
class HalftoneEffect final : public KindLayer<LayerType::halftoneEffect> {
public:
    explicit HalftoneEffect(GUID id) : KindLayer(std::move(id)) {}
};
class PropertyNoiseEffect final : public KindLayer<LayerType::propertyNoiseEffect> {
public:
    explicit PropertyNoiseEffect(GUID id) : KindLayer(std::move(id)) {}
};
class PerspectiveEffect final : public KindLayer<LayerType::perspectiveEffect> {
public:
    explicit PerspectiveEffect(GUID id) : KindLayer(std::move(id)) {}
};
class BoneEffect final : public KindLayer<LayerType::boneEffect> {
public:
    explicit BoneEffect(GUID id) : KindLayer(std::move(id)) {}
};
class MeshEffect final : public KindLayer<LayerType::meshEffect> {
public:
    explicit MeshEffect(GUID id) : KindLayer(std::move(id)) {}
};
class WarpEffect final : public KindLayer<LayerType::warpEffect> {
public:
    explicit WarpEffect(GUID id) : KindLayer(std::move(id)) {}
};
class OrientAlongMotionPathEffect final : public KindLayer<LayerType::orientAlongMotionPathEffect> {
public:
    explicit OrientAlongMotionPathEffect(GUID id) : KindLayer(std::move(id)) {}
};
class SpinEffect final : public KindLayer<LayerType::spinEffect> {
public:
    explicit SpinEffect(GUID id) : KindLayer(std::move(id)) {}
};
class ParallaxEffect final : public KindLayer<LayerType::parallaxEffect> {
public:
    explicit ParallaxEffect(GUID id) : KindLayer(std::move(id)) {}
};
class StrokeEffect final : public KindLayer<LayerType::strokeEffect> {
public:
    explicit StrokeEffect(GUID id) : KindLayer(std::move(id)) {}
};

}  // namespace pemlark
