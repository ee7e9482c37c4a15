// The window scene: the start screen it builds, what leaving the foreground and disconnecting
// save, becoming active, size changes, and the files handed to the app.
#include "tests/app/AppTestSupport.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/SettingsAppStore.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/io/import/ImportAccount.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/project/DatabaseRecovery.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/values/GroupDepth.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectBackups.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/storage/Zip.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/toolkit/extensions/Share.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/library/LibraryCell.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "engine/ui/library/ScenesViewController.hpp"
#include "engine/ui/projects/ProjectsViewController.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/window/FileChooser.hpp"
#include "tests/testkit/Files.hpp"
#include "tests/testkit/LibraryScreensTestSupport.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <unordered_set>
#include <utility>

namespace pemlark::apptest {

class AppSceneTest : public AppFixture {
protected:
    // Launched with the library loaded: its one project, the demo, when it holds one with scenes.
    std::shared_ptr<Project> installedDemo() {
        launch();
        library().loadProjects();
        const std::vector<std::shared_ptr<Project>> installed = library().projects.value().sortedProjects;
        if (installed.size() != 1 || installed.front()->scenes().empty()) return nullptr;
        return installed.front();
    }
    // The demo's id and its first scene's clip file, the engine dropped so that its files can be
    // spoilt; none when the library holds no demo with scenes.
    std::optional<std::pair<GUID, std::filesystem::path>> demoToSpoil() {
        const std::shared_ptr<Project> demo = installedDemo();
        if (!demo) return std::nullopt;
        std::pair<GUID, std::filesystem::path> found{demo->id(), ProjectPaths::pathForAnimation(demo->scenes().front().id, demo->id())};
        app->engine.reset();
        return found;
    }
    // Launched and connected; the project, not taken for a corrupted one, chosen on the start screen.
    void launchAndOpen(const GUID& id) {
        launch();
        connect();
        ASSERT_FALSE(library().isCorruptedProject(id));
        startScreen()->didSelect(id);
        settle();
    }
    // One alert, the damaged project's, has been shown.
    void expectOneDamagedProjectAlert() const {
        ASSERT_EQ(alerts.size(), 1u) << "told once";
        EXPECT_EQ(alerts[0]->title(), localized("alert.damaged_project.title"));
    }
    // Launched and connected; the demo project opened from the start screen.
    AnimationEditorViewController& openDemo() {
        const std::vector<GUID> ids = listedIds();
        EXPECT_EQ(ids.size(), 1u);
        if (!ids.empty()) startScreen()->didSelect(ids.front());
        settle();
        const auto editor = AppDelegate::presentedEditorScreen();
        EXPECT_TRUE(editor);
        return *editor;
    }
    // Launches, opens the demo and deletes a layer through Edit ▸ Delete; the project's id and
    // the layer count after the delete.
    std::pair<GUID, int64_t> deleteALayerOfTheDemoFromTheMenu() {
        launch();
        connect();
        AnimationEditorViewController& editor = openDemo();
        const int64_t before = editor.editor()->currentClip()->layers.count();
        selectAnAnimationLayerToDelete(*editor.editor());
        EXPECT_TRUE(choose("deleteFromMenu"));
        const int64_t after = editor.editor()->currentClip()->layers.count();
        EXPECT_LT(after, before) << "the delete removed a layer";
        return {editor.project()->id(), after};
    }
};

TEST_F(AppSceneTest, TheWindowShowsTheStartScreenListingTheLibraryAndCannotShrinkBelowItsMinimum) {
    launch();
    connect();
    ASSERT_TRUE(startScreen());
    EXPECT_EQ(ProjectsViewController::current(), startScreen());
    EXPECT_EQ(sceneDelegate->engine, app->engine);
    EXPECT_EQ(scene->sizeRestrictions().minimumSize, (graphics::Size{320, 620}));
    EXPECT_EQ(ui::Window::keyWindow(), window);
    const auto shown = startLibrary();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->libraryMode(), LibraryMode::project);
    ASSERT_EQ(listedIds().size(), 1u);
    const GUID demo = listedIds().front();
    EXPECT_EQ(shown->library().names.at(demo), "Demo");
    const auto cell = shown->collectionView()->cell(demo);
    ASSERT_TRUE(cell) << "the demo's cell is live";
    EXPECT_EQ(cell->accessibilityIdentifier(), "library/item/" + demo.text());
}

TEST_F(AppSceneTest, WithoutAnEngineNoWindowIsSetUp) {
    connect();
    EXPECT_FALSE(window->rootViewController());
    EXPECT_FALSE(sceneDelegate->engine);
}

TEST_F(AppSceneTest, OpeningAProjectPresentsTheEditorAndClosingItReturnsToAFreshList) {
    launch();
    connect();
    AnimationEditorViewController& editor = openDemo();
    EXPECT_TRUE(editor.editor());
    EXPECT_FALSE(startLibrary()) << "the library goes once the editor is up";
    EXPECT_TRUE(library().openedProject());
    editor.goToProjects();
    waitForTheEditorToClose();
    EXPECT_FALSE(AppDelegate::presentedEditorScreen());
    EXPECT_FALSE(library().openedProject());
    ASSERT_TRUE(startLibrary());
    EXPECT_EQ(listedIds().size(), 1u);
}

TEST_F(AppSceneTest, AnEditDeletedFromTheMenuIsOnDiskAfterTheSceneDisconnects) {
    const auto [projectId, after] = deleteALayerOfTheDemoFromTheMenu();
    quit();
    EXPECT_EQ(storedFirstSceneLayerCount(projectId), after);
}

