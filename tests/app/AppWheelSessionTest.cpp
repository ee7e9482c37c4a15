// Ctrl and the wheel, a notch at a time, sent by xdotool to the flickmoth executable: one notch
// over the timeline's rows narrows its frames by one step of 1.1, a second notch once the first
// one's gesture has ended by one more, and one notch over the canvas shrinks the page by the same
// step; the saved project keeps the frame width of the two notches. Over a turned straight ruler,
// whose two-finger touches turn and move it and never zoom, a notch leaves the page and the ruler
// as they were, and one beside the ruler zooms. Each notch waits for the program at rest, which
// it is only once the wheel's gesture has ended on its own clock.
#include "engine/model/project/GuidesAndRulerState.hpp"
#include "tests/app/AppStrokeSessionSupport.hpp"

#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"

#include <cmath>
#include <string>

namespace pemlark::apptest {
namespace {

// One notch of the wheel towards the user: Ctrl with it zooms out.
constexpr int WHEEL_DOWN = 5;
// The frame width the timeline starts at, points.
constexpr double FRAME_WIDTH = 80;
constexpr double ZOOM_STEP = 1.1;

class AppWheelSession : public AppStrokeSession {
protected:
    // A 640 x 480 project whose layer "walk", selected, holds drawings 1-4 and 9-240; its id.
    GUID makeTimelineProject() {
        if (!engine) engine = Engine::make();
        const std::shared_ptr<Project> project = newProject("Wheel", {640, 480});
        const AnimationClipHandle scene = project->scenes().front();
        const auto clip = clips().get(scene, project->id(), nullptr);
        EXPECT_TRUE(clip);
        if (!clip) return project->id();
        const auto walk = addTimelineLayer(*clip, GUID("wheel.walk"), "walk");
        for (const auto& [id, start, end] : {std::tuple{"wheel.walk.1", 1, 4}, std::tuple{"wheel.walk.9", 9, 240}})
            addDrawingTo(*clip, *walk, std::make_shared<AnimationDrawing>(GUID(id), walk->id(), start, end), {});
        project->mutableEditState().selectedClip = scene.id;
        project->mutableEditState().selectedAnimationLayer = walk->id();
        project->mutableEditState().magneticTimeline = false;
        EXPECT_TRUE(clips().saveAllChanges(project->id()));
        EXPECT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
        sceneId = scene.id;
        const GUID id = project->id();
        engine.reset();
        return id;
    }
    // Window pixels from the left edge of the first drawing to that of the second: eight frames.
    std::optional<long> span() const {
        const auto views = session.views();
        const auto first = views.find("timeline.cell.wheel.walk.1"), second = views.find("timeline.cell.wheel.walk.9");
        if (first == views.end() || second == views.end()) return std::nullopt;
        return second->second[0] - first->second[0];
    }
    // One Ctrl+wheel notch at the point, then the program at rest with the wheel's gesture ended;
    // false when the span did not change.
    bool notchOverTheRows(graphics::Point at) const {
        const auto before = span();
        return before && controlWheelInWindow(session, at, WHEEL_DOWN, 1) &&
               session.waitUntil([&] { return span() && span() != before; }) && session.waitForProgramAtRest();
    }

    // One Ctrl+wheel notch at the point, then the page once its width changed; none when it did not.
    std::optional<Frame> pageZoomedByANotch(const Frame& page, graphics::Point at) const {
        if (!controlWheelInWindow(session, at, WHEEL_DOWN, 1)) return std::nullopt;
        std::optional<Frame> zoomed;
        const bool changed = session.waitUntil([&] {
            zoomed = settledPaper();
            return zoomed && (*zoomed)[2] != page[2];
        });
        return changed ? zoomed : std::nullopt;
    }
    // A 640 x 480 project whose straight ruler, 120 wide, lies through the page's middle along
    // (0.8, 0.6); its id.
    GUID makeRulerProject() {
        if (!engine) engine = Engine::make();
        const std::shared_ptr<Project> project = newProject("Ruler", {640, 480});
        GuidesAndRulerState guides(Float2{640, 480});
        guides.rulerEnabled = true;
        guides.rulerType = RulerType::line;
        guides.rulerOrigin = {320, 240};
        guides.rulerLineWidth = 120;
        guides.rulerRotation = RULER_ROTATION;
        project->setDrawingGuidesState(guides);
        EXPECT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
        const GUID id = project->id();
        engine.reset();
        return id;
    }

    static constexpr float RULER_ROTATION = 0.6435011f;  // the angle of (0.8, 0.6)
    GUID sceneId;
};

TEST_F(AppWheelSession, OneCtrlWheelNotchZoomsTheTimelineAgainAfterItsGestureEndedAndTheCanvasByTheSameStep) {
    if (test::runShell("command -v python3") != 0) PEMLARK_MISSING() << "needs python3";
    const GUID projectId = makeTimelineProject();
    const auto app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + projectId.text()));
    ASSERT_TRUE(session.waitForView("timeline.cell.wheel.walk.9")) << "the panel shows the rows";
    ASSERT_TRUE(session.waitForSettledMap());
    const auto cell = session.waitForView("timeline.cell.wheel.walk.1");
    const auto start = span();
    ASSERT_TRUE(cell && start && *start > 8 * 10);
    // Over the rows, between the two drawings.
    const graphics::Point overRows{double((*cell)[0]) + 6.0 * double(*start) / 8, WindowSession::centreOf(*cell).y};

