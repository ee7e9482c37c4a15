/*
 * Evaluates a text layer's keyframed values into per-frame render data, lays the text out, and
 * answers drawing, bounds, hit-test and storage requests. For each frame update must run first;
 * updateSkinning may then add a bone-moved transform, and render and the geometry queries read the
 * result. The evaluated transform and the skinned one are kept side by side: drawing and hit tests
 * use the skinned one when present, while bounds are expressed in the unskinned layer space. The
 * cached layout is replaced only when the evaluated descriptor differs from the one it was made
 * for.
 */
#include "engine/model/layers/text/TextLayer.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/PointPreimage.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/SelectionIDRenderContext.hpp"
#include "engine/foundation/StringIndexing.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TSSAContext.hpp"
#include "engine/render/TextLayout.hpp"
#include "engine/render/VectorNodes.hpp"
#include "platform/json/Codec.hpp"

#include <cmath>

namespace pemlark {
namespace {

// Falls back to rest, the layer's own field, when the layer has no keyframes, the channel has no
// property, or the value found is not a float. A layer without animation therefore needs no
// special case in update.
float tweenedFloat(const TextLayer& layer, const char* channel, float rest, int64_t frame) {
    if (!layer.keyframes) return rest;
    const KeyframePropertyRefPtr ref = layer.getKeyframePropertyRef(KeyframeChannel::channel(channel));
    if (!ref) return rest;
    const KeyframeSingleValue v = findKeyframeValue(layer, *ref, frame);
    const float* f = v.as<float>();
    return f ? *f : rest;
}

RGBAColor tweenedColor(const TextLayer& layer, const char* channel, RGBAColor rest, int64_t frame) {
    if (!layer.keyframes) return rest;
    const KeyframePropertyRefPtr ref = layer.getKeyframePropertyRef(KeyframeChannel::channel(channel));
    if (!ref) return rest;
    const KeyframeSingleValue v = findKeyframeValue(layer, *ref, frame);
    const RGBAColor* c = v.as<RGBAColor>();
    return c ? *c : rest;
}

// The matrix the text is drawn with: the skinned transform when bones moved it.
AffineTransform placement(const TextLayer::RenderData& d) {
    return (d.skinnedTransform ? *d.skinnedTransform : d.transform).getAffineTransform();
}

// The layout's rectangle in the space the text is drawn in (that of `placement`).
Rect layoutRect(const TextLayer::RenderData& d, bool visual) {
    // No layout exists before the first update or when no resources were available; callers then
    // get the zero rectangle.
    if (!d.layoutData) return Rect::zero;
    return visual ? d.layoutData->visualTextBounds : d.layoutData->textBounds;
}

// The layout's rectangle in the layer's own (unskinned) space: where bones moved the text, the
// box of the drawn rectangle seen from the unskinned transform.
Rect localBounds(const TextLayer::RenderData& d, bool visual) {
    Rect r = layoutRect(d, visual);
    if (d.layoutData && d.skinnedTransform) {
        // Read right to left: the drawn matrix takes a layout point to the parent's space, and the
        // inverse brings it into the unskinned layer space. With the layer moved by 10 in x and
        // its skinned transform by 30, the rectangle shifts by 20, and layerToWorld adds the
        // remaining 10.
        const AffineTransform toUnskinned = d.transform.getAffineTransform().inverted() * placement(d);
        r = r.aabbAfterTransform(toUnskinned);
    }
    return r;
}

// The local bounds are already carried by the bones, so the world sees them through the
// unskinned transform, as every caller of the local-to-world matrix does.
AffineTransform layerToWorld(const std::optional<AffineTransform>& parentToWorld, const TextLayer::RenderData& d) {
    return (parentToWorld ? *parentToWorld : AffineTransform::identity) * d.transform.getAffineTransform();
}

}  // namespace

// The pivot starts at the layer's origin; decoding a record of the current version replaces the
// whole transform.
TextLayer::TextLayer(GUID id) : KindLayer(std::move(id)) { transform.pivot = Float2{0, 0}; }

// Counts and cuts by whole grapheme clusters, so a combined character is never split. Half values
// round away from zero: trim 0.5 of 5 characters gives 2.5, and 3 are kept. trim must not be NaN,
// as the conversion to an integer would be undefined; update rules that out beforehand.
std::string TextLayer::trimmedText(std::string_view text, float trim) {
    int64_t count = 0;
    for (size_t i = 0; increment(text, i);) ++count;
    const auto keep = static_cast<int64_t>(std::round(static_cast<double>(trim) * static_cast<double>(count)));
    // Tested before the lower limit, so empty text (0 of 0) returns here and toIndex is reached
    // only with keep between 1 and count - 1.
    if (keep >= count) return std::string(text);
    if (keep <= 0) return {};
    return std::string(text.substr(0, toIndex(text, keep)));
}

void TextLayer::refreshLayout(RenderData& d, const LayerUpdateContext& context) {
    // The comparison comes before the resource lookup, so a matching layout survives even a call
    // without resources.
    if (d.layoutData && d.layoutData->descriptor == d.descriptor) return;
    ResourceManager* resources = context.services ? context.services->resources : nullptr;
    if (!resources) {
        d.layoutData.reset();  // a preview without an engine measures nothing
        return;
    }
    d.layoutData = TextLayout::calculateLayoutData(d.descriptor, *resources);
}

// Evaluates everything into locals first, then writes the render data in one go. Text, alignment,
// font name and the line break settings have no channel here and come straight from the fields.
void TextLayer::update(LayerUpdateContext& context) {
    const int64_t frame = context.localFrame;
    const float evaluatedOpacity = tweenedFloat(*this, "op", opacity, frame);
    const Transform evaluatedTransform = getTweened(transform, keyframes, frame);
    TextDescriptor descriptor;
    descriptor.text = text;
    descriptor.style.color = tweenedColor(*this, "co", color, frame);
    descriptor.style.outlineColor = tweenedColor(*this, "sc", strokeColor, frame);
    descriptor.style.outlineWidth = tweenedFloat(*this, "sw", strokeWidth, frame);
    descriptor.layout.alignment = alignment;
    descriptor.font.font = FontHandle(fontName);
    descriptor.font.fontSize = tweenedFloat(*this, "fs", fontSize, frame);
    descriptor.layout.lineSpacing = tweenedFloat(*this, "lis", lineSpacing, frame);
    descriptor.layout.letterSpacing = tweenedFloat(*this, "les", letterSpacing, frame);
    const float t = tweenedFloat(*this, "et", endTrim, frame);
    // A trim of 1.4 becomes 1 and -0.2 becomes 0. The comparison is written so that NaN fails it
    // and also gives 0, which shows no text.
    const float trim = t > 0 ? std::min(t, 1.0f) : 0.0f;  // NaN is not above 0
    // Trimming happens before layout, so the layout, its bounds and the hit area cover only the
    // revealed characters, and a trim that reveals the same characters as before keeps the cached
    // layout.
    if (trim < 1) descriptor.text = trimmedText(descriptor.text, trim);
    // In manualBreak mode the stored width stays out of the descriptor, so changing it causes no
    // new layout.
    if (lineBreakMode == LineBreakMode::autoBreak) descriptor.layout.lineBreakWidth = lineBreakWidth;

    context.renderData.withRenderData<RenderData>(id(), [&](RenderData& d) {
        d.opacity = evaluatedOpacity;
        d.transform = evaluatedTransform;
        // Clears what the previous frame's bones left. Without this a layer no longer moved by
        // bones would still be drawn at its old skinned place.
        d.skinnedTransform.reset();
        d.skinningAtPivot = AffineTransform::identity;
        d.skinnedByOwnBones = false;
        d.trim = trim;
        d.descriptor = std::move(descriptor);
        // Must follow the move above, because refreshLayout compares the cached layout with
        // d.descriptor.
        refreshLayout(d, context);
    });
}

// Needs this frame's update to have run: it starts from the transform evaluated there, and a later
// update would discard its result.
void TextLayer::updateSkinning(LayerUpdateContext& context, const SkinningData& skinningData) {
    context.renderData.withAllRenderData<RenderData>(id(), [&](AllRenderData<RenderData>& all) {
        // A copy, so the evaluated transform stays available as the unskinned reference for
        // localBounds and getSkinnedFrame.
        Transform skinned = all.renderData.transform;
        const std::optional<AffineTransform> map =
            BoneEffect::updateLayerTransformForSkinning(id(), context, skinningData, all.transforms.parentToWorld, skinned);
        // Stored even when no map came back; skinningAtPivot is then the identity.
        all.renderData.skinnedTransform = skinned;
        all.renderData.skinningAtPivot = map.value_or(AffineTransform::identity);
        all.renderData.skinnedByOwnBones = skinningData.rootLayer == id();
    });
}

void TextLayer::render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                       RenderQueue& queue) const {
    // A hidden layer is still drawn when the context ignores visibility.
    if (!context.ignoreVisibilityState && !visible) return;
    if (!context.renderData) return;
    context.renderData->withRenderData<RenderData>(id(), [&](RenderData& d) {
        AffineTransform view = context.viewMat;
        if (context.aaContext) {
            // The inverse offset is applied on the left, after the view matrix, so it shifts the
            // finished image and not the layer's own space.
            if (auto offset = context.aaContext->aaOffset()) view = offset->inverted() * view;
        }
        const std::optional<AffineTransform> parentToWorld = getParentToWorld(*context.renderData);
        TextNode node;
        // Uses placement and not layerToWorld: the node carries the raw layout, which the bones
        // have not yet moved.
        node.mv = view * (parentToWorld ? *parentToWorld : AffineTransform::identity) * placement(d);
        // An override replaces the evaluated opacity; the two are not multiplied.
        node.opacity = overrides && overrides->opacity ? *overrides->opacity : d.opacity;
        node.blendMode = overrides && overrides->blendMode ? *overrides->blendMode : blendMode;
        if (context.selectionRenderContext) {
            // Each pushed node takes the next colour, registered under this layer's id, so the
            // selection pass can tell layers apart.
            node.tint = context.selectionRenderContext->nextColor(id());
            node.selectionIdRendering = true;
        }
        // Copied, not moved, since later queries in the frame still read the descriptor and layout
        // from the render data.
        node.textDescriptor = d.descriptor;
        node.textLayoutData = d.layoutData;
        node.composite = true;
        queue.push(std::move(node));
    });
}

