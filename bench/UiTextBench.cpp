// Text and the desktop's clipboard:
// - a keystroke in a field of a 1920 × 1080 window (scales 1 and 2), headless: from the input
//   method's text to the composed frame (p50, p95), beside 1/60 s (goal at most 1);
// - a 4096² PNG (about 12 MB) another program (xclip) owns on the clipboard of a virtual X
//   server, read through our X11 clipboard beside `xclip -o` reading the same (goal at most 1).
// Ratios are medians of the rounds' ratios.
#include "bench/Rounds.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/controls/TextField.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/input/DesktopClipboard.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using namespace pemlark;
using bench::Rounds;
using bench::secondsOnce;

void uiKeystroke(benchmark::State& state) {
    const double scale = double(state.range(0));
    auto window = std::make_shared<ui::Window>(graphics::Size{1920, 1080}, scale);
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    auto field = std::make_shared<ui::TextField>(graphics::Rect{{200, 200}, {800, 40}});
    field->setBorderStyle(ui::TextBorderStyle::roundedRect);
    root->view()->addSubview(field);
    (void)window->update();
    field->becomeFirstResponder();
    field->setText("The quick brown fox jumps over the lazy dog");
    (void)window->update();
    std::vector<double> latencies;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            latencies.push_back(secondsOnce([&] {
                window->sendText(i % 20 == 19 ? " " : "k");
                benchmark::DoNotOptimize(window->update());
            }));
            // A field of one line keeps the text short enough to stay in sight.
            if (i % 40 == 39) {
                field->setText("The quick brown fox jumps over the lazy dog");
                (void)window->update();
            }
        }
    }
    bench::countFrameLatencies(state, latencies);
}
BENCHMARK(uiKeystroke)->Name("ui/keystroke_to_frame")->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A picture of gradients with some grain: a PNG of a size a photograph might have.
image::Image grainyPicture(int64_t side) {
    image::Image img;
    img.width = img.height = side;
    img.pixels.resize(size_t(side * side * 4));
    uint32_t x = 1;
    for (int64_t y = 0; y < side; ++y)
        for (int64_t i = 0; i < side; ++i) {
            x = x * 1103515245 + 12345;
            const size_t o = size_t((y * side + i) * 4);
            const int grain = int(x >> 29);
            img.pixels[o] = std::byte(uint8_t(i * 255 / side + grain));
            img.pixels[o + 1] = std::byte(uint8_t(y * 255 / side + grain));
            img.pixels[o + 2] = std::byte(uint8_t(128 + grain));
            img.pixels[o + 3] = std::byte{255};
        }
    return img;
}

void uiClipboardPng(benchmark::State& state) {
    ui::test::VirtualDisplay display;
    if (display.name().empty() || test::runShell("command -v xclip") != 0) {
        state.SkipWithError("Xvfb and xclip are needed");
        return;
    }
    pemlark::testing::TempDirectory dir;
    const auto png = dir.path() / "picture.png";
    const auto encoded = image::encodePNG(grainyPicture(4096));
    if (!encoded.ok()) {
        state.SkipWithError("no PNG");
        return;
    }
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(encoded->data()), std::streamsize(encoded->size()));
    auto clipboard = ui::DesktopClipboard::connect(display.name());
    if (!clipboard.ok()) {
        state.SkipWithError("no clipboard");
        return;
    }
    const std::string env = "DISPLAY=" + display.name() + " ";
    // xclip owns the clipboard with the PNG, serving every request.
    if (test::runShell(env + "xclip -selection clipboard -target image/png -i " + test::shellQuoted(png.string()) +
                       " > /dev/null 2>&1") != 0) {
        state.SkipWithError("xclip did not take the clipboard");
        return;
    }
    Rounds rounds(1);
    size_t bytes = 0;
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            const auto data = (*clipboard)->read("image/png");
            bytes = data.ok() ? data->size() : 0;
        }));
        rounds.peers[0].push_back(secondsOnce(
            [&] { (void)test::runShell(env + "xclip -selection clipboard -target image/png -o > /dev/null"); }));
    }
    state.counters["png_MB"] = double(encoded->size()) / 1e6;
    state.counters["read_ok"] = bytes == encoded->size() ? 1 : 0;
    state.counters["ours_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_xclip"] = rounds.ratio(0);  // goal: at most 1
}
BENCHMARK(uiClipboardPng)->Name("ui/clipboard_png_4096")->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