    ASSERT_TRUE(notchOverTheRows(overRows)) << "one notch zooms the timeline";
    const auto once = span();
    ASSERT_TRUE(once);
    EXPECT_NEAR(double(*once) / double(*start), 1 / ZOOM_STEP, 0.005) << "by one step";
    screenshot("wheel-1-one-notch");
    ASSERT_TRUE(notchOverTheRows(overRows)) << "a notch after the gesture ended zooms again";
    const auto twice = span();
    ASSERT_TRUE(twice);
    EXPECT_NEAR(double(*twice) / double(*start), 1 / (ZOOM_STEP * ZOOM_STEP), 0.005) << "by one more step";
    screenshot("wheel-2-second-notch");

    // Over the canvas, about the page's middle.
    const auto page = settledPaper();
    ASSERT_TRUE(page);
    const auto zoomed = pageZoomedByANotch(*page, on(*page, 0.5, 0.5));
    ASSERT_TRUE(zoomed) << "one notch zooms the canvas";
    EXPECT_NEAR(double((*zoomed)[2]) / double((*page)[2]), 1 / ZOOM_STEP, 0.01) << "by the same step";
    screenshot("wheel-3-canvas");
    ASSERT_TRUE(session.waitForProgramAtRest());
    ASSERT_NO_FATAL_FAILURE(saveAndQuitByKeys(session, *app));

    // The scene's frame width as the program saved it, read by another program.
    const std::string script =
        "import json, sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "state = json.loads(db.execute(\"SELECT value FROM meta_d WHERE key = 'eS'\").fetchone()[0])\n"
        "pcs = state['pCS']\n"
        "print(repr(pcs[pcs.index(sys.argv[2]) + 1]['sFW']))\n";
    const std::string saved = shellOutput("python3 -c " + test::shellQuoted(script) + " " +
                                          test::shellQuoted((ProjectPaths::projectFolderPath(projectId) / "data").string()) +
                                          " " + test::shellQuoted(sceneId.text()));
    ASSERT_FALSE(saved.empty());
    EXPECT_NEAR(std::stod(saved), FRAME_WIDTH / (ZOOM_STEP * ZOOM_STEP), 1e-3) << saved;
}

TEST_F(AppWheelSession, ACtrlWheelNotchOverTheStraightRulerLeavesThePageAndTheRulerAndBesideItZooms) {
    const GUID projectId = makeRulerProject();
    const auto app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + projectId.text()));
    ASSERT_TRUE(session.waitForView("editor/guides")) << "the ruler is on";
    ASSERT_TRUE(session.waitForSettledMap());
    const auto page = settledPaper();
    ASSERT_TRUE(page);
    screenshot("wheel-ruler-1-open");

    // On the ruler's middle line; the gesture ends on the program's clock before it is at rest.
    ASSERT_TRUE(controlWheelInWindow(session, on(*page, 0.5, 0.5), WHEEL_DOWN, 1));
    ASSERT_TRUE(session.waitForProgramAtRest());
    const auto still = settledPaper();
    ASSERT_TRUE(still);
    EXPECT_EQ(*still, *page) << "the page neither zooms nor moves";
    screenshot("wheel-ruler-2-on-the-ruler");

    // Near the page's top, some 150 points across from the ruler's line.
    const auto zoomed = pageZoomedByANotch(*page, on(*page, 0.5, 0.1));
    ASSERT_TRUE(zoomed) << "beside the ruler the notch zooms";
    EXPECT_NEAR(double((*zoomed)[2]) / double((*page)[2]), 1 / ZOOM_STEP, 0.01) << "by one step";
    screenshot("wheel-ruler-3-beside");
    ASSERT_TRUE(session.waitForProgramAtRest());
    ASSERT_NO_FATAL_FAILURE(saveAndQuitByKeys(session, *app));

    readLibraryAgain();
    const std::shared_ptr<Project> stored = library().getProject(projectId);
    ASSERT_TRUE(stored && stored->drawingGuidesState()) << "the ruler is saved";
    const GuidesAndRulerState& guides = *stored->drawingGuidesState();
    EXPECT_TRUE(guides.rulerEnabled);
    EXPECT_FLOAT_EQ(guides.rulerRotation, RULER_ROTATION) << "the ruler keeps its angle";
    EXPECT_NEAR(guides.rulerOrigin.x, 320, 1e-3);
    EXPECT_NEAR(guides.rulerOrigin.y, 240, 1e-3);
}

}  // namespace
}  // namespace pemlark::apptest
