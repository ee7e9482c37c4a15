// The settings sheet over an editor screen of a 1920 × 1080 project in a 1280 × 800 headless
// window drawing into its own buffer:
// - opening the sheet (eight tabs built) to its first frame, beside a full redraw of the window;
// - a toggle changed and the window's dirty redraw, beside a full redraw and a memcpy of the
//   window's pixels;
// - a pressure-curve drag step to the window presented, beside one display frame (1/60 s);
// - the information tab's storage text (asked at every redraw) over a project folder of 2 GB
//   (2,000 sparse files of 1 MB), beside du -sb of the same folder;
// - the sheet left open for 600 display frames (10 s): the frames that redraw anything (0).
// Ratios are medians of the rounds' ratios.
#include "bench/EditorScreenSetup.hpp"
#include "bench/Rounds.hpp"
#include "bench/UserFolders.hpp"

#include "engine/canvas/CanvasEngine.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"
#include "engine/ui/settings/BrushPressureCurveSubInspector.hpp"
#include "engine/ui/settings/SettingsViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace pemlark {
namespace {

using bench::Rounds;
using bench::secondsOnce;

// Each benchmark builds its own headless screen from this fixture and, apart from the one that
// times the opening itself, opens the sheet before its loop. Controls are looked up by tab and
// localised label and driven through their own callbacks, not through pointer events, and
// window->update() then presents the change. The full redraw used as a peer goes straight to the
// compositor of the same window. A control that cannot be found ends the benchmark with an error
// instead of a number.
struct OpenSettingsSheet : bench::HeadlessEditorScreen {
    static constexpr double W = 1280, H = 800;