TEST_F(AppSceneTest, LeavingTheForegroundSavesThroughTheEditorBeforeItEntersTheBackground) {
    const auto [projectId, after] = deleteALayerOfTheDemoFromTheMenu();
    scene->enterBackground();
    EXPECT_EQ(scene->activationState(), ui::SceneActivationState::background);
    // A kill now finds the edit.
    EXPECT_EQ(storedFirstSceneLayerCount(projectId), after);
    scene->becomeActive();
    EXPECT_EQ(scene->activationState(), ui::SceneActivationState::foregroundActive);
}

TEST_F(AppSceneTest, SavingWithNoProjectShownWritesTheLibraryDatabase) {
    launch();
    connect();
    std::filesystem::remove(ProjectPaths::projectsLibraryMetadataURL());
    sceneDelegate->saveAll();
    EXPECT_TRUE(std::filesystem::exists(ProjectPaths::projectsLibraryMetadataURL()));
}

TEST_F(AppSceneTest, BecomingActiveRereadsTheCachedSettings) {
    launch();
    connect();
    std::ofstream(ExternalSettings::store()->file()) << R"({"recovery_setting_pencil_ignore_updated_touches": true})";
    ExternalSettings::setStore(std::make_shared<SettingsAppStore>(ExternalSettings::store()->file()));
    scene->enterBackground();
    EXPECT_FALSE(ExternalSettings::Recovery::pencilShouldIgnoreUpdatedTouches);
    scene->becomeActive();
    EXPECT_TRUE(ExternalSettings::Recovery::pencilShouldIgnoreUpdatedTouches);
    ExternalSettings::Recovery::pencilShouldIgnoreUpdatedTouches = false;
}

TEST_F(AppSceneTest, OnlyAChangeOfSizeCountsAsAWindowSizeChange) {
    launch();
    connect();
    app->engine->setLastWindowSizeChangeDate(Date(5));
    scene->coordinateSpaceDidChange(graphics::Rect{{10, 10}, {1280, 800}});
    EXPECT_EQ(app->engine->lastWindowSizeChangeDate(), Date(5)) << "same size, other origin";
    scene->coordinateSpaceDidChange(graphics::Rect{{0, 0}, {800, 1280}});
    EXPECT_NE(app->engine->lastWindowSizeChangeDate(), Date(5));
}

TEST_F(AppSceneTest, AMemoryWarningReachesTheResourceManagerThroughTheFirstScene) {
    launch();
    connect();
    const auto manager = app->engine->resourceManager();
    ASSERT_FALSE(manager->dateOfPreviousMemoryWarning()) << "no warning yet";
    ui::Application::sendMemoryWarning();
    const std::optional<Date> first = manager->dateOfPreviousMemoryWarning();
    ASSERT_TRUE(first) << "the manager handled the warning";
    // In the background a warning drops every cached resource and pool: nothing is added.
    scene->enterBackground();
    const int64_t before = manager->memoryUsage();
    ui::Application::sendMemoryWarning();
    const std::optional<Date> second = manager->dateOfPreviousMemoryWarning();
    ASSERT_TRUE(second);
    EXPECT_GE(second->timeIntervalSince1970, first->timeIntervalSince1970);
    EXPECT_LE(manager->memoryUsage(), before);
}

TEST_F(AppSceneTest, FilesOpenedTogetherAreOneBatchToldOnceNamingTheFilesNotImported) {
    launch();
    // A project archive made from a project of the library, and a file of another type.
    const std::shared_ptr<Project> made = library().createProject(
        ProjectConfig{"Packed", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
        std::nullopt, true, app->engine->projectLibraryServices());
    ASSERT_TRUE(made);
    const std::filesystem::path archive = test::engineTestRoot() / "Packed.fmproj";
    ASSERT_TRUE(Zip::zip(ProjectPaths::projectFolderPath(made->id()).parent_path(), archive, false, nullptr).ok());
    const std::filesystem::path text = test::engineTestRoot() / "notes.txt";
    std::ofstream(text) << "not a project";
    const std::filesystem::path second = test::engineTestRoot() / "Again.FMPROJ";
    std::filesystem::copy_file(archive, second);

    connect({archive, text, second});
    // One progress screen, whose animations step with the clock, covers the batch.
    ASSERT_TRUE(testkit::drainUntil([&] {
        testkit::advanceAndDrainSeconds(clock, 0.05);
        return sceneDelegate->pendingImports() == 0;
    }));
    settle();
    ASSERT_EQ(alerts.size(), 1u) << "told once, at the end";
    EXPECT_EQ(alerts[0]->title(), localized("alert.import.batch.not_all_imported"));
    const std::string told = alerts[0]->message().value_or("");
    EXPECT_TRUE(told.starts_with(formatted(formatted(localized("alert.import.batch.count"), "1"), "3"))) << told;
    // The extension is compared exactly: in capitals the archive is only a ZIP of no known kind.
    const std::string damaged = localized("alert.error.failed_import.unsupported_or_corrupted");
    EXPECT_NE(told.find(damaged + "\n\u2022 notes.txt\n\u2022 Again.FMPROJ"), std::string::npos) << told;
    EXPECT_EQ(told.find("Packed.fmproj"), std::string::npos) << "the files that came in are only counted";
    library().loadProjects();
    // The demo, the packed project and its copy under fresh ids.
    EXPECT_EQ(library().projects.value().sortedProjects.size(), 3u);
    EXPECT_EQ(listedIds().size(), 3u);
}

// A script handing over thousands of files the import refuses at once (of no kind it takes) in
// one hand-off: one batch, whose files end in turn without nesting one call per file, told in
// one account.
TEST_F(AppSceneTest, ThousandsOfFilesRefusedAtOnceInOneHandOffEndInTurnAndAreToldOnce) {
    launch();
    connect();
    const std::filesystem::path refused = test::engineTestRoot() / "notes.txt";
    std::ofstream(refused) << "not a project";
    // A few thousand nested calls overflowed the main thread's stack.
    constexpr size_t FILES = 10'000;
    std::vector<ui::OpenURLContext> contexts(FILES, ui::OpenURLContext{refused});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();  // the log's line per refusal
    sceneDelegate->sceneOpenURLContexts(*scene, contexts);
    EXPECT_EQ(sceneDelegate->pendingImports(), FILES);
    const bool ended = testkit::drainUntil([&] {
        testkit::advanceAndDrainSeconds(clock, 0.05);
        return sceneDelegate->pendingImports() == 0;
    });
    (void)::testing::internal::GetCapturedStderr();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    settle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), localized("alert.error.failed_import.title")) << "none came in";
    const std::string told = alerts[0]->message().value_or("");
    EXPECT_NE(told.find(formatted(localized("alert.import.batch.more_files"),
                                  std::to_string(FILES - ImportAccount::MAX_NAMED_FILES))),
              std::string::npos)
        << "the names past the limit are counted";
    size_t lines = 0;
    for (size_t at = printed.find("Not imported "); at != std::string::npos; at = printed.find("Not imported ", at + 1))
        ++lines;
    EXPECT_EQ(lines, FILES) << "each told once on the console";
}

