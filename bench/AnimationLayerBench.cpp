// One editor frame of a 200-layer clip with onion skins 3 and 3: 40 animation layers, each
// showing a drawing of four tweened content layers, every layer with onion skins on, so the
// frame evaluates its own set and the six sets of its onion-skin frames and then records the
// clip's render queue. Everything dirty against one changed content layer, and the frame
// without onion skins beside them; then the frame without onion skins with symbols three deep.
// The counter "of_1/24s" is the frame's time as a share of the 1/24 s a frame may take at 24 fps.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pemlark;

constexpr int ANIMATION_LAYERS = 40;
constexpr int CONTENT_PER_DRAWING = 4;  // 40 + 40 × 4 = 200 layers evaluated per frame
constexpr int DRAWINGS = 24;            // of two frames each
constexpr int64_t FRAME = 25;

// A content layer that tweens its transform when dirty and fills its bounds when drawn.
class TweenedContent final : public BaseLayer {
public:
    using BaseLayer::BaseLayer;
    [[nodiscard]] LayerType type() const override { return LayerType::pixel; }
    void update(LayerUpdateContext& context) override {
        const Transform t = getTweened(Transform{}, keyframes, context.localFrame);
        context.renderData.withRenderData<PixelLayer::RenderData>(id(), [&](PixelLayer::RenderData& d) { d.transform = t; });
    }
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet& set) const override {
        return set.withRenderData<PixelLayer::RenderData>(id(), [](PixelLayer::RenderData& d) {
            return d.transform.getAffineTransform();
        });
    }
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext*, RenderQueue& queue) const override {
        ClearCompositeNode fill;
        fill.mvp = context.viewProjection * getLocalToWorld(*context.renderData);
        fill.color = RGBColor(0.2f, 0.4f, 0.6f);
        queue.push(std::move(fill));
    }
};

KeyframeChannelData benchChannel(int offset) {
    std::vector<int64_t> frames{0, 1};
    std::vector<float> values{static_cast<float>(offset % 7), static_cast<float>(offset % 5)};
    return {std::move(frames), std::vector<EasingCurve>(2, EasingCurve::linear()), KeyframeValues{std::move(values)}};
}

// count animation layers of DRAWINGS drawings of CONTENT_PER_DRAWING tweened content layers at
// the top of the clip; the first content layer shown at FRAME by the middle animation layer.
GUID addTweenedAnimationLayers(AnimationClip& clip, int count, bool onionSkinEnabled) {
    GUID changed;
    for (int a = 0; a < count; ++a) {
        auto layer = std::make_shared<StandardAnimationLayer>(GUID());
        layer->onionSkinEnabled = onionSkinEnabled;
        for (int d = 0; d < DRAWINGS; ++d) {
            auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer->id(), 1 + 2 * d, 2 + 2 * d);
            for (int c = 0; c < CONTENT_PER_DRAWING; ++c) {
                auto content = std::make_shared<TweenedContent>(GUID());
                KeyframeData k;
                for (const char* name : {"x", "y", "rot"}) k.set(KeyframeChannel::channel(name), benchChannel(a + c));
                content->keyframes = std::move(k);
                drawing->add(*content);
                if (a == count / 2 && drawing->start <= FRAME && FRAME <= drawing->end && c == 0) changed = content->id();
                clip.layers.add(std::move(content));
            }
            layer->drawings.push_back(drawing->id());
            clip.drawings.add(std::move(drawing));
        }
        clip.data.animationLayerOrder.push_back(layer->id());
        clip.layers.add(std::move(layer));
    }
    return changed;
}

// The clip with onion skins, or without them and with symbolDepth levels of nested clips on top:
// each level holds SYMBOL_LAYERS animation layers of its own and SYMBOLS symbols of the next.
struct OnionSkinFrameScene {
    static constexpr int SYMBOL_LAYERS = 8;  // 8 + 8 × 4 = 40 layers a level
    static constexpr int SYMBOLS = 2;

    AnimationClipManager clips;
    RenderDataSetManager sets;
    RenderDataServices services{&clips, &sets, AudioOutputSettings{48000, AudioChannelConfig::stereo}};
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(GUID(), "bench", 24, Resolution{1920, 1080});
    std::optional<OnionSkin> onionSkin;
    std::shared_ptr<RenderDataSet> set;
    GUID changed;  // a content layer of a drawing shown at FRAME
    const GUID project;

