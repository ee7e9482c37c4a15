// The quick guides and the help menu in a headless 900 × 700 window on a manual clock:
// - one display-link tick of each demonstration (the clock stepped by one refresh, the loops'
//   and animators' updates, the window's dirty redraw) beside a full redraw of the window and a
//   memcpy of the 618 × 494 sheet's pixels;
// - the wake-ups over 10 s after a guide closes (expected 0): demonstration updates and window
//   redraws with damage;
// - building and showing the help menu beside a plain ActionsPopover of its eight rows.
// Ratios are medians of the rounds' ratios.
#include "bench/Rounds.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/ui/help/HelpPopover.hpp"
#include "engine/ui/onboarding/EditorOnboarding.hpp"
#include "engine/ui/onboarding/EffectsOnboarding.hpp"
#include "engine/ui/onboarding/IKTargetChainFeedbackLoopOnboarding.hpp"
#include "engine/ui/onboarding/OnboardingViewController.hpp"
#include "engine/ui/onboarding/ParallaxOnboarding.hpp"
#include "engine/ui/onboarding/PixelLayerTransformEditOnboarding.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/system/UrlOpener.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace pemlark {
namespace {

using bench::Rounds;
using bench::secondsOnce;

constexpr double ONBOARDING_BENCH_W = 900, ONBOARDING_BENCH_H = 700;
constexpr std::chrono::nanoseconds ONBOARDING_BENCH_REFRESH{16'666'667};

struct GuideWindow {
    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::vector<std::byte> surface;
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();

    GuideWindow() {
        (void)test::useProgramLook();  // the icons' pictures, SVGs among them, as the app draws them
        ui::Application::setState(ui::ApplicationState::active);
        window = std::make_shared<ui::Window>(graphics::Size{ONBOARDING_BENCH_W, ONBOARDING_BENCH_H}, 1);
        surface.resize(size_t(ONBOARDING_BENCH_W * ONBOARDING_BENCH_H * 4));
        window->setFrameBuffer(surface.data(), int64_t(ONBOARDING_BENCH_W), int64_t(ONBOARDING_BENCH_H),
                               int64_t(ONBOARDING_BENCH_W) * 4);
        window->setRootViewController(root);
        for (int i = 0; i < 30; ++i) refresh();
    }
    // One display refresh: the clock steps, what became due runs, the window redraws its damage.
    size_t refresh() {
        clock.advance(ONBOARDING_BENCH_REFRESH);
        dispatch::drainMainQueue();
        return window->update().size();
    }
    [[nodiscard]] double fullRedraw() const {
        return secondsOnce([&] { window->compositor().composeAll(ui::mediaTime()); });
    }
};

template <class Screen>
void demonstrationTick(benchmark::State& state, int64_t page) {
    GuideWindow w;
    auto guide = OnboardingViewController::make<Screen>();
    presentQuickGuide(*w.root, guide);
    for (int i = 0; i < 30; ++i) w.refresh();
    guide->selectScreen(page);
    // The sheet's pixels as a memcpy would move them.
    const size_t sheetBytes = size_t(OnboardingViewController::PREFERRED_SIZE.width) *
                              size_t(OnboardingViewController::PREFERRED_SIZE.height) * 4;
    std::vector<std::byte> copy(sheetBytes);
    Rounds rounds(2);
    size_t damaged = 0;
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] { damaged += w.refresh(); }));
        rounds.peers[0].push_back(w.fullRedraw());
        rounds.peers[1].push_back(secondsOnce([&] {
            std::memcpy(copy.data(), w.surface.data(), sheetBytes);
            benchmark::DoNotOptimize(copy.data());
        }));
    }
    state.counters["tick_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_full_redraw"] = rounds.ratio(0);
    state.counters["x_memcpy_sheet"] = rounds.ratio(1);
    state.counters["damaged_rects"] = double(damaged) / double(std::max<size_t>(1, rounds.work.size()));
}

void editorTimelineTick(benchmark::State& state) {
    demonstrationTick<EditorOnboardingScreen>(state, int64_t(EditorOnboardingScreen::timeline));
}
BENCHMARK(editorTimelineTick)->Name("onboarding/editor_timeline_tick")->Iterations(240)->UseRealTime();

