// Sessions on the start screen of the flickmoth executable: the demo opened and closed, backed
// up, its database truncated after a quit, restored from the backup at the next launch and
// opened; the demo with a scene of a later version opened on its placeholder and the damage
// alert; a project file of a later version refused at launch; a project created, opened, left,
// duplicated, renamed and its copy deleted; a project dragged into a folder and out; a picture
// opened with no project open. Screenshots go to $PEMLARK_APP_SCREEN_DIR when set.
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/Zip.hpp"
#include "tests/app/AppSessionSupport.hpp"
#include "tests/testkit/Files.hpp"

namespace pemlark::apptest {
namespace {

// `flickmoth pic.png` with no project open: the start screen says on screen where pictures go,
// and nothing joins the library.
TEST_F(AppProcessOnDisplay, APictureOpenedWithNoProjectOpenSaysItGoesIntoAProject) {
    engine.reset();
    const std::filesystem::path picture = test::engineTestRoot() / "pic.png";
    writeWhitePicture(picture);
    std::filesystem::remove(uiMap);
    AppProcess app({picture.string()}, environment());
    ASSERT_TRUE(app.waitForOutput("Not imported " + picture.string())) << app.standardOutput();
    ASSERT_TRUE(session.waitForView("ui/alert/card")) << "the start screen says why";
    EXPECT_TRUE(session.views().contains("library/title")) << "over the start screen";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("start-screen-picture-without-project");
    ASSERT_TRUE(session.clickView("ui/alert/button/0"));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
    readLibraryAgain();
    for (const auto& listed : library().projects.value().sortedProjects)
        EXPECT_EQ(listed->id(), ProjectPaths::demoProjectId) << "nothing but the demo in the library: " << listed->name();
}

TEST_F(AppProcessOnDisplay, TheDemoOpensClosesIsBackedUpAndComesBackFromItsBackupAfterItsDatabaseIsTruncated) {
    engine.reset();
    const GUID demo = ProjectPaths::demoProjectId;
    const std::string cell = "library/item/" + demo.text();
    const auto choose = [&](const char* menu, const std::string& action) {
        const auto title = session.waitForView(std::string("ui/menubar/") + menu);
        ASSERT_TRUE(title);
        ASSERT_TRUE(session.clickCentre(*title));
        const auto row = session.waitForView("ui/menu/" + action);
        ASSERT_TRUE(row) << action;
        ASSERT_TRUE(session.clickCentre(*row));
    };
    {
        std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
        AppProcess app({}, environment());
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        auto tile = session.waitForView(cell);
        ASSERT_TRUE(tile) << "the start screen lists the demo";
        screenshot("session-1-start");
        ASSERT_TRUE(session.clickCentre(*tile));
        ASSERT_TRUE(session.waitForView("editor/canvas")) << "the demo opened";
        screenshot("session-2-editor");
        choose("menu.file", "closeProjectFromMenu");
        ASSERT_TRUE(session.waitForViewToGo("editor/canvas"));
        tile = session.waitForView(cell);
        ASSERT_TRUE(tile) << "back on the start screen";

        ASSERT_TRUE(session.clickCentre(*tile));
        ASSERT_TRUE(session.waitForView("editor/canvas"));
        choose("menu.file", "backupProjectFromMenu");
        // The backup is written when its folder holds the packed project.
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        const auto backedUp = [&] {
            std::error_code ec;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(ProjectPaths::rootBackupDir(), ec))
                if (entry.path().extension() == ".fmproj") return true;
            return false;
        };
        while (!backedUp() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(backedUp());
        EXPECT_TRUE(session.waitForView("ui/alert/card", std::chrono::seconds(10))) << "the backup says it is done";
        screenshot("session-3-backed-up");
        ASSERT_TRUE(session.quitByKeys());
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }

    const std::filesystem::path data = ProjectPaths::projectFolderPath(demo) / "data";
    ASSERT_TRUE(std::filesystem::exists(data));
    std::filesystem::resize_file(data, std::filesystem::file_size(data) / 2);
    std::string check;
    const int status = test::runShell("sqlite3 " + test::shellQuoted(data.string()) + " 'PRAGMA integrity_check'", &check);
    EXPECT_TRUE(status != 0 || check != "ok\n") << "the truncated database is damaged";

    {
        std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
        AppProcess app({}, environment());
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        const auto tile = session.waitForView(cell);
        ASSERT_TRUE(tile) << "the damaged demo is listed";
        screenshot("session-4-damaged");
        ASSERT_TRUE(session.clickCentre(*tile));
        const auto restore = session.waitForView("ui/alert/button/0");
        ASSERT_TRUE(restore) << "the corruption menu";
        screenshot("session-5-corruption-menu");
        ASSERT_TRUE(session.clickCentre(*restore));
        ASSERT_TRUE(session.waitForView("editor/canvas")) << "the restored demo opened";
        screenshot("session-6-restored");
        ASSERT_TRUE(session.quitByKeys());
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }
    EXPECT_TRUE(librarytest::passesIntegrityCheck(data)) << "the restored package's database";
    engine = Engine::make();
    library().loadProjects();
    EXPECT_FALSE(library().isCorruptedProject(demo));
    ASSERT_TRUE(library().getProject(demo));
    EXPECT_EQ(library().getProject(demo)->name(), "Demo");
}

// The demo's scene saved by a later version: the real window opens the demo on its placeholder,
// over it the damaged-project alert naming the version; after OK the editor stays, and quitting
// leaves the scene's file as the later program wrote it.
TEST_F(AppProcessOnDisplay, ADemoWhoseSceneIsOfALaterVersionOpensOnItsPlaceholderWithTheAlert) {
    const GUID demo = ProjectPaths::demoProjectId;
    ProjectLibrary::copyDefaultProjectsToDisk();  // as the program's launch installs it
    library().loadProjects();
    const std::shared_ptr<Project> project = library().getProject(demo);
    ASSERT_TRUE(project && !project->scenes().empty()) << "the library holds the demo, with its scenes";
    const std::filesystem::path clipFile = ProjectPaths::pathForAnimation(project->scenes().front().id, demo);
    engine.reset();
    (void)librarytest::sqlite(
        clipFile, R"(UPDATE animationClip SET data = '{"v":1000000000000000000' || substr(data, instr(data, ',')) ;)");
    const std::string later = testkit::fileBytes(clipFile);
    ASSERT_NE(later.find(R"({"v":1000000000000000000,)"), std::string::npos);

    std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
    AppProcess app({}, environment());
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    const auto tile = session.waitForView("library/item/" + demo.text());
    ASSERT_TRUE(tile) << "the start screen lists the demo";
    ASSERT_TRUE(session.clickCentre(*tile));
    ASSERT_TRUE(session.waitForView("ui/alert/card", std::chrono::seconds(20))) << "the damaged-project alert";
    EXPECT_TRUE(session.views().contains("editor/canvas")) << "over the editor";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("session-later-version-alert");
    ASSERT_TRUE(session.clickView("ui/alert/button/0"));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));
    EXPECT_TRUE(session.views().contains("editor/canvas")) << "the editor stays, on the placeholder";
    screenshot("session-later-version-placeholder");
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app.wait(), 0) << app.standardError();
    EXPECT_EQ(testkit::fileBytes(clipFile), later) << "the scene's file as the later program wrote it";
}

