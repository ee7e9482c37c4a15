// Duplicating a 1,000-layer group tree with attached effects and applying the copy to its clip,
// each alone and together, in layers per second, beside the JSON round trip of the same layer
// records (our writer's text parsed by simdjson); the last content frames of a 1,000-layer clip
// of nested groups, cold and cached, beside a loop reading one field of each layer.
#include "Rounds.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "platform/json/Json.hpp"

#include <simdjson.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pemlark {
namespace {

using Owner = SharedTexture::Owner;

constexpr int64_t TREE_LAYERS = 1000;

// ---- duplicating and applying a 1,000-layer group tree -----------------------------------------

constexpr int SUBGROUPS = 37;  // 37 subgroups of 27 layers under the top group
constexpr int CONTENT_PER_SUBGROUP = 8;
constexpr std::array<LayerType, 4> CONTENT_KINDS{LayerType::pixel, LayerType::vector, LayerType::text, LayerType::path};
constexpr std::array<LayerType, 6> EFFECT_KINDS{LayerType::gaussianBlurEffect, LayerType::dropShadowEffect,
                                                LayerType::adjustmentsEffect,  LayerType::strokeEffect,
                                                LayerType::pixelateEffect,     LayerType::halftoneEffect};

std::shared_ptr<BaseLayer> addKind(AnimationClip& clip, LayerType type, const std::string& id) {
    auto layer = getLayerClass(type).create(GUID(id));
    layer->name = id;
    clip.layers.add(layer);
    return layer;
}

// The tree and the project that registers its pixel layers' textures.
struct DuplicationScene {
    std::shared_ptr<ProjectResources> resources = std::make_shared<ProjectResources>();
    Project project{GUID("bench.project"), "Bench", 24, Resolution{1920, 1080}, TexturePixelFormat::bgra8, resources};
    AnimationClip clip{GUID("bench.clip")};
    std::shared_ptr<BaseLayer> top;
    size_t textures = 0;

    // The top group holds the subgroups. Each subgroup holds a transform layer, a frame-by-frame
    // layer whose one drawing holds a vector layer, and eight content layers (pixel, vector, text,
    // path in turn) with two effects each but the last, which has one: 27 layers. The content
    // layers are the transform layer's children in the clip's transform hierarchy.
    DuplicationScene() {
        auto group = std::static_pointer_cast<GroupLayer>(addKind(clip, LayerType::group, "tree"));
        clip.data.animationLayerOrder.push_back(group->id());
        top = group;
        int effectIndex = 0;
        for (int s = 0; s < SUBGROUPS; ++s) {
            const std::string name = "tree.g" + std::to_string(s);
            auto sub = std::static_pointer_cast<GroupLayer>(addKind(clip, LayerType::group, name));
            sub->parentGroupId = group->id();
            group->children.push_back(sub->id());

            const auto pivot = addKind(clip, LayerType::transform, name + ".pivot");
            pivot->parentGroupId = sub->id();
            sub->children.push_back(pivot->id());
            clip.data.transformHierarchy.roots.push_back(pivot->id());
            std::vector<GUID>& hierarchyChildren = clip.data.transformHierarchy.children[pivot->id()];

            auto film = std::static_pointer_cast<StandardAnimationLayer>(addKind(clip, LayerType::standard, name + ".film"));
            film->parentGroupId = sub->id();
            sub->children.push_back(film->id());
            auto drawing = std::make_shared<AnimationDrawing>(GUID(name + ".film.d"), film->id(), 1, 24);
            clip.drawings.add(drawing);
            film->drawings.push_back(drawing->id());
            drawing->add(*addKind(clip, LayerType::vector, name + ".film.v"));

            for (int c = 0; c < CONTENT_PER_SUBGROUP; ++c) {
                const std::string id = name + ".c" + std::to_string(c);
                const auto content = addKind(clip, CONTENT_KINDS[size_t(c) % CONTENT_KINDS.size()], id);
                content->parentGroupId = sub->id();
                sub->children.push_back(content->id());
                hierarchyChildren.push_back(content->id());
                content->effects.emplace();
                for (int e = 0; e < (c + 1 < CONTENT_PER_SUBGROUP ? 2 : 1); ++e) {
                    const auto effect = addKind(clip, EFFECT_KINDS[size_t(effectIndex++) % EFFECT_KINDS.size()],
                                                id + ".e" + std::to_string(e));
                    effect->effectTargetId = content->id();
                    content->effects->push_back(effect->id());
                }
                if (content->type() == LayerType::pixel) {
                    const SharedTexture texture{TextureHandle(GUID(id + ".texture"), {256, 256}, TexturePixelFormat::bgra8),
                                                IntRect{0, 0, 256, 256}};
                    resources->addSharedOwner(texture, std::nullopt, Owner{Owner::OwnerType::layer, content->id()});
                    ++textures;
                }
            }
        }
    }

