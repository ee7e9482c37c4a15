/*
 * Evaluates a transform from its keyframe channels and converts position between one joint channel
 * and separate x and y channels. Where both forms may be present, getTweened and
 * applyOffsetToPositionKeyframes try the joint channel first and turn to x and y otherwise. The
 * split and the join work on a copy and return it, while copyTransformKeyframes and
 * applyOffsetToPositionKeyframes change the data they are given. The join happens only if
 * canReplaceXAndYChannelsWithPosition agrees.
 */
#include "engine/model/keyframes/Transform+Keyframes.hpp"

#include "engine/foundation/Localization.hpp"

#include <algorithm>

namespace pemlark {
namespace {

bool plain(const KeyframeChannel& c) { return c.kind == KeyframeChannel::Kind::channel; }

// Treats a channel that is present but has no keyframes as absent, so an empty position channel
// does not keep getTweened from using x and y.
const KeyframeChannelData* withKeyframes(const KeyframeData& data, const KeyframeChannel& channel) {
    const KeyframeChannelData* d = data.get(channel);
    return d && d->count() > 0 ? d : nullptr;
}

}  // namespace

Transform getTweened(const Transform& rest, const std::optional<KeyframeData>& keyframes, int64_t localFrame) {
    Transform out = rest;
    if (!keyframes) return out;
    const KeyframeChannelData* pos = withKeyframes(*keyframes, TransformChannels::POSITION());
    std::optional<PathControlPoint> point;
    // A position channel that holds another value type leaves point empty, and x and y are used
    // instead.
    if (pos && pos->valueType() == KeyframeValueType::position)
        point = KeyframeData::getTweenedPositionKeyframe(*pos, localFrame);
    if (point) {
        out.position = point->position;
    } else {
        keyframes->getTweenedKeyframe(TransformChannels::X(), localFrame, out.position.x);
        keyframes->getTweenedKeyframe(TransformChannels::Y(), localFrame, out.position.y);
    }
    keyframes->getTweenedKeyframe(TransformChannels::ROTATION(), localFrame, out.rotation);
    keyframes->getTweenedKeyframe(TransformChannels::SX(), localFrame, out.scale.x);
    keyframes->getTweenedKeyframe(TransformChannels::SY(), localFrame, out.scale.y);
    return out;
}

std::optional<std::string_view> TransformChannels::nameKey(const KeyframeChannel& channel) {
    if (!plain(channel)) return std::nullopt;
    const std::string& n = channel.name;
    if (n == "pos") return "property.position";
    if (n == "x") return "property.position_x";
    if (n == "y") return "property.position_y";
    if (n == "rot") return "property.rotation";
    if (n == "s") return "property.scale";
    if (n == "sX") return "property.scale_x";
    if (n == "sY") return "property.scale_y";
    return std::nullopt;
}

std::optional<std::string> TransformChannels::getName(const KeyframeChannel& channel) {
    const auto key = nameKey(channel);
    if (!key) return std::nullopt;
    return localized(*key);
}

std::optional<std::array<KeyframeChannel, 2>> TransformChannels::getChannelsInGroup(const KeyframeChannel& channel) {
    // Scale is the one group known here. Position gives nothing, although it too can be split into
    // two channels.
    if (channel != SCALE()) return std::nullopt;
    return std::array<KeyframeChannel, 2>{SX(), SY()};
}

bool TransformChannels::isAnyRealTransformChannel(const KeyframeChannel& channel) {
    // The search below compares names alone, so other kinds of channel have to be ruled out first.
    if (!plain(channel)) return false;
    return std::find(KEYFRAMED_CHANNELS.begin(), KEYFRAMED_CHANNELS.end(), channel.name) != KEYFRAMED_CHANNELS.end();
}

bool TransformChannels::hasTransformKeyframes(const std::optional<KeyframeData>& keyframes) {
    if (!keyframes) return false;
    return std::any_of(KEYFRAMED_CHANNELS.begin(), KEYFRAMED_CHANNELS.end(), [&](std::string_view name) {
        return keyframes->hasNonEmptyKeyframes(KeyframeChannel::channel(std::string(name)));
    });
}

std::optional<int64_t> TransformChannels::findFrameOfLastKeyframe(const std::optional<KeyframeData>& keyframes) {
    if (!keyframes) return std::nullopt;
    std::optional<int64_t> last;
    for (std::string_view name : KEYFRAMED_CHANNELS) {
        const KeyframeChannelData* d = keyframes->get(KeyframeChannel::channel(std::string(name)));
        // Calling back() on an empty vector is undefined, so channels without frames are passed
        // over.
        if (!d || d->localFrames.empty()) continue;
        const int64_t f = d->localFrames.back();
        // The last entry is the channel's latest frame as long as its frames ascend. Negative
        // frames do not count: channels ending at 12, 30 and -4 give 30, and a single channel
        // ending at -4 gives no result.
        if (f >= 0 && (!last || f > *last)) last = f;
    }
    return last;
}

void TransformChannels::copyTransformKeyframes(const std::optional<KeyframeData>& from, std::optional<KeyframeData>& to) {
    if (!from) return;
    for (std::string_view name : KEYFRAMED_CHANNELS) {
        const KeyframeChannel channel = KeyframeChannel::channel(std::string(name));
        const KeyframeChannelData* d = from->get(channel);
        // A channel absent from the source is skipped, so the target's own entry of that name
        // stays.
        if (!d) continue;
        // Created when the first channel is found, so an empty target stays empty if there is
        // nothing to copy.
        if (!to) to = KeyframeData{};
        to->set(channel, *d);
    }
}

KeyframeData splitPositionIntoXY(const std::optional<KeyframeData>& keyframes) {
    KeyframeData out = keyframes.value_or(KeyframeData{});
    // Both axes start as empty float channels and are written in that form when there are no
    // points to split.
    KeyframeChannelData x{{}, {}, KeyframeValues::empty(KeyframeValueType::float_)};
    KeyframeChannelData y = x;
    const KeyframeChannelData* pos = out.get(TransformChannels::POSITION());
    if (pos && pos->count() > 0) {
        if (const auto* points = pos->values.as<PathControlPoint>()) {
            std::vector<float> xs, ys;
            for (const PathControlPoint& p : *points) {
                xs.push_back(p.position.x);
                ys.push_back(p.position.y);
            }
            // Both axes take the same frames and easing curves, which is the match
            // canReplaceXAndYChannelsWithPosition asks for. From each point only the position is
            // kept: {3, 4} puts 3 in xs and 4 in ys.
            x = {pos->localFrames, pos->easingCurves, KeyframeValues{std::move(xs)}};
            y = {pos->localFrames, pos->easingCurves, KeyframeValues{std::move(ys)}};
        }
    }
    // pos was obtained from out, so out is changed only after the points, frames and curves have
    // been read.
    out.set(TransformChannels::X(), std::move(x));
    out.set(TransformChannels::Y(), std::move(y));
    out.set(TransformChannels::POSITION(), std::nullopt);
    return out;
}

bool canReplaceXAndYChannelsWithPosition(const std::optional<KeyframeData>& keyframes) {
    if (!keyframes) return false;
    const KeyframeChannelData* x = keyframes->get(TransformChannels::X());
    const KeyframeChannelData* y = keyframes->get(TransformChannels::Y());
    if (!x || !y || !x->floatValues() || !y->floatValues()) return false;
    // A joint keyframe has one frame and one easing curve for both axes, so the timing must agree
    // exactly while the values may differ. Frames {1, 10} against {1, 12} rule the join out.
    return x->localFrames == y->localFrames && x->easingCurves == y->easingCurves;
}

std::optional<KeyframeData> joinXYIntoPosition(const std::optional<KeyframeData>& keyframes) {
    if (!canReplaceXAndYChannelsWithPosition(keyframes)) return std::nullopt;
    KeyframeData out = *keyframes;
    // These are copies because both channels are cleared from out before their frames and curves
    // are used for the new position channel.
    const KeyframeChannelData x = *out.get(TransformChannels::X());
    const KeyframeChannelData y = *out.get(TransformChannels::Y());
    std::vector<PathControlPoint> points;
    // The gate compares frames and curves but not the number of values, so the shorter list bounds
    // the loop and keeps both reads in range.
    const size_t n = std::min(x.floatValues()->size(), y.floatValues()->size());
    // The other two members of each point are left empty, so splitting and joining again does not
    // bring back what they held.
    for (size_t i = 0; i < n; ++i) points.push_back({{(*x.floatValues())[i], (*y.floatValues())[i]}, {}, {}});
    out.set(TransformChannels::X(), std::nullopt);
    out.set(TransformChannels::Y(), std::nullopt);
    out.set(TransformChannels::POSITION(), KeyframeChannelData{x.localFrames, x.easingCurves, KeyframeValues{std::move(points)}});
    return out;
}

void applyOffsetToPositionKeyframes(KeyframeData& keyframes, Float2 offset) {
    if (KeyframeChannelData* pos = keyframes.get(TransformChannels::POSITION())) {
        if (auto* points = pos->values.as<PathControlPoint>()) {
            for (PathControlPoint& p : *points) p.position = p.position + offset;
            // Returning here keeps the offset from being applied to x and y as well when a point
            // list exists.
            return;
        }
    }
    // Each axis is handled by itself, so a channel that is missing or holds no floats does not
    // stop the other from moving.
    if (KeyframeChannelData* x = keyframes.get(TransformChannels::X()))
        if (auto* xs = x->values.as<float>())
            for (float& v : *xs) v += offset.x;
    if (KeyframeChannelData* y = keyframes.get(TransformChannels::Y()))
        if (auto* ys = y->values.as<float>())
            for (float& v : *ys) v += offset.y;
}

}  // namespace pemlark
