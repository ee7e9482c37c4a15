// The widget set at work on a 1920 × 1080 window, headless:
// - a 20-item toolbar refreshed with one item's highlight changed, composed and shown, beside a
//   full redraw of the window plus a memcpy of the dirty area, and beside that memcpy alone;
// - one drag step of a toggle (the handle slid a frame on), the same way;
// - one keystroke typed into a labelled input being edited, to its presented frame, the same way;
// - a value shown by the float format and read back, beside ICU's unum_formatDouble with the same
//   fraction digits and strtod alone;
// - an icon drawn the first time (its SVG read and rasterised at 2×) beside drawing it again from the
//   cache, and beside rsvg-convert rendering the same SVG file;
// - one frame of the expanding bar's expansion (its mask, ten items), one step of a segmented
//   control's sliding indicator and one drag step of a labelled slider in a panel of thirty, and
//   one tick of the progress screen's bar, each composed and shown beside a full redraw plus the
//   copy; an unchanged progress draws nothing (counted).
// Ratios are medians of the rounds' ratios.
#include "bench/DamagedChange.hpp"
#include "bench/Rounds.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/root/EngineSvgRasterizer.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/controls/Toggle.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/LabelledInput.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/navigation/TabbedViewController.hpp"
#include "engine/toolkit/popovers/BrushPreviewPopover.hpp"
#include "engine/toolkit/toolbar/DoubleToolbarButton.hpp"
#include "engine/toolkit/toolbar/ExpandingSliderToolbarItem.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbar.hpp"
#include "engine/toolkit/toolbar/SingleToolbarButton.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/toolkit/views/CurveView.hpp"
#include "engine/toolkit/views/PickerListView.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/system/Bundle.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/IconTheme.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/BrushTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/toolkit/BrushPreviewEngine.hpp"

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

// Measures what small changes to widgets cost. Most benchmarks build their widgets in a Setup
// window and pass Setup::compare a closure that makes one change; compare adds the full redraw and
// the copy of the damage. Formatting, icons and the brush preview have no such damage to compare,
// so they fill a Rounds themselves, with the work and its peers timed in turn within each
// iteration. Animated widgets run on a ManualClock moved by 1/60 s a step, so a step shows the
// same moment of the animation however fast the machine is. The closures capture locals by
// reference and are therefore used only while their benchmark function runs.
constexpr graphics::Size SCREEN{1920, 1080};

// A window composing into a surface, shown by copying the damage as the window system would.
struct Setup {
    std::shared_ptr<ui::Window> window;
    int64_t width = int64_t(SCREEN.width), height = int64_t(SCREEN.height);
    // The window draws into surface through a raw pointer, so this vector must not be resized or
    // replaced once the constructor has run. The second buffer plays the screen. Each holds 1920 ×
    // 1080 × 4 = 8,294,400 bytes.
    std::vector<std::byte> surface, shown;