    [[nodiscard]] size_t registeredOwners() const { return resources->sharedTextures.value().size(); }

    // The copies as duplicating a layer in the editor applies them: hierarchy parents remapped
    // from originals to their copies.
    void apply(const DuplicationResult& result, const std::unordered_map<GUID, GUID>& copyOf) {
        result.apply(nullptr, clip, project, false, std::nullopt, copyOf);
    }

    // Takes out everything the result's application put in: layers, drawings, hierarchy entries
    // and texture co-owners.
    void restore(const DuplicationResult& result, const TransformHierarchy& hierarchy) {
        for (const auto& [id, layer] : result.layers) clip.layers.remove(id);
        for (const auto& [id, drawing] : result.drawings) clip.drawings.remove(id);
        for (const auto& t : result.textures) resources->removeSharedOwner(Owner{Owner::OwnerType::layer, t.newOwnerId});
        clip.data.transformHierarchy = hierarchy;
    }
};

std::unordered_map<GUID, GUID> copiesOf(const DuplicationResult& result) {
    std::unordered_map<GUID, GUID> copyOf;
    for (const auto& [copy, original] : result.originalLayerIds) copyOf.emplace(original, copy);
    return copyOf;
}

// Our writer's text of the layers' records as one array, parsed by simdjson; false when the
// parse fails.
bool jsonRoundTrip(const std::vector<std::shared_ptr<BaseLayer>>& layers, simdjson::dom::parser& parser) {
    json::Array records;
    records.reserve(layers.size());
    for (const auto& l : layers) records.push_back(AnyLayer(l).toJson());
    const simdjson::padded_string text(json::Value(std::move(records)).dump());
    simdjson::dom::element doc;
    return !parser.parse(text).get(doc);
}

void duplicateGroupTree(benchmark::State& state) {
    DuplicationScene scene;
    AnimationClip& clip = scene.clip;
    if (clip.layers.count() != TREE_LAYERS) return state.SkipWithError("the tree is not what was built");
    const std::vector<std::shared_ptr<BaseLayer>> originals = clip.layers.values();
    const TransformHierarchy hierarchy = clip.data.transformHierarchy;
    const size_t owners = scene.registeredOwners();
    const int64_t drawings = clip.drawings.count();
    simdjson::dom::parser parser;

    // Whether the result holds a copy of every layer and drawing of the tree and its application
    // added each copy, a co-owner per pixel texture and a hierarchy entry per pivot copy.
    const auto applied = [&](const DuplicationResult& r) {
        return r.layers.count() == TREE_LAYERS && clip.layers.count() == 2 * TREE_LAYERS &&
               clip.drawings.count() == 2 * drawings && scene.registeredOwners() == owners + scene.textures &&
               clip.data.transformHierarchy.children.size() == 2 * hierarchy.children.size();
    };
    const auto restored = [&] {
        return clip.layers.count() == TREE_LAYERS && clip.drawings.count() == drawings &&
               scene.registeredOwners() == owners && clip.data.transformHierarchy == hierarchy;
    };

    bench::Rounds duplicate(1), apply(1), both(1);
    for (auto _ : state) {
        {
            std::optional<DuplicationResult> result;
            duplicate.work.push_back(bench::secondsOnce(
                [&] { result.emplace(duplicateLayer(*scene.top, clip, DuplicateOptions{true})); }));
            const std::unordered_map<GUID, GUID> copyOf = copiesOf(*result);
            apply.work.push_back(bench::secondsOnce([&] { scene.apply(*result, copyOf); }));
            if (!applied(*result)) return state.SkipWithError("the copy of the tree was not applied whole");
            scene.restore(*result, hierarchy);
        }
        if (!restored()) return state.SkipWithError("the clip was not restored");
        {
            std::optional<DuplicationResult> result;
            both.work.push_back(bench::secondsOnce([&] {
                result.emplace(duplicateLayer(*scene.top, clip, DuplicateOptions{true}));
                scene.apply(*result, copiesOf(*result));
            }));
            if (!applied(*result)) return state.SkipWithError("the copy of the tree was not applied whole");
            scene.restore(*result, hierarchy);
        }
        if (!restored()) return state.SkipWithError("the clip was not restored");
        bool parsed = false;
        const double trip = bench::secondsOnce([&] { parsed = jsonRoundTrip(originals, parser); });
        if (!parsed) return state.SkipWithError("simdjson did not parse the records");
        duplicate.peers[0].push_back(trip);
        apply.peers[0].push_back(trip);
        both.peers[0].push_back(trip);
        state.SetIterationTime(both.work.back());
    }
    const double layers = double(TREE_LAYERS);
    state.SetItemsProcessed(state.iterations() * TREE_LAYERS);
    state.counters["layers"] = layers;
    state.counters["duplicate_ms"] = duplicate.workSeconds() * 1e3;
    state.counters["apply_ms"] = apply.workSeconds() * 1e3;
    state.counters["duplicate_and_apply_ms"] = both.workSeconds() * 1e3;
    state.counters["json_round_trip_ms"] = duplicate.peerSeconds(0) * 1e3;
    state.counters["duplicate_layers_per_s"] = layers / duplicate.workSeconds();
    state.counters["apply_layers_per_s"] = layers / apply.workSeconds();
    state.counters["duplicate_and_apply_layers_per_s"] = layers / both.workSeconds();
    state.counters["json_round_trip_layers_per_s"] = layers / duplicate.peerSeconds(0);
    state.counters["duplicate_vs_json_round_trip"] = duplicate.ratio(0);
    state.counters["apply_vs_json_round_trip"] = apply.ratio(0);
    state.counters["duplicate_and_apply_vs_json_round_trip"] = both.ratio(0);
}
BENCHMARK(duplicateGroupTree)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- last content frames of a 1,000-layer clip -------------------------------------------------

constexpr int TOP_GROUPS = 20;       // each holding an inner group: 50 layers a top group
constexpr int CHILDREN_PER_GROUP = 24;

KeyframeChannelData floatKeys(std::initializer_list<int64_t> frames) {
    KeyframeChannelData keys;
    for (int64_t f : frames) keys.insertKeyframe(f, EasingCurve::linear(), KeyframeSingleValue{float(f)}, keys.count());
    return keys;
}

// Children of a group in turn: frame-by-frame layers of three drawings, transform layers keyed
// on "x" and "rot", background layers keyed on "op", pixel and text layers (no frames of their own).
void addLastFramesChildren(AnimationClip& clip, GroupLayer& group, int salt) {
    for (int c = 0; c < CHILDREN_PER_GROUP; ++c) {
        const std::string id = group.id().text() + "." + std::to_string(c);
        const int64_t span = 10 + (salt * 7 + c * 3) % 50;
        std::shared_ptr<BaseLayer> layer;
        switch (c % 6) {
            case 0:
            case 1:
            case 4: {
                auto film = std::make_shared<StandardAnimationLayer>(GUID(id));
                for (int64_t d = 0; d < 3; ++d) {
                    auto drawing = std::make_shared<AnimationDrawing>(GUID(id + ".d" + std::to_string(d)), film->id(),
                                                                      1 + d * span, (d + 1) * span);
                    clip.drawings.add(drawing);
                    film->drawings.push_back(drawing->id());
                }
                layer = film;
                break;
            }
            case 2:
                layer = std::make_shared<TransformLayer>(GUID(id));
                layer->keyframes.emplace();
                layer->keyframes->set(KeyframeChannel::channel("x"), floatKeys({0, span / 2, span}));
                layer->keyframes->set(KeyframeChannel::channel("rot"), floatKeys({0, span + 2}));
                break;
            case 3:
                layer = std::make_shared<BackgroundLayer>(GUID(id));
                layer->keyframes.emplace();
                layer->keyframes->set(KeyframeChannel::channel("op"), floatKeys({0, span}));
                break;
            default:
                layer = getLayerClass(c % 2 ? LayerType::text : LayerType::pixel).create(GUID(id));
                break;
        }
        layer->parentGroupId = group.id();
        group.children.push_back(layer->id());
        clip.layers.add(layer);
    }
}

// Top-level groups, every other one ending at a frame of its own, each holding 24 layers and an
// inner group of 24 more.
struct LastFramesScene {
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(GUID("frames.clip"));
    std::vector<std::shared_ptr<BaseLayer>> layers;  // every layer of the clip

