// Layered image documents of 100 layers of 512 × 512: read from memory beside a copy of the
// document's bytes, and imported into a new clip of an open project beside a copy of the layers'
// pixels. The documents, data, cache and temporary folders are redirected into a temporary folder.
#include "Rounds.hpp"
#include "UserFolders.hpp"

#include "engine/core/PSDOptions.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/psd/PSDImport.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/io/PSDTestDocument.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::bench {
namespace {

using namespace psd::psdtest;

constexpr int32_t SIDE = 512;
constexpr int LAYERS = 100;

// 100 opaque layers of raw planes, each of its own grey, on a canvas of their size.
Bytes documentBytes() {
    TestDocument d;
    d.width = SIDE, d.height = SIDE;
    for (int i = 0; i < LAYERS; ++i) {
        TestLayer l;
        l.name = "L" + std::to_string(i);
        l.right = SIDE, l.bottom = SIDE;
        for (int16_t c = 0; c < 3; ++c) l.channels.push_back({c, 0, Bytes(size_t(SIDE * SIDE), uint8_t(i + c))});
        d.layers.push_back(std::move(l));
    }
    d.merged = Bytes(size_t(SIDE * SIDE * 3), 0);
    return d.bytes();
}

struct Stage {
    std::shared_ptr<Engine> engine = Engine::make();
    std::shared_ptr<Project> project;
    Bytes bytes = documentBytes();

    Stage() {
        ProjectManager& library = *engine->projectManager();
        project = library.createProject(
            ProjectConfig{"PSD", {SIDE, SIDE}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
            std::nullopt, true, engine->projectLibraryServices());
        library.openProject(project, engine->projectLibraryServices());
    }
    ~Stage() {
        dispatch::drainMainQueue();
        engine->projectManager()->closeProject(*project, engine->projectLibraryServices());
        dispatch::drainMainQueue();
        engine->projectManager()->deleteProject(project->id());
    }
    [[nodiscard]] psd::PSDInfo read() const {
        Progress progress;
        auto info = psd::readPSDInfo(bytes.data(), int64_t(bytes.size()), "bench.psd", {}, progress);
        if (!info) std::abort();
        return std::move(info.value());
    }
};

void readHundredLayers(benchmark::State& state) {
    Stage stage;
    Rounds rounds(1);
    std::vector<uint8_t> copy(stage.bytes.size());
    for (auto _ : state) {
        const double seconds = secondsOnce([&] { benchmark::DoNotOptimize(stage.read()); });
        state.SetIterationTime(seconds);
        rounds.work.push_back(seconds);
        rounds.peers[0].push_back(secondsOnce([&] {
            std::memcpy(copy.data(), stage.bytes.data(), copy.size());
            benchmark::DoNotOptimize(copy.data());
        }));
    }
    state.counters["memcpy_ms"] = rounds.peerSeconds(0) * 1000;
    state.counters["ratio_vs_memcpy"] = rounds.ratio(0);
}

void importHundredLayers(benchmark::State& state) {
    Stage stage;
    const psd::PSDInfo info = stage.read();
    Rounds rounds(1);
    const size_t layerBytes = size_t(SIDE * SIDE * 4);
    std::vector<uint8_t> source(layerBytes * LAYERS, 7), copy(layerBytes * LAYERS);
    for (auto _ : state) {
        psd::PSDImportContext context;
        const double seconds = secondsOnce([&] {
            benchmark::DoNotOptimize(psd::importIntoProject(info, nullptr, stage.project, *stage.engine, nullptr, {},
                                                            context, false));
        });
        state.SetIterationTime(seconds);
        rounds.work.push_back(seconds);
        rounds.peers[0].push_back(secondsOnce([&] {
            for (int i = 0; i < LAYERS; ++i)
                std::memcpy(copy.data() + layerBytes * size_t(i), source.data() + layerBytes * size_t(i), layerBytes);
            benchmark::DoNotOptimize(copy.data());
        }));
    }
    state.counters["memcpy_ms"] = rounds.peerSeconds(0) * 1000;
    state.counters["ratio_vs_memcpy"] = rounds.ratio(0);
}

BENCHMARK(readHundredLayers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(importHundredLayers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
}  // namespace pemlark::bench

int main(int argc, char** argv) {
    return pemlark::bench::runBenchmarksInUserFolders(
        argc, argv, std::filesystem::temp_directory_path() / ("pemlark-psd-bench-" + std::to_string(::getpid())));
}
