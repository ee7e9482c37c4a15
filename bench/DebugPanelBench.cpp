// The debug panel over an editor screen of a 1920 × 1080 project (twenty-four frames of twelve
// filled squares), in a 1560 × 1040 headless window drawing into its own buffer:
// - opening the panel (made, presented, its eleven tabs' groups built, shown) beside a full
//   redraw of the window;
// - the main run loop left idle for 10 s with the panel open, its wake-ups beside those of the
//   editor alone over the same 10 s.
#include "bench/ExportScreenSetup.hpp"
#include "bench/Rounds.hpp"
#include "bench/UserFolders.hpp"

#include "engine/ui/debug/DebugPanel.hpp"
#include "engine/ui/editor/EditorViewController.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <unistd.h>
#include <memory>

namespace pemlark::bench {
namespace {

constexpr double PANEL_WINDOW_W = 1560, PANEL_WINDOW_H = 1040;
constexpr std::chrono::seconds IDLE_TIME{10};

struct OpenEditor : bench::HeadlessEditorScreen {
    OpenEditor() : HeadlessEditorScreen(1, PANEL_WINDOW_W, PANEL_WINDOW_H, true, {1920, 1080}) {
        OpenExportScreen::fillClip(*screen->editor()->currentClip());
        settle();
    }
    [[nodiscard]] EditorViewController& editorView() const {
        return *std::dynamic_pointer_cast<EditorViewController>(screen->editor()->editor()->viewController());
    }
    [[nodiscard]] double fullRedraw() {
        return secondsOnce([&] { window->compositor().composeAll(ui::mediaTime()); });
    }
    // The main loop's sleeps while it runs idle for the time.
    static uint64_t idleWakeUps(std::chrono::seconds time) {
        const uint64_t before = dispatch::mainLoopSleepCount();
        dispatch::Queue::main().asyncAfter(time, [] { dispatch::stopMainLoop(); });
        dispatch::runMainLoop();
        const uint64_t sleeps = dispatch::mainLoopSleepCount() - before;
        return sleeps > 0 ? sleeps - 1 : 0;  // the first sleep is the idle wait itself
    }
};

void openPanel(benchmark::State& state) {
    OpenEditor open;
    Rounds rounds(1);
    for (auto _ : state) {
        std::shared_ptr<DebugViewController> panel;
        rounds.work.push_back(secondsOnce([&] {
            panel = open.editorView().editorKeyCommands().presentDebugPanel();
            open.settle();
        }));
        rounds.peers[0].push_back(open.fullRedraw());
        if (panel) panel->dismiss(false);
        open.settle();
    }
    bench::countMilliseconds(state, rounds, "open_ms", "full_redraw_ms", "x_full_redraw");
}

void idleWithPanel(benchmark::State& state) {
    OpenEditor open;
    uint64_t editorAlone = 0, withPanel = 0;
    for (auto _ : state) {
        editorAlone = OpenEditor::idleWakeUps(IDLE_TIME);
        const std::shared_ptr<DebugViewController> panel = open.editorView().editorKeyCommands().presentDebugPanel();
        open.settle();
        withPanel = OpenEditor::idleWakeUps(IDLE_TIME);
        if (panel) panel->dismiss(false);
        open.settle();
    }
    state.counters["wake_ups_10s"] = double(withPanel);
    state.counters["editor_alone_wake_ups_10s"] = double(editorAlone);
    state.counters["extra_wake_ups"] = double(withPanel) - double(editorAlone);
}

BENCHMARK(openPanel)->Name("debug_panel/open")->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(idleWithPanel)->Name("debug_panel/idle_10s")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace pemlark::bench

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "debug-panel-bench"); }
