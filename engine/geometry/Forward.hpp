#pragma once
// Declarations of the geometry area's types, for headers that only name them.

namespace pemlark {

struct ClosedBezierPath64;
struct CubicBezier;
struct Fill;
struct VectorPath;
struct VectorShape;

}  // namespace pemlark

namespace pemlark::VectorFill {

struct ShapeOrLine;

}  // namespace pemlark::VectorFill
