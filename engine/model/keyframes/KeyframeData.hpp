#pragma once
// The keyframes of a layer: per channel three parallel arrays of frames, easing curves and values
// of one type, with the editing primitives, the stored form and the tweened value at a frame.
//
// Stored forms (no version): KeyframeChannelData {"f": [frames], "e": [easings], "t": value type,
// "v": [values]}; KeyframeData one array alternating channel and record, [channel, record, ...].
#include "engine/core/EasingCurve.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

// Keyframe k is (localFrames[k], easingCurves[k], values[k]). The arrays have one length and
// the frames ascend strictly; the easing of keyframe k shapes the segment to keyframe k + 1.
struct KeyframeChannelData {
    std::vector<int64_t> localFrames;
    std::vector<EasingCurve> easingCurves;
    KeyframeValues values;

    [[nodiscard]] int64_t count() const { return static_cast<int64_t>(localFrames.size()); }
    [[nodiscard]] KeyframeValueType valueType() const { return values.type(); }

    // Index above count or below 0: no change. An empty channel takes the value's type first;
    // a value of another type than a non-empty channel's is refused.
    void insertKeyframe(int64_t localFrame, const EasingCurve& easing, const KeyframeSingleValue& value,
                        int64_t atIndex);
    void removeKeyframe(int64_t atIndex);
    // Removes keyframes 0 to min(n, count) - 1; nothing for n <= 0.
    void removeFirstKeyframes(int64_t n);
    // Moves keyframe k to frame f keeping the frames ascending; onto another keyframe's frame the
    // moved easing and value replace that keyframe's.
    void moveKeyframe(int64_t fromIndex, int64_t toLocalFrame);
    // Index outside the channel or a value of another type: no change.
    void setValue(int64_t atIndex, const KeyframeSingleValue& value);
    [[nodiscard]] std::optional<KeyframeSingleValue> getValue(int64_t index) const;
    [[nodiscard]] const std::vector<float>* floatValues() const { return values.as<float>(); }
    // Replaces the values and with them the value type; the length must equal count.
    void setValues(KeyframeValues newValues);

    bool operator==(const KeyframeChannelData&) const = default;

    [[nodiscard]] json::Value toJson() const;
    // All four keys required. Arrays of unequal length are cut to the shortest.
    static Result<KeyframeChannelData> fromJson(const json::Value& value);
};

struct KeyframeData {
    struct ChannelIndexPair {
        int64_t i = 0;
        int64_t j = 0;
        bool operator==(const ChannelIndexPair&) const = default;
        [[nodiscard]] size_t hash() const;
    };
    struct ChannelIndexPairHash {
        size_t operator()(const ChannelIndexPair& p) const { return p.hash(); }
    };
    using Names = std::unordered_set<std::string>;

    std::unordered_map<KeyframeChannel, KeyframeChannelData> data;

    // The subscript: reading gives the data or null; writing none removes the channel.
    [[nodiscard]] const KeyframeChannelData* get(const KeyframeChannel& channel) const;
    KeyframeChannelData* get(const KeyframeChannel& channel);
    void set(const KeyframeChannel& channel, std::optional<KeyframeChannelData> channelData);

    [[nodiscard]] bool hasNonEmptyKeyframes() const;
    [[nodiscard]] bool hasNonEmptyKeyframes(const KeyframeChannel& channel) const;

    // Renumber index channels after the elements of an array were reordered; true when any
    // channel moved.
    bool reorderIndexChannel1Ds(const Names& names, const std::unordered_map<int64_t, int64_t>& mapIndex);
    bool reorderIndexChannel2Ds(const Names& names,
                                const std::unordered_map<ChannelIndexPair, ChannelIndexPair, ChannelIndexPairHash>&
                                    mapIndex);
    // Drop the channels of a removed element and close the gap.
    bool removeIndexChannels1DAndShiftOthers(const Names& names, int64_t index);
    bool removeIndexChannels2DAndShiftOthers(const Names& names, int64_t removedIndexI);
    bool removeIndexChannels2DAndShiftOthers(const Names& names, int64_t i, int64_t removedIndexJ);

    // The value of a channel at a local frame, eased and mixed between the keyframes around it,
    // with the loop rule; none when the channel is absent, empty or holds another type. T is
    // float, int64_t, RGBColor, RGBAColor, Fill, Path, PathControlPoint (a straight line) or
    // KeyframeSingleValue (a position along the motion path).
    template <class T>
    [[nodiscard]] std::optional<T> getTweenedKeyframe(const KeyframeChannel& channel, int64_t localFrame) const;
    // Writes the tweened float into value; leaves it unchanged when there is nothing to tween.
    void getTweenedKeyframe(const KeyframeChannel& channel, int64_t localFrame, float& value) const;
    // A position along the motion path from one keyframe to the next.
    [[nodiscard]] std::optional<PathControlPoint> getTweenedPositionKeyframe(const KeyframeChannel& channel,
                                                                             int64_t localFrame) const;
    // The same for channel data the caller already holds.
    template <class T>
    static std::optional<T> getTweenedKeyframe(const KeyframeChannelData& channelData, int64_t localFrame);
    static std::optional<PathControlPoint> getTweenedPositionKeyframe(const KeyframeChannelData& channelData,
                                                                      int64_t localFrame);

    bool operator==(const KeyframeData&) const = default;

    // Channels written in the order of their stored text, so equal data gives equal text.
    [[nodiscard]] json::Value toJson() const;
    // An odd-length array fails; a channel given twice keeps the later record.
    static Result<KeyframeData> fromJson(const json::Value& value);
};

}  // namespace pemlark
