// The property modifiers. A spin whose speed is keyframed on a loop curve, updated at frames 100,
// 10,000 and 100,000 (µs per update), beside a running sum kept from the frames before, taken in
// the same order (the two must agree bit for bit); and one frame update of a clip of 1,000
// transform layers with a noise modifier each, beside the same clip without modifiers. Each round
// times the work and its peer one after another, so that both see the same load; ratios (x_…:
// our time over the peer's) are medians of the rounds' ratios.
#include "bench/Rounds.hpp"

#include "engine/effects/MotionModifiers.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace pemlark;

namespace {

using bench::Rounds;
using bench::secondsOnce;

std::shared_ptr<AnimationClip> spinClip(std::shared_ptr<SpinEffect>& spin) {
    auto clip = std::make_shared<AnimationClip>(GUID("clip"), "clip", 24, Resolution{64, 64});
    auto target = std::make_shared<TransformLayer>(GUID("T"));
    spin = std::make_shared<SpinEffect>(GUID("S"));
    spin->effectTargetId = target->id();
    target->effects = std::vector<GUID>{spin->id()};
    // 1 → 3 → 0.5 turns per second over 48 frames, then repeated by a loop on the last keyframe.
    KeyframeChannelData speed{{0, 24, 48},
                              {EasingCurve::linear(), EasingCurve::withMode(EasingCurve::Kind::sine, EasingMode::easeIn),
                               EasingCurve::loop(2)},
                              KeyframeValues{std::vector<float>{1, 3, 0.5f}}};
    spin->keyframes = KeyframeData{};
    spin->keyframes->set(KeyframeChannel::channel("sp"), speed);
    clip->layers.add(target);
    clip->layers.add(spin);
    clip->data.animationLayerOrder.push_back(target->id());
    return clip;
}

float spinOffset(const std::shared_ptr<AnimationClip>& clip, SpinEffect& spin, int64_t frame) {
    RenderDataSet set(clip->id(), frame + 1, false, std::nullopt, true);
    LayerUpdateContext context(frame + 1, std::nullopt, {}, 0, set, {}, std::nullopt, true, GUID("project"), clip);
    spin.update(context);
    return set.withRenderData<SpinEffect::RenderData>(spin.id(), [](auto& d) { return d.rotationOffset; });
}

// The peer: the sum of every frame before, one frame added per step in the same order, as a
// cache would keep it; only the frames up to the one asked are added here.
struct RunningSpinSum {
    const KeyframeChannelData* speed;
    float c, dir;
    std::vector<float> sums{0};  // sums[j]: the angle after frames 0 … j − 1
    float at(int64_t frame) {
        while (int64_t(sums.size()) <= frame) {
            const int64_t j = int64_t(sums.size()) - 1;
            const float v = KeyframeData::getTweenedKeyframe<float>(*speed, j).value_or(1);
            sums.push_back(sums.back() + dir * v * c * 2 * effects::SPIN_PI);
        }
        return sums[size_t(frame)];
    }
};

void spinUpdate(benchmark::State& state) {
    const int64_t frame = state.range(0);
    std::shared_ptr<SpinEffect> spin;
    const auto clip = spinClip(spin);
    const KeyframeChannelData* speed = spin->keyframes->get(KeyframeChannel::channel("sp"));
    Rounds rounds(1);
    bool identical = true;
    float plain = 0, cached = 0;
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] { plain = spinOffset(clip, *spin, frame); }));
        RunningSpinSum sum{speed, 1.0f / 24, 1};
        (void)sum.at(frame - 1);  // the cache holds every frame before
        rounds.peers[0].push_back(secondsOnce([&] { cached = sum.at(frame); }));
        identical = identical && std::memcmp(&plain, &cached, sizeof plain) == 0;
        state.SetIterationTime(rounds.work.back());
    }
    state.counters["us"] = rounds.workSeconds() * 1e6;
    state.counters["cached_us"] = rounds.peerSeconds(0) * 1e6;
    state.counters["x_cached_time"] = rounds.ratio(0);
    state.counters["bit_identical"] = identical ? 1 : 0;
}
BENCHMARK(spinUpdate)
    ->ArgNames({"frame"})
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// n transform layers at the top of a clip, each with a noise modifier on "y" when asked.
std::shared_ptr<AnimationClip> layerClip(int n, bool withNoise) {
    auto clip = std::make_shared<AnimationClip>(GUID("clip"), "clip", 24, Resolution{64, 64});
    for (int i = 0; i < n; ++i) {
        auto layer = std::make_shared<TransformLayer>(GUID("L" + std::to_string(i)));
        clip->layers.add(layer);
        clip->data.animationLayerOrder.push_back(layer->id());
        if (!withNoise) continue;
        auto noise = std::make_shared<PropertyNoiseEffect>(GUID("N" + std::to_string(i)));
        noise->seed = uint64_t(i);
        noise->effectTargetId = layer->id();
        layer->effects = std::vector<GUID>{noise->id()};
        clip->layers.add(noise);
    }
    return clip;
}

double updateSeconds(const std::shared_ptr<AnimationClip>& clip, int64_t frame) {
    RenderDataSet set(clip->id(), frame, false, std::nullopt, true);
    LayerUpdateContext context(frame, std::nullopt, {}, 0, set, {}, std::nullopt, true, GUID("project"), clip);
    return secondsOnce([&] { clip->update(context); });
}

void noiseClipUpdate(benchmark::State& state) {
    const auto noisy = layerClip(1000, true);
    const auto plain = layerClip(1000, false);
    Rounds rounds(1);
    int64_t frame = 1;
    for (auto _ : state) {
        rounds.work.push_back(updateSeconds(noisy, frame));
        rounds.peers[0].push_back(updateSeconds(plain, frame));
        ++frame;
        state.SetIterationTime(rounds.work.back());
    }
    state.counters["ms"] = rounds.workSeconds() * 1e3;
    state.counters["without_modifiers_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["x_without_modifiers_time"] = rounds.ratio(0);
}
BENCHMARK(noiseClipUpdate)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
