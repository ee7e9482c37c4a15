// The quick guide and the help menu in the flickmoth executable under a virtual X server: a fresh
// home shows the editor guide once (Next, Next, Done), its first arrow at the mock's tools and on
// every page its overview and title drawn above the demonstration, a relaunch shows
// none; the start screen's
// help menu shows the licences page and hands the handbook to xdg-open (a fake one on PATH that
// records its argument).
#include "tests/app/AppSessionSupport.hpp"

#include "engine/foundation/Localization.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pemlark::apptest {
namespace {

TEST_F(AppProcessOnDisplay, TheEditorGuideShowsOnceAndTheHelpMenuOpensTheLicencesAndTheHandbook) {
    engine.reset();
    const GUID demo = ProjectPaths::demoProjectId;
    const testing::TempDirectory bin;
    const std::filesystem::path record = bin.path() / "opened.txt";
    const auto opener = bin.write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + record.string() + "\n");
    ::chmod(opener.c_str(), 0755);
    const char* path = std::getenv("PATH");
    const std::string searched = bin.path().string() + ":" + (path ? path : "");
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = nullptr;
    env["PATH"] = searched.c_str();
    {
        std::filesystem::remove(uiMap);
        AppProcess app({}, env);
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        ASSERT_TRUE(openFromStartScreen(session, "library/item/" + demo.text()));
        ASSERT_TRUE(session.waitForView("onboarding.demonstration")) << "the editor guide on the first visit";
        ASSERT_TRUE(session.waitForSettledMap());
        // The page's words show: the overview and the title lie inside the sheet, above the
        // demonstration, with ink in them. The editor guide's pages keep
        // their description empty; the pages say what the arrow points at by their titles.
        const auto expectTextShown = [&](const std::string& shot) {
            SCOPED_TRACE(shot);
            const auto views = session.views();
            ASSERT_TRUE(views.contains("onboarding") && views.contains("onboarding.demonstration"));
            const auto& sheet = views.at("onboarding");
            const auto& shown = views.at("onboarding.demonstration");
            for (const char* id : {"onboarding.overview", "onboarding.title"}) {
                SCOPED_TRACE(id);
                ASSERT_TRUE(views.contains(id));
                const auto& text = views.at(id);
                EXPECT_GE(text[0], sheet[0]);
                EXPECT_GE(text[1], sheet[1]);
                EXPECT_LE(text[1] + text[3], shown[1]) << "above the demonstration";
                // Light ink on the dark sheet: the words are drawn.
                const std::vector<bool> dark = darkPixels(screenDir() / (shot + ".png"), text);
                EXPECT_GT(std::count(dark.begin(), dark.end(), false), 20) << "the words are drawn";
            }
        };
        screenshot("onboarding-session-1-tools");
        expectTextShown("onboarding-session-1-tools");
        {
            // The first page's arrow left of the mock editor, at its middle, pointing at its tools;
            // the title above the mock.
            const auto views = session.views();
            ASSERT_TRUE(views.contains("onboarding.arrow") && views.contains("onboarding.title"));
            const auto& demo = views.at("onboarding.demonstration");
            const auto& arrow = views.at("onboarding.arrow");
            EXPECT_LE(arrow[0] + arrow[2], demo[0]) << "left of the demonstration";
            EXPECT_NEAR(double(arrow[1] + arrow[3] / 2), double(demo[1] + demo[3] / 2), 3) << "at its middle";
            const auto& title = views.at("onboarding.title");
            EXPECT_LE(title[1] + title[3], demo[1]) << "the title above the demonstration";
        }
        for (int page = 1; page <= 2; ++page) {
            ASSERT_TRUE(session.clickView("onboarding.next"));
            ASSERT_TRUE(session.waitUntil([&] {
                const auto views = session.views();
                return views.contains("onboarding.editor.play") == (page == 1) &&
                       views.contains("onboarding.editor.actions") == (page == 2);
            })) << "page " << page;
            ASSERT_TRUE(session.waitForSettledMap());
            const std::string shot = "onboarding-session-" + std::to_string(page + 1) + (page == 1 ? "-timeline" : "-actions");
            screenshot(shot);
            expectTextShown(shot);
        }
        ASSERT_TRUE(session.clickView("onboarding.next")) << "Done";
        ASSERT_TRUE(session.waitForViewToGo("onboarding.demonstration"));
        ASSERT_TRUE(session.waitForView("editor/tool/brush"));
        screenshot("onboarding-session-4-closed");
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }
    {
        std::filesystem::remove(uiMap);
        AppProcess app({}, env);
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        ASSERT_TRUE(openFromStartScreen(session, "library/item/" + demo.text()));
        ASSERT_TRUE(session.waitForView("editor/tool/brush"));
        ASSERT_TRUE(session.waitForSettledMap());
        EXPECT_FALSE(session.views().contains("onboarding.demonstration")) << "no guide on the next visit";
        const auto projects = session.waitForView("editor/projects");
        ASSERT_TRUE(projects);
        ASSERT_TRUE(session.clickCentre(*projects));
        ASSERT_TRUE(clickUntilShown(session, "library/toolbar/help", "help.menu"));
        screenshot("onboarding-session-5-help-menu");
        ASSERT_TRUE(clickUntilShown(session, "actions." + localized("help.licenses"), "policy.licenses"))
            << "the shipped licences page";
        screenshot("onboarding-session-6-licences");
        ASSERT_TRUE(session.clickView("policy.done"));
        ASSERT_TRUE(session.waitForViewToGo("policy.licenses"));
        ASSERT_TRUE(clickUntilShown(session, "library/toolbar/help", "help.menu"));
        ASSERT_TRUE(session.clickView("actions." + localized("help.handbook")));
        ASSERT_TRUE(session.waitUntil([&] { return std::filesystem::exists(record); })) << "xdg-open ran";
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "https://flickmoth.vantorel.com/handbook\n");
}

}  // namespace
}  // namespace pemlark::apptest
