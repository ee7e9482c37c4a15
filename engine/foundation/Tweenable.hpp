#pragma once
// Values that keyframes interpolate: tween(a, b, t) is a at t = 0 and b at t = 1. t is used
// unchanged, so eased fractions outside [0, 1] extrapolate. A class type conforms with a static
// member `T tween(const T&, const T&, float)`; Float conforms through the specialisation below.
#include "engine/foundation/NumericHelpers.hpp"

#include <concepts>

namespace pemlark {

template <class T>
struct TweenTraits {};

template <class T>
    requires requires(const T& a, const T& b, float t) { { T::tween(a, b, t) } -> std::same_as<T>; }
struct TweenTraits<T> {
    static T tween(const T& a, const T& b, float t) { return T::tween(a, b, t); }
};

template <>
struct TweenTraits<float> {
    static float tween(float a, float b, float t) { return ::pemlark::tween(a, b, t); }
};

template <class T>
concept Tweenable = requires(const T& a, const T& b, float t) {
    { TweenTraits<T>::tween(a, b, t) } -> std::same_as<T>;
};

template <Tweenable T>
T tween(const T& a, const T& b, float t) {
    return TweenTraits<T>::tween(a, b, t);
}

}  // namespace pemlark
