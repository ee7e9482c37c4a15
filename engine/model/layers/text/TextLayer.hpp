#pragma once
// A block of styled text: font, fill, outline, alignment, line and letter spacing, wrapping, and
// an animatable end trim that reveals it character by character. Each frame its channels are
// evaluated into the render data with a layout that is kept while the evaluated descriptor is
// unchanged; rendering pushes one text node.
//
// Record keys (after the base keys): "v" 5, "op", "bM", "tf", "t", "co", "sC", "sW", "al", "fN",
// "fS", "li", "le", "eT", "lBM", "lBW"; defaults are left out ("tf", "t" and "fS" always written).
#include "engine/foundation/Transform.hpp"
#include "engine/model/layers/KindLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/render/TextDescriptor.hpp"

namespace pemlark {

template <>
struct KindRenderData<LayerType::text> {
    // Helvetica at 100 points, black with a black outline of width 0, left aligned.
    static TextDescriptor defaultDescriptor();
    TextDescriptor descriptor = defaultDescriptor();
    float opacity = 1;
    Transform transform;
    std::optional<Transform> skinnedTransform;  // set by bone skinning in the same pass only
    // With skinnedTransform: the bones' map of the parent's space at the pivot, and whether they
    // are a rig of the layer itself (in its own space).
    AffineTransform skinningAtPivot;
    bool skinnedByOwnBones = false;
    std::optional<TextLayoutData> layoutData;
    float trim = 1;
};

class TextLayer final : public KindLayer<LayerType::text>,
                        public LayerWithOpacity,
                        public LayerWithBlendMode,
                        public TransformableLayer {
public:
    static constexpr int64_t CURRENT_VERSION = 5;
    static constexpr const char* DEFAULT_FONT_NAME = "Helvetica";

    enum class LineBreakMode : uint8_t { manualBreak = 0, autoBreak = 1 };

    explicit TextLayer(GUID id);

    void update(LayerUpdateContext& context) override;
    void updateSkinning(LayerUpdateContext& context, const SkinningData& skinningData) override;
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                RenderQueue& queue) const override;
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& renderData) const override;
    // The layout's text (or visual) rectangle; zero without a layout.
    [[nodiscard]] Rect calculateBounds(BoundsQueryContext& context) const override;
    [[nodiscard]] std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const override;
    // Inside the local bounds, edges included.
    [[nodiscard]] bool isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const override;
    [[nodiscard]] std::vector<KeyframeChannel> getChannelsForTimeline() const override;
    [[nodiscard]] std::optional<std::string> getChannelName(const KeyframeChannel& channel) const override;
    [[nodiscard]] std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const override;
    // Modifiers change the frame's evaluated values only; the layout follows a changed descriptor.
    void withPropertyModificationContext(LayerUpdateContext& context,
                                         const std::function<void(const PropertyModifier&)>& body) const override;
    [[nodiscard]] float getCurrentOpacity(RenderDataSet& renderData) const override;
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }
    [[nodiscard]] Transform getCurrentTransform(RenderDataSet& renderData) const override;
    // Where bones turn the text: its skinned transform seen from its own, and the layout's
    // rectangle.
    [[nodiscard]] std::optional<SkinnedFrame> getSkinnedFrame(BoundsQueryContext& context) const override;

    void encode(json::Value& object) const override;
    // Versions above 5 are refused; older ones are read by the decoder of the older text records.
    Status decode(const json::Value& object) override;

    // The first round(trim × count) characters (grapheme clusters) of text; trim is in [0, 1].
    [[nodiscard]] static std::string trimmedText(std::string_view text, float trim);

    float opacity = 1;
    BlendMode blendMode = BlendMode::normal;
    Transform transform;
    std::string text;
    RGBAColor color = RGBAColor::black;
    RGBAColor strokeColor = RGBAColor::black;
    float strokeWidth = 0;  // a fraction of the font size
    TextAlignment alignment = TextAlignment::left;
    std::string fontName = DEFAULT_FONT_NAME;
    float fontSize = 100;
    float lineSpacing = 1;
    float letterSpacing = 0;
    float endTrim = 1;
    LineBreakMode lineBreakMode = LineBreakMode::manualBreak;
    float lineBreakWidth = 0;  // used in autoBreak mode only

private:
    // Lays the descriptor out again unless the cached layout is of an equal descriptor.
    static void refreshLayout(RenderData& data, const LayerUpdateContext& context);
    // Records of versions below 5 (TextLayer+Legacy.cpp).
    Status decodeLegacy(const json::Value& object, int64_t version);
};

}  // namespace pemlark
