#pragma once
// The value an empty input field stands for. A class type conforms with a static `defaultValue`
// member; Float, Int and String conform through the specialisations below.
#include <concepts>
#include <cstdint>
#include <string>

namespace pemlark {

template <class T>
struct DefaultibleTraits {};

template <class T>
    requires requires { { T::defaultValue } -> std::convertible_to<const T&>; }
struct DefaultibleTraits<T> {
    static T defaultValue() { return T::defaultValue; }
};

template <>
struct DefaultibleTraits<float> {
    static float defaultValue() { return 0.0f; }
};

template <>
struct DefaultibleTraits<int64_t> {
    static int64_t defaultValue() { return 0; }
};

template <>
struct DefaultibleTraits<std::string> {
    static std::string defaultValue() { return {}; }
};

template <class T>
concept DefaultableType = requires {
    { DefaultibleTraits<T>::defaultValue() } -> std::same_as<T>;
};

template <DefaultableType T>
T defaultValue() {
    return DefaultibleTraits<T>::defaultValue();
}

}  // namespace pemlark
