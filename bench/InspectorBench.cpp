// The property inspector on a 360-point panel at scales 1 and 2, headless:
// - one edit's refresh of a 40-control inspector (the diff, every visible cell's refresh, the
//   dirty redraw), beside a full redraw of the panel and beside a memcpy of its pixels;
// - setControlGroups of 200 controls, first (every cell made) and repeated (every cell kept),
//   beside building the list of control values alone;
// - a 500-item dropdown list pushed, and scrolled one step (its dirty redraw) beside a full
//   redraw;
// - idle: 1,000 turns of the loop with nothing changed, and the frames they drew (goal 0).
// Ratios are medians of the rounds' ratios.
#include "bench/DamagedChange.hpp"
#include "bench/Rounds.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/DropDownControlCell.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/ui/InspectorTestSupport.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pemlark;
using bench::Rounds;
using bench::secondsOnce;


// A 360 × 1400-point inspector panel at the scale, the program's icons installed first.
struct Panel : inspectortest::InspectorHost {
    // The comma expression runs useProgramLook before the base class is built, which a call in the
    // constructor's body could not do. The cast to void discards its result.
    explicit Panel(double scale) : InspectorHost(((void)test::useProgramLook(), graphics::Size{360, 1400}), {}, scale) {}
    // Composes everything whether it changed or not, so it gives the upper bound that a dirty
    // redraw is held against.
    [[nodiscard]] double fullRedraw() { return secondsOnce([&] { window->compositor().composeAll(ui::mediaTime()); }); }
};

// n controls of four kinds over a model of floats, in groups of eight.
struct BenchModel {
    // The controls point straight at these floats, so the vector is sized once and must not grow
    // while controls refer to it.
    std::vector<float> values;
    // At the starting value of 0.5 the toggles are off and the dropdowns read "Off", since both
    // test for more than 0.5.
    explicit BenchModel(size_t n) : values(n, 0.5f) {}
};

// Builds new control values on each call. The ids depend only on the index, so a second call over
// the same model gives controls that the inspector can match with the cells it has.
std::vector<InspectorControlGroup> benchGroups(const std::shared_ptr<BenchModel>& m) {
    std::vector<InspectorControlGroup> groups;
    std::vector<AnyInspectorControl> controls;
    for (size_t i = 0; i < m->values.size(); ++i) {
        const GUID id("c" + std::to_string(i));
        // The closures hold this raw pointer and not the model, so they are good only while the
        // model lives.
        float* value = &m->values[i];
        // The kinds take turns, so a full group has two of each: controls 0 and 4 are sliders, 1
        // and 5 toggles, 2 and 6 inputs, 3 and 7 dropdowns.
        switch (i % 4) {
            case 0:
                controls.push_back(SliderControl{.id = id, .label = "Amount " + std::to_string(i), .current = [value] { return *value; },
                                                 .onChange = [value](const ContinuousValue<float>& v) { *value = v.currentValue; }});
                break;
            case 1:
                controls.push_back(ToggleControl{.id = id, .label = "Switch " + std::to_string(i), .current = [value] { return *value > 0.5f; },
                                                 .onChange = [value](bool on) { *value = on ? 1.0f : 0.0f; }});
                break;
            case 2:
                controls.push_back(InputControl<float>{.id = id, .label = "Size", .value = [value] { return *value; },
                                                       .onValueChange = [value](const float& v) { *value = v; }});
                break;
            default:
                // The dropdown only shows the model's value; its change handler is empty because
                // no benchmark here picks an item.
                controls.push_back(DropdownControl{.id = id, .label = "Mode", .current = [value] { return std::string(*value > 0.5f ? "On" : "Off"); },
                                                   .onChange = [](const DropdownControl::Item&, const DropdownControl::DropdownContext&) {},
                                                   .options = std::vector<DropdownControl::Group>{{std::nullopt, {{.title = "On"}, {.title = "Off"}}}}});
        }
        // A group is closed at eight controls or at the last one, so a remainder is kept: 40
        // controls give 5 groups, 200 give 25, and 10 would give groups of 8 and 2.
        if (controls.size() == 8 || i + 1 == m->values.size()) {
            groups.emplace_back("Group " + std::to_string(groups.size()), nullptr, 0, std::function<void(ui::View&)>{}, std::move(controls));
            // A vector that was moved from has no promised content, so it is cleared before the
            // next group fills it.
            controls.clear();
        }
    }
    return groups;
}

