// The brush library store. The first launch's installation of the built-in brushes beside a plain
// recursive copy of the same folder; the library of defaults loaded and every collection and
// brush read through the resource manager (what the brush library screen shows) beside simdjson
// parsing the same files; and the launch pass that gives 1,000 brushes of the user their reset
// copies beside a plain copy of those files. The documents, data, cache and temporary folders are
// redirected into a temporary folder before the first benchmark. Times are taken in turn in each
// round; ratios are medians of the rounds' ratios.
#include "Rounds.hpp"
#include "UserFolders.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/root/Engine.hpp"
#include "platform/json/Json.hpp"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace pemlark {
namespace {

constexpr int USER_BRUSHES = 1000;

const std::filesystem::path& benchRoot() {
    static const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("pemlark-brush-library-bench-" + std::to_string(::getpid()));
    return root;
}

// The installation prints nothing but failures; the benchmark has none.
void install() { BrushManager::copyDefaultBrushResourcesToDisk(); }

void clearLibrary() {
    std::filesystem::remove_all(BrushManager::rootBrushesDir());
    std::filesystem::remove_all(BrushManager::resetDir().parent_path().parent_path());
    std::filesystem::remove_all(BrushManager::brushCacheDir());
}

void firstLaunchInstall(benchmark::State& state) {
    const std::filesystem::path bundle = BrushManager::defaultLibraryFile().parent_path();
    const std::filesystem::path plainCopy = benchRoot() / "plain-copy";
    bench::Rounds rounds(1);
    for (auto _ : state) {
        clearLibrary();
        std::filesystem::remove_all(plainCopy);
        rounds.work.push_back(bench::secondsOnce(install));
        rounds.peers[0].push_back(bench::secondsOnce(
            [&] { std::filesystem::copy(bundle, plainCopy, std::filesystem::copy_options::recursive); }));
        state.SetIterationTime(rounds.work.back());
    }
    if (!FileIO::fileExists(BrushManager::libraryFile())) state.SkipWithError("nothing was installed");
    state.counters["install_ms"] = rounds.workSeconds() * 1e3;
    state.counters["plain_copy_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["install_vs_plain_copy"] = rounds.ratio(0);
}
BENCHMARK(firstLaunchInstall)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The library file and every collection and brush file, parsed by simdjson; the count of brushes.
size_t parseWithSimdjson(simdjson::dom::parser& parser) {
    size_t brushes = 0;
    auto parse = [&](const std::filesystem::path& file) {
        simdjson::padded_string text;
        if (simdjson::padded_string::load(file.string()).get(text)) return simdjson::dom::element();
        simdjson::dom::element document;
        if (parser.parse(text).get(document)) return simdjson::dom::element();
        return document;
    };
    (void)parse(BrushManager::libraryFile());
    for (const std::filesystem::path& file : FileIO::getURLs(BrushManager::collectionsDir())) {
        simdjson::dom::element collection = parse(file);
        simdjson::dom::array list;
        if (collection["brushes"].get_array().get(list)) continue;
        // The parser's next document replaces this one: the ids first.
        std::vector<std::string> ids;
        for (simdjson::dom::element id : list) {
            std::string_view name;
            if (!id.get_string().get(name)) ids.emplace_back(name);
        }
        for (const std::string& id : ids) {
            simdjson::padded_string text;
            simdjson::dom::element brush;
            if (!simdjson::padded_string::load((BrushManager::brushesDir() / id).string()).get(text) &&
                !parser.parse(text).get(brush))
                ++brushes;
        }
    }
    return brushes;
}

void loadLibraryOfDefaults(benchmark::State& state) {
    clearLibrary();
    install();
    simdjson::dom::parser parser;
    bench::Rounds rounds(1);
    size_t shown = 0, parsed = 0;
    for (auto _ : state) {
        // A fresh engine each round: nothing cached.
        const std::shared_ptr<Engine> engine = Engine::make();
        ResourceManager& resources = *engine->resourceManager();
        rounds.work.push_back(bench::secondsOnce([&] {
            engine->brushManager()->load();
            shown = 0;
            for (const BrushCollectionHandle& handle : engine->brushManager()->brushLibrary().collections) {
                const auto collection = resources.getAndCapture(std::make_shared<BrushCollectionHandle>(handle), false);
                for (const BrushSettingsHandle& brush : collection->brushes().value()) {
                    const auto loaded = resources.getAndCapture(std::make_shared<BrushSettingsHandle>(brush), false);
                    shown += !loaded->isPlaceholder();
                    resources.release(*loaded);
                }
                resources.release(*collection);
            }
        }));
        rounds.peers[0].push_back(bench::secondsOnce([&] { parsed = parseWithSimdjson(parser); }));
        state.SetIterationTime(rounds.work.back());
    }
    if (shown == 0 || shown != parsed)
        return state.SkipWithError(("the loads disagree: " + std::to_string(shown) + " and " + std::to_string(parsed)).c_str());
    state.counters["brushes"] = static_cast<double>(shown);
    state.counters["load_ms"] = rounds.workSeconds() * 1e3;
    state.counters["simdjson_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["load_vs_simdjson"] = rounds.ratio(0);
}
BENCHMARK(loadLibraryOfDefaults)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void resetCopiesOfManyBrushes(benchmark::State& state) {
    clearLibrary();
    install();
    // 1,000 brushes of the user's, each a copy of a built-in document under its own id.
    const auto document = Serialization::readJsonFile(BrushManager::brushesDir() / "pemlark.brush.pencil");
    if (!document) return state.SkipWithError("no built-in pencil");
    const std::filesystem::path userBrushes = benchRoot() / "user-brushes";
    std::filesystem::create_directories(userBrushes);
    for (int i = 0; i < USER_BRUSHES; ++i) {
        json::Value brush = *document;
        const std::string id = "USER-BRUSH-" + std::to_string(i);
        brush.set("id", json::Value(id));
        auto bytes = Serialization::toBytes(brush);
        if (!bytes || !FileIO::safeWrite(*bytes, BrushManager::brushesDir() / id))
            return state.SkipWithError("cannot write the brushes");
        std::filesystem::copy_file(BrushManager::brushesDir() / id, userBrushes / id);
    }
    const std::filesystem::path plainCopy = benchRoot() / "plain-reset-copies";
    bench::Rounds rounds(1);
    for (auto _ : state) {
        std::filesystem::remove_all(BrushManager::resetDir());
        std::filesystem::remove_all(plainCopy);
        rounds.work.push_back(bench::secondsOnce(install));
        rounds.peers[0].push_back(bench::secondsOnce(
            [&] { std::filesystem::copy(userBrushes, plainCopy, std::filesystem::copy_options::recursive); }));
        state.SetIterationTime(rounds.work.back());
    }
    if (!FileIO::fileExists(BrushManager::resetDir() / "USER-BRUSH-999")) state.SkipWithError("no reset copies");
    state.counters["reset_pass_ms"] = rounds.workSeconds() * 1e3;
    state.counters["plain_copy_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["reset_pass_vs_plain_copy"] = rounds.ratio(0);
}
BENCHMARK(resetCopiesOfManyBrushes)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInUserFolders(argc, argv, pemlark::benchRoot()); }
