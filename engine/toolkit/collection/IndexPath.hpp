#pragma once
// The place of an item in a collection view: its index in its section, and the section. Ordered
// by section, then item.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace pemlark {

struct PMIndexPath {
    int64_t item = 0;
    int64_t section = 0;

    static const PMIndexPath invalid;

    bool operator==(const PMIndexPath&) const = default;
    std::strong_ordering operator<=>(const PMIndexPath& o) const {
        if (auto c = section <=> o.section; c != 0) return c;
        return item <=> o.item;
    }
    [[nodiscard]] size_t hash() const {
        return std::hash<int64_t>{}(item) ^ (std::hash<int64_t>{}(section) * 0x9E3779B97F4A7C15ull);
    }
    // The index path before this one: the previous item of the section, else the last item of
    // the previous section (item -1 when that section is empty), invalid before (0, 0).
    [[nodiscard]] PMIndexPath previous(std::span<const int64_t> sectionLengths) const;
    [[nodiscard]] std::string description() const;
};

inline constexpr PMIndexPath PMIndexPath::invalid{-1, -1};

}  // namespace pemlark

template <>
struct std::hash<pemlark::PMIndexPath> {
    size_t operator()(const pemlark::PMIndexPath& p) const noexcept { return p.hash(); }
};
