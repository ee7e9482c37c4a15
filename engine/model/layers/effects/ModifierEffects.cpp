// The property modifiers' names, channels, stored forms and frame updates; their arithmetic is
// the effects area's (MotionModifiers).
#include "engine/core/StoredForm.hpp"
#include "engine/effects/MotionModifiers.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"

#include "platform/json/Codec.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using KC = KeyframeChannel;

template <LayerType TYPE>
std::string defaultName() {
    return localized(localizationKey(TYPE));
}

// The effect's target in the clip being updated; null without one.
std::shared_ptr<BaseLayer> targetOf(const BaseLayer& effect, const LayerUpdateContext& context) {
    // The id is tested before it is dereferenced. The context holds the clip weakly, so the lock
    // can come back empty, and the shared pointer it yields keeps the clip alive during the
    // lookup.
    if (!effect.effectTargetId) return nullptr;
    const std::shared_ptr<AnimationClip> clip = context.clip.lock();
    return clip ? clip->layers[*effect.effectTargetId] : nullptr;
}

// The name of a plain channel of the table, localised; none for any other channel.
std::optional<std::string> channelName(const KC& channel, std::initializer_list<std::pair<const char*, const char*>> names) {
    // Names are compared for plain channels only, so an indexed channel that happens to share a
    // name such as "min" gets no label from the table.
    if (channel.kind != KC::Kind::channel) return std::nullopt;
    for (const auto& [name, key] : names)
        if (channel.name == name) return localized(key);
    return std::nullopt;
}

// A float channel of the layer's own keyframes tweened at the frame; fallback without keyframes.
float ownFloatAt(const BaseLayer& layer, const char* channel, int64_t frame, float fallback) {
    // Starts at the fallback because the lookup's outcome is not checked: where it writes nothing,
    // the stored value passed by the caller is what comes back.
    float value = fallback;
    if (layer.keyframes) layer.keyframes->getTweenedKeyframe(KC::channel(channel), frame, value);
    return value;
}

// The target's position in its parent's space at a local frame: its "pos" keyframes along the
// motion path, else (for a transformable kind) its stored position with "x" and "y" tweened.
std::optional<Float2> positionAt(const BaseLayer& target, int64_t frame) {
    // A "pos" channel counts only if it has keyframes and they are of the position type. If it
    // fails that test, or the tween yields no point, control falls through to "x" and "y" rather
    // than giving up.
    if (target.keyframes)
        if (const KeyframeChannelData* pos = target.keyframes->get(KC::channel("pos"));
            pos && pos->count() > 0 && pos->valueType() == KeyframeValueType::position)
            if (const std::optional<PathControlPoint> p = KeyframeData::getTweenedPositionKeyframe(*pos, frame))
                return p->position;
    // Layers without a transform have no position to fall back on, so the caller gets none instead
    // of a made-up origin.
    if (!dynamic_cast<const TransformableLayer*>(&target)) return std::nullopt;
    const KeyframePropertyRefPtr x = target.getKeyframePropertyRef(KC::channel("x"));
    const KeyframePropertyRefPtr y = target.getKeyframePropertyRef(KC::channel("y"));
    // Both coordinates are required: a missing property here, or a value below that is not a
    // float, makes the whole position absent, never half of one.
    if (!x || !y) return std::nullopt;
    const KeyframeSingleValue vx = findKeyframeValue(target, *x, frame);
    const KeyframeSingleValue vy = findKeyframeValue(target, *y, frame);
    const float* fx = vx.as<float>();
    const float* fy = vy.as<float>();
    if (!fx || !fy) return std::nullopt;
    return Float2{*fx, *fy};
}

}  // namespace

// Property noise.

PropertyNoiseEffect::PropertyNoiseEffect(GUID id) : KindLayer(std::move(id)) {
    name = defaultName<TYPE_VALUE>();
}

std::vector<KeyframeChannel> PropertyNoiseEffect::getChannelsForTimeline() const {
    return {KC::channel("min"), KC::channel("max")};
}

std::optional<std::string> PropertyNoiseEffect::getChannelName(const KeyframeChannel& channel) const {
    return channelName(channel, {{"min", "channel.property_noise.min"}, {"max", "channel.property_noise.max"}});
}

