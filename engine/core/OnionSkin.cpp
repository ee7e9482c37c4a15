/*
 * Holds per-offset opacities and transforms for the frames around the current one, and stores the
 * settings as versioned JSON. Negative offsets address the before lists and positive ones the
 * after lists, both through onionSkinElement, while offset 0 is the current frame and is handled
 * by each accessor itself. Reading accepts older versions and fills in what they lack, and the
 * hash runs over the settings in a fixed order.
 */
#include "engine/core/OnionSkin.hpp"

#include "engine/core/StoredForm.hpp"

#include <algorithm>
#include <functional>
#include <type_traits>

namespace pemlark {
namespace {

using Transforms = std::vector<std::optional<AffineTransform>>;

// True just for a list of exactly max empty slots, the case in which toJson leaves the key out. A
// list of another length counts as not empty, so it is written even if no slot holds a transform.
bool allEmpty(const Transforms& t) {
    if (static_cast<int64_t>(t.size()) != OnionSkin::max) return false;
    for (const auto& e : t)
        if (e) return false;
    return true;
}

// Only grows the list, with empty slots; a longer list keeps its extra entries.
void padToMax(Transforms& t) {
    if (static_cast<int64_t>(t.size()) < OnionSkin::max) t.resize(OnionSkin::max);
}

// The element of a side's list for a non-zero offset; none beyond the list. Distances are taken
// without negating the offset, so the most negative Int cannot overflow.
template <class List>
auto* onionSkinElement(List& before, List& after, int64_t offset) {
    using Element = std::remove_reference_t<decltype(before[0])>;
    List& list = offset < 0 ? before : after;
    // The nearest frame has distance 1 and sits at index 0, so offset -3 gives distance 3 and
    // before[2]. Offset 0 would pass the range check below and index in front of the list, which
    // is why callers must sort it out first.
    const uint64_t distance = offset < 0 ? uint64_t(0) - static_cast<uint64_t>(offset) : static_cast<uint64_t>(offset);
    return distance <= list.size() ? &list[distance - 1] : static_cast<Element*>(nullptr);
}

}  // namespace

std::vector<float> OnionSkin::defaultOpacities(float maximum) {
    std::vector<float> opacities;
    // The steps fall by a sixth of the maximum with distance: for maximum 1 the nearest frame gets
    // 5/6, the next 4/6.
    for (int64_t n = 1; n <= max; ++n) opacities.push_back(maximum * static_cast<float>(6 - n) / 6.0f);
    return opacities;
}

// The current frame is fully opaque and an offset beyond the list is invisible. The before and
// after counts are not consulted here.
float OnionSkin::getOpacity(int64_t offset) const {
    if (offset == 0) return 1;
    const float* e = onionSkinElement(beforeOpacities, afterOpacities, offset);
    return e ? *e : 0;
}

void OnionSkin::setOpacity(int64_t offset, float opacity) {
    if (offset == 0) return;
    if (float* e = onionSkinElement(beforeOpacities, afterOpacities, offset)) *e = opacity;
}

std::optional<AffineTransform> OnionSkin::getOutOfPegTransform(int64_t offset) const {
    // Switching the feature off hides the stored transforms without erasing them, so they return
    // when it is switched on again.
    if (!outOfPegsEnabled || offset == 0) return std::nullopt;
    const auto* e = onionSkinElement(beforeOutOfPegTransforms, afterOutOfPegTransforms, offset);
    return e ? *e : std::nullopt;
}

void OnionSkin::setOutOfPegTransform(int64_t offset, const std::optional<AffineTransform>& transform) {
    if (offset == 0) return;
    // Storing a transform switches the feature on; clearing one leaves the switch as it is.
    if (transform) outOfPegsEnabled = true;
    if (auto* e = onionSkinElement(beforeOutOfPegTransforms, afterOutOfPegTransforms, offset)) *e = transform;
}

bool OnionSkin::hasActiveOutOfPegTransforms() const {
    if (!outOfPegsEnabled) return false;
    for (const auto* list : {&beforeOutOfPegTransforms, &afterOutOfPegTransforms})
        for (const auto& t : *list)
            if (t) return true;
    return false;
}

json::Value OnionSkin::toJson() const {
    json::Value o = json::Value::object();
    // Must stay within the highest version fromJson accepts; a new format has to change both.
    o.set("v", json::Value(3));
    o.set("b", json::Value(before));
    o.set("a", json::Value(after));
    o.set("bC", beforeColor.toJson());
    o.set("aC", afterColor.toJson());
    o.set("m", stored::raw(mode));
    o.set("o", stored::raw(order));
    o.set("t", stored::raw(tintMode));
    o.set("bO", json::encode(beforeOpacities));
    o.set("aO", json::encode(afterOpacities));
    if (loop) o.set("l", json::Value(true));
    if (outOfPegsEnabled) o.set("pE", json::Value(true));
    if (!allEmpty(beforeOutOfPegTransforms)) o.set("bP", json::encode(beforeOutOfPegTransforms));
    if (!allEmpty(afterOutOfPegTransforms)) o.set("aP", json::encode(afterOutOfPegTransforms));
    return o;
}

Result<OnionSkin> OnionSkin::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "OnionSkin"));
    auto version = stored::readVersion(value, 3);
    if (!version) return version.error();
    OnionSkin s;
    PEMLARK_TRY(stored::readRequired(value, "b", s.before));
    PEMLARK_TRY(stored::readRequired(value, "a", s.after));
    // Out-of-range counts are corrected, not refused: a stored -2 becomes 0, and anything above
    // max becomes max.
    s.before = std::clamp<int64_t>(s.before, 0, max);
    s.after = std::clamp<int64_t>(s.after, 0, max);
    PEMLARK_TRY(stored::readRequired(value, "bC", s.beforeColor));
    PEMLARK_TRY(stored::readRequired(value, "aC", s.afterColor));
    // Keys are required only from the version that introduced them. A version 1 record keeps the
    // default mode, order and tint mode of a new OnionSkin.
    if (*version >= 2)
        PEMLARK_TRY(stored::readRawRequired(value, "m", stored::contiguousFromRaw<Mode, 2>, "OnionSkin.Mode", s.mode));
    if (*version >= 3) {
        PEMLARK_TRY(stored::readRawRequired(value, "o", stored::contiguousFromRaw<Order, 2>, "OnionSkin.Order", s.order));
        PEMLARK_TRY(stored::readRawRequired(value, "t", stored::contiguousFromRaw<TintMode, 2>, "OnionSkin.TintMode",
                                            s.tintMode));
        PEMLARK_TRY(stored::readRequired(value, "bO", s.beforeOpacities));
        PEMLARK_TRY(stored::readRequired(value, "aO", s.afterOpacities));
    } else {
        // Older records hold no opacities, so both sides get the standard falloff from a maximum
        // of 1.
        s.beforeOpacities = defaultOpacities(1.0f);
        s.afterOpacities = defaultOpacities(1.0f);
    }
    // Optional in every version, because toJson omits false flags and empty transform lists; an
    // absent key keeps the default.
    PEMLARK_TRY(stored::readIfPresent(value, "l", s.loop));
    PEMLARK_TRY(stored::readIfPresent(value, "pE", s.outOfPegsEnabled));
    PEMLARK_TRY(stored::readIfPresent(value, "bP", s.beforeOutOfPegTransforms));
    PEMLARK_TRY(stored::readIfPresent(value, "aP", s.afterOutOfPegTransforms));
    // Done after reading, since a stored list may be shorter than max and setOutOfPegTransform can
    // only write to slots that exist.
    padToMax(s.beforeOutOfPegTransforms);
    padToMax(s.afterOutOfPegTransforms);
    return s;
}

