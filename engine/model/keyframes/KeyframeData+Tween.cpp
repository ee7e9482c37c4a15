// The tweened value of a keyframe channel at a local frame.
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/KeyframeLookup+Private.hpp"
#include "engine/model/keyframes/Tweening.hpp"

#include <cmath>
#include <limits>

namespace pemlark {

// Mixes in float and truncates toward zero instead of rounding: 0 and 3 at t = 0.5 mix to 1.5 and
// return 1. A float holds integers exactly only up to 2^24, so a larger a can come back changed
// even at t = 0.
int64_t tweenInt(int64_t a, int64_t b, float t) {
    const float mixed = static_cast<float>(a) * (1.0f - t) + static_cast<float>(b) * t;
    // NaN fails both range tests below, and casting it to an integer is undefined, so it has to be
    // caught before them.
    if (std::isnan(mixed)) return a;
    // 2^63 is exactly representable as a float; everything at or above it saturates.
    constexpr float LIMIT = 9223372036854775808.0f;
    if (mixed >= LIMIT) return std::numeric_limits<int64_t>::max();
    // Strict, unlike the upper test: -2^63 is itself a valid int64_t and may reach the cast.
    if (mixed < -LIMIT) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(mixed);
}

namespace {

// For types that bring their own static tween; float and int64_t have none and use the
// specializations below.
template <class T>
T mixValues(const T& a, const T& b, float w) {
    return T::tween(a, b, w);
}
// A w outside 0 to 1 extrapolates: 10 and 20 at w = 1.2 give 22.
template <>
float mixValues<float>(const float& a, const float& b, float w) {
    return (1.0f - w) * a + w * b;
}
template <>
int64_t mixValues<int64_t>(const int64_t& a, const int64_t& b, float w) {
    return tweenInt(a, b, w);
}

// The segment and eased progress at a frame; none for a channel without keyframes.
struct Segment {
    size_t a = 0;
    size_t b = 0;  // equal to a for a single keyframe's value
    float w = 0;
};

// Only keyframes with both a frame and an easing take part. For frames {0, 10} and local frame 5
// the result is a = 0, b = 1, and w is the easing of keyframe 0 at t = 0.5.
std::optional<Segment> segmentAt(const KeyframeChannelData& d, int64_t localFrame) {
    const size_t n = std::min(d.localFrames.size(), d.easingCurves.size());
    if (n == 0) return std::nullopt;
    const std::span<const int64_t> frames(d.localFrames.data(), n);
    const auto r = keyframe_lookup::findKeyframeIndicesForTweeningWithPotentialLooping(frames, d.easingCurves, localFrame);
    if (!r) return std::nullopt;
    const auto i = static_cast<size_t>(r->start);
    // Frames before the first keyframe or from the last one on land here unless a loop wraps them,
    // so the end values are held.
    if (r->kind == KeyframeIndicesForTweening::Kind::single) return Segment{i, i, 0};
    const auto j = static_cast<size_t>(r->end);
    // In double, so that damaged frames far apart cannot overflow; a span that is not positive
    // (frames that do not ascend) starts the segment.
    const double span = static_cast<double>(frames[j]) - static_cast<double>(frames[i]);
    // Uses r->localFrame because a loop may have wrapped the frame. With frames {0, 10} and a loop
    // on keyframe 1 reaching back one keyframe, frame 14 wraps to 3 and t becomes 0.3; the
    // unwrapped frame would give 1.4.
    const double offset = static_cast<double>(r->localFrame) - static_cast<double>(frames[i]);
    const float t = span > 0 ? static_cast<float>(offset) / static_cast<float>(span) : 0.0f;
    return Segment{i, j, d.easingCurves[i].ease(t)};
}

// T must be the stored value type; nothing is converted, so asking an int channel for float gives
// none.
template <class T, class Mix>
std::optional<T> tweenIn(const KeyframeChannelData& d, int64_t localFrame, Mix&& mixer) {
    const std::vector<T>* values = d.values.as<T>();
    if (!values) return std::nullopt;
    const auto s = segmentAt(d, localFrame);
    // b is a or a + 1, so this one test covers both indices. It is needed because segmentAt never
    // looks at the length of the values.
    if (!s || s->b >= values->size()) return std::nullopt;
    // Skips the mixer, so a held int64_t keeps its full precision instead of passing through
    // float.
    if (s->a == s->b) return (*values)[s->a];
    return mixer((*values)[s->a], (*values)[s->b], s->w);
}

template <class T>
std::optional<T> tweenIn(const KeyframeChannelData& d, int64_t localFrame) {
    return tweenIn<T>(d, localFrame, [](const T& a, const T& b, float w) { return mixValues<T>(a, b, w); });
}

std::optional<KeyframeSingleValue> tweenAny(const KeyframeChannelData& d, int64_t localFrame) {
    auto wrap = [](auto v) -> std::optional<KeyframeSingleValue> {
        if (!v) return std::nullopt;
        return KeyframeSingleValue{std::move(*v)};
    };
    switch (d.valueType()) {
        case KeyframeValueType::float_: return wrap(tweenIn<float>(d, localFrame));
        case KeyframeValueType::int_: return wrap(tweenIn<int64_t>(d, localFrame));
        // Positions follow the motion path here, while getTweenedKeyframe<PathControlPoint> mixes
        // them with PathControlPoint::tween.
        case KeyframeValueType::position:
            return wrap(tweenIn<PathControlPoint>(d, localFrame, PathControlPoint::tweenOnPath));
        case KeyframeValueType::fill: return wrap(tweenIn<Fill>(d, localFrame));
        case KeyframeValueType::legacyPath: return wrap(tweenIn<Path>(d, localFrame));
        case KeyframeValueType::rgbColor: return wrap(tweenIn<RGBColor>(d, localFrame));
        case KeyframeValueType::rgbaColor: return wrap(tweenIn<RGBAColor>(d, localFrame));
    }
    return std::nullopt;
}

}  // namespace

template <class T>
std::optional<T> KeyframeData::getTweenedKeyframe(const KeyframeChannelData& channelData, int64_t localFrame) {
    // The branch not taken is discarded at compile time, so values.as is never asked for an array
    // of the wrapper type KeyframeSingleValue.
    if constexpr (std::is_same_v<T, KeyframeSingleValue>) return tweenAny(channelData, localFrame);
    else return tweenIn<T>(channelData, localFrame);
}

template <class T>
std::optional<T> KeyframeData::getTweenedKeyframe(const KeyframeChannel& channel, int64_t localFrame) const {
    const KeyframeChannelData* d = get(channel);
    if (!d) return std::nullopt;
    return getTweenedKeyframe<T>(*d, localFrame);
}

void KeyframeData::getTweenedKeyframe(const KeyframeChannel& channel, int64_t localFrame, float& value) const {
    // The caller's value doubles as the default: if it holds 7 and the channel is absent, it stays
    // 7.
    if (auto v = getTweenedKeyframe<float>(channel, localFrame)) value = *v;
}

std::optional<PathControlPoint> KeyframeData::getTweenedPositionKeyframe(const KeyframeChannelData& channelData,
                                                                         int64_t localFrame) {
    return tweenIn<PathControlPoint>(channelData, localFrame, PathControlPoint::tweenOnPath);
}

std::optional<PathControlPoint> KeyframeData::getTweenedPositionKeyframe(const KeyframeChannel& channel,
                                                                         int64_t localFrame) const {
    const KeyframeChannelData* d = get(channel);
    if (!d) return std::nullopt;
    return getTweenedPositionKeyframe(*d, localFrame);
}

// The template bodies are visible only in this .cpp, so other translation units can link just the
// types listed below. A new T needs a line here and either a static tween or a mixValues
// specialization.
#define PEMLARK_TWEENED(T)                                                                                   \
    template std::optional<T> KeyframeData::getTweenedKeyframe<T>(const KeyframeChannel&, int64_t) const; \
    template std::optional<T> KeyframeData::getTweenedKeyframe<T>(const KeyframeChannelData&, int64_t);
PEMLARK_TWEENED(float)
PEMLARK_TWEENED(int64_t)
PEMLARK_TWEENED(RGBColor)
PEMLARK_TWEENED(RGBAColor)
PEMLARK_TWEENED(Fill)
PEMLARK_TWEENED(Path)
PEMLARK_TWEENED(PathControlPoint)
PEMLARK_TWEENED(KeyframeSingleValue)
#undef PEMLARK_TWEENED

}  // namespace pemlark
