#pragma once
// Counts how often each value was added. Value semantics; not thread-safe.
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

namespace pemlark {

template <class V, class Hash = std::hash<V>>
struct Histogram {
    std::unordered_map<V, int64_t, Hash> counts;

    void add(const V& value) { ++counts[value]; }

    // The first value, in the map's own order, with the highest count; nothing when empty.
    // Which of several equally common values is returned is not otherwise defined.
    [[nodiscard]] std::optional<V> getMostCommon() const {
        std::optional<V> best;
        int64_t bestCount = 0;
        for (const auto& [value, count] : counts) {
            if (count > bestCount) {
                best = value;
                bestCount = count;
            }
        }
        return best;
    }
};

}  // namespace pemlark
