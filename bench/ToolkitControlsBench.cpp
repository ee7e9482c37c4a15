// The toolkit's widgets on a 1920 × 1080-point window at scales 1 and 2, headless:
// - a slider step and a button's press colour composed over their dirty rectangles, beside a full
//   redraw and beside a memcpy of the window's pixels;
// - a 20-action menu presented (placement, outline, first draw) beside a full redraw;
// - a slider drag's touch to its composed frame, beside a full redraw;
// - idle: 1,000 turns of update with nothing changed, and the frames they drew (goal 0);
// - a theme walk over 2,000 views beside a plain walk of the same tree.
// Ratios are medians of the rounds' ratios.
#include "bench/DamagedChange.hpp"
#include "bench/Rounds.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace pemlark;
using bench::Rounds;
using bench::secondsOnce;

// Registers five benchmarks that put numbers on widget work. Four build a Screen, a fixed grid of
// buttons and sliders in a window that has already been updated once, so the first update stays
// out of the timings. The menu, drag and theme cases pass each timed step to secondsOnce and store
// its seconds in a Rounds object, followed by the peer's seconds from the same round; the counters
// are computed from these after the loop. The change case hands its step to a shared comparison
// helper, the idle case only counts updates that report something, and the theme case walks a view
// tree that has no window.
constexpr graphics::Size SCREEN{1920, 1080};

// A window of rows of buttons and sliders over the theme's ground.
struct Screen {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::vector<std::shared_ptr<Button>> buttons;
    std::vector<std::shared_ptr<Slider>> sliders;

    explicit Screen(double scale) : window(std::make_shared<ui::Window>(SCREEN, scale)) {
        window->setRootViewController(root);
        root->view()->setFrame({{0, 0}, SCREEN});
        root->view()->setBackgroundColor(theme::colors().background_1);
        // Both vectors fill row by row, so an index is row * 6 + column. Index 40 is row 6, column
        // 4: its button sits at (1280, 540) and its slider at (1430, 540). The last slider ends at
        // x 1880 and y 1005, inside the window.
        for (int row = 0; row < 12; ++row)
            for (int column = 0; column < 6; ++column) {
                auto button = Button::make();
                button->setTitle("Export");
                button->setBackgroundColor(theme::colors().accent_3);
                button->pressBackgroundColor = theme::colors().accent_2;
                button->setFrame({{40.0 + 310 * column, 30.0 + 85 * row}, {140, 40}});
                root->view()->addSubview(button);
                buttons.push_back(button);
                auto slider = Slider::make({{190.0 + 310 * column, 30.0 + 85 * row}, {140, 40}});
                slider->setValue(0.3f);
                root->view()->addSubview(slider);
                sliders.push_back(slider);
            }
        // Takes up the changes made while building, so that a benchmark's first timed update
        // covers its own step alone.
        window->update();
    }
    [[nodiscard]] double fullRedraw() { return secondsOnce([&] { window->compositor().composeAll(ui::mediaTime()); }); }
};

void toolkitChange(benchmark::State& state) {
    Screen s(double(state.range(0)));
    // The second argument picks the widget: 0 steps the slider, 1 the button.
    const bool slider = state.range(1) == 0;
    int step = 0;
    bench::compareWithFullRedrawAndMemcpy(state, *s.window, [&] {
        ++step;
        if (slider) {
            // The value alternates between 0.7 and 0.2, and the grid starts at 0.3, so every step
            // is a real change, the first included.
            s.sliders[40]->setValue(step % 2 ? 0.7f : 0.2f);
        } else {
            Button& b = *s.buttons[40];
            // The colour is set directly, with no touch sent, so touch handling is not in the
            // timing. Odd steps show the press colour and even steps restore the one the button
            // was built with.
            b.setBackgroundColor(step % 2 ? b.pressBackgroundColor : std::optional<ui::Color>(theme::colors().accent_3));
        }
        (void)s.window->update();
    }, "x_memcpy_window", "change_ms");
}
BENCHMARK(toolkitChange)
    ->Name("toolkit/change")
    ->ArgNames({"scale", "button"})
    ->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1})
    ->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