TEST_F(AppSceneTest, ADamagedArchiveIsRefusedWithAnAlertAndLeavesNoScratchFolder) {
    launch();
    const std::filesystem::path archive = test::engineTestRoot() / "Broken.fmproj";
    std::ofstream(archive) << "PK\x03\x04 not really a zip";
    connect({archive});
    // Each import runs behind a progress screen whose animations step with the clock.
    ASSERT_TRUE(testkit::drainUntil([&] {
        testkit::advanceAndDrainSeconds(clock, 0.05);
        return sceneDelegate->pendingImports() == 0;
    }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), localized("alert.error.failed_import.title"));
    EXPECT_TRUE(!std::filesystem::exists(ProjectPaths::tempProjectImportDir()) ||
                std::filesystem::is_empty(ProjectPaths::tempProjectImportDir()));
}

TEST_F(AppSceneTest, OnlyAClipFileLargerThanTheLimitIsLoadedBehindTheProgressScreen) {
    // The demo's clip file grown to the size (well clear of the limit: the file system rounds the
    // allocated size up to whole blocks); whether the open goes through the progress screen.
    const auto opensBehindProgress = [this](uint64_t size) -> std::optional<bool> {
        launch();
        connect();
        if (listedIds().empty()) return std::nullopt;
        const GUID projectId = listedIds().front();
        const auto project = app->engine->projectManager()->library().getProject(projectId);
        if (!project || project->scenes().empty()) return std::nullopt;
        const std::filesystem::path clip = ProjectPaths::pathForAnimation(project->scenes().front().id, projectId);
        // Written out, not sparse: the limit is on the allocated size.
        const uint64_t now = std::filesystem::file_size(clip);
        if (now > size) return std::nullopt;
        std::ofstream(clip, std::ios::binary | std::ios::app) << std::string(size - now, '\0');
        EXPECT_EQ(FileIO::getFileSize(clip) > int64_t(ProjectsViewController::LARGE_CLIP_FILE_SIZE),
                  size > ProjectsViewController::LARGE_CLIP_FILE_SIZE);
        startScreen()->didSelect(projectId);
        const auto behindProgress = [this] {
            return std::ranges::any_of(startScreen()->children(), [](const auto& child) {
                return dynamic_cast<ProgressViewController*>(child.get()) != nullptr;
            });
        };
        const bool shown = behindProgress();
        settle();  // the fade-in, then the load on its own thread
        EXPECT_TRUE(testkit::drainUntil([] { return AppDelegate::presentedEditorScreen() != nullptr; }))
            << "the editor shows either way";
        settle();
        EXPECT_FALSE(behindProgress()) << "the progress screen goes";
        // The way back leads to the start screen.
        if (const auto editor = AppDelegate::presentedEditorScreen()) editor->goToProjects();
        waitForTheEditorToClose();
        EXPECT_FALSE(AppDelegate::presentedEditorScreen());
        EXPECT_TRUE(startLibrary());
        quit();
        return shown;
    };
    const uint64_t limit = ProjectsViewController::LARGE_CLIP_FILE_SIZE;
    EXPECT_EQ(opensBehindProgress(limit - 16'384), false);
    EXPECT_EQ(opensBehindProgress(limit + 16'384), true);
}

TEST_F(AppSceneTest, ADamagedProjectWithABackupIsRestoredFromTheMenuAndOpens) {
    launch();
    ProjectManager& projects = *app->engine->projectManager();
    const auto project = projects.library().createProject(
        ProjectConfig{"Kept", {32, 32}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt, false,
        app->engine->projectLibraryServices());
    ASSERT_TRUE(project);
    const GUID id = project->id();
    auto presenter = std::make_shared<librarytest::HeadlessScreenPresenter>();
    const auto backupEditor = std::make_shared<librarytest::HeadlessProjectEditor>(presenter);  // held weakly
    projects.backups().backupProject(project, backupEditor);
    ASSERT_TRUE(testkit::drainUntil([&] { return !presenter->alerts.empty(); }, std::chrono::seconds(10)));
    app->engine.reset();
    std::ofstream(ProjectPaths::projectFolderPath(id) / "data", std::ios::binary | std::ios::trunc) << "damaged";

    launch();
    connect();
    ASSERT_TRUE(library().isCorruptedProject(id));
    startScreen()->didSelect(id);
    settle();
    ASSERT_EQ(alerts.size(), 1u);
    alerts[0]->actions()[0].handler(alerts[0]->actions()[0]);  // Restore from Backup
    ASSERT_TRUE(testkit::drainUntil([] { return AppDelegate::presentedEditorScreen() != nullptr; }));
    settle();
    const auto editor = AppDelegate::presentedEditorScreen();
    ASSERT_TRUE(editor && editor->project());
    EXPECT_EQ(editor->project()->id(), id);
    EXPECT_EQ(editor->project()->name(), "Kept");
    EXPECT_FALSE(library().isCorruptedProject(id));
}

TEST_F(AppSceneTest, ADamagedProjectIsNeverOpenedAndOffersItsCorruptionMenu) {
    launch();
    const GUID damaged;
    const std::filesystem::path package = ProjectPaths::projectFolderPath(damaged);
    std::filesystem::create_directories(package);
    std::ofstream(package / "data") << "not a database";
    connect();
    ASSERT_TRUE(library().corruptedProjects.value().contains(damaged));
    startScreen()->didSelect(damaged);
    settle();
    EXPECT_FALSE(AppDelegate::presentedEditorScreen());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), localized("alert.backup.corruption_menu.title"));
    EXPECT_EQ(alerts[0]->message(), damaged.text() + "\n\nthe project file is neither a database nor a project document");
    ASSERT_EQ(alerts[0]->actions().size(), 4u);
    EXPECT_EQ(alerts[0]->actions()[0].title, localized("alert.backup.corruption_menu.restore"));
    EXPECT_EQ(alerts[0]->actions()[1].title, localized("export"));
    EXPECT_EQ(alerts[0]->actions()[2].title, localized("editor.delete"));
    // Restoring without any backup says so.
    alerts[0]->actions()[0].handler(alerts[0]->actions()[0]);
    settle();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1]->title(), localized("alert.backup.no_backup_found"));
    // The export first says what it is for; its confirmation exports the damaged package.
    alerts[0]->actions()[1].handler(alerts[0]->actions()[1]);
    settle();
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[2]->message(), localized("alert.backup.submit_corrupted_project.description"));
    ASSERT_EQ(alerts[2]->actions().size(), 2u);
    EXPECT_EQ(alerts[2]->actions()[1].title, localized("alert.cancel"));
    const auto library = startScreen()->libraryViewController();
    ASSERT_TRUE(library);
    EXPECT_FALSE(library->presentedViewController());
    alerts[2]->actions()[0].handler(alerts[2]->actions()[0]);
    EXPECT_TRUE(library->presentedViewController()) << "the export's progress";
    // The package is written off the main thread; the clock moves on until its progress has gone
    // (a settle begun while it still turns would never see its animations end).
    EXPECT_TRUE(testkit::drainUntil([&] {
        testkit::advanceAndDrainSeconds(clock, 0.05);
        window->update();
        return !std::dynamic_pointer_cast<ProgressViewController>(library->presentedViewController());
    })) << "the export's progress goes once the package is written";
    settle();
}

