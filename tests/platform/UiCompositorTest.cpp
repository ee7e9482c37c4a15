// The window's compositor: after random changes of content, style, geometry, order and
// visibility, the pixels it composed over the damage equal a full redraw of the tree, the damage
// stays within the old and new boxes of what changed, and a turn without changes composes
// nothing. Then the pieces one by one: GPU pictures copied in, masks, shadows, gradients,
// contents, damage of a partial redraw.
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/window/Window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace pemlark::ui {
namespace {

using graphics::Point;
using graphics::Rect;

// A view that draws dots; each can change alone (its own rectangle redrawn) or all together.
class DotsView final : public View {
public:
    // The centre and radius are in the view's own coordinates.
    struct Dot {
        Point at;
        double radius;
        graphics::Color color;
    };
    using View::View;
    // Changing a dot does not redraw anything by itself: the caller follows with
    // setNeedsDisplay(), giving dotRect() for one dot or nothing for the whole view.
    std::vector<Dot> dots;

    // Draws all the dots in order whichever part is being redrawn, so translucent dots that
    // overlap the changed one are blended again in the same order.
    void draw(graphics::BitmapContext& c) override {
        for (const Dot& d : dots) {
            graphics::Path p;
            p.addEllipse({{d.at.x - d.radius, d.at.y - d.radius}, {2 * d.radius, 2 * d.radius}});
            c.setFillColor(d.color);
            // Starts a new path, so that the dots before are not filled again in this one's
            // colour.
            c.beginPath();
            c.addPath(p);
            c.fillPath(graphics::FillRule::winding);
        }
    }
    // One point wider than the dot on every side, for its smoothed edge: radius 5 at (60, 60)
    // gives 54 to 66 both ways. The index must be that of an existing dot.
    [[nodiscard]] Rect dotRect(size_t i) const {
        const Dot& d = dots[i];
        return {{d.at.x - d.radius - 1, d.at.y - d.radius - 1}, {2 * d.radius + 2, 2 * d.radius + 2}};
    }
};

// Largest difference of any channel of any pixel; -1 for images of different sizes.
int maxDifference(const image::Image& a, const image::Image& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return -1;
    int worst = 0;
    // The bytes become int before the subtraction, so a darker pixel gives a negative number and
    // does not wrap.
    for (size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

// Text for a failed comparison: the first channel, row by row, that is off by more than 1, the
// tolerance the comparisons use. Both images must have the same size, since a's width and height
// index both.
std::string firstDifference(const image::Image& a, const image::Image& b) {
    for (int64_t y = 0; y < a.height; ++y)
        for (int64_t x = 0; x < a.width; ++x)
            for (int k = 0; k < 4; ++k) {
                const size_t i = size_t((y * a.width + x) * 4 + k);
                if (std::abs(int(a.pixels[i]) - int(b.pixels[i])) > 1)
                    return "at (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(k) +
                           ": " + std::to_string(int(a.pixels[i])) + " composed, " + std::to_string(int(b.pixels[i])) +
                           " redrawn";
            }
    return "none";
}

// A box in window pixels that grows over what is added to it. It starts inside out, so the first
// rectangle sets all four sides, adding an empty box changes nothing, and an empty box contains no
// finite rectangle.
struct Box {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    void add(const Rect& r) {
        x0 = std::min(x0, r.minX());
        y0 = std::min(y0, r.minY());
        x1 = std::max(x1, r.maxX());
        y1 = std::max(y1, r.maxY());
    }
    void add(const Box& b) {
        x0 = std::min(x0, b.x0);
        y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1);
        y1 = std::max(y1, b.y1);
    }
    // The margin is in pixels and loosens all four sides, since damage is rounded outwards to
    // whole pixels.
    [[nodiscard]] bool contains(const DamageRect& r, double margin) const {
        return r.x0 >= x0 - margin && r.y0 >= y0 - margin && r.x1 <= x1 + margin && r.y1 <= y1 + margin;
    }
};

// Where a view's tree can show on the window's pixels: every view's bounds (a shadow's reach
// and its offset in), as a box; computed from the geometry alone.
Box treeBox(const View& v, double scale) {
    Box box;
    const Layer& l = v.layer();
    Rect b = v.bounds();
    // The offset's length is added on every side whatever its direction, so the reach can be too
    // large but not too small for it. Radius 4 with offset (0, 8) gives 8 + 2 + 8 = 18 points.
    // Without opacity there is no shadow and no reach.
    const double reach = l.shadowOpacity() > 0 ? l.shadowRadius() * 2 + 2 + std::hypot(l.shadowOffset().width, l.shadowOffset().height) : 0;
    b = {{b.minX() - reach, b.minY() - reach}, {b.width() + 2 * reach, b.height() + 2 * reach}};
    // A null target means the window's coordinates. The rectangle is grown by the reach before
    // converting, so the view's transform and its ancestors' apply to the shadow too.
    const Rect r = v.convertToView(b, nullptr);
    box.add({{r.minX() * scale, r.minY() * scale}, {r.width() * scale, r.height() * scale}});
    // Subviews count even where a parent clips or hides them, which can only make the box larger.
    for (const auto& sub : v.subviews()) box.add(treeBox(*sub, scale));
    return box;
}

// Builds and changes random view trees; the parameter is the window's scale, in pixels per point.
class CompositorProperty : public ::testing::TestWithParam<double> {
protected:
    // The fixed seed repeats the same changes on every run with the same standard library, so a
    // failing step number can be reached again. One more or one fewer draw anywhere shifts all
    // that come after it.
    std::mt19937 random{20240617};
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); }
    // From 0 to n - 1; n must be at least 1, as the distribution needs a range that is not
    // reversed.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    bool chance(double p) { return uniform(0, 1) < p; }
    // Braces evaluate from left to right, so the draws keep a fixed order. Without translucent,
    // the && skips the extra draws.
    graphics::Color randomColor(bool translucent) {
        return {uniform(0, 1), uniform(0, 1), uniform(0, 1), translucent && chance(0.4) ? uniform(0.2, 0.9) : 1.0};
    }

    // Makes a view that is not yet in the tree; the caller adds it. Only the size of within is
    // used.
    std::shared_ptr<View> makeView(const Rect& within) {
        const double w = uniform(8, within.width() * 0.8), h = uniform(8, within.height() * 0.8);
        // The view may hang over each side by up to 10 points: in a parent 160 wide, one 40 wide
        // starts between -10 and 130. Clipping and pixels off the parent are reached that way.
        const Rect frame{{uniform(-10, within.width() - w + 10), uniform(-10, within.height() - h + 10)}, {w, h}};
        std::shared_ptr<View> v;
        if (chance(0.35)) {
            auto dots = std::make_shared<DotsView>(frame);
            for (int i = 0; i < 4; ++i)
                dots->dots.push_back({{uniform(0, w), uniform(0, h)}, uniform(1.5, 6), randomColor(true)});
            v = dots;
        } else {
            v = std::make_shared<View>(frame);
        }
        // One view in five gets no background here, so what lies under it shows through and must
        // be composed correctly too.
        if (chance(0.8)) v->setBackgroundColor(graphics::Color{randomColor(true)});
        restyle(*v);
        return v;
    }

    // Changes one group of style properties, both when a view is made and as a step of the test. A
    // draw may change nothing that shows, such as a new radius for a shadow without opacity. The
    // number drawn must cover the cases below.
    void restyle(View& v) {
        Layer& l = v.layer();
        switch (below(7)) {
        case 0: v.setBackgroundColor(graphics::Color{randomColor(true)}); break;
        case 1: l.setCornerRadius(chance(0.5) ? uniform(0, 12) : 0); break;
        case 2:
            // Half of the draws switch the border off, so its removal has to be repaired as well
            // as its appearance.
            l.setBorderWidth(chance(0.5) ? uniform(0.5, 3) : 0);
            l.setBorderColor(randomColor(true));
            break;
        case 3:
            l.setShadowOpacity(chance(0.5) ? uniform(0.2, 0.8) : 0);
            l.setShadowRadius(uniform(0, 6));
            l.setShadowOffset({uniform(-4, 4), uniform(-4, 4)});
            break;
        case 4: v.setAlpha(chance(0.7) ? 1 : uniform(0.3, 0.9)); break;
        case 5: v.setClipsToBounds(chance(0.5)); break;
        // Four bits, one for each corner: all sixteen combinations, none and all included.
        case 6: l.setMaskedCorners(uint8_t(below(16))); break;
        }
    }

    // Walks the tree with a stack and puts the root first, which lets the caller leave it out by
    // starting at index 1. The list shares ownership, so a view removed from the tree lives until
    // the list goes.
    std::vector<std::shared_ptr<View>> allViews(const std::shared_ptr<View>& root) {
        std::vector<std::shared_ptr<View>> out;
        std::vector<std::shared_ptr<View>> stack{root};
        while (!stack.empty()) {
            auto v = stack.back();
            stack.pop_back();
            out.push_back(v);
            for (const auto& s : v->subviews()) stack.push_back(s);
        }
        return out;
    }
};

// Grows a random tree, then makes 220 random changes. For each one it takes the box of the chosen
// view before and after, lets the window compose its damage, and compares the result with a redraw
// of everything. A change the damage misses shows as a stale pixel; damage that is too wide falls
// outside the box.
TEST_P(CompositorProperty, ComposedDamageEqualsAFullRedrawAndStaysWithinTheChangedBoxes) {
    const double scale = GetParam();
    auto window = std::make_shared<Window>(graphics::Size{160, 120}, scale);
    window->setBackgroundColor(graphics::Color{graphics::Color{0.1, 0.1, 0.12, 1}});
    std::vector<std::shared_ptr<View>> containers{window};
    for (int i = 0; i < 22; ++i) {
        const auto& parent = containers[size_t(below(int(containers.size())))];
        auto v = makeView(parent->bounds());
        parent->addSubview(v);
        // About half of the views can become parents in turn, so transforms, clips and opacity
        // nest several levels deep.
        if (chance(0.5)) containers.push_back(v);
    }
    // Sublayers of their own kinds and a mask.
    auto shape = std::make_shared<ShapeLayer>();
    shape->setFrame({{10, 10}, {60, 40}});
    graphics::Path star;
    star.moveTo({30, 2});
    star.addLineTo({50, 38});
    star.addLineTo({4, 14});
    star.addLineTo({56, 14});
    star.addLineTo({10, 38});
    star.closeSubpath();
    shape->setPath(star);
    // The star's outline crosses itself, and under this rule its middle stays unfilled, so the
    // layers beneath must show through the hole.
    shape->setFillRule(graphics::FillRule::evenOdd);
    shape->setFillColor(graphics::Color{0.9, 0.7, 0.1, 1});
    shape->setStrokeColor(graphics::Color{0.1, 0.1, 0.9, 1});
    shape->setLineWidth(1.5);
    window->layer().addSublayer(shape);
    auto gradient = std::make_shared<GradientLayer>();
    gradient->setFrame({{90, 60}, {50, 40}});
    // The middle stop is half transparent, so the pixels under the gradient matter as well.
    gradient->setColors({{1, 0, 0, 1}, {0, 0, 1, 0.5}, {0, 1, 0, 1}});
    gradient->setType(GradientLayer::Type::conic);
    // Start and end points are shares of the layer's size: the centre, and the middle of the right
    // edge.
    gradient->setStartPoint({0.5, 0.5});
    gradient->setEndPoint({1, 0.5});
    window->layer().addSublayer(gradient);
    auto masked = std::make_shared<View>(Rect{{40, 50}, {60, 50}});
    masked->setBackgroundColor(graphics::Color{graphics::Color{0.2, 0.8, 0.6, 1}});
    auto maskShape = std::make_shared<ShapeLayer>();
    maskShape->setFrame(masked->bounds());
    graphics::Path oval;
    oval.addEllipse({{5, 5}, {50, 40}});
    maskShape->setPath(oval);
    // The mask's frame is in the masked layer's own coordinates, hence the view's bounds and not
    // its frame.
    masked->layer().setMask(maskShape);
    window->addSubview(masked);

    // The reference: the same tree rendered from nothing, at the same scale and time, without the
    // window's earlier pixels.
    const auto fullRedraw = [&] { return Compositor::render(window->layer(), scale, mediaTime()); };
    window->update();
    // The first update composes the whole window, so it must match to the bit. Later steps are
    // allowed a difference of 1.
    ASSERT_EQ(maxDifference(window->compositor().image(), fullRedraw()), 0);
    EXPECT_TRUE(window->update().empty()) << "nothing changed: nothing composed";

    int composedSteps = 0;
    for (int step = 0; step < 220; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Listed anew for each step, because steps add and remove views.
        auto views = allViews(window);
        // Index 0 is the window, which is not to be changed or removed. There is always another
        // view to choose, since the masked one stays in the tree.
        auto v = views[size_t(1 + below(int(views.size()) - 1))];
        // Must be taken before the change: the old place has to be repaired too, and cannot be
        // computed afterwards.
        Box changed = treeBox(*v, scale);
        std::string what;
        switch (below(9)) {
        case 0:
            what = "style";
            restyle(*v);
            break;
        case 1: {
            what = "frame";
            const Rect f = v->frame();
            // The sides stay at 4 points or more, so repeated shrinking does not reach an empty or
            // negative size.
            v->setFrame({{f.minX() + uniform(-15, 15), f.minY() + uniform(-15, 15)},
                         {std::max(4.0, f.width() + uniform(-10, 10)), std::max(4.0, f.height() + uniform(-10, 10))}});
            break;
        }
        case 2: {
            what = "transform";
            // A turn by a and an even scale by k. In about a quarter of the draws a is 0 and k is
            // 1, which is the identity and takes an earlier transform off.
            const double a = chance(0.5) ? uniform(-0.6, 0.6) : 0, k = chance(0.5) ? uniform(0.6, 1.4) : 1;
            v->setTransform({k * std::cos(a), k * std::sin(a), -k * std::sin(a), k * std::cos(a), 0, 0});
            break;
        }
        case 3: {
            what = "order";
            // The view is below the window in the tree, so it has a superview here.
            auto parent = v->superview();
            if (chance(0.5)) parent->bringSubviewToFront(*v);
            else parent->sendSubviewToBack(*v);
            changed.add(treeBox(*parent, scale));  // siblings it passes are redrawn over it
            break;
        }
        case 4:
            what = "visibility";
            // Has no visible effect when an ancestor is hidden, which is one way a step composes
            // nothing.
            v->setHidden(!v->isHidden());
            break;
        case 5: {
            what = "content";
            if (auto dots = std::dynamic_pointer_cast<DotsView>(v)) {
                // Dots views in this tree are made by makeView() with four dots, so there is one
                // to pick.
                const size_t i = size_t(below(int(dots->dots.size())));
                dots->dots[i].color = randomColor(true);
                // Half of the time just the dot's rectangle is marked for redrawing, otherwise the
                // whole view. The pixels must come out the same either way.
                if (chance(0.5)) {
                    dots->setNeedsDisplay(dots->dotRect(i));
                    changed = Box{};
                    const Rect r = dots->convertToView(dots->dotRect(i), nullptr);
                    changed.add({{r.minX() * scale, r.minY() * scale}, {r.width() * scale, r.height() * scale}});
                } else {
                    dots->setNeedsDisplay();
                }
            } else {
                v->setBackgroundColor(graphics::Color{randomColor(true)});
            }
            break;
        }
        case 6: {
            what = "bounds origin";
            Rect b = v->bounds();
            // Moving the origin shifts the subviews as scrolling does, while the view's own frame
            // stays.
            b.origin = {uniform(-8, 8), uniform(-8, 8)};
            v->setBounds(b);
            break;
        }
        case 7: {
            what = "added";
            auto added = makeView(v->bounds());
            v->addSubview(added);
            changed = treeBox(*added, scale);
            break;
        }
        case 8:
            what = "removed";
            // Keeps the masked view in the tree, so that masks are tested to the last step and the
            // choice of a view above is never from an empty range.
            if (v.get() == masked.get()) break;
            v->removeFromSuperview();
            break;
        }
        // Adds the new place to the old one. A removed view has no superview, so its old box alone
        // counts; the pointer is still valid because v shares ownership.
        if (v->superview()) changed.add(treeBox(*v, scale));
        SCOPED_TRACE(what);
        // Read before both updates below, so that the count at the end covers the pair.
        const uint64_t before = window->compositor().statistics().compositions;
        const auto damage = window->update();
        if (!damage.empty()) ++composedSteps;
        const image::Image composed = window->compositor().image();
        const image::Image redrawn = fullRedraw();
        // One level in 255 is allowed, for rounding that can differ between a part composed over
        // its damage and a whole redraw.
        ASSERT_LE(maxDifference(composed, redrawn), 1) << firstDifference(composed, redrawn);
        for (const DamageRect& r : damage)
            EXPECT_TRUE(changed.contains(r, 3)) << "damage (" << r.x0 << ", " << r.y0 << ")–(" << r.x1 << ", " << r.y1
                                               << ") outside the changed box (" << changed.x0 << ", " << changed.y0
                                               << ")–(" << changed.x1 << ", " << changed.y1 << ")";
        // The first update must use up all the pending damage: anything left over would be
        // composed again on each turn.
        EXPECT_TRUE(window->update().empty()) << "a second turn composes nothing";
        EXPECT_LE(window->compositor().statistics().compositions, before + 1);
    }
    EXPECT_GT(composedSteps, 100);  // the others hid or changed what a hidden view shows
}

// The content moves within a panel that is moving too, so its path on the window combines both
// springs. Frame after frame, the composed pixels are checked against a full redraw.
TEST(Compositor, ASidePanelSlidingOutWhileItsContentSlidesUpLeavesNothingBehind) {
    dispatch::ManualClock clock;
    auto window = std::make_shared<Window>(graphics::Size{300, 200}, 1);
    window->setBackgroundColor(graphics::Color{graphics::Color{0.1, 0.1, 0.12, 1}});
    auto panel = std::make_shared<View>(Rect{{200, 76}, {100, 124}});
    panel->setBackgroundColor(graphics::Color{graphics::Color{0.3, 0.3, 0.3, 1}});
    auto container = std::make_shared<View>(Rect{{0, 0}, {100, 60}});
    auto title = std::make_shared<DotsView>(Rect{{10, 5}, {80, 20}});
    title->dots = {{{10, 10}, 6, {1, 1, 1, 1}}, {{40, 10}, 6, {1, 1, 1, 1}}};
    container->addSubview(title);
    panel->addSubview(container);
    window->addSubview(panel);
    // Added last and opaque, the bar lies over the content as it rises past the panel's top, so
    // damage there has to be composed in the right order.
    auto menu = std::make_shared<View>(Rect{{0, 0}, {300, 26}});
    menu->setBackgroundColor(graphics::Color{graphics::Color{0.2, 0.2, 0.22, 1}});
    window->addSubview(menu);
    window->update();
    // The panel's top is at 76, so the container ends at 76 - 90 = -14 in the window, well outside
    // the panel's own box.
    auto slideUp = Animator::make(0.3, 0.8, [&] { container->setFrame({{0, -90}, {100, 60}}); });
    // The window is 300 wide, so at x 300 the panel has left it entirely.
    auto slideOut = Animator::make(0.3, 0.8, [&] { panel->setFrame({{300, 76}, {100, 124}}); });
    slideUp->startAnimation();
    slideOut->startAnimation();
    // 40 frames of 16 ms are 640 ms, more than twice the duration, so the frames after the end are
    // checked as well.
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        // The time moves once for each frame. The update and the redraw then read the same media
        // time, without which they would show different positions.
        clock.advance(std::chrono::milliseconds(16));
        dispatch::drainMainQueue();
        window->update();
        const image::Image composed = window->compositor().image();
        const image::Image redrawn = Compositor::render(window->layer(), 1, mediaTime());
        ASSERT_LE(maxDifference(composed, redrawn), 1) << firstDifference(composed, redrawn);
    }
}

