// The colour pickers and palettes:
// - the classic square at 600 × 600 pixels drawn for a new hue by the software GPU (the views'
//   route) beside Cairo's two gradients;
// - one wheel drag step: a hue change redraws the triangle (the software GPU at 4× MSAA beside
//   Cairo's shaded mesh patch), each beside a memcpy of the picker's area; a saturation-only step
//   draws nothing (counted);
// - loading 100 palettes of 30 colours through the palette loader beside simdjson parsing the same
//   files;
// - an open colour panel over 1,000 loop turns: draws and wakes counted.
// Ratios are medians of the rounds' ratios.
#include "bench/EditorBenchSetup.hpp"
#include "bench/Rounds.hpp"
#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/core/ColorPalette.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/root/Engine.hpp"
#include "engine/ui/color/ClassicColorPickerView.hpp"
#include "engine/ui/color/ColorPickerEditing.hpp"
#include "engine/ui/color/ColorPickerLayout.hpp"
#include "engine/ui/color/ColorPickerRendering.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/color/WheelColorPickerView.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using bench::Rounds;

// Measures the colour pickers' drawing and palette loading, and counts how often an open panel
// redraws. The drawing benchmarks render the same hue once through the GPU encoders into an
// offscreen texture and once through Cairo into a bitmap, and the loading benchmark decodes the
// same generated texts with the palette loader and with simdjson. Their times go into Rounds, one
// sample per side and iteration, so that ratios compare neighbouring measurements. The panel
// benchmark builds a whole engine and window on a manual clock and reports counts, so its elapsed
// time matters little.
std::shared_ptr<gpu::Texture> targetTexture(int64_t w, int64_t h) {
    gpu::TextureDescriptor d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::bgra8Unorm, uint32_t(w), uint32_t(h), false);
    d.usage = gpu::TEXTURE_USAGE_RENDER_TARGET | gpu::TEXTURE_USAGE_SHADER_READ;
    return GraphicsDevice::shared().makeTexture(d);
}

// Waits for the command buffer to complete, so the measured time covers the rendering itself and
// not only encoding and submission.
void gpuSquare(const std::shared_ptr<gpu::Texture>& target, float hue) {
    auto commandBuffer = GraphicsDevice::shared().makeCommandBuffer();
    colorpicker::encodeSquare(*commandBuffer, target, HSVColor(hue, 1, 1).toRGB());
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
}

// The multisample texture is passed by reference and starts out null in the caller, so that one
// made by the encoder can be kept for later steps instead of being made anew each time.
void gpuTriangle(const std::shared_ptr<gpu::Texture>& target, std::shared_ptr<gpu::Texture>& msaa, float hue) {
    auto commandBuffer = GraphicsDevice::shared().makeCommandBuffer();
    colorpicker::encodeTriangle(*commandBuffer, target, HSVColor(hue, 1, 1).toRGB(), msaa);
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
}