    OpenSettingsSheet() : HeadlessEditorScreen(1, W, H, true, {1920, 1080}) {}
    ~OpenSettingsSheet() {
        // The body of the destructor runs before the base is torn down, so the screen and the
        // window still exist while the dismissal settles.
        if (screen) screen->dismiss(false);
        settle();
    }
    // Gives null when what the screen presents is not the settings sheet; the callers test for
    // that before looking up a control.
    std::shared_ptr<SettingsViewController> open() {
        screen->openSettings(std::nullopt);
        settle();
        return std::dynamic_pointer_cast<SettingsViewController>(screen->presentedViewController());
    }
    void close() {
        screen->dismiss(false);
        settle();
    }
    [[nodiscard]] double fullRedraw() {
        return secondsOnce([&] { window->compositor().composeAll(ui::mediaTime()); });
    }
    template <class C>
    [[nodiscard]] const C* control(SettingsViewController& sheet, Preferences::SettingsTab tab, const std::string& label) {
        // Takes the first control in the tab that has both the type and the label, so the label
        // must be the localised text, not its key. The result is a plain pointer that owns
        // nothing: callers keep the sheet in a shared_ptr while they use it.
        for (const InspectorControlGroup& g : sheet.tabbedInspector()->tabs.at(SettingsViewController::tabId(tab)))
            for (const AnyInspectorControl& c : g.controls)
                if (const C* typed = c.as<C>(); typed && typed->label == label) return typed;
        return nullptr;
    }
};

void openSheet(benchmark::State& state) {
    OpenSettingsSheet setup;
    Rounds rounds(1);
    for (auto _ : state) {
        // Spells out the opening instead of calling open(), which would add settle() to the time.
        // Draining the main queue before the update lets work queued by the opening count towards
        // the first frame.
        rounds.work.push_back(secondsOnce([&] {
            setup.screen->openSettings(std::nullopt);
            dispatch::drainMainQueue();
            (void)setup.window->update();
        }));
        // Timed before the sheet is closed, so the peer draws the same window content, sheet
        // included. Closing afterwards lets the next round open a new sheet.
        rounds.peers[0].push_back(setup.fullRedraw());
        setup.close();
    }
    state.counters["open_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_full_redraw"] = rounds.ratio(0);
}
BENCHMARK(openSheet)->Name("settings/open_sheet")->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void toggleRedraw(benchmark::State& state) {
    OpenSettingsSheet setup;
    const auto sheet = setup.open();
    const ToggleControl* toggle =
        sheet ? setup.control<ToggleControl>(*sheet, Preferences::SettingsTab::general, localized("settings.auto_merge_layer_after_paste"))
              : nullptr;
    if (!toggle) {
        state.SkipWithError("no toggle");
        return;
    }
    // Allocated and zeroed before the loop, so the memcpy peer pays neither for the allocation nor
    // for touching the pages for the first time.
    std::vector<std::byte> copy(setup.surface.size());
    bool on = false;
    Rounds rounds(2);
    for (auto _ : state) {
        // Flipped each round, so every onChange brings a value other than the last: true in the
        // first round, false in the second, and false again after the 60th.
        on = !on;
        rounds.work.push_back(secondsOnce([&] {
            toggle->onChange(on);
            dispatch::drainMainQueue();
            (void)setup.window->update();
        }));
        // The order of the peers fixes the ratio indexes used below: 0 is the full redraw, 1 the
        // memcpy.
        rounds.peers[0].push_back(setup.fullRedraw());
        rounds.peers[1].push_back(secondsOnce([&] {
            std::memcpy(copy.data(), setup.surface.data(), setup.surface.size());
            benchmark::DoNotOptimize(copy.data());
        }));
    }
    state.counters["toggle_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_full_redraw"] = rounds.ratio(0);
    state.counters["x_memcpy_window"] = rounds.ratio(1);
}
BENCHMARK(toggleRedraw)->Name("settings/toggle_redraw")->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

void curveDrag(benchmark::State& state) {
    OpenSettingsSheet setup;
    const auto sheet = setup.open();
    const SubInspectorControl* row =
        sheet ? setup.control<SubInspectorControl>(*sheet, Preferences::SettingsTab::tools, localized("settings.brush.pressure_curve"))
              : nullptr;
    if (!row) {
        state.SkipWithError("no curve row");
        return;
    }
    const auto page = std::dynamic_pointer_cast<BrushPressureCurveSubInspector>(row->createSubInspector());
    page->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
    sheet->present(page, false);
    setup.settle();
    // The drag begins outside the timing, so the samples hold nothing but changed steps.
    page->handleDrag(pressurecurve::viewPoint({0.5f, 0.3f}, 300), ContinuousInputState::began, true);
    std::vector<double> samples;
    float y = 0.3f;
    for (auto _ : state) {
        // Climbs by 0.01 a step and falls back to 0.3 once past 0.7. The point therefore moves at
        // every step, and no step repeats the curve of the one before.
        y = y > 0.7f ? 0.3f : y + 0.01f;
        samples.push_back(secondsOnce([&] {
            page->handleDrag(pressurecurve::viewPoint({0.5f, y}, 300), ContinuousInputState::changed, false);
            (void)setup.window->update();
        }));
    }
    const double median = bench::median(samples);
    state.counters["drag_to_present_ms"] = median * 1e3;
    // Multiplying by 60 is dividing by 1/60 s: a median of 4 ms gives 0.24 of a display frame.
    state.counters["x_display_frame"] = median * 60;
}
BENCHMARK(curveDrag)->Name("settings/curve_drag")->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads the number that du prints ahead of the path, and gives 0 when the pipe cannot be opened or
// no number comes back. pclose waits for the child, so a caller timing this function measures the
// whole run, the start of the shell included.
uint64_t duBytes(const std::filesystem::path& folder) {
    FILE* pipe = ::popen(("du -sb '" + folder.string() + "'").c_str(), "r");
    if (!pipe) return 0;
    unsigned long long bytes = 0;
    if (std::fscanf(pipe, "%llu", &bytes) != 1) bytes = 0;
    ::pclose(pipe);
    return bytes;
}

void storageText(benchmark::State& state) {
    OpenSettingsSheet setup;
    const std::filesystem::path folder = ProjectPaths::projectFolderPath(setup.project->id()) / "Textures";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 2000; ++i) {
        std::ofstream file(folder / ("sparse-" + std::to_string(i)), std::ios::binary);
        // Seeking to 1,048,575 and writing one byte makes a file exactly 1 MiB long with a hole in
        // front of it. The 2,000 files add up to 2,097,152,000 bytes of length while taking little
        // disk space on file systems that support holes. The -b of du counts length, not blocks,
        // so it sees the full size.
        file.seekp((1 << 20) - 1);
        file.put('\0');
    }
    const auto sheet = setup.open();
    const InputControl<std::string>* text =
        sheet ? setup.control<InputControl<std::string>>(*sheet, Preferences::SettingsTab::info, localized("project_info.storage_usage"))
              : nullptr;
    if (!text) {
        state.SkipWithError("no storage row");
        return;
    }
    Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] { benchmark::DoNotOptimize(text->value()); }));
        // The parent of Textures is the project folder, so du also counts whatever else the
        // project holds.
        rounds.peers[0].push_back(secondsOnce([&] { benchmark::DoNotOptimize(duBytes(folder.parent_path())); }));
    }
    state.counters["storage_text_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_du_sb"] = rounds.ratio(0);
}
BENCHMARK(storageText)->Name("settings/storage_text_2gb")->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void idleSheet(benchmark::State& state) {
    OpenSettingsSheet setup;
    const auto sheet = setup.open();
    // The editor's canvas finishes its frames under the sheet first.
    for (int i = 0; i < 30; ++i) setup.settle();
    size_t redrawingFrames = 0;
    for (auto _ : state) {
        redrawingFrames = 0;
        // The loop adds no wait between frames: 600 updates run back to back, standing for 10 s at
        // 60 frames a second.
        for (int frame = 0; frame < 600; ++frame) {
            dispatch::drainMainQueue();
            // The comparison adds 1 for a frame whose update reports something redrawn and 0 for
            // an idle one.
            redrawingFrames += !setup.window->update().empty();
        }
    }
    state.counters["redrawing_frames_of_600"] = double(redrawingFrames);
}
BENCHMARK(idleSheet)->Name("settings/idle_10s")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "settings-bench"); }