    Setup() {
        // Benchmarks share one process and one main queue, so work left by an earlier one is run
        // here, before the new window exists, and does not land in its timings.
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(SCREEN, 1);
        window->setBackgroundColor(themeBackground_2());
        surface.assign(size_t(width * height * 4), std::byte{0});
        shown = surface;
        // The last argument is the row stride in bytes: 1920 × 4 = 7680, with no padding between
        // rows.
        window->setFrameBuffer(surface.data(), width, height, width * 4);
    }
    // The closure should only alter the widgets, and lay them out where needed. It must not call
    // the window's update itself, because that would use up the damage before it is measured.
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
        // Item 7 alone has a condition. It captures the flag by reference, so each refresh of the
        // bar reads the current value rather than the one at creation.
        if (i == 7) options.highlighted = [&] { return ToolbarItem::HighlightStyleConditionResult::highlightedIf(on); };
        items.push_back(ToolbarItem::title("Item " + std::to_string(i), std::move(options)));
    }
    bar->setGroups({ToolbarItemGroup::make({}, std::move(items))});
    setup.compare(state, [&] {
        // Flipping the flag first gives every refresh a real change to show; with a constant flag
        // the step would measure a refresh that finds nothing new.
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
    // Lays the toggle out before measuring, so the first step does not pay for the initial layout.
    setup.window->layoutIfNeeded();
    int step = 0;
    setup.compare(state, [&] {
        // Each step starts a slide to the other side and moves the clock one frame into it.
        if (step++ % 8 == 0) toggle->setOn(!toggle->isOn(), true, false);
        // Only steps 0, 8, 16 and so on flip the toggle. The seven steps between just move the
        // slide along, so each slide gets 8/60 s, about 133 ms, before the next one reverses it.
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
    // The getter must be in place before the refresh below, which is what brings the starting 0.5
    // into the field.
    input->getValue = [&] { return value; };
    input->refresh();
    setup.window->addSubview(input);
    setup.window->update();
    // The field has to be in the window before it can take the focus. The drain then runs whatever
    // the focus change queued, so the first keystroke is not charged for it.
    input->input()->becomeFirstResponder();
    dispatch::drainMainQueue();
    int keys = 0;
    setup.compare(state, [&] {
        // Eight digits, then the field starts over, so the text stays one field long.
        if (keys++ % 8 == 0) input->input()->setText("");
        // The text goes in through the window, not the field, so the step covers the way from the
        // window to the first responder. If the field lost the focus, the digit would not reach
        // it.
        setup.window->sendText("7");
    });
}
BENCHMARK(labelledInputKeystroke)->Name("toolkit/labelled_input_keystroke")->Iterations(60)->Unit(benchmark::kMicrosecond)->UseRealTime();

void formatAndParse(benchmark::State& state) {
    // The change lasts for the rest of the process, so later benchmarks and the shells they start
    // inherit it; the 1 overwrites a value that is already set.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    const AbsoluteFloatFormat format({.decimals = 2});
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* icu = unum_open(UNUM_DECIMAL, nullptr, 0, "en_US", nullptr, &status);
    // These three settings bring ICU close to the work of the format under test: at most two
    // decimals, no thousands separators, and ties to the even digit, so 0.125 becomes 0.12.
    unum_setAttribute(icu, UNUM_MAX_FRACTION_DIGITS, 2);
    unum_setAttribute(icu, UNUM_GROUPING_USED, 0);
    unum_setAttribute(icu, UNUM_ROUNDING_MODE, UNUM_ROUND_HALFEVEN);
    std::vector<float> values;
    // Runs from -400.25 to about 968.38, so the values cover both signs and one to three digits
    // before the point.
    for (int i = 0; i < 1000; ++i) values.push_back(float(i) * 1.37f - 400.25f);
    std::vector<std::string> texts;
    // The texts are made outside the timed part, so the strtod peer pays for parsing alone.
    for (float v : values) texts.push_back(format.format(v));
    // Two peers: index 0 is ICU's formatting, index 1 is strtod. The ratio calls at the end use
    // the same indices.
    Rounds rounds(2);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            for (float v : values) {
                // One unit of work is the full round trip, while each peer does only half of it:
                // ICU formats and strtod parses.
                auto read = format.parse(format.format(v));
                benchmark::DoNotOptimize(read);
            }
        }));
        rounds.peers[0].push_back(secondsOnce([&] {
            UChar buffer[64];
            for (float v : values) {
                // The status starts afresh for each value because ICU functions do nothing when
                // they are handed a status that already holds a failure.
                UErrorCode s = U_ZERO_ERROR;
                benchmark::DoNotOptimize(unum_formatDouble(icu, double(v), buffer, 64, nullptr, &s));
            }
        }));
        rounds.peers[1].push_back(secondsOnce([&] {
            for (const auto& t : texts) benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
        }));
    }
    unum_close(icu);
    // Seconds for the whole batch become nanoseconds per value: 100 µs over 1,000 values is 100
    // ns.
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
        // Declared outside the timed closure so that the first peer can draw the very image the
        // work has just made. Each iteration makes a new one, which keeps the first draw uncached.
        std::shared_ptr<const ui::Image> image;
        rounds.work.push_back(secondsOnce([&] {
            std::ifstream in(svg, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // 28 points at scale 2 give 56 × 56 pixels, the size asked of rsvg-convert below.
            // Change one and the other must follow.
            auto pixels = rasterizer->rasterize(std::as_bytes(std::span(text)), size, 2);
            if (!pixels.ok()) std::abort();  // the bundle's icon must draw
            image = ui::Image::make(std::move(*pixels), 2)->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate);
            benchmark::DoNotOptimize(image->displayedPixels(graphics::Color{1, 1, 1, 1}));
        }));
        // Asks for the same colour as the first draw; another tint would not be a repeat of the
        // same request.
        rounds.peers[0].push_back(
            secondsOnce([&] { benchmark::DoNotOptimize(image->displayedPixels(graphics::Color{1, 1, 1, 1})); }));
        // This time includes starting a shell and the converter's process and writing the PNG, not
        // just the rendering.
        rounds.peers[1].push_back(secondsOnce([&] {
            test::runShell("rsvg-convert -w 56 -h 56 -o " + test::shellQuoted(tmp) + " " + test::shellQuoted(svg.string()));
        }));
    }
    // Does not fail if the converter wrote nothing: remove just returns false for a path that does
    // not exist.
    std::filesystem::remove(tmp);
    state.counters["first_draw_us"] = rounds.workSeconds() * 1e6;
    state.counters["x_cached_draw"] = rounds.ratio(0);
    state.counters["x_rsvg_convert"] = rounds.ratio(1);
}
BENCHMARK(iconDraw)->Name("toolkit/icon_first_draw")->Iterations(10)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The bar opens and closes over six frames; each step is one frame of it.
void expandingToolbarFrame(benchmark::State& state) {
    Setup setup;
    // The rasteriser is installed before the named images are reloaded, and both come before the
    // items below ask for their icons.
    ui::installSvgRasterizer(std::make_shared<EngineSvgRasterizer>());
    ui::reloadNamedImages();
    dispatch::ManualClock clock;
    auto bar = ExpandingToolbar::make({{0, 0}, {SCREEN.width, 50}});
    setup.window->addSubview(bar);
    std::vector<std::shared_ptr<ExpandingToolbarItem>> items;
    // Sliders between single buttons: the centred stack fits the bar without giving way.
    for (const char kind : std::string("sbsbsbdddb")) {
        // The string gives three sliders (s), four single buttons (b) and three double buttons
        // (d), ten items in all.
        if (kind == 's') items.push_back(ExpandingSliderToolbarItem::create("Size"));
        else if (kind == 'b') items.push_back(SingleToolbarButton::create(Icon::tools_brush, "Brush", 100));
        else items.push_back(DoubleToolbarButton::create(Icon::tool_controls_add.image(), Icon::tool_controls_subtract.image(), "Both"));
    }
    bar->addItems(items);
    bar->refresh();
    setup.window->layoutIfNeeded();
    int step = 0;
    setup.compare(state, [&] {
        // Toggles at steps 0, 8, 16 and so on, so each opening or closing has eight frames, about
        // 133 ms, before it is reversed.
        if (step++ % 8 == 0) bar->disclosureButton()->toggle();
        testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
    });
}
BENCHMARK(expandingToolbarFrame)->Name("toolkit/expanding_bar_frame")->Iterations(48)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A settings panel: thirty labelled sliders in two columns under a segmented control.
struct SliderPanel {
    std::shared_ptr<SegmentedControl<int>> segmented;
    std::vector<std::shared_ptr<LabelledSlider>> sliders;
    // The value behind each slider, by the slider's index. The callbacks below hold this, so a
    // SliderPanel must not be copied or moved and must outlive any use of its sliders.
    std::vector<float> values = std::vector<float>(30, 0.5f);

