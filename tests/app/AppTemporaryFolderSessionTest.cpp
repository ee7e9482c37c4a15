// The flickmoth executable with a TMPDIR it cannot use (missing, a plain file, read-only): the
// window comes, a stroke is saved and comes back in the next launch, and a later launch hands its
// file over whatever TMPDIR each one has. With no folder anywhere (TMPDIR, the runtime folder and
// the cache folder all unusable) the window comes and says that files of later launches cannot
// reach it; that alert drawn headless, light and dark, against its golden pictures. With TMPDIR
// and the runtime folder of paths too long for a socket's address, the hand-over still works.
#include "tests/app/AppSessionSupport.hpp"

#include "app/SceneDelegate.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/PrivateMounts.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <unistd.h>

namespace pemlark::apptest {
namespace {

class AppTemporaryFolderSession : public AppProcessOnDisplay {
protected:
    void SetUp() override {
        AppProcessOnDisplay::SetUp();
        // A runtime folder of a short path, as the system's are: a socket's path takes at most 107
        // bytes, which the test's own folders pass when a test runs again in private mounts.
        std::string pattern = "/tmp/fm-runtime-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        runtime = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        if (!runtime.empty()) std::filesystem::remove_all(runtime, ec);
        AppProcessOnDisplay::TearDown();
    }
    // The program's folder in the runtime folder.
    [[nodiscard]] std::filesystem::path runtimeFolderOfTheProgram() const {
        return runtime / ("flickmoth-" + std::to_string(::geteuid()));
    }
    [[nodiscard]] std::map<std::string, const char*> environment() const {
        auto env = AppProcessOnDisplay::environment();
        env["XDG_RUNTIME_DIR"] = runtime.c_str();
        return env;
    }

