// The property modifiers:
// - a spin whose speed is keyframed on a loop curve, at frames 100, 10,000 and 100,000: the
//   plain frame-by-frame sum (µs per update) beside the spin's update, which keeps the running
//   sums past the last keyframe, taken in the same order (the two must agree bit for bit);
// - one frame update of a clip of 1,000 transform layers with a noise modifier each, beside the
//   same clip without modifiers;
// - one inspector edit of the noise seed with the noise, spin and parallax groups shown, beside a
//   full redraw of the panel and a memcpy of its pixels.
// Each round times the work and its peers one after another, so that all see the same load;
// ratios (x_…: our time over the peer's) are medians of the rounds' ratios.
#include "bench/EditorBenchSetup.hpp"
#include "bench/Rounds.hpp"

#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/effects/MotionModifiers.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/EffectInspectorControls.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/ui/InspectorOnScreen.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <unistd.h>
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

// The work: the plain frame-by-frame sum. The peer: the effect's update, which keeps the running
// sums of the looping tail from its earlier updates (warmed once before the rounds).
void spinUpdate(benchmark::State& state) {
    const int64_t frame = state.range(0);
    std::shared_ptr<SpinEffect> spin;
    const auto clip = spinClip(spin);
    const KeyframeChannelData* speed = spin->keyframes->get(KeyframeChannel::channel("sp"));
    const effects::SpinSpeedKeyframes keys{speed->localFrames, *speed->floatValues(), speed->easingCurves};
    const effects::SpinSpeedAt speedAt = [speed](int64_t j) { return KeyframeData::getTweenedKeyframe<float>(*speed, j); };
    (void)spinOffset(clip, *spin, frame);
    Rounds rounds(1);
    bool identical = true;
    float plain = 0, cached = 0;
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] { plain = effects::spinRotationOffset(frame, 24, true, 1, keys, speedAt); }));
        rounds.peers[0].push_back(secondsOnce([&] { cached = spinOffset(clip, *spin, frame); }));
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
    bench::countMilliseconds(state, rounds, "ms", "without_modifiers_ms", "x_without_modifiers_time");
}
BENCHMARK(noiseClipUpdate)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the modifiers' inspector groups over a real project -----------------------------------

class ModifierPanelScreen final : public ui::ViewController, public PropertyInspectorDelegate {
public:
    std::shared_ptr<Editor> getEditor() override { return editor.lock(); }
    std::shared_ptr<ScreensEngine> getEngine() override { return nullptr; }
    std::weak_ptr<Editor> editor;
};

// One edit of the noise seed (a drag's step: the undoable layer edit in the drag's open group),
// the inspector's refresh and its dirty redraw, with the noise, spin and parallax groups shown in
// a 360-point inspector at scale 2; beside a full redraw of the panel and a memcpy of its pixels.
void modifierPanelEdit(benchmark::State& state) {
    static constexpr graphics::Size SIZE{360, 900};
    bench::RefreshBenchEditor editor{1};
    AnimationClip& clip = *editor.editor->currentClip();
    auto target = std::make_shared<TransformLayer>(GUID("BENCHTARGET"));
    clip.layers.add(target);
    clip.data.animationLayerOrder.push_back(target->id());
    std::vector<std::shared_ptr<BaseLayer>> modifiers{std::make_shared<PropertyNoiseEffect>(GUID("BENCHNOISE")),
                                                      std::make_shared<SpinEffect>(GUID("BENCHSPIN")),
                                                      std::make_shared<ParallaxEffect>(GUID("BENCHPARALLAX"))};
    target->effects.emplace();
    for (const auto& m : modifiers) {
        m->effectTargetId = target->id();
        target->effects->push_back(m->id());
        clip.layers.add(m);
    }
    auto window = std::make_shared<ui::Window>(SIZE, 2);
    auto screen = std::make_shared<ModifierPanelScreen>();
    screen->editor = editor.editor->editor();
    window->setRootViewController(screen);
    auto inspector = ui::test::fillWithInspector(screen);
    std::vector<InspectorControlGroup> groups;
    for (const auto& m : modifiers) addEffectInspectorControls(m->type(), m->id(), editor.editor->editor(), groups);
    const SliderControl* seed = nullptr;
    for (const auto& g : groups)
        for (const auto& c : g.controls)
            if (c.id().text() == "property_noise.seed_BENCHNOISE") seed = c.as<SliderControl>();
    if (!seed) {
        state.SkipWithError("no seed slider");
        return;
    }
    const SliderControl seedSlider = *seed;
    inspector->setControlGroups(std::move(groups));
    (void)window->update();
    dispatch::drainMainQueue();
    (void)window->update();

    const size_t bytes = size_t(SIZE.width * 2 * SIZE.height * 2 * 4);
    std::vector<std::byte> from(bytes), to(bytes);
    float value = 0;
    const auto edit = [&] {
        value = value > 1e6f ? 0 : value + 1000;
        seedSlider.onChange({value, ContinuousInputState::changed});
        inspector->refresh();
        (void)window->update();
    };
    editor.history->beginEdits();
    edit();
    Rounds rounds(2);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce(edit));
        rounds.peers[0].push_back(secondsOnce([&] { window->compositor().composeAll(ui::mediaTime()); }));
        rounds.peers[1].push_back(secondsOnce([&] {
            std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
        }));
    }
    editor.history->endEdits();
    state.counters["edit_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_full_redraw"] = rounds.ratio(0);
    state.counters["x_memcpy_panel"] = rounds.ratio(1);
    window->setRootViewController(nullptr);
}
BENCHMARK(modifierPanelEdit)->Name("modifiers/inspector_edit")->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "pemlark-modifier-bench"); }
