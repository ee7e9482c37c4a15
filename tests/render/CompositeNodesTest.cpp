/*
 * Checks how a composite group is told apart from another and which part of the screen it reports
 * as possibly touched. Small test nodes report a set rectangle or none; the group unites these,
 * clips the union to the screen and falls back to the whole screen when a child gives none. Once
 * clip bounds are set on the group, they decide the answer and the children are no longer
 * consulted for it.
 */
#include "engine/render/CompositeNodes.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace pemlark {
namespace {

// A node that reports a fixed rectangle, or none.
struct BoundedNode final : RenderNodeOf<BoundedNode, RenderNodeType::line> {
    std::optional<IntRect> bounds;
    explicit BoundedNode(std::optional<IntRect> b) : bounds(b) {}
    [[nodiscard]] std::optional<IntRect> getSafeAABB(const IntRect&) const override { return bounds; }
};

TEST(CompositeGroupNode, IdsCountUpAndDecideEquality) {
    const CompositeGroupNode a, b;
    // The step of exactly 1 relies on a and b being built one after the other, with no other group
    // created in between.
    EXPECT_EQ(b.id, a.id + 1);
    EXPECT_FALSE(a == b);
    const CompositeGroupNode copy = a;
    EXPECT_TRUE(copy == a);
}

TEST(CompositeGroupNode, SafeBoundsOfTheChildren) {
    const IntRect screen{0, 0, 100, 80};
    struct Case { const char* label; std::vector<std::optional<IntRect>> children; IntRect expected; };
    // Rectangles are x, y, width, height: the union of two runs from (10, 10) to (60, 50), hence
    // 50 × 40.
    const Case cases[] = {
        {"no children: empty", {}, {0, 0, 0, 0}},
        {"one child", {IntRect{10, 10, 20, 5}}, {10, 10, 20, 5}},
        {"union of two", {IntRect{10, 10, 20, 5}, IntRect{50, 40, 10, 10}}, {10, 10, 50, 40}},
        {"an empty child changes nothing", {IntRect{10, 10, 20, 5}, IntRect{0, 0, 0, 0}}, {10, 10, 20, 5}},
        {"a child that cannot tell is the screen", {IntRect{10, 10, 20, 5}, std::nullopt}, screen},
        {"clipped to the screen", {IntRect{90, 70, 40, 40}}, {90, 70, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<AnyRenderNode> children;
        for (const auto& b : c.children) children.push_back(BoundedNode(b));
        const CompositeGroupNode group(std::move(children));
        const auto bounds = group.getSafeAABB(screen);
        ASSERT_TRUE(bounds);
        EXPECT_EQ(*bounds, c.expected);
    }
}

TEST(CompositeGroupNode, ClipBoundsGivenByTheProducerOverrideTheChildren) {
    const IntRect screen{0, 0, 1000, 80};
    struct Case { const char* label; Rect clip; IntRect expected; };
    const Case cases[] = {
        // Clip x −0.5…0 is pixels 250…500, clip y 0…0.5 (up) pixels 20…40; a pixel more all
        // round, the left edge on the tile edge at 128.
        {"into pixels, y down, a pixel wider, from a tile edge", Rect(-0.5f, 0, 0.5f, 0.5f), {128, 19, 373, 22}},
        {"fractions round outward", Rect(-0.5f, 0, 0.501f, 0.49f), {128, 19, 374, 22}},
        {"clipped to the screen", Rect(0.5f, -2, 3, 1.5f), {640, 59, 360, 21}},
        {"not finite: the screen", Rect(NAN, 0, 1, 1), screen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // This child cannot tell its bounds and would by itself give the screen, so a smaller
        // result shows that the clip decided.
        CompositeGroupNode group({BoundedNode(std::nullopt)});
        group.clipBounds = c.clip;
        EXPECT_EQ(group.getSafeAABB(screen), c.expected);
    }
}

}  // namespace
}  // namespace pemlark
