/*
 * Edits, reads, encodes and decodes keyframe channels, and renumbers the channels of a map when
 * the elements they index are removed or reordered. A single value reaches the typed values array
 * through withMatchingArray, which refuses another type, while steps that need no particular type
 * use forEachArray. Inserting, removing and moving a keyframe change frames, easings and values at
 * the same index, so the three arrays stay parallel. Renumbering takes channels out under their
 * old keys and puts them back under new ones, replacing whatever is already there. Decoding works
 * from the map down to the values and returns the first error it meets.
 */
#include "engine/model/keyframes/KeyframeData.hpp"

#include "engine/foundation/Serialization.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/json/Codec.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// Applies f to value's alternative and the values array of the same type, when they match.
template <class F>
bool withMatchingArray(KeyframeValues& values, const KeyframeSingleValue& value, F&& f) {
    // Compares positions within the two variants, so both must list their types in the same order;
    // otherwise the std::get below would throw.
    if (values.storage.index() != value.value.index()) return false;
    std::visit(
        [&](auto& list) {
            using List = std::decay_t<decltype(list)>;
            using T = typename List::value_type;
            f(list, std::get<T>(value.value));
        },
        values.storage);
    return true;
}

// Calls f once, on the array the variant currently holds. The callable is still compiled for each
// value type, so its body must suit them all.
template <class F>
void forEachArray(KeyframeValues& values, F&& f) {
    std::visit([&](auto& list) { f(list); }, values.storage);
}

template <class T>
Result<std::vector<T>> decodeValues(const json::Value& v) {
    auto list = json::decode<std::vector<T>>(v);
    // The decoder sees only the bare value, so the key is added here to show where in the record
    // the error lies.
    if (!list) return Error{list.error().code, list.error().message + " (key \"v\")"};
    return list;
}

// The type alone selects the decoder, so values that do not fit the declared type fail instead of
// being read as another one.
Result<KeyframeValues> decodeValues(KeyframeValueType type, const json::Value& v) {
    auto wrap = [](auto r) -> Result<KeyframeValues> {
        if (!r) return r.error();
        return KeyframeValues{std::move(*r)};
    };
    switch (type) {
        case KeyframeValueType::float_: return wrap(decodeValues<float>(v));
        case KeyframeValueType::int_: return wrap(decodeValues<int64_t>(v));
        case KeyframeValueType::position: return wrap(decodeValues<PathControlPoint>(v));
        case KeyframeValueType::fill: return wrap(decodeValues<Fill>(v));
        case KeyframeValueType::legacyPath: return wrap(decodeValues<Path>(v));
        case KeyframeValueType::rgbColor: return wrap(decodeValues<RGBColor>(v));
        case KeyframeValueType::rgbaColor: return wrap(decodeValues<RGBAColor>(v));
    }
    return Error::invalid("KeyframeChannelData: unknown value type");
}

}  // namespace

// The frame is not compared with its neighbours: the caller must pass the index that keeps the
// frames ascending. An index equal to count() appends.
void KeyframeChannelData::insertKeyframe(int64_t localFrame, const EasingCurve& easing,
                                         const KeyframeSingleValue& value, int64_t atIndex) {
    if (atIndex < 0 || atIndex > count()) return;
    // The first keyframe decides the type, even if the channel held another type before it was
    // emptied: a float channel with no keyframes left can become a color channel.
    if (count() == 0) values = KeyframeValues::empty(value.type());
    const auto at = static_cast<size_t>(atIndex);
    // The values go first because only this step can refuse. Were the frames or easings inserted
    // before it, a value of the wrong type would leave the arrays with unequal lengths.
    const bool inserted = withMatchingArray(values, value, [at](auto& list, const auto& v) {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), v);
    });
    if (!inserted) return;
    localFrames.insert(localFrames.begin() + atIndex, localFrame);
    easingCurves.insert(easingCurves.begin() + atIndex, easing);
}