AffineTransform TextLayer::getLocalToParent(RenderDataSet& renderData) const {
    return getCurrentTransform(renderData).getAffineTransform();
}

Rect TextLayer::calculateBounds(BoundsQueryContext& context) const {
    return context.renderData->withRenderData<RenderData>(
        id(), [&](RenderData& d) { return localBounds(d, context.useVisualBounds); });
}

std::optional<Rect> TextLayer::calculateBoundsInWorldSpace(BoundsQueryContext& context,
                                                           const std::optional<AffineTransform>& concatenatedWith) const {
    const std::optional<AffineTransform> parentToWorld = getParentToWorld(*context.renderData);
    return context.renderData->withRenderData<RenderData>(id(), [&](RenderData& d) {
        AffineTransform m = layerToWorld(parentToWorld, d);
        // Applied on the left, so it acts on points already in world space. The box is taken once,
        // after the full matrix.
        if (concatenatedWith) m = *concatenatedWith * m;
        return localBounds(d, context.useVisualBounds).aabbAfterTransform(m);
    });
}

// The point taken back through the matrix the text is drawn with (the skinned transform where
// bones turn it) onto the layout's own rectangle, not onto the box round its turned shape.
bool TextLayer::isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const {
    const std::optional<AffineTransform> parentToWorld = getParentToWorld(*context.renderData);
    return context.renderData->withRenderData<RenderData>(id(), [&](RenderData& d) {
        const AffineTransform drawn = (parentToWorld ? *parentToWorld : AffineTransform::identity) * placement(d);
        const std::optional<PointPreimage> p = PointPreimage::of(drawn, pointInWorldSpace);
        // Tests layoutRect and not localBounds, because the drawn matrix already includes the
        // bones and localBounds would count them twice. A point with no preimage is outside.
        return p && p->meets(layoutRect(d, context.useVisualBounds));
    });
}