// `flickmoth Later.fmproj`, the package of a project the library holds of a later version: the
// real window says on the start screen, which lists that project, that it is not imported; after
// OK nothing has changed, the database as the later program wrote it.
TEST_F(AppProcessOnDisplay, AProjectFileOfALaterVersionOpenedAtLaunchIsRefusedOverTheStartScreen) {
    const GUID demo = ProjectPaths::demoProjectId;
    ProjectLibrary::copyDefaultProjectsToDisk();  // as the program's launch installs it
    engine.reset();
    const std::filesystem::path package = ProjectPaths::projectFolderPath(demo);
    (void)librarytest::sqlite(package / "data", "UPDATE meta_i SET value = 2 WHERE key = 'v';");
    const std::string later = testkit::fileBytes(package / "data");
    const std::filesystem::path archive = test::engineTestRoot() / "Later.fmproj";
    ASSERT_TRUE(Zip::zip(package, archive, false, nullptr).ok());

    std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
    AppProcess app({archive.string()}, environment());
    ASSERT_TRUE(app.waitForOutput("Not imported " + archive.string())) << app.standardOutput();
    ASSERT_TRUE(session.waitForView("ui/alert/card")) << "the start screen says why";
    EXPECT_TRUE(session.views().contains("library/item/" + demo.text())) << "over the start screen, listing the project";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("start-screen-later-version-refused");
    ASSERT_TRUE(session.clickView("ui/alert/button/0"));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
    EXPECT_NE(app.standardError().find("Unsupported version: 2 > 1"), std::string::npos) << "the log keeps the reason";
    EXPECT_EQ(testkit::fileBytes(package / "data"), later);
    readLibraryAgain();
    EXPECT_TRUE(library().projects.value().sortedProjects.empty()) << "nothing came in";
}

