/*
 * Tests of a MetalView whose delegates paint pixels on the CPU, so its pictures can be checked
 * byte by byte. The fixture pairs a 40 × 30 point window at scale 2 with a paused 20 × 10 view,
 * which each test puts into the window itself. A draw runs the delegate, which takes the current
 * drawable, fills its texture and presents or keeps it; the tests then read the presented image,
 * the window's snapshot or the compositor's picture and damage. Refreshes come from a manual
 * clock, so draw counts follow from the steps taken.
 */
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark::ui {
namespace {

// Fills each drawable with one colour and presents it at once (the GPU thread's part).
struct FillDelegate final : MetalViewDelegate {
    // The bytes run blue, green, red, alpha, so the default is opaque red; tests look at byte 2
    // for red and byte 1 for green.
    std::array<uint8_t, 4> bgra{0, 0, 255, 255};
    std::vector<graphics::Size> sizes;
    int draws = 0;
    bool present = true;
    // Holding a drawable here keeps it in use, which makes the view give out another texture at
    // the next draw.
    std::vector<std::shared_ptr<Drawable>> kept;

    void drawableSizeWillChange(MetalView&, graphics::Size size) override { sizes.push_back(size); }
    void draw(MetalView& view) override {
        ++draws;
        auto drawable = view.currentDrawable();
        ASSERT_NE(drawable, nullptr);
        EXPECT_EQ(view.currentDrawable(), drawable) << "the same drawable for the whole draw";
        const auto& texture = drawable->texture();
        std::vector<uint8_t> pixels(size_t(texture->width() * texture->height()), 0);
        std::vector<std::array<uint8_t, 4>> px(size_t(texture->width() * texture->height()), bgra);
        // Rows are packed without padding: a drawable 40 pixels wide has 160 bytes to a row.
        texture->replaceRegion(gpu::Region::make2D(0, 0, texture->width(), texture->height()), 0, px.data(),
                               size_t(texture->width()) * 4);
        if (present) drawable->present();
        else kept.push_back(drawable);
    }
};

class UiMetalView : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        window = std::make_shared<Window>(graphics::Size{40, 30}, 2);
        view = std::make_shared<MetalView>(graphics::Rect{{0, 0}, {20, 10}}, device);
        // The delegate is in place before a test adds the view, so it hears the first size change
        // too.
        view->setDelegate(delegate);
        view->setPaused(true);
    }
    // Each round moves the clock by a sixtieth of a second, rounded up to whole nanoseconds, and
    // runs what that put on the main queue.
    void refresh(int n = 1) {
        for (int i = 0; i < n; ++i) {
            testkit::advanceAndDrain(clock, std::chrono::nanoseconds(16'666'667));
        }
    }

    dispatch::ManualClock clock;
    std::shared_ptr<gpu::Device> device = gpu::Device::create();
    std::shared_ptr<FillDelegate> delegate = std::make_shared<FillDelegate>();
    std::shared_ptr<Window> window;
    std::shared_ptr<MetalView> view;
};

TEST_F(UiMetalView, DrawableSizeFollowsBoundsAndScaleAndTellsTheDelegateFirst) {
    EXPECT_EQ(view->drawableSize(), (graphics::Size{20, 10})) << "scale 1 outside a window";
    window->addSubview(view);
    EXPECT_EQ(view->drawableSize(), (graphics::Size{40, 20}));
    view->setFrame({{0, 0}, {30, 10}});
    view->setContentScaleFactor(3);
    EXPECT_EQ(view->drawableSize(), (graphics::Size{90, 30}));
    // Entering the window gives 20 × 10 at scale 2, the new frame 30 × 10 still at scale 2, and
    // the last entry scale 3. The size held before the window is not announced.
    EXPECT_EQ(delegate->sizes, (std::vector<graphics::Size>{{40, 20}, {60, 20}, {90, 30}}));
    view->setAutoResizeDrawable(false);
    // At scale 3 these bounds would give 30 × 30; with automatic resizing off the earlier size
    // stays.
    view->setFrame({{0, 0}, {10, 10}});
    EXPECT_EQ(view->drawableSize(), (graphics::Size{90, 30}));
    view->setDrawableSize({0, 0});
    EXPECT_EQ(view->currentDrawable(), nullptr) << "no drawable of an empty size";
}

