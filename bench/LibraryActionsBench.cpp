// The library screen's actions on real files: exporting a project whose package holds 200 MiB
// (save, working copy, pack) beside `cp -r` then `zip -0 -r` of the package, and staging 50
// dropped files of 1 MiB (each copied into its own numbered folder, then offered to the import)
// beside `cp` of the same files. The user's folders are redirected into a temporary folder.
#include "Rounds.hpp"
#include "UserFolders.hpp"

#include "engine/core/ProjectConfig.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ProjectExporter.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ExportResult.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/ui/Drop.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace pemlark {
namespace {

constexpr int PACKAGE_TEXTURES = 50;
constexpr size_t PACKAGE_TEXTURE_BYTES = 4 << 20;  // 50 × 4 MiB: a 200 MiB package
constexpr int DROPPED_FILES = 50;
constexpr size_t DROPPED_FILE_BYTES = 1 << 20;

const std::filesystem::path& benchRoot() {
    static const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("pemlark-library-actions-bench-" + std::to_string(::getpid()));
    return root;
}

// The bench's own temporary paths hold no quote.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

double shellSeconds(const std::string& command) {
    return bench::secondsOnce([&] {
        if (std::system(command.c_str()) != 0) std::abort();
    });
}

std::filesystem::path packageOf(const GUID& id) {
    std::filesystem::path package = ProjectManager::projectFolderPath(id);
    return package.filename().empty() ? package.parent_path() : package;
}

void exportingAProject(benchmark::State& state) {
    const std::shared_ptr<Engine> engine = Engine::make();
    ProjectManager& library = *engine->projectManager();
    const std::shared_ptr<Project> project = library.createProject(
        ProjectConfig{"Big", {1920, 1080}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt,
        true, engine->projectLibraryServices());
    const std::filesystem::path package = packageOf(project->id());
    std::mt19937_64 random(7);
    std::vector<uint64_t> bytes(PACKAGE_TEXTURE_BYTES / sizeof(uint64_t));
    for (int i = 0; i < PACKAGE_TEXTURES; ++i) {
        const TextureHandle texture(GUID(), {1024, 1024}, TexturePixelFormat::bgra8);
        for (uint64_t& word : bytes) word = random();
        std::filesystem::create_directories(package / "Textures");
        std::ofstream(ProjectManager::pathForTexture(texture.id(), package), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(PACKAGE_TEXTURE_BYTES));
        project->resources()->textures.update([&](auto& set) { set.insert(texture); });
    }
    (void)library.save(*project, engine->projectLibraryServices());

    const std::filesystem::path copy = benchRoot() / "zip-copy" / project->id().text();
    const std::filesystem::path archive = benchRoot() / "peer.fmproj";
    bench::Rounds rounds(1);
    for (auto _ : state) {
        auto result = std::make_shared<ExportResult>(ExportResult{ExportError::unknown});
        rounds.work.push_back(bench::secondsOnce([&] {
            dispatch::MainTask task =
                exportProject(project, std::nullopt, nullptr, engine, std::make_shared<Progress>(), std::nullopt, result);
            (void)testkit::drainUntil([&] { return task.isDone(); });
        }));
        if (!result->url()) return state.SkipWithError("the export failed");
        std::filesystem::create_directories(copy.parent_path());
        rounds.peers[0].push_back(shellSeconds("cp -r " + quoted(package) + " " + quoted(copy) + " && cd " +
                                               quoted(copy.parent_path()) + " && zip -q -0 -r " + quoted(archive) + " " +
                                               project->id().text()));
        std::filesystem::remove_all(copy.parent_path());
        std::filesystem::remove(archive);
        state.SetIterationTime(rounds.work.back());
    }
    state.counters["export_200MB_ms"] = rounds.workSeconds() * 1e3;
    state.counters["cp_zip0_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["export_vs_cp_zip0"] = rounds.ratio(0);
    library.deleteProject(project->id());
}
BENCHMARK(exportingAProject)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void stagingDroppedFiles(benchmark::State& state) {
    const std::shared_ptr<Engine> engine = Engine::make();
    const std::filesystem::path source = benchRoot() / "dropped";
    std::filesystem::create_directories(source);
    std::vector<char> bytes(DROPPED_FILE_BYTES, 'x');
    std::vector<ui::DragItem> items;
    for (int i = 0; i < DROPPED_FILES; ++i) {
        // Files of no type the library takes: staged, then refused, so that only the staging counts.
        const std::filesystem::path file = source / ("drop" + std::to_string(i) + ".bin");
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        items.push_back({ui::ItemProvider::forFile(file), nullptr});
    }
    const std::filesystem::path peerCopy = benchRoot() / "peer-copy";
    bench::Rounds rounds(1);
    for (auto _ : state) {
        bool finished = false;
        rounds.work.push_back(bench::secondsOnce([&] {
            LibraryViewController::importDropItems(items, engine, nullptr, nullptr, ImportOptions{},
                                                   [&](auto&&...) { finished = true; });
            (void)testkit::drainUntil([&] { return finished; });
        }));
        if (!finished) return state.SkipWithError("the drop never ended");
        std::filesystem::create_directories(peerCopy);
        rounds.peers[0].push_back(shellSeconds("cp " + quoted(source) + "/*.bin " + quoted(peerCopy)));
        std::filesystem::remove_all(peerCopy);
        state.SetIterationTime(rounds.work.back());
    }
    state.counters["stage_50_files_ms"] = rounds.workSeconds() * 1e3;
    state.counters["cp_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["stage_vs_cp"] = rounds.ratio(0);
}
BENCHMARK(stagingDroppedFiles)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInUserFolders(argc, argv, pemlark::benchRoot()); }