// Each fixture test runs at one and at two pixels per point, so points and pixels cannot be
// confused unnoticed.
INSTANTIATE_TEST_SUITE_P(Scales, CompositorProperty, ::testing::Values(1.0, 2.0));

// One pixel of an image, b g r a.
std::array<int, 4> pixelAt(const image::Image& image, int64_t x, int64_t y) {
    // Rows follow one another without padding, four bytes a pixel. The coordinates are not checked
    // and must lie inside the image.
    const std::byte* p = image.pixels.data() + (y * image.width + x) * 4;
    return {int(p[0]), int(p[1]), int(p[2]), int(p[3])};
}

TEST(Compositor, APartialRedrawDamagesOnlyItsRectangleAndDrawsOnlyThere) {
    auto window = std::make_shared<Window>(graphics::Size{100, 100}, 2);
    auto dots = std::make_shared<DotsView>(Rect{{10, 10}, {80, 80}});
    dots->dots = {{{20, 20}, 5, {1, 0, 0, 1}}, {{60, 60}, 5, {0, 1, 0, 1}}};
    window->addSubview(dots);
    // Uses up the damage of the first drawing, so that the next update reports the dot alone.
    window->update();
    // Of the two views just the dots view draws content, so one store is drawn.
    EXPECT_EQ(window->compositor().statistics().storesDrawn, 1u);
    dots->dots[1].color = {0, 0, 1, 1};
    dots->setNeedsDisplay(dots->dotRect(1));
    const auto damage = window->update();
    ASSERT_EQ(damage.size(), 1u);
    // The dot's rectangle (54–66 in the view, 64–76 in the window) at scale 2, a pixel around.
    EXPECT_GE(damage[0].x0, 126);
    EXPECT_LE(damage[0].x1, 154);
    EXPECT_GE(damage[0].y0, 126);
    EXPECT_LE(damage[0].y1, 154);
    const image::Image shot = window->compositor().image();
    // The dot at (60, 60) lies in a view at (10, 10), so its centre is (70, 70) in the window and
    // 140 in pixels. It is now blue.
    EXPECT_EQ(pixelAt(shot, 140, 140), (std::array<int, 4>{255, 0, 0, 255}));
    // The other dot, at 30 points or 60 pixels, keeps its red: the partial redraw did not erase
    // it.
    EXPECT_EQ(pixelAt(shot, 60, 60), (std::array<int, 4>{0, 0, 255, 255}));
}

