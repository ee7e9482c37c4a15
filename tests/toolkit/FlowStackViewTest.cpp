// The flow stack: rows placed one under the other with the stack's and their own gaps, a row
// wider than the list placed anyway with a console line, hidden views leaving and coming back
// under their identifiers, and removal.
#include "engine/toolkit/views/FlowStackView.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pemlark {
namespace {

// Each test gets a 300 × 400 window filled by an empty stack. Work that earlier tests left on the
// main queue runs first, so it cannot fall into this one.
class FlowStack : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(graphics::Size{300, 400}, 1);
        stack = FlowStackView::make({{0, 0}, {300, 400}});
        window->addSubview(stack);
        window->layoutIfNeeded();
    }
    // Adds without a refresh, so the row has no place yet. An empty width means the list's width,
    // an empty gap the stack's spacing.
    std::shared_ptr<ui::View> add(double height, std::optional<double> width = {}, std::optional<double> before = {}) {
        auto v = std::make_shared<ui::View>();
        stack->addArrangedSubview(v, height, width, before);
        return v;
    }
    // Reads the rectangles the list has laid out, in row order. The visible views are those of the
    // last refresh, so hiding or removing a view does not show here until the next one.
    std::vector<graphics::Rect> frames() {
        std::vector<graphics::Rect> out;
        for (const auto& a : stack->visibleArrangedViews())
            out.push_back(*stack->collectionView()->cellAttributesFrame(a.id));
        return out;
    }
    double contentHeight() { return stack->collectionView()->layoutState().contentSize.height; }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<FlowStackView> stack;
};

TEST_F(FlowStack, RowsStackWithTheStacksAndTheirOwnGaps) {
    struct Case {
        const char* label;
        std::optional<double> firstGap;
        std::vector<double> ys;
        double height;
    };
    // With a spacing of 10 the rows of 40, 50 and 60 start at 0, 40 + 10 = 50 and 50 + 50 + 10 =
    // 110, and end at 170. A first gap of 20 moves every row and the end down by 20.
    const Case cases[] = {
        {"the stack's spacing, none above the first", std::nullopt, {0, 50, 110}, 170},
        {"a gap of its own above the first", 20, {20, 70, 130}, 190},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The framework has already called this once; calling it again for each case gives a fresh
        // stack, or the second case would begin with the first one's three rows.
        SetUp();
        stack->spacing = 10;
        add(40, {}, c.firstGap);
        add(50, 120.0);
        add(60);
        stack->refresh(false);
        const auto f = frames();
        ASSERT_EQ(f.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(f[i].origin.y, c.ys[i]) << i;
        EXPECT_EQ(f[0], (graphics::Rect{{0, c.ys[0]}, {300, 40}})) << "the list's width";
        EXPECT_EQ(f[1].size.width, 120) << "its own width, left-aligned";
        EXPECT_EQ(contentHeight(), c.height);
    }
}

TEST_F(FlowStack, TheRowsHoldTheirViewsFillingTheCells) {
    auto a = add(40), b = add(50);
    stack->refresh(false);
    window->layoutIfNeeded();
    ASSERT_TRUE(a->superview() && b->superview());
    EXPECT_EQ(a->superview().get(), stack->collectionView()->cell(stack->arrangedViews()[0].id).get());
    // The frame is relative to the row's own cell, hence the origin at 0 although the row itself
    // lies at 40.
    EXPECT_EQ(b->frame(), (graphics::Rect{{0, 0}, {300, 50}}));
}

TEST_F(FlowStack, AWiderRowIsPlacedAnywayAndSaidSo) {
    add(40, 500.0);
    // Must exist before the refresh that writes the line it is to catch.
    const test::LoggedLines log;
    stack->refresh(false);
    const std::string out = log.text();
    EXPECT_EQ(frames().front().size.width, 500);
    EXPECT_NE(out.find("is larger ("), std::string::npos) << out;
    EXPECT_NE(out.find("than the layout width 300"), std::string::npos) << out;
}

TEST_F(FlowStack, HiddenViewsLeaveAndComeBackUnderTheSameIdentifier) {
    auto a = add(40), b = add(50), c = add(60);
    stack->refresh(false);
    // A copy taken while the view is shown, to compare with the identifier it has on its return.
    const GUID bId = stack->arrangedViews()[1].id;
    b->setHidden(true);
    EXPECT_EQ(frames().size(), 3u) << "nothing changes before a refresh";
    stack->refresh(false);
    ASSERT_EQ(frames().size(), 2u);
    EXPECT_FALSE(stack->collectionView()->cellAttributesFrame(bId));
    // No spacing is set here, so the third row closes up from 90 to 40, the place the hidden one
    // had.
    EXPECT_EQ(frames()[1].origin.y, 40);
    b->setHidden(false);
    stack->refresh(false);
    ASSERT_EQ(frames().size(), 3u);
    EXPECT_EQ(stack->visibleArrangedViews()[1].id, bId);
    EXPECT_EQ(*stack->collectionView()->cellAttributesFrame(bId), (graphics::Rect{{0, 40}, {300, 50}}));
    (void)a;
    (void)c;
}

TEST_F(FlowStack, RemovingForgetsOnlyAnAddedView) {
    auto a = add(40), b = add(50);
    stack->refresh(false);
    // Never added to the stack; asking to remove it must leave both rows alone.
    const ui::View stranger;
    stack->removeArrangedSubview(stranger);
    EXPECT_EQ(stack->arrangedViews().size(), 2u);
    stack->removeArrangedSubview(*a);
    ASSERT_EQ(stack->arrangedViews().size(), 1u);
    EXPECT_EQ(stack->arrangedViews()[0].view, b);
    // The list of arranged views shrinks at once, the laid-out rows only with the refresh.
    EXPECT_EQ(frames().size(), 2u) << "no refresh";
    stack->refresh(false);
    EXPECT_EQ(frames().size(), 1u);
}

TEST_F(FlowStack, AnAddCanRefreshAtOnceAndBounceIsTheListsSetting) {
    // The last argument asks for the refresh, so the row has a frame without a call to refresh().
    stack->addArrangedSubview(std::make_shared<ui::View>(), 30, std::nullopt, std::nullopt, true);
    EXPECT_EQ(frames().size(), 1u);
    stack->setAlwaysBounce(true);
    EXPECT_TRUE(stack->alwaysBounce());
    EXPECT_TRUE(stack->collectionView()->scrollView()->alwaysBounceVertical());
}

}  // namespace
}  // namespace pemlark
