/*
 * Pins the numbers and names of the blend modes, since the numbers are their stored form and must
 * keep their meaning. Conversions from raw values and from JSON give no value for a number that
 * isn't a mode.
 */
#include "engine/render/BlendMode.hpp"

#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

TEST(BlendMode, RawValuesHaveAGap) {
    struct Case { int64_t raw; bool exists; };
    // The value 256 would turn into 0 if it were cut to a byte before the check.
    const Case cases[] = {{0, true}, {28, true}, {29, false}, {199, false}, {200, true},
                          {202, true}, {203, false}, {-1, false}, {256, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const auto mode = blendModeFromRaw(c.raw);
        EXPECT_EQ(mode.has_value(), c.exists);
        if (mode) {
            EXPECT_EQ(static_cast<int64_t>(*mode), c.raw);
        }
    }
    // 0 to 28 are 29 modes and 200 to 202 are three more. Past the gap, an index in this list is
    // no longer the raw value.
    ASSERT_EQ(allBlendModes().size(), 32u);
    EXPECT_EQ(allBlendModes()[28], BlendMode::linearHeight);
    EXPECT_EQ(allBlendModes()[29], BlendMode::passthrough);
    EXPECT_EQ(allBlendModes()[31], BlendMode::invertedNormal);
}

TEST(BlendMode, NamesAndStoredForm) {
    EXPECT_EQ(localizationKey(BlendMode::colorBurn), "blend_mode.color_burn");
    EXPECT_EQ(localizationKey(BlendMode::passthrough), "blend_mode.passthrough");
    EXPECT_EQ(description(BlendMode::multiply), "Multiply");
    EXPECT_EQ(description(BlendMode::ignoreAlpha), "");
    EXPECT_EQ(description(BlendMode::invertedNormal), "");
    for (BlendMode mode : allBlendModes()) {
        SCOPED_TRACE(static_cast<int>(mode));
        if (!localizationKey(mode).empty()) {
            // A description equal to its key means that no text was found for it.
            EXPECT_NE(description(mode), localizationKey(mode)) << "missing English name";
        }
        auto back = blendModeFromJson(blendModeToJson(mode));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, mode);
    }
    EXPECT_FALSE(blendModeFromJson(json::Value(int64_t{29})));
    EXPECT_FALSE(blendModeFromJson(json::Value("normal")));
}

}  // namespace
}  // namespace pemlark
