// Ending the app while work runs inside the open project, on the app's real start screen and
// editor: a quit (the window's close request: Ctrl+Q, the menu's Quit, the close button) waits for
// a hand-off's import or an export's run with its progress on screen, a second quit meanwhile
// waits with it, and the window may close once the work ended and the project was saved with it;
// an end nobody is asked about (a signal, the window gone) stops the work first and leaves nothing
// of it in the project, and the program's end, once the window has gone, waits for the work that
// still ends through the main queue. The queue the work waits on is held until the case lets it
// go, so that each race runs the same way every time.
#include "tests/app/AppRaceTestSupport.hpp"

#include "engine/core/Preferences.hpp"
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
// movie's import stops it, and the end waits for it; a project archive imported into the library,
// which holds no project, runs on to its end.
TEST_F(AppQuittingRaceTest, OnceTheWindowHasGoneTheEndWaitsForTheWorkItStoppedOrLeftRunning) {
    enum class Work { none, exportRun, movieHandOff, libraryArchive };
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
        {"a project archive handed over on the start screen, a signal", Work::libraryArchive, End::signal},
    };
    testmedia::TemporaryFolder folder;
    const std::filesystem::path movie = folder / "Handed.mov";
    ASSERT_TRUE(testmedia::writeVideo(movie, {}));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        chooser->answers = {std::vector<std::filesystem::path>{folder / "Loop.gif"}};
        chooser->requests.clear();
        std::shared_ptr<AnimationEditorViewController> editor;
        std::filesystem::path archive;
        size_t projectsBefore = 0;
        if (k.work == Work::libraryArchive) {
            launch();
            connect();
            archive = packedArchive();
            projectsBefore = library().projects.value().projectsById.size();
        } else {
            editor = openAndEdit().first;
            ASSERT_TRUE(editor);
        }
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
            } else if (k.work == Work::libraryArchive) {
                handOff(archive);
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
        if (k.work == Work::libraryArchive) {
            EXPECT_EQ(library().projects.value().projectsById.size(), projectsBefore + 1) << "the archive came in whole";
        }
        EXPECT_TRUE(chooser->requests.empty()) << "nothing was offered";
        quit();
        std::filesystem::remove_all(FileIO::documentsDir());
    }
}

}  // namespace
}  // namespace pemlark::apptest