    explicit OnionSkinFrameScene(int symbolDepth = 0) {
        clips.add(clip);
        if (symbolDepth == 0) onionSkin = OnionSkin{};
        if (onionSkin) {
            onionSkin->before = 3;
            onionSkin->after = 3;
        }
        auto background = std::make_shared<BackgroundLayer>(GUID());
        clip->data.animationLayerOrder.push_back(background->id());
        clip->layers.add(std::move(background));
        changed = addTweenedAnimationLayers(*clip, ANIMATION_LAYERS, onionSkin.has_value());
        AnimationClip* level = clip.get();
        for (int depth = 0; depth < symbolDepth; ++depth) {
            auto nested = std::make_shared<AnimationClip>(GUID(), "level", 24, Resolution{1920, 1080});
            clips.add(nested);
            addTweenedAnimationLayers(*nested, SYMBOL_LAYERS, false);
            for (int i = 0; i < SYMBOLS; ++i) {
                auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{nested->id()}, GUID());
                symbol->transform.position = {100.0f * float(i + 1), 50.0f * float(depth)};
                level->data.animationLayerOrder.push_back(symbol->id());
                level->layers.add(std::move(symbol));
            }
            level = nested.get();
        }
        set = sets.get(RenderDataSetHandle{clip->id(), FRAME, false, onionSkin, true});
        set->updateIfNecessary(services, project, {}, std::nullopt);
    }

    // Records the frame's queue as the canvas does.
    size_t render() {
        AnimationRenderContext animation(static_cast<double>(FRAME), 0, RenderMode::editing, {clip->id()}, clip,
                                         services.audioOutputSettings.samplingRate);
        animation.onionSkin = onionSkin;
        animation.services = &services;
        LayerRenderContext context;
        context.layerResolver = clip.get();
        context.renderData = set.get();
        context.animationRenderContext = &animation;
        context.animationClips = &clips;
        context.projectId = project;
        RenderQueue queue;
        clip->render(queue, context);
        return queue.nodes.size();
    }
};

// Times the loop body itself and reports its mean as a share of the 1/24 s frame budget.
class BudgetClock {
public:
    BudgetClock() : mStart(std::chrono::steady_clock::now()) {}
    void report(benchmark::State& state) const {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
        state.counters["of_1/24s"] = seconds / static_cast<double>(state.iterations()) * 24.0;
    }

private:
    std::chrono::steady_clock::time_point mStart;
};

// Evaluates every set afresh and records the queue, per iteration.
void runAllDirty(benchmark::State& state, OnionSkinFrameScene& scene) {
    const BudgetClock clock;
    for (auto _ : state) {
        scene.sets.setAllNeedUpdate(nullptr);
        scene.set->updateIfNecessary(scene.services, scene.project, {}, std::nullopt);
        benchmark::DoNotOptimize(scene.render());
    }
    clock.report(state);
}

void onionSkinFrameAllDirty(benchmark::State& state) {
    OnionSkinFrameScene scene;
    runAllDirty(state, scene);
}
BENCHMARK(onionSkinFrameAllDirty)->Unit(benchmark::kMillisecond);

// Marks one content layer changed, brings the set up to date and records the queue, per
// iteration.
void runOneDirty(benchmark::State& state, OnionSkinFrameScene& scene) {
    const BudgetClock clock;
    for (auto _ : state) {
        scene.clip->markLayerAsUpdated(scene.changed);
        scene.set->updateIfNecessary(scene.services, scene.project, {}, std::nullopt);
        scene.clip->refreshFlags.reset();
        benchmark::DoNotOptimize(scene.render());
    }
    clock.report(state);
}

void onionSkinFrameOneDirty(benchmark::State& state) {
    OnionSkinFrameScene scene;
    runOneDirty(state, scene);
}
BENCHMARK(onionSkinFrameOneDirty)->Unit(benchmark::kMillisecond);

// The same frame without onion skins: what the skins cost on top.
void plainFrameAllDirty(benchmark::State& state) {
    OnionSkinFrameScene scene;
    scene.set = scene.sets.get(RenderDataSetHandle{scene.clip->id(), FRAME, false, std::nullopt, true});
    runAllDirty(state, scene);
}
BENCHMARK(plainFrameAllDirty)->Unit(benchmark::kMillisecond);

// The frame without onion skins under symbols three deep: every level's set evaluated afresh,
// against one changed content layer of the clip with the symbols' sets cached.
void symbolsThreeDeepFrameAllDirty(benchmark::State& state) {
    OnionSkinFrameScene scene(3);
    state.counters["nodes"] = static_cast<double>(scene.render());
    runAllDirty(state, scene);
}
BENCHMARK(symbolsThreeDeepFrameAllDirty)->Unit(benchmark::kMillisecond);

void symbolsThreeDeepFrameOneDirty(benchmark::State& state) {
    OnionSkinFrameScene scene(3);
    runOneDirty(state, scene);
}
BENCHMARK(symbolsThreeDeepFrameOneDirty)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