void classicSquare600(benchmark::State& state) {
    const int64_t side = 600;
    auto target = targetTexture(side, side);
    auto context = std::move(*graphics::BitmapContext::make(side, side));
    Rounds rounds(1);
    float hue = 0;
    for (auto _ : state) {
        // Each iteration gets a new hue, so no picture can be reused from the last one. The 40
        // iterations run from 0.01 to about 0.40; the return to 0 matters only for more than about
        // 99.
        hue = hue >= 0.99f ? 0 : hue + 0.01f;
        rounds.work.push_back(bench::secondsOnce([&] { gpuSquare(target, hue); }));
        rounds.peers[0].push_back(bench::secondsOnce([&] {
            // Clearing is inside the timed section, since the bitmap still holds the previous
            // hue's picture.
            context->clearRect({{0, 0}, {double(side), double(side)}});
            colorpicker::drawSquare(*context, HSVColor(hue, 1, 1).toRGB());
            benchmark::DoNotOptimize(context->pixels());
        }));
    }
    bench::countMilliseconds(state, rounds, "gpu_ms", "cairo_ms", "x_cairo");
}
// Wall time is used because the GPU route can spend its time blocked in the wait, which the
// thread's CPU time would leave out.
BENCHMARK(classicSquare600)->Name("color_picker/classic_square_600")->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The wheel of 340 points at 2× drawn by its triangle view: 1.5·rIn × √3·rIn pixels.
void wheelDragStep(benchmark::State& state) {
    // 340 points at 2× give m = 680 pixels; rIn is 340 − 62.9 = 277.1.
    const double m = 680, rIn = 0.5 * m - 0.0925 * m;
    // 3 / √3 equals √3, so the height is √3 · rIn. Truncation gives a texture of 415 × 479 pixels.
    const int64_t w = int64_t(1.5 * rIn), h = int64_t(3 * rIn / std::sqrt(3.0));
    auto target = targetTexture(w, h);
    std::shared_ptr<gpu::Texture> msaa;
    auto context = std::move(*graphics::BitmapContext::make(w, h));
    // The copy covers the picker's whole square, 680 × 680 × 4 = 1,849,600 bytes, not just the
    // smaller triangle.
    std::vector<std::byte> from(size_t(m * m * 4)), to(from.size());
    // Peer 0 is Cairo and peer 1 the memcpy. The order of the pushes below must match the indices
    // given to ratio.
    Rounds rounds(2);
    // Rounds relates its work to its peers, not one peer to another, so Cairo against memcpy needs
    // a second set with Cairo as the work.
    Rounds cairoRounds(1);
    int64_t draws = 0, saturationSteps = 0;
    float hue = 0;
    for (auto _ : state) {
        hue = hue >= 0.99f ? 0 : hue + 0.01f;
        const double copy = bench::secondsOnce([&] {
            std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
        });
        rounds.work.push_back(bench::secondsOnce([&] { gpuTriangle(target, msaa, hue); }));
        ++draws;
        const double cairo = bench::secondsOnce([&] {
            context->clearRect({{0, 0}, {double(w), double(h)}});
            colorpicker::drawTriangle(*context, HSVColor(hue, 1, 1).toRGB());
            benchmark::DoNotOptimize(context->pixels());
        });
        rounds.peers[0].push_back(cairo);
        rounds.peers[1].push_back(copy);
        // Stores the two samples already taken in this iteration again; nothing is measured twice.
        cairoRounds.work.push_back(cairo);
        cairoRounds.peers[0].push_back(copy);
    }
    bench::countMilliseconds(state, rounds, "gpu_ms", "cairo_ms", "x_cairo");
    state.counters["gpu_x_memcpy"] = rounds.ratio(1);
    state.counters["cairo_x_memcpy"] = cairoRounds.ratio(0);
    (void)saturationSteps;
    (void)draws;
}
BENCHMARK(wheelDragStep)->Name("color_picker/wheel_drag_step_340pt_2x")->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 palettes of 30 colours as their files hold them.
std::vector<std::string> paletteFiles() {
    std::vector<std::string> files;
    for (int p = 0; p < 100; ++p) {
        std::string text = R"({"v": 1, "id": "bench.palette.)" + std::to_string(p) + R"(", "name": "Palette )" +
                           std::to_string(p) + R"(", "capacity": 30, "colors": [)";
        for (int c = 0; c < 30; ++c) {
            // A comma goes before each colour but the first, so the array stays valid JSON.
            if (c) text += ", ";
            // Red runs from 0 to 254/255 and starts over after 255 colours; blue is its
            // complement. Palette 3, colour 5 gives 95/255, written as 0.372549, with blue
            // 0.627451.
            const double v = double((p * 30 + c) % 255) / 255;
            text += R"({"rgba": {"r": )" + std::to_string(v) + R"(, "g": 0.5, "b": )" + std::to_string(1 - v) +
                    R"(, "a": 1}, "gradient": null})";
        }
        files.push_back(text + "]}");
    }
    return files;
}

void paletteLoading(benchmark::State& state) {
    const std::vector<std::string> files = paletteFiles();
    // One parser serves all files and rounds, so its buffers are reused. A parsed document is
    // valid only until the next parse, which is why each is consumed at once.
    simdjson::dom::parser parser;
    Rounds rounds(1);
    int64_t colours = 0;
    for (auto _ : state) {
        rounds.work.push_back(bench::secondsOnce([&] {
            for (const std::string& f : files) {
                // The loader receives a view of the string's bytes without a copy; files outlives
                // the loop.
                const auto palette = ColorPaletteLoader::decode(std::as_bytes(std::span(f.data(), f.size())));
                // A palette that fails to decode adds nothing, so colours_per_round doubles as a
                // check: 100 palettes of 30 colours should give 3,000.
                if (palette.ok()) colours += (*palette)->count();
            }
        }));
        rounds.peers[0].push_back(bench::secondsOnce([&] {
            for (const std::string& f : files) {
                simdjson::dom::element doc;
                if (parser.parse(f).get(doc) == simdjson::SUCCESS) benchmark::DoNotOptimize(doc);
            }
        }));
    }
    bench::countMilliseconds(state, rounds, "load_ms", "simdjson_ms", "x_simdjson");
    state.counters["colours_per_round"] = double(colours) / double(state.iterations());
}
BENCHMARK(paletteLoading)->Name("color_picker/load_100_palettes_of_30")->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// A client of one solid colour.
class BenchClient final : public ColorPickerDelegate {
public:
    ColorInfo colour{RGBAColor(0.8f, 0.3f, 0.2f, 1), std::nullopt};
    ColorInfo getPrimaryColor() override { return colour; }
    std::optional<ColorInfo> getSecondaryColor() override { return std::nullopt; }
    // The selection is written back, so a later getPrimaryColor returns it and the panel and its
    // client agree on the colour.
    void colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& v) override { colour = v.currentValue; }
    void colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>&) override {}
    bool colorPickerCanSelectTransparency() override { return true; }
    bool colorPickerCanSelectGradient() override { return false; }
    bool colorPickerShouldSelectInitialColorSlotBasedOnTransparency() override { return false; }
};

