// Sessions of the gestures on list cells in the real window: a project card held on the start
// screen and a clip held in the editor's library enter selection mode with that entry checked, and
// held again and moved they drag the entry into a folder; a palette clicked on the colour panel's
// palettes page becomes the current one. The holds last until the program shows what they do: the
// long press needs a press held in real time, never a fixed sleep.
#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "platform/json/Json.hpp"
#include "tests/app/AppSessionSupport.hpp"
#include "tests/testkit/Files.hpp"

namespace pemlark::apptest {
namespace {

class AppCellGestureSession : public AppProcessOnDisplay {
protected:
    static constexpr std::string_view ENTRY = "library/item/";
    // Waits for the view and clicks where it rests once its panel or menu has come in.
    bool click(const std::string& id) const {
        if (!session.waitForView(id) || !session.waitForSettledMap()) return false;
        const auto frame = session.waitForView(id);
        return frame && session.clickCentre(*frame);
    }
    // The library's entries listed now, but for those named.
    std::vector<std::string> entriesBut(const std::vector<std::string>& known) const {
        std::vector<std::string> found;
        for (const auto& [id, frame] : session.views())
            if (id.starts_with(ENTRY) && std::find(known.begin(), known.end(), id) == known.end())
                found.push_back(id);
        return found;
    }
    // A new folder of the library shown, its name left as offered; its cell's identifier.
    std::optional<std::string> addFolder(const std::vector<std::string>& known) const {
        if (!click("library/toolbar/general/add_folder") || !session.waitForSettledMap() || !session.pressKeys("Return"))
            return std::nullopt;
        std::optional<std::string> folder;
        session.waitUntil([&] {
            const std::vector<std::string> found = entriesBut(known);
            if (found.size() == 1) folder = found.front();
            return folder.has_value();
        });
        return folder;
    }
    // The library shows selection mode with the entry checked.
    bool selected(const std::string& entry) const {
        const auto views = session.views();
        return views.contains("library/selection") && views.contains("library/checked/" + entry.substr(ENTRY.size()));
    }
    // Holds the entry until the program shows it selected, then lets go where it was held; or,
    // with a place to go, moves there in steps and lets go: a drag the lift began.
    void holdEntry(const std::string& entry, std::optional<graphics::Point> to = std::nullopt) const {
        ASSERT_TRUE(session.waitForSettledMap());
        const auto frame = session.waitForView(entry);
        ASSERT_TRUE(frame) << entry;
        const graphics::Point from = WindowSession::centreOf(*frame);
        const bool held = session.hold(from, [&] { return selected(entry); });
        if (held && to) {
            EXPECT_TRUE(session.run("xdotool" + WindowSession::stepMoves(from, *to, 12, 0.03) + " sleep 0.2", false));
        }
        ASSERT_TRUE(session.release());
        ASSERT_TRUE(held) << "the held press selects " << entry;
    }
    // The round on a library that lists the entry and others: held in place, the entry stays
    // selected after the release; held and moved onto a folder, it is dragged in, and the drop
    // leaves selection mode.
    void holdSelectsAndHoldThenMoveDrags(const std::string& entry, const std::vector<std::string>& others,
                                         const std::string& shots) {
        ASSERT_NO_FATAL_FAILURE(holdEntry(entry));
        ASSERT_TRUE(session.waitForSettledMap());
        EXPECT_TRUE(selected(entry)) << "still selected after the release";
        screenshot(shots + "-1-held");
        ASSERT_TRUE(click("library/toolbar/library.select"));
        ASSERT_TRUE(session.waitForViewToGo("library/selection")) << "done selecting";

        std::vector<std::string> known = others;
        known.push_back(entry);
        const std::optional<std::string> folder = addFolder(known);
        ASSERT_TRUE(folder) << "the new folder is listed";
        ASSERT_TRUE(session.waitForSettledMap());
        const auto onto = session.waitForView(*folder);
        ASSERT_TRUE(onto);
        ASSERT_NO_FATAL_FAILURE(holdEntry(entry, WindowSession::centreOf(*onto)));
        EXPECT_TRUE(session.waitForViewToGo(entry)) << "dropped into the folder";
        ASSERT_TRUE(session.waitForSettledMap());
        EXPECT_FALSE(session.views().contains("library/selection")) << "the drag left selection mode";
        ASSERT_TRUE(click(*folder));
        EXPECT_TRUE(session.waitForView("library/back")) << "the folder opened";
        EXPECT_TRUE(session.waitForView(entry)) << "with the entry inside";
        screenshot(shots + "-2-dragged-in");
    }
};

TEST_F(AppCellGestureSession, AHeldProjectCardSelectsAndHeldThenMovedDragsIntoAFolder) {
    const GUID id = newProject("Held")->id();
    engine.reset();
    std::filesystem::remove(uiMap);
    AppProcess app({}, environment());
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    const std::string entry = std::string(ENTRY) + id.text();
    const std::string demo = std::string(ENTRY) + ProjectPaths::demoProjectId.text();
    ASSERT_TRUE(session.waitForView(entry));
    ASSERT_TRUE(session.waitForView(demo));
    ASSERT_NO_FATAL_FAILURE(holdSelectsAndHoldThenMoveDrags(entry, {demo}, "held-project"));
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app.wait(), 0) << app.standardError();
    readLibraryAgain();
    const auto parents = library().folders.value().parentFolders;
    EXPECT_TRUE(parents.contains(id)) << "a fresh engine finds the project in the folder";
    EXPECT_EQ(projectNamesReadAgain(), (std::vector<std::string>{"Demo", "Held"})) << "nothing was opened or copied";
}

TEST_F(AppCellGestureSession, AHeldClipInTheEditorsLibrarySelectsAndHeldThenMovedDragsIntoAFolder) {
    engine.reset();
    const auto app = launchInto(ProjectPaths::demoProjectId);
    ASSERT_TRUE(app);
    ASSERT_TRUE(click("editor/library"));
    ASSERT_TRUE(click("library/toolbar/general/add.clip"));
    ASSERT_TRUE(click("actions.Create Clip"));
    ASSERT_TRUE(click("project_config/create"));
    ASSERT_TRUE(session.waitForView("breadcrumbs.previous")) << "the new clip is open";
    ASSERT_TRUE(click("breadcrumbs.previous"));
    ASSERT_TRUE(session.waitForViewToGo("breadcrumbs.previous")) << "back in the scene";
    ASSERT_TRUE(click("editor/library"));
    ASSERT_TRUE(session.waitForView(ENTRY)) << "the library lists the clip";
    const std::vector<std::string> clips = entriesBut({});
    ASSERT_EQ(clips.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(holdSelectsAndHoldThenMoveDrags(clips.front(), {}, "held-clip"));
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    const std::shared_ptr<ProjectResources> stored = storedResourcesReadAgain(ProjectPaths::demoProjectId);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->folders.parentFolders.contains(GUID(clips.front().substr(ENTRY.size()))))
        << "the saved project keeps the clip in the folder";
}

// Spring, the second palette of the bundle's library, clicked on its title: it becomes current,
// its menu no longer offers to make it so, and the library file says so after the quit.
TEST_F(AppCellGestureSession, APaletteClickedOnThePalettesPageBecomesCurrent) {
    engine.reset();
    const auto app = launchInto(ProjectPaths::demoProjectId);
    ASSERT_TRUE(app);
    ASSERT_TRUE(click("editor/colorButton"));
    ASSERT_TRUE(click("colorPicker/tab/palettes"));
    const std::string spring = "colorPicker/paletteLibrary/cell/1";
    ASSERT_TRUE(session.waitForView(spring));
    ASSERT_TRUE(session.waitForSettledMap());
    // The cell's own title and more button: the one of each whose frame lies inside the cell's.
    const auto inside = [&](const std::string& id) -> std::optional<WindowSession::Frame> {
        const auto cell = session.views().at(spring);
        for (const auto& [name, f] : ui::test::readUiMapInOrder(uiMap))
            if (name == id && f[0] >= cell[0] && f[1] >= cell[1] && f[0] + f[2] <= cell[0] + cell[2] &&
                f[1] + f[3] <= cell[1] + cell[3] && f[2] > 0)
                return f;
        return std::nullopt;
    };
    const auto title = inside("colorPicker/palette/title");
    ASSERT_TRUE(title);
    ASSERT_TRUE(session.click({double((*title)[0] + 20), double((*title)[1] + (*title)[3] / 2)}));
    ASSERT_TRUE(session.waitForSettledMap());
    const auto more = inside("colorPicker/palette/more");
    ASSERT_TRUE(more);
    ASSERT_TRUE(session.clickCentre(*more));
    ASSERT_TRUE(session.waitForView("actions.editor.rename")) << "Spring's menu";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("palette-clicked-current");
    EXPECT_FALSE(session.views().contains("actions.editor.set_as_current")) << "Spring is current already";
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForViewToGo("colorPicker/"));
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    const auto stored = json::parse(testkit::fileBytes(ColorPaletteManager::libraryFile()));
    ASSERT_TRUE(stored.ok());
    const json::Value* listed = stored->find("palettes");
    const json::Value* current = stored->find("currentPalette");
    ASSERT_TRUE(listed && listed->size() > 1 && current);
    EXPECT_EQ(listed->elements()[1].toString().valueOr(""), "pemlark.palette.spring") << "the second listed";
    EXPECT_EQ(current->toString().valueOr(""), "pemlark.palette.spring");
}

}  // namespace
}  // namespace pemlark::apptest