// A project read with damage opens all the same and says so once, in one alert over the editor: a
// texture record that does not decode leaves its file in the package's Damaged folder, a layer
// record that does not decode leaves an empty layer in its place.
TEST_F(AppSceneTest, AProjectReadWithDamageOpensAndTellsItsDamageInOneAlert) {
    const auto demo = demoToSpoil();
    ASSERT_TRUE(demo) << "the library holds the demo, with its scenes";
    const auto& [id, clipFile] = *demo;
    const std::filesystem::path package = ProjectPaths::projectFolderPath(id);
    std::filesystem::create_directories(package / "Textures");
    std::ofstream(package / "Textures" / "lost.texture", std::ios::binary) << "pixels no readable record names";
    (void)librarytest::sqlite(package / "data",
                              "INSERT INTO res_shared_textures VALUES ('lost', 4, 'lost.texture', 4, 4, 0, 0, 4, 4);");
    const auto answer = [&](const std::string& query) {
        std::string text = librarytest::sqlite(clipFile, query);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
        return text;
    };
    const std::string layer = answer("SELECT id FROM layers ORDER BY rowid DESC LIMIT 1;");
    const std::string layerCount = answer("SELECT count(*) FROM layers;");
    ASSERT_FALSE(layer.empty());
    (void)librarytest::sqlite(clipFile, "UPDATE layers SET data = x'00ff7b' WHERE id = '" + layer + "';");

    ASSERT_NO_FATAL_FAILURE(launchAndOpen(id));
    const auto editor = AppDelegate::presentedEditorScreen();
    ASSERT_TRUE(editor && editor->editor() && editor->editor()->currentClip());
    const AnimationClip& clip = *editor->editor()->currentClip();
    EXPECT_EQ(clip.damagedLayers, (std::unordered_set<GUID>{GUID(layer)}));
    EXPECT_EQ(std::to_string(clip.layers.count()), layerCount) << "every layer is there, the damaged one as a placeholder";
    EXPECT_FALSE(std::filesystem::exists(package / "Textures" / "lost.texture"));
    EXPECT_EQ(testkit::fileBytes(ProjectSaves::damagedFolderPath(id) / "Textures" / "lost.texture"),
              "pixels no readable record names");
    ASSERT_NO_FATAL_FAILURE(expectOneDamagedProjectAlert());
    const std::string message = alerts[0]->message().value_or("");
    EXPECT_NE(message.find("res_shared_textures"), std::string::npos) << message;
    EXPECT_NE(message.find(ProjectSaves::damagedFolderPath(id).string()), std::string::npos) << message;
    EXPECT_NE(message.find("\"layers\""), std::string::npos) << message;
    settle();
    EXPECT_EQ(alerts.size(), 1u);
}