void inspectorEditRefresh(benchmark::State& state) {
    Panel p(double(state.range(0)));
    auto model = std::make_shared<BenchModel>(40);
    p.inspector->setControlGroups(benchGroups(model));
    // Lays out and draws the new cells before the rounds, so that the first edit does not pay for
    // them.
    p.update();
    int step = 0;
    bench::compareWithFullRedrawAndMemcpy(state, *p.window, [&] {
        // The value swings between 0.8 on odd steps and 0.2 on even ones, so each refresh finds a
        // real difference; the same value twice would leave nothing to redraw.
        model->values[0] = (++step % 2) ? 0.8f : 0.2f;  // the first slider, as a drag leaves it
        p.inspector->refresh();
        (void)p.window->update();
    }, "x_memcpy_panel", "refresh_ms");
}
BENCHMARK(inspectorEditRefresh)->Name("inspector/edit_refresh_40_controls")->ArgName("scale")->Arg(1)->Arg(2)
    ->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void inspectorSetGroups(benchmark::State& state) {
    const bool repeated = state.range(0) == 1;
    Rounds rounds(1);
    auto model = std::make_shared<BenchModel>(200);
    // The repeated case keeps one panel whose cells are made here, outside the times. The other
    // case builds an empty panel in each round, so that every cell is new.
    std::unique_ptr<Panel> kept = repeated ? std::make_unique<Panel>(1) : nullptr;
    if (kept) kept->inspector->setControlGroups(benchGroups(model));
    for (auto _ : state) {
        std::unique_ptr<Panel> fresh = repeated ? nullptr : std::make_unique<Panel>(1);
        Panel& p = repeated ? *kept : *fresh;
        // The groups are built inside the time too, as a caller would build them, which is why the
        // peer below times that part alone.
        rounds.work.push_back(secondsOnce([&] {
            p.inspector->setControlGroups(benchGroups(model));
            (void)p.window->update();
        }));
        rounds.peers[0].push_back(secondsOnce([&] { benchmark::DoNotOptimize(benchGroups(model)); }));
    }
    // The library's own time covers the whole loop body, with the fresh panel and the peer in it,
    // so this counter is the one to read for the setting.
    state.counters["set_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_build_values"] = rounds.ratio(0);
}
BENCHMARK(inspectorSetGroups)->Name("inspector/set_control_groups_200")->ArgName("repeated")->Arg(0)->Arg(1)
    ->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void inspectorDropdownList(benchmark::State& state) {
    Panel p(double(state.range(0)));
    std::vector<DropdownControl::Item> items;
    for (int i = 0; i < 500; ++i) items.push_back({.title = "Item " + std::to_string(i)});
    p.inspector->setControlGroups({InspectorControlGroup(std::vector<AnyInspectorControl>{DropdownControl{
        .id = GUID("list"), .label = "Font", .current = [] { return std::string("Item 3"); },
        .onChange = [](const DropdownControl::Item&, const DropdownControl::DropdownContext&) {},
        .options = std::vector<DropdownControl::Group>{{"Fonts", items}}}})});
    // The cell for the list must exist before it can be looked up by its id below.
    p.update();
    const auto row = std::dynamic_pointer_cast<DropDownControlCell>(p.inspector->inspector()->collectionView()->cell(GUID("list")));
    // The list is pushed once, before the rounds, so this is a single time and not a median.
    // Settling inside it makes the time include the slide.
    const double push = secondsOnce([&] {
        row->presentDropdown();
        p.settle();
    });
    // There is a presented dropdown only after the push, so its scroll view cannot be fetched
    // earlier.
    const auto scroll = row->presentedDropdown()->collectionView()->scrollView();
    Rounds rounds(1);
    int step = 0;
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            // Each step moves the list by 44 points: 44, 88 and so on. The remainder takes it back
            // to the top after 199 steps, at 8,756 points, though 30 rounds get no further than
            // 1,320.
            scroll->setContentOffset({0, 44.0 * (++step % 200)});
            (void)p.window->update();
        }));
        // The full redraw follows the scroll in the same round, so both draw the list at the same
        // offset.
        rounds.peers[0].push_back(p.fullRedraw());
    }
    state.counters["push_and_slide_ms"] = push * 1e3;
    state.counters["scroll_step_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_full_redraw"] = rounds.ratio(0);
}
BENCHMARK(inspectorDropdownList)->Name("inspector/dropdown_500_items")->ArgName("scale")->Arg(1)->Arg(2)
    ->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void inspectorIdle(benchmark::State& state) {
    Panel p(1);
    auto model = std::make_shared<BenchModel>(40);
    p.inspector->setControlGroups(benchGroups(model));
    // Draws the panel's first frame before the count starts, or it would be taken for an idle one.
    p.update();
    int64_t drawn = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            // Work that was posted to the main queue could dirty the panel, so each turn runs it
            // before the window is asked to draw.
            dispatch::drainMainQueue();
            // An update that returns something other than an empty result drew a frame. With one
            // iteration the count is out of 1,000 turns.
            if (!p.window->update().empty()) ++drawn;
        }
    }
    state.counters["frames_drawn"] = double(drawn);  // goal: 0
}
BENCHMARK(inspectorIdle)->Name("inspector/idle_1000_turns")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
