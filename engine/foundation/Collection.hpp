#pragma once
// Operations on dictionaries, arrays and array slices.
#include "platform/foundation/Fatal.hpp"

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pemlark {

// Types that construct empty with no arguments (sets, lists and dictionaries among them).
template <class T>
concept DefaultInitializable = std::default_initializable<T>;

// Adds value to the set stored under key, making a one-element set when key is missing.
template <class Map, class Key, class V>
    requires requires(Map& m, const Key& k, V&& v) { m[k].insert(std::forward<V>(v)); }
void insert(Map& dictionary, const Key& key, V&& value) {
    dictionary[key].insert(std::forward<V>(value));
}

// The same values under transformed keys, visited in the source's own order; when two keys
// transform to the same key, the one visited later wins.
template <class Map, class Transform>
Map mapKeys(const Map& source, Transform&& transform) {
    Map out;
    if constexpr (requires { out.reserve(source.size()); }) out.reserve(source.size());
    for (const auto& [key, value] : source) out.insert_or_assign(transform(key), value);
    return out;
}

// The element at index, or nothing when index is out of range.
template <class T>
std::optional<T> safeAt(std::span<const T> array, int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(array.size())) return std::nullopt;
    return array[static_cast<size_t>(index)];
}
template <class T>
std::optional<T> safeAt(const std::vector<T>& array, int64_t index) {
    return safeAt(std::span<const T>(array), index);
}

// A slice of an underlying array that starts at startIndex of that array: index counts in the
// underlying array's indices, so the slice answers startIndex ..< startIndex + slice.size().
template <class T>
std::optional<T> safeAt(std::span<const T> slice, int64_t startIndex, int64_t index) {
    if (index < startIndex) return std::nullopt;
    return safeAt(slice, index - startIndex);
}

// The element at index modulo the count, so -1 is the last one. The array must not be empty.
template <class T>
const T& wrappingAt(std::span<const T> array, int64_t index) {
    precondition(!array.empty(), "wrappingAt: empty array");
    const auto n = static_cast<int64_t>(array.size());
    return array[static_cast<size_t>((index % n + n) % n)];
}
template <class T>
const T& wrappingAt(const std::vector<T>& array, int64_t index) {
    return wrappingAt(std::span<const T>(array), index);
}

}  // namespace pemlark
