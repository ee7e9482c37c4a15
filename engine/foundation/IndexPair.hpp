#pragma once
// An unordered pair of indices, used as a dictionary key: (i, j) equals (j, i).
#include <cstddef>
#include <cstdint>
#include <functional>

namespace pemlark {

struct ReversibleIndexPair {
    int64_t i = 0, j = 0;

    friend constexpr bool operator==(const ReversibleIndexPair& l, const ReversibleIndexPair& r) {
        return (l.i == r.i && l.j == r.j) || (l.i == r.j && l.j == r.i);
    }
    // min(i, j) then max(i, j), so both orders hash equally.
    [[nodiscard]] size_t hash() const {
        int64_t lo = i < j ? i : j, hi = i < j ? j : i;
        size_t h = std::hash<int64_t>{}(lo);
        h ^= std::hash<int64_t>{}(hi) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::ReversibleIndexPair> {
    size_t operator()(const pemlark::ReversibleIndexPair& p) const { return p.hash(); }
};