// Two closed outlines with the same number of points, 10 and 100 wide, so that points can be
// blended pair by pair and the width tells the progress.
TEST(Compositor, ShapeLayerPathAnimatesOnTheClockAndEndsOnItsModelPath) {
    auto window = std::make_shared<Window>(graphics::Size{100, 40}, 1);
    auto shape = std::make_shared<ShapeLayer>();
    shape->setFrame({{0, 0}, {100, 40}});
    graphics::Path from, to;
    from.moveTo({0, 0});
    from.addLineTo({10, 0});
    from.addLineTo({10, 40});
    from.addLineTo({0, 40});
    from.closeSubpath();
    to.moveTo({0, 0});
    to.addLineTo({100, 0});
    to.addLineTo({100, 40});
    to.addLineTo({0, 40});
    to.closeSubpath();
    // The model has the final path from the start; the animation covers it while it applies.
    shape->setPath(to);
    shape->setFillColor(graphics::Color{1, 1, 1, 1});
    window->layer().addSublayer(shape);
    BasicAnimation a;
    a.fromPath = from;
    a.toPath = to;
    a.duration = 1;
    // The times are passed to render() directly, so no clock is needed and any moment can be drawn
    // in any order.
    a.beginTime = 100;
    shape->addAnimation(a, "path");
    const auto widthAt = [&](double time) {
        const image::Image image = Compositor::render(window->layer(), 1, time);
        int w = 0;
        // Counts the covered pixels of the middle row. The window has no background here, so alpha
        // comes from the shape alone.
        for (int64_t x = 0; x < image.width; ++x) w += pixelAt(image, x, 20)[3] > 127 ? 1 : 0;
        return w;
    };
    EXPECT_EQ(widthAt(100), 10);
    // Halfway from 10 to 100 is 55.
    EXPECT_EQ(widthAt(100.5), 55);
    EXPECT_EQ(widthAt(101), 100) << "ended: the model path";
    EXPECT_EQ(widthAt(99), 10) << "before it begins, the from value shows";
}

