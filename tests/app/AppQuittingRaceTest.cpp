// Ending the app while work runs inside the open project or the library, on the app's real start
// screen and editor: a quit (the window's close request: Ctrl+Q, the menu's Quit, the close
// button) waits for a hand-off's import or an export's run with its progress on screen, a second
// quit meanwhile waits with it, and the window may close once the work ended and the project was
// saved with it; an end nobody is asked about (a signal, the window gone) stops the work first and
// leaves nothing of it in the project, and the program's end, once the window has gone, waits for
// the work that still ends through the main queue. Work on the start screen (imports, a restore,
// a copy, an export, a large project's load) holds the library the same way. The queue the work
// waits on is held until the case lets it go, so that each race runs the same way every time.
#include "tests/app/AppRaceTestSupport.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/commands/Rasterize.hpp"
#include "engine/editor/commands/RasterizeRecords.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/storage/ProjectArchive.hpp"
#include "engine/ui/brushes/BrushSharing.hpp"
#include "engine/ui/library/LibraryExport.hpp"
#include "engine/ui/library/LibraryImport.hpp"
#include "engine/ui/library/LibrarySelectionActions.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "platform/ui/window/FileChooser.hpp"
#include "tests/testkit/ImageTestFiles.hpp"
#include "tests/testkit/MediaFixtures.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::apptest {
namespace {

// What the project's package holds of movies: its files in Videos/ (partial ones too, their names
// starting with a dot) and the records a fresh engine reads.
struct StoredMovies {
    std::vector<std::string> files;
    size_t records = 0;
    bool operator==(const StoredMovies&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StoredMovies& m) {
    out << m.records << " records, files:";
    for (const std::string& file : m.files) out << " " << file;
    return out;
}

StoredMovies storedMovies(const GUID& projectId) {
    StoredMovies stored;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(ProjectPaths::projectFolderPath(projectId) / "Videos", error))
        stored.files.push_back(entry.path().filename().string());
    const auto engine = Engine::make();
    engine->projectManager()->library().loadProjects();
    const std::shared_ptr<Project> project = engine->projectManager()->library().getProject(projectId);
    if (const auto resources = project ? std::dynamic_pointer_cast<ProjectResources>(project->resources()) : nullptr)
        stored.records = resources->videos.value().size();
    return stored;
}

// What a fresh engine reads of the library: the projects it lists, those of them whose first
// scene does not load, the packages it finds damaged, and whether the imports left files in their
// scratch folders.
struct StoredLibrary {
    std::vector<std::string> listed, unreadable, damaged;
    bool scratchLeft = false;
    bool operator==(const StoredLibrary&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StoredLibrary& l) {
    const auto list = [&](const char* what, const std::vector<std::string>& ids) {
        out << what << ":";
        for (const std::string& id : ids) out << " " << id;
    };
    list("listed", l.listed);
    list(", unreadable", l.unreadable);
    list(", damaged", l.damaged);
    return out << (l.scratchLeft ? ", scratch files left" : "");
}

StoredLibrary storedLibrary() {
    StoredLibrary stored;
    const auto engine = Engine::make();
    ProjectLibrary& library = engine->projectManager()->library();
    library.loadProjects();
    for (const auto& [id, project] : library.projects.value().projectsById) {
        stored.listed.push_back(id.text());
        if (project->scenes().empty() || !engine->animationClips()->get(project->scenes().front(), id, nullptr))
            stored.unreadable.push_back(id.text());
    }
    for (const GUID& id : library.corruptedProjects.value()) stored.damaged.push_back(id.text());
    std::ranges::sort(stored.listed);
    std::ranges::sort(stored.unreadable);
    std::ranges::sort(stored.damaged);
    for (const std::filesystem::path& scratch : {ProjectPaths::tempProjectImportDir(), LibraryImport::importScratchDir()}) {
        std::error_code error;
        stored.scratchLeft = stored.scratchLeft || (std::filesystem::exists(scratch, error) && !std::filesystem::is_empty(scratch, error));
    }
    return stored;
}

class AppQuittingRaceTest : public AppRaceFixture {
protected:
    void SetUp() override {
        AppRaceFixture::SetUp();
        chooser = std::make_shared<ui::ScriptedFileChooser>();
        ui::FileChooser::setCurrent(chooser);
    }
    void TearDown() override {
        ui::FileChooser::setCurrent(nullptr);
        AppRaceFixture::TearDown();
    }

