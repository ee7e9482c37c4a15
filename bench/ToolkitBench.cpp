// The widget set at work on a 1920 × 1080 window, headless:
// - a 20-item toolbar refreshed with one item's highlight changed, composed and shown, beside a
//   full redraw of the window plus a memcpy of the dirty area, and beside that memcpy alone;
// - one drag step of a toggle (the handle slid a frame on), the same way;
// - one keystroke typed into a labelled input being edited, to its presented frame, the same way;
// - a value shown by the float format and read back, beside ICU's unum_formatDouble with the same
//   fraction digits and strtod alone;
// - an icon drawn the first time (its SVG read and rasterised at 2×) beside drawing it again from the
//   cache, and beside rsvg-convert rendering the same SVG file.
// Ratios are medians of the rounds' ratios.
#include "bench/DamagedChange.hpp"
#include "bench/Rounds.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/root/EngineSvgRasterizer.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/Toggle.hpp"
#include "engine/toolkit/inputs/LabelledInput.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/system/Bundle.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/Image.hpp"
#include "platform/ui/MediaTime.hpp"
#include "platform/ui/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TestShell.hpp"

#include <benchmark/benchmark.h>
#include <unicode/unum.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pemlark;
using bench::Rounds;
using bench::secondsOnce;

constexpr graphics::Size SCREEN{1920, 1080};

// A window composing into a surface, shown by copying the damage as the window system would.
struct Setup {
    std::shared_ptr<ui::Window> window;
    int64_t width = int64_t(SCREEN.width), height = int64_t(SCREEN.height);
    std::vector<std::byte> surface, shown;

    Setup() {
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(SCREEN, 1);
        window->setBackgroundColor(themeBackground_2());
        surface.assign(size_t(width * height * 4), std::byte{0});
        shown = surface;
        window->setFrameBuffer(surface.data(), width, height, width * 4);
    }
    void compare(benchmark::State& state, const std::function<void()>& change) {
        bench::compareChangeWithFullRedraw(state, *window, change, [this](const auto& damage) {
            bench::showDamage(damage, surface, shown, width);
        });
    }
};

void toolbarRefresh(benchmark::State& state) {
    Setup setup;
    auto bar = Toolbar::make(Toolbar::Direction::horizontal);
    bar->view()->setFrame({{0, 0}, {SCREEN.width, 52}});
    setup.window->addSubview(bar->view());
    bool on = false;
    std::vector<std::shared_ptr<ToolbarItem>> items;
    for (int i = 0; i < 20; ++i) {
        ToolbarItem::TitleOptions options;
        if (i == 7) options.highlighted = [&] { return ToolbarItem::HighlightStyleConditionResult::highlightedIf(on); };
        items.push_back(ToolbarItem::title("Item " + std::to_string(i), std::move(options)));
    }
    bar->setGroups({ToolbarItemGroup::make({}, std::move(items))});
    setup.compare(state, [&] {
        on = !on;
        bar->refresh();
    });
}
BENCHMARK(toolbarRefresh)->Name("toolkit/toolbar_refresh_one_change")->Iterations(60)->Unit(benchmark::kMicrosecond)->UseRealTime();

void toggleDragStep(benchmark::State& state) {
    Setup setup;
    dispatch::ManualClock clock;
    auto toggle = Toggle::make({{100, 100}, {51, 31}});
    toggle->setOnTintColor(ui::Color(0.3, 0.8, 0.4));
    setup.window->addSubview(toggle);
    setup.window->layoutIfNeeded();
    int step = 0;
    setup.compare(state, [&] {
        // Each step starts a slide to the other side and moves the clock one frame into it.
        if (step++ % 8 == 0) toggle->setOn(!toggle->isOn(), true, false);
        testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
    });
}
BENCHMARK(toggleDragStep)->Name("toolkit/toggle_drag_step")->Iterations(60)->Unit(benchmark::kMicrosecond)->UseRealTime();

