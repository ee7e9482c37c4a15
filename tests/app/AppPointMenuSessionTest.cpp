// A path point's menu left open while Ctrl+Z renumbers the points under it, in the window of the
// flickmoth executable: three points put with the path tool, a fourth put into the first segment,
// the menu opened on the point after it, then Ctrl+Z. The menu closes with the undo, and the
// project the program saves as it quits holds the three points where they were put.
#include "tests/app/AppStrokeSessionSupport.hpp"

#include <array>

namespace pemlark::apptest {
namespace {

class AppPointMenuSession : public AppStrokeSession {};

TEST_F(AppPointMenuSession, APointsMenuClosesWhenCtrlZTakesThePointBeforeItAway) {
    const GUID projectId = makeProject("Point menu");
    engine.reset();
    const auto app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + projectId.text()));
    const auto paper = settledPaper();
    ASSERT_TRUE(paper);
    ASSERT_TRUE(putPathPoints(*paper, {{150, 300}, {320, 150}, {490, 300}}));
    ASSERT_TRUE(clickApart(onPage(*paper, 235, 225)));  // on the first segment: a point put into it
    ASSERT_TRUE(clickApart(onPage(*paper, 320, 150)));  // the point after it selected
    ASSERT_TRUE(clickApart(onPage(*paper, 320, 150)));
    ASSERT_TRUE(session.waitForView("editor/path/actions")) << "the point's menu";
    screenshot("point-menu-1-open");

    ASSERT_TRUE(session.pressKeys("ctrl+z"));
    EXPECT_TRUE(session.waitForViewToGo("editor/path/actions")) << "the menu closed with the undo";
    screenshot("point-menu-2-undone");
    // Where the menu stayed open, its Delete is pressed: it took the last point.
    if (session.views().contains("editor/path/actions") && click("actions.editor.delete"))
        (void)session.waitForViewToGo("editor/path/actions");

    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    const std::vector<Path> paths = storedPaths(projectId);
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(paths[0].subpaths.size(), 1u);
    const auto& points = paths[0].subpaths[0].controlPoints;
    ASSERT_EQ(points.size(), 3u) << "the three points put, the inserted one undone";
    for (size_t k = 0; k < 3; ++k) {
        const Float2 put = std::array{Float2{150, 300}, Float2{320, 150}, Float2{490, 300}}[k];
        EXPECT_NEAR(points[k].position.x, put.x, 3) << k;
        EXPECT_NEAR(points[k].position.y, put.y, 3) << k;
    }
}

}  // namespace
}  // namespace pemlark::apptest
