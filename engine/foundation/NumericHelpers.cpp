/*
 * Conversions and arithmetic that stop at the limits of int64_t, and a bisection over sorted
 * integers.
 */
#include "engine/foundation/NumericHelpers.hpp"

#include <limits>

namespace pemlark {

int64_t safeInt(float v) {
    // NaN fails both comparisons below, so it must be caught before the cast, which is undefined
    // for it.
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775808.0f) return std::numeric_limits<int64_t>::max();
    if (v < -9223372036854775808.0f) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    // A sum overflows only when both operands have the same sign, so the sign of b tells which
    // limit was passed.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

int64_t saturatingSub(int64_t a, int64_t b) {
    int64_t out = 0;
    if (!__builtin_sub_overflow(a, b, &out)) return out;
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

std::optional<int64_t> binarySearch(std::span<const int64_t> list, size_t begin, size_t end, int64_t value) {
    precondition(begin <= end && end <= list.size(), "binarySearch: slice outside the list");
    int64_t low = static_cast<int64_t>(begin);
    // The inclusive upper bound is signed so that an empty slice at 0 gives -1 and skips the loop.
    int64_t high = static_cast<int64_t>(end) - 1;
    while (low <= high) {
        int64_t mid = low + (high - low) / 2;
        int64_t element = list[static_cast<size_t>(mid)];
        if (element == value) return mid;
        if (element < value) low = mid + 1;
        else high = mid - 1;
    }
    return std::nullopt;
}

std::optional<int64_t> binarySearch(std::span<const int64_t> list, int64_t value) {
    return binarySearch(list, 0, list.size(), value);
}

}  // namespace pemlark