void KeyframeChannelData::removeKeyframe(int64_t atIndex) {
    if (atIndex < 0 || atIndex >= count()) return;
    localFrames.erase(localFrames.begin() + atIndex);
    easingCurves.erase(easingCurves.begin() + atIndex);
    // Removing the last keyframe leaves an empty array of the same type, so valueType() still
    // answers as before.
    forEachArray(values, [atIndex](auto& list) { list.erase(list.begin() + atIndex); });
}

void KeyframeChannelData::removeFirstKeyframes(int64_t n) {
    const int64_t m = std::min(n, count());
    // Covers an empty channel as well as a zero or negative n, for which begin() + m would be no
    // valid end of the range.
    if (m <= 0) return;
    localFrames.erase(localFrames.begin(), localFrames.begin() + m);
    easingCurves.erase(easingCurves.begin(), easingCurves.begin() + m);
    forEachArray(values, [m](auto& list) { list.erase(list.begin(), list.begin() + m); });
}

void KeyframeChannelData::moveKeyframe(int64_t fromIndex, int64_t toLocalFrame) {
    const int64_t k = fromIndex;
    if (k < 0 || k >= count() || localFrames[static_cast<size_t>(k)] == toLocalFrame) return;
    // The binary search relies on ascending frames. p is the first keyframe after the target
    // frame, so c is the last one at or before it: in {0, 10, 20} the target 10 gives p = 2 and c
    // = 1.
    const int64_t p = std::upper_bound(localFrames.begin(), localFrames.end(), toLocalFrame) - localFrames.begin();
    const int64_t c = p - 1;
    // c cannot be k here, since a move to the keyframe's own frame has already returned.
    if (c >= 0 && localFrames[static_cast<size_t>(c)] == toLocalFrame) {
        // Copy first, remove second: removing k would shift c when k lies before it. Moving frame
        // 0 onto 20 in {0, 10, 20} overwrites keyframe 2 with the easing and value of keyframe 0,
        // then drops keyframe 0 and leaves {10, 20}.
        easingCurves[static_cast<size_t>(c)] = easingCurves[static_cast<size_t>(k)];
        forEachArray(values, [c, k](auto& list) { list[static_cast<size_t>(c)] = list[static_cast<size_t>(k)]; });
        removeKeyframe(k);
        return;
    }
    const EasingCurve easing = easingCurves[static_cast<size_t>(k)];
    localFrames.insert(localFrames.begin() + p, toLocalFrame);
    easingCurves.insert(easingCurves.begin() + p, easing);
    forEachArray(values, [p, k](auto& list) {
        // Copied out before the insertion shifts the array; the old entry stays in place until
        // removeKeyframe drops it from all three arrays together.
        auto moved = list[static_cast<size_t>(k)];
        list.insert(list.begin() + p, std::move(moved));
    });
    // Inserting at or before k pushes the old keyframe up by one. In {0, 10, 20}, moving 0 to 15
    // has p = 2 and removes index 0, leaving {10, 15, 20}; moving 20 to 5 has p = 1 and removes
    // index 3, leaving {0, 5, 10}.
    removeKeyframe(k < p ? k : k + 1);
}

void KeyframeChannelData::setValue(int64_t atIndex, const KeyframeSingleValue& value) {
    if (atIndex < 0 || atIndex >= count()) return;
    // The result is dropped, so a caller cannot tell a refused type from a stored value.
    withMatchingArray(values, value, [atIndex](auto& list, const auto& v) { list[static_cast<size_t>(atIndex)] = v; });
}

std::optional<KeyframeSingleValue> KeyframeChannelData::getValue(int64_t index) const {
    if (index < 0 || index >= count()) return std::nullopt;
    return std::visit(
        [index](const auto& list) -> std::optional<KeyframeSingleValue> {
            // count() measures only the frames, so the values array is checked against its own
            // length too.
            if (static_cast<size_t>(index) >= list.size()) return std::nullopt;
            return KeyframeSingleValue{list[static_cast<size_t>(index)]};
        },
        values.storage);
}

void KeyframeChannelData::setValues(KeyframeValues newValues) {
    // The other edits index the values by keyframe without checking their length, so a shorter
    // array would make removeKeyframe erase past its end.
    precondition(static_cast<int64_t>(newValues.size()) == count(),
                 "KeyframeChannelData: replacement values must have one value per keyframe");
    values = std::move(newValues);
}