TEST(Compositor, ShapeLayerStrokeEndDrawsThatShareOfThePathsLength) {
    // An open line of 40 then 60 points along y = 10 and a circle stroked around a centre.
    auto window = std::make_shared<Window>(graphics::Size{100, 20}, 1);
    auto shape = std::make_shared<ShapeLayer>();
    shape->setFrame({{0, 0}, {100, 20}});
    graphics::Path line;
    line.moveTo({0, 10});
    line.addLineTo({40, 10});
    line.addLineTo({100, 10});
    shape->setPath(line);
    // Without a fill, the pixels counted come from the stroke alone.
    shape->setFillColor(std::nullopt);
    shape->setStrokeColor(graphics::Color{1, 1, 1, 1});
    // The stroke covers y 7 to 13, so the row of pixels sampled at y 10 lies fully inside it.
    shape->setLineWidth(6);
    window->layer().addSublayer(shape);
    const auto drawnWidth = [&] {
        const image::Image image = Compositor::render(window->layer(), 1, 0);
        int w = 0;
        for (int64_t x = 0; x < image.width; ++x) w += pixelAt(image, x, 10)[3] > 127 ? 1 : 0;
        return w;
    };
    EXPECT_DOUBLE_EQ(shape->strokeEnd(), 1) << "drawn fully by default";
    struct Row {
        double end, stored;
        int width;
    };
    // The share is of the whole length, not of each segment: 0.7 of 100 is the first 40 and then
    // 30 of the next 60, ending at x 70. The last two rows are out of range and are clamped.
    for (const Row& r : {Row{1, 1, 100}, Row{0.7, 0.7, 70}, Row{0.25, 0.25, 25}, Row{0, 0, 0}, Row{-2, 0, 0},
                         Row{3, 1, 100}}) {
        SCOPED_TRACE(r.end);
        shape->setStrokeEnd(r.end);
        EXPECT_DOUBLE_EQ(shape->strokeEnd(), r.stored) << "clamped to 0 to 1";
        EXPECT_EQ(drawnWidth(), r.width);
    }
    // Set to something other than 0 or 1 first, so that an ignored value can be told from one that
    // was clamped or reset.
    shape->setStrokeEnd(0.5);
    shape->setStrokeEnd(std::nan(""));
    EXPECT_DOUBLE_EQ(shape->strokeEnd(), 0.5) << "not a number is ignored";
    shape->setFillColor(graphics::Color{1, 1, 1, 1});
    shape->setStrokeEnd(0);
    EXPECT_EQ(drawnWidth(), 0) << "an open line fills nothing";

    // Closed curves: half of an ellipse's outline ends across from its start, the close counting.
    graphics::Path circle;
    // The circle is centred on (20, 20) and the half ends at its leftmost point, (0, 20). The half
    // point of tolerance is for measuring length along curves.
    circle.addEllipse({{0, 0}, {40, 40}});
    const graphics::Path half = ShapeLayer::trimmedPath(circle, 0.5);
    const std::optional<Point> end = half.currentPoint();
    ASSERT_TRUE(end);
    EXPECT_NEAR(end->x, 0, 0.5);
    EXPECT_NEAR(end->y, 20, 0.5);
    graphics::Path square;
    square.moveTo({0, 0});
    square.addLineTo({10, 0});
    square.addLineTo({10, 10});
    square.addLineTo({0, 10});
    square.closeSubpath();
    // The outline is 40 long with its closing side, so 0.875 is 35: three sides of 10, then 5 down
    // the last one from (0, 10) to (0, 5).
    const std::optional<Point> most = ShapeLayer::trimmedPath(square, 0.875).currentPoint();
    ASSERT_TRUE(most);
    EXPECT_NEAR(most->x, 0, 1e-9);
    EXPECT_NEAR(most->y, 5, 1e-9) << "halfway along the closing side";
    // The full share gives back the same path, its closing included, rather than an open outline
    // that ends at the start.
    EXPECT_EQ(ShapeLayer::trimmedPath(square, 1), square);
    EXPECT_TRUE(ShapeLayer::trimmedPath(square, 0).isEmpty());
}

