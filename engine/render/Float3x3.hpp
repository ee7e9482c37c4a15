#pragma once
// A 3 × 3 Float matrix stored as three columns, as the shaders take it: M · v combines the
// columns with v's lanes. Homographies of the perspective offsets and 2-D transforms sent to the
// GPU use it.
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/SimdWide.hpp"

namespace pemlark {

struct Float3x3 {
    Float3 columns[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    constexpr Float3x3() = default;
    constexpr Float3x3(Float3 c0, Float3 c1, Float3 c2) : columns{c0, c1, c2} {}
    // Columns (a, c, 0), (b, d, 0), (tx, ty, 1): the matrix of a 2-D affine transform.
    explicit Float3x3(const AffineTransform& t);

    static const Float3x3 identity;

    bool operator==(const Float3x3&) const = default;

    friend constexpr Float3 operator*(const Float3x3& m, Float3 v) {
        return m.columns[0] * v.x + m.columns[1] * v.y + m.columns[2] * v.z;
    }
    friend constexpr Float3x3 operator*(const Float3x3& l, const Float3x3& r) {
        return {l * r.columns[0], l * r.columns[1], l * r.columns[2]};
    }

    [[nodiscard]] float determinant() const;
    // The adjugate over the determinant; a singular matrix gives non-finite lanes.
    [[nodiscard]] Float3x3 inverse() const;
    // The same matrix with column i multiplied by lane i of s.
    [[nodiscard]] Float3x3 scaledColumns(Float3 s) const;
};

inline constexpr Float3x3 Float3x3::identity{};

}  // namespace pemlark
