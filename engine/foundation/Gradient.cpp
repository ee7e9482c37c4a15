/*
 * Edits, samples, blends and serializes lists of colour stops. Both editing methods finish with
 * the same stable sort, because getColor walks neighbouring stops and relies on ascending
 * locations. Decoding and tween fill the list directly, without that sort. Each level of the JSON
 * carries its own version, which is checked before the fields beside it are read.
 */
#include "engine/foundation/Gradient.hpp"

#include "engine/foundation/Serialization.hpp"
#include "platform/json/Codec.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace pemlark {

namespace {

// A total order on locations (NaN after every number), so sorting stays well defined.
bool locationBefore(const GradientColor& a, const GradientColor& b) {
    // A NaN on the left precedes nothing, not even another NaN, which keeps the order strict. The
    // next line puts a number before a NaN, where a plain < would call the two equivalent.
    if (std::isnan(a.location)) return false;
    return a.location < b.location || std::isnan(b.location);
}

void sortStops(std::vector<GradientColor>& colors) {
    std::stable_sort(colors.begin(), colors.end(), locationBefore);
}

}  // namespace

size_t GradientColor::hash() const {
    uint64_t h = color.hash();
    // The defaulted equality treats -0 and 0 as equal, so both must feed the same bits to the
    // hash.
    const float l = location == 0.0f ? 0.0f : location;  // -0 hashes like 0
    h ^= std::bit_cast<uint32_t>(l) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    return static_cast<size_t>(h);
}

json::Value GradientColor::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(CURRENT_VERSION));
    o.set("c", color.toJson());
    o.set("l", json::Value(location));
    return o;
}

Result<GradientColor> GradientColor::fromJson(const json::Value& v) {
    auto version = json::field<int64_t>(v, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    auto color = json::field<RGBAColor>(v, "c");
    if (!color) return color.error();
    auto location = json::field<float>(v, "l");
    if (!location) return location.error();
    return GradientColor{*color, *location};
}

RGBAColor Gradient::getColor(float t) const {
    // Written as i + 1 < size() because size() - 1 would wrap round on an empty list.
    for (size_t i = 0; i + 1 < colors.size(); ++i) {
        const float a = colors[i].location, b = colors[i + 1].location;
        // a <= t and t < b together imply b - a > 0, so two stops at one location cannot cause a
        // division by zero. With stops at 0.2 and 0.6, t = 0.3 gives a weight of 0.25.
        if (a <= t && t < b) return RGBAColor::tween(colors[i].color, colors[i + 1].color, (t - a) / (b - a));
    }
    return RGBAColor::black;
}

void Gradient::add(RGBAColor color, float location) {
    colors.push_back({color, location});
    sortStops(colors);
}

void Gradient::changeLocationOf(int64_t index, float location) {
    if (index < 0 || static_cast<uint64_t>(index) >= colors.size()) return;
    colors[static_cast<size_t>(index)].location = location;
    sortStops(colors);
}

Gradient Gradient::tween(const Gradient& a, const Gradient& b, float t) {
    const size_t n = std::min(a.colors.size(), b.colors.size());
    Gradient out;
    out.colors.reserve(std::max(a.colors.size(), b.colors.size()));
    for (size_t i = 0; i < n; ++i) {
        const GradientColor& x = a.colors[i];
        const GradientColor& y = b.colors[i];
        out.colors.push_back({RGBAColor::tween(x.color, y.color, t), x.location * (1.0f - t) + y.location * t});
    }
    // With equal lengths this picks b, whose tail past n is empty, so nothing is appended.
    const auto& longer = a.colors.size() > n ? a.colors : b.colors;
    out.colors.insert(out.colors.end(), longer.begin() + static_cast<std::ptrdiff_t>(n), longer.end());
    return out;
}

json::Value Gradient::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(CURRENT_VERSION));
    o.set("c", json::encode(colors));
    return o;
}

Result<Gradient> Gradient::fromJson(const json::Value& v) {
    auto version = json::field<int64_t>(v, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    auto colors = json::field<std::vector<GradientColor>>(v, "c");
    if (!colors) return colors.error();
    return Gradient{std::move(*colors)};
}

}  // namespace pemlark
