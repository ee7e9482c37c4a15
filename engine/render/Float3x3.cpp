/*
 * Computes the determinant and inverse of a column matrix from cross and dot products of its
 * columns.
 */
#include "engine/render/Float3x3.hpp"

#include "engine/foundation/AffineTransform.hpp"

namespace pemlark {

namespace {
Float3 cross3(Float3 a, Float3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot3(Float3 a, Float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

Float3x3::Float3x3(const AffineTransform& t) : columns{{t.a, t.c, 0}, {t.b, t.d, 0}, {t.tx, t.ty, 1}} {}

float Float3x3::determinant() const { return dot3(columns[0], cross3(columns[1], columns[2])); }

Float3x3 Float3x3::inverse() const {
    // The rows of the inverse are the cross products of column pairs over the determinant.
    const Float3 r0 = cross3(columns[1], columns[2]);
    const Float3 r1 = cross3(columns[2], columns[0]);
    const Float3 r2 = cross3(columns[0], columns[1]);
    // This dot product is the determinant, reusing r0. For a diagonal of 2, 4, 1, r0 is (4, 0, 0),
    // the determinant 8 and the first entry 4 / 8 = 0.5.
    const float inv = 1.0f / dot3(columns[0], r0);
    // r0 to r2 are rows, so each column gathers one lane from all three.
    return {{r0.x * inv, r1.x * inv, r2.x * inv},
            {r0.y * inv, r1.y * inv, r2.y * inv},
            {r0.z * inv, r1.z * inv, r2.z * inv}};
}

Float3x3 Float3x3::scaledColumns(Float3 s) const {
    return {columns[0] * s.x, columns[1] * s.y, columns[2] * s.z};
}

}  // namespace pemlark