    // Launched with alerts shown, the library's first project opened and a layer deleted from
    // the menu, not saved yet: the editor, with the layer count after the delete.
    std::pair<std::shared_ptr<AnimationEditorViewController>, int64_t> openAndEdit() {
        launch();
        connect();
        Alert::alertsEnabled = true;
        EXPECT_FALSE(listedIds().empty());
        if (listedIds().empty()) return {};
        demo = listedIds().front();
        startScreen()->didSelect(demo);
        EXPECT_TRUE(stepUntil([] { return AppDelegate::presentedEditorScreen() != nullptr; }));
        settle();
        const auto editor = AppDelegate::presentedEditorScreen();
        if (!editor) return {};
        selectAnAnimationLayerToDelete(*editor->editor());
        EXPECT_TRUE(choose("deleteFromMenu"));
        const int64_t edited = editor->editor()->currentClip()->layers.count();
        EXPECT_NE(storedFirstSceneLayerCount(demo), edited) << "the edit is not saved yet";
        return {editor, edited};
    }
    // The GIF tab's Export pressed on the export screen opened from the menu; its run waits at the
    // export queue's gate.
    std::shared_ptr<ExportViewController> startAnExport(AnimationEditorViewController& editor) {
        PersistentExportSettings settings = app->engine->preferences()->exportSettings();
        settings.exportTab = ExportTab::gif;
        app->engine->preferences()->setExportSettings(settings);
        EXPECT_TRUE(choose("exportProjectFromMenu"));
        const auto exporting = std::dynamic_pointer_cast<ExportViewController>(editor.presentedViewController());
        if (!exporting) return nullptr;
        exporting->exportSettings.name = "Loop";
        exporting->exportSettings.setResolution({64, 48});
        const auto visible = exporting->tabbedViewController->currentlyVisibleView();
        auto* button = visible ? dynamic_cast<Button*>(ui::test::findViewByAccessibilityIdentifier(*visible, "export/export"))
                               : nullptr;
        if (!button || !button->onPress) return nullptr;
        button->onPress();
        settle();
        EXPECT_TRUE(exporting->run().progress()) << "the run waits at its gate";
        return exporting;
    }
    // Whether a progress screen is on show.
    [[nodiscard]] bool progressShown() const {
        const std::vector<std::string> chain = shownChain();
        return std::any_of(chain.begin(), chain.end(), [](const std::string& s) { return s.starts_with("progress "); });
    }

    // The program's end once the work has ended, as main() goes about it: the scene and its
    // window let go, then the app's engine, with nothing run on the main queue meanwhile. Whether
    // the engine went with them: what still holds it would keep its workers running.
    bool engineGoesWithItsOwners() {
        const std::weak_ptr<Engine> weak = app->engine;
        scene.reset();
        sceneDelegate.reset();
        window.reset();
        app->engine.reset();
        return weak.expired();
    }