void effectsTick(benchmark::State& state) {
    demonstrationTick<EffectsOnboardingScreen>(state, int64_t(EffectsOnboardingScreen::toolsAutoDisableEffects));
}
BENCHMARK(effectsTick)->Name("onboarding/effects_tick")->Iterations(240)->UseRealTime();

void ikFeedbackLoopTick(benchmark::State& state) {
    demonstrationTick<IKTargetChainFeedbackLoopOnboardingScreen>(state, 0);
}
BENCHMARK(ikFeedbackLoopTick)->Name("onboarding/ik_feedback_loop_tick")->Iterations(240)->UseRealTime();

void parallaxTick(benchmark::State& state) { demonstrationTick<ParallaxOnboardingScreen>(state, 0); }
BENCHMARK(parallaxTick)->Name("onboarding/parallax_tick")->Iterations(240)->UseRealTime();
// The selection page: the outline drawn and moved with the layer, the hatch's mask following.
void pixelLayerTransformTick(benchmark::State& state) {
    demonstrationTick<PixelLayerTransformEditOnboardingScreen>(
        state, int64_t(PixelLayerTransformEditOnboardingScreen::createSelectionToEditPixels));
}
BENCHMARK(pixelLayerTransformTick)->Name("onboarding/pixel_layer_transform_tick")->Iterations(240)->UseRealTime();

// A guide closed, then 10 s of refreshes: how many redraws find damage and whether the
// demonstration still lives.
void wakeUpsAfterClose(benchmark::State& state) {
    for (auto _ : state) {
        GuideWindow w;
        auto guide = OnboardingViewController::make<EditorOnboardingScreen>();
        presentQuickGuide(*w.root, guide);
        for (int i = 0; i < 30; ++i) w.refresh();
        guide->selectScreen(int64_t(EditorOnboardingScreen::timeline));
        for (int i = 0; i < 60; ++i) w.refresh();
        const std::weak_ptr<OnboardingView> demonstration = guide->onboardingView;
        guide->close();
        guide.reset();
        for (int i = 0; i < 60; ++i) w.refresh();  // the dismissal's animation
        size_t wakeUps = 0;
        for (int i = 0; i < 600; ++i) wakeUps += w.refresh() > 0;
        state.counters["wakeups_10s"] = double(wakeUps);
        state.counters["demonstration_alive"] = demonstration.expired() ? 0 : 1;
    }
}
BENCHMARK(wakeUpsAfterClose)->Name("onboarding/wakeups_after_close")->Iterations(1)->UseRealTime();

// The help menu built (device facts, mail texts, the mail handler asked) and shown, beside a
// plain menu of the same eight rows shown.
void helpMenu(benchmark::State& state) {
    GuideWindow w;
    system::setUrlOpener(std::make_shared<system::RecordingUrlOpener>());
    const HelpAddresses addresses = HelpAddresses::fromMainBundle();
    Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            auto menu = createHelpPopover(w.root, HelpDeviceFacts::current(), addresses);
            auto popover = present(*w.root, menu, w.window, std::nullopt, {PopoverArrowDirection::none}, true);
            (void)w.window->update();
            if (popover) popover->dismiss(false);
        }));
        w.refresh();
        rounds.peers[0].push_back(secondsOnce([&] {
            auto menu = std::make_shared<ActionsPopover>();
            for (const char* title : {"Handbook", "Support", "Report a Problem", "Leave a Review", "Privacy Policy",
                                      "Terms of Use", "Open Source Licenses", "Imprint"})
                menu->actions.push_back({{ActionsPopover::Action{title, nullptr, [] {}}}});
            auto popover = present(*w.root, menu, w.window, std::nullopt, {PopoverArrowDirection::none}, true);
            (void)w.window->update();
            if (popover) popover->dismiss(false);
        }));
        w.refresh();
    }
    state.counters["help_menu_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_plain_menu"] = rounds.ratio(0);
    system::setUrlOpener(nullptr);
}
BENCHMARK(helpMenu)->Name("onboarding/help_menu")->Iterations(30)->UseRealTime();

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
