// The brush editor presented over the editor screen of a 1920 × 1080 project in a 1920 × 1080
// headless window drawing into its own buffer (a 1350 × 1080 pad), on a brush with jitter of
// size, rotation, opacity and scatter, with ten strokes drawn on the pad:
// - opening the editor to its first frame (made, presented, the window drawn), beside a full
//   redraw of the window with it open;
// - a spacing change to the pad presented (the replay of the ten strokes, the pad's frame, the
//   window), median and p95, beside stamping the same strokes once with the brush directly and
//   beside the replay interval (0.05 s);
// - a step of the spacing slider and the window's redraw, beside a full redraw and a memcpy of the
//   window's pixels;
// - rebuildTabs() (all eleven tabs and the inspector) beside building the stroke tab's groups;
// - the screen left alone after the pad settled, for 600 display frames (10 s) on a stepped
//   clock: the frames with main-queue work and the frames the window redrew (goal: 0).
// Ratios are medians of the rounds' ratios.
#include "bench/EditorScreenSetup.hpp"
#include "bench/Rounds.hpp"
#include "bench/UserFolders.hpp"

#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PencilInput.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/foundation/SeededRandom.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "engine/ui/brushes/BrushEditorInspectorHost.hpp"
#include "engine/ui/brushes/BrushEditorPad.hpp"
#include "engine/ui/brushes/BrushEditorPadArea.hpp"
#include "engine/ui/brushes/BrushEditorReplayThrottle.hpp"
#include "engine/ui/brushes/BrushEditorTabHandlers.hpp"
#include "engine/ui/brushes/BrushEditorViewController.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace pemlark {
namespace {

using bench::Rounds;
using bench::secondsOnce;
using Tab = Preferences::BrushEditorTab;

constexpr double WINDOW_W = 1920, WINDOW_H = 1080;
constexpr int PAD_STROKES = 10;
constexpr auto REPLAY_WAIT_LIMIT = std::chrono::seconds(10);

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

struct OpenBrushEditor : bench::HeadlessEditorScreen {
    std::shared_ptr<BrushEditorViewController> brushEditor;
    std::optional<BrushSettingsHandle> brush;

