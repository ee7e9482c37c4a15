#pragma once
// Checks of affine transforms in tests.
#include "engine/foundation/AffineTransform.hpp"

#include <gtest/gtest.h>

namespace pemlark::test {

// The transform is the identity within rounding: 1e-5 in its matrix, 1e-4 in its translation.
inline void expectIdentityNear(const AffineTransform& m) {
    EXPECT_NEAR(m.a, 1, 1e-5f);
    EXPECT_NEAR(m.b, 0, 1e-5f);
    EXPECT_NEAR(m.c, 0, 1e-5f);
    EXPECT_NEAR(m.d, 1, 1e-5f);
    EXPECT_NEAR(m.tx, 0, 1e-4f);
    EXPECT_NEAR(m.ty, 0, 1e-4f);
}

}  // namespace pemlark::test
