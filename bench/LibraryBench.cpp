// The clip database and the projects library. Saving 1 and 100 changed layers of a 1,000-layer
// clip beside a whole rewrite of the clip and beside bare SQLite transactions that write the same
// rows (already encoded); loading that clip beside bare SQLite reading its rows; listing a
// library of 200 projects beside bare SQLite reading each package's project rows. The documents,
// data, cache and temporary folders are redirected into a temporary folder before the first
// benchmark.
#include "Rounds.hpp"
#include "UserFolders.hpp"

#include "engine/model/AnimationClip+Coding.hpp"
#include "engine/model/AnimationClipManager.hpp"
#include "engine/model/LayerKinds.hpp"
#include "engine/model/Project.hpp"
#include "engine/model/ProjectResources.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "platform/json/Codec.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace pemlark {
namespace {

constexpr int LAYERS = 1000;
constexpr int PROJECTS = 200;

const std::filesystem::path& benchRoot() {
    static const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("pemlark-library-bench-" + std::to_string(::getpid()));
    return root;
}

std::shared_ptr<AnimationClip> thousandLayerClip() {
    auto clip = AnimationClipManager::makeClip(GUID("BENCHCLIP"), std::string("Bench"), 24, {1920, 1080}, false, true);
    for (int i = 0; i < LAYERS; ++i) {
        auto layer = std::make_shared<VectorLayer>(GUID("LAYER" + std::to_string(i)));
        layer->name = "Layer " + std::to_string(i);
        clip->data.animationLayerOrder.push_back(layer->id());
        clip->layers.add(layer);
    }
    return clip;
}

// Renames count layers (from first on) and marks them, as an edit does.
std::vector<GUID> changeLayers(AnimationClip& clip, int first, int count, int round) {
    std::vector<GUID> changed;
    for (int i = 0; i < count; ++i) {
        const GUID id("LAYER" + std::to_string((first + i) % LAYERS));
        clip.layers[id]->name = "Edited " + std::to_string(round);
        clip.markLayerAsUpdated(id);
        changed.push_back(id);
    }
    clip.setLastModifiedDate(Date::now());
    return changed;
}

// Bare SQLite: one transaction updating the given layer rows and the clip row with bytes encoded
// beforehand, on a connection opened and closed around it as the clip database does.
double bareUpdateSeconds(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& rows,
                         const std::string& clipDocument) {
    return bench::secondsOnce([&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(db, "UPDATE layers SET data = ? WHERE id = ?", -1, &update, nullptr);
        for (const auto& [id, data] : rows) {
            sqlite3_bind_blob(update, 1, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
            sqlite3_bind_text(update, 2, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        sqlite3_stmt* clip = nullptr;
        sqlite3_prepare_v2(db, "UPDATE animationClip SET data = ?", -1, &clip, nullptr);
        sqlite3_bind_blob(clip, 1, clipDocument.data(), static_cast<int>(clipDocument.size()), SQLITE_STATIC);
        sqlite3_step(clip);
        sqlite3_finalize(clip);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
}

// Bare SQLite reading every row of the clip database into memory.
double bareReadSeconds(const std::filesystem::path& file, size_t& rowsRead) {
    return bench::secondsOnce([&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        std::vector<std::string> rows;
        for (const char* sql : {"SELECT id, data FROM animationClip", "SELECT id, data FROM layers",
                                "SELECT id, data FROM drawings"}) {
            sqlite3_stmt* select = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
            while (sqlite3_step(select) == SQLITE_ROW)
                rows.emplace_back(static_cast<const char*>(sqlite3_column_blob(select, 1)),
                                  static_cast<size_t>(sqlite3_column_bytes(select, 1)));
            sqlite3_finalize(select);
        }
        sqlite3_close(db);
        rowsRead = rows.size();
    });
}

std::vector<std::pair<std::string, std::string>> encodedRows(const AnimationClip& clip, const std::vector<GUID>& ids) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const GUID& id : ids) rows.emplace_back(id.text(), clip.layers[id]->toJson().dump());
    return rows;
}

void clipDatabaseSaves(benchmark::State& state) {
    const std::filesystem::path folder = benchRoot() / "clip";
    const std::filesystem::path file = folder / "clip.fmanim", whole = folder / "whole.fmanim",
                                bare = folder / "bare.fmanim";
    std::filesystem::create_directories(folder);
    auto clip = thousandLayerClip();
    if (!AnimationClipLoader::save(*clip, file)) return state.SkipWithError("the first save failed");
    std::filesystem::copy_file(file, bare, std::filesystem::copy_options::overwrite_existing);

    bench::Rounds one(2), hundred(2);
    int round = 0;
    bool ok = true;
    for (auto _ : state) {
        ++round;
        // The whole rewrite: the clip into a new file.
        std::filesystem::remove(whole);
        const double rewrite = bench::secondsOnce([&] { ok = AnimationClipLoader::save(*clip, whole).ok() && ok; });

        auto changed = changeLayers(*clip, round * 7, 1, round);
        one.work.push_back(bench::secondsOnce([&] { ok = AnimationClipLoader::save(*clip, file).ok() && ok; }));
        one.peers[0].push_back(rewrite);
        one.peers[1].push_back(
            bareUpdateSeconds(bare, encodedRows(*clip, changed), AnimationClipCoding::encode(*clip).dump()));

        changed = changeLayers(*clip, round * 131, 100, round);
        hundred.work.push_back(bench::secondsOnce([&] { ok = AnimationClipLoader::save(*clip, file).ok() && ok; }));
        hundred.peers[0].push_back(rewrite);
        hundred.peers[1].push_back(
            bareUpdateSeconds(bare, encodedRows(*clip, changed), AnimationClipCoding::encode(*clip).dump()));
        state.SetIterationTime(one.work.back());
    }
    if (!ok) state.SkipWithError("a save failed");
    state.counters["save_1_ms"] = one.workSeconds() * 1e3;
    state.counters["save_100_ms"] = hundred.workSeconds() * 1e3;
    state.counters["whole_rewrite_ms"] = one.peerSeconds(0) * 1e3;
    state.counters["bare_1_ms"] = one.peerSeconds(1) * 1e3;
    state.counters["bare_100_ms"] = hundred.peerSeconds(1) * 1e3;
    state.counters["save_1_vs_rewrite"] = one.ratio(0);
    state.counters["save_100_vs_rewrite"] = hundred.ratio(0);
    state.counters["save_1_vs_bare"] = one.ratio(1);
    state.counters["save_100_vs_bare"] = hundred.ratio(1);
    std::filesystem::remove_all(folder);
}
BENCHMARK(clipDatabaseSaves)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void clipDatabaseLoad(benchmark::State& state) {
    const std::filesystem::path folder = benchRoot() / "load";
    const std::filesystem::path file = folder / "clip.fmanim";
    std::filesystem::create_directories(folder);
    auto clip = thousandLayerClip();
    if (!AnimationClipLoader::save(*clip, file)) return state.SkipWithError("the save failed");
    bench::Rounds load(1);
    for (auto _ : state) {
        std::shared_ptr<AnimationClip> loaded;
        load.work.push_back(bench::secondsOnce([&] { loaded = AnimationClipLoader::load(file); }));
        size_t rows = 0;
        load.peers[0].push_back(bareReadSeconds(file, rows));
        if (!loaded || loaded->layers.count() != clip->layers.count() || rows != LAYERS + 3)
            return state.SkipWithError("the load failed");
        state.SetIterationTime(load.work.back());
    }
    state.counters["load_ms"] = load.workSeconds() * 1e3;
    state.counters["bare_read_ms"] = load.peerSeconds(0) * 1e3;
    state.counters["load_vs_bare_read"] = load.ratio(0);
    std::filesystem::remove_all(folder);
}
BENCHMARK(clipDatabaseLoad)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// Bare SQLite reading the project rows of every package's "data".
double bareListingSeconds(size_t& read) {
    return bench::secondsOnce([&] {
        read = 0;
        for (const auto& entry : std::filesystem::directory_iterator(ProjectManager::rootProjectsDir())) {
            if (!entry.is_directory()) continue;
            sqlite3* db = nullptr;
            if (sqlite3_open_v2((entry.path() / "data").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
                for (const char* sql : {"SELECT key, value FROM meta_d", "SELECT id, \"index\" FROM scenes"}) {
                    sqlite3_stmt* select = nullptr;
                    sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
                    while (sqlite3_step(select) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_blob(select, 1));
                    sqlite3_finalize(select);
                }
                ++read;
            }
            sqlite3_close(db);
        }
    });
}

void listingProjects(benchmark::State& state) {
    const std::shared_ptr<Engine> engine = Engine::make();
    ProjectManager& library = *engine->projectManager();
    std::filesystem::remove_all(ProjectManager::rootProjectsDir());
    for (int i = 0; i < PROJECTS; ++i) {
        const GUID id;
        Project project(id, "Project " + std::to_string(i), 24, Resolution{1920, 1080}, TexturePixelFormat::bgra8,
                        ProjectResources::registryFactory().makeEmpty());
        project.addScene(std::nullopt, SmartSetupWorkflow::traditional, true, *engine->animationClips());
        if (!project.save(ProjectManager::projectFolderPath(id) / "data")) return state.SkipWithError("a save failed");
    }
    engine->animationClips()->removeAll();
    bench::Rounds listing(1);
    for (auto _ : state) {
        // A fresh list each time: a listed folder would keep its project unread.
        library.projects.update([](ProjectManager::ProjectsCollection& all) { all = {}; });
        listing.work.push_back(bench::secondsOnce([&] { library.loadProjects(); }));
        size_t read = 0;
        listing.peers[0].push_back(bareListingSeconds(read));
        if (library.projects.value().sortedProjects.size() != PROJECTS || read != PROJECTS)
            return state.SkipWithError("the listing missed projects");
        state.SetIterationTime(listing.work.back());
    }
    state.counters["list_200_ms"] = listing.workSeconds() * 1e3;
    state.counters["bare_read_200_ms"] = listing.peerSeconds(0) * 1e3;
    state.counters["list_vs_bare_read"] = listing.ratio(0);
}
BENCHMARK(listingProjects)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) {
    using pemlark::benchRoot;
    pemlark::bench::redirectUserFolders(benchRoot());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(benchRoot(), ec);
    return 0;
}
