// The interface on a typical screen (20 icon buttons, 30 scrolling rows, 5 rounded panels with
// shadows, a canvas) of 1920 × 1080 points at scales 1 and 2, headless, composed into a surface
// buffer and shown by copying the damage into a second buffer as the window system would:
// - idle: the process's CPU over 10 s of the main loop with nothing to do, beside one full
//   redraw (goal below 1), and the loop's sleeps in that time (one: no wake-up);
// - a change (a button's highlight, a slider thumb's move, a label's text) composed and shown,
//   beside a full redraw plus a memcpy of the dirty area (goal at most 2), and beside that memcpy
//   alone (the floor);
// - a stroke drawn on the canvas: from each touch event to its pixels shown (p50, p95), beside
//   1/60 s (goal at most 1);
// - a full redraw beside Cairo drawing the same tree directly from the same cached inputs (each
//   drawn view's pixels, each shadow's blurred mask), with no tiles (goal at most 1.5).
// Ratios are medians of the rounds' ratios.
#include "bench/DamagedChange.hpp"
#include "bench/Rounds.hpp"
#include "engine/root/EngineSvgRasterizer.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/platform/UiTestScreen.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>
#include <sys/resource.h>

namespace {

using namespace pemlark;
using bench::Rounds;
using bench::secondsOnce;

constexpr graphics::Size SCREEN{1920, 1080};

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The screen composing into a surface, and the screen the surface is shown on.
struct Setup {
    ui::test::TestScreen screen;
    int64_t width, height;
    std::vector<std::byte> surface, shown;

    explicit Setup(double scale) {
        static const bool installed = [] {
            ui::installSvgRasterizer(std::make_shared<EngineSvgRasterizer>());
            return true;
        }();
        (void)installed;
        dispatch::drainMainQueue();
        screen = ui::test::makeTestScreen(SCREEN, scale);
        width = int64_t(std::lround(SCREEN.width * scale));
        height = int64_t(std::lround(SCREEN.height * scale));
        surface.assign(size_t(width * height * 4), std::byte{0});
        shown.assign(surface.size(), std::byte{0});
        screen.window->setFrameBuffer(surface.data(), width, height, width * 4);
        screen.window->update();
    }
    // What the window system does with the damage: copies it to the screen.
    void show(const std::vector<ui::DamageRect>& damage) { bench::showDamage(damage, surface, shown, width); }
    void fullRedraw() {
        screen.window->compositor().composeAll(ui::mediaTime());
        show({{0, 0, width, height}});
    }
};

// ---- idle ----

void uiIdle(benchmark::State& state) {
    Setup setup(double(state.range(0)));
    for (auto _ : state) {
        const double redraw = secondsOnce([&] { setup.fullRedraw(); });
        dispatch::drainMainQueue();
        const uint64_t sleeps = dispatch::mainLoopSleepCount();
        const double cpu = processCpuSeconds();
        const uint64_t compositions = setup.screen.window->compositor().statistics().compositions;
        dispatch::Queue::main().asyncAfter(std::chrono::seconds(10), [] { dispatch::stopMainLoop(); });
        dispatch::runMainLoop();
        const double idle = processCpuSeconds() - cpu;
        state.counters["idle_cpu_ms"] = idle * 1e3;
        state.counters["full_redraw_ms"] = redraw * 1e3;
        state.counters["x_full_redraw"] = idle / redraw;  // goal: below 1
        state.counters["sleeps"] = double(dispatch::mainLoopSleepCount() - sleeps);  // one: no wake-up
        state.counters["compositions"] = double(setup.screen.window->compositor().statistics().compositions - compositions);
    }
}
BENCHMARK(uiIdle)->Name("ui/idle_10s")->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- changes ----

enum class Change { highlight, thumb, label };

void uiChange(benchmark::State& state) {
    Setup setup(double(state.range(0)));
    const auto change = Change(state.range(1));
    auto& s = setup.screen;
    int step = 0;
    const auto apply = [&] {
        ++step;
        switch (change) {
        case Change::highlight: s.buttons[7]->setHighlighted(step % 2 == 1); break;
        case Change::thumb: {
            graphics::Rect f = s.thumb->frame();
            f.origin.x = 60 + (step % 2) * 40;
            s.thumb->setFrame(f);
            break;
        }
        case Change::label: s.status->setText(step % 2 ? "Drawing with the pencil, 240 Hz" : "Ready"); break;
        }
    };
    // Goals: at most 2 beside a full redraw and its copy; the copy alone is the floor.
    bench::compareChangeWithFullRedraw(state, *s.window, apply, [&](const auto& damage) { setup.show(damage); });
}
BENCHMARK(uiChange)
    ->Name("ui/change")
    ->ArgsProduct({{1, 2}, {int(Change::highlight), int(Change::thumb), int(Change::label)}})
    ->ArgNames({"scale", "highlight0_thumb1_label2"})
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// ---- input to present ----

void uiStroke(benchmark::State& state) {
    Setup setup(double(state.range(0)));
    auto& s = setup.screen;
    const graphics::Rect c = s.canvas->frame();
    std::vector<double> latencies;
    double t = 1;
    uint64_t id = 100;
    const auto stats = s.window->compositor().statistics();
    for (auto _ : state) {
        // One stroke of 240 samples across the canvas, a touch event each, shown at once.
        ++id;
        for (int i = 0; i <= 240; ++i) {
            const graphics::Point p{c.minX() + 40 + i * (c.width() - 80) / 240,
                                    c.minY() + c.height() / 2 + 200 * std::sin(i * 0.05 + double(id))};
            const ui::TouchPhase phase = i == 0 ? ui::TouchPhase::began : i == 240 ? ui::TouchPhase::ended : ui::TouchPhase::moved;
            latencies.push_back(secondsOnce([&] {
                ui::test::sendTouch(*s.window, id, phase, p, t += 1.0 / 240, ui::TouchType::pencil);
                setup.show(s.window->update());
            }));
        }
    }
    bench::countFrameLatencies(state, latencies);
    // Each event redraws the canvas where the stroke grew, and shows only that.
    const auto& after = s.window->compositor().statistics();
    state.counters["pixels_per_event"] = double(after.pixels - stats.pixels) / double(latencies.size());
    state.counters["compositions_per_event"] = double(after.compositions - stats.compositions) / double(latencies.size());
}
BENCHMARK(uiStroke)->Name("ui/stroke_input_to_present")->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- full redraw beside direct Cairo ----

// The layer tree drawn straight into one Cairo context, from inputs made once: each drawn view's
// pixels and each shadow's blurred mask.
class DirectDrawing {
public:
    DirectDrawing(ui::View& root, double scale) : mScale(scale) { prepare(root); }
    ~DirectDrawing() {
        for (auto& [layer, s] : mPictures) cairo_surface_destroy(s.surface);
        for (auto& [layer, s] : mShadows) cairo_surface_destroy(s.surface);
    }