TEST_F(UiMetalView, PresentedPictureIsReadBackAndShownInSnapshots) {
    window->addSubview(view);
    EXPECT_EQ(view->presentedTexture(), nullptr);
    view->draw();
    EXPECT_EQ(view->presentedCount(), 1u);
    const image::Image picture = view->presentedImage();
    ASSERT_EQ(picture.width, 40);
    ASSERT_EQ(picture.height, 20);
    EXPECT_EQ(picture.pixels[2], std::byte(255));
    const image::Image shot = window->snapshot();
    ASSERT_EQ(shot.width, 80);
    // Reads the red byte of a window pixel: in the 80-pixel rows, (10, 10) is pixel 810, so its
    // red is byte 3242. The view covers pixels 0 to 40 across, which puts x = 60 outside it.
    const auto at = [&](int x, int y) { return int(shot.pixels[size_t((y * shot.width + x) * 4 + 2)]); };
    EXPECT_EQ(at(10, 10), 255) << "the view's red picture";
    EXPECT_EQ(at(60, 10), 0) << "outside the view";

    // A 16-bit float view reads back as 8-bit BGRA.
    view->setColorPixelFormat(gpu::PixelFormat::rgba16Float);
    struct HalfFill final : MetalViewDelegate {
        void drawableSizeWillChange(MetalView&, graphics::Size) override {}
        void draw(MetalView& v) override {
            auto d = v.currentDrawable();
            const auto& t = d->texture();
            EXPECT_EQ(t->pixelFormat(), gpu::PixelFormat::rgba16Float);
            std::vector<uint16_t> half(size_t(t->width() * t->height() * 4), 0x3C00);  // 1.0
            // The texture's channels run red, green, blue, alpha, so offset 1 is green; the
            // picture read back has blue first.
            for (size_t i = 0; i < half.size(); i += 4) half[i + 1] = 0x3800;         // green 0.5
            // Four channels of two bytes make 8 bytes a pixel, or 320 for a row of 40.
            t->replaceRegion(gpu::Region::make2D(0, 0, t->width(), t->height()), 0, half.data(), size_t(t->width()) * 8);
            d->present();
        }
    };
    auto half = std::make_shared<HalfFill>();
    view->setDelegate(half);
    view->draw();
    const image::Image converted = view->presentedImage();
    ASSERT_EQ(converted.width, 40);
    EXPECT_EQ(converted.pixels[0], std::byte(255));  // blue
    // Half of 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(converted.pixels[1], std::byte(128));  // green
    EXPECT_EQ(converted.pixels[2], std::byte(255));  // red
}

TEST_F(UiMetalView, DrawablesTakeTurnsAndRunOutWhileAllAreHeld) {
    window->addSubview(view);
    // Each draw now leaves its drawable in the delegate's list, so three draws take three
    // drawables.
    delegate->present = false;
    for (int i = 0; i < 3; ++i) view->draw();
    EXPECT_EQ(view->drawablesInUse(), 3);
    std::vector<const gpu::Texture*> textures;
    for (const auto& d : delegate->kept) textures.push_back(d->texture().get());
    EXPECT_NE(textures[0], textures[1]);
    EXPECT_NE(textures[1], textures[2]);
    // A dropped drawable's texture comes back; a presented one stays on the screen.
    const gpu::Texture* dropped = delegate->kept.front()->texture().get();
    delegate->kept.erase(delegate->kept.begin());
    // Equal texture pointers show that the texture is used again, not allocated anew; the pointer
    // was taken before its drawable was dropped.
    auto next = view->currentDrawable();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->texture().get(), dropped);
    // With the first one erased, the front is the second drawable drawn, hence textures[1] below.
    delegate->kept.front()->present();
    EXPECT_EQ(view->presentedTexture().get(), textures[1]);
    // Three drawables are still referenced, two in the list and the new one, but the presented one
    // no longer counts as in use.
    EXPECT_EQ(view->drawablesInUse(), 2);
    delegate->kept.clear();
    next.reset();
    EXPECT_EQ(view->drawablesInUse(), 0);
    // A new size starts a new set of textures.
    view->setFrame({{0, 0}, {5, 5}});
    auto small = view->currentDrawable();
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->texture()->width(), 10u);
}

