// The clip database and the projects library. Saving 1 and 100 changed layers of a 1,000-layer
// clip beside a whole rewrite of the clip and beside bare SQLite transactions that write the same
// rows (already encoded); the first save of a clip of 100,000 drawings of one pixel layer each (a
// long GIF's) beside bare SQLite inserting its rows, encoded beforehand, into a new file; loading that clip beside bare SQLite reading its rows; listing a
// library of 200 projects beside bare SQLite reading each package's project rows; duplicating a
// 200 MB package beside `cp -r` and backing it up beside `cp -r` then `zip -0 -r`, with the peak
// memory of each; the partial-overlap repair of 1,000 fills on one worker and on the pool. The
// documents, data, cache and temporary folders are redirected into a temporary folder before the
// first benchmark.
#include "BigPackage.hpp"
#include "Rounds.hpp"
#include "UserFolders.hpp"

#include "engine/core/ProjectConfig.hpp"
#include "engine/editor/repair/ProjectRepair+PartialOverlaps.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/legacy/LegacyValues.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectBackups.hpp"
#include "engine/storage/ProjectDuplication.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/json/Codec.hpp"
#include "tests/testkit/LibraryScreensTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TestShell.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace pemlark {
namespace {

// Layer ids run from LAYER0 to LAYER999. changeLayers wraps its indices at this number, and
// clipDatabaseLoad derives the row count it expects from it.
constexpr int LAYERS = 1000;
// The counter names list_200_ms and bare_read_200_ms spell this number out, so they have to change
// with it.
constexpr int PROJECTS = 200;

// The static local is set up on the first call, which main makes before the benchmarks run. Later
// calls return the same path, so the benchmarks share one root and keep apart by using subfolders
// of it.
const std::filesystem::path& benchRoot() {
    static const std::filesystem::path root = bench::temporaryRoot("pemlark-library-bench");
    return root;
}

std::shared_ptr<AnimationClip> thousandLayerClip() {
    auto clip = AnimationClipManager::makeClip(GUID("BENCHCLIP"), std::string("Bench"), 24, {1920, 1080}, false, true);
    for (int i = 0; i < LAYERS; ++i) {
        auto layer = std::make_shared<VectorLayer>(GUID("LAYER" + std::to_string(i)));
        layer->name = "Layer " + std::to_string(i);
        // A layer is registered twice: its id in the clip document's order and the object itself
        // in the layer collection. changeLayers and encodedRows look layers up in the collection
        // by id.
        clip->data.animationLayerOrder.push_back(layer->id());
        clip->layers.add(layer);
    }
    return clip;
}

// Renames count layers (from first on) and marks them, as an edit does.
std::vector<GUID> changeLayers(AnimationClip& clip, int first, int count, int round) {
    std::vector<GUID> changed;
    for (int i = 0; i < count; ++i) {
        // The index wraps past the last layer. With first = 917 and count = 100 (round 7 of the
        // larger edit) it yields LAYER917 to LAYER999 and then LAYER0 to LAYER16. The ids stay
        // distinct as long as count is no more than LAYERS.
        const GUID id("LAYER" + std::to_string((first + i) % LAYERS));
        clip.layers[id]->name = "Edited " + std::to_string(round);
        // The rename writes straight to the layer's field, so the clip has to be told separately
        // which id changed.
        clip.markLayerAsUpdated(id);
        // The caller encodes the rows for bare SQLite from these ids, so both sides of the
        // comparison write the same layers.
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
        // One transaction around all the rows means a single commit. Without it each UPDATE would
        // commit on its own, and the time would mostly measure commits. IMMEDIATE takes the write
        // lock here instead of at the first UPDATE.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(db, "UPDATE layers SET data = ? WHERE id = ?", -1, &update, nullptr);
        for (const auto& [id, data] : rows) {
            // SQLITE_STATIC tells SQLite not to copy the bytes, so the strings must stay alive and
            // unchanged until the statement has been stepped. The caller's rows outlive this whole
            // call. Parameters are numbered from 1, unlike result columns, which start at 0.
            sqlite3_bind_blob(update, 1, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
            sqlite3_bind_text(update, 2, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
            sqlite3_step(update);
            // A stepped statement has to be reset before new values can be bound to it. Without
            // this the binds of the next row would be refused.
            sqlite3_reset(update);
        }
        // Statements are finalized before the connection closes, because sqlite3_close refuses to
        // close a connection that still has prepared statements.
        sqlite3_finalize(update);
        sqlite3_stmt* clip = nullptr;
        // There is no WHERE clause, so this relies on the table holding just the one row of the
        // clip.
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
            // The blob pointer is valid only until the next step or the finalize, so the bytes are
            // copied into a string of their own. Column 1 is "data"; the id is selected but not
            // copied.
            while (sqlite3_step(select) == SQLITE_ROW)
                rows.emplace_back(static_cast<const char*>(sqlite3_column_blob(select, 1)),
                                  static_cast<size_t>(sqlite3_column_bytes(select, 1)));
            sqlite3_finalize(select);
        }
        sqlite3_close(db);
        // The count lets the caller check that the read was complete. The rows themselves are
        // freed when the lambda ends, so that cost falls inside the measured time.
        rowsRead = rows.size();
    });
}

// Callers pass the result as an argument to bareUpdateSeconds, so the JSON is finished before that
// function starts its clock. The ids must belong to layers of the clip.
std::vector<std::pair<std::string, std::string>> encodedRows(const AnimationClip& clip, const std::vector<GUID>& ids) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const GUID& id : ids) rows.emplace_back(id.text(), clip.layers[id]->toJson().dump());
    return rows;
}

