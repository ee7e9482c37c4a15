#pragma once
// Declarations of the geometry area's types, for headers that only name them.

#include <cstdint>

namespace pemlark {

struct ClosedBezierPath64;
struct CubicBezier;
struct Fill;
struct VectorPath;
struct VectorShape;
enum class LineCapStyle : int64_t;
enum class LineJoinStyle : int64_t;

}  // namespace pemlark

namespace pemlark::VectorFill {

struct ShapeOrLine;

}  // namespace pemlark::VectorFill
