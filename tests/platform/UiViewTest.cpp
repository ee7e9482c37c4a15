/*
 * Checks a view tree from the outside: geometry and point conversion, hit testing, moves between
 * parents, touch delivery and drawing. Most tests hang plain views below a window, change a frame,
 * transform, bounds origin or flag, and compare points or pixels worked out by hand. The window is
 * the root of the tree, so a null view in a conversion stands for window coordinates. Small local
 * subclasses override the virtual methods for hit shape, touches and drawing, to show that the
 * tree calls them.
 */
#include "platform/graphics/BitmapContext.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace pemlark::ui {
namespace {

using graphics::AffineTransform;
using graphics::Point;
using graphics::Rect;

// The last two numbers are zero, so the matrix carries no shift of its own and a view turned by it
// stays on its centre.
AffineTransform rotation(double a) { return {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0}; }

// A tolerance is needed because cos(pi / 2) in doubles is about 6e-17 and not zero, so turned
// points miss their exact values by a hair.
void expectNear(Point a, Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

// The window is 200 × 100 points. The scale sets pixels per point: 2 by default, 1 in the snapshot
// test so that one pixel is one point.
std::shared_ptr<Window> makeWindow(double scale = 2) { return std::make_shared<Window>(graphics::Size{200, 100}, scale); }

TEST(UiView, FrameBoundsAndTransformAboutTheCentre) {
    // The centre is the origin plus half the size: 10 + 40 / 2 = 30 and 20 + 20 / 2 = 30.
    auto view = std::make_shared<View>(Rect{{10, 20}, {40, 20}});
    EXPECT_EQ(view->bounds(), (Rect{{0, 0}, {40, 20}}));
    EXPECT_EQ(view->center(), (Point{30, 30}));
    view->setTransform(rotation(std::numbers::pi / 2));
    // After a quarter turn about (30, 30) the half sizes swap to 10 and 20, so the box runs from
    // 20 to 40 across and from 10 to 50 down.
    const Rect f = view->frame();  // the bounding box of the turned bounds
    EXPECT_NEAR(f.origin.x, 20, 1e-9);
    EXPECT_NEAR(f.origin.y, 10, 1e-9);
    EXPECT_NEAR(f.size.width, 20, 1e-9);
    EXPECT_NEAR(f.size.height, 40, 1e-9);
    EXPECT_EQ(view->center(), (Point{30, 30})) << "the transform turns about the centre";
    // The turn is undone first, so that the conversion below shows the effect of the bounds origin
    // alone.
    view->setTransform(AffineTransform::identity);
    auto window = makeWindow();
    window->addSubview(view);
    view->setBounds({{5, 5}, {40, 20}});  // the origin scrolls the content
    // The content point (5, 5) is now the top left corner of the bounds, and that corner sits at
    // the frame's origin (10, 20).
    expectNear(view->convertToView(Point{5, 5}, nullptr), {10, 20});
}

TEST(UiView, ConversionsThroughScaledTurnedAndScrolledAncestors) {
    auto window = makeWindow();
    auto outer = std::make_shared<View>(Rect{{50, 0}, {100, 100}});
    auto inner = std::make_shared<View>(Rect{{10, 10}, {20, 20}});
    window->addSubview(outer);
    outer->addSubview(inner);
    outer->setTransform({2, 0, 0, 2, 0, 0});
    // outer's centre (100, 50) stays; its point (50, 50) is there.
    expectNear(outer->convertToView(Point{50, 50}, nullptr), {100, 50});
    // Doubling about the centre: (0 - 50) * 2 + 100 = 0 across and (0 - 50) * 2 + 50 = -50 down.
    expectNear(outer->convertToView(Point{0, 0}, nullptr), {0, -50});
    // The way from a view to its superview uses the inner view's own placement only. The outer
    // view's scale plays no part until the point leaves the outer view.
    expectNear(inner->convertToView(Point{0, 0}, outer.get()), {10, 10});
    outer->setTransform(rotation(std::numbers::pi / 2));
    const Point p{3, 4};
    const Point inWindow = inner->convertToView(p, nullptr);
    expectNear(inner->convertFromView(inWindow, nullptr), p);
    // Converting from a view to itself must change nothing, so both sides are the same point in
    // the outer view.
    expectNear(outer->convertFromView(inner->convertToView(p, outer.get()), outer.get()), inner->convertToView(p, outer.get()));
    // Asking the window to convert from the inner view is the same path as asking the inner view
    // to convert to the window.
    expectNear(window->convertFromView(p, inner.get()), inWindow);
    // The size stays as it was and only the origin moves, so the outer view keeps its place while
    // its content slides 10 points to the left.
    outer->setBounds({{10, 0}, {100, 100}});
    outer->setTransform(AffineTransform::identity);
    // Across, 50 + 10 - 10 = 50: the outer frame's origin plus the inner one's, less the scrolled
    // origin. Down, 0 + 10 - 0 = 10.
    expectNear(inner->convertToView(Point{0, 0}, nullptr), {50, 10});  // the scrolled origin moves the subviews
}

TEST(UiView, HitTestTakesTheFrontmostVisibleInteractiveView) {
    auto window = makeWindow();
    auto back = std::make_shared<View>(Rect{{0, 0}, {100, 100}});
    auto front = std::make_shared<View>(Rect{{50, 50}, {100, 50}});
    auto child = std::make_shared<View>(Rect{{0, 0}, {10, 10}});
    window->addSubview(back);
    window->addSubview(front);
    front->addSubview(child);
    // The child covers 50 to 60 in window coordinates both ways, in front of its parent, which in
    // turn lies over the back view.
    EXPECT_EQ(window->hitTest({55, 55}), child);
    EXPECT_EQ(window->hitTest({70, 60}), front);
    EXPECT_EQ(window->hitTest({10, 10}), back);
    // The front view ends at x = 150 and the back one at 100, so the window itself is what is left
    // at 190. Outside the window's 200 points there is no view at all.
    EXPECT_EQ(window->hitTest({190, 10}), window);
    EXPECT_EQ(window->hitTest({300, 10}), nullptr);
    front->setHidden(true);
    // Hiding the front view takes its child out of the test as well, although the child's own flag
    // is untouched.
    EXPECT_EQ(window->hitTest({55, 55}), back);
    front->setHidden(false);
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(window->hitTest({55, 55}), back) << "a non-interactive view hides its subviews from touches";
    front->setUserInteractionEnabled(true);
    // Order among siblings decides here: the back view also covers (55, 55), so once it is in
    // front the child below the other sibling can't be reached.
    window->sendSubviewToBack(*front);
    EXPECT_EQ(window->hitTest({55, 55}), back);
    window->bringSubviewToFront(*front);
    EXPECT_EQ(window->hitTest({55, 55}), child);

    // An overridden test: a round view.
    struct Round final : View {
        using View::View;
        // The point arrives in the view's own coordinates: a circle of radius 25 about the middle
        // of the 50 × 50 bounds.
        bool pointInside(Point p, const Event*) const override { return std::hypot(p.x - 25, p.y - 25) <= 25; }
    };
    auto round = std::make_shared<Round>(Rect{{0, 0}, {50, 50}});
    window->addSubview(round);
    EXPECT_EQ(window->hitTest({25, 25}), round);
    // The corner point is hypot(23, 23), about 32.5, from the middle, so the round view declines
    // it and the search goes on to the sibling behind.
    EXPECT_EQ(window->hitTest({2, 2}), back);
}

TEST(UiView, TreeMovesAndWindowMembership) {
    auto window = makeWindow(3);
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    // Outside a window there is no screen to inherit from, and the factor is 1.
    EXPECT_EQ(a->contentScaleFactor(), 1);
    window->addSubview(a);
    a->addSubview(b);
    EXPECT_EQ(b->window(), window);
    EXPECT_EQ(b->contentScaleFactor(), 3) << "inherited from the screen";
    // A factor set on the view itself wins over the screen's 3.
    b->setContentScaleFactor(2);
    b->setContentScaleFactor(-1);  // ignored
    EXPECT_EQ(b->contentScaleFactor(), 2);
    EXPECT_TRUE(b->isDescendant(*window));
    // Adding a view that already has a superview takes it out of the old one first, so it is in
    // one list of subviews at a time.
    window->addSubview(b);  // moves
    EXPECT_TRUE(a->subviews().empty());
    ASSERT_EQ(window->subviews().size(), 2u);
    EXPECT_EQ(window->subviews().back(), b);
    // Inserting a view again below the same superview reorders it. Index 0 is the back and the end
    // of the list is the front.
    window->insertSubview(b, 0);
    EXPECT_EQ(window->subviews().front(), b);
    b->removeFromSuperview();
    EXPECT_EQ(b->window(), nullptr);
    EXPECT_EQ(b->superview(), nullptr);
}

// Records the touches a view gets that no recogniser took.
struct RecordingView final : View {
    using View::View;
    // The phase letter and the identifier of the touch, in order of arrival.
    std::vector<std::pair<char, uint64_t>> events;
    void touchesBegan(const TouchSet& t, const TouchEvent&) override { record('b', t); }
    void touchesMoved(const TouchSet& t, const TouchEvent&) override { record('m', t); }
    void touchesEnded(const TouchSet& t, const TouchEvent&) override { record('e', t); }
    void touchesCancelled(const TouchSet& t, const TouchEvent&) override { record('c', t); }
    // A set with two touches gives two entries. The overrides don't call the base class, so what
    // is recorded here isn't passed further up.
    void record(char c, const TouchSet& t) {
        for (const auto& touch : t) events.emplace_back(c, touch->identifier());
    }
};

TEST(UiView, TouchesReachTheViewTheyBeganOnAndItsSuperviews) {
    auto window = makeWindow();
    auto parent = std::make_shared<RecordingView>(Rect{{0, 0}, {100, 100}});
    // A plain view that doesn't handle touches: what begins on it travels up to the recording
    // parent.
    auto child = std::make_shared<View>(Rect{{10, 10}, {20, 20}});
    window->addSubview(parent);
    parent->addSubview(child);
    test::sendTouch(*window, 1, TouchPhase::began, {15, 15}, 1);
    // The point (150, 15) is outside the child and the parent too. The view found when the touch
    // began keeps the touch until it ends.
    test::sendTouch(*window, 1, TouchPhase::moved, {150, 15}, 1.1);  // leaves the view: still its touch
    // A move to the same place at the same time is still delivered, hence the second 'm' in the
    // expected list.
    test::sendTouch(*window, 1, TouchPhase::moved, {150, 15}, 1.1);
    test::sendTouch(*window, 2, TouchPhase::moved, {15, 15}, 1.2);  // never began: ignored
    test::sendTouch(*window, 1, TouchPhase::ended, {150, 15}, 1.3);
    test::sendTouch(*window, 1, TouchPhase::ended, {150, 15}, 1.4);  // lifted already
    const std::vector<std::pair<char, uint64_t>> expected{{'b', 1}, {'m', 1}, {'m', 1}, {'e', 1}};
    EXPECT_EQ(parent->events, expected);
    // An ended touch leaves the window's list, which is also why the second lift finds nothing to
    // end.
    EXPECT_TRUE(window->activeTouches().empty());
}

TEST(UiView, TouchLocationsInViewsAndPixelRounding) {
    auto window = makeWindow(2);
    auto view = std::make_shared<View>(Rect{{20, 10}, {100, 50}});
    view->setTransform({2, 0, 0, 2, 0, 0});
    window->addSubview(view);
    test::sendTouch(*window, 7, TouchPhase::began, {70.3, 35.1}, 1);
    // Read while the finger is still down, since ended touches leave the list.
    const TouchSet touches = window->activeTouches();
    ASSERT_EQ(touches.size(), 1u);
    const Touch& t = *touches[0];
    EXPECT_EQ(t.view(), view);
    expectNear(t.preciseLocation(nullptr), {70.3, 35.1});
    // In pixels the point is (140.6, 70.2), which rounds to (141, 70) and gives (70.5, 35) in
    // points.
    expectNear(t.location(nullptr), {70.5, 35.0});  // rounded to the 2× screen's pixels
    // The view doubles about its centre (70, 35), so 0.3 / 2 + 50 = 50.15 and 0.1 / 2 + 25 =
    // 25.05.
    expectNear(t.preciseLocation(view.get()), {50.15, 25.05});
}

TEST(UiView, SnapshotDrawsBackgroundsClipsAlphaAndCustomDrawing) {
    auto window = makeWindow(1);
    window->setBackgroundColor(graphics::Color{0, 0, 0, 1});
    auto clip = std::make_shared<View>(Rect{{0, 0}, {50, 50}});
    clip->setClipsToBounds(true);
    auto big = std::make_shared<View>(Rect{{0, 0}, {100, 100}});
    big->setBackgroundColor(graphics::Color{1, 0, 0, 1});
    window->addSubview(clip);
    // The red view is 100 points wide in a 50 point parent, so the pixel at x = 60 tells whether
    // the parent cuts it off.
    clip->addSubview(big);
    auto faint = std::make_shared<View>(Rect{{150, 0}, {50, 50}});
    faint->setBackgroundColor(graphics::Color{1, 1, 1, 1});
    // White at half alpha over the black window gives 127.5 a channel, so the check below allows
    // either rounding.
    faint->setAlpha(0.5);
    window->addSubview(faint);
    struct Drawn final : View {
        using View::View;
        // Paints in the view's own coordinates: the view sits at (100, 80), so the blue square
        // covers 100 to 110 and 80 to 90 in the window.
        void draw(graphics::BitmapContext& c) override {
            c.setFillColor({0, 0, 1, 1});
            const Rect r[] = {{{0, 0}, {10, 10}}};
            c.fill(r);
        }
    };
    auto drawn = std::make_shared<Drawn>(Rect{{100, 80}, {20, 20}});
    window->addSubview(drawn);
    auto hidden = std::make_shared<View>(Rect{{0, 60}, {40, 40}});
    hidden->setBackgroundColor(graphics::Color{0, 1, 0, 1});
    hidden->setHidden(true);
    window->addSubview(hidden);

    const image::Image image = window->snapshot();
    ASSERT_EQ(image.width, 200);
    ASSERT_EQ(image.height, 100);
    // Assumes four bytes a pixel and rows without padding. The lambda reads the image by
    // reference, so the image must outlive it.
    const auto px = [&](int x, int y) {
        const std::byte* p = image.pixels.data() + (y * image.width + x) * 4;
        return std::array<int, 4>{int(p[0]), int(p[1]), int(p[2]), int(p[3])};  // b g r a
    };
    EXPECT_EQ(px(10, 10), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(px(60, 10), (std::array<int, 4>{0, 0, 0, 255})) << "clipped to the superview";
    const auto f = px(170, 20);
    EXPECT_NEAR(f[0], 128, 1);
    EXPECT_NEAR(f[2], 128, 1);
    EXPECT_EQ(px(105, 85), (std::array<int, 4>{255, 0, 0, 255}));
    // Inside the drawing view but beyond its square. The view has no background colour, so the
    // black window shows through.
    EXPECT_EQ(px(115, 95), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(px(10, 70), (std::array<int, 4>{0, 0, 0, 255})) << "hidden";

    auto png = window->snapshotPNG();
    ASSERT_TRUE(png.ok());
    auto decoded = image::decodePNG(*png);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->width, 200);
    // The buffers are compared whole, so the decoder must hand back the same channel order as the
    // snapshot.
    EXPECT_EQ(decoded->pixels, image.pixels);
}

}  // namespace
}  // namespace pemlark::ui