TEST(Compositor, GradientsShapesContentsAndMasksDrawWhereTheySay) {
    auto window = std::make_shared<Window>(graphics::Size{120, 40}, 1);
    auto axial = std::make_shared<GradientLayer>();
    axial->setFrame({{0, 0}, {40, 40}});
    axial->setColors({{1, 0, 0, 1}, {0, 0, 1, 1}});
    // From the middle of the left edge to the middle of the right one, so the colour changes with
    // x alone.
    axial->setStartPoint({0, 0.5});
    axial->setEndPoint({1, 0.5});
    window->layer().addSublayer(axial);
    // Contents: a 2 × 1 image stretched over 40 × 40, nearest filter.
    image::Image two;
    two.width = 2;
    two.height = 1;
    // Bytes in the order b g r a: a green pixel, then a white one.
    two.pixels = {std::byte(0), std::byte(255), std::byte(0), std::byte(255), std::byte(255), std::byte(255),
                  std::byte(255), std::byte(255)};
    auto contents = std::make_shared<Layer>();
    contents->setFrame({{40, 0}, {40, 40}});
    contents->setContents(std::make_shared<const image::Image>(two));
    // Each of the two pixels becomes a block 20 wide with a hard edge at x 60 of the window.
    // Smooth filtering would blend green into white around it.
    contents->setMagnificationFilter(ContentsFilter::nearest);
    window->layer().addSublayer(contents);
    // A square masked by a circle.
    auto square = std::make_shared<Layer>();
    square->setFrame({{80, 0}, {40, 40}});
    square->setBackgroundColor(graphics::Color{1, 1, 0, 1});
    auto circle = std::make_shared<ShapeLayer>();
    // In the coordinates of the square it masks, so it starts at 0 and not at the square's x of
    // 80.
    circle->setFrame({{0, 0}, {40, 40}});
    graphics::Path p;
    p.addEllipse({{0, 0}, {40, 40}});
    circle->setPath(p);
    square->setMask(circle);
    window->layer().addSublayer(square);

    const image::Image shot = window->snapshot();
    // Pixel 1 has its centre at 1.5 of 40, a share of 0.0375, so red is about 245 and blue about
    // 10. Pixel 38 mirrors that, and the limits of 240 and 15 leave a little room.
    const auto left = pixelAt(shot, 1, 20), right = pixelAt(shot, 38, 20);
    EXPECT_GT(left[2], 240);
    EXPECT_LT(left[0], 15);
    EXPECT_GT(right[0], 240);
    EXPECT_LT(right[2], 15);
    EXPECT_EQ(pixelAt(shot, 45, 20), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(shot, 75, 20), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(shot, 100, 20), (std::array<int, 4>{0, 255, 255, 255})) << "inside the mask";
    // The centre of this pixel is about 26 from the circle's centre, past its radius of 20. The
    // window has no background, so alpha is 0.
    EXPECT_EQ(pixelAt(shot, 81, 1)[3], 0) << "outside the mask";
}