    void draw(cairo_t* cr, ui::View& root) {
        cairo_save(cr);
        cairo_scale(cr, mScale, mScale);
        drawView(cr, root);
        cairo_restore(cr);
    }

private:
    struct Picture {
        cairo_surface_t* surface = nullptr;
        std::vector<std::byte> pixels;
        double x = 0, y = 0;  // points, in the layer's coordinates
    };

    static cairo_surface_t* surfaceOf(Picture& p, const image::Image& img, bool alphaOnly) {
        if (alphaOnly) {
            const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, int(img.width));
            p.pixels.assign(size_t(stride * img.height), std::byte{0});
            for (int64_t y = 0; y < img.height; ++y)
                for (int64_t x = 0; x < img.width; ++x) p.pixels[size_t(y * stride + x)] = img.pixels[size_t((y * img.width + x) * 4 + 3)];
            return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(p.pixels.data()), CAIRO_FORMAT_A8,
                                                       int(img.width), int(img.height), stride);
        }
        p.pixels = img.pixels;
        return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(p.pixels.data()), CAIRO_FORMAT_ARGB32,
                                                   int(img.width), int(img.height), int(img.width * 4));
    }

    // A box blur three times over (close to the Gaussian of the shadow's radius) of the rounded
    // box's alpha.
    image::Image blurredMask(const ui::Layer& layer, double& x, double& y) {
        const graphics::Rect b = layer.bounds();
        const double sigma = layer.shadowRadius() / 2 * mScale;
        const int margin = int(std::ceil(3 * sigma)) + 2;
        const int w = int(std::ceil(b.width() * mScale)) + 2 * margin, h = int(std::ceil(b.height() * mScale)) + 2 * margin;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* cr = cairo_create(s);
        cairo_translate(cr, margin, margin);
        roundedRect(cr, {{0, 0}, {b.width() * mScale, b.height() * mScale}}, layer.cornerRadius() * mScale);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        const int stride = cairo_image_surface_get_stride(s);
        std::vector<double> a(size_t(w * h)), tmp(a.size());
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) a[size_t(yy * w + xx)] = data[yy * stride + xx] / 255.0;
        cairo_surface_destroy(s);
        const int r = std::max(1, int(std::lround(sigma * 0.87)));
        for (int pass = 0; pass < 3; ++pass) {
            for (int yy = 0; yy < h; ++yy)
                for (int xx = 0; xx < w; ++xx) {
                    double sum = 0;
                    for (int k = -r; k <= r; ++k) sum += a[size_t(yy * w + std::clamp(xx + k, 0, w - 1))];
                    tmp[size_t(yy * w + xx)] = sum / (2 * r + 1);
                }
            for (int yy = 0; yy < h; ++yy)
                for (int xx = 0; xx < w; ++xx) {
                    double sum = 0;
                    for (int k = -r; k <= r; ++k) sum += tmp[size_t(std::clamp(yy + k, 0, h - 1) * w + xx)];
                    a[size_t(yy * w + xx)] = sum / (2 * r + 1);
                }
        }
        image::Image out;
        out.width = w;
        out.height = h;
        out.pixels.resize(size_t(w * h * 4));
        for (size_t i = 0; i < a.size(); ++i) out.pixels[i * 4 + 3] = std::byte(uint8_t(std::lround(a[i] * 255)));
        x = -margin / mScale;
        y = -margin / mScale;
        return out;
    }

    void prepare(ui::View& v) {
        ui::Layer& l = v.layer();
        if (l.shadowOpacity() > 0) {
            Picture p;
            const image::Image mask = blurredMask(l, p.x, p.y);
            p.surface = surfaceOf(p, mask, true);
            mShadows.emplace(&l, std::move(p));
        }
        // Views that draw their own pixels (labels, image views, the canvas): a picture of the
        // view alone, its background in.
        const bool draws = dynamic_cast<ui::Label*>(&v) || dynamic_cast<ui::ImageView*>(&v) ||
                           dynamic_cast<ui::test::StrokeCanvas*>(&v);
        if (draws) {
            Picture p;
            const image::Image img = ui::Compositor::render(l, mScale, ui::mediaTime());
            p.surface = surfaceOf(p, img, false);
            cairo_surface_set_device_scale(p.surface, mScale, mScale);
            mPictures.emplace(&l, std::move(p));
        }
        for (const auto& sub : v.subviews()) prepare(*sub);
    }

    static void roundedRect(cairo_t* cr, graphics::Rect r, double radius) {
        if (radius <= 0) {
            cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
            return;
        }
        radius = std::min({radius, r.width() / 2, r.height() / 2});
        cairo_new_sub_path(cr);
        cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    }

    void drawView(cairo_t* cr, ui::View& v) {
        ui::Layer& l = v.layer();
        if (l.isHidden() || l.opacity() <= 0) return;
        cairo_save(cr);
        const graphics::AffineTransform t = l.transformToSuperlayer();
        cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
        cairo_transform(cr, &m);
        const graphics::Rect b = l.bounds();
        const bool group = l.opacity() < 1;
        if (group) cairo_push_group(cr);
        if (const auto s = mShadows.find(&l); s != mShadows.end()) {
            const graphics::Color c = l.shadowColor();
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * l.shadowOpacity());
            cairo_save(cr);
            cairo_translate(cr, b.minX() + l.shadowOffset().width + s->second.x, b.minY() + l.shadowOffset().height + s->second.y);
            cairo_scale(cr, 1 / mScale, 1 / mScale);
            cairo_mask_surface(cr, s->second.surface, 0, 0);
            cairo_restore(cr);
        }
        if (const auto p = mPictures.find(&l); p != mPictures.end()) {
            cairo_set_source_surface(cr, p->second.surface, b.minX(), b.minY());
            cairo_paint(cr);
        } else if (const auto& bg = l.backgroundColor(); bg && bg->alpha > 0) {
            roundedRect(cr, b, l.cornerRadius());
            cairo_set_source_rgba(cr, bg->red, bg->green, bg->blue, bg->alpha);
            cairo_fill(cr);
        }
        if (l.masksToBounds()) {
            roundedRect(cr, b, l.cornerRadius());
            cairo_clip(cr);
        }
        for (const auto& sub : v.subviews()) drawView(cr, *sub);
        if (group) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, l.opacity());
        }
        cairo_restore(cr);
    }

    double mScale;
    std::map<const ui::Layer*, Picture> mPictures, mShadows;
};