// On a first visit the damage alert comes up alone; the editor guide follows once it is dismissed.
TEST_F(AppSceneTest, OnAFirstVisitTheDamageAlertComesAloneAndTheEditorGuideAfterIt) {
    const auto demo = demoToSpoil();
    ASSERT_TRUE(demo) << "the library holds the demo, with its scenes";
    const auto& [id, clipFile] = *demo;
    (void)librarytest::sqlite(clipFile, "UPDATE layers SET data = x'00ff7b' WHERE rowid = (SELECT max(rowid) FROM layers);");
    system::setEnvironmentValue("FMH_SKIP_ONBOARDING", std::nullopt);
    Alert::alertsEnabled = true;
    ASSERT_NO_FATAL_FAILURE(launchAndOpen(id));
    const auto editor = AppDelegate::presentedEditorScreen();
    ASSERT_TRUE(editor && editor->editor());
    const std::shared_ptr<EditorScreen> screen = editor->editor()->editor()->viewController();
    ASSERT_TRUE(screen);
    const auto alert = std::dynamic_pointer_cast<ui::AlertController>(editor->presentedViewController());
    ASSERT_TRUE(alert && alert->view()->window()) << "the damage alert is on screen";
    EXPECT_EQ(alert->title(), localized("alert.damaged_project.title"));
    EXPECT_FALSE(screen->presentedViewController()) << "no guide beside it";
    alert->performAction(0);
    const auto guide = [&] {
        const auto over = screen->presentedViewController();
        return over && over->view()->window() && over->view()->accessibilityIdentifier() == "onboarding";
    };
    for (int frame = 0; frame < 120 && !guide(); ++frame) {
        testkit::advanceAndDrainSeconds(clock, 1.0 / 30);
        window->update();
    }
    EXPECT_TRUE(guide()) << "the editor guide once the alert is gone";
    EXPECT_FALSE(editor->presentedViewController());
    Alert::alertsEnabled = false;
}

// A texture record that names no file of the package (its id spoilt) beside the file it named, and
// the first scene's clip record damaged: the project opens on that scene, shown as a placeholder
// holding its layers, the file moved into the Damaged folder, and one alert tells both.
TEST_F(AppSceneTest, AProjectWhoseRecordsNameNoFileOrWhoseClipRecordIsDamagedOpensAndTellsIt) {
    const std::shared_ptr<Project> demo = installedDemo();
    ASSERT_TRUE(demo) << "the library holds the demo, with its scenes";
    const GUID id = demo->id();
    const GUID sceneId = demo->scenes().front().id;
    const std::filesystem::path clipFile = ProjectPaths::pathForAnimation(sceneId, id);
    const int64_t layerCount = storedFirstSceneLayerCount(id);
    ASSERT_GT(layerCount, 0);
    app->engine.reset();
    const std::filesystem::path package = ProjectPaths::projectFolderPath(id);
    std::filesystem::create_directories(package / "Textures");
    std::ofstream(package / "Textures" / "pixels.texture", std::ios::binary) << "the pixels of a layer";
    std::string layer = librarytest::sqlite(clipFile, "SELECT id FROM layers ORDER BY rowid DESC LIMIT 1;");
    while (!layer.empty() && std::isspace(static_cast<unsigned char>(layer.back()))) layer.pop_back();
    ASSERT_FALSE(layer.empty());
    (void)librarytest::sqlite(package / "data", "INSERT INTO res_shared_textures VALUES ('" + layer +
                                                    "', 1, '0ixels.texture', 4, 4, 0, 0, 4, 4);");
    (void)librarytest::sqlite(clipFile, "UPDATE animationClip SET data = x'00ff7b';");

    ASSERT_NO_FATAL_FAILURE(launchAndOpen(id));
    const auto editor = AppDelegate::presentedEditorScreen();
    ASSERT_TRUE(editor && editor->editor() && editor->editor()->currentClip());
    const AnimationClip& clip = *editor->editor()->currentClip();
    EXPECT_EQ(clip.id(), sceneId);
    EXPECT_EQ(clip.name(), "Clip failed to load");
    EXPECT_EQ(clip.layers.count(), layerCount) << "every layer whose record reads";
    EXPECT_FALSE(std::filesystem::exists(package / "Textures" / "pixels.texture"));
    EXPECT_EQ(testkit::fileBytes(ProjectSaves::damagedFolderPath(id) / "Textures" / "pixels.texture"),
              "the pixels of a layer");
    ASSERT_NO_FATAL_FAILURE(expectOneDamagedProjectAlert());
    const std::string message = alerts[0]->message().value_or("");
    EXPECT_NE(message.find(ProjectSaves::damagedFolderPath(id).string()), std::string::npos) << message;
    EXPECT_NE(message.find("a texture record names a file the package does not hold"), std::string::npos) << message;
    EXPECT_NE(message.find("clip record"), std::string::npos) << message;
    settle();
    EXPECT_EQ(alerts.size(), 1u);
}

