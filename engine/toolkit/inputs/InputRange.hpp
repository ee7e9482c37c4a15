#pragma once
// The range a labelled input clamps a typed value into, and how an integer field reads typed
// text. Integer fields have a range (the whole 64-bit range unless the owner narrows it); other
// value types have none, and read as their formats say.
//
// Typed integer text (readTypedInteger): white space around it is dropped, and the rest must be,
// as a whole, a number as a float field reads one (sign, digits, "." and exponent, or the
// hexadecimal form "0x10"). A fraction goes to the nearest whole number, halves away from zero
// (2.5 gives 3, -2.5 gives -3); a number outside the range, however far, gives the range's
// nearest end. A comma is no number ("1,5" and "1,500" are refused: the program reads English
// only, and a comma would be a guess between 1.5 and 15), and neither are infinity,
// not-a-number, the empty text or any other text: they give no value, and the field keeps its
// value.
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace pemlark {

template <class T>
struct InputRange {
    bool operator==(const InputRange&) const = default;
};

template <>
struct InputRange<int64_t> {
    int64_t min = std::numeric_limits<int64_t>::min();
    int64_t max = std::numeric_limits<int64_t>::max();  // at least min

    bool operator==(const InputRange&) const = default;
    [[nodiscard]] constexpr int64_t clamped(int64_t value) const {
        return value < min ? min : (value > max ? max : value);
    }
};

[[nodiscard]] std::optional<int64_t> readTypedInteger(std::string_view text, InputRange<int64_t> range = {});

}  // namespace pemlark
