// A pixel layer's texture lookup in the project resources with 10, 1,000 and 10,000 registered
// owners: PixelLayer.getTexture beside one bare lookup under the map's mutex, in turn in each
// round; times are per call. items_per_second is getTexture calls per second.
#include "Rounds.hpp"

#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using namespace pemlark;

// Calls timed together in a round: enough to be well above the clock's resolution.
int getTextureCallsPerRound(int) { return 1000; }
constexpr int LOOKUPS_PER_ROUND = 1000;

// The layer "P" and owners - 1 other layers, each with a texture of its own.
void registerBenchOwners(ProjectResources& resources, const PixelLayer& layer, int owners) {
    const auto textureOf = [](const std::string& id) {
        return SharedTexture{TextureHandle(GUID(id), {256, 256}, TexturePixelFormat::bgra8), {0, 0, 256, 256}};
    };
    resources.addSharedOwner(textureOf("T-P"), std::nullopt, layer.owner());
    for (int i = 1; i < owners; ++i) {
        const std::string n = std::to_string(i);
        resources.addSharedOwner(textureOf("T-" + n), std::nullopt,
                                 SharedTexture::Owner{SharedTexture::Owner::OwnerType::layer, GUID("L-" + n)});
    }
}

void getTextureBesideOneLookup(benchmark::State& state) {
    const int owners = int(state.range(0));
    ProjectResources resources;
    const PixelLayer layer(GUID("P"));
    registerBenchOwners(resources, layer, owners);
    const SharedTexture::Owner owner = layer.owner();
    const int calls = getTextureCallsPerRound(owners);
    bench::Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(bench::secondsOnce([&] {
            for (int i = 0; i < calls; ++i) benchmark::DoNotOptimize(layer.getTexture(resources));
        }) / calls);
        rounds.peers[0].push_back(bench::secondsOnce([&] {
            for (int i = 0; i < LOOKUPS_PER_ROUND; ++i)
                benchmark::DoNotOptimize(resources.sharedTextures.update([&](const auto& map) -> std::optional<SharedTexture> {
                    const auto found = map.find(owner);
                    if (found == map.end()) return std::nullopt;
                    return found->second;
                }));
        }) / LOOKUPS_PER_ROUND);
    }
    state.counters["get_texture_ns"] = rounds.workSeconds() * 1e9;
    state.counters["lookup_under_mutex_ns"] = rounds.peerSeconds(0) * 1e9;
    state.counters["get_texture_vs_lookup"] = rounds.ratio(0);
    state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(getTextureBesideOneLookup)->Arg(10)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
