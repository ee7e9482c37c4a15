// The brush library popover over the editor screen of a 1920 × 1080 project in a 1280 × 800
// headless window:
// - opening it (built, reloaded, first frame drawn) with the built-in library and with 50
//   collections of 100 brushes each, beside a full redraw of the window and a memcpy of its pixels;
// - a collection click and a step of the brushes' scroll (the dirty redraw), beside a full redraw;
// - a reorder drag step in the brushes pane on a manual clock: the time from the input event to
//   the presented frame (median and p95), beside a full redraw, and the share of the window drawn;
// - the main run loop left idle for 10 s once the thumbnails settled: wake-ups and draws with the
//   library open (0 expected) beside the editor alone, the editor's autosave and backup timers off.
// Ratios are medians of the rounds' ratios.
#include "bench/BrushCollections.hpp"
#include "bench/ExportScreenSetup.hpp"
#include "bench/Rounds.hpp"
#include "bench/UserFolders.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/collection/DragAndDropController.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/ui/brushes/BrushCell.hpp"
#include "engine/ui/brushes/BrushLibraryViewController.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/Timer.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <unistd.h>

namespace pemlark {
namespace {

using bench::Rounds;
using bench::secondsOnce;

constexpr int LARGE_COLLECTIONS = 50, LARGE_BRUSHES = 100;
constexpr std::chrono::nanoseconds DISPLAY_REFRESH{16'666'667};
constexpr std::chrono::seconds IDLE_TIME{10};
// Only a lost thumbnail task takes this long: a guard, never a measure.
constexpr std::chrono::seconds THUMBNAIL_SETTLE_LIMIT{60};

double percentile95(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * 0.95))];
}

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
    // The first benchmark collection (100 brushes) selected; false without one.
    bool selectLargeCollection() {
        const std::vector<BrushCollectionHandle> collections = open.engine->brushManager()->brushLibrary().collections;
        if (!library || collections.size() < size_t(LARGE_COLLECTIONS)) return false;
        library->didTapCollection(collections[collections.size() - LARGE_COLLECTIONS].id(), library->view());
        open.settle();
        return library->selectedCollectionBrushes().size() == size_t(LARGE_BRUSHES);
    }
    // On the real clock: the window updated until no thumbnail refresh runs or waits; false when
    // the guard ran out.
    bool settleThumbnails() {
        ThumbnailManager& thumbnails = *open.engine->thumbnailManager();
        const auto limit = std::chrono::steady_clock::now() + THUMBNAIL_SETTLE_LIMIT;
        while (std::chrono::steady_clock::now() < limit) {
            dispatch::drainMainQueue();
            (void)open.window->update();
            if (thumbnails.activeThumbnailRefreshTask.isDone() && !thumbnails.hasQueuedWork()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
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

// A brush cell of the brushes pane held until it lifts, then dragged up and down over the pane's
// visible cells with its thumbnails settled, one display refresh a step (the input, then what the
// refresh runs: the drop placeholder's reload, the snapshot following the finger, the window's
// redraws): the time from the input event to the last frame presented, beside a full redraw; the
// frames presented and the share of the window's pixels changed (and drawn, out to whole tiles)
// per step.
void reorderDragStep(benchmark::State& state) {
    EditorWithLibrary screen(true);
    screen.show();
    if (!screen.selectLargeCollection() || !screen.settleThumbnails()) {
        state.SkipWithError("no benchmark collection shown, or its thumbnails never settled");
        return;
    }
    const auto pane = screen.library->brushSelectionView();
    const std::vector<BrushSettingsHandle> brushes = screen.library->selectedCollectionBrushes();
    const auto cell = pane->cell(brushes[1].id());
    if (!cell) {
        state.SkipWithError("the second brush has no cell");
        return;
    }
    dispatch::ManualClock clock;
    ui::Window& window = *screen.open.window;
    std::chrono::steady_clock::time_point presentedAt;
    int64_t drawnPixels = 0, frames = 0;
    window.setPresenter([&](const std::vector<ui::DamageRect>& damage) {
        presentedAt = std::chrono::steady_clock::now();
        ++frames;
        for (const ui::DamageRect& d : damage) drawnPixels += d.width() * d.height();
    });
    const auto refresh = [&] {
        clock.advance(DISPLAY_REFRESH);
        dispatch::drainMainQueue();
    };
    const graphics::Size cellSize = cell->bounds().size;
    const graphics::Point from = cell->convertToView(graphics::Point{0.5 * cellSize.width, 0.5 * cellSize.height}, nullptr);
    const graphics::Rect paneFrame = pane->convertToView(pane->bounds(), nullptr);
    // The finger's path: between the first cell and the pane's last whole cell, a quarter of a
    // cell a step.
    const double top = paneFrame.origin.y + 0.5 * cellSize.height;
    const double bottom = paneFrame.origin.y + paneFrame.size.height - cellSize.height;
    ui::test::sendTouch(window, 1, ui::TouchPhase::began, from, ui::mediaTime());
    for (int i = 0; i < 40; ++i) refresh();  // the long press and the lift
    graphics::Point finger = from;
    double direction = 1;
    std::vector<double> steps;
    Rounds rounds(1);
    int64_t drawnTotal = 0, framesTotal = 0;
    uint64_t tilePixels = 0;
    for (auto _ : state) {
        finger.y += direction * 0.25 * cellSize.height;
        if (finger.y > bottom || finger.y < top) {
            direction = -direction;
            finger.y = std::clamp(finger.y, top, bottom);
        }
        presentedAt = {};
        drawnPixels = frames = 0;
        const uint64_t tilesBefore = window.compositor().statistics().pixelsDrawn;
        const auto input = std::chrono::steady_clock::now();
        ui::test::sendTouch(window, 1, ui::TouchPhase::moved, finger, ui::mediaTime());
        refresh();
        tilePixels += window.compositor().statistics().pixelsDrawn - tilesBefore;
        const auto end = frames > 0 ? presentedAt : std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - input).count();
        steps.push_back(seconds);
        rounds.work.push_back(seconds);
        drawnTotal += drawnPixels;
        framesTotal += frames;
        rounds.peers[0].push_back(screen.open.fullRedraw());
    }
    const bool dragging = pane->dragController().state() == DragState::dragging;
    ui::test::sendTouch(window, 1, ui::TouchPhase::ended, finger, ui::mediaTime());
    for (int i = 0; i < 40; ++i) refresh();  // the drop's animation
    window.setPresenter({});
    const double windowPixels = window.bounds().size.width * window.bounds().size.height;
    const double count = double(std::max<size_t>(1, steps.size()));
    state.counters["step_ms"] = rounds.workSeconds() * 1e3;
    state.counters["step_p95_ms"] = percentile95(steps) * 1e3;
    state.counters["full_redraw_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["step_x_full_redraw"] = rounds.ratio(0);
    state.counters["step_p95_x_full_redraw"] = percentile95(steps) / rounds.peerSeconds(0);
    state.counters["frames_per_step"] = double(framesTotal) / count;
    state.counters["drawn_share_of_window"] = double(drawnTotal) / count / windowPixels;
    state.counters["tiles_drawn_share_of_window"] = double(tilePixels) / count / windowPixels;
    state.counters["dragging"] = dragging ? 1 : 0;
    screen.hide();
}
BENCHMARK(reorderDragStep)->Name("brush_library_screen/reorder_drag_step")->Iterations(120)->Unit(benchmark::kMillisecond)->UseRealTime();

// The main run loop's wake-ups (sleeps after the first) and the window's draws while it runs idle.
struct IdleCount {
    uint64_t wakeUps = 0, draws = 0;
};
IdleCount idleFor(ui::Window& window, std::chrono::seconds time) {
    IdleCount count;
    window.setPresenter([&](const std::vector<ui::DamageRect>&) { ++count.draws; });
    const uint64_t before = dispatch::mainLoopSleepCount();
    dispatch::Queue::main().asyncAfter(time, [] { dispatch::stopMainLoop(); });
    dispatch::runMainLoop();
    const uint64_t sleeps = dispatch::mainLoopSleepCount() - before;
    count.wakeUps = sleeps > 0 ? sleeps - 1 : 0;  // the first sleep is the idle wait itself
    window.setPresenter({});
    return count;
}

// The editor alone, then the library open on the benchmark collection with its thumbnails
// settled, each left idle for 10 s.
void idleAfterThumbnails(benchmark::State& state) {
    EditorWithLibrary screen(true);
    IdleCount alone, withLibrary;
    bool settled = false;
    size_t shownThumbnails = 0;
    // The editor's autosave (30 s) and backup (60 s) timers would fall into one window or the
    // other as the setup's time on the machine decides: off for both, once the turns they had
    // queued have passed.
    double longest = 0;
    for (const std::shared_ptr<ui::Timer>& timer : {screen.open.screen->autosave()->timer(), backupTimer(*screen.open.screen->editor())})
        if (timer) {
            timer->invalidate();
            longest = std::max(longest, timer->interval());
        }
    (void)idleFor(*screen.open.window, std::chrono::seconds(int64_t(std::ceil(longest)) + 1));
    for (auto _ : state) {
        (void)screen.settleThumbnails();
        alone = idleFor(*screen.open.window, IDLE_TIME);
        screen.show();
        if (!screen.selectLargeCollection()) {
            state.SkipWithError("no benchmark collection shown");
            return;
        }
        settled = screen.settleThumbnails();
        shownThumbnails = 0;
        if (const auto pane = screen.library->brushSelectionView())
            for (const auto& [id, cell] : pane->cells())
                if (const auto tile = std::dynamic_pointer_cast<BrushCell>(cell); tile && tile->imageView()->image())
                    ++shownThumbnails;
        withLibrary = idleFor(*screen.open.window, IDLE_TIME);
        screen.hide();
    }
    state.counters["wake_ups_10s"] = double(withLibrary.wakeUps);
    state.counters["draws_10s"] = double(withLibrary.draws);
    state.counters["editor_alone_wake_ups_10s"] = double(alone.wakeUps);
    state.counters["editor_alone_draws_10s"] = double(alone.draws);
    state.counters["thumbnails_settled"] = settled ? 1 : 0;
    state.counters["tiles_showing_thumbnails"] = double(shownThumbnails);
}
BENCHMARK(idleAfterThumbnails)->Name("brush_library_screen/idle_10s_after_thumbnails")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "brush-library-screen-bench"); }
