#pragma once
// A change on a headless window measured as the window system would show it: composed, then its
// damage copied from the window's surface to the screen, beside a full redraw plus a copy of the
// same area, and beside that copy alone; or a change that updates the window itself, beside a
// full redraw and beside a memcpy of the whole window.
#include "bench/Rounds.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace pemlark::bench {

// Copies the damage of a surface width pixels wide (4 bytes each) to the screen.
inline void showDamage(const std::vector<ui::DamageRect>& damage, const std::vector<std::byte>& surface,
                       std::vector<std::byte>& shown, int64_t width) {
    for (const auto& r : damage)
        for (int64_t y = r.y0; y < r.y1; ++y)
            std::memcpy(shown.data() + (y * width + r.x0) * 4, surface.data() + (y * width + r.x0) * 4,
                        size_t(r.width() * 4));
}

inline int64_t damageArea(const std::vector<ui::DamageRect>& damage) {
    int64_t a = 0;
    for (const auto& r : damage) a += r.width() * r.height();
    return a;
}

// Times change, composed and shown through show, in every round against a full redraw plus a
// copy of its dirty area and against the copy alone; sets the counters change_ms, dirty_pixels,
// full_and_copy_ms, x_full_redraw_and_copy and x_memcpy_dirty.
inline void compareChangeWithFullRedraw(benchmark::State& state, ui::Window& window,
                                        const std::function<void()>& change,
                                        const std::function<void(const std::vector<ui::DamageRect>&)>& show) {
    std::vector<ui::DamageRect> damage;
    const auto ours = [&] {
        change();
        damage = window.update();
        show(damage);
    };
    ours();
    ours();
    const int64_t dirty = std::max<int64_t>(damageArea(damage), 1);
    std::vector<std::byte> from(size_t(dirty * 4)), to(size_t(dirty * 4));
    const auto copyDirty = [&] {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    };
    Rounds rounds(2);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce(ours));
        const double full = secondsOnce([&] { window.compositor().composeAll(ui::mediaTime()); });
        const double copy = secondsOnce(copyDirty);
        rounds.peers[0].push_back(full + copy);
        rounds.peers[1].push_back(copy);
    }
    state.counters["change_ms"] = rounds.workSeconds() * 1e3;
    state.counters["dirty_pixels"] = double(dirty);
    state.counters["full_and_copy_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["x_full_redraw_and_copy"] = rounds.ratio(0);
    state.counters["x_memcpy_dirty"] = rounds.ratio(1);
}

// Times change (it updates the window itself), after one change to warm up, in every round
// against a full redraw of the window and against a memcpy of its pixels; sets x_full_redraw, the
// memcpy's ratio under memcpyCounter and, when named, the change's median milliseconds.
inline void compareWithFullRedrawAndMemcpy(benchmark::State& state, ui::Window& window,
                                           const std::function<void()>& change, const std::string& memcpyCounter,
                                           const std::string& changeMsCounter = {}) {
    const graphics::Size size = window.bounds().size;
    const size_t bytes = size_t(std::lround(size.width * window.screenScale())) *
                         size_t(std::lround(size.height * window.screenScale())) * 4;
    std::vector<std::byte> from(bytes), to(bytes);
    change();
    Rounds rounds(2);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce(change));
        rounds.peers[0].push_back(secondsOnce([&] { window.compositor().composeAll(ui::mediaTime()); }));
        rounds.peers[1].push_back(secondsOnce([&] {
            std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
        }));
    }
    if (!changeMsCounter.empty()) state.counters[changeMsCounter] = rounds.workSeconds() * 1e3;
    state.counters["x_full_redraw"] = rounds.ratio(0);
    state.counters[memcpyCounter] = rounds.ratio(1);
}

}  // namespace pemlark::bench