    std::shared_ptr<ui::ScriptedFileChooser> chooser;
    GUID demo;
};

// A quit while work runs inside the project: the window stays with the work's progress on screen
// until the work ended, then the project is saved with what the work made and the window may close.
TEST_F(AppQuittingRaceTest, AQuitWaitsForTheWorkInTheProjectAndEndsWithTheProjectSavedWithIt) {
    enum class Work { pictureHandOff, batchHandOff, exportRun };
    struct Case {
        const char* name;
        Work work;
        int quits;
        // The menu's Close Project is chosen before the quit: off behind the progress screen, it
        // leaves the quit to wait alone.
        bool closeProjectFirst;
    };
    const Case cases[] = {
        {"a picture handed over, one quit", Work::pictureHandOff, 1, false},
        {"a picture handed over, a second quit while the first waits", Work::pictureHandOff, 2, false},
        {"a picture handed over, Close Project (off) and then a quit", Work::pictureHandOff, 1, true},
        {"two pictures handed over in one launch: the quit waits for the whole batch", Work::batchHandOff, 1, false},
        {"an export run whose file is saved through the chooser", Work::exportRun, 1, false},
    };
    const std::filesystem::path picture = test::engineTestRoot() / "Handed.png";
    const std::filesystem::path chosen = test::engineTestRoot() / "chosen" / "Loop.gif";
    // The layers the picture adds to the scene, as the first case finds them.
    std::optional<int64_t> pictureLayers;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::filesystem::create_directories(chosen.parent_path());
        std::filesystem::remove(chosen);
        chooser->answers = {std::vector<std::filesystem::path>{chosen}};
        {
            const std::vector<std::byte> png = test::solidPNG(16, 8, {255, 255, 255, 255});
            std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        }
        const auto [editor, edited] = openAndEdit();
        ASSERT_TRUE(editor);
        const int64_t before = storedFirstSceneLayerCount(demo);
        std::optional<int64_t> expected;
        if (k.work == Work::exportRun) expected = edited;
        else if (k.closeProjectFirst && pictureLayers) expected = edited + *pictureLayers;
        {
            QueueGate gate;
            if (k.work == Work::pictureHandOff) {
                handOff(picture);
                settle();
            } else if (k.work == Work::batchHandOff) {
                sceneDelegate->sceneOpenURLContexts(*scene, {{picture}, {picture}});
                settle();
            } else {
                ASSERT_TRUE(startAnExport(*editor));
            }
            ASSERT_TRUE(progressShown()) << "the work waits at its gate behind its progress screen";
            if (k.closeProjectFirst) {
                EXPECT_FALSE(choose("closeProjectFromMenu")) << "the progress screen covers the editor";
                app->performAction("closeProjectFromMenu", nullptr);
                settle();
                EXPECT_FALSE(editor->isClosed()) << "nor does it act past the menu";
            }
            for (int i = 0; i < k.quits; ++i) {
                window->requestClose();
                settle();
                EXPECT_FALSE(window->isCloseRequested()) << "quit " << i + 1 << " waits";
                EXPECT_TRUE(progressShown()) << "the work's progress stays on screen";
            }
            EXPECT_EQ(storedFirstSceneLayerCount(demo), before) << "nothing is saved while the work runs";
            gate.release();
            ASSERT_TRUE(stepUntil([&] { return window->isCloseRequested(); })) << "the quit goes on once the work ended";
        }
        // As the editor held it when the work had ended.
        if (!expected && !editor->isClosed()) {
            expected = editor->editor()->currentClip()->layers.count();
            if (k.work == Work::batchHandOff) {
                ASSERT_TRUE(pictureLayers);
                EXPECT_EQ(*expected - edited, 2 * *pictureLayers) << "both pictures of the batch came in";
            } else {
                pictureLayers = *expected - edited;
                EXPECT_GT(*pictureLayers, 0) << "the picture came in";
            }
        }
        ASSERT_TRUE(expected);
        EXPECT_EQ(storedFirstSceneLayerCount(demo), *expected) << "saved with the work's outcome before the window closes";
        if (k.work == Work::exportRun) {
            std::ifstream in(chosen, std::ios::binary);
            const std::string gif{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            EXPECT_TRUE(gif.starts_with("GIF89a") && gif.ends_with(";")) << "a whole GIF of " << gif.size() << " bytes";
        }
        quit();
        EXPECT_EQ(storedFirstSceneLayerCount(demo), *expected);
        std::filesystem::remove_all(FileIO::documentsDir());
    }
}

// An end nobody is asked about while work runs: the work stops, and the window closes once it has
// let go, with the project saved and nothing of the work in it.
TEST_F(AppQuittingRaceTest, AnEndNobodyIsAskedAboutStopsTheWorkAndLeavesNothingOfItInTheProject) {
    enum class Work { none, movieHandOff, movieBatchHandOff, exportRun };
    struct Case {
        const char* name;
        Work work;
    };
    const Case cases[] = {
        {"nothing under way: closed at once", Work::none},
        {"a movie handed over, its conversion waiting", Work::movieHandOff},
        {"a batch of two movies handed over in one launch, the first's conversion waiting", Work::movieBatchHandOff},
        {"an export run", Work::exportRun},
    };
    testmedia::TemporaryFolder folder;
    const std::filesystem::path movie = folder / "Handed.mov";
    ASSERT_TRUE(testmedia::writeVideo(movie, {}));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        chooser->answers = {std::vector<std::filesystem::path>{folder / "Loop.gif"}};
        chooser->requests.clear();
        const auto [editor, edited] = openAndEdit();
        ASSERT_TRUE(editor);
        const StoredMovies before = storedMovies(demo);
        bool closed = false;
        const auto close = [&] {
            closed = true;
            scene->disconnect();
        };
        {
            // The conversion of a movie runs on the user-initiated queue; an export's render on the
            // export queue.
            QueueGate movieGate(Threads::userInitiated());
            QueueGate exportGate;
            const bool importing = k.work == Work::movieHandOff || k.work == Work::movieBatchHandOff;
            if (k.work == Work::movieHandOff) {
                handOff(movie);
            } else if (k.work == Work::movieBatchHandOff) {
                sceneDelegate->sceneOpenURLContexts(*scene, {{movie}, {movie}});
            } else if (k.work == Work::exportRun) {
                ASSERT_TRUE(startAnExport(*editor));
            }
            if (importing) {
                settle();
                ASSERT_TRUE(progressShown()) << "the movie waits at its gate behind its progress screen";
            }
            sceneDelegate->endStoppingWork(close);
            if (importing) {
                EXPECT_EQ(storedFirstSceneLayerCount(demo), edited) << "the edit is saved before the import stops";
            }
            settle();
            if (importing) {
                EXPECT_FALSE(closed) << "the import ends first";
            }
            movieGate.release();
            exportGate.release();
            ASSERT_TRUE(stepUntil([&] { return closed; }));
        }
        ASSERT_TRUE(stepUntil([&] { return sceneDelegate->pendingImports() == 0; })) << "the hand-off ended";
        EXPECT_EQ(storedFirstSceneLayerCount(demo), edited) << "the edit is saved and nothing came in";
        EXPECT_EQ(storedMovies(demo), before) << "no copy of the movie, no partial file, no record";
        EXPECT_TRUE(chooser->requests.empty()) << "nothing was offered";
        quit();
        std::filesystem::remove_all(FileIO::documentsDir());
    }
}

// The window gone with nobody waiting (destroyed by another client): the import under way stops,
// and its conversion leaves nothing in the package by itself, without the main queue that would
// have told its end.
TEST_F(AppQuittingRaceTest, AWindowGoneWithNobodyWaitingStopsTheImportAndItsConversionLeavesNothing) {
    testmedia::TemporaryFolder folder;
    const std::filesystem::path movie = folder / "Handed.mov";
    ASSERT_TRUE(testmedia::writeVideo(movie, {}));
    const auto [editor, edited] = openAndEdit();
    ASSERT_TRUE(editor);
    const StoredMovies before = storedMovies(demo);
    {
        QueueGate gate(Threads::userInitiated());
        handOff(movie);
        settle();
        ASSERT_TRUE(progressShown()) << "the movie waits at its gate behind its progress screen";
        scene->disconnect();
        gate.release();
        Threads::sync(Threads::userInitiated(), [] {});
    }
    EXPECT_EQ(storedMovies(demo), before) << "no copy of the movie and no partial file";
    EXPECT_EQ(storedFirstSceneLayerCount(demo), edited) << "the edit is saved";
    quit();
}

// Once the window has gone, the program's end waits for the work that the window's end stopped or
// left running: that work holds the engine, and ends through the main queue. A signal lets the
// window close once an export's render has ended, not before; a window gone under a render or a
// movie's import stops it, and the end waits for it.
TEST_F(AppQuittingRaceTest, OnceTheWindowHasGoneTheEndWaitsForTheWorkItStoppedOrLeftRunning) {
    enum class Work { none, exportRun, movieHandOff };
    enum class End { signal, windowGone };
    struct Case {
        const char* name;
        Work work;
        End end;
    };
    const Case cases[] = {
        {"nothing under way, a signal", Work::none, End::signal},
        {"an export run, a signal", Work::exportRun, End::signal},
        {"an export run, the window gone under it", Work::exportRun, End::windowGone},
        {"a movie handed over, the window gone under its import", Work::movieHandOff, End::windowGone},
    };
    testmedia::TemporaryFolder folder;
    const std::filesystem::path movie = folder / "Handed.mov";
    ASSERT_TRUE(testmedia::writeVideo(movie, {}));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        chooser->answers = {std::vector<std::filesystem::path>{folder / "Loop.gif"}};
        chooser->requests.clear();
        const std::shared_ptr<AnimationEditorViewController> editor = openAndEdit().first;
        ASSERT_TRUE(editor);
        std::shared_ptr<ExportViewController> exporting;
        bool closed = false, ended = false;
        // Whether the export's run had ended as the window closed.
        bool runEndedAtClose = false;
        const auto close = [&] {
            closed = true;
            runEndedAtClose = !exporting || !exporting->run().progress();
            scene->disconnect();
        };
        const auto waitForTheWork = [&] { sceneDelegate->whenWorkEnded([&] { ended = true; }); };
        {
            QueueGate movieGate(Threads::userInitiated());
            QueueGate exportGate;
            if (k.work == Work::exportRun) {
                exporting = startAnExport(*editor);
                ASSERT_TRUE(exporting);
            } else if (k.work == Work::movieHandOff) {
                handOff(movie);
            }
            settle();
            if (k.work != Work::none) {
                ASSERT_TRUE(progressShown()) << "the work waits at its gate behind its progress screen";
            }
            if (k.end == End::signal) sceneDelegate->endStoppingWork(close);
            else close();
            settle();
            if (k.work == Work::exportRun && k.end == End::signal) {
                EXPECT_FALSE(closed) << "the window stays until the render has ended";
            } else {
                ASSERT_TRUE(closed);
                waitForTheWork();
                settle();
                EXPECT_EQ(ended, k.work == Work::none) << "the end waits for the work under way";
            }
            movieGate.release();
            exportGate.release();
            ASSERT_TRUE(stepUntil([&] { return closed; }));
        }
        if (k.work == Work::exportRun && k.end == End::signal) {
            EXPECT_TRUE(runEndedAtClose) << "the render ended before the window closed";
            waitForTheWork();
        }
        ASSERT_TRUE(stepUntil([&] { return ended; })) << "the end goes on once the work has ended";
        if (exporting) {
            EXPECT_FALSE(exporting->run().progress()) << "the run has ended";
        }
        EXPECT_EQ(sceneDelegate->pendingImports(), 0u) << "the hand-off was told";
        EXPECT_TRUE(chooser->requests.empty()) << "nothing was offered";
        quit();
        std::filesystem::remove_all(FileIO::documentsDir());
    }
}