    std::filesystem::path runtime;
    // A new empty project, saved, listed on the start screen of the next launch.
    GUID makeSavedProject(const std::string& name) {
        if (!engine) engine = Engine::make();
        const std::shared_ptr<Project> project = newProject(name, {640, 480});
        EXPECT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
        return project->id();
    }
    // The program with the environment's changes (a null value unsets), once it has started.
    std::unique_ptr<AppProcess> start(const std::map<std::string, const char*>& changes, const std::vector<std::string>& files = {}) {
        std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
        auto env = environment();
        for (const auto& [name, value] : changes) env[name] = value;
        auto app = std::make_unique<AppProcess>(files, env);
        if (!app->waitForOutput("resource budget: ")) {
            ADD_FAILURE() << "the program did not start: " << app->standardError();
            return nullptr;
        }
        return app;
    }
    // The ink on the page in screenshots named name until enough holds (the stroke's render may
    // still be on its way), the last one seen otherwise.
    std::vector<bool> inkOnPage(const std::string& name, const std::array<long, 4>& page,
                                const std::function<bool(const std::vector<bool>&)>& enough) const {
        std::vector<bool> ink;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int n = 0;
        do {
            const std::string shot = name + (n++ ? "-" + std::to_string(n) : "");
            screenshot(shot);
            ink = darkPixels(screenDir() / (shot + ".png"), page);
        } while (!enough(ink) && std::chrono::steady_clock::now() < deadline);
        return ink;
    }
    // The white page of the open project on screen, as whole pixels.
    std::optional<std::array<long, 4>> page() const {
        const auto paper = settledDocumentOnScreen();
        if (!paper) return std::nullopt;
        return std::array<long, 4>{long((*paper)[0]), long((*paper)[1]), long((*paper)[2]), long((*paper)[3])};
    }
};

long inked(const std::vector<bool>& ink) { return std::count(ink.begin(), ink.end(), true); }

// TMPDIR missing, a plain file, or read-only: the run takes the runtime folder, its window comes,
// and a stroke saved there is on the page when the project opens in the next launch. Read-only is
// a folder bound read-only in a mount namespace of the test's own as root (whom mode bits do not
// stop), a folder of mode 0555 otherwise.
TEST_F(AppTemporaryFolderSession, WhateverTmpdirHoldsTheWindowComesAndAStrokeIsSavedAndReopens) {
    if (testkit::runsAsRoot() && !testkit::runsHereInPrivateMounts()) return;
    const std::filesystem::path root = test::engineTestRoot();
    const std::filesystem::path missing = root / "no-tmp", plainFile = root / "tmp-file", readOnly = root / "read-only-tmp";
    std::ofstream(plainFile) << "not a folder";
    std::filesystem::create_directory(readOnly);
    if (testkit::runsAsRoot()) {
        testkit::bindReadOnly(readOnly);
    } else {
        std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                                   std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    }
    const std::pair<const char*, std::filesystem::path> cases[] = {
        {"missing", missing}, {"plain-file", plainFile}, {"read-only", readOnly}};
    for (const auto& [name, tmp] : cases) {
        SCOPED_TRACE(name);
        const std::string prefix = std::string("temporary-folder-") + name + "-";
        const GUID project = makeSavedProject(std::string("Tmpdir ") + name);
        engine.reset();
        const std::map<std::string, const char*> changes{{"TMPDIR", tmp.c_str()}};

        std::unique_ptr<AppProcess> app = start(changes);
        ASSERT_TRUE(app);
        EXPECT_TRUE(app->temporaryFolder(runtimeFolderOfTheProgram())) << "its folder is in the runtime folder";
        ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
        const auto drawnPage = page();
        ASSERT_TRUE(drawnPage) << "the page on screen";
        const auto on = [&](double fx, double fy) {
            return graphics::Point{double((*drawnPage)[0]) + fx * double((*drawnPage)[2]),
                                   double((*drawnPage)[1]) + fy * double((*drawnPage)[3])};
        };
        // A zigzag in the upper left quarter, clear of the middle row and column the page is found by.
        const graphics::Point a = on(0.1, 0.1), b = on(0.22, 0.35), c = on(0.38, 0.1);
        ASSERT_TRUE(session.run(WindowSession::pressAt(a) + WindowSession::stepMoves(a, b, 12, 0.02) +
                                WindowSession::stepMoves(b, c, 12, 0.02) + " mouseup 1"));
        ASSERT_TRUE(session.waitForView("editor/delete")) << "the stroke's layer is selected";
        const std::vector<bool> drawn = inkOnPage(prefix + "1-drawn", *drawnPage, [](const auto& ink) { return inked(ink) >= 500; });
        ASSERT_GE(inked(drawn), 500) << "the stroke shows";
        EXPECT_FALSE(session.views().contains("ui/alert/card")) << "nothing to tell";
        saveAndQuitByKeys(session, *app);
        EXPECT_EQ(app->standardError().find("cannot reach this one"), std::string::npos) << app->standardError();

        app = start(changes);
        ASSERT_TRUE(app);
        ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text())) << "the project opens again";
        const auto backPage = page();
        ASSERT_EQ(backPage, drawnPage) << "the page shows where it showed when drawn";
        const auto kept = [&](const std::vector<bool>& ink) {
            long both = 0;
            for (size_t i = 0; i < ink.size() && i < drawn.size(); ++i) both += ink[i] && drawn[i];
            return both;
        };
        const std::vector<bool> back =
            inkOnPage(prefix + "2-back", *backPage, [&](const auto& ink) { return kept(ink) >= inked(drawn) * 9 / 10; });
        EXPECT_GE(kept(back), inked(drawn) * 9 / 10) << "of " << inked(drawn) << " ink pixels of the stroke";
        app->signal(SIGTERM);
        EXPECT_EQ(app->wait(), 0) << app->standardError();
    }
    if (testkit::runsAsRoot()) testkit::unmount(readOnly);
}

// A later launch hands its file to the first whatever TMPDIR each has: both unusable (each run
// then takes the runtime folder), the later one's usable but another (its own order would take
// that folder: the lock file's record leads it to the first), and with no record, as an earlier
// version holding the lock leaves none, by the order of the folders both take.
TEST_F(AppTemporaryFolderSession, ALaterLaunchHandsItsFileOverWhateverTmpdirEachOneHas) {
    const std::filesystem::path root = test::engineTestRoot();
    const std::filesystem::path missing = root / "no-tmp", plainFile = root / "tmp-file", other = root / "other-tmp";
    std::ofstream(plainFile) << "not a folder";
    std::filesystem::create_directory(other);
    const auto archiveOf = [&](const std::string& name) {
        const std::shared_ptr<Project> made = newProject(name);
        const std::filesystem::path archive = root / (name + ".fmproj");
        EXPECT_TRUE(Zip::zip(ProjectPaths::projectFolderPath(made->id()).parent_path(), archive, false, nullptr).ok());
        library().deleteProject(made->id());
        return archive;
    };
    const std::filesystem::path handed = archiveOf("Handed"), again = archiveOf("Again"), third = archiveOf("Unrecorded");
    engine.reset();

    std::unique_ptr<AppProcess> first = start({{"TMPDIR", missing.c_str()}});
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->temporaryFolder(runtimeFolderOfTheProgram())) << "the first listens in the runtime folder";
    struct Launch {
        const char* name;
        std::map<std::string, const char*> changes;
        const std::filesystem::path& file;
    };
    const std::filesystem::path lockFile = FileIO::documentsDir() / ".flickmoth.lock";
    const Launch launches[] = {
        {"TMPDIR a plain file", {{"TMPDIR", plainFile.c_str()}}, handed},
        {"another usable TMPDIR, no runtime folder", {{"TMPDIR", other.c_str()}, {"XDG_RUNTIME_DIR", nullptr}}, again},
        {"no record, TMPDIR a plain file", {{"TMPDIR", plainFile.c_str()}}, third},
    };
    for (const Launch& launch : launches) {
        SCOPED_TRACE(launch.name);
        if (launch.file == third) {
            std::filesystem::resize_file(lockFile, 0);
        }
        auto env = environment();
        for (const auto& [name, value] : launch.changes) env[name] = value;
        AppProcess later({"file://" + launch.file.string()}, env);
        EXPECT_EQ(later.wait(), 0) << later.standardError();
        EXPECT_EQ(later.standardOutput().find("resource budget"), std::string::npos) << "the later one did not start";
        ASSERT_TRUE(first->waitForOutput("Imported " + launch.file.string())) << first->standardOutput();
    }
    EXPECT_TRUE(std::filesystem::is_empty(other)) << "a launch that hands its file over makes no folder";
    first->signal(SIGTERM);
    EXPECT_EQ(first->wait(), 0) << first->standardError();
    EXPECT_EQ(projectNamesReadAgain(), (std::vector<std::string>{"Again", "Demo", "Handed", "Unrecorded"}));
}