    LastFramesScene() {
        for (int g = 0; g < TOP_GROUPS; ++g) {
            auto group = std::make_shared<GroupLayer>(GUID("frames.g" + std::to_string(g)));
            if (g % 2) group->endFrame = 40 + g;
            clip->layers.add(group);
            clip->data.animationLayerOrder.push_back(group->id());
            addLastFramesChildren(*clip, *group, g);
            auto inner = std::make_shared<GroupLayer>(GUID(group->id().text() + ".inner"));
            inner->parentGroupId = group->id();
            group->children.push_back(inner->id());
            clip->layers.add(inner);
            addLastFramesChildren(*clip, *inner, g + TOP_GROUPS);
        }
        layers = clip->layers.values();
    }
};

// Cold calls each start from a dropped cache, as the clip's render data refresh leaves it once a
// change's refresh flags reach it; cached calls repeat the call on the filled cache. Times are
// per call; CALLS calls a round.
constexpr int CALLS = 50;

// Cold and cached times per call beside the field loop, each ratio the median of the rounds'.
void reportLastFrames(benchmark::State& state, const bench::Rounds& frames) {
    std::vector<double> cachedVsLoop;
    for (size_t i = 0; i < frames.work.size(); ++i) cachedVsLoop.push_back(frames.peers[0][i] / frames.peers[1][i]);
    state.counters["layers"] = double(TREE_LAYERS);
    state.counters["cold_us"] = frames.workSeconds() * 1e6;
    state.counters["cached_us"] = frames.peerSeconds(0) * 1e6;
    state.counters["field_loop_us"] = frames.peerSeconds(1) * 1e6;
    state.counters["cold_vs_cached"] = frames.ratio(0);
    state.counters["cold_vs_field_loop"] = frames.ratio(1);
    state.counters["cached_vs_field_loop"] = bench::median(std::move(cachedVsLoop));
}

void lastFramesOfClip(benchmark::State& state) {
    LastFramesScene scene;
    AnimationClip& clip = *scene.clip;
    if (clip.layers.count() != TREE_LAYERS) return state.SkipWithError("the clip is not what was built");
    const AnimationClipLastFrames expected = clip.getLastFrames(nullptr);
    if (expected.lastGloballyVisibleFrame <= 0) return state.SkipWithError("the clip has no content frames");
    bench::Rounds frames(2);  // peers: the cached call, the plain loop
    bool same = true;
    for (auto _ : state) {
        double cold = 0;
        for (int i = 0; i < CALLS; ++i) {
            clip.cachedData.reset();
            cold += bench::secondsOnce([&] { same &= clip.getLastFrames(nullptr) == expected; });
        }
        frames.work.push_back(cold / CALLS);
        if (!clip.cachedData || clip.cachedData->lastFramesPerLayer.size() != size_t(TREE_LAYERS))
            return state.SkipWithError("the cold call did not reach every layer");
        frames.peers[0].push_back(bench::secondsOnce([&] {
            for (int i = 0; i < CALLS; ++i) same &= clip.getLastFrames(nullptr) == expected;
        }) / CALLS);
        frames.peers[1].push_back(bench::secondsOnce([&] {
            for (int i = 0; i < CALLS; ++i) {
                int64_t visible = 0;
                for (const auto& layer : scene.layers) visible += layer->visible;
                benchmark::DoNotOptimize(visible);
            }
        }) / CALLS);
        if (!same) return state.SkipWithError("the last frames changed between calls");
        state.SetIterationTime(frames.work.back());
    }
    reportLastFrames(state, frames);
}
BENCHMARK(lastFramesOfClip)->Iterations(15)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Every layer asked in turn, as the timeline's rows ask: cold from a dropped cache (the first
// group asked fills its children's entries), cached on the filled cache.
void lastFramesOfEveryLayer(benchmark::State& state) {
    LastFramesScene scene;
    AnimationClip& clip = *scene.clip;
    const auto askAll = [&] {
        int64_t sum = 0;
        for (const auto& layer : scene.layers) sum += clip.getLastFrames(*layer, nullptr).lastPotentiallyHiddenFrame;
        return sum;
    };
    const int64_t expected = askAll();
    bench::Rounds frames(2);  // peers: the cached sweep, the plain loop
    bool same = true;
    for (auto _ : state) {
        double cold = 0;
        for (int i = 0; i < CALLS; ++i) {
            clip.cachedData.reset();
            cold += bench::secondsOnce([&] { same &= askAll() == expected; });
        }
        frames.work.push_back(cold / CALLS);
        frames.peers[0].push_back(bench::secondsOnce([&] {
            for (int i = 0; i < CALLS; ++i) same &= askAll() == expected;
        }) / CALLS);
        frames.peers[1].push_back(bench::secondsOnce([&] {
            for (int i = 0; i < CALLS; ++i) {
                int64_t visible = 0;
                for (const auto& layer : scene.layers) visible += layer->visible;
                benchmark::DoNotOptimize(visible);
            }
        }) / CALLS);
        if (!same) return state.SkipWithError("the last frames changed between sweeps");
        state.SetIterationTime(frames.work.back());
    }
    state.SetItemsProcessed(state.iterations() * TREE_LAYERS);
    reportLastFrames(state, frames);
}
BENCHMARK(lastFramesOfEveryLayer)->Iterations(15)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