// A project whose scene holds 3,000 groups nested inside each other (saved before the import
// refused such trees, or made by hand) opens without a crash: the groups past the bound are shown
// empty and the damaged-project alert says so, and the scene's file keeps every record, with a
// copy kept aside.
TEST_F(AppSceneTest, AProjectHoldingATreeDeeperThanTheBoundOpensWithTheAlertAndKeepsItsFile) {
    const std::shared_ptr<Project> demo = installedDemo();
    ASSERT_TRUE(demo) << "the library holds the demo, with its scenes";
    const GUID id = demo->id();
    const std::filesystem::path clipFile = ProjectPaths::pathForAnimation(demo->scenes().front().id, id);
    app->engine.reset();
    constexpr int64_t DEPTH = 3000;
    std::vector<GUID> chain;  // from the top
    {
        const std::shared_ptr<AnimationClip> scene = AnimationClipLoader::load(clipFile);
        ASSERT_TRUE(scene);
        for (int64_t i = 0; i < DEPTH; ++i) {
            auto group = std::make_shared<GroupLayer>(GUID());
            if (!chain.empty()) group->children = {chain.back()};
            scene->layers.add(group);
            scene->markLayerAsAdded(group->id());
            chain.push_back(group->id());
        }
        std::reverse(chain.begin(), chain.end());
        scene->data.animationLayerOrder.push_back(chain.front());
        ASSERT_TRUE(AnimationClipLoader::save(*scene, clipFile));
    }
    const std::string stored = librarytest::sqlite(clipFile, "SELECT count(*), sum(length(data)) FROM layers;");

    launch();
    connect();
    startScreen()->didSelect(id);
    settle();  // a large clip file loads behind the progress screen, on its own thread
    EXPECT_TRUE(testkit::drainUntil([] { return AppDelegate::presentedEditorScreen() != nullptr; }));
    settle();
    const auto editor = AppDelegate::presentedEditorScreen();
    ASSERT_TRUE(editor && editor->editor() && editor->editor()->currentClip()) << "the project opens";
    const AnimationClip& clip = *editor->editor()->currentClip();
    for (const GUID& group : chain) ASSERT_TRUE(clip.layers.contains(group)) << "every group is read";
    const auto* cut = layerAs<GroupLayer>(clip.layers[chain[size_t(MAX_GROUP_DEPTH)]].get());
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->children.empty()) << "the group inside the bound's groups is shown empty";
    EXPECT_EQ(layerAs<GroupLayer>(clip.layers[chain[size_t(MAX_GROUP_DEPTH - 1)]].get())->children,
              std::vector<GUID>{chain[size_t(MAX_GROUP_DEPTH)]});
    ASSERT_NO_FATAL_FAILURE(expectOneDamagedProjectAlert());
    const std::string message = alerts[0]->message().value_or("");
    EXPECT_NE(message.find("deeper than " + std::to_string(MAX_GROUP_DEPTH)), std::string::npos) << message;
    settle();
    EXPECT_EQ(librarytest::sqlite(clipFile, "SELECT count(*), sum(length(data)) FROM layers;"), stored)
        << "the file keeps every record as it was";
    EXPECT_TRUE(std::filesystem::exists(SQLiteUtils::recoveryCopyPath(clipFile))) << "and a copy is kept aside";
}

