#pragma once
// Declarations of the foundation's geometry values, for headers that only name them.

namespace pemlark {

template <class T>
struct RectOf;
using Rect = RectOf<float>;
using Rect64 = RectOf<double>;

template <class T>
struct AffineTransformOf;
using AffineTransform = AffineTransformOf<float>;
using AffineTransform64 = AffineTransformOf<double>;

}  // namespace pemlark
