// The brush library store. The first launch's installation of the built-in brushes beside a plain
// recursive copy of the same folder; the library of defaults loaded and every collection and
// brush read through the resource manager (what the brush library screen shows) beside simdjson
// parsing the same files; and the launch pass that gives 1,000 brushes of the user their reset
// copies beside a plain copy of those files; the export of a 100-brush collection as a brush
// package beside `zip -0 -r` of the package's folder. The documents, data, cache and temporary
// folders are redirected into a temporary folder before the first benchmark. Times are taken in
// turn in each round; ratios are medians of the rounds' ratios.
#include "BrushCollections.hpp"
#include "ChildProcess.hpp"
#include "Rounds.hpp"
#include "UserFolders.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushPackage.hpp"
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
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace pemlark {
namespace {

constexpr int USER_BRUSHES = 1000;

const std::filesystem::path& benchRoot() {
    static const std::filesystem::path root = bench::temporaryRoot("pemlark-brush-library-bench");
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
    bench::countMilliseconds(state, rounds, "install_ms", "plain_copy_ms", "install_vs_plain_copy");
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
    bench::countMilliseconds(state, rounds, "load_ms", "simdjson_ms", "load_vs_simdjson");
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
    bench::countMilliseconds(state, rounds, "reset_pass_ms", "plain_copy_ms", "reset_pass_vs_plain_copy");
}
BENCHMARK(resetCopiesOfManyBrushes)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- exporting a 100-brush collection as a brush package -------------------------------------

constexpr int PACKAGED_BRUSHES = 100;
const GUID PACKAGED_COLLECTION("BENCH-PACKAGED-COLLECTION");


// The package writer's view of the engine's library: brushes by get-and-capture, released when
// the writer lets go of them; texture entries from the library.
BrushPackage::Source packageSource(Engine& engine, std::shared_ptr<const BrushCollection> collection) {
    BrushPackage::Source source;
    source.collection = std::move(collection);
    const std::shared_ptr<ResourceManager> resources = engine.resourceManager();
    source.brush = [resources](const BrushSettingsHandle& handle) -> std::shared_ptr<const BrushSettingsContainer> {
        const auto brush = resources->getAndCapture(std::make_shared<BrushSettingsHandle>(handle), false);
        if (!brush) return nullptr;
        if (brush->isPlaceholder()) {
            resources->release(*brush);
            return nullptr;
        }
        return {brush.get(), [resources, brush](const BrushSettingsContainer*) { resources->release(*brush); }};
    };
    const std::shared_ptr<BrushManager> brushes = engine.brushManager();
    source.texture = [brushes](const GUID& id) { return brushes->getBrushTexture(id, std::nullopt); };
    source.texturesDir = BrushManager::texturesDir();
    return source;
}

size_t filesUnder(const std::filesystem::path& folder) {
    size_t files = 0;
    for (const std::filesystem::path& url : FileIO::getURLsRecursive(folder, false))
        files += std::filesystem::is_regular_file(url);
    return files;
}

void exportCollectionPackage(benchmark::State& state) {
    clearLibrary();
    install();
    if (!bench::writeBrushCollection(PACKAGED_COLLECTION, "BENCH-PACKAGED-BRUSH-", PACKAGED_BRUSHES))
        return state.SkipWithError("cannot write the collection");
    const std::shared_ptr<Engine> engine = Engine::make();
    engine->brushManager()->load();
    ResourceManager& resources = *engine->resourceManager();
    const auto collection =
        resources.getAndCapture(std::make_shared<BrushCollectionHandle>(PACKAGED_COLLECTION), false);
    if (!collection || collection->isPlaceholder() ||
        collection->brushes().value().size() != size_t(PACKAGED_BRUSHES))
        return state.SkipWithError("the library does not hold the collection");

    // The staging folder and the package in the temporary "Exports/" folder, as an export
    // places them; Info-ZIP's archive of the staging folder beside them.
    const std::filesystem::path exports = FileIO::tempDir() / "Exports";
    const std::filesystem::path package =
        exports / (BrushManager::getDisplayName(*collection) + "." + std::string(BrushPackage::brushCollectionPackageExtension));
    const std::filesystem::path staging = exports / PACKAGED_COLLECTION.text();
    const std::filesystem::path infozip = exports / "infozip.zip";
    std::filesystem::create_directories(exports);
    bench::Rounds rounds(1);
    for (auto _ : state) {
        std::error_code ignored;
        std::filesystem::remove(infozip, ignored);
        Status written;
        rounds.work.push_back(bench::secondsOnce([&] {
            std::filesystem::remove(package, ignored);
            written = BrushPackage::write(packageSource(*engine, collection), exports, package);
        }));
        if (!written) return state.SkipWithError(("the export failed: " + written.error().message).c_str());
        const bench::ChildRun zip = bench::command(exports, {"zip", "-0", "-r", "-q", infozip.filename().string(),
                                                             PACKAGED_COLLECTION.text()});
        if (!zip.ok) return state.SkipWithError("zip -0 -r failed");
        rounds.peers[0].push_back(zip.seconds);
        state.SetIterationTime(rounds.work.back());
    }
    resources.release(*collection);
    state.counters["brushes"] = PACKAGED_BRUSHES;
    state.counters["textures"] = double(filesUnder(staging / "Textures"));
    state.counters["package_kib"] = double(std::filesystem::file_size(package)) / 1024;
    state.counters["zip0_kib"] = double(std::filesystem::file_size(infozip)) / 1024;
    bench::countMilliseconds(state, rounds, "export_ms", "zip0_ms", "export_vs_zip0");
}
BENCHMARK(exportCollectionPackage)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInUserFolders(argc, argv, pemlark::benchRoot()); }
