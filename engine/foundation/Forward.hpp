#pragma once
// Declarations of the foundation's types and geometry values, for headers that only name them.

namespace pemlark {

template <class T>
struct RectOf;
using Rect = RectOf<float>;
using Rect64 = RectOf<double>;

template <class T>
struct AffineTransformOf;
using AffineTransform = AffineTransformOf<float>;
using AffineTransform64 = AffineTransformOf<double>;

class GUID;
class Progress;
class SelectionIDRenderContext;
struct RGBAColor;
struct RGBColor;
struct Transform;
template <class T>
class Shared;

}  // namespace pemlark
