// The symbol layer's model: construction, stored form, channels and property references, and
// its retime after a drawing split. The update is in SymbolLayer+Update.cpp, rendering and
// bounds in SymbolLayer+Render.cpp.
#include "engine/model/layers/symbol/SymbolLayer.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/core/StoredForm.hpp"
#include "engine/foundation/NumericHelpers.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/DrawingSplitEditor.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/symbol/SymbolLayer+Private.hpp"
#include "engine/model/layers/symbol/SymbolLayer+Properties.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "platform/json/Codec.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {
namespace {

using SymbolRD = SymbolLayer::RenderData;

const Loop DEFAULT_SYMBOL_LOOP{std::nullopt, std::nullopt, true, LoopMode::normal};

bool isSymbolChannel(const KeyframeChannel& channel, std::string_view name) {
    return channel.kind == KeyframeChannel::Kind::channel && channel.name == name;
}

// A stored time below 1 reads as 1 and a lead-in below 0 as none, as the evaluation takes them;
// larger ones are kept, their evaluation saturating.
void boundStoredFrames(SymbolLayer& layer) {
    layer.time = std::max<int64_t>(layer.time, 1);
    layer.timeLeadIn = std::max<int64_t>(layer.timeLeadIn, 0);
}

}  // namespace

int64_t symbol_layer::frameToInt(double frame) {
    if (std::isnan(frame)) return 1;
    if (frame >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (frame <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(frame);
}

SymbolLayer::SymbolLayer(AnimationClipHandle clip_, GUID id) : KindLayer(std::move(id)), clip(std::move(clip_)) {
    transform.pivot = Float2{0, 0};
}

std::shared_ptr<BaseLayer> SymbolLayer::makeForDecoding() {
    return std::make_shared<SymbolLayer>(AnimationClipHandle{GUID("dummy")}, GUID(std::string()));
}

std::vector<KeyframeChannel> SymbolLayer::getChannelsForTimeline() const {
    return {KeyframeChannel::channel("pos"), KeyframeChannel::channel("rot"), KeyframeChannel::channel("s"),
            KeyframeChannel::channel("op"), KeyframeChannel::channel("ti")};
}

KeyframePropertyRefPtr SymbolLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    if (isSymbolChannel(channel, "op")) {
        static const KeyframePropertyRefPtr op = KeyframePropertyFloatRef<SymbolLayer>::make(
            KeyframeChannel::channel("op"), [](SymbolLayer& l) -> float& { return l.opacity; },
            [](SymbolRD& d) -> float& { return d.opacity; }, 0.0f, 1.0f);
        return op;
    }
    if (isSymbolChannel(channel, "ti")) {
        // At least 1, on the layer and in the render data's clip frame.
        static const KeyframePropertyRefPtr time = std::make_shared<KeyframePropertyIntRef<SymbolLayer>>(
            KeyframeChannel::channel("ti"), [](const SymbolLayer& l) { return l.time; },
            [](SymbolLayer& l, int64_t v) { l.time = std::max<int64_t>(v, 1); },
            [](SymbolRD& d) { return symbol_layer::frameToInt(std::trunc(d.clipFrame)); },
            [](SymbolRD& d, int64_t v) { d.clipFrame = double(std::max<int64_t>(v, 1)); });
        return time;
    }
    return transformPropertyRef<SymbolLayer>(channel);
}

void SymbolLayer::updateLayerAfterDrawingSplit(int64_t offset, const BaseLayer&, DrawingSplitEditor& editor) {
    // The first part's own evaluation at the offset, read before the split edits the copy.
    const RenderDataServices& services = editor.renderDataServices();
    const std::shared_ptr<AnimationClip> embedded =
        services.animationClips ? services.animationClips->get(clip, editor.projectId()) : nullptr;
    const AnimationClip& parent = editor.currentClip();
    const symbol_layer::Playhead at = symbol_layer::playhead(*this, offset, embedded.get(), &parent, services.resources);
    // A frame the time channel holds needs no more than the channel's split: its keyframes
    // after the offset keep their place, and one on local frame 0 holds its value there unless
    // the offset comes before the first.
    if (at.fixed) {
        editor.splitKeyframes(*this, offset, std::nullopt);
        return;
    }
    // Playing freely, every time keyframe lies at or before the offset: the second part plays
    // on from the time the play has reached there (before its loop wraps it, so that a loop
    // back and forth keeps its way), and at the clip's own rate from the very fraction of a
    // clip frame, which the lead-in keeps as a whole number of frames.
    const KeyframeChannel timeChannel = KeyframeChannel::channel("ti");
    const bool timeKeyframes = symbol_layer::timeChannel(keyframes) != nullptr;
    editor.splitKeyframes(*this, offset, timeKeyframes ? std::optional(timeChannel) : std::nullopt);
    if (timeKeyframes) editor.removeKeyframeChannel(*this, timeChannel);
    const int64_t elapsed = std::max<int64_t>(saturatingSub(at.localFrame, at.start.localFrame), 0);
    // Without the clip its rate is not known: one clip frame a frame.
    const double played =
        embedded ? symbol_layer::playedClipFrames(*this, double(elapsed), embedded->data.fps, parent.data.fps) : double(elapsed);
    const int64_t reached = saturatingAdd(at.start.value, symbol_layer::frameToInt(std::trunc(played)));
    const bool ownRate = embedded && useOwnFrameRate && embedded->data.fps != parent.data.fps;
    const SymbolLayerProperties& properties = symbolLayerProperties();
    if (reached != time) editor.edit("action.layer_content_retime", *this, properties.time, reached);
    if (const int64_t leadIn = ownRate ? elapsed : 0; leadIn != timeLeadIn)
        editor.edit("action.layer_content_retime", *this, properties.timeLeadIn, leadIn);
}

std::optional<std::string> SymbolLayer::getChannelName(const KeyframeChannel& channel) const {
    if (isSymbolChannel(channel, "op")) return localized("channel.opacity");
    if (isSymbolChannel(channel, "ti")) return localized("channel.symbol.time");
    return std::nullopt;
}

AffineTransform SymbolLayer::getLocalToParent(RenderDataSet& renderData) const {
    return renderData.withRenderData<SymbolRD>(id(), [](SymbolRD& d) { return d.transform.getAffineTransform(); });
}

float SymbolLayer::getCurrentOpacity(RenderDataSet& s) const {
    return s.withRenderData<SymbolRD>(id(), [](SymbolRD& d) { return d.opacity; });
}

Transform SymbolLayer::getCurrentTransform(RenderDataSet& s) const {
    return s.withRenderData<SymbolRD>(id(), [](SymbolRD& d) { return d.transform; });
}

int64_t SymbolLayer::roundedClipFrame(RenderDataSet& renderData) const {
    const double frame = renderData.withRenderData<SymbolRD>(id(), [](SymbolRD& d) { return d.clipFrame; });
    return symbol_layer::frameToInt(std::round(frame));
}

void SymbolLayer::encode(json::Value& o) const {
    BaseLayer::encode(o);
    o.set("v", json::Value(CURRENT_VERSION));
    o.set("cl", json::encode(clip));
    if (opacity != 1) o.set("op", json::Value(opacity));
    if (blendMode != BlendMode::passthrough) o.set("bM", blendModeToJson(blendMode));
    o.set("tf", transform.toJson());
    if (time != 1) o.set("t", json::Value(time));
    if (!useOwnFrameRate) o.set("oFR", json::Value(false));
    if (muted) o.set("mu", json::Value(true));
    if (loop != DEFAULT_SYMBOL_LOOP) o.set("lo", loop.toJson());
    if (timeLeadIn != 0) o.set("tLI", json::Value(timeLeadIn));
}

Status SymbolLayer::decode(const json::Value& o) {
    if (!o.isObject()) return Error::invalid("SymbolLayer: expected an object");
    auto version = json::field<int64_t>(o, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    if (*version == 1) {
        clip = AnimationClipHandle{GUID("dummy")};
        PEMLARK_TRY(BaseLayer::decode(o));
        PEMLARK_TRY(decodeLegacy(o));
        boundStoredFrames(*this);
        return {};
    }
    auto c = json::field<AnimationClipHandle>(o, "cl");
    if (!c) return c.error();
    clip = *c;
    PEMLARK_TRY(stored::readIfPresent(o, "op", opacity));
    if (const json::Value* b = o.find("bM"); b && !b->isNull()) {
        auto mode = blendModeFromJson(*b);
        if (!mode) return Error{mode.error().code, mode.error().message + " (key \"bM\")"};
        blendMode = *mode;
    }
    auto t = json::field<Transform>(o, "tf");
    if (!t) return t.error();
    transform = *t;
    PEMLARK_TRY(stored::readIfPresent(o, "t", time));
    PEMLARK_TRY(stored::readIfPresent(o, "oFR", useOwnFrameRate));
    PEMLARK_TRY(stored::readIfPresent(o, "mu", muted));
    PEMLARK_TRY(stored::readIfPresent(o, "lo", loop));
    PEMLARK_TRY(stored::readIfPresent(o, "tLI", timeLeadIn));
    boundStoredFrames(*this);
    return BaseLayer::decode(o);
}

}  // namespace pemlark