void labelledInputKeystroke(benchmark::State& state) {
    Setup setup;
    float value = 0.5f;
    auto input = LabelledInput<float>::make({{100, 100}, {260, 44}});
    input->setLabel("Opacity");
    input->valueFormat = std::make_shared<PercentageFloatFormat>(0);
    input->getValue = [&] { return value; };
    input->refresh();
    setup.window->addSubview(input);
    setup.window->update();
    input->input()->becomeFirstResponder();
    dispatch::drainMainQueue();
    int keys = 0;
    setup.compare(state, [&] {
        // Eight digits, then the field starts over, so the text stays one field long.
        if (keys++ % 8 == 0) input->input()->setText("");
        setup.window->sendText("7");
    });
}
BENCHMARK(labelledInputKeystroke)->Name("toolkit/labelled_input_keystroke")->Iterations(60)->Unit(benchmark::kMicrosecond)->UseRealTime();

void formatAndParse(benchmark::State& state) {
    setenv("LC_ALL", "en_US.UTF-8", 1);
    const AbsoluteFloatFormat format({.decimals = 2});
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* icu = unum_open(UNUM_DECIMAL, nullptr, 0, "en_US", nullptr, &status);
    unum_setAttribute(icu, UNUM_MAX_FRACTION_DIGITS, 2);
    unum_setAttribute(icu, UNUM_GROUPING_USED, 0);
    unum_setAttribute(icu, UNUM_ROUNDING_MODE, UNUM_ROUND_HALFEVEN);
    std::vector<float> values;
    for (int i = 0; i < 1000; ++i) values.push_back(float(i) * 1.37f - 400.25f);
    std::vector<std::string> texts;
    for (float v : values) texts.push_back(format.format(v));
    Rounds rounds(2);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            for (float v : values) {
                auto read = format.parse(format.format(v));
                benchmark::DoNotOptimize(read);
            }
        }));
        rounds.peers[0].push_back(secondsOnce([&] {
            UChar buffer[64];
            for (float v : values) {
                UErrorCode s = U_ZERO_ERROR;
                benchmark::DoNotOptimize(unum_formatDouble(icu, double(v), buffer, 64, nullptr, &s));
            }
        }));
        rounds.peers[1].push_back(secondsOnce([&] {
            for (const auto& t : texts) benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
        }));
    }
    unum_close(icu);
    state.counters["per_value_ns"] = rounds.workSeconds() / double(values.size()) * 1e9;
    state.counters["x_unum_formatDouble"] = rounds.ratio(0);
    state.counters["x_strtod"] = rounds.ratio(1);
}
BENCHMARK(formatAndParse)->Name("toolkit/format_and_parse_1000")->Iterations(30)->Unit(benchmark::kMicrosecond)->UseRealTime();

void iconDraw(benchmark::State& state) {
    const auto rasterizer = std::make_shared<EngineSvgRasterizer>();
    ui::installSvgRasterizer(rasterizer);
    const std::filesystem::path svg = Bundle::main().resourcePath() / "icons/tools/bone.svg";
    const std::string tmp = (std::filesystem::temp_directory_path() / "toolkit-bench-icon.png").string();
    const graphics::Size size{28, 28};
    Rounds rounds(2);
    for (auto _ : state) {
        std::shared_ptr<const ui::Image> image;
        rounds.work.push_back(secondsOnce([&] {
            std::ifstream in(svg, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            auto pixels = rasterizer->rasterize(std::as_bytes(std::span(text)), size, 2);
            if (!pixels.ok()) std::abort();  // the bundle's icon must draw
            image = ui::Image::make(std::move(*pixels), 2)->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate);
            benchmark::DoNotOptimize(image->displayedPixels(graphics::Color{1, 1, 1, 1}));
        }));
        rounds.peers[0].push_back(
            secondsOnce([&] { benchmark::DoNotOptimize(image->displayedPixels(graphics::Color{1, 1, 1, 1})); }));
        rounds.peers[1].push_back(secondsOnce([&] {
            test::runShell("rsvg-convert -w 56 -h 56 -o " + test::shellQuoted(tmp) + " " + test::shellQuoted(svg.string()));
        }));
    }
    std::filesystem::remove(tmp);
    state.counters["first_draw_us"] = rounds.workSeconds() * 1e6;
    state.counters["x_cached_draw"] = rounds.ratio(0);
    state.counters["x_rsvg_convert"] = rounds.ratio(1);
}
BENCHMARK(iconDraw)->Name("toolkit/icon_first_draw")->Iterations(10)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