json::Value KeyframeChannelData::toJson() const {
    json::Value o = json::Value::object();
    o.set("f", json::encode(localFrames));
    o.set("e", json::encode(easingCurves));
    // The enumerator's number is what gets stored, so renumbering KeyframeValueType would change
    // the meaning of existing records.
    o.set("t", json::Value(static_cast<int64_t>(valueType())));
    o.set("v", std::visit([](const auto& list) { return json::encode(list); }, values.storage));
    return o;
}

Result<KeyframeChannelData> KeyframeChannelData::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("KeyframeChannelData: expected an object");
    auto frames = json::field<std::vector<int64_t>>(value, "f");
    if (!frames) return frames.error();
    auto easings = json::field<std::vector<EasingCurve>>(value, "e");
    if (!easings) return easings.error();
    auto rawType = json::field<int64_t>(value, "t");
    if (!rawType) return rawType.error();
    // Settled before "v" is decoded, because the type decides how the values are read.
    const std::optional<KeyframeValueType> type = keyframeValueTypeFromRaw(*rawType);
    if (!type) return Error::invalid("KeyframeChannelData: no value type has the raw value " + std::to_string(*rawType));
    auto v = value.require("v");
    if (!v) return v.error();
    auto values = decodeValues(*type, **v);
    if (!values) return values.error();
    KeyframeChannelData out{std::move(*frames), std::move(*easings), std::move(*values)};
    // Damaged records may hold arrays of unequal length: keep the keyframes all three describe.
    const size_t n = std::min({out.localFrames.size(), out.easingCurves.size(), out.values.size()});
    // n is the smallest of the three lengths, so these calls only ever shrink: 3 frames, 2 easings
    // and 3 values leave 2 keyframes.
    out.localFrames.resize(n);
    out.easingCurves.resize(n);
    // Erasing the tail needs no default constructor, which resize would demand of each value type.
    forEachArray(out.values, [n](auto& list) { list.erase(list.begin() + static_cast<std::ptrdiff_t>(n), list.end()); });
    return out;
}

