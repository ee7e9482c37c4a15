#pragma once
// Gradients: colour stops along [0, 1], kept sorted by location by the editing operations.
// JSON form (versioned): {"v": 1, "c": [{"v": 1, "c": {r, g, b, a}, "l": location}, ...]}.
#include "engine/foundation/Color.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace pemlark {

struct GradientColor {
    static constexpr int64_t CURRENT_VERSION = 1;

    RGBAColor color{};
    float location = 0;  // meant to lie in [0, 1]

    // Colours compare by 8-bit channels, locations as floats.
    bool operator==(const GradientColor&) const = default;
    [[nodiscard]] size_t hash() const;

    [[nodiscard]] json::Value toJson() const;
    static Result<GradientColor> fromJson(const json::Value& v);
};

struct Gradient {
    static constexpr int64_t CURRENT_VERSION = 1;

    std::vector<GradientColor> colors;  // any number of stops, an empty list included

    // The colour at t, mixed in Oklab between the stops of the half-open segment [a, b) that
    // holds t. Where no segment holds t (outside the stops, fewer than two stops) opaque black.
    [[nodiscard]] RGBAColor getColor(float t) const;
    // Appends a stop and re-sorts stably: a stop at an existing location goes after the others.
    void add(RGBAColor color, float location);
    // Moves the stop at index and re-sorts stably (its index may change); an index outside the
    // list changes nothing.
    void changeLocationOf(int64_t index, float location);

    // Stop by stop over the shorter list; the longer list's extra stops follow unchanged.
    static Gradient tween(const Gradient& a, const Gradient& b, float t);

    bool operator==(const Gradient&) const = default;

    [[nodiscard]] json::Value toJson() const;
    // Keeps the stored order of the stops (no sorting).
    static Result<Gradient> fromJson(const json::Value& v);
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::GradientColor> {
    size_t operator()(const pemlark::GradientColor& c) const { return c.hash(); }
};
