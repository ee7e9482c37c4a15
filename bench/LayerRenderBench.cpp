// Building the render queue of 100 layers, each with a gaussian blur and a pixelate effect
// (first target, the blur's grown output, the pixelate pass, releases and the composite), beside
// the same layers drawn without effects and the masked walk over them. items_per_second is
// layers per second.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pemlark;

// Sets both the size of the scene and the reported item count, so items_per_second stays layers
// per second if this changes.
constexpr int LAYERS = 100;

// A layer with fixed bounds that draws one node: the kinds' own render passes are not what is
// measured here.
class BenchBoxLayer final : public BaseLayer, public LayerWithOpacity, public LayerWithBlendMode {
public:
    BenchBoxLayer(GUID id, Rect b) : BaseLayer(std::move(id)), mBounds(b) {}
    [[nodiscard]] LayerType type() const override { return LayerType::vector; }
    [[nodiscard]] Rect calculateBounds(BoundsQueryContext&) const override { return mBounds; }
    // Pushes one node whatever the context or the overrides say, so further nodes in the queue
    // come from the code around this call.
    void render(const LayerRenderContext&, const LayerRenderOverrideContext*, RenderQueue& queue) const override {
        queue.push(ClearColorNode(RGBAColor::white));
    }
    [[nodiscard]] float getCurrentOpacity(RenderDataSet&) const override { return 0.9f; }
    [[nodiscard]] BlendMode getBlendMode() const override { return BlendMode::normal; }

private:
    Rect mBounds;
};

// The context points into this object, and the set and the animation are built from the clip. So
// the clip must stay declared before them, and a scene must stay where it was built: a copy's
// context would still point at the first scene's set and animation.
struct BenchScene {
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(GUID("bench-clip"));
    RenderDataSet set{clip->id(), 1, false, std::nullopt, true};
    AnimationRenderContext animation{1, 0, RenderMode::editing, {}, clip, 48000};
    LayerRenderContext context;
    std::vector<std::shared_ptr<BaseLayer>> layers;
    std::vector<GUID> ids;

    explicit BenchScene(bool withEffects) {
        context.layerResolver = clip.get();
        context.renderData = &set;
        context.animationRenderContext = &animation;
        // Scales by one half on both axes: a length of 300 in the layers' space becomes 150 in the
        // view.
        context.viewMat = AffineTransform{0.5f, 0, 0, 0.5f, 0, 0};
        for (int i = 0; i < LAYERS; ++i) {
            const std::string n = std::to_string(i);
            auto layer = std::make_shared<BenchBoxLayer>(GUID("L" + n), Rect(float(i), 0, 300 + float(i), 200));
            // Layers 2, 5, 8 and so on up to 98 are clipping, 33 of the 100, with effects or
            // without, so the two kinds of scene differ in their effects alone.
            layer->maskingData.clipping = i % 3 == 2;
            if (withEffects) {
                auto blur = std::make_shared<GaussianBlurEffect>(GUID("B" + n));
                auto pixelate = std::make_shared<PixelateEffect>(GUID("P" + n));
                set.withRenderData<GaussianBlurEffect::RenderData>(blur->id(), [](auto& d) { d.radius = 8; });
                set.withRenderData<PixelateEffect::RenderData>(pixelate->id(), [](auto& d) { d.cellSize = 6; });
                // The layer names its effects by id only, blur first. The effects themselves go
                // into the clip, which is the context's resolver, and their radius and cell size
                // into the set under the same ids.
                layer->effects = std::vector<GUID>{blur->id(), pixelate->id()};
                clip->layers.add(blur);
                clip->layers.add(pixelate);
            }
            clip->layers.add(layer);
            layers.push_back(layer);
            ids.push_back(layer->id());
        }
    }
};

void run(benchmark::State& state, bool withEffects) {
    BenchScene scene(withEffects);
    RenderQueue queue;
    for (auto _ : state) {
        // Emptied at the start of a pass, not at its end, so the nodes left after the loop are
        // those of one pass and the counter below is no sum over the iterations.
        queue.nodes.clear();
        for (const auto& layer : scene.layers) LayerRenderUtils::render(*layer, scene.context, nullptr, queue);
        benchmark::DoNotOptimize(queue.nodes.data());
    }
    state.counters["nodes"] = double(queue.nodes.size());
    state.SetItemsProcessed(state.iterations() * LAYERS);
}

void queue100LayersTwoEffects(benchmark::State& state) { run(state, true); }
BENCHMARK(queue100LayersTwoEffects);

void queue100LayersNoEffects(benchmark::State& state) { run(state, false); }
BENCHMARK(queue100LayersNoEffects);

void maskedWalk100LayersTwoEffects(benchmark::State& state) {
    BenchScene scene(true);
    RenderQueue queue;
    for (auto _ : state) {
        queue.nodes.clear();
        // Takes ids where run() hands over the layers themselves, so the layers have to be reached
        // through the scene's context.
        LayerRenderUtils::renderMasked(scene.ids, scene.context, nullptr, queue);
        benchmark::DoNotOptimize(queue.nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * LAYERS);
}
BENCHMARK(maskedWalk100LayersTwoEffects);

}  // namespace

BENCHMARK_MAIN();
