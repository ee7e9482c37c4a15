// The debug panel in the flickmoth executable under a virtual X server: opened in the demo's
// editor with FLICKMOTH_DEBUG_UI=1 and Ctrl+Alt+Shift+D, each tab clicked, "Print IDs" printing
// the demo's identifiers to standard output; without the flag the keys open nothing.
#include "tests/app/AppSessionSupport.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace pemlark::apptest {
namespace {

constexpr const char* DEBUG_TABS[] = {"General", "Memory",  "Content Gen", "History",    "Symbols", "Vector",
                                      "Bones",   "Canvas",  "Brush",       "Test Setup", "Recovery"};

// The inspector's control cells on screen, top to bottom (their ids are the controls' GUIDs).
std::vector<WindowSession::Frame> controlCells(const WindowSession& session) {
    std::vector<WindowSession::Frame> cells;
    for (const auto& [id, frame] : session.views()) {
        if (id.rfind("inspector.", 0) != 0) continue;
        const std::string rest = id.substr(10);
        if (rest.find('.') != std::string::npos || rest == "collection" || rest == "button" || rest == "tabSelector") continue;
        cells.push_back(frame);
    }
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
    return cells;
}

TEST_F(AppProcessOnDisplay, TheDebugPanelOpensWithTheKeysShowsEachTabAndPrintsTheIds) {
    engine.reset();
    const GUID demo = ProjectPaths::demoProjectId;
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    env["FLICKMOTH_DEBUG_UI"] = "1";
    std::filesystem::remove(uiMap);
    AppProcess app({}, env);
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + demo.text()));
    ASSERT_TRUE(session.waitForView("editor/tool/brush")) << "the editor";
    ASSERT_TRUE(session.pressKeys("ctrl+alt+shift+d"));
    const bool shown = session.waitForView("tabbedViewController.tab.General", std::chrono::seconds(10)).has_value();
    if (!shown) {
        screenshot("debug-session-0-keys");
        std::string ids;
        for (const auto& [id, frame] : session.views()) ids += id + "\n";
        ADD_FAILURE() << ids;
    }
    ASSERT_TRUE(shown) << "the panel";
    screenshot("debug-session-1-general");
    for (const char* tab : DEBUG_TABS) {
        SCOPED_TRACE(tab);
        ASSERT_TRUE(session.clickView(std::string("tabbedViewController.tab.") + tab));
        screenshot(std::string("debug-session-tab-") + tab);
    }
    ASSERT_TRUE(session.clickView("tabbedViewController.tab.General"));
    // "Print IDs": the eighth control of General, after "Run Command" and the six identifiers.
    std::vector<WindowSession::Frame> cells;
    ASSERT_TRUE(session.waitUntil([&] {
        cells = controlCells(session);
        return cells.size() >= 10;
    }));
    ASSERT_TRUE(session.clickCentre(cells[7]));
    ASSERT_TRUE(app.waitForOutput("effect : ")) << app.standardOutput();
    EXPECT_NE(app.standardOutput().find("project: " + demo.text() + "\n"), std::string::npos);
    EXPECT_NE(app.standardOutput().find("animation layer : "), std::string::npos);
    screenshot("debug-session-2-printed");
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

TEST_F(AppProcessOnDisplay, WithoutTheFlagTheKeysOpenNoPanel) {
    engine.reset();
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    env["FLICKMOTH_DEBUG_UI"] = nullptr;
    std::filesystem::remove(uiMap);
    AppProcess app({}, env);
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + ProjectPaths::demoProjectId.text()));
    ASSERT_TRUE(session.waitForView("editor/tool/brush"));
    ASSERT_TRUE(session.pressKeys("ctrl+alt+shift+d"));
    EXPECT_FALSE(session.waitForView("debug.inspector", std::chrono::seconds(3)));
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

}  // namespace
}  // namespace pemlark::apptest