void PropertyNoiseEffect::update(LayerUpdateContext& context) {
    const int64_t f = context.localFrame;
    // The bounds are tweened before the draw, since the noise depends on them. With no "min" or
    // "max" keyframes and the default fields, the draw is between -10 and 10.
    const float lower = ownFloatAt(*this, "min", f, minValue);
    const float upper = ownFloatAt(*this, "max", f, maxValue);
    // The generator's seed comes from the frame and the stored seed alone, with no state carried
    // between updates, so frames can be evaluated in any order and repeat their value.
    const float noise = effects::propertyNoise(effects::noiseSeed(f, seed), lower, upper);
    context.renderData.withRenderData<RenderData>(id(), [&](RenderData& d) {
        d.minValue = lower;
        d.maxValue = upper;
        d.noise = noise;
    });
}

void PropertyNoiseEffect::encode(json::Value& o) const {
    BaseLayer::encode(o);
    // Defaults are left out here and put back by decode, so the values tested in these conditions
    // must match the ones decode resets to.
    if (targetChannel != KC::channel("y")) o.set("t", targetChannel.toJson());
    if (operation != PropertyModificationOperation::add) o.set("op", stored::raw(operation));
    o.set("min", json::Value(minValue));
    o.set("max", json::Value(maxValue));
    if (seed != 0) o.set("s", json::encode(seed));
}

Status PropertyNoiseEffect::decode(const json::Value& o) {
    // Reset first, because encode omits defaults: decoding into a layer already in use would
    // otherwise keep its old channel, operation or seed when the key is absent.
    targetChannel = KC::channel("y");
    operation = PropertyModificationOperation::add;
    minValue = -10;
    maxValue = 10;
    seed = 0;
    PEMLARK_TRY(BaseLayer::decode(o));
    // A null "t" is treated like a missing one and keeps "y". A malformed channel fails the
    // decode, with the error marked by its key.
    if (const json::Value* t = o.find("t"); t && !t->isNull()) {
        auto channel = KC::fromJson(*t);
        if (!channel) return stored::withKey(channel.error(), "t");
        targetChannel = std::move(*channel);
    }
    PEMLARK_TRY(stored::readRawIfPresent(o, "op", propertyModificationOperationFromRaw, "PropertyModificationOperation",
                                         operation));
    PEMLARK_TRY(stored::readIfPresent(o, "min", minValue));
    PEMLARK_TRY(stored::readIfPresent(o, "max", maxValue));
    return stored::readIfPresent(o, "s", seed);
}

// Spin.

SpinEffect::SpinEffect(GUID id) : KindLayer(std::move(id)) { name = defaultName<TYPE_VALUE>(); }

std::vector<KeyframeChannel> SpinEffect::getChannelsForTimeline() const { return {KC::channel("sp")}; }

std::optional<std::string> SpinEffect::getChannelName(const KeyframeChannel& channel) const {
    return channelName(channel, {{"sp", "channel.spin.speed"}});
}

void SpinEffect::update(LayerUpdateContext& context) {
    const std::shared_ptr<AnimationClip> clip = context.clip.lock();
    // The speed is worked out against the clip's frame rate; 24 stands in when the clip is gone,
    // so the update still produces a rotation.
    const float fps = clip ? clip->data.fps : 24.0f;
    effects::SpinSpeedKeyframes keys;
    const KeyframeChannelData* sp = keyframes ? keyframes->get(KC::channel("sp")) : nullptr;
    // Keys are filled only from a channel that holds floats; otherwise they stay
    // default-constructed and the stored speed is passed along with no keyframes.
    if (sp)
        if (const std::vector<float>* values = sp->floatValues())
            keys = {sp->localFrames, *values, sp->easingCurves};
    // The sampler dereferences sp, which is null when there is no "sp" channel, so it may be
    // called only when the keys hold frames. It captures the raw pointer, which must not outlive
    // this call.
    const float offset = effects::spinRotationOffset(
        context.localFrame, fps, clockwise, speed, keys,
        [sp](int64_t frame) { return KeyframeData::getTweenedKeyframe<float>(*sp, frame); });
    context.renderData.withRenderData<RenderData>(id(), [&](RenderData& d) {
        d.rotationOffset = offset;
        // This is the stored speed, not one tweened at the frame; the effect of speed keyframes is
        // carried by the rotation offset.
        d.speed = speed;
    });
}