    // strokes: whether the pad gets its ten strokes; without, the editor is left closed (open()).
    explicit OpenBrushEditor(bool strokes = true) : HeadlessEditorScreen(1, WINDOW_W, WINDOW_H, true, {1920, 1080}) {
        BrushManager::copyDefaultBrushResourcesToDisk();
        engine->brushManager()->load();
        auto settings =
            BrushSettings(GUID(BrushSettings::DEFAULT_SHAPE_TEXTURE), GUID(BrushSettings::DEFAULT_GRAIN_TEXTURE));
        settings.name = "Bench";
        settings.spacing = 0.2f;
        settings.scatter = 0.6f;
        settings.sizeJitter = 0.4f;
        settings.rotationJitter = 0.5f;
        settings.opacityJitter = 0.3f;
        const auto collection = engine->brushManager()->brushLibrary().collections.front();
        brush = engine->brushManager()->addBrush(*engine->resourceManager(), collection, settings, std::nullopt, std::nullopt, true);
        if (!brush || !strokes) return;
        open();
        for (int i = 0; i < 4; ++i) settle();
        if (!brushEditor->pad()) return;
        for (int k = 0; k < PAD_STROKES; ++k) drawStroke(k);
        settle();
    }
    // The editor made and presented over the editor screen, and the window's next frame drawn.
    void open() {
        brushEditor = BrushEditorViewController::make(engine, *brush, TexturePixelFormat::bgra8, screen->view()->bounds());
        screen->present(brushEditor, false);
        dispatch::drainMainQueue();
        (void)window->update();
    }
    void close() {
        if (brushEditor && brushEditor->presentingViewController()) brushEditor->dismiss(false);
        settle();
        brushEditor.reset();
        settle();
    }
    ~OpenBrushEditor() { close(); }
    [[nodiscard]] bool ready() const {
        return brushEditor && brushEditor->pad() && int(pad().currentStrokeInputPaths().size()) == PAD_STROKES;
    }
    [[nodiscard]] BrushEditorPad& pad() const { return *brushEditor->pad(); }
    // The k-th stroke across the pad through its brush tool, 41 inputs in events of four.
    void drawStroke(int k) {
        auto* tool = dynamic_cast<BrushTool*>(pad().editor()->activeTool().get());
        if (!tool) return;
        const Float2 from{60, float(60 + 100 * k)}, to{1290, float(110 + 100 * k)};
        const double t0 = ui::mediaTime();
        tool->strokes().pencilInputsDidBegin();
        for (int i = 0; i <= 40; i += 4) {
            PencilInputSet set;
            for (int j = i; j < std::min(41, i + 4); ++j) {
                PencilInput input;
                input.position = input.screenPosition = from + (to - from) * (float(j) / 40);
                input.force = 0.3f + 0.5f * float(j) / 40;
                input.altitude = 1.5707963f;
                input.type = ui::TouchType::pencil;
                input.timestamp = t0 + double(j) / 120;
                set.inputs.push_back(input);
            }
            tool->strokes().didReceive(set);
            pad().editor()->canvasDelegate()->renderPreDisplay(pad().canvas()->renderQueue());
        }
        tool->strokes().pencilInputsDidEnd(false);
        pad().editor()->refresh();
        settle();
    }
    template <class C>
    [[nodiscard]] std::optional<C> row(Tab tab, const std::string& label) const {
        for (const auto& g : brushEditor->tabbedInspector()->tabs.at(brushEditorTabId(tab)))
            for (const auto& c : g.controls)
                if (const C* typed = c.as<C>(); typed && typed->label == label) return *typed;
        return std::nullopt;
    }
    // Renders the pad's canvas now and waits for the GPU.
    void renderPadAndWait() const {
        Canvas& canvas = *pad().canvas();
        auto done = std::make_shared<std::atomic<bool>>(false);
        canvas.tryRenderImmediately([done](const Renderer::RenderCompletionInfo&) { *done = true; });
        const auto limit = std::chrono::steady_clock::now() + REPLAY_WAIT_LIMIT;
        while (!*done && std::chrono::steady_clock::now() < limit) {
            dispatch::drainMainQueue();
            std::this_thread::yield();
        }
    }
    // Until the pad has drawn more than `after` replays and no further one is due.
    bool waitForReplaysPast(int64_t after) const {
        const auto throttle = brushEditor->padArea().replayThrottle();
        const auto limit = std::chrono::steady_clock::now() + REPLAY_WAIT_LIMIT;
        while ((pad().pixelReplayCount() <= after || throttle->isRunning()) && std::chrono::steady_clock::now() < limit) {
            dispatch::drainMainQueue();
            std::this_thread::yield();
        }
        return pad().pixelReplayCount() > after;
    }
    // The replay interval has passed since the last run: the next change replays at once.
    void quiet() {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        (void)waitForReplaysPast(pad().pixelReplayCount() - 1);
        renderPadAndWait();
        settle();  // the pad's frame presented, so that the next round starts from a drawn window
    }
    [[nodiscard]] double fullRedraw() {
        return secondsOnce([&] { window->compositor().composeAll(ui::mediaTime()); });
    }
};

// The first slider under the view with the range given.
std::shared_ptr<Slider> findSlider(const std::shared_ptr<ui::View>& view, float min, float max) {
    if (auto slider = std::dynamic_pointer_cast<Slider>(view); slider && slider->minimumValue == min && slider->maximumValue == max)
        return slider;
    for (const auto& sub : view->subviews())
        if (auto found = findSlider(sub, min, max)) return found;
    return nullptr;
}

// The pad's strokes stamped once by a brush of the same settings into a texture of the pad's
// size, as the replay does, run on the GPU and waited for.
struct DirectStamping {
    std::shared_ptr<Engine> engine;
    std::shared_ptr<Brush> brush;
    std::shared_ptr<SeededRandom> rng;
    std::shared_ptr<Texture> texture;

