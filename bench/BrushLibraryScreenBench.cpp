// The brush library popover over the editor screen of a 1920 × 1080 project in a 1280 × 800
// headless window:
// - opening it (built, reloaded, first frame drawn) with the built-in library and with 50
//   collections of 100 brushes each, beside a full redraw of the window and a memcpy of its pixels;
// - a collection click and a step of the brushes' scroll (the dirty redraw), beside a full redraw.
// Ratios are medians of the rounds' ratios.
#include "bench/BrushCollections.hpp"
#include "bench/ExportScreenSetup.hpp"
#include "bench/Rounds.hpp"
#include "bench/UserFolders.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/ui/brushes/BrushLibraryViewController.hpp"
#include "engine/ui/editor/EditorViewController.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace pemlark {
namespace {

using bench::Rounds;
using bench::secondsOnce;

constexpr int LARGE_COLLECTIONS = 50, LARGE_BRUSHES = 100;

// The editor screen of the export benchmarks' project, the export screen left closed.
struct EditorWithLibrary {
    bench::OpenExportScreen open;
    std::shared_ptr<Popover> popover;
    std::shared_ptr<BrushLibraryViewController> library;

    explicit EditorWithLibrary(bool large) {
        open.exportScreen->dismiss(false);
        open.settle();
        open.exportScreen.reset();
        if (large) {
            std::vector<BrushCollectionHandle> written;
            for (int c = 0; c < LARGE_COLLECTIONS; ++c) {
                const GUID id("BENCH-COLLECTION-" + std::to_string(c));
                if (bench::writeBrushCollection(id, "BENCH-" + std::to_string(c) + "-BRUSH-", LARGE_BRUSHES))
                    written.emplace_back(id);
            }
            open.engine->brushManager()->load();
            open.engine->brushManager()->sharedLibrary()->brushLibrary.update([&](BrushLibrary& library) {
                library.collections.insert(library.collections.end(), written.begin(), written.end());
            });
        }
    }
    [[nodiscard]] EditorViewController& editorScreen() const {
        return *std::static_pointer_cast<EditorViewController>(open.screen->editor()->editor()->viewController());
    }
    // Built, presented, reloaded and drawn once.
    void show() {
        library = std::make_shared<BrushLibraryViewController>();
        library->engine = open.engine;
        library->editor = open.screen->editor()->editor();
        library->brushToolType = ToolType::brush;
        popover = std::make_shared<Popover>(library);
        popover->sourceView = editorScreen().view();
        present(editorScreen(), popover, false);
        open.settle();
    }
    void hide() {
        if (library) dismissPopover(*library, false);
        open.settle();
        library.reset();
        popover.reset();
    }
};

void opening(benchmark::State& state, bool large) {
    EditorWithLibrary screen(large);
    std::vector<std::byte> copy(screen.open.surface.size());
    Rounds rounds(2);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] { screen.show(); }));
        rounds.peers[0].push_back(screen.open.fullRedraw());
        rounds.peers[1].push_back(secondsOnce([&] {
            std::memcpy(copy.data(), screen.open.surface.data(), copy.size());
            benchmark::DoNotOptimize(copy.data());
        }));
        screen.hide();
    }
    state.counters["open_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_full_redraw"] = rounds.ratio(0);
    state.counters["x_memcpy_window"] = rounds.ratio(1);
}
void openBuiltIn(benchmark::State& state) { opening(state, false); }
void openLarge(benchmark::State& state) { opening(state, true); }
BENCHMARK(openBuiltIn)->Name("brush_library_screen/open_built_in")->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(openLarge)->Name("brush_library_screen/open_50x100")->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// A click on another collection (through the tool, the panes reloaded) and a 80-point step of
// the brushes' scroll, each with the window's dirty redraw, beside a full redraw.
void clickAndScroll(benchmark::State& state) {
    EditorWithLibrary screen(true);
    screen.show();
    const std::vector<BrushCollectionHandle> collections = screen.open.engine->brushManager()->brushLibrary().collections;
    if (collections.empty() || !screen.library) {
        state.SkipWithError(("no brush library: " + std::to_string(collections.size()) + (screen.library ? " shown" : " not shown")).c_str());
        return;
    }
    size_t next = 0;
    Rounds clicks(1), scrolls(1);
    for (auto _ : state) {
        next = (next + 1) % collections.size();
        clicks.work.push_back(secondsOnce([&] {
            screen.library->didTapCollection(collections[next].id(), screen.library->view());
            (void)screen.open.window->update();
        }));
        clicks.peers[0].push_back(screen.open.fullRedraw());
        const auto pane = screen.library->brushSelectionView();
        const auto scroll = pane ? pane->scrollView() : nullptr;
        if (!scroll) continue;
        scrolls.work.push_back(secondsOnce([&] {
            scroll->setContentOffset({0, scroll->contentOffset().y + 80});
            (void)screen.open.window->update();
        }));
        scrolls.peers[0].push_back(screen.open.fullRedraw());
    }
    state.counters["click_ms"] = clicks.workSeconds() * 1e3;
    state.counters["click_x_full_redraw"] = clicks.ratio(0);
    state.counters["scroll_ms"] = scrolls.workSeconds() * 1e3;
    state.counters["scroll_x_full_redraw"] = scrolls.ratio(0);
    screen.hide();
}
BENCHMARK(clickAndScroll)->Name("brush_library_screen/click_and_scroll")->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("brush-library-screen-bench-" + std::to_string(::getpid()));
    return pemlark::bench::runBenchmarksInUserFolders(argc, argv, root);
}
