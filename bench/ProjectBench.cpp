// The project database: a first save of a project with 5,000 registry rows, ten saves after one
// change each, and a load, beside the sqlite3 shell inserting the same rows in one transaction.
#include "Rounds.hpp"

#include "engine/model/AnimationClipManager.hpp"
#include "engine/model/MetaTables.hpp"
#include "engine/model/Project.hpp"
#include "engine/model/ProjectResources.hpp"
#include "platform/db/Database.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace pemlark {
namespace {

constexpr int ROWS = 5000;

std::filesystem::path benchFolder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("pemlark-project-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

std::shared_ptr<Project> benchProject() {
    auto project = std::make_shared<Project>(GUID("BENCH"), "Bench", 24, Resolution{1920, 1080},
                                             TexturePixelFormat::bgra8, ProjectResources::registryFactory().makeEmpty());
    AnimationClipManager clips;
    project->addScene(std::nullopt, SmartSetupWorkflow::traditional, true, clips);
    for (int i = 0; i < ROWS; ++i) project->resources()->addAnimationClip(GUID());
    return project;
}

// The same rows by the sqlite3 shell in one transaction.
double shellInsertSeconds(const std::shared_ptr<Project>& project) {
    const auto script = benchFolder() / "rows.sql";
    {
        std::ofstream out(script);
        out << "BEGIN;\nCREATE TABLE \"meta_i\" (\"key\" TEXT PRIMARY KEY NOT NULL, \"value\" INTEGER NOT NULL);\n"
               "CREATE TABLE \"meta_d\" (\"key\" TEXT PRIMARY KEY NOT NULL, \"value\" BLOB NOT NULL);\n"
               "CREATE TABLE \"scenes\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"index\" INTEGER NOT NULL);\n"
               "CREATE TABLE \"res_anim_clips\" (\"id\" TEXT PRIMARY KEY NOT NULL);\n"
               "INSERT INTO meta_i VALUES ('v', 1), ('sv', 2);\n";
        out << "INSERT INTO meta_d VALUES ('me', CAST('" << Project::Metadata(*project).toJson().dump() << "' AS BLOB));\n";
        out << "INSERT INTO meta_d VALUES ('eS', CAST('" << project->editState().toJson().dump() << "' AS BLOB));\n";
        out << "INSERT INTO meta_d VALUES ('oR', CAST('{}' AS BLOB));\n";
        out << "INSERT INTO scenes VALUES ('" << project->scenes()[0].id.text() << "', 0);\n";
        for (const GUID& id : project->resources()->animationClipIds())
            out << "INSERT INTO res_anim_clips VALUES ('" << id.text() << "');\n";
        out << "COMMIT;\n";
    }
    const auto database = benchFolder() / "shell.sqlite";
    std::filesystem::remove(database);
    const std::string command = "sqlite3 '" + database.string() + "' < '" + script.string() + "'";
    int status = 0;
    const double seconds = bench::secondsOnce([&] { status = std::system(command.c_str()); });
    return status == 0 ? seconds : -1;
}

void projectSaveAndLoad(benchmark::State& state) {
    const auto data = benchFolder() / "project" / "data";
    auto project = benchProject();
    bench::Rounds first(1), changes(1), load(1);
    for (auto _ : state) {
        std::filesystem::remove_all(data.parent_path());
        double shell = shellInsertSeconds(project);
        if (shell < 0) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
        bool ok = true;
        first.work.push_back(bench::secondsOnce([&] { ok = project->save(data).ok(); }));
        first.peers[0].push_back(shell);
        changes.work.push_back(bench::secondsOnce([&] {
            for (int i = 0; i < 10; ++i) {
                project->resources()->addAnimationClip(GUID());
                project->editState().currentFrame = i + 2;
                ok = ok && project->save(data).ok();
            }
        }));
        changes.peers[0].push_back(shell);
        std::shared_ptr<Project> loaded;
        load.work.push_back(bench::secondsOnce([&] { loaded = Project::load(data, nullptr, ProjectResources::registryFactory()); }));
        load.peers[0].push_back(shell);
        if (!ok || !loaded || loaded->resources()->animationClipIds().size() != project->resources()->animationClipIds().size())
            state.SkipWithError("a save or the load failed");
        state.SetIterationTime(first.work.back());
    }
    state.counters["first_save_ms"] = first.workSeconds() * 1e3;
    state.counters["ten_change_saves_ms"] = changes.workSeconds() * 1e3;
    state.counters["load_ms"] = load.workSeconds() * 1e3;
    state.counters["sqlite3_shell_ms"] = first.peerSeconds(0) * 1e3;
    state.counters["first_save_vs_shell"] = first.ratio(0);
    state.counters["ten_saves_vs_shell"] = changes.ratio(0);
    state.counters["load_vs_shell"] = load.ratio(0);
    std::filesystem::remove_all(benchFolder());
}
BENCHMARK(projectSaveAndLoad)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