// Each round times four things in turn: a whole rewrite, a save after one changed layer, a save
// after 100 changed layers, and after each of those two saves a bare transaction with the same
// rows. The clip, its file and the bare file live on from round to round, so the edits accumulate
// in all of them.
void clipDatabaseSaves(benchmark::State& state) {
    const std::filesystem::path folder = benchRoot() / "clip";
    const std::filesystem::path file = folder / "clip.fmanim", whole = folder / "whole.fmanim",
                                bare = folder / "bare.fmanim";
    std::filesystem::create_directories(folder);
    auto clip = thousandLayerClip();
    // This save fills the file, so that the saves timed later meet a database that already holds
    // the clip. SkipWithError only records the error, hence the return.
    if (!AnimationClipLoader::save(*clip, file)) return state.SkipWithError("the first save failed");
    // The bare side works on its own copy, which starts with the same tables and rows. Its UPDATE
    // statements need those rows to exist, since an UPDATE that matches nothing writes nothing.
    std::filesystem::copy_file(file, bare, std::filesystem::copy_options::overwrite_existing);

    // Two peers for each: index 0 is the whole rewrite and index 1 the bare transaction.
    bench::Rounds one(2), hundred(2);
    int round = 0;
    bool ok = true;
    for (auto _ : state) {
        ++round;
        // The whole rewrite: the clip into a new file.
        std::filesystem::remove(whole);
        // The save stands to the left of && so that it runs even after an earlier failure; the
        // other way round, a false ok would skip it and the time would be of nothing. The rewrite
        // also comes before changeLayers, so no other save falls between marking the layers and
        // the save being measured.
        const double rewrite = bench::secondsOnce([&] { ok = AnimationClipLoader::save(*clip, whole).ok() && ok; });

        // The starting layer moves on with the round: round 3 changes LAYER21 here and LAYER393 to
        // LAYER492 below. Over 15 rounds this single edit reaches LAYER105 at most, so it does not
        // wrap.
        auto changed = changeLayers(*clip, round * 7, 1, round);
        one.work.push_back(bench::secondsOnce([&] { ok = AnimationClipLoader::save(*clip, file).ok() && ok; }));
        one.peers[0].push_back(rewrite);
        // Encoding the rows and the clip document happens while the arguments are evaluated,
        // outside the time that bareUpdateSeconds returns.
        one.peers[1].push_back(
            bareUpdateSeconds(bare, encodedRows(*clip, changed), AnimationClipCoding::encode(*clip).dump()));

        changed = changeLayers(*clip, round * 131, 100, round);
        hundred.work.push_back(bench::secondsOnce([&] { ok = AnimationClipLoader::save(*clip, file).ok() && ok; }));
        // The rewrite is timed once a round and entered in both sets, so the two ratios against it
        // rest on the same measurements.
        hundred.peers[0].push_back(rewrite);
        hundred.peers[1].push_back(
            bareUpdateSeconds(bare, encodedRows(*clip, changed), AnimationClipCoding::encode(*clip).dump()));
        // The time the benchmark itself reports is that of the one-layer save. The other
        // measurements appear only as counters.
        state.SetIterationTime(one.work.back());
    }
    // Failures are gathered in ok and reported after the loop, so one failed save does not cut the
    // rounds short.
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
// UseManualTime makes the library take its time from SetIterationTime, so the rewrites, the edits
// and the bare transactions in the loop body do not count towards it.
BENCHMARK(clipDatabaseSaves)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each drawing brings a pixel layer with it, so the clip comes to at least 200,000 rows: 100,000
// in drawings and as many in layers.
constexpr int DRAWINGS = 100'000;

// One animation layer of DRAWINGS one-frame drawings, each holding one pixel layer: the clip a
// GIF of that many frames comes in as.
std::shared_ptr<AnimationClip> manyDrawingClip() {
    auto clip = AnimationClipManager::makeClip(GUID("BENCHGIF"), std::string("Frames"), 100, {100, 100}, true, true);
    std::shared_ptr<StandardAnimationLayer> animation;
    // The drawings need a layer to belong to, and it is the one makeClip has put into the new
    // clip. If there were several, the last in the order would be taken. The loop below
    // dereferences it, so a clip made with these arguments must contain one.
    for (const GUID& id : clip->data.animationLayerOrder)
        if (auto standard = layerAs<StandardAnimationLayer>(clip->layers[id])) animation = standard;
    for (int i = 0; i < DRAWINGS; ++i) {
        auto drawing = std::make_shared<AnimationDrawing>(GUID(), animation->id(), i, i);
        auto pixels = std::make_shared<PixelLayer>(GUID());
        // Drawing and pixel layer refer to each other by id: the layer names its drawing, and the
        // drawing lists the layer. The animation layer lists the drawing in turn, and both objects
        // go into the clip's collections, where those ids are looked up.
        pixels->drawingId = drawing->id();
        pixels->transform.position = Float2{50, 50};
        drawing->layers = {pixels->id()};
        animation->drawings.push_back(drawing->id());
        clip->drawings.add(drawing);
        clip->layers.add(pixels);
    }
    return clip;
}

// Bare SQLite: the clip database's tables made in a new file and its rows, encoded beforehand,
// inserted in one transaction through prepared statements.
double bareFirstSaveSeconds(const std::filesystem::path& file, const AnimationClip& clip) {
    // All the encoding is done before the clock starts. The vectors own the strings, which keeps
    // the pointers bound with SQLITE_STATIC valid during the inserts.
    std::vector<std::tuple<std::string, int64_t, std::string>> layers;
    for (const auto& [id, layer] : clip.layers)
        layers.emplace_back(id.text(), int64_t(layer->type()), layer->toJson().dump());
    std::vector<std::pair<std::string, std::string>> drawings;
    for (const auto& [id, drawing] : clip.drawings) drawings.emplace_back(id.text(), drawing->toJson().dump());
    const std::string document = AnimationClipCoding::encode(clip).dump();
    // The file has to be gone, since CREATE TABLE would fail on the tables left by the round
    // before. Removing it here keeps the deletion out of the measured time.
    std::filesystem::remove(file);
    return bench::secondsOnce([&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // sqlite3_exec runs the statements in the string one after another. BEGIN IMMEDIATE comes
        // first, so the tables and the rows inserted below belong to one transaction that ends
        // with the COMMIT.
        sqlite3_exec(db,
                     "BEGIN IMMEDIATE;"
                     "CREATE TABLE \"meta_i\" (\"key\" TEXT PRIMARY KEY NOT NULL, \"value\" INTEGER NOT NULL);"
                     "CREATE TABLE \"drawings\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"data\" BLOB NOT NULL);"
                     "CREATE TABLE \"layers\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"type\" INTEGER NOT NULL, "
                     "\"data\" BLOB NOT NULL);"
                     "CREATE TABLE \"animationClip\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"data\" BLOB NOT NULL);"
                     "INSERT INTO meta_i VALUES ('v', 1);",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* layer = nullptr;
        // No columns are named, so the values follow the order in CREATE TABLE: id, type, data.
        sqlite3_prepare_v2(db, "INSERT INTO layers VALUES (?, ?, ?)", -1, &layer, nullptr);
        for (const auto& [id, type, data] : layers) {
            sqlite3_bind_text(layer, 1, id.data(), int(id.size()), SQLITE_STATIC);
            sqlite3_bind_int64(layer, 2, type);
            sqlite3_bind_blob(layer, 3, data.data(), int(data.size()), SQLITE_STATIC);
            sqlite3_step(layer);
            sqlite3_reset(layer);
        }
        sqlite3_finalize(layer);
        sqlite3_stmt* drawing = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO drawings VALUES (?, ?)", -1, &drawing, nullptr);
        for (const auto& [id, data] : drawings) {
            sqlite3_bind_text(drawing, 1, id.data(), int(id.size()), SQLITE_STATIC);
            sqlite3_bind_blob(drawing, 2, data.data(), int(data.size()), SQLITE_STATIC);
            sqlite3_step(drawing);
            sqlite3_reset(drawing);
        }
        sqlite3_finalize(drawing);
        sqlite3_stmt* record = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO animationClip VALUES (?, ?)", -1, &record, nullptr);
        sqlite3_bind_text(record, 1, clip.id().text().data(), int(clip.id().text().size()), SQLITE_STATIC);
        sqlite3_bind_blob(record, 2, document.data(), int(document.size()), SQLITE_STATIC);
        sqlite3_step(record);
        sqlite3_finalize(record);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
}

void clipDatabaseFirstSaveOfManyDrawings(benchmark::State& state) {
    const std::filesystem::path folder = benchRoot() / "drawings";
    const std::filesystem::path file = folder / "clip.fmanim", bare = folder / "bare.fmanim";
    std::filesystem::create_directories(folder);
    const auto clip = manyDrawingClip();
    bench::Rounds first(1);
    for (auto _ : state) {
        // Both sides start from nothing in each round: the clip's file is removed here, and
        // bareFirstSaveSeconds removes its own.
        std::filesystem::remove(file);
        bool ok = true;
        first.work.push_back(bench::secondsOnce([&] { ok = AnimationClipLoader::save(*clip, file).ok(); }));
        first.peers[0].push_back(bareFirstSaveSeconds(bare, *clip));
        if (!ok) return state.SkipWithError("the save failed");
        state.SetIterationTime(first.work.back());
    }
    // Counts layer and drawing rows, including the layers makeClip added. The single rows of
    // animationClip and meta_i are left out.
    state.counters["rows"] = double(clip->layers.count() + clip->drawings.count());
    bench::countMilliseconds(state, first, "first_save_ms", "bare_insert_ms", "first_save_vs_bare");
    std::filesystem::remove_all(folder);
}
BENCHMARK(clipDatabaseFirstSaveOfManyDrawings)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void clipDatabaseLoad(benchmark::State& state) {
    const std::filesystem::path folder = benchRoot() / "load";
    const std::filesystem::path file = folder / "clip.fmanim";
    std::filesystem::create_directories(folder);
    auto clip = thousandLayerClip();
    if (!AnimationClipLoader::save(*clip, file)) return state.SkipWithError("the save failed");
    bench::Rounds load(1);
    for (auto _ : state) {
        std::shared_ptr<AnimationClip> loaded;
        // The clip is declared outside the lambda, so freeing it at the end of the round is not
        // part of the load time.
        load.work.push_back(bench::secondsOnce([&] { loaded = AnimationClipLoader::load(file); }));
        size_t rows = 0;
        load.peers[0].push_back(bareReadSeconds(file, rows));
        // The bare read should find 1,003 rows: one for the clip, 1,000 for the layers added in
        // thousandLayerClip, and two more that come with the clip from makeClip. A change to what
        // makeClip creates shifts the 3. The null test comes first because the next one
        // dereferences the clip.
        if (!loaded || loaded->layers.count() != clip->layers.count() || rows != LAYERS + 3)
            return state.SkipWithError("the load failed");
        state.SetIterationTime(load.work.back());
    }
    bench::countMilliseconds(state, load, "load_ms", "bare_read_ms", "load_vs_bare_read");
    std::filesystem::remove_all(folder);
}
BENCHMARK(clipDatabaseLoad)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// Bare SQLite reading the project rows of every package's "data".
double bareListingSeconds(size_t& read) {
    return bench::secondsOnce([&] {
        // Starts from zero on each call, so the number covers this pass alone. A package whose
        // database does not open is not counted, and the caller then sees fewer than PROJECTS.
        read = 0;
        for (const auto& entry : std::filesystem::directory_iterator(ProjectPaths::rootProjectsDir())) {
            if (!entry.is_directory()) continue;
            sqlite3* db = nullptr;
            if (sqlite3_open_v2((entry.path() / "data").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
                // "index" is quoted because INDEX is a keyword in SQL. In both queries column 1 is
                // the value that gets read below, and DoNotOptimize keeps the compiler from
                // dropping that read.
                for (const char* sql : {"SELECT key, value FROM meta_d", "SELECT id, \"index\" FROM scenes"}) {
                    sqlite3_stmt* select = nullptr;
                    sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
                    while (sqlite3_step(select) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_blob(select, 1));
                    sqlite3_finalize(select);
                }
                ++read;
            }
            // Closing stands outside the if, because SQLite normally hands out a connection even
            // when opening fails, and that one must be released too. Closing a null pointer does
            // nothing.
            sqlite3_close(db);
        }
    });
}

void listingProjects(benchmark::State& state) {
    const std::shared_ptr<Engine> engine = Engine::make();
    ProjectManager& manager = *engine->projectManager();
    // Packages left by anything that ran earlier would be listed as well and break the exact
    // counts checked in the loop.
    std::filesystem::remove_all(ProjectPaths::rootProjectsDir());
    for (int i = 0; i < PROJECTS; ++i) {
        const GUID id;
        Project project(id, "Project " + std::to_string(i), 24, Resolution{1920, 1080}, TexturePixelFormat::bgra8,
                        ProjectResources::registryFactory().makeEmpty());
        project.addScene(std::nullopt, SmartSetupWorkflow::traditional, true, *engine->animationClips());
        // Saved under the name "data" in the package folder, which is the file bareListingSeconds
        // opens.
        if (!project.save(ProjectPaths::projectFolderPath(id) / "data")) return state.SkipWithError("a save failed");
    }
    // Empties the clip manager that addScene was given, so the rounds do not run with the clips of
    // the setup still held there.
    engine->animationClips()->removeAll();
    bench::Rounds listing(1);
    for (auto _ : state) {
        // A fresh list each time: a listed folder would keep its project unread.
        manager.library().projects.update([](ProjectLibrary::ProjectsCollection& all) { all = {}; });
        listing.work.push_back(bench::secondsOnce([&] { manager.library().loadProjects(); }));
        size_t read = 0;
        listing.peers[0].push_back(bareListingSeconds(read));
        // Both sides must have seen all 200 projects; otherwise the ratio would compare different
        // amounts of work.
        if (manager.library().projects.value().sortedProjects.size() != PROJECTS || read != PROJECTS)
            return state.SkipWithError("the listing missed projects");
        state.SetIterationTime(listing.work.back());
    }
    bench::countMilliseconds(state, listing, "list_200_ms", "bare_read_200_ms", "list_vs_bare_read");
}
BENCHMARK(listingProjects)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Packages: duplication and backup beside the shell's tools -----------------------------------

constexpr int PACKAGE_TEXTURES = 50;
// Exactly, 50 × 4,194,304 is 209,715,200 bytes. The memory counters divide by 1e6, so on their
// scale the package is about 210 MB.
constexpr size_t PACKAGE_TEXTURE_BYTES = 4 << 20;  // 50 × 4 MiB: a 200 MiB package

// This process's peak resident memory since the last reset, in bytes.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
// The result is in bytes, despite the name. The key includes its colon: for a line "VmRSS:   1234
// kB", stoul skips the blanks, stops after the digits, and 1234 × 1024 gives 1,263,616. A key that
// is not found gives 0.
size_t statusKilobytes(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stoul(line.substr(std::string(key).size())) * 1024;
    return 0;
}

// Runs the shell command in a child; its time, and the peak memory of the largest process in it.
double shellSeconds(const std::string& command, size_t& peakBytes) {
    return bench::secondsOnce([&] {
        const pid_t child = ::fork();
        // The child becomes the shell. _exit is reached only if that fails, and it ends the child
        // without running the exit handlers or flushing the buffers it inherited from the
        // benchmark.
        if (child == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        // Linux reports ru_maxrss in kilobytes. It is the largest single figure among the shell
        // and the descendants it waited for, not their sum.
        peakBytes = static_cast<size_t>(usage.ru_maxrss) * 1024;
    });
}

// The work's time and how far it raised this process's resident memory.
double measuredSeconds(const std::function<void()>& work, size_t& peakBytes) {
    // Writing 5 to clear_refs sets the peak, VmHWM, back to the current resident size. Without it
    // the peak of an earlier round or benchmark would still stand and hide this one's.
    resetPeakMemory();
    const size_t before = statusKilobytes("VmRSS:");
    const double seconds = bench::secondsOnce(work);
    const size_t peak = statusKilobytes("VmHWM:");
    // The sizes are unsigned, so a peak below the starting value would wrap to a huge number; it
    // becomes 0 instead. Starting at 300 MB and peaking at 340 MB gives 40 MB.
    peakBytes = peak > before ? peak - before : 0;
    return seconds;
}

std::string quoted(const std::filesystem::path& path) { return test::shellQuoted(path.string()); }

// A project whose package holds 200 MiB of texture files of random bytes.
std::shared_ptr<Project> bigPackageProject(ProjectManager& manager, ProjectLibraryServices& services) {
    const std::shared_ptr<Project> project =
        bench::createBigPackageProject(manager.library(), services, PACKAGE_TEXTURES, PACKAGE_TEXTURE_BYTES);
    (void)ProjectSaves::save(*project, services);
    return project;
}

void duplicatingAPackage(benchmark::State& state) {
    const std::shared_ptr<Engine> engine = Engine::make();
    ProjectManager& manager = *engine->projectManager();
    const std::shared_ptr<Project> project = bigPackageProject(manager, engine->projectLibraryServices());
    const std::filesystem::path package = ProjectPaths::projectFolderPath(project->id());
    // This folder must not exist when cp runs: with an existing target, cp -r would put the
    // package inside it instead of copying to that name. Hence the remove_all in each round.
    const std::filesystem::path copy = benchRoot() / "cp-copy";
    bench::Rounds rounds(1);
    size_t ownPeak = 0, cpPeak = 0;
    for (auto _ : state) {
        // The optional lets the result be declared before the lambda fills it. One star reaches
        // the Result, which tests false on failure, and two stars reach the new project's GUID.
        std::optional<Result<GUID>> duplicate;
        rounds.work.push_back(measuredSeconds([&] { duplicate = manager.duplication().duplicateProject(package, nullptr, false); }, ownPeak));
        if (!*duplicate) return state.SkipWithError(("the duplication failed: " + duplicate->error().message).c_str());
        // The duplicate is deleted outside the measured time, so the disk and the library do not
        // grow by another package each round.
        manager.library().deleteProject(**duplicate);
        rounds.peers[0].push_back(shellSeconds("cp -r " + quoted(package) + " " + quoted(copy), cpPeak));
        std::filesystem::remove_all(copy);
        state.SetIterationTime(rounds.work.back());
    }
    bench::countMilliseconds(state, rounds, "duplicate_200MB_ms", "cp_r_ms", "duplicate_vs_cp_r");
    // Each round overwrites the two peaks, so these counters show the last round, while the times
    // draw on all of them.
    state.counters["duplicate_peak_MB"] = double(ownPeak) / 1e6;
    state.counters["cp_r_peak_MB"] = double(cpPeak) / 1e6;
    manager.library().deleteProject(project->id());
}
BENCHMARK(duplicatingAPackage)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void backingUpAPackage(benchmark::State& state) {
    const std::shared_ptr<Engine> engine = Engine::make();
    ProjectManager& manager = *engine->projectManager();
    const std::shared_ptr<Project> project = bigPackageProject(manager, engine->projectLibraryServices());
    const std::filesystem::path package = ProjectPaths::projectFolderPath(project->id());
    const auto presenter = std::make_shared<librarytest::HeadlessScreenPresenter>();
    const auto editor = std::make_shared<librarytest::HeadlessProjectEditor>(presenter);
    // The last part of the path is the project's id, so zip, run from the parent folder, stores
    // the files under that name.
    const std::filesystem::path copy = benchRoot() / "zip-copy" / project->id().text();
    const std::filesystem::path archive = benchRoot() / "zip-backup.fmproj";
    bench::Rounds rounds(1);
    size_t ownPeak = 0, shellPeak = 0;
    for (auto _ : state) {
        // The end of a backup is recognised by a new alert. The count is taken before the backup
        // starts, and the main queue is then drained until it differs, so the measured time runs
        // from the call to the alert.
        const size_t alerts = presenter->alerts.size();
        rounds.work.push_back(measuredSeconds(
            [&] {
                manager.backups().backupProject(project, editor);
                testkit::drainUntil([&] { return presenter->alerts.size() != alerts; });
            },
            ownPeak));
        // Success and failure both end the wait, so the newest alert's title decides which it was.
        if (presenter->alerts.back().title != localized("alert.backup.success"))
            return state.SkipWithError("the backup failed");
        // Only the parent is created. The copy itself must be missing, so that cp makes it under
        // the project's id.
        std::filesystem::create_directories(copy.parent_path());
        rounds.peers[0].push_back(shellSeconds("cp -r " + quoted(package) + " " + quoted(copy) + " && cd " +
                                                   quoted(copy.parent_path()) + " && zip -q -0 -r " + quoted(archive) +
                                                   " " + project->id().text(),
                                               shellPeak));
        std::filesystem::remove_all(copy.parent_path());
        // zip updates an archive that already exists, so a leftover one would make the next round
        // do different work.
        std::filesystem::remove(archive);
        state.SetIterationTime(rounds.work.back());
    }
    bench::countMilliseconds(state, rounds, "backup_200MB_ms", "cp_zip0_ms", "backup_vs_cp_zip0");
    state.counters["backup_peak_MB"] = double(ownPeak) / 1e6;
    state.counters["cp_zip0_peak_MB"] = double(shellPeak) / 1e6;
    manager.library().deleteProject(project->id());
}
BENCHMARK(backingUpAPackage)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- The partial-overlap repair of 1,000 fills ---------------------------------------------------

// Star-shaped fills scattered so that each meets a few others.
std::vector<LegacyVectorStroke> thousandFills() {
    // The fixed seed gives the same fills on each run with the same standard library, so runs can
    // be compared.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> centre(0, 1000), radius(10, 40), jitter(0.1f, 0.9f);
    std::uniform_int_distribution<int> corners(4, 10);
    std::vector<LegacyVectorStroke> fills;
    for (int i = 0; i < 1000; ++i) {
        // Braces evaluate their elements from left to right, so x is drawn before y. With
        // parentheses the order would be up to the compiler, and so would the fills.
        const Float2 c{centre(random), centre(random)};
        const int n = corners(random);
        Path::Subpath subpath;
        subpath.closed = true;
        for (int k = 0; k < n; ++k) {
            // Each corner gets its own sector of the circle, and the jitter keeps it off the
            // sector's edges, so the angles rise from corner to corner. With n = 4, k = 1 and a
            // jitter of 0.5 the angle is 6.283 × 1.5 / 4, about 2.36 radians.
            const float angle = 6.2831853f * (float(k) + jitter(random)) / float(n), r = radius(random);
            subpath.controlPoints.push_back({c + Float2(std::cos(angle) * r, std::sin(angle) * r), {}, {}});
        }
        fills.push_back({{ClosedBezierPath{subpath.getCubicBeziers(true)}}, RGBAColor::black});
    }
    return fills;
}

// The three steps of one layer, the two parallel ones on the pool or on the caller alone.
size_t repairOverlaps(std::vector<LegacyVectorStroke>& strokes, bool pool) {
    // Sized before the workers start, so that the bounds of stroke i have a slot at index i and
    // the vector need not grow while several threads use it.
    std::vector<Rect> bounds(strokes.size());
    Atomic<PartialOverlapSplits> splits;
    const std::span<const LegacyVectorStroke> view = strokes;
    const auto each = [&](auto&& body) {
        if (pool) dispatch::concurrentPerform(strokes.size(), body);
        else for (size_t i = 0; i < strokes.size(); ++i) body(i);
    };
    each([&](size_t i) { PartialOverlapRepair::computeStrokeBounds(i, view, bounds); });
    // This pass takes the bounds of all strokes, so the first one must have finished for all of
    // them. That is why they are two separate loops rather than one body. The splits found by
    // different workers gather in the one Atomic.
    each([&](size_t i) { PartialOverlapRepair::collectPartialOverlapSplits(i, view, bounds, splits, 0.01); });
    // The number is read before applyPartialOverlapSplits, which is handed the splits themselves
    // and changes the strokes in place.
    const size_t cut = splits.value().size();
    std::unordered_map<int64_t, LegacyVectorStroke> results;
    PartialOverlapRepair::applyPartialOverlapSplits(splits, results, strokes);
    return cut;
}

void repairingThousandFills(benchmark::State& state) {
    const std::vector<LegacyVectorStroke> fills = thousandFills();
    bench::Rounds rounds(1);
    size_t cutOnPool = 0, cutAlone = 0;
    for (auto _ : state) {
        // The repair modifies its input, so each side gets a fresh copy of the same fills, made
        // outside the measured time.
        std::vector<LegacyVectorStroke> onPool = fills, alone = fills;
        rounds.work.push_back(bench::secondsOnce([&] { cutOnPool = repairOverlaps(onPool, true); }));
        rounds.peers[0].push_back(bench::secondsOnce([&] { cutAlone = repairOverlaps(alone, false); }));
        // The repaired strokes are compared as well as the counts, so the result must not depend
        // on the order in which the workers add their splits.
        if (cutOnPool != cutAlone || onPool != alone) return state.SkipWithError("the pool and one worker disagree");
        state.SetIterationTime(rounds.work.back());
    }
    state.counters["workers"] = double(dispatch::workerCount());
    state.counters["curves_cut"] = double(cutOnPool);
    bench::countMilliseconds(state, rounds, "pool_ms", "one_worker_ms", "pool_vs_one_worker");
}
BENCHMARK(repairingThousandFills)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInUserFolders(argc, argv, pemlark::benchRoot()); }
