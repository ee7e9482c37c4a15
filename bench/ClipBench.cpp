// Render data set updates of a 200-layer clip, everything dirty against one changed layer, and
// the set manager's get at 1,000 cached sets, hit against miss. Items are updates or gets.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace pemlark;

// Builds a clip of tweened layers with one cached render data set, then times updating that set
// with everything stale or with one layer stale, and times the set manager's lookups on their own.
// ClipBenchScene does the setup and a first update outside the timed loops, which then mark
// something stale and call updateIfNecessary. TweenedLayer writes its transform into the set in
// update, and getLocalToParent reads it back from the same entry, found by the layer's id.
constexpr int LAYERS = 200;
constexpr int ROOTS = 20;  // each with nine children in the transform hierarchy
// Keys stand 10 frames apart, so a channel spans frames 0 to 230.
constexpr int64_t KEYS = 24;

// A top-level layer that tweens its transform (x, y, rotation) when it is dirty.
class TweenedLayer final : public BaseLayer {
public:
    using BaseLayer::BaseLayer;
    [[nodiscard]] LayerType type() const override { return LayerType::pixel; }
    void update(LayerUpdateContext& context) override {
        // A clean layer leaves here with its stored transform untouched, so only dirty layers pay
        // for tweening.
        if (!context.isDirty(*this)) return;
        const Transform t = getTweened(Transform{}, keyframes, context.localFrame);
        context.renderData.withRenderData<PixelLayer::RenderData>(id(),
                                                                  [&](PixelLayer::RenderData& d) { d.transform = t; });
    }
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& set) const override {
        return set.withRenderData<PixelLayer::RenderData>(id(), [](PixelLayer::RenderData& d) {
            return d.transform.getAffineTransform();
        });
    }
};

KeyframeChannelData floatChannel(int offset) {
    std::vector<int64_t> frames;
    std::vector<float> values;
    for (int64_t i = 0; i < KEYS; ++i) {
        frames.push_back(i * 10);
        // Values cycle through 0 to 4, shifted by the layer's index: between the keys at frames 30
        // and 40, layer 0 tweens from 3 to 4 and layer 1 from 4 to 0.
        values.push_back(static_cast<float>((i + offset) % 5));
    }
    const EasingCurve easing = EasingCurve::withIntensity(EasingCurve::Kind::quadratic, EasingMode::easeInOut, 1);
    return {std::move(frames), std::vector<EasingCurve>(KEYS, easing), KeyframeValues{std::move(values)}};
}

struct ClipBenchScene {
    AnimationClipManager clips;
    RenderDataSetManager sets;
    // Takes pointers to the two managers, so they are declared first and outlive it.
    RenderDataServices services{&clips, &sets, AudioOutputSettings{}};
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(GUID());
    std::shared_ptr<RenderDataSet> set;
    const GUID project;

    ClipBenchScene() {
        clips.add(clip);
        for (int i = 0; i < LAYERS; ++i) {
            auto layer = std::make_shared<TweenedLayer>(GUID());
            KeyframeData k;
            for (const char* name : {"x", "y", "rot"}) k.set(KeyframeChannel::channel(name), floatChannel(i));
            layer->keyframes = std::move(k);
            clip->layers.add(layer);
            clip->data.animationLayerOrder.push_back(layer->id());
            auto& h = clip->data.transformHierarchy;
            // The first 20 layers must fill the roots before the modulo below can pick a parent:
            // layer 20 goes under root 0, layer 199 under root 19.
            if (i < ROOTS) h.roots.push_back(layer->id());
            else h.children[h.roots[static_cast<size_t>(i % ROOTS)]].push_back(layer->id());
        }
        // Frame 37 falls between two keys, so a tween has to interpolate and cannot just take a
        // key's value.
        set = sets.get(RenderDataSetHandle{clip->id(), 37, false, std::nullopt, true});
        // This first update fills the set before timing starts, so the one-layer benchmark does
        // not begin with a set that was never filled.
        set->updateIfNecessary(services, project, {}, std::nullopt);
    }
};

void clipUpdateAllDirty(benchmark::State& state) {
    ClipBenchScene scene;
    for (auto _ : state) {
        scene.sets.setNeedsUpdate(*scene.set, nullptr);
        scene.set->updateIfNecessary(scene.services, scene.project, {}, std::nullopt);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(clipUpdateAllDirty)->Unit(benchmark::kMicrosecond);

void clipUpdateOneDirty(benchmark::State& state) {
    ClipBenchScene scene;
    // Layer 100 hangs under root 0 (100 % 20) and has no children of its own, so the change sits
    // at a leaf of the hierarchy.
    const GUID changed = scene.clip->data.animationLayerOrder[LAYERS / 2];
    for (auto _ : state) {
        scene.clip->markLayerAsUpdated(changed);
        scene.set->updateIfNecessary(scene.services, scene.project, {}, std::nullopt);
        // Clears the flags so that the next pass does not start with this one's mark; the call is
        // inside the timed loop, so its cost counts.
        scene.clip->refreshFlags.reset();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(clipUpdateOneDirty)->Unit(benchmark::kMicrosecond);

RenderDataSetHandle benchHandle(const GUID& clip, int64_t frame) {
    return RenderDataSetHandle{clip, frame, false, std::nullopt, true};
}

void managerGetHit(benchmark::State& state) {
    RenderDataSetManager sets;
    const GUID clip;
    for (int64_t f = 0; f < 1000; ++f) sets.get(benchHandle(clip, f));
    std::vector<RenderDataSetHandle> handles;
    // 389 shares no factor with 1,000, so the handles cover each cached frame once in scattered
    // order (0, 389, 778, 167) before the loop repeats.
    for (int64_t f = 0; f < 1000; ++f) handles.push_back(benchHandle(clip, (f * 389) % 1000));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sets.get(handles[i]).get());
        i = (i + 1) % handles.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(managerGetHit);

// 2,000 handles asked in turn of a cache that keeps about 1,000: every get misses, finds only
// the weak reference of a destroyed set, makes a new set and evicts the oldest.
void managerGetMiss(benchmark::State& state) {
    RenderDataSetManager sets;
    const GUID clip;
    std::vector<RenderDataSetHandle> handles;
    for (int64_t f = 0; f < 2000; ++f) handles.push_back(benchHandle(clip, f));
    // After this pass the cache holds roughly frames 1,000 to 1,999, so the timed loop, starting
    // again at frame 0, misses from its first get.
    for (const auto& h : handles) sets.get(h);
    size_t i = 0;
    for (auto _ : state) {
        // The returned pointer is dropped at the end of the statement; holding it would keep an
        // evicted set alive behind its weak reference.
        benchmark::DoNotOptimize(sets.get(handles[i]).get());
        i = (i + 1) % handles.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(managerGetMiss);

}  // namespace

BENCHMARK_MAIN();
