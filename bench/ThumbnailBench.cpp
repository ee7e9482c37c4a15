// Thumbnails: a definition pass of 1,000 layer keys (all new, all kept, half replaced) beside
// rebuilding a std::unordered_map of the same keys and callbacks, the bound of any pass. The
// ratio is printed per case (ours ÷ the map's, medians of rounds).
#include "Rounds.hpp"

#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace pemlark {
namespace {

constexpr int KEYS = 1000;
constexpr int ROUNDS = 31;

// The pass's host: entries here hold no thumbnails, so nothing is released.
class QuietHost final : public ThumbnailsHost {
public:
    void releaseThumbnail(const Resource&) override {}
    void thumbnailLeftActiveSet(const GUID&) override {}
    void armFrameTimer() override {}
};

std::vector<LayerThumbnailHandle> keys(const char* prefix) {
    std::vector<LayerThumbnailHandle> out;
    out.reserve(KEYS);
    for (int i = 0; i < KEYS; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%d", prefix, i);
        out.push_back(LayerThumbnail::handle(GUID(name), GUID("clip"), GUID("p")));
    }
    return out;
}

enum class PassCase { allNew, allKept, halfReplaced };

void definitionPass(benchmark::State& state, PassCase which) {
    using Data = ThumbnailManager::LayerThumbnails;
    const std::vector<LayerThumbnailHandle> first = keys("a"), other = keys("b");
    std::vector<LayerThumbnailHandle> second = which == PassCase::allKept ? first : other;
    if (which == PassCase::halfReplaced)
        for (int i = 0; i < KEYS / 2; ++i) second[size_t(i)] = first[size_t(i)];
    const Data::Callback callback = [](const Data::Update&) {};
    const Data::Lookup none = [](const LayerThumbnailHandle&) { return std::shared_ptr<LayerThumbnail>(); };
    QuietHost host;
    const auto pass = [&](Data& data, const std::vector<LayerThumbnailHandle>& defined) {
        data.beginDefiningActiveThumbnails();
        for (const auto& k : defined) data.defineActiveThumbnail(k, callback);
        data.endDefiningActiveThumbnails(host, {}, none);
    };
    bench::Rounds rounds(1);
    for (auto _ : state) {
        for (int r = 0; r < ROUNDS; ++r) {
            Data data;
            pass(data, first);
            data.thumbnailsToCheckForRefresh.clear();
            rounds.work.push_back(bench::secondsOnce([&] { pass(data, second); }));
            benchmark::DoNotOptimize(data.activeThumbnails.size());

            std::unordered_map<LayerThumbnailHandle, Data::Callback> map;
            for (const auto& k : first) map.insert_or_assign(k, callback);
            rounds.peers[0].push_back(bench::secondsOnce([&] {
                std::unordered_map<LayerThumbnailHandle, Data::Callback> rebuilt;
                for (const auto& k : second) rebuilt.insert_or_assign(k, callback);
                map.swap(rebuilt);
            }));
            benchmark::DoNotOptimize(map.size());
        }
    }
    state.counters["pass_us"] = rounds.workSeconds() * 1e6;
    state.counters["map_us"] = rounds.peerSeconds(0) * 1e6;
    state.counters["ratio"] = rounds.ratio(0);
    std::printf("definition pass of %d keys (%s): %.1f us, unordered_map rebuild %.1f us, ratio %.2f\n", KEYS,
                which == PassCase::allNew ? "all new" : which == PassCase::allKept ? "all kept" : "half replaced",
                rounds.workSeconds() * 1e6, rounds.peerSeconds(0) * 1e6, rounds.ratio(0));
}

void passAllNew(benchmark::State& s) { definitionPass(s, PassCase::allNew); }
void passAllKept(benchmark::State& s) { definitionPass(s, PassCase::allKept); }
void passHalfReplaced(benchmark::State& s) { definitionPass(s, PassCase::halfReplaced); }
BENCHMARK(passAllNew)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(passAllKept)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(passHalfReplaced)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