TEST_F(UiMetalView, DrawsAtRefreshesWhenUnpausedOrAskedToDisplay) {
    window->addSubview(view);
    refresh(2);
    EXPECT_EQ(delegate->draws, 0) << "paused";
    // Lets a paused view draw on request; the three refreshes that follow serve the single request
    // once.
    view->setEnableSetNeedsDisplay(true);
    view->setNeedsDisplay();
    refresh(3);
    EXPECT_EQ(delegate->draws, 1) << "once for one request";
    view->setPaused(false);
    refresh(4);
    EXPECT_EQ(delegate->draws, 5);
    // At half the refresh rate, four refreshes give two draws, from 5 to 7.
    view->setPreferredFramesPerSecond(30);
    refresh(4);
    EXPECT_EQ(delegate->draws, 7);
    view->removeFromSuperview();
    refresh(2);
    EXPECT_EQ(delegate->draws, 7) << "no refreshes outside a window";
}

// A picture that names what changed of the one before it is composed again only there; one
// that names nothing, or the first, is composed whole, and pictures presented between two
// compositions are composed over all their changes.
TEST_F(UiMetalView, APictureIsComposedAgainWhereItChangedOfTheOneBefore) {
    // Paints the whole drawable in the base colour and the region in the mark colour.
    struct MarkDelegate final : MetalViewDelegate {
        std::array<uint8_t, 4> base{0, 0, 255, 255}, mark{0, 255, 0, 255};
        // What is painted and what is announced are set apart. An empty optional announces
        // nothing, so the whole picture counts as changed; an empty rectangle announces that
        // nothing changed.
        std::optional<graphics::Rect> region, told;
        void drawableSizeWillChange(MetalView&, graphics::Size) override {}
        void draw(MetalView& view) override {
            const auto drawable = view.currentDrawable();
            const auto& t = drawable->texture();
            std::vector<std::array<uint8_t, 4>> px(size_t(t->width() * t->height()), base);
            if (region)
                for (int64_t y = int64_t(region->minY()); y < int64_t(region->maxY()); ++y)
                    for (int64_t x = int64_t(region->minX()); x < int64_t(region->maxX()); ++x)
                        px[size_t(y * int64_t(t->width()) + x)] = mark;
            t->replaceRegion(gpu::Region::make2D(0, 0, t->width(), t->height()), 0, px.data(), size_t(t->width()) * 4);
            drawable->setChangedRegion(told);
            drawable->present();
        }
    };
    const auto marks = std::make_shared<MarkDelegate>();
    view->setDelegate(marks);
    window->addSubview(view);  // 20 × 10 points at scale 2: texture pixels are window pixels
    const DamageRect whole{0, 0, 40, 20};
    struct Step {
        const char* label;
        std::optional<graphics::Rect> region, told;
        int pictures;
        DamageRect expected;
    };
    // a covers x 4 to 10 and y 2 to 6, b covers x 30 to 32 and y 12 to 14; together they span (4,
    // 2) to (32, 14), which is the damage expected as edges.
    const graphics::Rect a{{4, 2}, {6, 4}}, b{{30, 12}, {2, 2}}, ab{{4, 2}, {28, 12}};  // ab: a's mark goes, b's comes
    // The order matters: each step starts from the picture the one before it left. The third
    // repeats b because the second painted b, and the last can name ab because the fourth left the
    // mark at a.
    const Step steps[] = {
        {"the first picture", a, a, 1, whole},
        {"a change named", b, ab, 1, {4, 2, 32, 14}},
        {"nothing changed", b, graphics::Rect{}, 1, {0, 0, 0, 0}},
        {"a change not named", a, std::nullopt, 1, whole},
        {"two pictures before one composition", b, ab, 2, {4, 2, 32, 14}},
    };
    (void)window->update();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        marks->region = step.region;
        marks->told = step.told;
        for (int i = 0; i < step.pictures; ++i) {
            // The second picture repeats the first and says so. The damage must still hold the
            // first one's change, since nothing was composed in between.
            if (i == 1) marks->told = graphics::Rect{};
            view->draw();
        }
        const std::vector<DamageRect> damage = window->update();
        DamageRect bounds{0, 0, 0, 0};
        for (const DamageRect& r : damage) {
            // An empty rectangle would otherwise pull the joined bounds towards its own corner.
            if (r.width() <= 0 || r.height() <= 0) continue;
            bounds = bounds.width() == 0 ? r
                                         : DamageRect{std::min(bounds.x0, r.x0), std::min(bounds.y0, r.y0),
                                                      std::max(bounds.x1, r.x1), std::max(bounds.y1, r.y1)};
        }
        // Composed over the change, out to a pixel around it.
        EXPECT_TRUE(bounds.x0 <= step.expected.x0 && bounds.y0 <= step.expected.y0 && bounds.x1 >= step.expected.x1 &&
                    bounds.y1 >= step.expected.y1 && bounds.x0 >= step.expected.x0 - 1 && bounds.y0 >= step.expected.y0 - 1 &&
                    bounds.x1 <= step.expected.x1 + 1 && bounds.y1 <= step.expected.y1 + 1)
            << bounds.x0 << "," << bounds.y0 << " " << bounds.width() << "×" << bounds.height();
        const image::Image shot = window->compositor().image();
        const auto green = [&](graphics::Point p) {
            return int(shot.pixels[size_t((int64_t(p.y) * shot.width + int64_t(p.x)) * 4 + 1)]);
        };
        if (step.region) EXPECT_EQ(green(step.region->origin), 255) << "the mark shows";
        // This pixel lies below both marks, which end at y 6 and y 14.
        EXPECT_EQ(green({20, 19}), 0) << "the base shows elsewhere";
    }
}