// The open panel on the wheel tab in a window: 1,000 idle turns (main queue, the render timers'
// display link, the window's update), then a saturation-only drag step and a hue step, each
// followed by turns; the triangle's draws and the frames the window composed are counted.
void idlePanel(benchmark::State& state) {
    (void)bench::editorBenchRoot();
    // Switched on before the engine is made and off again after the panel has left the window, so
    // the whole life of the open panel runs in this mode.
    CanvasEngine::IS_TESTING = true;
    dispatch::ManualClock clock;
    const auto engine = Engine::make();
    engine->colorPaletteManager()->load(*engine->resourceManager());
    // Set before the panel is constructed, so that it opens on the wheel, whose draw counter is
    // read below.
    engine->preferences()->setColorPickerTab(Preferences::ColorPickerTab::wheel);
    // The panel gets only a weak pointer to the client, so this local must keep it alive until the
    // end.
    const auto client = std::make_shared<BenchClient>();
    auto panel = std::make_shared<ColorPickerViewController>(std::weak_ptr<ColorPickerDelegate>(client), nullptr, engine);
    auto window = std::make_shared<ui::Window>(graphics::Size{400, 718}, 1);
    window->setRootViewController(panel);
    const auto wheel = panel->layout().wheelColorPickerView();
    // Plays n display frames of 1/60 s and returns how many made the window compose something; an
    // update with an empty result is not counted. 1,000 turns are about 16.7 s of manual time.
    const auto turns = [&](int n) {
        int64_t frames = 0;
        for (int i = 0; i < n; ++i) {
            testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
            if (!window->update().empty()) ++frames;
        }
        return frames;
    };
    (void)turns(30);  // the first picture
    int64_t idleFrames = 0, idleDraws = 0, saturationDraws = 0, hueDraws = 0;
    for (auto _ : state) {
        // The draws of the first 30 turns are already in the counter, so the idle draws are a
        // difference from here.
        const int64_t before = wheel->drawCount();
        idleFrames = turns(1000);
        idleDraws = wheel->drawCount() - before;
        // Read once, before either step, and used for both.
        const HSVColor hsv = panel->editing()->getCurrentHSVColor();
        // Began and ended together make this one complete drag step. Hue and value stay as they
        // were: the client's first colour, with saturation 0.75, goes to 0.375.
        panel->editing()->colorPickerViewDidChange(HSVColor(hsv.h(), hsv.s() * 0.5f, hsv.v()), ContinuousInputState::began | ContinuousInputState::ended);
        const int64_t s0 = wheel->drawCount();
        (void)turns(10);
        saturationDraws = wheel->drawCount() - s0;
        // Built from the colour read before the saturation step, so it brings the old saturation
        // back as well: hue goes from about 0.028 to 0.128 and saturation from 0.375 to 0.75.
        panel->editing()->colorPickerViewDidChange(HSVColor(hsv.h() + 0.1f, hsv.s(), hsv.v()), ContinuousInputState::began | ContinuousInputState::ended);
        const int64_t h0 = wheel->drawCount();
        (void)turns(10);
        // Covers the draws made in the ten turns after the change.
        hueDraws = wheel->drawCount() - h0;
    }
    state.counters["idle_frames_composed"] = double(idleFrames);  // goal: 0
    state.counters["idle_triangle_draws"] = double(idleDraws);    // goal: 0
    state.counters["saturation_step_draws"] = double(saturationDraws);  // goal: 0
    state.counters["hue_step_draws"] = double(hueDraws);               // goal: 1
    // Takes the panel out of the window while the engine, the client and the clock still exist.
    window->setRootViewController(nullptr);
    CanvasEngine::IS_TESTING = false;
}
// A single iteration is enough because the results are counts, and a second one would start from
// the colour left by the hue step.
BENCHMARK(idlePanel)->Name("color_picker/open_panel_idle_1000_turns")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
