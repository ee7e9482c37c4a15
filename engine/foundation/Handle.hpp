#pragma once
// A reference into a Storage: slot index and the slot's generation when the handle was made.
// T only tags the handle with the type of value it refers to.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace pemlark {

template <class T>
struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;

    bool operator==(const Handle&) const = default;
    [[nodiscard]] size_t hash() const { return std::hash<uint64_t>{}((uint64_t{index} << 32) | generation); }
};

}  // namespace pemlark

template <class T>
struct std::hash<pemlark::Handle<T>> {
    size_t operator()(const pemlark::Handle<T>& h) const noexcept { return h.hash(); }
};
