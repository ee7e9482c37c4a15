#pragma once
// Construction of values from text, as option pickers and settings read them. Two readings:
//     fromString<T>(text)       StringInitializable: the type's plain text form
//     parseFromString<T>(text)  StringParseable: the same, stricter where a type says so
// Both give nullopt for malformed text. A type conforms with static members
//     static std::optional<T> fromString(std::string_view);
//     static std::optional<T> parseFromString(std::string_view);
// or, for types that cannot have members (enumerations), a specialisation of StringConversion.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

template <class T>
struct StringConversion {
    static std::optional<T> fromString(std::string_view text)
        requires requires { { T::fromString(text) } -> std::same_as<std::optional<T>>; }
    {
        return T::fromString(text);
    }
    static std::optional<T> parseFromString(std::string_view text)
        requires requires { { T::parseFromString(text) } -> std::same_as<std::optional<T>>; }
    {
        return T::parseFromString(text);
    }
};

// Float: a C-locale decimal or hexadecimal reading of the whole text; no leading whitespace.
// fromString accepts "inf" and "nan", parseFromString does not.
template <>
struct StringConversion<float> {
    static std::optional<float> fromString(std::string_view text);
    static std::optional<float> parseFromString(std::string_view text);
};

// A C-locale decimal or hexadecimal reading of the whole text as a double, no leading white
// space; out of range reads as an infinity or zero. None for any other text.
[[nodiscard]] std::optional<double> readCDouble(std::string_view text);

// An optional sign and decimal digits only, read exactly: the value, or where the digits pass the
// 64-bit range its nearest end with beyond set. None for any other text.
struct DecimalDigits {
    int64_t value = 0;
    bool beyond = false;
};
[[nodiscard]] std::optional<DecimalDigits> readDecimalDigits(std::string_view text);

// Int: an optional sign and decimal digits only, within the 64-bit range.
template <>
struct StringConversion<int64_t> {
    static std::optional<int64_t> fromString(std::string_view text);
    static std::optional<int64_t> parseFromString(std::string_view text) { return fromString(text); }
};

template <>
struct StringConversion<std::string> {
    static std::optional<std::string> fromString(std::string_view text) { return std::string(text); }
    static std::optional<std::string> parseFromString(std::string_view text) { return std::string(text); }
};

template <class T>
concept StringInitializable = requires(std::string_view text) {
    { StringConversion<T>::fromString(text) } -> std::same_as<std::optional<T>>;
};

template <class T>
concept StringParseable = requires(std::string_view text) {
    { StringConversion<T>::parseFromString(text) } -> std::same_as<std::optional<T>>;
};

template <StringInitializable T>
std::optional<T> fromString(std::string_view text) {
    return StringConversion<T>::fromString(text);
}

template <StringParseable T>
std::optional<T> parseFromString(std::string_view text) {
    return StringConversion<T>::parseFromString(text);
}

}  // namespace pemlark