std::optional<SkinnedFrame> TextLayer::getSkinnedFrame(BoundsQueryContext& context) const {
    return context.renderData->withRenderData<RenderData>(id(), [&](RenderData& d) -> std::optional<SkinnedFrame> {
        const AffineTransform own = d.transform.getAffineTransform();
        // A zero determinant, as with a scale of 0 in x, means the layer's own transform has no
        // inverse, so no frame can be given.
        if (!d.skinnedTransform || !d.layoutData || own.a * own.d - own.b * own.c == 0) return std::nullopt;
        // This map goes from the parent's space to the parent's space, undoing the layer's own
        // transform and applying the skinned one. localBounds multiplies the other way round
        // because it works in the layer's space.
        return SkinnedFrame{placement(d) * own.inverted(), layoutRect(d, context.useVisualBounds), d.skinningAtPivot,
                            d.skinnedByOwnBones};
    });
}

std::vector<KeyframeChannel> TextLayer::getChannelsForTimeline() const {
    std::vector<KeyframeChannel> channels;
    // Channel names differ from the record keys in encode: line spacing is lis here and li there,
    // stroke width sw and sW. Do not use one for the other.
    for (const char* name : {"pos", "rot", "s", "op", "fs", "lis", "les", "co", "sc", "sw", "et"})
        channels.push_back(KeyframeChannel::channel(name));
    return channels;
}