// The library's actions by mouse and keyboard on the real window: a project created through the
// new-project screen opens in the editor and is left; it is duplicated, renamed by typing and the
// copy deleted after its confirmation; a fresh engine then lists the renamed project and the demo.
TEST_F(AppProcessOnDisplay, AProjectIsCreatedOpenedLeftDuplicatedRenamedAndItsCopyDeleted) {
    engine.reset();
    const std::string demo = "library/item/" + ProjectPaths::demoProjectId.text();
    const auto exact = [&](const std::string& id) -> std::optional<std::array<long, 4>> {
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto frames = session.views();
            if (const auto found = frames.find(id); found != frames.end()) return found->second;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    };
    const auto click = [&](const std::string& id) {
        ASSERT_TRUE(exact(id)) << id;
        ASSERT_TRUE(session.waitForSettledMap()) << id;  // a rename or a copy reorders the list
        const auto frame = exact(id);
        ASSERT_TRUE(frame) << id;
        ASSERT_TRUE(session.clickCentre(*frame)) << id;
    };
    // The listed projects other than the demo, once there are count of them.
    const auto others = [&](size_t count) {
        std::vector<std::string> ids;
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        while (std::chrono::steady_clock::now() < deadline) {
            ids.clear();
            for (const auto& [id, frame] : session.views())
                if (id.rfind("library/item/", 0) == 0 && id != demo) ids.push_back(id);
            if (ids.size() == count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ids;
    };
    {
        std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
        AppProcess app({}, environment());
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        ASSERT_TRUE(exact(demo));
        click("library/toolbar/general/add");
        ASSERT_TRUE(exact("project_config/create"));
        screenshot("library-session-1-new-project");
        click("project_config/create");
        ASSERT_TRUE(session.waitForView("editor/canvas")) << "the new project opened";
        session.pressKeys("ctrl+w");
        ASSERT_TRUE(session.waitForViewToGo("editor/canvas")) << "left for the start screen";
        const std::vector<std::string> made = others(1);
        ASSERT_EQ(made.size(), 1u);
        screenshot("library-session-2-created");

        // Duplicate.
        click("library/toolbar/library.select");
        click(made[0]);
        screenshot("library-session-3-selected");
        click("library/toolbar/editor.duplicate");
        const std::vector<std::string> two = others(2);
        ASSERT_EQ(two.size(), 2u) << "the copy is listed";
        const std::string copy = two[0] == made[0] ? two[1] : two[0];

        // Rename the first by typing.
        click("library/toolbar/library.select");
        click(made[0]);
        click("library/toolbar/editor.rename");
        ASSERT_TRUE(session.waitForSettledMap());
        ASSERT_TRUE(session.run("xdotool type --window \"$w\" --delay 30 Renamed && xdotool key --window \"$w\" Return", false));
        screenshot("library-session-4-renamed");

        // Delete the copy: the confirmation's first button deletes.
        click("library/toolbar/library.select");
        click(copy);
        click("library/toolbar/editor.delete");
        ASSERT_TRUE(exact("ui/alert/button/0"));
        screenshot("library-session-5-confirm-delete");
        click("ui/alert/button/0");
        ASSERT_TRUE(session.waitForViewToGo(copy)) << "the copy is gone";
        screenshot("library-session-6-deleted");
        session.quitByKeys();
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }
    EXPECT_EQ(projectNamesReadAgain(), (std::vector<std::string>{"Demo", "Renamed"}));
}

// The new project's size typed as a user types it: a comma is no number and the width stays, a
// negative width is one pixel, a spaced fraction is trimmed and rounded; the project is made
// at the size the fields showed.
TEST_F(AppProcessOnDisplay, ANewProjectsTypedSizeIsClampedRoundedAndTrimmed) {
    engine.reset();
    std::filesystem::remove(uiMap);
    AppProcess app({}, environment());
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(session.waitForView("library/item/" + ProjectPaths::demoProjectId.text()));
    ASSERT_TRUE(session.clickView("library/toolbar/general/add"));
    ASSERT_TRUE(session.waitForView("project_config/create"));
    ASSERT_TRUE(session.waitForSettledMap());
    const auto centre = [&](const char* id) -> std::optional<graphics::Point> {
        const auto frame = session.waitForView(id);
        if (!frame) return std::nullopt;
        return graphics::Point{double((*frame)[0] + (*frame)[2] / 2), double((*frame)[1] + (*frame)[3] * 2 / 3)};
    };
    const auto width = centre("project_config/width"), height = centre("project_config/height");
    ASSERT_TRUE(width && height);
    ASSERT_TRUE(typeAt(session, *width, "1,5"));
    ASSERT_TRUE(typeAt(session, *width, "-1"));
    ASSERT_TRUE(typeAt(session, *height, " 72.5 "));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("new-project-typed-size");
    ASSERT_TRUE(session.clickView("project_config/create"));
    ASSERT_TRUE(session.waitForView("editor/canvas")) << "the new project opened";
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app.wait(), 0) << app.standardError();
    readLibraryAgain();
    std::vector<Resolution> made;
    for (const auto& listed : library().projects.value().sortedProjects)
        if (listed->id() != ProjectPaths::demoProjectId) made.push_back(listed->resolution());
    EXPECT_EQ(made, (std::vector<Resolution>{{1, 73}}));
}

// Presses the first button at one point of the program's window, holds it, moves in steps to
// another, holds there, and releases: a long-press drag with a hover at its end.
bool holdAndDrag(const WindowSession& session, graphics::Point from, graphics::Point to, double hover,
                 std::optional<graphics::Point> dropAt = std::nullopt) {
    const std::string drop = dropAt ? " mousemove --window \"$w\" " + std::to_string(long(dropAt->x)) + " " +
                                          std::to_string(long(dropAt->y))
                                    : std::string(" mousemove_relative 0 3");
    return session.run(WindowSession::pressAt(from) + " sleep 0.8" + WindowSession::stepMoves(from, to, 16, 0.03) + " sleep " +
                       std::to_string(hover) + drop + " sleep 0.3 mouseup 1");
}

// A project dragged by the mouse onto a folder: the hover opens the folder and the drop lands
// inside; dragged again onto the title button, the hover leaves the folder and the drop lands at
// the top level. A fresh engine reads each placement back.
TEST_F(AppProcessOnDisplay, AProjectIsDraggedIntoAFolderByHoverAndOutByTheTitle) {
    const std::shared_ptr<Project> made = library().createProject(
        ProjectConfig{"Moved", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
        std::nullopt, true, services());
    const GUID id = made->id();
    engine.reset();
    const std::string cell = "library/item/" + id.text();
    const auto folderOf = [&]() -> std::optional<GUID> {
        auto fresh = Engine::make();
        fresh->projectManager()->library().loadProjects();
        const auto parents = fresh->projectManager()->library().folders.value().parentFolders;
        const auto found = parents.find(id);
        return found == parents.end() ? std::nullopt : std::optional(found->second);
    };
    std::optional<GUID> folder;
    {
        std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
        AppProcess app({}, environment());
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        ASSERT_TRUE(session.waitForView(cell));
        const auto add = session.waitForView("library/toolbar/general/add_folder");
        ASSERT_TRUE(add);
        ASSERT_TRUE(session.clickCentre(*add));
        ASSERT_TRUE(session.waitForSettledMap());
        ASSERT_TRUE(session.pressKeys("Return"));
        // The new folder's cell shows once the library has laid out again, later on a loaded machine.
        std::optional<std::string> folderCell;
        for (const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
             !folderCell && std::chrono::steady_clock::now() < deadline;) {
            for (const auto& [viewId, frame] : session.views())
                if (viewId.rfind("library/item/", 0) == 0 && viewId != cell &&
                    viewId != "library/item/" + ProjectPaths::demoProjectId.text())
                    folderCell = viewId;
            if (!folderCell) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(folderCell) << "the new folder is listed";
        folder = GUID(folderCell->substr(std::string("library/item/").size()));
        ASSERT_TRUE(session.waitForSettledMap());  // the cells are where the new folder's insertion leaves them
        const auto from = session.waitForView(cell);
        const auto onto = session.waitForView(*folderCell);
        ASSERT_TRUE(from && onto);
        ASSERT_TRUE(holdAndDrag(session, WindowSession::centreOf(*from), WindowSession::centreOf(*onto), 2.4));
        ASSERT_TRUE(session.waitForView("library/back")) << "the hover opened the folder";
        screenshot("library-drag-1-inside");
        ASSERT_TRUE(session.waitForView(cell)) << "the project is shown inside";

        // Out again: onto the title button, whose hover leaves the folder.
        const auto inside = session.waitForView(cell);
        const auto back = session.waitForView("library/back");
        ASSERT_TRUE(inside && back);
        // Released over the grid once the hover has left: the title itself takes no drop.
        const graphics::Point grid{WindowSession::centreOf(*inside).x + 300, WindowSession::centreOf(*inside).y + 250};
        ASSERT_TRUE(holdAndDrag(session, WindowSession::centreOf(*inside), WindowSession::centreOf(*back), 2.4, grid));
        ASSERT_TRUE(session.waitForViewToGo("library/back")) << "the title's hover left the folder";
        screenshot("library-drag-2-outside");
        session.quitByKeys();
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }
    EXPECT_EQ(folderOf(), std::nullopt) << "back at the top level";
}

}  // namespace
}  // namespace pemlark::apptest
