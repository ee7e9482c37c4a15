// The onion-skin settings: opacities and out-of-pegs offsets by signed offset, and the copy
// counts read from files.
#include "engine/core/OnionSkin.hpp"
#include "platform/json/Json.hpp"

#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace pemlark::test {
namespace {

TEST(OnionSkin, OpacityBySignedOffset) {
    OnionSkin s;
    s.beforeOpacities = {0.9f, 0.8f};
    s.afterOpacities = {0.4f, 0.3f, 0.2f, 0.1f, 0.05f, 0.01f, 0.02f};  // a list of any length is used whole
    struct Case {
        int64_t offset;
        float opacity;
    };
    // Offset -1 reads index 0 of the before list and offset 7 reads index 6 of the after list,
    // 0.02. Offset 0 gives 1 whatever the lists hold, and offsets past a list give 0. The smallest
    // int64_t has no positive counterpart, so an offset can't be turned into an index by plain
    // negation.
    const Case cases[] = {{0, 1},    {-1, 0.9f}, {-2, 0.8f}, {-3, 0},  {1, 0.4f},
                          {7, 0.02f}, {8, 0},     {std::numeric_limits<int64_t>::min(), 0},
                          {std::numeric_limits<int64_t>::max(), 0}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(s.getOpacity(c.offset), c.opacity) << c.offset;

    const OnionSkin d;
    EXPECT_NEAR(d.getOpacity(-1), 0.583f, 1e-3);
    EXPECT_NEAR(d.getOpacity(5), 0.117f, 1e-3);
    EXPECT_EQ(d.getOpacity(6), 0);

    // Writes to offset 0 or past the five entries of a side are dropped without growing the lists.
    OnionSkin set;
    set.setOpacity(-2, 1.5f);  // stored unclamped
    set.setOpacity(0, 0.1f);
    set.setOpacity(6, 0.1f);
    set.setOpacity(std::numeric_limits<int64_t>::min(), 0.1f);
    EXPECT_FLOAT_EQ(set.beforeOpacities[1], 1.5f);
    EXPECT_EQ(set.getOpacity(0), 1);
    EXPECT_EQ(set.afterOpacities, d.afterOpacities);
    EXPECT_EQ(set.beforeOpacities.size(), 5u);
}

TEST(OnionSkin, OutOfPegTransforms) {
    const AffineTransform t{1, 0, 0, 1, 5, -3};
    OnionSkin s;
    // Setting a transform also switches the feature on. Offset -2 lands in slot 1 of the before
    // list, so the stored "bP" array has null in the other four places.
    s.setOutOfPegTransform(-2, t);
    EXPECT_TRUE(s.outOfPegsEnabled);
    EXPECT_EQ(s.getOutOfPegTransform(-2), t);
    EXPECT_FALSE(s.getOutOfPegTransform(2));
    EXPECT_TRUE(s.hasActiveOutOfPegTransforms());
    const json::Value doc = s.toJson();
    EXPECT_EQ(doc.find("pE")->dump(), "true");
    EXPECT_EQ(doc.find("bP")->dump(), "[null,[1.0,0.0,0.0,1.0,5.0,-3.0],null,null,null]");

    s.outOfPegsEnabled = false;
    EXPECT_FALSE(s.getOutOfPegTransform(-2));
    EXPECT_FALSE(s.hasActiveOutOfPegTransforms());
    EXPECT_EQ(s.beforeOutOfPegTransforms[1], t) << "turning the offsets off keeps them";

    // Offset 9 has no slot. An empty transform there leaves the object equal to a fresh one, while
    // a real one still turns the feature on although nothing is stored, so the enabled flag alone
    // doesn't mean a transform is active.
    OnionSkin far;
    far.setOutOfPegTransform(9, std::nullopt);
    EXPECT_EQ(far, OnionSkin{}) << "an empty transform beyond the lists changes nothing";
    far.setOutOfPegTransform(9, t);
    EXPECT_TRUE(far.outOfPegsEnabled);
    EXPECT_EQ(far.afterOutOfPegTransforms, OnionSkin{}.afterOutOfPegTransforms);
    EXPECT_FALSE(far.hasActiveOutOfPegTransforms());
    far.setOutOfPegTransform(0, t);
    EXPECT_FALSE(far.getOutOfPegTransform(0));
}

TEST(OnionSkin, LinkedSlidersCountForEqualityButAreNotStored) {
    OnionSkin linked;
    OnionSkin unlinked;
    unlinked.linkOpacitySliders = false;
    EXPECT_NE(linked, unlinked);
    EXPECT_FALSE(linked.toJson().contains("l"));
    // The flag is lost in the file and reads back as true, so two settings that differ in it
    // become equal after a round trip.
    EXPECT_EQ(*OnionSkin::fromJson(linked.toJson()), *OnionSkin::fromJson(unlinked.toJson()));
    EXPECT_TRUE(OnionSkin::fromJson(unlinked.toJson())->linkOpacitySliders);
}

// Copy counts outside 0...max from a damaged or foreign file are clamped: the renderer sizes its
// slots by them.
TEST(OnionSkin, CopyCountsReadFromFilesAreClamped) {
    struct Case {
        int64_t stored;
        int64_t read;
    };
    const Case cases[] = {{-3, 0}, {0, 0}, {2, 2}, {5, 5}, {99, 5}, {std::numeric_limits<int64_t>::min(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The counts are put into the document after encoding, so the clamp under test is the one
        // in fromJson(): 99 becomes 5 and -3 becomes 0.
        json::Value doc = OnionSkin{}.toJson();
        doc.set("b", json::Value(c.stored));
        doc.set("a", json::Value(c.stored));
        const auto s = OnionSkin::fromJson(doc);
        ASSERT_TRUE(s) << s.error().message;
        EXPECT_EQ(s->before, c.read);
        EXPECT_EQ(s->after, c.read);
    }
}

}  // namespace
}  // namespace pemlark::test