    explicit SliderPanel(ui::Window& window) {
        auto panel = std::make_shared<ui::View>(graphics::Rect{{100, 40}, {700, 1000}});
        panel->setBackgroundColor(theme::colors().panelBackground);
        window.addSubview(panel);
        segmented = SegmentedControl<int>::create({{"Pixel", 0}, {"Vector", 1}, {"Both", 2}, {"None", 3}});
        // Lets the frame set on the next line stand; without this the control's place would be
        // left to constraints, and none are added here.
        segmented->setTranslatesAutoresizingMaskIntoConstraints(true);
        segmented->setFrame({{20, 10}, {400, 32}});
        panel->addSubview(segmented);
        for (int i = 0; i < 30; ++i) {
            // Even indices go left and odd ones right, with i / 2 as the row. Slider 7 sits at x =
            // 360, y = 60 + 62 × 3 = 246; the last row starts at 928 and ends at 984, inside the
            // 1000-point panel.
            auto slider = LabelledSlider::make({{20 + 340.0 * (i % 2), 60 + 62.0 * (i / 2)}, {320, 56}});
            slider->label()->setText("Setting " + std::to_string(i));
            slider->getValue = [this, i] { return values[size_t(i)]; };
            slider->onValueChanged = [this, i](const ContinuousValue<float>& v) { values[size_t(i)] = v.currentValue; };
            panel->addSubview(slider);
            // Comes after getValue is set, so the slider starts out showing 0.5.
            slider->refresh();
            sliders.push_back(slider);
        }
        // One layout after all the sliders are in, so building the panel stays out of the measured
        // steps.
        window.layoutIfNeeded();
    }
};