void uiFullRedraw(benchmark::State& state) {
    const double scale = double(state.range(0));
    Setup setup(scale);
    auto& s = setup.screen;
    DirectDrawing direct(*s.window, scale);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(setup.width), int(setup.height));
    const auto ours = [&] {
        s.window->compositor().composeAll(ui::mediaTime());
        benchmark::DoNotOptimize(setup.surface.data());
    };
    const auto cairo = [&] {
        cairo_t* cr = cairo_create(target);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        direct.draw(cr, *s.window);
        cairo_destroy(cr);
        cairo_surface_flush(target);
    };
    ours();
    cairo();
    // The peer draws the same picture: the mean difference of the channels (of 255).
    {
        const unsigned char* theirs = cairo_image_surface_get_data(target);
        const int stride = cairo_image_surface_get_stride(target);
        double sum = 0;
        for (int64_t y = 0; y < setup.height; ++y)
            for (int64_t x = 0; x < setup.width * 4; ++x)
                sum += std::abs(int(theirs[y * stride + x]) - int(uint8_t(setup.surface[size_t(y * setup.width * 4 + x)])));
        state.counters["mean_difference"] = sum / double(setup.width * setup.height * 4);
    }
    Rounds rounds(1);
    for (auto _ : state) rounds.time(ours, {cairo});
    cairo_surface_destroy(target);
    state.counters["full_redraw_ms"] = rounds.workSeconds() * 1e3;
    state.counters["cairo_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["x_cairo"] = rounds.ratio(0);  // goal: at most 1.5
}
BENCHMARK(uiFullRedraw)->Name("ui/full_redraw")->Arg(1)->Arg(2)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
