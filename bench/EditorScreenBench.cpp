// The editor screen: a brush stroke's input to present on a 20-layer clip at 1920 × 1080 (median
// and 95th percentile of every sample, and the median of each stroke's first move) beside the
// 1/60 s budget and beside the editor's frame render alone; the open editor at rest in the real
// program under Xvfb, its CPU time and wake-ups over 10 s beside a bare SDL window's; a panel
// toggle (at the fit, which re-fits the canvas, and zoomed in, which does not) and a full-screen
// switch, composed and shown, beside a full redraw plus a memcpy of the window's dirty area.
#include "bench/DamagedChange.hpp"
#include "bench/EditorScreenSetup.hpp"
#include "bench/Rounds.hpp"
#include "bench/UserFolders.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/KeyboardShortcut.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/ui/UiMap.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pemlark {
namespace {

constexpr double W = 1920, H = 1080;

// An editor screen on a 1920 × 1080 project of layerCount frame-by-frame layers in a headless
// window of that size.
struct OpenEditor : bench::HeadlessEditorScreen {
    int64_t framesLost = 0;

    explicit OpenEditor(int layerCount) : HeadlessEditorScreen(layerCount, W, H) {
        screen->editor()->editor()->setSelectedTool(ToolType::brush);
        settle();
    }
    [[nodiscard]] Editor& editor() const { return *screen->editor()->editor(); }
    // The canvas drawn now, the GPU waited for, the window composed.
    void present() {
        Canvas& canvas = *editor().canvas();
        editor().refresh();
        // A frame with nothing dirty draws nothing and completes nothing.
        const IntRect dirty = canvas.needsRefreshRect();
        if (dirty.size.x <= 0 || dirty.size.y <= 0) {
            window->update();
            return;
        }
        // The previous frame's bookkeeping ends on the main queue.
        for (int i = 0; i < 1000 && canvas.inFlightRendersCount() > 0; ++i) {
            dispatch::drainMainQueue();
            std::this_thread::yield();
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        canvas.tryRenderImmediately([done](const Renderer::RenderCompletionInfo&) { *done = true; });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!*done && std::chrono::steady_clock::now() < limit) {
            dispatch::drainMainQueue();
            std::this_thread::yield();
        }
        if (!*done) ++framesLost;
        window->update();
    }
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void strokeInputToPresent(benchmark::State& state) {
    OpenEditor open(20);
    std::vector<double> samples, firstMoves, frames;
    uint64_t contact = 1;
    for (auto _ : state) {
        // One stroke of 60 samples across the canvas, each presented before the next arrives.
        const uint64_t id = ++contact;
        const graphics::Point start{500, 300};
        ui::test::sendTouch(*open.window, id, ui::TouchPhase::began, start, ui::mediaTime(), ui::TouchType::pencil);
        for (int i = 1; i <= 60; ++i) {
            const graphics::Point p{start.x + 12.0 * i, start.y + 5.0 * i};
            samples.push_back(bench::secondsOnce([&] {
                ui::test::sendTouch(*open.window, id, ui::TouchPhase::moved, p, ui::mediaTime() + 0.004 * i,
                                    ui::TouchType::pencil);
                open.present();
            }));
            if (i == 1) firstMoves.push_back(samples.back());
        }
        ui::test::sendTouch(*open.window, id, ui::TouchPhase::ended, {1220, 600}, ui::mediaTime() + 0.3,
                            ui::TouchType::pencil);
        open.present();
        // The frame alone: the whole canvas rendered again, no input.
        for (int i = 0; i < 10; ++i)
            frames.push_back(bench::secondsOnce([&] {
                open.editor().canvas()->setNeedsRender(std::nullopt, true, false);
                open.present();
            }));
        pemlark::undo(*open.screen->editor()->editor());
    }
    const double median = bench::median(samples), p95 = percentile(samples, 0.95), frame = bench::median(frames);
    state.counters["input_to_present_median_ms"] = median * 1e3;
    state.counters["input_to_present_p95_ms"] = p95 * 1e3;
    state.counters["first_move_ms"] = bench::median(firstMoves) * 1e3;  // the stroke's start: press to first present
    state.counters["frame_render_ms"] = frame * 1e3;
    state.counters["x_60hz_budget_median"] = median / (1.0 / 60);
    state.counters["x_60hz_budget_p95"] = p95 / (1.0 / 60);
    state.counters["x_frame_render"] = frame > 0 ? median / frame : 0;
    state.counters["frames_without_completion"] = double(open.framesLost);
}
BENCHMARK(strokeInputToPresent)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void panelToggleAndFullScreen(benchmark::State& state) {
    OpenEditor open(20);
    EditorViewController& view = *std::dynamic_pointer_cast<EditorViewController>(open.editor().viewController());
    bool fullScreen = false;
    const bool toggleFullScreen = state.range(0) == 1;
    if (state.range(0) == 2) {
        // Zoomed in, away from the fit: the toggle does not re-fit, so only the panel's side changes.
        for (int i = 0; i < 3; ++i) view.editorKeyCommands().perform(KeyboardShortcutEditorAction::canvasZoomIn);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        while (std::chrono::steady_clock::now() < until) {
            open.settle();
            open.present();
        }
    }
    bench::compareChangeWithFullRedraw(
        state, *open.window,
        [&] {
            if (toggleFullScreen) {
                fullScreen = !fullScreen;
                view.layout().toggleFullscreen();
            } else {
                view.panels().togglePanels(true, false, false);
            }
            open.editor().refresh();
        },
        [&](const auto& damage) { bench::showDamage(damage, open.surface, open.shown, int64_t(W)); });
}
BENCHMARK(panelToggleAndFullScreen)->Arg(0)->Arg(1)->Arg(2)->Iterations(30)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The real program at rest with the demo open, beside a bare SDL window.
struct ProcessRest {
    double cpuSeconds = 0;
    long switches = 0;
};
ProcessRest rest(pid_t pid) {
    ProcessRest r;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    if (f.size() > 12) r.cpuSeconds = (std::stod(f[11]) + std::stod(f[12])) / double(::sysconf(_SC_CLK_TCK));
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                r.switches += std::stol(line.substr(line.find(':') + 1));
    }
    return r;
}

pid_t spawn(const char* program, const std::string& display, const std::filesystem::path& home,
            const std::filesystem::path& map) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("PEMLARK_HOME", home.c_str(), 1);
        ::setenv("FMH_SKIP_ONBOARDING", "1", 1);
        ::setenv("FLICKMOTH_UI_MAP", map.c_str(), 1);
        for (const char* v : {"PEMLARK_DOCUMENTS_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) ::unsetenv(v);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(program, program, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

void idleEditor(benchmark::State& state) {
    ui::test::VirtualDisplay display;
    if (display.name().empty()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("editor-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ProcessRest app, bare;
    for (auto _ : state) {
        const pid_t a = spawn(FLICKMOTH_EXECUTABLE, display.name(), home, home / "map.txt");
        const pid_t b = spawn(BARE_SDL_EXECUTABLE, display.name(), home, home / "bare-map.txt");
        if (const auto tile = ui::test::waitForView(home / "map.txt", "library/item/" + ProjectPaths::demoProjectId.text())) {
            const std::string point = std::to_string((*tile)[0] + (*tile)[2] / 2) + " " + std::to_string((*tile)[1] + (*tile)[3] / 2);
            (void)std::system(("DISPLAY=" + display.name() +
                               " sh -c 'w=$(xdotool search --sync --onlyvisible --class flickmoth | head -n1) && "
                               "xdotool windowmove \"$w\" 0 0 && xdotool mousemove --window \"$w\" " + point + " click 1'")
                                  .c_str());
        }
        const bool opened = ui::test::waitForView(home / "map.txt", "editor/canvas").has_value();
        // At rest: two seconds to settle, then ten seconds counted.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const ProcessRest a0 = rest(a), b0 = rest(b);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const ProcessRest a1 = rest(a), b1 = rest(b);
        for (const pid_t pid : {a, b}) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (!opened) state.SkipWithError("the editor did not open");
        app = {a1.cpuSeconds - a0.cpuSeconds, a1.switches - a0.switches};
        bare = {b1.cpuSeconds - b0.cpuSeconds, b1.switches - b0.switches};
        state.SetIterationTime(10);
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    state.counters["editor_cpu_ms_10s"] = app.cpuSeconds * 1e3;
    state.counters["bare_sdl_cpu_ms_10s"] = bare.cpuSeconds * 1e3;
    state.counters["editor_wakeups_10s"] = double(app.switches);
    state.counters["bare_sdl_wakeups_10s"] = double(bare.switches);
    state.counters["x_bare_sdl_wakeups"] = bare.switches > 0 ? double(app.switches) / double(bare.switches) : 0;
}
BENCHMARK(idleEditor)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "editor-screen-bench"); }