void segmentedIndicatorStep(benchmark::State& state) {
    Setup setup;
    dispatch::ManualClock clock;
    SliderPanel panel(*setup.window);
    int step = 0;
    setup.compare(state, [&] {
        // Every 13th step picks the next segment, and % 4 wraps from 3 back to 0. The 13 frames in
        // between, about 217 ms, carry the indicator across.
        if (step++ % 13 == 0) panel.segmented->setSelectedIndex((panel.segmented->selectedIndex() + 1) % 4, true, true);
        testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
    });
}
BENCHMARK(segmentedIndicatorStep)->Name("toolkit/segmented_indicator_step_in_30_slider_panel")->Iterations(52)->Unit(benchmark::kMicrosecond)->UseRealTime();

void labelledSliderDragStep(benchmark::State& state) {
    Setup setup;
    SliderPanel panel(*setup.window);
    // The reference stays valid because the panel's vector shares ownership of the slider and is
    // not changed after construction.
    LabelledSlider& dragged = *panel.sliders[7];
    float x = 0;
    setup.compare(state, [&] {
        // Moves on by 0.013 a step; after 77 steps x has passed 1 and starts again at 0, so each
        // step has a new position to draw.
        x = x >= 1 ? 0 : x + 0.013f;
        dragged.slider()->setValue(x);
        // Calls the handler by hand with the state changed, as a drag still under way reports
        // itself; no touch events are involved.
        dragged.slider()->onValueChanged({x, ContinuousInputState::changed});
    });
}
BENCHMARK(labelledSliderDragStep)->Name("toolkit/labelled_slider_drag_step_in_30_slider_panel")->Iterations(60)->Unit(benchmark::kMicrosecond)->UseRealTime();

void progressBarTick(benchmark::State& state) {
    Setup setup;
    dispatch::ManualClock clock;
    auto root = std::make_shared<ui::ViewController>();
    setup.window->setRootViewController(root);
    root->view()->setFrame({{0, 0}, SCREEN});
    auto progress = std::make_shared<Progress>();
    auto screen = ProgressViewController::create("Exporting", progress, [] {});
    // The screen must stay up through all the steps, whatever value the progress reaches; it is
    // dismissed by hand at the end.
    screen->autoDismiss = false;
    root->present(screen, false);
    progress->setCurrentRangeTitle("Exporting", std::string("frame 1 of 1000"));
    // Half a second of frames lets the newly presented screen settle. The update after it uses up
    // the damage so far, so the count below starts from a clean window.
    for (int i = 0; i < 30; ++i) testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
    setup.window->update();

    // Unchanged: ticks that find the same value move nothing and draw nothing.
    const uint64_t before = screen->barUpdates();
    int64_t unchangedDamage = 0;
    for (int i = 0; i < 60; ++i) {
        testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
        unchangedDamage += bench::damageArea(setup.window->update());
    }
    const uint64_t unchangedUpdates = screen->barUpdates() - before;

    float value = 0;
    setup.compare(state, [&] {
        // One tick is a thousandth of the bar. Past the end it starts over at 0.
        value = value >= 1 ? 0 : value + 0.001f;
        progress->setValue(value);
        // The new value is followed by one frame of the clock, so that the screen's own tick can
        // pick it up within the step.
        testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
    });
    state.counters["unchanged_bar_updates"] = double(unchangedUpdates);
    state.counters["unchanged_dirty_pixels"] = double(unchangedDamage);
    root->dismiss(false);
}
BENCHMARK(progressBarTick)->Name("toolkit/progress_bar_tick")->Iterations(60)->Unit(benchmark::kMicrosecond)->UseRealTime();
// --- Tabbed screens, lists, curves and the brush preview ------------------------------------
// - a tab switch of a settings screen filling the window (column reloaded, content swapped,
//   dirty area redrawn), beside a full redraw and copy;
// - a 400-point curve view redrawn with another curve, and a 50-case picker list scrolled one
//   row, each beside a full redraw and copy;
// - one frame of the 200 × 200 brush preview (its dab stamped and shown) beside the same canvas
//   drawing nothing, and against the 1/30 s it has at its 30 frames a second.