void SpinEffect::encode(json::Value& o) const {
    BaseLayer::encode(o);
    if (speed != 1) o.set("s", json::Value(speed));
    if (!clockwise) o.set("c", json::Value(false));
}

Status SpinEffect::decode(const json::Value& o) {
    // These match the values encode leaves out, so a record without "s" and "c" decodes to speed
    // 1, clockwise.
    speed = 1;
    clockwise = true;
    PEMLARK_TRY(BaseLayer::decode(o));
    PEMLARK_TRY(stored::readIfPresent(o, "s", speed));
    return stored::readIfPresent(o, "c", clockwise);
}

// Parallax.

ParallaxEffect::ParallaxEffect(GUID id) : KindLayer(std::move(id)) { name = defaultName<TYPE_VALUE>(); }

void ParallaxEffect::update(LayerUpdateContext& context) {
    // An inactive effect clears its offset and returns before registering anything, so it adds no
    // entry for the target. An entry made by another effect on the same target stays.
    if (depth == 0 || !visible) {
        context.renderData.withRenderData<RenderData>(id(), [](RenderData& d) { d.offset = {0, 0}; });
        return;
    }
    // The callback changes nothing: while active, the depth travels through the parallax entries
    // below and not through this record.
    context.renderData.withRenderData<RenderData>(id(), [](RenderData&) {});
    const std::shared_ptr<AnimationClip> clip = context.clip.lock();
    // The order of the tests matters, as the camera id and the target id are dereferenced last,
    // once both are known to exist. A camera that is its own target is skipped, so it never
    // follows its own movement.
    if (!clip || !clip->data.cameraLayer || !effectTargetId || *effectTargetId == *clip->data.cameraLayer) return;
    // Entries are keyed by target and replaced, not summed: depths 0.2 and then 0.5 on one target
    // leave 0.5, so update order decides.
    context.parallaxEntries.insert_or_assign(*effectTargetId, LayerUpdateContext::ParallaxEntry{depth});
}

void ParallaxEffect::encode(json::Value& o) const {
    BaseLayer::encode(o);
    if (depth != 0) o.set("d", json::Value(depth));
}

Status ParallaxEffect::decode(const json::Value& o) {
    depth = 0;
    PEMLARK_TRY(BaseLayer::decode(o));
    return stored::readIfPresent(o, "d", depth);
}

// Orientation along the motion path.

OrientAlongMotionPathEffect::OrientAlongMotionPathEffect(GUID id) : KindLayer(std::move(id)) {
    name = defaultName<TYPE_VALUE>();
}

void OrientAlongMotionPathEffect::update(LayerUpdateContext& context) {
    // Zero is the result for every path that finds no direction, and it is still written at the
    // end, so an angle from an earlier frame cannot linger.
    float offset = 0;
    const std::shared_ptr<BaseLayer> target = targetOf(*this, context);
    if (target && target->keyframes && target->keyframes->hasNonEmptyKeyframes())
        if (const std::optional<int64_t> last = target->getLocalFrameOfLastPositionKeyframe()) {
            // The step runs from g to g + 1 and must end no later than the last position keyframe.
            // With that keyframe at 30, frame 12 compares 12 with 13, while frame 45 compares 29
            // with 30 and so keeps the final heading.
            const int64_t g = std::min(context.localFrame, *last - 1);
            const std::optional<Float2> p0 = positionAt(*target, g);
            const std::optional<Float2> p1 = positionAt(*target, g + 1);
            // Both samples are needed for a direction; if either is absent the offset remains 0.
            if (p0 && p1) offset = effects::motionDirection(*p0, *p1);
        }
    context.renderData.withRenderData<RenderData>(id(), [offset](RenderData& d) { d.rotationOffset = offset; });
}

}  // namespace pemlark
