// The program ended by Ctrl+Q or SIGTERM while a popover, a sheet or a screen that the menu bar,
// the keys or the toolbars open shows over the editor or over the projects screen: it ends at
// once, its engine and background workers gone before it returns (a screen kept alive past the
// scene's end keeps the engine, whose workers the end then waits for the whole of its budget
// before it says "background work was still running"). Help chosen from the menu bar opens on top
// of whatever shows, the brush editor among them. A sort chosen on the projects screen, or in the
// editor's library, is kept whatever way the program ends.
#include "tests/app/AppStrokeSessionSupport.hpp"

#include "engine/core/Preferences.hpp"

namespace pemlark::apptest {
namespace {

// What the end says when the workers did not leave within its budget.
constexpr std::string_view WORKERS_LEFT_RUNNING = "background work was still running";
// Below the ten seconds the end gives the workers, above what a checked build on a busy machine
// takes to end: a bound that makes a kept engine or a hang fail, not a measure.
constexpr auto PROMPTLY = std::chrono::seconds(8);

class AppQuitOverScreensSession : public AppStrokeSession {
protected:
    // What covers the screen: how it is opened, and a view that shows it is up.
    struct Cover {
        const char* name;
        std::function<bool(AppQuitOverScreensSession&)> open;
        const char* shows;
    };

    // Each cover in a launch of its own, over the demo's editor or the projects screen, and the
    // door: the program ends at once, its workers gone.
    void endOverEach(Door door, bool inEditor, const std::vector<Cover>& covers) {
        engine.reset();
        for (const Cover& cover : covers) {
            SCOPED_TRACE(std::string(cover.name) + ", " + doorName(door));
            const std::unique_ptr<AppProcess> app = inEditor ? launchInto(ProjectPaths::demoProjectId) : start();
            ASSERT_TRUE(app) << "the program started";
            ASSERT_TRUE(session.waitForSettledMap());
            ASSERT_TRUE(cover.open(*this)) << "opened";
            ASSERT_TRUE(session.waitForView(cover.shows)) << "it shows";
            ASSERT_TRUE(session.waitForSettledMap());
            screenshot(std::string("quit-over-") + (inEditor ? "editor-" : "projects-") + doorName(door) + "-" +
                       std::to_string(&cover - covers.data()));
            EXPECT_EQ(leave(*app, door, PROMPTLY), 0) << app->standardOutput() << app->standardError();
            EXPECT_EQ(app->standardError().find(WORKERS_LEFT_RUNNING), std::string::npos) << app->standardError();
            EXPECT_EQ(app->standardError().find("Fatal error"), std::string::npos) << app->standardError();
        }
    }

    // The menu bar's Help ▸ Help.
    bool helpFromTheMenuBar() { return click("ui/menubar/menu.help") && click("ui/menu/openHelpFromMenu"); }
    // The brush library from the brush's button pressed while the brush is chosen, and its Edit.
    bool brushEditor() {
        return session.pressKeys("b") && session.waitForSettledMap() && click("editor/tool/brush") &&
               click("brush_library/edit");
    }