// Returns none for the position, rotation and scale channels too, as they are not in the table.
std::optional<std::string> TextLayer::getChannelName(const KeyframeChannel& channel) const {
    if (channel.kind != KeyframeChannel::Kind::channel) return std::nullopt;
    static constexpr std::pair<std::string_view, std::string_view> NAMES[] = {
        {"op", "channel.opacity"},         {"co", "channel.text.color"},
        {"sc", "channel.text.stroke_color"}, {"sw", "channel.text.stroke_width"},
        {"fs", "channel.text.font_size"},  {"lis", "channel.text.line_spacing"},
        {"les", "channel.text.letter_spacing"}, {"et", "channel.text.trim"},
    };
    for (const auto& [name, key] : NAMES)
        if (channel.name == name) return localized(key);
    return std::nullopt;
}

void TextLayer::withPropertyModificationContext(LayerUpdateContext& context,
                                                const std::function<void(const PropertyModifier&)>& body) const {
    withLayerPropertyModificationContext(*this, context.renderData, body);
    // The body may have changed the evaluated descriptor, so the layout is checked again
    // afterwards. An unchanged descriptor costs only the comparison.
    context.renderData.withRenderData<RenderData>(id(), [&](RenderData& d) { refreshLayout(d, context); });
}

// Each condition must match the member's default in the class: decode leaves a member alone when
// its key is absent, so changing a default would change how existing records read.
void TextLayer::encode(json::Value& o) const {
    BaseLayer::encode(o);
    o.set("v", json::Value(CURRENT_VERSION));
    if (opacity != 1) o.set("op", json::Value(opacity));
    if (blendMode != BlendMode::normal) o.set("bM", stored::raw(blendMode));
    o.set("tf", transform.toJson());
    o.set("t", json::Value(text));
    if (!(color == RGBAColor::black)) o.set("co", color.toJson());
    if (!(strokeColor == RGBAColor::black)) o.set("sC", strokeColor.toJson());
    if (strokeWidth != 0) o.set("sW", json::Value(strokeWidth));
    if (alignment != TextAlignment::left) o.set("al", stored::raw(alignment));
    if (fontName != DEFAULT_FONT_NAME) o.set("fN", json::Value(fontName));
    o.set("fS", json::Value(fontSize));
    if (lineSpacing != 1) o.set("li", json::Value(lineSpacing));
    if (letterSpacing != 0) o.set("le", json::Value(letterSpacing));
    if (endTrim != 1) o.set("eT", json::Value(endTrim));
    if (lineBreakMode == LineBreakMode::autoBreak) o.set("lBM", stored::raw(lineBreakMode));
    // Written in manualBreak mode as well, so the width is still there if wrapping is switched on
    // again.
    if (lineBreakWidth != 0) o.set("lBW", json::Value(lineBreakWidth));
}

Status TextLayer::decode(const json::Value& o) {
    PEMLARK_TRY(stored::requireObject(o, "text layer"));
    PEMLARK_TRY(BaseLayer::decode(o));
    auto version = stored::readVersion(o, CURRENT_VERSION);
    if (!version) return version.error();
    // Older records leave here after the base fields are read, so the reads below deal with
    // version 5 alone.
    if (*version < CURRENT_VERSION) return decodeLegacy(o, *version);
    // Values go straight into the members, so a failure further down leaves the earlier ones
    // already replaced.
    PEMLARK_TRY(stored::readIfPresent(o, "op", opacity));
    PEMLARK_TRY(stored::readRawIfPresent(o, "bM", blendModeFromRaw, "BlendMode", blendMode));
    PEMLARK_TRY(stored::readRequired(o, "tf", transform));
    PEMLARK_TRY(stored::readRequired(o, "t", text));
    PEMLARK_TRY(stored::readIfPresent(o, "co", color));
    PEMLARK_TRY(stored::readIfPresent(o, "sC", strokeColor));
    PEMLARK_TRY(stored::readIfPresent(o, "sW", strokeWidth));
    PEMLARK_TRY(stored::readRawIfPresent(o, "al", stored::contiguousFromRaw<TextAlignment, 3>, "TextAlignment",
                                         alignment));
    PEMLARK_TRY(stored::readIfPresent(o, "fN", fontName));
    PEMLARK_TRY(stored::readRequired(o, "fS", fontSize));
    PEMLARK_TRY(stored::readIfPresent(o, "li", lineSpacing));
    PEMLARK_TRY(stored::readIfPresent(o, "le", letterSpacing));
    PEMLARK_TRY(stored::readIfPresent(o, "eT", endTrim));
    // The 2 covers the raw values 0 and 1 of LineBreakMode; a further mode needs a larger count
    // here.
    PEMLARK_TRY(stored::readRawIfPresent(o, "lBM", stored::contiguousFromRaw<LineBreakMode, 2>, "LineBreakMode",
                                         lineBreakMode));
    PEMLARK_TRY(stored::readIfPresent(o, "lBW", lineBreakWidth));
    return {};
}

}  // namespace pemlark