    DirectStamping(const std::shared_ptr<Engine>& e, const std::shared_ptr<BrushSettingsContainer>& settings, Int2 size)
        : engine(e) {
        brush = Brush::make(settings, BrushServices{engine->resourceManager(), engine->preferences(), engine->brushManager()});
        rng = std::make_shared<SeededRandom>();
        rng->setMinValue(std::numeric_limits<int64_t>::min());
        rng->setMaxValue(120000);
        TextureDescriptor descriptor;
        descriptor.size = size;
        descriptor.pixelFormat = TexturePixelFormat::bgra8;
        descriptor.storageMode = TextureStorageMode::shared;
        descriptor.mipmapLevels = 1;
        descriptor.samples = 1;
        texture = getAndCaptureTexture(*engine->resourceManager(), descriptor);
    }
    ~DirectStamping() {
        if (texture) engine->resourceManager()->release(*texture);
    }
    void stamp(const std::vector<BrushEditorPad::StrokeInputPath>& strokes) {
        const TextureHandle target(texture->id(), texture->size(), TexturePixelFormat::bgra8, false);
        RenderQueue queue;
        for (const auto& s : strokes) {
            BrushEditorPad::replayStroke(*brush, rng, s, target);
            (void)brush->endStroke(queue);
        }
        engine->renderer()->render(queue.graph(), RenderTarget(texture, gpu::LoadAction::clear), RenderMode::editing, false);
        engine->renderer()->waitForLastCommandBuffer();
    }
};

void spacingChange(benchmark::State& state) {
    OpenBrushEditor open;
    if (!open.ready()) {
        state.SkipWithError("no brush editor with ten strokes on its pad");
        return;
    }
    const auto spacing = open.row<SliderControl>(Tab::stroke, "Spacing");
    if (!spacing) {
        state.SkipWithError("no spacing row");
        return;
    }
    DirectStamping direct(open.engine, open.brushEditor->settings(), open.pad().canvas()->size());
    open.quiet();
    Rounds rounds(1);
    int64_t late = 0;
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        const float value = wide ? 0.3f : 0.2f;
        const int64_t before = open.pad().pixelReplayCount();
        rounds.work.push_back(secondsOnce([&] {
            spacing->onChange({value, ContinuousInputState::ended});
            late += !open.waitForReplaysPast(before);
            open.renderPadAndWait();
            (void)open.window->update();
        }));
        rounds.peers[0].push_back(secondsOnce([&] { direct.stamp(open.pad().currentStrokeInputPaths()); }));
        open.quiet();
    }
    const double p95 = percentile(rounds.work, 0.95);
    state.counters["change_to_present_ms"] = rounds.workSeconds() * 1e3;
    state.counters["change_to_present_p95_ms"] = p95 * 1e3;
    state.counters["direct_stamping_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["x_direct_stamping"] = rounds.ratio(0);
    state.counters["x_replay_interval"] = rounds.workSeconds() / BrushEditorReplayThrottle::INTERVAL;
    state.counters["p95_x_replay_interval"] = p95 / BrushEditorReplayThrottle::INTERVAL;
    state.counters["pad_w"] = double(open.pad().canvas()->size().x);
    state.counters["pad_h"] = double(open.pad().canvas()->size().y);
    state.counters["replays_missing"] = double(late);
}
BENCHMARK(spacingChange)->Name("brush_editor/spacing_change_10_strokes")->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the editor over the editor screen to its first frame (made, presented, the main queue
// run and the window drawn), beside a full redraw of the window with the editor open.
void openToFirstDraw(benchmark::State& state) {
    OpenBrushEditor setup(false);
    if (!setup.brush) {
        state.SkipWithError("no brush");
        return;
    }
    Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] { setup.open(); }));
        if (!setup.brushEditor->pad()) return state.SkipWithError("no pad");
        setup.settle();
        rounds.peers[0].push_back(setup.fullRedraw());
        setup.close();
    }
    bench::countMilliseconds(state, rounds, "open_ms", "full_redraw_ms", "x_full_redraw");
}
BENCHMARK(openToFirstDraw)->Name("brush_editor/open_to_first_draw")->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void sliderStep(benchmark::State& state) {
    OpenBrushEditor open;
    const std::shared_ptr<Slider> slider =
        open.ready() && open.brushEditor->tabbedInspector() ? findSlider(open.brushEditor->tabbedInspector(), 0, 2) : nullptr;
    if (!slider || !slider->onValueChanged) {
        state.SkipWithError("no spacing slider on the stroke tab");
        return;
    }
    open.quiet();
    std::vector<std::byte> copy(open.surface.size());
    Rounds rounds(2);
    float value = 0.2f;
    for (auto _ : state) {
        value = value > 0.6f ? 0.2f : value + 0.02f;
        rounds.work.push_back(secondsOnce([&] {
            slider->setValue(value);
            slider->onValueChanged({value, ContinuousInputState::changed});
            dispatch::drainMainQueue();
            (void)open.window->update();
        }));
        rounds.peers[0].push_back(open.fullRedraw());
        rounds.peers[1].push_back(secondsOnce([&] {
            std::memcpy(copy.data(), open.surface.data(), open.surface.size());
            benchmark::DoNotOptimize(copy.data());
        }));
        open.quiet();
    }
    state.counters["step_redraw_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_full_redraw"] = rounds.ratio(0);
    state.counters["x_memcpy_window"] = rounds.ratio(1);
}
BENCHMARK(sliderStep)->Name("brush_editor/slider_step_redraw")->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void rebuildTabs(benchmark::State& state) {
    OpenBrushEditor open;
    if (!open.ready()) {
        state.SkipWithError("no brush editor");
        return;
    }
    const std::shared_ptr<BrushEditorRowHost> host = open.brushEditor->inspectorHost();
    Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] { open.brushEditor->rebuildTabs(); }));
        rounds.peers[0].push_back(secondsOnce([&] { benchmark::DoNotOptimize(brushEditorTabGroups(Tab::stroke, host)); }));
        open.settle();
    }
    bench::countMilliseconds(state, rounds, "rebuild_tabs_ms", "one_tab_ms", "x_one_tab");
}
BENCHMARK(rebuildTabs)->Name("brush_editor/rebuild_tabs")->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// After a change has been replayed and drawn: 600 display frames on a stepped clock.
void idle(benchmark::State& state) {
    OpenBrushEditor open;
    const auto spacing = open.ready() ? open.row<SliderControl>(Tab::stroke, "Spacing") : std::nullopt;
    if (!spacing) {
        state.SkipWithError("no brush editor");
        return;
    }
    spacing->onChange({0.3f, ContinuousInputState::ended});
    open.quiet();
    dispatch::ManualClock clock;
    const auto frame = std::chrono::nanoseconds(1'000'000'000 / 60);
    const auto turn = [&] {
        clock.advance(frame);
        const size_t work = dispatch::drainMainQueue();
        const bool drew = !open.window->update().empty();
        return std::pair{work > 0, drew};
    };
    for (int i = 0; i < 120; ++i) (void)turn();  // the pad's anti-aliasing steps and any fade end
    int64_t wakeUps = 0, draws = 0;
    for (auto _ : state) {
        wakeUps = draws = 0;
        for (int i = 0; i < 600; ++i) {
            const auto [woke, drew] = turn();
            wakeUps += woke;
            draws += drew;
        }
    }
    state.counters["wake_ups_of_600_frames"] = double(wakeUps);
    state.counters["draws_of_600_frames"] = double(draws);
}
BENCHMARK(idle)->Name("brush_editor/idle_10s")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "brush-editor-bench"); }
