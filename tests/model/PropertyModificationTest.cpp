/*
 * Checks how a keyframe value is combined with a modifying value, how the operation is read from
 * JSON, and how frames are collected from an optional map of keyframes per channel. The table test
 * pushes each row through combine and compares both type and value, so a row fixes the rounding,
 * saturation and mismatch rule for one pairing. The other two tests cover the lookups around it,
 * where an unknown operation gives an empty optional and a missing channel gives false.
 */
#include "engine/model/keyframes/PropertyModification.hpp"

#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace pemlark::property_modification_test {
namespace {

using Op = PropertyModificationOperation;
using V = KeyframeSingleValue;

// The result keeps the type of the current value, and a pairing the operation can't handle, such
// as a colour with a float, returns the current value unchanged. An integer can be replaced by an
// integer, but adding or multiplying by one leaves it as it was.
TEST(PropertyModification, CombinationTable) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    const RGBColor red{1, 0, 0}, blue{0, 0, 1};
    struct Case {
        const char* name;
        V current;
        V operand;
        Op op;
        V expected;
    };
    // Integer results round differently by operation. Replace rounds halves away from zero, so
    // -2.5 gives -3, and 4 + 2.5 = 6.5 gives 7. Multiply cuts toward zero, so 5 * 0.5 = 2.5 gives
    // 2 and 5 * -0.5 gives -2. NaN and infinity leave an integer alone, while finite results out
    // of range stop at the int64 limits.
    const Case cases[] = {
        {"replace float", {1.5f}, {2.0f}, Op::replace, {2.0f}},
        {"replace float by int", {1.5f}, {int64_t{4}}, Op::replace, {4.0f}},
        {"replace int by int", {int64_t{1}}, {int64_t{9}}, Op::replace, {int64_t{9}}},
        {"replace int by 2.6", {int64_t{1}}, {2.6f}, Op::replace, {int64_t{3}}},
        {"replace int by -2.5", {int64_t{1}}, {-2.5f}, Op::replace, {int64_t{-3}}},
        {"replace int by infinity", {int64_t{1}}, {inf}, Op::replace, {int64_t{1}}},
        {"replace int by NaN", {int64_t{1}}, {nan}, Op::replace, {int64_t{1}}},
        {"replace int by a huge float saturates", {int64_t{1}}, {1e30f}, Op::replace, {max}},
        {"replace int by a huge negative float", {int64_t{1}}, {-1e30f}, Op::replace, {min}},
        {"replace colour by colour", {red}, {blue}, Op::replace, {blue}},
        {"replace colour by float", {red}, {1.0f}, Op::replace, {red}},
        {"replace float by colour", {1.0f}, {red}, Op::replace, {1.0f}},
        {"add float", {1.5f}, {2.0f}, Op::add, {3.5f}},
        {"add int to float", {1.5f}, {int64_t{2}}, Op::add, {3.5f}},
        {"add 2.5 to int", {int64_t{4}}, {2.5f}, Op::add, {int64_t{7}}},
        {"add NaN to int", {int64_t{4}}, {nan}, Op::add, {int64_t{4}}},
        {"add infinity to int leaves it", {int64_t{4}}, {inf}, Op::add, {int64_t{4}}},
        {"add negative infinity to int leaves it", {int64_t{4}}, {-inf}, Op::add, {int64_t{4}}},
        {"add overflowing", {max - 1}, {1e10f}, Op::add, {max}},
        {"add underflowing", {min + 1}, {-1e10f}, Op::add, {min}},
        {"add int to int leaves it", {int64_t{4}}, {int64_t{2}}, Op::add, {int64_t{4}}},
        {"add to a colour leaves it", {red}, {1.0f}, Op::add, {red}},
        {"multiply float", {1.5f}, {2.0f}, Op::multiply, {3.0f}},
        {"multiply float by int", {1.5f}, {int64_t{3}}, Op::multiply, {4.5f}},
        {"multiply int by 0.5", {int64_t{5}}, {0.5f}, Op::multiply, {int64_t{2}}},
        {"multiply int by -0.5", {int64_t{5}}, {-0.5f}, Op::multiply, {int64_t{-2}}},
        {"multiply int by infinity", {int64_t{5}}, {inf}, Op::multiply, {int64_t{5}}},
        {"multiply int by NaN", {int64_t{5}}, {nan}, Op::multiply, {int64_t{5}}},
        {"multiply int beyond the range", {int64_t{1} << 62}, {8.0f}, Op::multiply, {max}},
        {"multiply int by int leaves it", {int64_t{5}}, {int64_t{3}}, Op::multiply, {int64_t{5}}},
        {"multiply position leaves it", {PathControlPoint{{1, 2}, {}, {}}}, {2.0f}, Op::multiply,
         {PathControlPoint{{1, 2}, {}, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const V r = combine(c.current, c.operand, c.op);
        EXPECT_EQ(r.type(), c.current.type());
        EXPECT_EQ(r, c.expected);
    }
}

// The stored form is a number: 1 reads as add, while 3 lies past the three operations and the name
// "add" is a string, so both are refused.
TEST(PropertyModification, OperationStoredForm) {
    EXPECT_EQ(*propertyModificationOperationFromJson(json::Value(int64_t{1})), Op::add);
    EXPECT_FALSE(propertyModificationOperationFromJson(json::Value(int64_t{3})));
    EXPECT_FALSE(propertyModificationOperationFromJson(json::Value("add")));
    ASSERT_EQ(allPropertyModificationOperations().size(), 3u);
    EXPECT_EQ(localizationKey(Op::multiply), "editor.enum.property_modification_op.multiply");
    EXPECT_FALSE(description(Op::replace).empty());
}

TEST(PropertyModification, OlderFormatFrames) {
    using Map = std::unordered_map<KeyframeChannel, std::vector<Keyframe<float>>>;
    // The 9 is there beforehand to show that frames are appended and the vector isn't cleared.
    std::vector<int64_t> frames{9};
    EXPECT_FALSE(addLocalKeyframeFramesIfChannelExists<float>(KeyframeChannel::channel("op"), std::nullopt, frames));
    Map m;
    m[KeyframeChannel::channel("op")] = {{5, EasingCurve::linear(), 0}, {2, EasingCurve::hold(), 1}};
    // A channel with an empty list still counts as existing: the call returns true and adds
    // nothing.
    m[KeyframeChannel::channel("e")] = {};
    EXPECT_FALSE(addLocalKeyframeFramesIfChannelExists<float>(KeyframeChannel::channel("x"), m, frames));
    EXPECT_TRUE(addLocalKeyframeFramesIfChannelExists<float>(KeyframeChannel::channel("op"), m, frames));
    EXPECT_TRUE(addLocalKeyframeFramesIfChannelExists<float>(KeyframeChannel::channel("e"), m, frames));
    // Frames arrive in stored order, 5 before 2, so a caller that needs them sorted must sort
    // them.
    EXPECT_EQ(frames, (std::vector<int64_t>{9, 5, 2}));
}

}  // namespace
}  // namespace pemlark::property_modification_test