void toolkitMenu(benchmark::State& state) {
    Screen s(double(state.range(0)));
    Rounds rounds(1);
    for (auto _ : state) {
        // A new menu is built each round, outside the timed part; its titles run from "Action 0"
        // to "Action 19".
        auto menu = std::make_shared<ActionsPopover>();
        for (int g = 0; g < 4; ++g) {
            std::vector<ActionsPopover::Action> group;
            for (int i = 0; i < 5; ++i) group.push_back({"Action " + std::to_string(g * 5 + i), nullptr, [] {}});
            menu->addGroupIfNotEmpty(std::move(group));
        }
        // Declared outside the lambda because the popover is dismissed after the timing ends.
        std::shared_ptr<Popover> popover;
        rounds.work.push_back(secondsOnce([&] {
            popover = present(*s.root, menu, s.buttons[20], std::nullopt, {PopoverArrowDirection::down, PopoverArrowDirection::up}, true);
            (void)s.window->update();
        }));
        // Runs before the dismissal, so the window is redrawn with the menu still presented.
        rounds.peers[0].push_back(s.fullRedraw());
        // The dismissal and the update after it are untimed and come last, so the next round
        // presents its menu anew.
        popover->dismiss(false);
        (void)s.window->update();
    }
    // The benchmark's own time also spans building the menu, the full redraw and the dismissal;
    // these counters separate the presentation out.
    state.counters["present_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_full_redraw"] = rounds.ratio(0);
}
BENCHMARK(toolkitMenu)->Name("toolkit/menu_20_actions")->Arg(1)->Arg(2)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void toolkitSliderDrag(benchmark::State& state) {
    Screen s(double(state.range(0)));
    const graphics::Rect f = s.sliders[40]->frame();
    double t = ui::mediaTime();
    const double y = f.origin.y + f.size.height / 2;
    // The touch starts at the point for the slider's initial value of 0.3: 1430 + 0.3 * 110 + 15 =
    // 1478.
    double x = f.origin.x + 0.3 * (f.size.width - 30) + 15;
    ui::test::sendTouch(*s.window, 1, ui::TouchPhase::began, {x, y}, t);
    (void)s.window->update();
    Rounds rounds(1);
    int step = 0;
    for (auto _ : state) {
        // Steps of +3 and -2 make every event move the touch, yet it gains only 1 point per two
        // rounds. Over 60 rounds x stays between 1478 and 1510, within the slider's frame, which
        // ends at 1570.
        x += (++step % 2) ? 3 : -2;
        rounds.work.push_back(secondsOnce([&] {
            // Each event is stamped 1/120 s after the one before, whatever time the round really
            // took.
            ui::test::sendTouch(*s.window, 1, ui::TouchPhase::moved, {x, y}, t += 1.0 / 120);
            (void)s.window->update();
        }));
        rounds.peers[0].push_back(s.fullRedraw());
    }
    ui::test::sendTouch(*s.window, 1, ui::TouchPhase::ended, {x, y}, t += 1.0 / 120);
    state.counters["touch_to_frame_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_full_redraw"] = rounds.ratio(0);
}
BENCHMARK(toolkitSliderDrag)->Name("toolkit/slider_drag_touch_to_frame")->Arg(1)->Arg(2)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

void toolkitIdle(benchmark::State& state) {
    Screen s(1);
    int64_t drawn = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            dispatch::drainMainQueue();
            // An empty result means the update had nothing to draw, so only the others count as
            // frames.
            if (!s.window->update().empty()) ++drawn;
        }
    }
    state.counters["frames_drawn"] = double(drawn);  // goal: 0
}
BENCHMARK(toolkitIdle)->Name("toolkit/idle_1000_turns")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2,000 views, a fifth of them refreshing their theme colours.
class Refreshing final : public ui::View, public ThemeRefreshing {
public:
    void refreshTheme() override { layer().setBackgroundColor(themeCGColor(theme::colors().panelBackground)); }
};

void toolkitThemeWalk(benchmark::State& state) {
    auto root = std::make_shared<ui::ViewController>();
    for (int i = 0; i < 200; ++i) {
        auto group = std::make_shared<ui::View>();
        // Each group adds itself and nine children, which gives 200 * 10 = 2,000 views below the
        // root. Odd j makes the refreshing ones, 4 in each group.
        for (int j = 0; j < 9; ++j)
            group->addSubview(j % 2 ? std::static_pointer_cast<ui::View>(std::make_shared<Refreshing>()) : std::make_shared<ui::View>());
        root->view()->addSubview(group);
    }
    // Does the same type test on each view below the root but refreshes nothing, which leaves the
    // bare cost of the traversal as the peer.
    const auto plainWalk = [&] {
        size_t n = 0;
        std::vector<std::shared_ptr<ui::View>> stack(root->view()->subviews().begin(), root->view()->subviews().end());
        while (!stack.empty()) {
            // The view is moved out before the pop, so v keeps it alive while its children are
            // pushed.
            auto v = std::move(stack.back());
            stack.pop_back();
            n += dynamic_cast<ThemeRefreshing*>(v.get()) != nullptr;
            stack.insert(stack.end(), v->subviews().begin(), v->subviews().end());
        }
        benchmark::DoNotOptimize(n);
    };
    Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] { benchmark::DoNotOptimize(applyThemeForTraitCollection(*root)); }));
        rounds.peers[0].push_back(secondsOnce(plainWalk));
    }
    state.counters["walk_us"] = rounds.workSeconds() * 1e6;
    state.counters["x_plain_walk"] = rounds.ratio(0);
}
BENCHMARK(toolkitThemeWalk)->Name("toolkit/theme_walk_2000_views")->Iterations(50)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