struct BenchCase {
    int64_t n = 0;
    bool operator==(const BenchCase&) const = default;
};

}  // namespace

namespace pemlark {
// A specialisation has to be declared in a namespace that encloses its template, which is why the
// unnamed namespace closes above and opens again after these two.
template <>
struct PickerItemTraits<BenchCase> {
    static std::span<const BenchCase> allCases() {
        // Built once, on the first call, and kept until the program ends, so the returned span
        // never dangles.
        static const std::vector<BenchCase> ALL = [] {
            std::vector<BenchCase> all;
            for (int64_t i = 0; i < 50; ++i) all.push_back({i});
            return all;
        }();
        return ALL;
    }
    static std::string description(BenchCase c) { return "Case " + std::to_string(c.n); }
};
template <>
struct StringConversion<BenchCase> {
    // The inverse of description: "Case 7" gives 7, and text without the prefix or without a
    // number after it gives nullopt. A shorter text such as "Ca" is no problem, as substr(0, 5)
    // returns what there is, and substr(5) is reached only when five characters matched.
    static std::optional<BenchCase> parseFromString(std::string_view text) {
        if (text.substr(0, 5) != "Case ") return std::nullopt;
        const std::optional<int64_t> n = StringConversion<int64_t>::fromString(text.substr(5));
        if (!n) return std::nullopt;
        return BenchCase{*n};
    }
};
}  // namespace pemlark