// TMPDIR and the runtime folder of 200-byte paths, past the 107 bytes of a socket's address: the
// window comes with nothing to tell, the lock file records the socket's own path in the runtime
// folder, and a later launch hands its file over.
TEST_F(AppTemporaryFolderSession, WithTmpdirAndTheRuntimeFolderOfLongPathsALaterLaunchHandsItsFileOver) {
    const std::filesystem::path root = test::engineTestRoot();
    // A private folder in root whose path takes 200 bytes (more when root alone comes near).
    const auto longFolder = [&](const std::string& name) {
        const size_t used = root.string().size() + 1 + name.size();
        const std::filesystem::path folder = root / (name + std::string(used < 200 ? 200 - used : 1, 'x'));
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        return folder;
    };
    const std::filesystem::path tmp = longFolder("tmp-"), longRuntime = longFolder("runtime-");
    ASSERT_GE(tmp.string().size(), 200u);
    const std::shared_ptr<Project> made = newProject("Faraway");
    const std::filesystem::path archive = root / "Faraway.fmproj";
    ASSERT_TRUE(Zip::zip(ProjectPaths::projectFolderPath(made->id()).parent_path(), archive, false, nullptr).ok());
    library().deleteProject(made->id());
    engine.reset();
    const std::map<std::string, const char*> changes{{"TMPDIR", tmp.c_str()}, {"XDG_RUNTIME_DIR", longRuntime.c_str()}};

    std::unique_ptr<AppProcess> first = start(changes);
    ASSERT_TRUE(first);
    ASSERT_TRUE(session.waitForView("library/item/" + ProjectPaths::demoProjectId.text())) << "the start screen";
    ASSERT_TRUE(session.waitForSettledMap());
    EXPECT_FALSE(session.views().contains("ui/alert/card")) << "nothing to tell";
    EXPECT_TRUE(first->temporaryFolder(tmp / ("flickmoth-" + std::to_string(::geteuid())))) << "its folder in TMPDIR";
    const std::optional<std::filesystem::path> recorded =
        SingleInstance::recordedSocket(FileIO::documentsDir() / ".flickmoth.lock");
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->parent_path(), longRuntime / ("flickmoth-" + std::to_string(::geteuid())));
    EXPECT_TRUE(std::filesystem::is_socket(*recorded)) << *recorded;

    auto env = environment();
    for (const auto& [name, value] : changes) env[name] = value;
    AppProcess later({"file://" + archive.string()}, env);
    EXPECT_EQ(later.wait(), 0) << later.standardError();
    EXPECT_EQ(later.standardOutput().find("resource budget"), std::string::npos) << "the later one did not start";
    ASSERT_TRUE(first->waitForOutput("Imported " + archive.string())) << first->standardOutput();
    first->signal(SIGTERM);
    EXPECT_EQ(first->wait(), 0) << first->standardError();
    EXPECT_EQ(first->standardError().find("cannot reach this one"), std::string::npos) << first->standardError();
    EXPECT_FALSE(std::filesystem::exists(*recorded)) << "the socket goes as it quits";
    EXPECT_EQ(projectNamesReadAgain(), (std::vector<std::string>{"Demo", "Faraway"}));
}

