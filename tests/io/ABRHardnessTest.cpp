// The shared soft round tips of brush-pack hardness values: ids, names, tip scales and radii.
#include "engine/io/import/ABRHardness.hpp"

#include <gtest/gtest.h>

namespace pemlark::abr {
namespace {

TEST(ABRHardness, IdsScalesAndRadiiByHardness) {
    struct Case {
        float hardness;
        const char* idSuffix;
        float tipScale, blurRadius;
    };
    const Case cases[] = {
        // The first two as the sample values state them; the rest worked out in double precision.
        {0.5f, "0.5", 0.779f, 47.9f},
        {0.0f, "0.0", 0.4f, 102.4f},
        {0.25f, "0.25", 0.6236f, 82.01f},
        {0.1f, "0.1", 0.4996f, 98.68f},
        {0.999f, "0.999", 0.9982f, 0.07f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hardness);
        const HardnessTip tip = hardnessTip(c.hardness);
        EXPECT_EQ(tip.textureId, std::string("pemlark.brush_texture.shape.hardness_") + c.idSuffix);
        EXPECT_NEAR(tip.tipScale, c.tipScale, 0.002f);
        EXPECT_NEAR(tip.blurRadius, c.blurRadius, 0.15f);
    }
    EXPECT_EQ(hardnessTip(0.5f).textureId, hardnessTip(0.5f).textureId);
    EXPECT_NE(hardnessTip(0.5f).textureId, hardnessTip(0.51f).textureId);
    EXPECT_EQ(hardnessTip(0.0f).name.rfind("Hardness 0", 0), 0u);
}

}  // namespace
}  // namespace pemlark::abr
