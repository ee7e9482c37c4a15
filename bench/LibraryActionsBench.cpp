// The library screen's actions on real files: exporting a project whose package holds 200 MiB
// (save, working copy, pack) beside `cp -r` then `zip -0 -r` of the package; staging 50 dropped
// files of 1 MiB (each copied into its own numbered folder, then offered to the import) beside
// `cp` of the same files; one frame of a drag hovering over a folder of a 200-entry grid
// (proposal, blink, dirty redraw) beside a full redraw and a copy of the window; the clip tab of
// 500 clips rebuilt cold and cached beside reading the clips' files. The user's folders are
// redirected into a temporary folder.
#include "BigPackage.hpp"
#include "DamagedChange.hpp"
#include "Rounds.hpp"
#include "UserFolders.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ProjectExporter.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ExportResult.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/ui/library/AssetLibrary.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/Responder.hpp"
#include "platform/ui/core/Touch.hpp"
#include "platform/ui/input/Drop.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/LibraryClient.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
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

// Made on the first call, which main makes before the benchmarks run, and the same path from then
// on, so the scratch folders below and the folder handed to the runner share one root.
const std::filesystem::path& benchRoot() {
    static const std::filesystem::path root = bench::temporaryRoot("pemlark-library-actions-bench");
    return root;
}

// The bench's own temporary paths hold no quote.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The time includes starting the shell. A command that exits with anything but 0 aborts the whole
// run, so a failed cp or zip is never taken for a fast one.
double shellSeconds(const std::string& command) {
    return bench::secondsOnce([&] {
        if (std::system(command.c_str()) != 0) std::abort();
    });
}

// A path that ends in a separator has an empty filename: for "a/b/" the parent path is "a/b", the
// same folder without the separator. Other paths are returned as they are.
std::filesystem::path packageOf(const GUID& id) {
    std::filesystem::path package = ProjectPaths::projectFolderPath(id);
    return package.filename().empty() ? package.parent_path() : package;
}

