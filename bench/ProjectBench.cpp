// The project database: a first save of 5,000 registry rows, ten saves after one change each, and
// a load, beside the sqlite3 shell inserting the same rows in one transaction. Three row mixes: a
// project of 5,000 clips; a registry of 2,000 clips and 750 textures of two owners each (1,500
// texture rows and 1,500 owner rows); and the registry a GIF of 100,000 frames leaves, 10,000
// textures of ten owners each (100,000 texture rows and 100,000 owner rows), first saved into the
// database of the project saved before it came in, whose ten saves each follow a change of one
// texture's owners (one owner more, then one less).
#include "Rounds.hpp"

#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/MetaTables.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "platform/db/Database.hpp"
#include "platform/json/Json.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace pemlark {
namespace {

// Times a project's first save, ten further saves that each follow a change, and a load, and sets
// each against one run of the sqlite3 shell on a script of equivalent inserts. In an iteration the
// order matters: the old data folder goes first, the shell script is written from the registry
// before the ten changes touch it, and the load reads what the last save left. The shell is timed
// once an iteration and that one time serves as the peer in all three Rounds objects. All files
// live in one temporary folder, which is removed at the end.
constexpr int ROWS = 5000;

// The benchmark's own folder, made again when a benchmark removed it.
std::filesystem::path benchFolder() {
    // The process id in the name keeps two runs at the same time out of each other's files. The
    // path is worked out once, but the directory is created on every call, so a benchmark can
    // remove the folder when it ends and the next one still finds it.
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pemlark-project-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

std::shared_ptr<Project> benchProject() {
    auto project = std::make_shared<Project>(GUID("BENCH"), "Bench", 24, Resolution{1920, 1080},
                                             TexturePixelFormat::bgra8, ProjectResources::registryFactory().makeEmpty());
    AnimationClipManager clips;
    // The shell script reads scenes()[0], so the project must have at least this one scene.
    project->addScene(std::nullopt, SmartSetupWorkflow::traditional, true, clips);
    for (int i = 0; i < ROWS; ++i) project->resources()->addAnimationClip(GUID());
    return project;
}

// The time the sqlite3 shell takes to run the script on a new database; -1 when it fails.
double shellSeconds(const std::string& text) {
    const auto script = benchFolder() / "rows.sql";
    // The stream is a temporary, closed at the end of this statement, so the whole script is on
    // disk before the shell reads it.
    std::ofstream(script) << text;
    const auto database = benchFolder() / "shell.sqlite";
    // A database left from the previous iteration would make the script's CREATE TABLE statements
    // fail.
    std::filesystem::remove(database);
    const std::string command = "sqlite3 '" + database.string() + "' < '" + script.string() + "'";
    int status = 0;
    // The span covers starting the shell and sqlite3 and parsing the text as well as the inserts;
    // writing the script is outside it.
    const double seconds = bench::secondsOnce([&] { status = std::system(command.c_str()); });
    return status == 0 ? seconds : -1;
}

void reportSaveAndLoad(benchmark::State& state, const bench::Rounds& first, const bench::Rounds& changes,
                       const bench::Rounds& load) {
    state.counters["first_save_ms"] = first.workSeconds() * 1e3;
    state.counters["ten_change_saves_ms"] = changes.workSeconds() * 1e3;
    state.counters["load_ms"] = load.workSeconds() * 1e3;
    // The three Rounds hold the same shell times, so first can report them for all. The ratios of
    // the ten saves and of the load are therefore also against the insert of the full set of rows,
    // not against ten small inserts or a read.
    state.counters["sqlite3_shell_ms"] = first.peerSeconds(0) * 1e3;
    state.counters["first_save_vs_shell"] = first.ratio(0);
    state.counters["ten_saves_vs_shell"] = changes.ratio(0);
    state.counters["load_vs_shell"] = load.ratio(0);
}

// The same rows by the sqlite3 shell in one transaction.
double shellInsertSeconds(const std::shared_ptr<Project>& project) {
    {
        std::ostringstream out;
        out << "BEGIN;\nCREATE TABLE \"meta_i\" (\"key\" TEXT PRIMARY KEY NOT NULL, \"value\" INTEGER NOT NULL);\n"
               "CREATE TABLE \"meta_d\" (\"key\" TEXT PRIMARY KEY NOT NULL, \"value\" BLOB NOT NULL);\n"
               "CREATE TABLE \"scenes\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"index\" INTEGER NOT NULL);\n"
               "CREATE TABLE \"res_anim_clips\" (\"id\" TEXT PRIMARY KEY NOT NULL);\n"
               "INSERT INTO meta_i VALUES ('v', 1), ('sv', 2);\n";
        // The cast stores the JSON text as a blob; a bare literal would be stored as text even
        // though the column is declared BLOB.
        out << "INSERT INTO meta_d VALUES ('me', CAST('" << Project::Metadata(*project).toJson().dump() << "' AS BLOB));\n";
        out << "INSERT INTO meta_d VALUES ('eS', CAST('" << project->editState().toJson().dump() << "' AS BLOB));\n";
        out << "INSERT INTO meta_d VALUES ('oR', CAST('{}' AS BLOB));\n";
        out << "INSERT INTO scenes VALUES ('" << project->scenes()[0].id.text() << "', 0);\n";
        // One INSERT per clip, all between BEGIN and COMMIT, so sqlite commits once and not once
        // per row.
        for (const GUID& id : project->resources()->animationClipIds())
            out << "INSERT INTO res_anim_clips VALUES ('" << id.text() << "');\n";
        out << "COMMIT;\n";
        return shellSeconds(out.str());
    }
}

void projectSaveAndLoad(benchmark::State& state) {
    const auto data = benchFolder() / "project" / "data";
    auto project = benchProject();
    bench::Rounds first(1), changes(1), load(1);
    for (auto _ : state) {
        // Removing the parent folder makes the next save start without an existing database, so
        // every iteration measures a first save.
        std::filesystem::remove_all(data.parent_path());
        // The project lives across iterations and gains ten clips in each: the first starts with
        // 5,000 and the fifth with 5,040. Writing the script anew each time keeps the shell's rows
        // equal to those of the first save.
        double shell = shellInsertSeconds(project);
        if (shell < 0) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
        bool ok = true;
        first.work.push_back(bench::secondsOnce([&] { ok = project->save(data).ok(); }));
        first.peers[0].push_back(shell);
        // Each of the ten saves has something new in two places: one more clip in the registry and
        // a different current frame, from 2 to 11. Making the changes is part of the measured
        // time. After a failed save, ok stays false and the remaining saves are skipped.
        changes.work.push_back(bench::secondsOnce([&] {
            for (int i = 0; i < 10; ++i) {
                project->resources()->addAnimationClip(GUID());
                project->mutableEditState().currentFrame = i + 2;
                ok = ok && project->save(data).ok();
            }
        }));
        changes.peers[0].push_back(shell);
        std::shared_ptr<Project> loaded;
        load.work.push_back(bench::secondsOnce([&] { loaded = Project::load(data, nullptr, ProjectResources::registryFactory()); }));
        load.peers[0].push_back(shell);
        // The clip counts must agree after the ten extra clips, so a load that misses rows is
        // reported as an error and not as a fast time.
        if (!ok || !loaded || loaded->resources()->animationClipIds().size() != project->resources()->animationClipIds().size())
            state.SkipWithError("a save or the load failed");
        // With manual time the reported time is the first save alone; the shell, the ten saves and
        // the load appear only in the counters.
        state.SetIterationTime(first.work.back());
    }
    reportSaveAndLoad(state, first, changes, load);
    std::filesystem::remove_all(benchFolder());
}
BENCHMARK(projectSaveAndLoad)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int CLIPS = 2000;
constexpr int TEXTURES = 750;

// Each texture is registered with a first owner, and the others join by naming that owner as the
// one that already holds it. The sharedTextures map is keyed by owner, so 750 textures of two
// owners give 1,500 entries. A texture gets one owner even if ownersPerTexture is below 1.
std::shared_ptr<ProjectResources> registryOfBench(int clips, int textures, int ownersPerTexture) {
    auto resources = std::make_shared<ProjectResources>();
    for (int i = 0; i < clips; ++i)
        resources->add(AnimationClipHandle{GUID()});
    for (int i = 0; i < textures; ++i) {
        const SharedTexture texture{TextureHandle(GUID(), {512, 512}, TexturePixelFormat::bgra8), {0, 0, 512, 512}};
        const SharedTexture::Owner first{SharedTexture::Owner::OwnerType::layer, GUID()};
        resources->addSharedOwner(texture, std::nullopt, first);
        for (int k = 1; k < ownersPerTexture; ++k)
            resources->addSharedOwner(texture, first, {SharedTexture::Owner::OwnerType::layer, GUID()});
    }
    return resources;
}

double shellInsertSeconds(const ProjectResources& resources) {
    {
        std::ostringstream out;
        out << "BEGIN;\n"
               "CREATE TABLE \"res_anim_clips\" (\"id\" TEXT PRIMARY KEY NOT NULL);\n"
               "CREATE TABLE \"res_shared_textures\" (\"ownerId\" TEXT NOT NULL, \"ownerType\" INTEGER NOT NULL, "
               "\"textureId\" TEXT NOT NULL, \"width\" INTEGER NOT NULL, \"height\" INTEGER NOT NULL, \"x\" INTEGER "
               "NOT NULL, \"y\" INTEGER NOT NULL, \"w\" INTEGER NOT NULL, \"h\" INTEGER NOT NULL, PRIMARY KEY "
               "(\"ownerId\", \"ownerType\"));\n"
               "CREATE TABLE \"res_shared_owners\" (\"ownerId\" TEXT NOT NULL, \"ownerType\" INTEGER NOT NULL, "
               "\"textureId\" TEXT NOT NULL, \"index\" INTEGER NOT NULL, PRIMARY KEY (\"ownerId\", \"ownerType\"));\n";
        for (const AnimationClipHandle& clip : resources.animations.value())
            out << "INSERT INTO res_anim_clips VALUES ('" << clip.id.text() << "');\n";
        // Size, content area and owner type are written as constants because registryOfBench gives
        // every entry the same ones. If its values change, these must change with them, or the
        // shell no longer inserts the same rows.
        for (const auto& [owner, shared] : resources.sharedTextures.value())
            out << "INSERT INTO res_shared_textures VALUES ('" << owner.layer.text() << "', 1, '" << shared.id().text()
                << "', 512, 512, 0, 0, 512, 512);\n";
        // The index column is the owner's position in its texture's list, starting at 0 for each
        // texture.
        for (const auto& [texture, owners] : resources.sharedTextureOwners)
            for (size_t i = 0; i < owners.size(); ++i)
                out << "INSERT INTO res_shared_owners VALUES ('" << owners[i].layer.text() << "', 1, '"
                    << texture.text() << "', " << i << ");\n";
        out << "COMMIT;\n";
        return shellSeconds(out.str());
    }
}

// The change the ten saves follow: a content area moved, or one texture's owners changed.
enum class RegistryChange { contentArea, owners };

// intoSavedProject: the first save of the rows goes into the database of the project saved empty
// before (as after an import), not into a new file.
void registrySaveAndLoad(benchmark::State& state, int clips, int textures, int ownersPerTexture, RegistryChange change,
                         bool intoSavedProject) {
    const auto data = benchFolder() / "project" / "data";
    bench::Rounds first(1), changes(1), load(1);
    for (auto _ : state) {
        std::filesystem::remove_all(data.parent_path());
        // The registry is built anew in every iteration, so changes from the previous one do not
        // add up. The project shares this object, which is why later edits through resources are
        // what the project saves.
        auto resources = intoSavedProject ? std::make_shared<ProjectResources>()
                                          : registryOfBench(clips, textures, ownersPerTexture);
        Project project(GUID("BENCH"), "Bench", 24, Resolution{1920, 1080}, TexturePixelFormat::bgra8, resources);
        if (intoSavedProject) {
            // This save is not timed. It only puts the empty project's database in place, so that
            // the timed save below has to write all the rows into an existing one.
            if (!project.save(data)) return state.SkipWithError("the save of the empty project failed");
            const auto filled = registryOfBench(clips, textures, ownersPerTexture);
            for (const AnimationClipHandle& clip : filled->animations.value()) resources->add(clip);
            // A copy of the map from owner to texture. The grouped list below gives only a
            // texture's id and its owners, so the full entry is looked up through the first owner;
            // at() would throw if that owner were absent.
            const auto held = filled->sharedTextures.value();
            for (const auto& [texture, owners] : filled->getOwnersPerSharedTexture()) {
                const SharedTexture shared = held.at(owners.front());
                resources->addSharedOwner(shared, std::nullopt, owners.front());
                // The first owner was registered just above without a predecessor; the others can
                // then refer to it, and they are added in the order of the list.
                for (size_t k = 1; k < owners.size(); ++k) resources->addSharedOwner(shared, owners.front(), owners[k]);
            }
        }
        // Taken before the ten changes, so the script holds the registry as the first save will
        // write it.
        const double shell = shellInsertSeconds(*resources);
        if (shell < 0) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
        bool ok = true;
        first.work.push_back(bench::secondsOnce([&] { ok = project.save(data).ok(); }));
        first.peers[0].push_back(shell);
        // The loop below walks this copy because adding and removing owners alters the live map
        // and could invalidate an iterator into it. It takes one entry per change, so the registry
        // needs at least ten; the two callers give 1,500 and 100,000.
        const auto owners = resources->sharedTextures.value();
        auto owner = owners.begin();
        changes.work.push_back(bench::secondsOnce([&] {
            for (int i = 0; i < 10; ++i, ++owner) {
                resources->add(AnimationClipHandle{GUID()});
                if (change == RegistryChange::contentArea) {
                    // The area keeps its size and its origin follows the counter, ending at {9, 9,
                    // 512, 512}.
                    resources->shiftSharedTexture(owner->first, {i, i, 512, 512});
                } else {
                    const SharedTexture::Owner copy{SharedTexture::Owner::OwnerType::history, GUID()};
                    // Even steps add a history owner next to the entry's own, and odd steps remove
                    // the entry's owner. The iterator has moved on in between, so the owner
                    // removed is not the one the step before built on. Five additions and five
                    // removals leave the number of owners where it began.
                    if (i % 2 == 0) resources->addSharedOwner(owner->second, owner->first, copy);
                    else resources->removeSharedOwner(owner->first);
                }
                ok = ok && project.save(data).ok();
            }
        }));
        changes.peers[0].push_back(shell);
        std::shared_ptr<Project> loaded;
        load.work.push_back(
            bench::secondsOnce([&] { loaded = Project::load(data, nullptr, ProjectResources::registryFactory()); }));
        load.peers[0].push_back(shell);
        if (!ok || !loaded)
            state.SkipWithError("a save or the load failed");
        state.SetIterationTime(first.work.back());
    }
    reportSaveAndLoad(state, first, changes, load);
    std::filesystem::remove_all(benchFolder());
}

// This overload has the one-parameter signature a benchmark needs and fixes the row mix; the
// longer overload does the work.
void registrySaveAndLoad(benchmark::State& state) {
    registrySaveAndLoad(state, 2000, 750, 2, RegistryChange::contentArea, false);
}
BENCHMARK(registrySaveAndLoad)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void registryOfAHundredThousandOwners(benchmark::State& state) {
    // The shell script for this mix has 1 clip row, 10,000 × 10 texture rows and as many owner
    // rows: 200,001 inserts. With so few clips, the times depend almost wholly on the two texture
    // tables.
    registrySaveAndLoad(state, 1, 10'000, 10, RegistryChange::owners, true);
}
BENCHMARK(registryOfAHundredThousandOwners)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
