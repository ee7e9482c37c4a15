#pragma once
// What a width or height field of 1 to 4096 pixels makes of typed text, for every screen that has
// one: the value it stores (and then shows), or none when the text is no number and the field
// keeps the value it had, TYPED_DIMENSION_START.
#include <cstdint>
#include <optional>

namespace pemlark::test {

struct TypedDimensionCase {
    const char* typed;
    std::optional<int64_t> stored;
};

inline constexpr int64_t TYPED_DIMENSION_START = 640;

inline const TypedDimensionCase TYPED_DIMENSION_CASES[] = {
    {"-1", 1},
    {"-99999", 1},
    {"0", 1},
    {"1e9", 4096},
    {"3.5", 4},
    {"2.5", 3},
    {"1,5", std::nullopt},
    {" 800 ", 800},
    {"5000", 4096},
    {"99999999999999999999", 4096},
    {"abc", std::nullopt},
    {"", std::nullopt},
    {"+7", 7},
    {"0x10", 16},
    {"inf", std::nullopt},
    {"nan", std::nullopt},
    {"4096", 4096},
    {"1", 1},
};

}  // namespace pemlark::test