// An edit behind a progress screen (the clip's layers rasterized frame by frame, a turn of the
// main queue each) under way when a signal comes or the window goes: nothing stops it, the window
// closes, or the program's end goes on, only once it has ended, and the project is saved with
// the whole edit; the engine then goes with its owners. The main queue is turned one step at a
// time, so that each step shows whether the end came while the edit still ran.
TEST_F(AppQuittingRaceTest, AnEditBehindAProgressScreenEndsBeforeTheProgramAndIsSavedWhole) {
    enum class End { signal, windowGone };
    for (const End end : {End::signal, End::windowGone}) {
        SCOPED_TRACE(end == End::signal ? "a signal" : "the window gone");
        launch();
        connect();
        ASSERT_FALSE(listedIds().empty());
        demo = listedIds().front();
        startScreen()->didSelect(demo);
        ASSERT_TRUE(stepUntil([] { return AppDelegate::presentedEditorScreen() != nullptr; }));
        settle();
        std::shared_ptr<AnimationEditor> editor = AppDelegate::presentedEditorScreen()->editor();
        ASSERT_TRUE(editor);
        AnimationEditor& edits = *editor;
        // A frame-by-frame layer of a second's one-frame drawings: each frame is rasterized in a
        // turn of its own.
        AnimationClip& clip = *edits.currentClip();
        const auto timeline = std::make_shared<StandardAnimationLayer>(GUID());
        clip.layers.add(timeline);
        clip.data.animationLayerOrder.push_back(timeline->id());
        clip.markLayerAsAdded(timeline->id());
        for (int64_t frame = 1; frame <= 24; ++frame) {
            const auto drawing = std::make_shared<AnimationDrawing>(GUID(), timeline->id(), frame, frame);
            clip.drawings.add(drawing);
            timeline->drawings.push_back(drawing->id());
            clip.markDrawingAsAdded(drawing->id());
        }
        const int64_t before = clip.layers.count();
        const std::unordered_set<GUID> layers{timeline->id()};
        rasterizeAnimationLayersWithProgressScreen(edits, RasterizeAnimationLayersAction{layers});
        const auto editing = [&] { return edits.currentAsyncEditTask() != nullptr; };
        ASSERT_TRUE(stepUntil(editing)) << "the edit runs";
        bool closed = false, ended = false, endedWhileEditing = false;
        const auto close = [&] {
            closed = true;
            endedWhileEditing = endedWhileEditing || editing();
            scene->disconnect();
        };
        if (end == End::signal) {
            sceneDelegate->endStoppingWork(close);
            ASSERT_TRUE(stepUntil([&] { return closed; }));
        } else {
            close();
            endedWhileEditing = false;
        }
        sceneDelegate->whenWorkEnded([&] {
            ended = true;
            endedWhileEditing = endedWhileEditing || editing();
        });
        ASSERT_TRUE(stepUntil([&] { return ended; }));
        EXPECT_FALSE(endedWhileEditing) << "the end came only once the edit had ended";
        const int64_t afterEdit = edits.currentClip()->layers.count();
        EXPECT_GT(afterEdit, before) << "the edit added its layer and its frames";
        editor.reset();
        EXPECT_TRUE(engineGoesWithItsOwners()) << "nothing of the edit holds the engine";
        testkit::drainAll();
        EXPECT_EQ(storedFirstSceneLayerCount(demo), afterEdit) << "saved with the whole edit";
        std::filesystem::remove_all(FileIO::documentsDir());
    }
}