namespace {


void tabSwitch(benchmark::State& state) {
    (void)test::useProgramLook();
    Setup setup;
    auto tabs = std::make_shared<TabbedViewController>();
    tabs->options.title = "Settings";
    std::vector<TabbedViewController::Tab> list;
    for (int i = 0; i < 8; ++i) list.emplace_back(GUID("tab" + std::to_string(i)), "Tab " + std::to_string(i), nullptr);
    tabs->setTabs(list);
    // All eight pages, six labels each, exist before measuring, so a step pays for the switch and
    // not for making the views.
    for (const auto& t : list) {
        auto page = std::make_shared<ui::View>();
        for (int k = 0; k < 6; ++k) {
            auto label = std::make_shared<ui::Label>(graphics::Rect{{40, 40 + 50.0 * k}, {600, 30}});
            label->setText(t.name + ", setting " + std::to_string(k));
            page->addSubview(label);
        }
        tabs->set(page, t.id);
    }
    tabs->view()->setFrame({{0, 0}, SCREEN});
    setup.window->addSubview(tabs->view());
    setup.window->layoutIfNeeded();
    tabs->refresh();
    size_t next = 0;
    setup.compare(state, [&] {
        // Starts with tab 1 and wraps from 7 to 0, so each step selects a different tab from the
        // step before.
        next = (next + 1) % list.size();
        tabs->selectTab(list[next].id);
        setup.window->layoutIfNeeded();
    });
}
BENCHMARK(tabSwitch)->Name("toolkit/tab_switch")->Iterations(60)->Unit(benchmark::kMicrosecond)->UseRealTime();

void curveRedraw(benchmark::State& state) {
    (void)test::useProgramLook();
    Setup setup;
    auto view = std::make_shared<CurveView>(graphics::Rect{{100, 100}, {420, 420}});
    view->setLeftInset(10);
    view->setTopInset(10);
    setup.window->addSubview(view);
    bool custom = false;
    setup.compare(state, [&] {
        // Alternates between an eased curve and a straight line, so no step sets the curve that is
        // already shown.
        custom = !custom;
        view->setCurve(custom ? CurveDataSource::easing(EasingCurve::custom({0.6f, 0.1f}, {0.3f, 1}))
                              : CurveDataSource::easing(EasingCurve::linear()));
    });
}
BENCHMARK(curveRedraw)->Name("toolkit/curve_view_redraw_400")->Iterations(60)->Unit(benchmark::kMicrosecond)->UseRealTime();

void pickerScroll(benchmark::State& state) {
    Setup setup;
    auto picker = PickerListView<BenchCase>::make({{100, 100}, {100, 600}});
    setup.window->addSubview(picker);
    setup.window->layoutIfNeeded();
    // The first refresh and the layout after it fill the list before measuring, so the steps only
    // scroll.
    picker->refresh();
    setup.window->layoutIfNeeded();
    const auto scroll = picker->collectionView()->scrollView();
    double y = 0;
    setup.compare(state, [&] {
        // 50 rows of 44 points make 2200, and less the visible 600 the offset may reach 1600. It
        // climbs to 36 × 44 = 1584; the next step would be 1628, so it returns to 0. The 44 must
        // match the picker's row height for a step to be one row.
        y = y + 44 > 50 * 44 - 600 ? 0 : y + 44;
        scroll->setContentOffset({0, y});
        setup.window->layoutIfNeeded();
    });
}
BENCHMARK(pickerScroll)->Name("toolkit/picker_list_scroll_step_50")->Iterations(60)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A canvas that clears and shows nothing, for the empty frame.
class EmptyCanvasDelegate final : public CanvasDelegate {
public:
    CanvasDelegateRenderResultInfo render(RenderQueue&) override { return {}; }
};

void brushPreviewFrame(benchmark::State& state) {
    (void)test::useProgramLook();
    // The flag is static, so it affects every engine in the process. The inner block makes sure
    // that the fixture, engine and window are gone before it is switched off again.
    CanvasEngine::IS_TESTING = true;
    {
        brush_test::BrushFixture fx;
        auto engine = std::make_shared<test::BrushPreviewEngine>(fx);
        auto brush = fx.brush(brush_test::plainSettings());
        auto window = std::make_shared<ui::Window>(graphics::Size{440, 220}, 1);
        auto preview = std::make_shared<BrushPreviewPopover>();
        // Engine, brush and size are set before the first call to view(), so they are there when
        // the popover first needs them.
        preview->engine = engine;
        preview->brush = brush;
        preview->brushSize = 60;
        preview->view()->setFrame({{0, 0}, {200, 200}});
        window->addSubview(preview->view());
        auto emptyView = std::make_shared<ui::MetalView>(graphics::Rect{{220, 0}, {200, 200}},
                                                        GraphicsDevice::shared().device().value());
        window->addSubview(emptyView);
        // Shares the engine and the view size of the preview, so the difference between the two
        // frames comes from what is drawn.
        auto empty = Canvas::make(emptyView, engine, {});
        // Held here for the whole run, so the delegate lives on whether or not the canvas keeps it
        // alive.
        auto nothing = std::make_shared<EmptyCanvasDelegate>();
        empty->setDelegate(nothing);
        window->layoutIfNeeded();
        dispatch::ManualClock clock;
        // Four frames of 1/60 s let both canvases get past their start before anything is timed.
        for (int i = 0; i < 4; ++i) testkit::advanceAndDrain(clock, std::chrono::nanoseconds(16'666'667));
        // Runs one frame to its end on the GPU. The request makes an unchanged canvas draw again;
        // the empty block on the rendering thread then waits for the work queued there. Only after
        // that is the last command buffer the one of this frame, so the two waits must keep their
        // order.
        const auto frame = [&](Canvas& canvas) {
            canvas.setNeedsRender(std::nullopt, false, true);
            canvas.renderFrame();
            Threads::sync(Threads::rendering(), [] {});
            fx.renderer->waitForLastCommandBuffer();
        };
        Rounds rounds(1);
        for (auto _ : state) {
            rounds.work.push_back(secondsOnce([&] { frame(*preview->canvas()); }));
            rounds.peers[0].push_back(secondsOnce([&] { frame(*empty); }));
        }
        state.counters["frame_ms"] = rounds.workSeconds() * 1e3;
        state.counters["x_empty_frame"] = rounds.ratio(0);
        // The share of a 1/30 s frame that the work takes: 10 ms gives 0.3, and a value over 1
        // misses the 30 frames a second.
        state.counters["x_budget_1_30s"] = rounds.workSeconds() * 30;
        // The canvas and the popover are released first and the queues drained after, so work
        // still queued runs while the fixture and engine exist.
        empty.reset();
        preview->view()->removeFromSuperview();
        preview.reset();
        testkit::drainAll();
    }
    CanvasEngine::IS_TESTING = false;
}
BENCHMARK(brushPreviewFrame)->Name("toolkit/brush_preview_frame_200")->Iterations(30)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// Supplies main(), which runs the benchmarks registered above; --benchmark_filter matches the
// names given with Name().
BENCHMARK_MAIN();
