// The background layer's record, evaluation, render and its one keyframe channel.
#include "engine/model/layers/background/BackgroundLayer.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"

namespace pemlark {
namespace {

// Built on first use and shared by update, the timeline list, the property reference and the name
// lookup, so all four agree on one key.
const KeyframeChannel& backgroundColorChannel() {
    static const KeyframeChannel channel = KeyframeChannel::channel("co");
    return channel;
}

}  // namespace

BackgroundLayer::BackgroundLayer(GUID id) : KindLayer(std::move(id)) { name = localized("layer.background.short"); }

void BackgroundLayer::update(LayerUpdateContext& context) {
    // Stays empty for a layer without keyframes, and the rest colour then takes its place.
    std::optional<RGBColor> keyed;
    if (keyframes) keyed = keyframes->getTweenedKeyframe<RGBColor>(backgroundColorChannel(), context.localFrame);
    const RGBColor value = keyed.value_or(color);
    context.renderData.withRenderData<RenderData>(id(), [&](RenderData& d) { d.color = value; });
}

void BackgroundLayer::render(const LayerRenderContext& context, const LayerRenderOverrideContext*,
                             RenderQueue& queue) const {
    if (!visible || context.selectionRenderContext) return;
    // Symbols are tested twice, by this flag of the layer context and by inSymbol of the animation
    // context below; either one alone drops a background that is not marked for symbols.
    if (context.flags.contains(LayerRenderFlags::renderingSymbolBackground) && !includeInSymbols) return;
    const AnimationRenderContext* animation = context.animationRenderContext;
    if (!animation || !context.renderData) return;
    if (animation->inSymbol && !includeInSymbols) return;
    // Taken from the render data and not from the field, so update has to run first for the frame;
    // an entry made by this access would give white.
    const RGBColor value = getBackgroundLayerColor(*context.renderData, id());
    // Always opaque: the opacity and blend mode of an override are not used.
    if (infinite) {
        queue.push(ClearColorNode(RGBAColor(value, 1)));
        return;
    }
    // The rectangle needs the clip's resolution, and the clip is held weakly: once it is gone
    // nothing is drawn. The infinite case has returned by now and needs no clip.
    const std::shared_ptr<AnimationClip> clip = animation->clip.lock();
    if (!clip) return;
    ClearCompositeNode fill;
    // The deleter is empty because the node only borrows the quad; freeing it would break the
    // other users of the library's geometry.
    fill.geometry = {&GeometryLib::quad(), [](const Geometry<CompositeVertex>*) {}};  // shared for the process
    // Scales by the resolution with no offset: for a clip of 1920 × 1080 the point (1, 1) lands on
    // (1920, 1080) and (0, 0) stays put.
    const AffineTransform canvas{static_cast<float>(clip->resolution.width), 0, 0,
                                 static_cast<float>(clip->resolution.height), 0, 0};
    fill.mvp = context.viewProjection * canvas;
    fill.color = value;
    fill.alpha = 1;
    fill.antialias = true;
    queue.push(std::move(fill));
}

std::vector<KeyframeChannel> BackgroundLayer::getChannelsForTimeline() const { return {backgroundColorChannel()}; }

std::shared_ptr<const KeyframePropertyRef> BackgroundLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    // One reference serves every background layer, as its accessors capture nothing and take the
    // layer or the render data as an argument.
    static const KeyframePropertyRefPtr ref = KeyframePropertyRGBColorRef<BackgroundLayer>::make(
        backgroundColorChannel(), [](BackgroundLayer& l) -> RGBColor& { return l.color; },
        [](RenderData& d) -> RGBColor& { return d.color; });
    return channel == backgroundColorChannel() ? ref : nullptr;
}

std::optional<std::string> BackgroundLayer::getChannelName(const KeyframeChannel& channel) const {
    if (channel != backgroundColorChannel()) return std::nullopt;
    return localized("channel.background.color");
}

void BackgroundLayer::encode(json::Value& o) const {
    BaseLayer::encode(o);
    o.set("v", json::Value(CURRENT_VERSION));
    // Default values are left out, and decode leaves a field alone when its key is absent, so the
    // defaults come back only when the record is read into a newly built layer.
    if (color != RGBColor::white) o.set("co", color.toJson());
    if (infinite) o.set("if", json::Value(true));
    if (includeInSymbols) o.set("iS", json::Value(true));
}

Status BackgroundLayer::decode(const json::Value& o) {
    PEMLARK_TRY(stored::requireObject(o, "BackgroundLayer"));
    auto version = stored::readVersion(o, CURRENT_VERSION);
    if (!version) return version.error();
    // The older form reads the base record first because decodeLegacy expects it done; the current
    // form reads it last.
    if (*version < 2) {
        PEMLARK_TRY(BaseLayer::decode(o));
        return decodeLegacy(o);
    }
    PEMLARK_TRY(stored::readIfPresent(o, "co", color));
    PEMLARK_TRY(stored::readIfPresent(o, "if", infinite));
    PEMLARK_TRY(stored::readIfPresent(o, "iS", includeInSymbols));
    return BaseLayer::decode(o);
}

RGBColor getBackgroundLayerColor(RenderDataSet& renderData, const GUID& layerId) {
    return renderData.withRenderData<BackgroundLayer::RenderData>(layerId, [](auto& d) { return d.color; });
}

}  // namespace pemlark