// TMPDIR, the runtime folder and the cache folder all unusable: the window comes with an alert
// that files of later launches cannot reach it; a later launch says it could not hand its file
// over, and once the alert is answered the start screen is there.
TEST_F(AppTemporaryFolderSession, WithNoFolderAnywhereTheWindowSaysFilesOfLaterLaunchesCannotReachIt) {
    const std::filesystem::path root = test::engineTestRoot();
    const std::filesystem::path missing = root / "no-tmp", plainFile = root / "not-a-folder";
    const std::filesystem::path cache = plainFile / "cache";
    std::ofstream(plainFile) << "not a folder";
    const std::filesystem::path picture = root / "pic.png";
    writeWhitePicture(picture);
    engine.reset();
    const std::map<std::string, const char*> changes{
        {"TMPDIR", missing.c_str()}, {"XDG_RUNTIME_DIR", plainFile.c_str()}, {"XDG_CACHE_HOME", cache.c_str()}};

    std::unique_ptr<AppProcess> app = start(changes);
    ASSERT_TRUE(app);
    ASSERT_TRUE(session.waitForView("ui/alert/card")) << "the window says so";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("temporary-folder-none-1-told");
    EXPECT_TRUE(session.views().contains("ui/alert/button/0")) << "an OK to answer it";

    auto env = environment();
    for (const auto& [name, value] : changes) env[name] = value;
    AppProcess later({picture.string()}, env);
    EXPECT_EQ(later.wait(), 1);
    EXPECT_NE(later.standardError().find("No socket is recorded"), std::string::npos) << later.standardError();
    EXPECT_EQ(later.standardOutput().find("resource budget"), std::string::npos) << "the later one did not start";

    ASSERT_TRUE(session.clickView("ui/alert/button/0"));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));
    EXPECT_TRUE(session.waitForView("library/item/" + ProjectPaths::demoProjectId.text())) << "the start screen";
    screenshot("temporary-folder-none-2-answered");
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    EXPECT_NE(app->standardError().find("files opened by later launches cannot reach this one: Could not make the "
                                        "temporary folder " + (missing / "flickmoth-").string()),
              std::string::npos)
        << app->standardError();
    EXPECT_EQ(app->standardOutput().find(picture.string()), std::string::npos) << "the picture never reached it";
    EXPECT_FALSE(std::filesystem::exists(missing)) << "TMPDIR is not made";
}

// The alert over a screen, light and dark: with no temporary folder (the places tried named) and
// with no socket (its path named).
TEST(HandOverOffGolden, TheAlertSaysWhyFilesOfLaterLaunchesCannotReachTheWindow) {
    test::useProgramLook();
    const bool alerts = Alert::alertsEnabled;
    Alert::alertsEnabled = true;
    pemlark::testing::TempDirectory temp;
    const std::pair<const char*, HandOverOff> cases[] = {
        {"no-folder", {true, "/tmp/flickmoth-1000, /run/user/1000/flickmoth-1000, /home/ana/.cache/flickmoth-1000"}},
        {"no-socket", {false, "/run/user/1000/flickmoth-1000/instance-5f1c0d2e9a7b3c41.sock"}},
    };
    for (const Theme t : THEME_ALL_CASES)
        for (const auto& [name, off] : cases) {
            const std::string picture = std::string("hand-over-off-") + name + (t == Theme::dark ? "-dark" : "-light");
            SCOPED_TRACE(picture);
            setCurrentTheme(t);
            dispatch::ManualClock clock;
            auto window = std::make_shared<ui::Window>(graphics::Size{640, 400}, 1);
            auto screen = std::make_shared<ui::ViewController>();
            window->setRootViewController(screen);
            screen->view()->setFrame({{0, 0}, {640, 400}});
            screen->view()->setBackgroundColor(theme::colors().background_1);
            const std::shared_ptr<ui::AlertController> alert = tellHandOverOff(off, *screen);
            window->setOverrideUserInterfaceStyle(uiStyle(t));
            applyThemeForTraitCollection(*screen);
            for (int i = 0; i < 30; ++i) testkit::advanceAndDrainSeconds(clock, 1.0 / 60);
            ASSERT_EQ(screen->presentedViewController(), alert);
            ASSERT_EQ(alert->actions().size(), 1u) << "OK";
            test::expectWindowGolden(*window, test::pictureFolder(temp.path()), "app", picture);
            screen->dismiss(false);
            dispatch::drainMainQueue();
        }
    setCurrentTheme(Theme::dark);
    Alert::alertsEnabled = alerts;
}

}  // namespace
}  // namespace pemlark::apptest