// Work started on the start screen, which changes the library and holds no project, and the
// program ended under it: a quit waits for the work and ends once it is done, a signal stops it
// and the window closes once it has let go of the library, and a window gone stops it too while
// the end waits for it. Either way the library reads back whole, as it was or with the work's
// outcome complete (a copy and a load run on to their ends), no scratch file is left, and the
// engine goes with its owners. Each piece of work waits at the export queue's gate while the
// program is ended.
TEST_F(AppQuittingRaceTest, WorkOnTheStartScreenEndsBeforeTheProgramAndLeavesTheLibraryWhole) {
    enum class Work { handedArchive, pickedArchive, droppedArchive, restore, duplicate, projectExport, brushShare, largeLoad };
    enum class End { quit, signal, windowGone };
    // What the library holds afterwards: as before, one project more, or the damaged one restored.
    enum class Outcome { asBefore, oneMore, restored };
    struct Kind {
        const char* name;
        Work work;
        // The outcome of a quit, which lets the work end, and of a signal or the window gone,
        // which stop it.
        Outcome quit, stopped;
    };
    const Kind kinds[] = {
        {"a project archive handed over", Work::handedArchive, Outcome::oneMore, Outcome::asBefore},
        {"a project archive picked in the import", Work::pickedArchive, Outcome::oneMore, Outcome::asBefore},
        {"a project archive dropped", Work::droppedArchive, Outcome::oneMore, Outcome::asBefore},
        {"a damaged project restored from its backup", Work::restore, Outcome::restored, Outcome::asBefore},
        {"a project duplicated", Work::duplicate, Outcome::oneMore, Outcome::oneMore},
        {"a project exported", Work::projectExport, Outcome::asBefore, Outcome::asBefore},
        // Packed behind no progress screen; the editor's brush library shares the same way.
        {"a brush collection shared", Work::brushShare, Outcome::asBefore, Outcome::asBefore},
        {"a project with a large clip opened", Work::largeLoad, Outcome::asBefore, Outcome::asBefore},
    };
    const std::pair<End, const char*> ends[] = {
        {End::quit, "a quit"}, {End::signal, "a signal"}, {End::windowGone, "the window gone"}};
    const std::filesystem::path chosen = test::engineTestRoot() / "chosen";
    for (const Kind& kind : kinds)
        for (const auto& [end, endName] : ends) {
            SCOPED_TRACE(std::string(kind.name) + ", " + endName);
            std::filesystem::create_directories(chosen);
            const std::filesystem::path exported = chosen / (kind.work == Work::brushShare ? "Shared.fmbrushes" : "Exported.fmproj");
            chooser->requests.clear();
            alerts.clear();
            launch();
            // A damaged package whose backup holds it whole.
            std::optional<GUID> damaged;
            if (kind.work == Work::restore) {
                const std::shared_ptr<Project> kept = library().createProject(
                    ProjectConfig{"Kept", {32, 32}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
                    std::nullopt, false, app->engine->projectLibraryServices());
                ASSERT_TRUE(kept);
                damaged = kept->id();
                const std::filesystem::path backup = ProjectPaths::projectBackupFolderPath(*damaged, "Kept") / "Backup 1.fmproj";
                ASSERT_TRUE(writeBackupArchive(*damaged, backup, nullptr));
                app->engine.reset();
                std::ofstream(ProjectPaths::projectFolderPath(*damaged) / "data", std::ios::binary | std::ios::trunc) << "damaged";
                launch();
            }
            connect();
            ASSERT_FALSE(listedIds().empty());
            demo = listedIds().front();
            std::filesystem::path archive;
            if (kind.work == Work::handedArchive || kind.work == Work::pickedArchive || kind.work == Work::droppedArchive) {
                archive = packedArchive();
                startScreen()->reloadLibrary();
                settle();
            }
            if (kind.work == Work::largeLoad) {
                const std::shared_ptr<Project> project = library().getProject(demo);
                ASSERT_TRUE(project && !project->scenes().empty());
                const std::filesystem::path clip = ProjectPaths::pathForAnimation(project->scenes().front().id, demo);
                std::ofstream(clip, std::ios::binary | std::ios::app)
                    << std::string(ProjectsViewController::LARGE_CLIP_FILE_SIZE, '\0');
            }
            const StoredLibrary before = storedLibrary();
            bool closed = false, ended = false;
            const auto close = [&] {
                closed = true;
                scene->disconnect();
            };
            size_t offeredBefore = 0;
            {
                QueueGate gate;
                switch (kind.work) {
                    case Work::handedArchive: handOff(archive); break;
                    case Work::pickedArchive:
                        chooser->answers = {std::vector<std::filesystem::path>{archive}};
                        startLibrary()->importer()->presentDocumentPicker();
                        break;
                    case Work::droppedArchive:
                        (void)window->sendDrop({{ui::ItemProvider::forFile(archive), nullptr}},
                                               {window->bounds().width() / 2, window->bounds().height() / 2});
                        break;
                    case Work::restore:
                        startScreen()->didSelect(*damaged);
                        settle();
                        ASSERT_EQ(alerts.size(), 1u) << "the damaged project's menu";
                        alerts[0]->actions()[0].handler(alerts[0]->actions()[0]);
                        break;
                    case Work::duplicate: {
                        const std::vector<AssetEntry>& entries = startLibrary()->library().assets;
                        const auto entry = std::ranges::find_if(entries, [&](const AssetEntry& e) { return e.id() == demo; });
                        ASSERT_NE(entry, entries.end());
                        startLibrary()->selectionActions().duplicate(*entry);
                        break;
                    }
                    case Work::projectExport:
                        chooser->answers = {std::vector<std::filesystem::path>{exported}};
                        startLibrary()->exporter().exportProject(demo);
                        break;
                    case Work::brushShare:
                        chooser->answers = {std::vector<std::filesystem::path>{exported}};
                        brushes::shareBrushCollection(app->engine, GUID("pemlark.brushes.painting"), startScreen());
                        break;
                    case Work::largeLoad: startScreen()->didSelect(demo); break;
                }
                settle();
                offeredBefore = chooser->requests.size();
                // A progress screen over the start screen or its library, or the start screen's
                // own over its list.
                const auto workShown = [&] {
                    const auto isProgress = [](const std::shared_ptr<ui::ViewController>& c) {
                        return std::dynamic_pointer_cast<ProgressViewController>(c) != nullptr;
                    };
                    const auto screen = startScreen();
                    if (!screen) return false;
                    if (std::ranges::any_of(screen->children(), isProgress)) return true;
                    for (const std::shared_ptr<ui::ViewController>& from : {std::static_pointer_cast<ui::ViewController>(screen),
                                                                          std::static_pointer_cast<ui::ViewController>(startLibrary())})
                        for (auto c = from ? from->presentedViewController() : nullptr; c; c = c->presentedViewController())
                            if (isProgress(c)) return true;
                    return false;
                };
                const bool screened = kind.work != Work::brushShare;
                if (screened) {
                    ASSERT_TRUE(workShown()) << "the work waits at its gate behind its progress screen";
                }
                switch (end) {
                    case End::quit:
                        window->requestClose();
                        settle();
                        EXPECT_FALSE(window->isCloseRequested()) << "the quit waits for the work";
                        break;
                    case End::signal:
                        sceneDelegate->endStoppingWork(close);
                        settle();
                        EXPECT_FALSE(closed) << "the window stays until the work has let go of the library";
                        break;
                    case End::windowGone:
                        close();
                        sceneDelegate->whenWorkEnded([&] { ended = true; });
                        settle();
                        EXPECT_FALSE(ended) << "the end waits for the work";
                        break;
                }
                if (end != End::windowGone && screened) {
                    EXPECT_TRUE(workShown()) << "the work's progress stays on screen";
                }
            }
            if (end == End::quit) {
                ASSERT_TRUE(stepUntil([&] { return window->isCloseRequested(); })) << "the quit goes on once the work ended";
                close();
            } else if (end == End::signal) {
                ASSERT_TRUE(stepUntil([&] { return closed; })) << "the window closes once the work let go";
            }
            if (end != End::windowGone) sceneDelegate->whenWorkEnded([&] { ended = true; });
            ASSERT_TRUE(stepUntil([&] { return ended; })) << "the end goes on once the work has ended";
            EXPECT_EQ(sceneDelegate->pendingImports(), 0u) << "the hand-off was told";
            const bool offered = (kind.work == Work::projectExport || kind.work == Work::brushShare) && end == End::quit;
            EXPECT_EQ(chooser->requests.size() > offeredBefore, offered) << "only an export let end is offered";
            if (offered) {
                std::ifstream in(exported, std::ios::binary);
                const std::string zip{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                EXPECT_TRUE(zip.starts_with("PK")) << "the package saved where it was offered, " << zip.size() << " bytes";
            }
            std::filesystem::remove(exported);
            EXPECT_TRUE(engineGoesWithItsOwners()) << "nothing of the work holds the engine";
            testkit::drainAll();

            const StoredLibrary after = storedLibrary();
            EXPECT_TRUE(after.unreadable.empty() && !after.scratchLeft) << after;
            StoredLibrary expected = before;
            switch (end == End::quit ? kind.quit : kind.stopped) {
                case Outcome::asBefore: EXPECT_EQ(after, before); break;
                case Outcome::oneMore:
                    EXPECT_EQ(after.listed.size(), before.listed.size() + 1) << after;
                    EXPECT_TRUE(std::ranges::includes(after.listed, before.listed)) << after;
                    EXPECT_EQ(after.damaged, before.damaged) << after;
                    break;
                case Outcome::restored:
                    expected.listed.push_back(damaged->text());
                    std::ranges::sort(expected.listed);
                    expected.damaged.clear();
                    EXPECT_EQ(after, expected);
                    break;
            }
            std::filesystem::remove_all(FileIO::documentsDir());
        }
}

}  // namespace
}  // namespace pemlark::apptest