// The demo's first scene's clip file of a later version, every number of its clip record 10^18,
// its version too, beside a second scene: the project opens on the first scene shown as its
// placeholder, its scenes as they were (no new scene, no blank row in the scenes list), the
// damaged-project alert names the version, and the file stays as the later program wrote it, byte
// for byte, through an edit of the placeholder and of the other scene and a save.
TEST_F(AppSceneTest, AProjectWhoseSceneIsOfALaterVersionOpensOnItsPlaceholderAndKeepsItsFile) {
    const std::shared_ptr<Project> demo = installedDemo();
    ASSERT_TRUE(demo) << "the library holds the demo, with its scenes";
    const GUID id = demo->id();
    ASSERT_TRUE(demo->addScene("Second", SmartSetupWorkflow::traditional, true, *app->engine->animationClips()));
    demo->mutableEditState().selectedClip = demo->scenes().front().id;
    ASSERT_TRUE(ProjectSaves::save(*demo, app->engine->projectLibraryServices()));
    const std::vector<AnimationClipHandle> scenes = demo->scenes();
    ASSERT_EQ(scenes.size(), 2u);
    app->engine.reset();
    const std::filesystem::path clipFile = ProjectPaths::pathForAnimation(scenes[0].id, id);
    std::string record = librarytest::sqlite(clipFile, "SELECT data FROM animationClip;");
    record = std::regex_replace(record.substr(0, record.find_last_not_of('\n') + 1),
                                std::regex(R"(([:\[,])-?[0-9]+(\.[0-9]+)?(?=[,\]}]))"), "$011000000000000000000");
    ASSERT_EQ(record.rfind(R"({"v":1000000000000000000,)", 0), 0u) << record;
    (void)librarytest::sqlite(clipFile, "UPDATE animationClip SET data = '" + record + "';");
    const std::string later = testkit::fileBytes(clipFile);

    ASSERT_NO_FATAL_FAILURE(launchAndOpen(id));
    const auto editor = AppDelegate::presentedEditorScreen();
    ASSERT_TRUE(editor && editor->editor() && editor->editor()->currentClip());
    const std::shared_ptr<AnimationClip> shown = editor->editor()->currentClip();
    EXPECT_EQ(shown->id(), scenes[0].id);
    EXPECT_EQ(shown->name(), "Clip failed to load");
    EXPECT_EQ(editor->project()->scenes(), scenes) << "no new scene";
    ASSERT_NO_FATAL_FAILURE(expectOneDamagedProjectAlert());
    const std::string message = alerts[0]->message().value_or("");
    EXPECT_EQ(message.rfind(localized("alert.damaged_project.message"), 0), 0u) << message;
    EXPECT_NE(message.find("later version"), std::string::npos) << message;
    EXPECT_NE(message.find("Unsupported version: 1000000000000000000 > 5"), std::string::npos) << message;
    EXPECT_NE(message.find("kept as it is"), std::string::npos) << message;

    // The scenes list: a row for each scene, each named.
    const auto list = std::make_shared<ScenesViewController>();
    list->editor = editor->editor();
    list->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
    editor->present(list, false);
    settle();
    for (const AnimationClipHandle& scene : scenes) {
        const auto cell = std::dynamic_pointer_cast<SceneCell>(list->collectionView()->cell(scene.id));
        ASSERT_TRUE(cell && cell->label()) << scene.id.text();
        EXPECT_EQ(cell->label()->text(), app->engine->animationClips()->get(scene, id)->name());
        EXPECT_NE(cell->label()->text().find_first_not_of(' '), std::string::npos) << "no blank row";
    }
    EXPECT_EQ(list->collectionView()->cells().size(), scenes.size()) << "a row for each scene, and no other";
    list->dismiss(false);
    settle();

    // An edit of the placeholder and one of the other scene, saved.
    shown->setName("Renamed placeholder");
    const std::shared_ptr<AnimationClip> second = app->engine->animationClips()->get(scenes[1], id);
    ASSERT_TRUE(second);
    second->setName("Second, renamed");
    ASSERT_TRUE(ProjectSaves::save(*editor->project(), app->engine->projectLibraryServices()));
    quit();
    EXPECT_EQ(testkit::fileBytes(clipFile), later) << "the file as the later program wrote it";
    EXPECT_FALSE(std::filesystem::exists(SQLiteUtils::recoveryCopyPath(clipFile))) << "and no copy beside it";
    const std::shared_ptr<AnimationClip> reread = AnimationClipLoader::load(ProjectPaths::pathForAnimation(scenes[1].id, id));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->name(), "Second, renamed");
}

// A clip whose "layers" table has other columns (its ids unreadable) opens with none of its layers,
// and the damaged-project alert says so: its sentence on layers whose records cannot be found, and
// the layers the clip names without a record.
TEST_F(AppSceneTest, AClipWhoseLayersTableHasOtherColumnsOpensWithoutThemAndTheAlertSaysSo) {
    const auto demo = demoToSpoil();
    ASSERT_TRUE(demo) << "the library holds the demo, with its scenes";
    const auto& [id, clipFile] = *demo;
    (void)librarytest::sqlite(clipFile, "ALTER TABLE layers RENAME COLUMN id TO key;");
    ASSERT_NO_FATAL_FAILURE(launchAndOpen(id));
    const auto editor = AppDelegate::presentedEditorScreen();
    ASSERT_TRUE(editor && editor->editor() && editor->editor()->currentClip());
    EXPECT_EQ(editor->editor()->currentClip()->layers.count(), 0) << "the scene opens without its layers";
    ASSERT_NO_FATAL_FAILURE(expectOneDamagedProjectAlert());
    const std::string message = alerts[0]->message().value_or("");
    EXPECT_NE(message.find("a layer whose record cannot be found is left out of its scene"), std::string::npos) << message;
    EXPECT_NE(message.find("the clip names have no record"), std::string::npos) << message;
}

// A project database of a later version (its format 10^18) is never opened: it is listed, and its
// menu says it is of a later version, naming the version; the file stays as it was, with no copy.
TEST_F(AppSceneTest, AProjectOfALaterVersionIsNeverOpenedAndItsMenuSaysWhy) {
    const std::shared_ptr<Project> demo = installedDemo();
    ASSERT_TRUE(demo) << "the library holds the demo, with its scenes";
    const GUID id = demo->id();
    app->engine.reset();
    const std::filesystem::path data = ProjectPaths::projectFolderPath(id) / "data";
    (void)librarytest::sqlite(data, "UPDATE meta_i SET value = 1000000000000000000 WHERE key = 'v';");
    const std::string later = testkit::fileBytes(data);

    launch();
    connect();
    ASSERT_TRUE(library().isCorruptedProject(id));
    startScreen()->didSelect(id);
    settle();
    EXPECT_FALSE(AppDelegate::presentedEditorScreen());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), localized("alert.backup.corruption_menu.later_version_title"));
    EXPECT_EQ(alerts[0]->message(),
              id.text() + "\n\n" +
                  formatted(localized("alert.backup.corruption_menu.later_version"),
                            "Unsupported version: 1000000000000000000 > 1"));
    quit();
    EXPECT_EQ(testkit::fileBytes(data), later);
    EXPECT_FALSE(std::filesystem::exists(SQLiteUtils::recoveryCopyPath(data)));
}