size_t OnionSkin::hash() const {
    size_t h = 0;
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    // Negative zero equals zero in a comparison, so both are hashed as 0.0f to keep equal values
    // on equal hashes.
    auto mixFloat = [&mix](float f) { mix(std::hash<float>{}(f == 0 ? 0.0f : f)); };
    mix(std::hash<int64_t>{}(before));
    mix(std::hash<int64_t>{}(after));
    mix(beforeColor.hash());
    mix(afterColor.hash());
    mix(static_cast<size_t>(mode));
    mix(static_cast<size_t>(order));
    mix(static_cast<size_t>(tintMode));
    mix(loop);
    for (float f : beforeOpacities) mixFloat(f);
    // The size marks where one list ends, so moving a value from the end of this list to the start
    // of the next changes what is mixed.
    mix(beforeOpacities.size());
    for (float f : afterOpacities) mixFloat(f);
    mix(afterOpacities.size());
    mix(linkOpacitySliders);
    mix(outOfPegsEnabled);
    // The added 1 keeps a transform whose hash is 0 apart from an empty slot.
    for (const auto& t : beforeOutOfPegTransforms) mix(t ? t->hash() + 1 : 0);
    for (const auto& t : afterOutOfPegTransforms) mix(t ? t->hash() + 1 : 0);
    return h;
}

}  // namespace pemlark