// A picture presented while an ancestor is hidden is never drawn: the compositor asks once for a
// composition for it, not at every composition (which spun the main loop), and shows it when the
// ancestor shows.
TEST_F(UiMetalView, APictureUnderAHiddenViewAsksForOneCompositionAndShowsWithTheView) {
    auto box = std::make_shared<View>(graphics::Rect{{0, 0}, {20, 10}});
    window->addSubview(box);
    box->addSubview(view);
    view->draw();
    // Composes the red picture before the box is hidden, so the green one is the only news later.
    window->update();
    box->setHidden(true);
    window->update();
    Compositor& compositor = window->compositor();
    int asks = 0;
    // Installed after the hiding has been composed, so the count covers the hidden picture alone.
    compositor.setChangeHandler([&] { ++asks; });
    delegate->bgra = {0, 255, 0, 255};
    view->draw();
    // A picture that asked again at each composition would bring the count to four.
    for (int i = 0; i < 4; ++i) (void)compositor.compose(mediaTime());
    EXPECT_LE(asks, 1) << "compositions asked for by one hidden picture";
    const auto green = [&](int x, int y) {
        const image::Image shot = compositor.image();
        return int(shot.pixels[size_t((y * shot.width + x) * 4 + 1)]);
    };
    EXPECT_EQ(green(10, 10), 0) << "hidden";
    // No draw follows: the picture presented while hidden must be the one that shows.
    box->setHidden(false);
    (void)compositor.compose(mediaTime());
    EXPECT_EQ(green(10, 10), 255) << "the new picture shows with its view";
}

}  // namespace
}  // namespace pemlark::ui