    static std::vector<Cover> editorCovers() {
        return {
            {"Help from the menu bar", [](AppQuitOverScreensSession& t) { return t.helpFromTheMenuBar(); }, "help.menu"},
            {"Help from the actions popover",
             [](AppQuitOverScreensSession& t) { return t.click("editor/actions") && t.click("actions.help"); }, "help.menu"},
            {"the actions popover", [](AppQuitOverScreensSession& t) { return t.click("editor/actions"); }, "actions.export"},
            {"the library sheet", [](AppQuitOverScreensSession& t) { return t.click("editor/library"); }, "library/grid"},
            {"the colour picker", [](AppQuitOverScreensSession& t) { return t.click("editor/colorButton"); },
             "colorPicker/tab/values"},
            {"the brush library",
             [](AppQuitOverScreensSession& t) {
                 return t.session.pressKeys("b") && t.session.waitForSettledMap() && t.click("editor/tool/brush");
             },
             "brush_library/edit"},
            {"the brush editor", [](AppQuitOverScreensSession& t) { return t.brushEditor(); }, "brush_editor/done"},
            {"Help from the menu bar over the brush editor",
             [](AppQuitOverScreensSession& t) {
                 return t.brushEditor() && t.session.waitForView("brush_editor/done") && t.helpFromTheMenuBar();
             },
             "help.menu"},
            {"the settings by Ctrl+,", [](AppQuitOverScreensSession& t) { return t.session.pressKeys("ctrl+comma"); },
             "settings/inspector"},
            {"the export screen from File ▸ Export", [](AppQuitOverScreensSession& t) { return openExportScreen(t.session); },
             "export/export"},
            {"the scenes list", [](AppQuitOverScreensSession& t) { return t.click("timeline.clipName"); }, "scenes/list"},
            {"the frame rate popover", [](AppQuitOverScreensSession& t) { return t.click("timeline.fps"); },
             "timeline.fps.slider"},
            {"the timeline's add menu", [](AppQuitOverScreensSession& t) { return openTimelineAddMenu(t.session); },
             "timeline/addActionsPopover"},
            {"a menu of the bar", [](AppQuitOverScreensSession& t) { return t.click("ui/menubar/menu.edit"); }, "ui/menu/"},
        };
    }
    static std::vector<Cover> projectsCovers() {
        return {
            {"Help from the toolbar", [](AppQuitOverScreensSession& t) { return t.click("library/toolbar/help"); },
             "help.menu"},
            {"Help from the menu bar", [](AppQuitOverScreensSession& t) { return t.helpFromTheMenuBar(); }, "help.menu"},
            {"the sort menu", [](AppQuitOverScreensSession& t) { return t.click("library/toolbar/library.sort_by"); },
             "library/sort"},
            {"the new project sheet from the toolbar",
             [](AppQuitOverScreensSession& t) { return t.click("library/toolbar/general/add"); }, "project_config/create"},
            {"the new project sheet by Ctrl+N", [](AppQuitOverScreensSession& t) { return t.session.pressKeys("ctrl+n"); },
             "project_config/create"},
            {"a menu of the bar", [](AppQuitOverScreensSession& t) { return t.click("ui/menubar/menu.file"); }, "ui/menu/"},
        };
    }
};

TEST_F(AppQuitOverScreensSession, CtrlQOverEachScreenOfTheEditorEndsAtOnce) { endOverEach(Door::keys, true, editorCovers()); }
TEST_F(AppQuitOverScreensSession, SigtermOverEachScreenOfTheEditorEndsAtOnce) {
    endOverEach(Door::signal, true, editorCovers());
}
TEST_F(AppQuitOverScreensSession, CtrlQOrSigtermOverEachScreenOfTheProjectsScreenEndsAtOnce) {
    for (const Door door : {Door::keys, Door::signal}) endOverEach(door, false, projectsCovers());
}

// Help chosen from the menu bar while the brush editor is up shows over it, takes Escape, and is
// gone once closed: the brush editor's Done brings up nothing beneath it.
TEST_F(AppQuitOverScreensSession, HelpFromTheMenuBarOpensOverTheBrushEditor) {
    engine.reset();
    const std::unique_ptr<AppProcess> app = launchInto(ProjectPaths::demoProjectId);
    ASSERT_TRUE(app);
    ASSERT_TRUE(session.waitForSettledMap() && brushEditor());
    ASSERT_TRUE(session.waitForView("brush_editor/done") && session.waitForSettledMap());
    const auto before = readShot(shot("help-over-brush-editor-1-editor"));
    ASSERT_TRUE(before);
    ASSERT_TRUE(helpFromTheMenuBar());
    const auto menu = session.waitForView("help.menu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(session.waitForSettledMap());
    const auto after = readShot(shot("help-over-brush-editor-2-help"));
    ASSERT_TRUE(after);
    // The menu's card covers what the brush editor showed there.
    EXPECT_GT(changedPixels(*before, *after, *menu), (*menu)[2] * (*menu)[3] / 10) << "the menu shows over the brush editor";

    ASSERT_TRUE(session.pressKeys("Escape"));
    EXPECT_TRUE(session.waitForViewToGo("help.menu")) << "Escape closes the menu";
    EXPECT_TRUE(session.views().contains("brush_editor/done")) << "and leaves the brush editor";
    ASSERT_TRUE(click("brush_editor/done"));
    ASSERT_TRUE(session.waitForViewToGo("brush_editor/done") && session.waitForSettledMap());
    EXPECT_FALSE(session.views().contains("help.menu")) << "nothing waited beneath the brush editor";
    screenshot("help-over-brush-editor-3-done");
    EXPECT_EQ(leave(*app, Door::keys, PROMPTLY), 0) << app->standardError();
}

// Sort By ▸ Name on the projects screen (the grid reorders), or in the editor's library, then the
// program ended by each door: the preferences file holds the sort, and the next launch shows the
// projects by name with Name ticked in the menu.
TEST_F(AppQuitOverScreensSession, ASortChosenIsKeptWhateverWayTheProgramEnds) {
    const std::string nameRow = "actions.   \t" + localized("library.sort_by.name");
    const std::string nameTicked = "actions. \u2713 \t" + localized("library.sort_by.name");
    struct Row {
        const char* name;
        bool inEditor;
        Door door;
    };
    const Row rows[] = {
        {"on the projects screen, Ctrl+Q", false, Door::keys},
        {"on the projects screen, SIGTERM", false, Door::signal},
        {"on the projects screen, the close button", false, Door::closeButton},
        {"in the editor's library, SIGTERM", true, Door::signal},
    };
    // Beta was opened last: the last modified comes first, Alpha comes first by name.
    const GUID alpha = makeProject("Alpha");
    const GUID beta = makeProject("Beta");
    const std::shared_ptr<Project> opened = library().getProject(beta);
    ASSERT_TRUE(opened);
    opened->setLastOpenedDate(Date{Date::now().timeIntervalSince1970 + 60});
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*opened, services()));
    engine.reset();
    const auto alphaFirst = [&] {
        const auto views = session.views();
        const auto a = views.find("library/item/" + alpha.text()), b = views.find("library/item/" + beta.text());
        if (a == views.end() || b == views.end()) return std::optional<bool>();
        return std::optional<bool>(std::pair(a->second[1], a->second[0]) < std::pair(b->second[1], b->second[0]));
    };
    const auto storedSort = [] {
        std::optional<Preferences::LibrarySortOption> sort;
        Preferences::load(Preferences::fileURL(),
                          [&](std::unique_ptr<Preferences> stored) { sort = stored->librarySortOption(); });
        return sort;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string shots = "sort-kept-" + std::to_string(&row - rows);
        std::filesystem::remove(Preferences::fileURL());
        std::unique_ptr<AppProcess> app = start();
        ASSERT_TRUE(app);
        ASSERT_TRUE(session.waitForView("library/item/" + beta.text()) && session.waitForSettledMap());
        ASSERT_EQ(alphaFirst(), false) << "the last modified first";
        if (row.inEditor) {
            ASSERT_TRUE(openFromStartScreen(session, "library/item/" + alpha.text()));
            ASSERT_TRUE(click("editor/library") && session.waitForView("library/grid"));
        }
        ASSERT_TRUE(click("library/toolbar/library.sort_by") && click(nameRow));
        if (!row.inEditor) {
            EXPECT_TRUE(session.waitUntil([&] { return alphaFirst() == true; })) << "the grid reorders";
        }
        ASSERT_TRUE(click("library/toolbar/library.sort_by") && session.waitForView(nameTicked)) << "Name is ticked";
        screenshot(shots + "-1-sorted");
        EXPECT_EQ(leave(*app, row.door, PROMPTLY), 0) << app->standardError();
        EXPECT_EQ(storedSort(), Preferences::LibrarySortOption::nameAscending) << "the preferences hold the sort";

        app = start();
        ASSERT_TRUE(app);
        ASSERT_TRUE(session.waitForView("library/item/" + beta.text()) && session.waitForSettledMap());
        EXPECT_EQ(alphaFirst(), true) << "the projects show by name";
        ASSERT_TRUE(click("library/toolbar/library.sort_by"));
        EXPECT_TRUE(session.waitForView(nameTicked)) << "Name is ticked";
        screenshot(shots + "-2-again");
        EXPECT_EQ(leave(*app, Door::signal, PROMPTLY), 0) << app->standardError();
    }
}

}  // namespace
}  // namespace pemlark::apptest
