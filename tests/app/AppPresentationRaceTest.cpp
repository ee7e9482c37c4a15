// Screens that come and go while others are up, on the app's real start screen, editor, hand-off
// imports and progress screens: a hand-off's progress screen while a project opens, an alert over
// a progress screen that ends, two progress screens ending in either order. The export queue (the
// clip loads' and the imports' serial queue) is held until the case lets the work behind the
// screens end, so that each race runs the same way every time.
#include "tests/app/AppRaceTestSupport.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/storage/LibraryScreens.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/toolkit/alerts/ViewControllerPresenter.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/library/LibraryImport.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "platform/ui/window/DocumentPicker.hpp"
#include "tests/testkit/MediaFixtures.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::apptest {
namespace {

class AppPresentationRaceTest : public AppRaceFixture {
protected:
    [[nodiscard]] std::shared_ptr<ProgressViewController> handOffScreen() const {
        for (auto c = window->rootViewController(); c; c = c->presentedViewController())
            if (auto screen = std::dynamic_pointer_cast<ProgressViewController>(c);
                screen && screen->taskName() == localized("progress.import.project"))
                return screen;
        return nullptr;
    }
};

TEST_F(AppPresentationRaceTest, EveryScreenThatShouldStayIsOnScreenAndEveryCompletionRunsOnce) {
    // What a case put up beside the hand-off's screen, and the counts of its completions.
    struct Run {
        std::shared_ptr<ui::ViewController> alert;
        std::shared_ptr<ProgressScreen> second;
        int secondPresented = 0, secondEnded = 0;
    };
    struct Case {
        const char* name;
        // The project opens through its large clip's load behind the start screen's own progress
        // screen, and the hand-off comes before the editor is ready; else the demo opens first.
        bool whileOpening;
        // The hand-off is a file refused at once (its alert instead of a progress screen).
        bool refused;
        // Over the hand-off's screen once it is up.
        std::function<void(Run&)> over;
        // Ends the import (its gate released) and what the case put up, in the case's order.
        std::function<void(Run&, QueueGate&)> end;
        // What stays over the editor at the end: the alert, the second progress screen.
        bool alertStays, secondStays;
    };
    const auto importEnds = [this](Run&, QueueGate& gate) {
        gate.release();
        ASSERT_TRUE(stepUntil([&] { return sceneDelegate->pendingImports() == 0; }));
    };
    const auto secondProgress = [this](Run& r) {
        // As the library's long operations present theirs: from the editor, over what it shows.
        ViewControllerPresenter presenter{AppDelegate::presentedEditorScreen()};
        ProgressScreenOptions options;
        options.taskName = "Backing up";
        options.autoDismiss = false;
        r.second = presenter.presentProgress(std::make_shared<Progress>(), std::move(options), true,
                                             [&r] { ++r.secondPresented; });
        settle();
    };
    const auto secondEnds = [this](Run& r) {
        r.second->dismiss(true, [&r] { ++r.secondEnded; });
        settle();
    };
    const Case cases[] = {
        {"a hand-off's progress screen while a project opens", true, false, {}, importEnds, false, false},
        {"a hand-off's refusal while a project opens: the editor after its answer", true, true, {},
         [this](Run&, QueueGate&) {
             const auto alert = std::dynamic_pointer_cast<ui::AlertController>(startScreen()->presentedViewController());
             ASSERT_TRUE(alert && alert->view()->window()) << "the refusal is on screen, not under the editor";
             EXPECT_EQ(alert->title(), localized("alert.error.failed_import.title"));
             alert->performAction(0);
             ASSERT_TRUE(stepUntil([] { return AppDelegate::presentedEditorScreen() != nullptr; }));
         },
         false, false},
        {"an alert over a progress screen that ends", false, false,
         [this](Run& r) {
             // Asked of the editor, as its alerts are: it goes over the progress screen.
             r.alert = Alert::info(localized("alert.save_failed.title"), "The disk is full.", std::nullopt,
                                   AppDelegate::presentedEditorScreen().get());
             settle();
         },
         importEnds, true, false},
        {"two progress screens, the hand-off's ending first", false, false, secondProgress,
         [this, importEnds](Run& r, QueueGate& gate) {
             importEnds(r, gate);
             settle();
             EXPECT_TRUE(std::dynamic_pointer_cast<ProgressViewController>(r.second)->view()->window())
                 << "the second stays while its work runs";
         },
         false, true},
        {"two progress screens, the other ending first", false, false, secondProgress,
         [this, importEnds, secondEnds](Run& r, QueueGate& gate) {
             secondEnds(r);
             EXPECT_TRUE(handOffScreen()) << "the hand-off's screen stays while the import runs";
             importEnds(r, gate);
         },
         false, false},
    };
    std::optional<GUID> demo;  // the library's first project at the first launch
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Alert::alertsEnabled = true;
        launch();
        connect();
        if (!demo) {
            ASSERT_FALSE(listedIds().empty());
            demo = listedIds().front();
        }
        const std::filesystem::path archive = packedArchive();
        const std::filesystem::path refused = test::engineTestRoot() / "notes.txt";
        std::ofstream(refused) << "not a project";
        Run run;
        {
            std::optional<QueueGate> loadGate, importGate;
            if (k.whileOpening) {
                // Large enough for its load to run behind the start screen's own progress screen.
                const auto project = library().getProject(*demo);
                ASSERT_TRUE(project && !project->scenes().empty());
                const std::filesystem::path clip = ProjectPaths::pathForAnimation(project->scenes().front().id, *demo);
                if (FileIO::getFileSize(clip) <= int64_t(ProjectsViewController::LARGE_CLIP_FILE_SIZE))
                    std::ofstream(clip, std::ios::binary | std::ios::app)
                        << std::string(ProjectsViewController::LARGE_CLIP_FILE_SIZE + 16'384, '\0');
                loadGate.emplace();
                startScreen()->didSelect(*demo);
                settle();  // its fade-in; the load waits at the first gate
                ASSERT_FALSE(AppDelegate::presentedEditorScreen());
            } else {
                startScreen()->didSelect(*demo);
                ASSERT_TRUE(stepUntil([] { return AppDelegate::presentedEditorScreen() != nullptr; }));
                settle();
            }
            importGate.emplace();
            handOff(k.refused ? refused : archive);
            settle();
            if (!k.refused) ASSERT_TRUE(handOffScreen()) << "the import waits at its gate behind its progress screen";
            if (loadGate) {
                // The load ends while the hand-off's screen is up.
                loadGate->release();
                ASSERT_TRUE(stepUntil([&] { return importGate->reached(); }));
                settle();
                EXPECT_FALSE(AppDelegate::presentedEditorScreen()) << "the editor waits for what the start screen shows";
            }
            if (k.over) k.over(run);
            ASSERT_NO_FATAL_FAILURE(k.end(run, *importGate));
            settle();
        }
        settle();

        const auto editor = AppDelegate::presentedEditorScreen();
        if (!editor) {
            ADD_FAILURE() << "the editor is lost";
            quit();
            continue;
        }
        EXPECT_EQ(editor->presentingViewController(), startScreen());
        EXPECT_TRUE(editor->isAppeared() || k.secondStays) << "nothing covers it";
        EXPECT_FALSE(startLibrary()) << "the editor's presentation completed: the list went";
        EXPECT_TRUE(std::ranges::none_of(startScreen()->children(), [](const auto& child) {
            return dynamic_cast<ProgressViewController*>(child.get()) != nullptr;
        })) << "and the load's progress screen with it";
        EXPECT_FALSE(handOffScreen()) << "the import's screen went once it ended";
        EXPECT_EQ(sceneDelegate->pendingImports(), 0u) << "the hand-off ended";

        std::vector<std::string> expected{"editor"};
        if (k.alertStays) expected.push_back(named(run.alert));
        if (k.secondStays) expected.push_back("progress Backing up");
        EXPECT_EQ(shownChain(), expected);
        if (run.second) {
            EXPECT_EQ(run.secondPresented, 1);
            if (k.secondStays) secondEnds(run);
            EXPECT_EQ(run.secondEnded, 1);
            EXPECT_EQ(shownChain(), std::vector<std::string>{"editor"});
        }
        if (editor->presentedViewController()) editor->dismiss(false);
        editor->goToProjects();
        waitForTheEditorToClose();
        quit();
        std::filesystem::remove(archive);
    }
}

// The editor's library closes once its import has ended: a note of what came in of a damaged
// file, shown over it, stays on screen over the editor.
TEST_F(AppPresentationRaceTest, TheNoteOfALibraryImportStaysWhenTheLibraryCloses) {
    launch();
    connect();
    ASSERT_FALSE(listedIds().empty());
    startScreen()->didSelect(listedIds().front());
    ASSERT_TRUE(stepUntil([] { return AppDelegate::presentedEditorScreen() != nullptr; }));
    settle();
    const auto editor = AppDelegate::presentedEditorScreen();
    editor->openLibrary();
    settle();
    const auto library = std::dynamic_pointer_cast<LibraryViewController>(editor->presentedViewController());
    ASSERT_TRUE(library && library->view()->window());
    // A sound whose header declares 2 seconds while it holds 1.
    const std::filesystem::path cut = test::engineTestRoot() / "Cut.wav";
    testmedia::writeCutOffWave(cut);

    Alert::alertsEnabled = true;
    ui::DocumentPickerViewController picker(LibraryImport::acceptedTypeIdentifiers(LibraryMode::clip), true);
    library->importer()->documentPickerDidPickDocuments(picker, {cut});
    ASSERT_TRUE(stepUntil([&] { return !library->presentingViewController(); })) << "the library closes";
    settle();
    const auto note = std::dynamic_pointer_cast<ui::AlertController>(editor->presentedViewController());
    ASSERT_TRUE(note) << "the note is over the editor";
    EXPECT_EQ(note->title(), localized("alert.info.import.note"));
    EXPECT_TRUE(note->view()->window());
    EXPECT_FALSE(note->actions().empty()) << "it stays until read";
    EXPECT_EQ(shownChain(), (std::vector<std::string>{"editor", named(note)}));
    note->performAction(0);
    settle();
    EXPECT_EQ(shownChain(), std::vector<std::string>{"editor"});
}

}  // namespace
}  // namespace pemlark::apptest