// Projects of a later version, as a later program leaves them: each is listed by the name its
// database tells (else its id), marked as of a later version; its export says it goes out as it is
// on disk, to be opened by the version that made it, and the copy saved holds its database byte
// for byte; handed back (to the running program, or given at launch) it is refused with an alert
// naming its version and the version this one reads, and the library and the packages stay as they
// were.
TEST_F(AppSceneTest, AProjectOfALaterVersionIsListedByNameExportedAsItIsAndRefusedNamingItsVersion) {
    struct Case {
        const char* label;
        const char* sql;
        const char* version;
        bool named;     // its metadata still names it
        bool atLaunch;  // handed back at launch, else to the running program
    };
    const Case cases[] = {
        {"version 2, handed to the running program", "UPDATE meta_i SET value = 2 WHERE key = 'v';", "2", true, false},
        {"version 10^18 naming no project, given at launch",
         "UPDATE meta_i SET value = 1000000000000000000 WHERE key = 'v'; DELETE FROM meta_d WHERE key = 'me';",
         "1000000000000000000", false, true},
    };
    const std::shared_ptr<Project> demo = installedDemo();
    ASSERT_TRUE(demo) << "the library holds the demo, with its scenes";
    const std::shared_ptr<Project> second = library().createProject(
        ProjectConfig{"Second", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt,
        true, app->engine->projectLibraryServices());
    ASSERT_TRUE(second);
    const GUID ids[] = {demo->id(), second->id()};
    const std::string names[] = {demo->name(), second->name()};
    app->engine.reset();
    std::vector<std::string> written;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::filesystem::path data = ProjectPaths::projectFolderPath(ids[i]) / "data";
        (void)librarytest::sqlite(data, cases[i].sql);
        written.push_back(testkit::fileBytes(data));
    }
    const auto chooser = std::make_shared<ui::ScriptedFileChooser>();
    ui::FileChooser::setCurrent(chooser);
    struct ChooserReset {
        ~ChooserReset() { ui::FileChooser::setCurrent(nullptr); }
    } chooserReset;

    launch();
    connect();
    std::vector<std::filesystem::path> saved;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(library().isCorruptedProject(ids[i]));
        const auto cell = std::dynamic_pointer_cast<LibraryCell>(startLibrary()->collectionView()->cell(ids[i]));
        ASSERT_TRUE(cell && cell->infoLabel());
        EXPECT_EQ(cell->nameInput()->text(), c.named ? names[i] : ids[i].text());
        EXPECT_EQ(cell->infoLabel()->text(), localized("library.cell.later_version_project_info"));

        // Its menu's export says what it is for, then saves the package where the user says.
        alerts.clear();
        startScreen()->didSelect(ids[i]);
        settle();
        ASSERT_EQ(alerts.size(), 1u);
        ASSERT_EQ(alerts[0]->actions()[1].title, localized("export"));
        alerts[0]->actions()[1].handler(alerts[0]->actions()[1]);
        settle();
        ASSERT_EQ(alerts.size(), 2u);
        EXPECT_EQ(alerts[1]->message(), localized("alert.backup.submit_later_version_project.description"));
        saved.push_back(test::engineTestRoot() / ("Later " + std::to_string(i) + ".fmproj"));
        chooser->answers.emplace_back(std::vector<std::filesystem::path>{saved.back()});
        alerts[1]->actions()[0].handler(alerts[1]->actions()[0]);
        ASSERT_TRUE(testkit::drainUntil([&] {
            testkit::advanceAndDrainSeconds(clock, 0.05);
            window->update();
            return std::filesystem::exists(saved.back()) && !Share::currentController();
        })) << "the copy is saved";
        settle();
        const std::filesystem::path unpacked = test::engineTestRoot() / ("unpacked " + std::to_string(i));
        ASSERT_TRUE(Zip::unzip(saved.back(), unpacked, nullptr).ok());
        EXPECT_EQ(testkit::fileBytes(unpacked / ids[i].text() / "data"), written[i]) << "as it is on disk";
    }

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        alerts.clear();
        if (c.atLaunch) {
            quit();
            launch();
            connect({saved[i]});
        } else {
            sceneDelegate->sceneOpenURLContexts(*scene, {ui::OpenURLContext{saved[i]}});
        }
        ASSERT_TRUE(testkit::drainUntil([&] {
            testkit::advanceAndDrainSeconds(clock, 0.05);
            return sceneDelegate->pendingImports() == 0;
        }));
        settle();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), localized("alert.error.failed_import.title"));
        // Named: a file of several handed over.
        EXPECT_EQ(alerts[0]->message(),
                  saved[i].filename().string() + ": " +
                      formatted(formatted(localized("alert.error.failed_import.project_later_version"), c.version), "1"));
        EXPECT_TRUE(library().projects.value().sortedProjects.empty()) << "nothing came in";
        EXPECT_EQ(library().corruptedProjects.value(), (std::unordered_set<GUID>{ids[0], ids[1]}));
    }
    quit();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(testkit::fileBytes(ProjectPaths::projectFolderPath(ids[i]) / "data"), written[i]);
}

}  // namespace pemlark::apptest