// Mixing shifted bits of the first hash into the second makes the order of the pair count. A plain
// XOR would give (1, 2) and (2, 1) the same hash, and 0 for every pair with equal indices.
size_t KeyframeData::ChannelIndexPair::hash() const {
    const size_t h = std::hash<int64_t>{}(i);
    return h ^ (std::hash<int64_t>{}(j) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

// The pointer leads into the map. It survives insertions of other channels, even with a rehash,
// but not the removal of its own channel.
const KeyframeChannelData* KeyframeData::get(const KeyframeChannel& channel) const {
    auto it = data.find(channel);
    return it == data.end() ? nullptr : &it->second;
}

// Lets the caller edit a channel in place; unlike the map's operator[], it does not create a
// missing one.
KeyframeChannelData* KeyframeData::get(const KeyframeChannel& channel) {
    auto it = data.find(channel);
    return it == data.end() ? nullptr : &it->second;
}

// Data without keyframes is still stored, so a channel can be present and empty; only nullopt
// removes it.
void KeyframeData::set(const KeyframeChannel& channel, std::optional<KeyframeChannelData> channelData) {
    if (channelData) data.insert_or_assign(channel, std::move(*channelData));
    else data.erase(channel);
}

bool KeyframeData::hasNonEmptyKeyframes() const {
    return std::any_of(data.begin(), data.end(), [](const auto& e) { return e.second.count() > 0; });
}

bool KeyframeData::hasNonEmptyKeyframes(const KeyframeChannel& channel) const {
    const KeyframeChannelData* d = get(channel);
    return d && d->count() > 0;
}

// Channels whose index is not in mapIndex keep their place. The map should send no two indices to
// one target: of two such channels with the same name, only the one reinserted last survives.
bool KeyframeData::reorderIndexChannel1Ds(const Names& names, const std::unordered_map<int64_t, int64_t>& mapIndex) {
    std::vector<std::pair<KeyframeChannel, KeyframeChannelData>> moved;
    bool changed = false;
    // The keys are gathered first because extracting an entry during the loop would invalidate the
    // iterator standing on it.
    std::vector<KeyframeChannel> keys;
    for (const auto& [channel, _] : data)
        if (channel.kind == KeyframeChannel::Kind::indexChannel && names.contains(channel.name) &&
            mapIndex.contains(channel.i))
            keys.push_back(channel);
    for (const KeyframeChannel& channel : keys) {
        auto node = data.extract(channel);
        const int64_t to = mapIndex.at(channel.i);
        // An identity mapping still takes the channels out and puts them back, but does not count
        // as a change.
        if (to != channel.i) changed = true;
        moved.emplace_back(KeyframeChannel::indexChannel(channel.name, to), std::move(node.mapped()));
    }
    // Reinserting starts only once all mapped channels are out, which makes swaps work. With 0 to
    // 1 and 1 to 0, writing "brot,0" to its new key at once would overwrite the "brot,1" still
    // waiting.
    for (auto& [channel, channelData] : moved) data.insert_or_assign(channel, std::move(channelData));
    return changed;
}

// Same steps as the one-index form, keyed by the pair, so both indices can change at once: mapping
// (0, 3) to (1, 0) turns "cp,0,3" into "cp,1,0".
bool KeyframeData::reorderIndexChannel2Ds(
    const Names& names, const std::unordered_map<ChannelIndexPair, ChannelIndexPair, ChannelIndexPairHash>& mapIndex) {
    std::vector<std::pair<KeyframeChannel, KeyframeChannelData>> moved;
    bool changed = false;
    std::vector<KeyframeChannel> keys;
    for (const auto& [channel, _] : data)
        if (channel.kind == KeyframeChannel::Kind::indexChannel2 && names.contains(channel.name) &&
            mapIndex.contains({channel.i, channel.j}))
            keys.push_back(channel);
    for (const KeyframeChannel& channel : keys) {
        auto node = data.extract(channel);
        const ChannelIndexPair to = mapIndex.at({channel.i, channel.j});
        if (to.i != channel.i || to.j != channel.j) changed = true;
        moved.emplace_back(KeyframeChannel::indexChannel2(channel.name, to.i, to.j), std::move(node.mapped()));
    }
    // A target still held by a channel that mapIndex does not mention is overwritten.
    for (auto& [channel, channelData] : moved) data.insert_or_assign(channel, std::move(channelData));
    return changed;
}

namespace {

// The common steps of the removals: remove the channels `matches` names as removed, then move
// the channels `shifted` selects, in ascending order of `order`, to `target` of each.
template <class Removed, class Shifted, class Order, class Target>
bool removeAndShift(std::unordered_map<KeyframeChannel, KeyframeChannelData>& data, Removed removed,
                    Shifted shifted, Order order, Target target) {
    const size_t before = data.size();
    std::vector<KeyframeChannel> toShift;
    for (auto it = data.begin(); it != data.end();) {
        if (removed(it->first)) {
            it = data.erase(it);
            continue;
        }
        // Only noted here: inserting the new key during the walk could rehash the map and
        // invalidate the iterator.
        if (shifted(it->first)) toShift.push_back(it->first);
        ++it;
    }
    // Ascending order empties each target before it is written. After removing 1 from 0 to 3, 2
    // moves to 1 and then 3 to 2; the other way round, 3 would overwrite 2 before it had moved.
    std::sort(toShift.begin(), toShift.end(),
              [&](const KeyframeChannel& a, const KeyframeChannel& b) { return order(a) < order(b); });
    for (const KeyframeChannel& channel : toShift) {
        auto node = data.extract(channel);
        const KeyframeChannel to = target(channel);
        if (node) data.insert_or_assign(to, std::move(node.mapped()));
        else data.erase(to);
    }
    // A shift can leave the size as it was, so it is reported by itself; the size comparison
    // catches removals with nothing to shift.
    if (!toShift.empty()) return true;
    return data.size() != before;
}

}  // namespace

// Indices drop by one and are not packed, since elements without keyframes may have no channel.
// Removing 1 from "brot,0", "brot,1" and "brot,4" leaves "brot,0" and "brot,3".
bool KeyframeData::removeIndexChannels1DAndShiftOthers(const Names& names, int64_t index) {
    auto ours = [&](const KeyframeChannel& c) {
        return c.kind == KeyframeChannel::Kind::indexChannel && names.contains(c.name);
    };
    return removeAndShift(
        data, [&](const KeyframeChannel& c) { return ours(c) && c.i == index; },
        [&](const KeyframeChannel& c) { return ours(c) && c.i > index; }, [](const KeyframeChannel& c) { return c.i; },
        [](const KeyframeChannel& c) { return KeyframeChannel::indexChannel(c.name, c.i - 1); });
}

// Drops all channels with this first index, whatever their second, and lowers the higher first
// indices: removing 1 turns "cp,2,5" into "cp,1,5".
bool KeyframeData::removeIndexChannels2DAndShiftOthers(const Names& names, int64_t removedIndexI) {
    auto ours = [&](const KeyframeChannel& c) {
        return c.kind == KeyframeChannel::Kind::indexChannel2 && names.contains(c.name);
    };
    return removeAndShift(
        data, [&](const KeyframeChannel& c) { return ours(c) && c.i == removedIndexI; },
        [&](const KeyframeChannel& c) { return ours(c) && c.i > removedIndexI; },
        [](const KeyframeChannel& c) { return c.i; },
        [](const KeyframeChannel& c) { return KeyframeChannel::indexChannel2(c.name, c.i - 1, c.j); });
}

// Touches only channels whose first index is i: removing point 1 of subpath 0 turns "cp,0,3" into
// "cp,0,2" and leaves "cp,1,3" alone.
bool KeyframeData::removeIndexChannels2DAndShiftOthers(const Names& names, int64_t i, int64_t removedIndexJ) {
    auto ours = [&](const KeyframeChannel& c) {
        return c.kind == KeyframeChannel::Kind::indexChannel2 && names.contains(c.name) && c.i == i;
    };
    return removeAndShift(
        data, [&](const KeyframeChannel& c) { return ours(c) && c.j == removedIndexJ; },
        [&](const KeyframeChannel& c) { return ours(c) && c.j > removedIndexJ; },
        [](const KeyframeChannel& c) { return c.j; },
        [](const KeyframeChannel& c) { return KeyframeChannel::indexChannel2(c.name, c.i, c.j - 1); });
}

json::Value KeyframeData::toJson() const {
    std::vector<std::pair<std::string, const KeyframeChannelData*>> entries;
    entries.reserve(data.size());
    // The records are pointed to, not copied, which holds because the map does not change while
    // they are written.
    for (const auto& [channel, channelData] : data) entries.emplace_back(channel.storedForm(), &channelData);
    // The order is that of the text, not of the numbers: "brot,10" comes before "brot,2".
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    json::Array out;
    out.reserve(entries.size() * 2);
    for (const auto& [text, channelData] : entries) {
        out.push_back(json::Value(text));
        out.push_back(channelData->toJson());
    }
    return json::Value(std::move(out));
}

Result<KeyframeData> KeyframeData::fromJson(const json::Value& value) {
    if (!value.isArray()) return Error::invalid("KeyframeData: expected an array");
    // An even length is what keeps e[i + 1] inside the array in the loop below. An empty array
    // passes and gives data without channels.
    if (value.size() % 2 != 0) return Error::invalid("KeyframeData: the array must alternate channels and records");
    KeyframeData out;
    const json::Array& e = value.elements();
    for (size_t i = 0; i < e.size(); i += 2) {
        auto channel = KeyframeChannel::fromJson(e[i]);
        // One bad channel or record fails the whole decode; the entries read so far are discarded.
        if (!channel) return channel.error();
        auto channelData = KeyframeChannelData::fromJson(e[i + 1]);
        if (!channelData) return channelData.error();
        out.data.insert_or_assign(std::move(*channel), std::move(*channelData));
    }
    return out;
}

}  // namespace pemlark