// The panel both clips its subviews to a rounded outline and casts a shadow, so the clip must cut
// the subview without cutting the shadow, which falls outside it.
TEST(Compositor, ShadowsFallOutsideAtTheirOffsetAndRoundedClipsCutSublayers) {
    auto window = std::make_shared<Window>(graphics::Size{100, 100}, 1);
    window->setBackgroundColor(graphics::Color{graphics::Color{1, 1, 1, 1}});
    auto panel = std::make_shared<View>(Rect{{30, 30}, {40, 40}});
    panel->setBackgroundColor(graphics::Color{graphics::Color{1, 1, 1, 1}});
    panel->layer().setShadowOpacity(1);
    panel->layer().setShadowRadius(4);
    // Moves the shadow down: the panel spans y 30 to 70, its shadow 38 to 78 before blurring. So y
    // 74 is well within it, while y 26 is 12 above its top edge, beyond the blur.
    panel->layer().setShadowOffset({0, 8});
    panel->layer().setCornerRadius(10);
    panel->setClipsToBounds(true);
    auto inner = std::make_shared<View>(Rect{{0, 0}, {40, 40}});
    inner->setBackgroundColor(graphics::Color{graphics::Color{0, 0, 1, 1}});
    panel->addSubview(inner);
    window->addSubview(panel);
    const image::Image shot = window->snapshot();
    EXPECT_LT(pixelAt(shot, 50, 74)[1], 200) << "the shadow below the panel";
    EXPECT_EQ(pixelAt(shot, 50, 26), (std::array<int, 4>{255, 255, 255, 255})) << "none above it";
    // Well inside the panel the blue subview covers it, untouched by the shadow.
    EXPECT_EQ(pixelAt(shot, 50, 50), (std::array<int, 4>{255, 0, 0, 255}));
    // The pixel's centre is about 12 from the corner's centre at (40, 40), outside the radius of
    // 10. The white window shows there; the blue subview would have no green at all.
    EXPECT_GT(pixelAt(shot, 31, 31)[1], 100) << "the corner cuts the subview";
}

}  // namespace
}  // namespace pemlark::ui