void exportingAProject(benchmark::State& state) {
    const std::shared_ptr<Engine> engine = Engine::make();
    ProjectLibrary& library = engine->projectManager()->library();
    const std::shared_ptr<Project> project = bench::createBigPackageProject(
        library, engine->projectLibraryServices(), PACKAGE_TEXTURES, PACKAGE_TEXTURE_BYTES);
    const std::filesystem::path package = packageOf(project->id());
    (void)ProjectSaves::save(*project, engine->projectLibraryServices());

    // The copy is named after the project inside a folder of its own, so zip, run from that
    // folder, stores its entries under the project's id. The copy must not exist when `cp -r`
    // starts, or the package would land inside it; that is why only its parent is created, and
    // removed again in each round.
    const std::filesystem::path copy = benchRoot() / "zip-copy" / project->id().text();
    const std::filesystem::path archive = benchRoot() / "peer.fmproj";
    bench::Rounds rounds(1);
    for (auto _ : state) {
        // Starts out as an error, so an export that never writes its result fails the check below
        // instead of passing for a finished one.
        auto result = std::make_shared<ExportResult>(ExportResult{Error::general("the export did not finish")});
        // Timed from the creation of the task until it reports being done, with the main queue
        // drained in between so that the task can go on.
        rounds.work.push_back(bench::secondsOnce([&] {
            dispatch::MainTask task =
                exportProject(project, std::nullopt, nullptr, engine, std::make_shared<Progress>(), std::nullopt, result);
            (void)testkit::drainUntil([&] { return task.isDone(); });
        }));
        if (!*result) return state.SkipWithError("the export failed");
        std::filesystem::create_directories(copy.parent_path());
        rounds.peers[0].push_back(shellSeconds("cp -r " + quoted(package) + " " + quoted(copy) + " && cd " +
                                               quoted(copy.parent_path()) + " && zip -q -0 -r " + quoted(archive) + " " +
                                               project->id().text()));
        std::filesystem::remove_all(copy.parent_path());
        // zip updates an archive that already exists, so each round has to start without one.
        std::filesystem::remove(archive);
        // With manual time, the benchmark's own figure is the export alone; cp and zip show only
        // in the counters.
        state.SetIterationTime(rounds.work.back());
    }
    bench::countMilliseconds(state, rounds, "export_200MB_ms", "cp_zip0_ms", "export_vs_cp_zip0");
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
        // The unnamed stream is destroyed at the end of the statement, which closes the file, so
        // its bytes are written out before an item offers it.
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        items.push_back({ui::ItemProvider::forFile(file), nullptr});
    }
    const std::filesystem::path peerCopy = benchRoot() / "peer-copy";
    bench::Rounds rounds(1);
    for (auto _ : state) {
        bool finished = false;
        rounds.work.push_back(bench::secondsOnce([&] {
            // The callback accepts whatever it is given and keeps only the fact that the import
            // ended, so refused files do not count as a failure here.
            LibraryImport::importDropItems(items, engine, nullptr, nullptr, ImportOptions{},
                                                   [&](auto&&...) { finished = true; });
            (void)testkit::drainUntil([&] { return finished; });
        }));
        if (!finished) return state.SkipWithError("the drop never ended");
        std::filesystem::create_directories(peerCopy);
        // The pattern stands outside the quotes so that the shell expands it to the 50 files. The
        // target folder is new in each round, so cp creates the files and never overwrites any.
        rounds.peers[0].push_back(shellSeconds("cp " + quoted(source) + "/*.bin " + quoted(peerCopy)));
        std::filesystem::remove_all(peerCopy);
        state.SetIterationTime(rounds.work.back());
    }
    bench::countMilliseconds(state, rounds, "stage_50_files_ms", "cp_ms", "stage_vs_cp");
}
BENCHMARK(stagingDroppedFiles)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void hoverFrameOverAFolder(benchmark::State& state) {
    dispatch::ManualClock clock;
    const std::shared_ptr<Engine> engine = Engine::make();
    ProjectLibrary& library = engine->projectManager()->library();
    std::vector<GUID> ids;
    // These 199 projects and the folder created below make the 200 entries.
    for (int i = 0; i < 199; ++i) ids.push_back(librarytest::listInMemoryProject(library, "Project " + std::to_string(i)));
    const graphics::Size screen{1280, 800};
    auto window = std::make_shared<ui::Window>(screen, 1);
    // Each buffer holds 1280 × 800 × 4 = 4,096,000 zero bytes. The window draws into the first,
    // and the second goes to showDamage beside it; the first has to be declared first, as the
    // second is copied from it.
    std::vector<std::byte> surface(size_t(screen.width * screen.height * 4)), shown = surface;
    window->setFrameBuffer(surface.data(), int64_t(screen.width), int64_t(screen.height), int64_t(screen.width) * 4);
    auto client = std::make_shared<test::LibraryClient>();
    auto screenController = std::make_shared<LibraryViewController>();
    screenController->inject(nullptr, engine, std::nullopt, std::nullopt, std::nullopt, false,
                             graphics::Rect{{0, 0}, screen}, client);
    window->setRootViewController(screenController);
    // Moves the manual clock on before drawing, so what fell due in that time is in the drawn
    // frame.
    const auto settle = [&](double seconds) {
        testkit::advanceAndDrainSeconds(clock, seconds);
        window->update();
    };
    settle(0.2);
    const std::optional<GUID> folder = screenController->createFolder();
    // Whatever holds the first responder after the folder's creation gives it up before the drag
    // starts.
    if (ui::Responder* responder = ui::Responder::firstResponder(*window)) responder->resignFirstResponder();
    settle(0.5);
    const auto grid = screenController->collectionView();
    // Gives the middle of a cell in the window's coordinates, where touches are placed, and a zero
    // point for an id without a cell. Hence the check of the folder's cell below and the search
    // for a project that has one.
    const auto centre = [&](const GUID& id) {
        const auto cell = grid->cell(id);
        return cell ? cell->convertToView(graphics::Point{cell->bounds().size.width / 2, cell->bounds().size.height / 2}, nullptr)
                     : graphics::Point{};
    };
    if (!folder || !grid->cell(*folder)) return state.SkipWithError("no folder cell");
    // The dragged project: one shown beside the folder.
    GUID dragged = ids.front();
    // Takes the first project that has a cell now, since the touch must begin on something the
    // grid shows.
    for (const GUID& id : ids)
        if (grid->cell(id)) {
            dragged = id;
            break;
        }
    graphics::Point finger = centre(dragged);
    const auto send = [&](ui::TouchPhase phase) {
        const ui::TouchInput input{1, phase, {[&] {
                                              ui::TouchSample s;
                                              s.timestamp = ui::mediaTime();
                                              s.preciseLocation = finger;
                                              return s;
                                          }()},
                                   std::nullopt};
        window->sendTouches(ui::mediaTime(), {&input, 1});
    };
    send(ui::TouchPhase::began);
    // The finger rests for 0.6 s of the manual clock before it first moves.
    settle(0.6);
    // Both points are taken after the hold and stay fixed from here on, so the moves below do not
    // follow cells that shift later.
    const graphics::Point target = centre(*folder), away = centre(dragged);
    // Ten moves of a tenth of the way, each followed by 1/60 s and a drawn frame: between x = 100
    // and x = 400, the first would stop at 130 and the last at 400.
    for (int i = 1; i <= 10; ++i) {
        finger = {away.x + (target.x - away.x) * i / 10, away.y + (target.y - away.y) * i / 10};
        send(ui::TouchPhase::moved);
        settle(1.0 / 60);
    }
    int step = 0;
    bench::compareChangeWithFullRedraw(
        state, *window,
        [&] {
            // Within the folder's centre, and off it now and then so that the hover never fires.
            ++step;
            // Odd steps go 2 points right of the centre and even ones 2 points left, so each move
            // changes the position. Steps 40, 80 and so on go back to where the drag began: at
            // 1/30 s a step, the finger spends 39 moves, or 1.3 s of the clock, at the folder
            // between two such trips.
            finger = step % 40 == 0 ? away : graphics::Point{target.x + (step % 2 ? 2 : -2), target.y};
            send(ui::TouchPhase::moved);
            testkit::advanceAndDrainSeconds(clock, 1.0 / 30);
        },
        [&](const auto& damage) { bench::showDamage(damage, surface, shown, int64_t(screen.width)); });
    // Read while the touch is still down; a 1 tells that a hover was being counted down after the
    // last move.
    state.counters["hovering"] = screenController->dragAndDrop()->hoverTimeLeft() ? 1 : 0;
    send(ui::TouchPhase::ended);
    settle(1);
    window->setRootViewController(nullptr);
}
BENCHMARK(hoverFrameOverAFolder)->Iterations(60)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The clip tab of a project of 500 clips rebuilt: cold (every clip read from its database for
// its name) and cached (the clips already in memory), beside reading the 500 clip files' bytes.
void clipModeRebuildOf500Clips(benchmark::State& state) {
    constexpr int CLIPS = 500;
    const std::shared_ptr<Engine> engine = Engine::make();
    ProjectLibrary& library = engine->projectManager()->library();
    const std::shared_ptr<Project> project = library.createProject(
        ProjectConfig{"Clips", {640, 480}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
        std::nullopt, true, engine->projectLibraryServices());
    library.openProject(project, engine->projectLibraryServices());
    const auto resources = std::dynamic_pointer_cast<ProjectResources>(project->resources());
    AnimationClipManager& clips = *engine->animationClips();
    std::vector<GUID> ids;
    for (int i = 0; i < CLIPS; ++i) {
        const auto clip = clips.createAnimationClip(GUID(), "Clip " + std::to_string(i), 12, {640, 480}, false, true);
        resources->add(AnimationClipHandle{clip->id()});
        ids.push_back(clip->id());
    }
    // The clips have to be on disk before the loop: each round drops them from memory, and the
    // cold rebuild and the plain read both go to the files.
    if (!ProjectSaves::save(*project, engine->projectLibraryServices())) return state.SkipWithError("the save failed");
    // The paths are worked out here, so the timed read below covers opening and reading the files
    // and no search for them.
    std::vector<std::filesystem::path> files;
    for (const GUID& id : ids)
        files.push_back(ProjectSaves::currentPath(ProjectPaths::pathForAnimation(id, project->id()), project->id()));
    engine->preferences()->setLibraryTab(Preferences::LibraryTab::animationClips);
    LibraryInputs in;
    in.engine = engine;
    in.project = project;
    in.mode = LibraryMode::clip;
    in.editorProject = project;

    bench::Rounds cold(1), cached(1);
    size_t shown = 0, bytes = 0;
    for (auto _ : state) {
        // Dropped outside the timed part, in every round, because the rebuilds of the round before
        // left the clips in memory. This empties the manager's cache only; the system may still
        // hold the files' bytes in its own.
        for (const GUID& id : ids) (void)clips.removeCached(AnimationClipHandle{id});
        cold.work.push_back(bench::secondsOnce([&] { shown = rebuildLibrary({}, in).assets.size(); }));
        // Has to follow the cold rebuild with nothing removed in between: it finds in memory the
        // clips that the cold one has just loaded.
        cached.work.push_back(bench::secondsOnce([&] { shown = rebuildLibrary({}, in).assets.size(); }));
        const double read = bench::secondsOnce([&] {
            // Reset in each round, so the read_MiB counter gives the size of one reading of the
            // files, not the sum of all rounds.
            bytes = 0;
            std::vector<char> buffer;
            for (const std::filesystem::path& file : files) {
                // Opened at its end, so that tellg gives the file's size; the stream then goes
                // back to 0 to read that many bytes into the shared buffer.
                std::ifstream stream(file, std::ios::binary | std::ios::ate);
                buffer.resize(size_t(stream.tellg()));
                stream.seekg(0);
                stream.read(buffer.data(), std::streamsize(buffer.size()));
                bytes += buffer.size();
            }
        });
        // One reading serves as the peer of both rebuilds, so the two ratios have the same base
        // and can be compared with each other.
        cold.peers[0].push_back(read);
        cached.peers[0].push_back(read);
        // The benchmark's own time is the cold rebuild; the cached one shows only in the counters.
        state.SetIterationTime(cold.work.back());
    }
    // Both rebuilds write the same variable, so this checks the cached one of the last round. On a
    // wrong count no counters are set.
    if (shown != size_t(CLIPS)) return state.SkipWithError("the tab does not list every clip");
    state.counters["cold_ms"] = cold.workSeconds() * 1e3;
    state.counters["cached_ms"] = cached.workSeconds() * 1e3;
    state.counters["read_files_ms"] = cold.peerSeconds(0) * 1e3;
    state.counters["read_MiB"] = double(bytes) / (1 << 20);
    state.counters["cold_vs_read"] = cold.ratio(0);
    state.counters["cached_vs_read"] = cached.ratio(0);
    library.closeProject(*project, engine->projectLibraryServices());
    library.deleteProject(project->id());
}
BENCHMARK(clipModeRebuildOf500Clips)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInUserFolders(argc, argv, pemlark::benchRoot()); }
