#include "engine/core/OnionSkin.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace pemlark::onion_skin_test {
namespace {

TEST(OnionSkin, OpacityAndOutOfPegTransformOfAnOffset) {
    OnionSkin s;
    s.beforeOpacities = {0.6f, 0.3f};
    s.afterOpacities = {0.5f};
    const AffineTransform shift{1, 0, 0, 1, 10, 0};
    s.beforeOutOfPegTransforms = {std::nullopt, shift};
    s.afterOutOfPegTransforms = {shift};
    struct Case {
        int64_t offset;
        float opacity;
        std::optional<AffineTransform> transform;
    };
    const int64_t far = std::numeric_limits<int64_t>::min();
    for (const Case& c : {Case{0, 1, std::nullopt}, Case{-1, 0.6f, std::nullopt}, Case{-2, 0.3f, shift},
                          Case{-3, 0, std::nullopt}, Case{1, 0.5f, shift}, Case{2, 0, std::nullopt},
                          Case{far, 0, std::nullopt}, Case{std::numeric_limits<int64_t>::max(), 0, std::nullopt}}) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(s.getOpacity(c.offset), c.opacity);
        EXPECT_EQ(s.getOutOfPegTransform(c.offset), std::nullopt) << "out of pegs is off";
        s.outOfPegsEnabled = true;
        EXPECT_EQ(s.getOutOfPegTransform(c.offset), c.transform);
        s.outOfPegsEnabled = false;
    }
}

}  // namespace
}  // namespace pemlark::onion_skin_test
