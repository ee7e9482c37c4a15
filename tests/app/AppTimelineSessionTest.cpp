// Sessions on the timeline of the flickmoth executable: its popovers over the editor, the panel's
// height dragged and reset, a drawing moved, retimed, zoomed and played, the rate set, a loop of
// drawings extended to the end, keyframe mode and its property rows deselected by a tap on the
// selected drawing, what its imports say, files handed over while alerts come and
// go, Import from Pictures, and its effects switch as the tools hide and show effects.
#include "tests/app/AppSessionSupport.hpp"
#include "tests/app/AppStrokeSessionSupport.hpp"

#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/effects/DropShadowEffect.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "platform/foundation/UserDirectories.hpp"
#include "tests/testkit/MediaFixtures.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <set>
#include <sys/stat.h>

#include <set>
#include <string>

namespace pemlark::apptest {
namespace {

// A popover of the timeline panel lies over the editor, not inside the panel under the window's
// menu bar, and Escape closes it.
TEST_F(AppProcessOnDisplay, ATimelinePopoverOpensOverTheEditorAndEscapeClosesIt) {
    engine.reset();
    const auto app = launchInto(ProjectPaths::demoProjectId);
    ASSERT_TRUE(app);
    // A stroke gives the top row a drawing of its own.
    const auto canvas = session.waitForView("editor/canvas");
    ASSERT_TRUE(canvas);
    const graphics::Point from{double((*canvas)[0] + (*canvas)[2] / 3), double((*canvas)[1] + (*canvas)[3] / 3)};
    ASSERT_TRUE(session.run(WindowSession::pressAt(from) + WindowSession::stepMoves(from, {from.x + 120, from.y + 40}, 6, 0.05) +
                                                " mouseup 1"));
    ASSERT_TRUE(openTimelineRows(session)) << "the timeline shows its rows";
    ASSERT_TRUE(session.waitForView("timeline.cell."));
    screenshot("timeline-popover-0-expanded");
    // The top row's drawing (the background's row lies below it), read again before each click:
    // the rows move while the panel slides up. A first click may only select the drawing; a
    // click on the selected drawing opens its actions.
    const auto topCell = [&] {
        std::optional<std::array<long, 4>> cell;
        for (const auto& [id, frame] : session.views())
            if (id.rfind("timeline.cell.", 0) == 0 && (!cell || frame[1] < (*cell)[1])) cell = frame;
        return cell;
    };
    std::optional<std::array<long, 4>> menu;
    for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
        ASSERT_TRUE(session.waitForSettledMap());
        const auto cell = topCell();
        ASSERT_TRUE(cell) << "the expanded timeline's first drawing";
        ASSERT_TRUE(session.clickCentre(*cell));
        menu = session.waitForView("timeline/frameActions", std::chrono::seconds(5));
    }
    ASSERT_TRUE(menu) << "the frame's actions";
    screenshot("timeline-popover-1-open");
    const auto panel = session.views().at("editor/timelinePanel");
    EXPECT_LT((*menu)[1], panel[1]) << "it rises out of the panel, above the playback toolbar";
    const auto play = session.views().at("timeline.play");
    const bool overPlay = (*menu)[0] < play[0] + play[2] && play[0] < (*menu)[0] + (*menu)[2] &&
                          (*menu)[1] < play[1] + play[3] && play[1] < (*menu)[1] + (*menu)[3];
    EXPECT_FALSE(overPlay) << "the play button stays in reach";
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForViewToGo("timeline/frameActions")) << "Escape closed it";
    screenshot("timeline-popover-2-closed");
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

// A press held on the playback toolbar's free space and dragged down lowers the panel; a click
// there then offers to reset the height, which brings the rows' own height back. The height of a
// second drag is saved with the project.
TEST_F(AppProcessOnDisplay, ADragOnThePlaybackToolbarSetsThePanelsHeightAndAClickOffersTheReset) {
    if (test::runShell("command -v sqlite3 && command -v python3") != 0) PEMLARK_MISSING() << "needs sqlite3 and python3";
    engine.reset();
    const auto app = launchInto(ProjectPaths::demoProjectId);
    ASSERT_TRUE(app);
    ASSERT_TRUE(openTimelineRows(session));
    ASSERT_TRUE(session.waitForSettledMap());
    const auto panel = session.views().at("editor/timelinePanel");
    // The free space between the loop and the jump-to-start buttons, kept as the panel moves.
    const auto grip = [&] {
        const auto frames = session.views();
        const auto& loop = frames.at("timeline.loop");
        const auto& toStart = frames.at("timeline.jumpToStart");
        return graphics::Point{double(loop[0] + loop[2] + toStart[0]) / 2, double(loop[1] + loop[3] / 2)};
    };
    const auto lowerByDrag = [&] {
        const graphics::Point from = grip();
        ASSERT_TRUE(holdAndDragInWindow(session, from, {from.x, from.y + 100}, 0.5));
        ASSERT_TRUE(session.waitForFrame("editor/timelinePanel", [&](const auto& f) { return f[3] < panel[3]; }))
            << "the panel follows the drag";
        ASSERT_TRUE(session.waitForSettledMap());
    };
    ASSERT_NO_FATAL_FAILURE(lowerByDrag());
    screenshot("timeline-height-1-dragged");
    const graphics::Point at = grip();
    ASSERT_TRUE(session.clickCentre({long(at.x) - 5, long(at.y) - 5, 10, 10}));
    ASSERT_TRUE(session.waitForView("timeline/resetHeight")) << "a click offers the reset";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("timeline-height-2-reset-offered");
    const auto reset = session.waitForView("actions." + localized("editor.reset_timeline_height"));
    ASSERT_TRUE(reset);
    ASSERT_TRUE(session.clickCentre(*reset));
    ASSERT_TRUE(session.waitForFrame("editor/timelinePanel", [&](const auto& f) { return f == panel; }))
        << "the rows' own height back";
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_NO_FATAL_FAILURE(lowerByDrag());
    ASSERT_NO_FATAL_FAILURE(saveAndQuitByKeys(session, *app));

    const std::string script =
        "import json, sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "state = json.loads(db.execute(\"SELECT value FROM meta_d WHERE key = 'eS'\").fetchone()[0])\n"
        "print([c.get('cTH') is not None and c['cTH'] < 200 for c in state['pCS'][1::2]])\n";
    EXPECT_EQ(shellOutput("python3 -c " + test::shellQuoted(script) + " " +
                          test::shellQuoted((ProjectPaths::projectFolderPath(ProjectPaths::demoProjectId) / "data").string())),
              "[True]\n")
        << "the dragged height is saved with the scene";
}

// The easing popover of a selected keyframe rises from the timeline's easing button out of the
// panel over the editor, and Escape closes it.
TEST_F(AppProcessOnDisplay, TheEasingPopoverRisesOutOfTheTimelineOverTheEditorAndEscapeClosesIt) {
    const std::shared_ptr<Project> project = projectWithAMovingGroup("Easing");
    ASSERT_TRUE(project);
    const AnimationClipHandle scene = project->scenes().front();
    project->mutableEditState().perClipState[scene.id].timelineMode = TimelineMode::keyframes;
    ASSERT_TRUE(clips().saveAllChanges(project->id()));
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    engine.reset();

    const std::unique_ptr<AppProcess> launched = launchInto(id);
    ASSERT_TRUE(launched) << "the program opened the project";
    AppProcess& app = *launched;
    ASSERT_TRUE(openTimelineRows(session));
    ASSERT_TRUE(session.waitForView("timeline.keyframe.Apos0")) << "the position row shows its keyframes";
    ASSERT_TRUE(session.waitForSettledMap());
    const auto keyframe = session.waitForView("timeline.keyframe.Apos0");
    ASSERT_TRUE(keyframe);
    ASSERT_TRUE(session.clickCentre(*keyframe));
    ASSERT_TRUE(session.waitForSettledMap());
    const auto easing = session.waitForView("timeline.easing");
    ASSERT_TRUE(easing);
    ASSERT_TRUE(session.clickCentre(*easing));
    const auto popover = session.waitForView("timeline/easingCurvePopover");
    screenshot("easing-popover-1-open");
    ASSERT_TRUE(popover) << "the easing popover";
    ASSERT_TRUE(session.waitForSettledMap());
    const auto frames = session.views();
    const auto& shown = frames.at("timeline/easingCurvePopover");
    const auto& panel = frames.at("editor/timelinePanel");
    EXPECT_LE(shown[1] + shown[3], (*easing)[1] + 1) << "it rises from the button";
    EXPECT_LT(shown[1], panel[1]) << "out of the timeline panel, over the editor";
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForViewToGo("timeline/easingCurvePopover")) << "Escape closed it";
    screenshot("easing-popover-2-closed");
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

TEST_F(AppProcessOnDisplay, TheTimelineMovesAndRetimesADrawingUndoesZoomsPlaysAndSetsTheRate) {
    if (test::runShell("command -v sqlite3 && command -v python3") != 0) PEMLARK_MISSING() << "needs sqlite3 and python3";
    const std::shared_ptr<Project> project = newProject("Timeline");
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    ASSERT_TRUE(clip);
    auto layer = std::make_shared<StandardAnimationLayer>(GUID("walk"));
    layer->name = "walk";
    clip->layers.add(layer);
    clip->data.animationLayerOrder.push_back(layer->id());
    clip->markLayerAsAdded(layer->id());
    for (const auto& [id, start, end] : {std::tuple{"walk.1", 1, 4}, std::tuple{"walk.9", 9, 240}}) {
        auto drawing = std::make_shared<AnimationDrawing>(GUID(id), layer->id(), start, end);
        clip->drawings.add(drawing);
        layer->drawings.push_back(drawing->id());
        clip->markDrawingAsAdded(drawing->id());
    }
    project->mutableEditState().selectedClip = scene.id;
    project->mutableEditState().selectedAnimationLayer = layer->id();
    project->mutableEditState().magneticTimeline = false;
    ASSERT_TRUE(clips().saveAllChanges(project->id()));
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    const GUID clipId = scene.id;
    engine.reset();

    std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
    AppProcess app({}, environment());
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + id.text()));
    ASSERT_TRUE(session.waitForView("timeline.collapse")) << "the panel opens with its rows on a screen this tall";
    const std::string cellId = "timeline.cell.walk.1";
    auto cell = session.waitForView(cellId);
    ASSERT_TRUE(cell) << "the expanded panel shows the drawing";
    // The panel has slid into place.
    ASSERT_TRUE(session.waitForSettledMap());
    cell = session.waitForView(cellId);
    const auto later = session.waitForView("timeline.cell.walk.9");
    ASSERT_TRUE(cell && later);
    const long frameWidth = ((*later)[0] - (*cell)[0]) / 8;  // eight frames apart
    ASSERT_GT(frameWidth, 10);
    screenshot("timeline-1-expanded");

    // A long press (held well past its half second, for a loaded machine) lifts the drawing; two
    // and a half frames right put its left edge in the third frame on.
    const std::array<long, 4> before = *cell;
    const graphics::Point from = WindowSession::centreOf(before);
    ASSERT_TRUE(holdAndDragInWindow(session, from, {from.x + 2.5 * double(frameWidth), from.y}, 1.5));
    cell = session.waitForFrame(cellId, [&](const auto& f) { return f[0] == before[0] + 2 * frameWidth; });
    ASSERT_TRUE(cell);
    EXPECT_EQ((*cell)[0], before[0] + 2 * frameWidth) << "moved two frames right";
    screenshot("timeline-2-dragged");

    // Its right edge one frame further, then undone.
    const std::array<long, 4> moved = *cell;
    const auto handle = session.waitForView("timeline.handle.right");
    ASSERT_TRUE(handle) << "the selected drawing shows its handles";
    const graphics::Point grip = WindowSession::centreOf(*handle);
    ASSERT_TRUE(holdAndDragInWindow(session, grip, {grip.x + 1.2 * double(frameWidth), grip.y}, 0));
    cell = session.waitForFrame(cellId, [&](const auto& f) { return f[2] == moved[2] + frameWidth; });
    ASSERT_TRUE(cell);
    EXPECT_EQ((*cell)[2], moved[2] + frameWidth) << "one frame longer";
    screenshot("timeline-3-retimed");
    ASSERT_TRUE(session.pressKeys("ctrl+z"));
    cell = session.waitForFrame(cellId, [&](const auto& f) { return f[2] == moved[2]; });
    ASSERT_TRUE(cell);
    EXPECT_EQ((*cell)[2], moved[2]) << "the retime undone";
    EXPECT_EQ((*cell)[0], moved[0]) << "the move kept";

    // Ctrl and the wheel over the rows zoom out.
    ASSERT_TRUE(controlWheelInWindow(session, {from.x + 2.0 * double(frameWidth), from.y}, 5, 4));
    cell = session.waitForFrame(cellId, [&](const auto& f) { return f[2] < moved[2]; });
    ASSERT_TRUE(cell);
    EXPECT_LT((*cell)[2], moved[2]) << "frames narrower";
    screenshot("timeline-4-zoomed-out");

    // Play, then stop long before the ten seconds of the clip are over.
    const auto play = session.waitForView("timeline.play");
    ASSERT_TRUE(play);
    ASSERT_TRUE(session.clickCentre(*play));
    const auto pause = session.waitForView("timeline.pause");
    ASSERT_TRUE(pause) << "playing shows the pause button";
    screenshot("timeline-5-playing");
    ASSERT_TRUE(session.clickCentre(*pause));
    const auto stopped = session.waitForFrame("timeline.play", [](const auto&) { return true; });
    ASSERT_TRUE(stopped) << "stopped";
    EXPECT_FALSE(session.views().contains("timeline.pause"));

    // 12 fps typed into the rate popover's field.
    const auto fps = session.waitForView("timeline.fps");
    ASSERT_TRUE(fps);
    ASSERT_TRUE(session.clickCentre(*fps));
    const auto slider = session.waitForView("timeline.fps.slider");
    ASSERT_TRUE(slider) << "the rate popover";
    const std::array<long, 4> field{(*slider)[0] + (*slider)[2] - 60, (*slider)[1] + (*slider)[3] - 31 - 16, 60, 16};
    ASSERT_TRUE(session.clickCentre(field));
    screenshot("timeline-6-rate-popover");
    ASSERT_TRUE(session.pressKeys("ctrl+a 1 2 Return"));
    screenshot("timeline-7-rate-set");
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForSettledMap());

    // The clip name lists the scenes over the editor; the rate popover above it goes first (a
    // tap that dismisses a popover goes no further).
    const auto clipName = session.waitForView("timeline.clipName");
    const auto loop = session.waitForView("timeline.loop");
    const auto toStart = session.waitForView("timeline.jumpToStart");
    ASSERT_TRUE(clipName && loop && toStart);
    // The toolbar's space between the loop and jump buttons.
    const std::array<long, 4> space{(*loop)[0] + (*loop)[2], (*loop)[1], (*toStart)[0] - (*loop)[0] - (*loop)[2], (*loop)[3]};
    for (int i = 0; i < 20 && session.views().contains("timeline.fps.slider"); ++i) {
        ASSERT_TRUE(session.clickCentre(space));
        ASSERT_TRUE(session.waitForSettledMap());
    }
    ASSERT_FALSE(session.views().contains("timeline.fps.slider")) << "the rate popover dismissed";
    ASSERT_TRUE(session.clickCentre(*clipName));
    const auto scenes = session.waitForView("scenes/list");
    ASSERT_TRUE(scenes) << "the scenes popover";
    screenshot("timeline-8-scenes");
    ASSERT_NO_FATAL_FAILURE(saveAndQuitByKeys(session, app));

    // Read by other programs: the spans, the rate and the timeline state.
    const std::filesystem::path folder = ProjectPaths::projectFolderPath(id);
    const std::filesystem::path clipFile = clipFileOf(id, clipId);
    EXPECT_EQ(shellOutput("sqlite3 " + test::shellQuoted(clipFile.string()) +
                          " \"SELECT id || ' ' || json_extract(data, '$.s') || '-' || json_extract(data, '$.e') FROM drawings"
                          " WHERE id LIKE 'walk.%' ORDER BY id;\""),
              "walk.1 3-6\nwalk.9 9-240\n");
    const std::string script =
        "import json, sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "state = json.loads(db.execute(\"SELECT value FROM meta_d WHERE key = 'eS'\").fetchone()[0])\n"
        "pcs = state['pCS']\n"
        "clip = pcs[pcs.index(sys.argv[2]) + 1]\n"
        "print(clip['tM'], clip['sFW'] < 80, clip['cTH'])\n";
    EXPECT_EQ(shellOutput("python3 -c " + test::shellQuoted(script) + " " + test::shellQuoted((folder / "data").string()) +
                          " " + test::shellQuoted(clipId.text())),
              "0 True None\n")
        << "frame by frame, zoomed out, the panel's height never dragged";

    engine = Engine::make();
    library().loadProjects();
    const auto back = library().getProject(id);
    ASSERT_TRUE(back);
    library().openProject(back, services());
    const auto saved = clips().get(AnimationClipHandle{clipId}, id, nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->data.fps, 12.0f);
    library().closeProject(*back, services());
}

// Two drawings looped into a group as a user does it (Select Several from the first drawing's
// actions, a drag over both, Loop Drawings), the group's bar dragged two frames on to 3-6, a
// layer added into it with a stroke at frame 9, then the group's actions ▸ Extend to End: the bar
// runs to frame 9 and Jump to End goes to frame 9; so after an undo and a redo, the Transform tool
// picked, a save and a relaunch. The saved group starts at 3 and has no end.
TEST_F(AppProcessOnDisplay, ALoopGroupExtendedToTheEndRunsToItsLastStroke) {
    if (test::runShell("command -v sqlite3") != 0) PEMLARK_MISSING() << "needs sqlite3";
    const std::shared_ptr<Project> project = newProject("Extended", {640, 480});
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    ASSERT_TRUE(clip);
    std::set<std::string> cellsBefore;  // the ids of every bar and drawing the timeline shows
    for (const auto& [layerId, layer] : clip->layers) cellsBefore.insert("timeline.cell." + layerId.text());
    for (const auto& [drawingId, drawing] : clip->drawings) cellsBefore.insert("timeline.cell." + drawingId.text());
    auto layer = std::make_shared<StandardAnimationLayer>(GUID("Walk"));
    layer->name = "Walk";
    clip->layers.add(layer);
    clip->data.animationLayerOrder.push_back(layer->id());
    clip->markLayerAsAdded(layer->id());
    for (const int64_t frame : {1, 2}) {
        auto drawing = std::make_shared<AnimationDrawing>(GUID("Walk." + std::to_string(frame)), layer->id(), frame, frame);
        clip->drawings.add(drawing);
        layer->drawings.push_back(drawing->id());
        clip->markDrawingAsAdded(drawing->id());
        cellsBefore.insert("timeline.cell." + drawing->id().text());
    }
    ProjectEditState& state = project->mutableEditState();
    state.selectedClip = scene.id;
    state.selectedAnimationLayer = layer->id();
    state.selectedDrawing = GUID("Walk.1");
    state.magneticTimeline = false;
    ASSERT_TRUE(clips().saveAllChanges(project->id()));
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id(), clipId = scene.id;
    engine.reset();

    auto app = launchInto(id);
    ASSERT_TRUE(app);
    ASSERT_TRUE(session.waitForView("timeline.cell.Walk.2")) << "the panel shows the drawings";
    ASSERT_TRUE(session.waitForSettledMap());
    const auto first = session.waitForView("timeline.cell.Walk.1");
    const auto second = session.waitForView("timeline.cell.Walk.2");
    ASSERT_TRUE(first && second);
    const long frameWidth = (*second)[0] - (*first)[0];
    ASSERT_GT(frameWidth, 10);
    // The left edge of a frame's column and how many columns a bar spans.
    const auto columnLeft = [&](int64_t frame) { return (*first)[0] + (frame - 1) * frameWidth; };
    const auto columns = [&](const std::array<long, 4>& bar) { return (bar[2] + frameWidth / 2) / frameWidth; };
    const auto clickUntil = [&](const std::function<std::optional<std::array<long, 4>>()>& where, const std::string& opened) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!session.waitForSettledMap()) return false;
            const auto at = where();
            if (!at || !session.clickCentre(*at)) return false;
            if (session.waitForView(opened, std::chrono::seconds(5))) return session.waitForSettledMap();
        }
        return false;
    };
    const auto clickView = [&](const std::string& view) {
        if (!session.waitForView(view) || !session.waitForSettledMap()) return false;
        const auto frame = session.waitForView(view);
        return frame && session.clickCentre(*frame);
    };
    const auto cell = [&](const std::string& view) { return [&, view] { return session.waitForView(view); }; };

    // Select Several, both drawings, Loop Drawings.
    ASSERT_TRUE(clickUntil(cell("timeline.cell.Walk.1"), "actions.editor.start_multiselection"));
    ASSERT_TRUE(clickView("actions.editor.start_multiselection"));
    ASSERT_TRUE(session.waitForViewToGo("timeline/frameActions"));
    ASSERT_TRUE(session.drag({double((*first)[0] + 6), double((*first)[1] + (*first)[3] / 2)},
                             {double((*second)[0] + (*second)[2] - 6), double((*second)[1] + (*second)[3] / 2)}));
    ASSERT_TRUE(clickUntil(cell("timeline.cell.Walk.1"), "actions.editor.loop_drawings"));
    screenshot("extend-1-loop-offered");
    ASSERT_TRUE(clickView("actions.editor.loop_drawings"));
    std::string groupCell;
    ASSERT_TRUE(session.waitUntil([&] {
        for (const auto& [view, f] : session.views())
            if (view.starts_with("timeline.cell.") && !cellsBefore.contains(view) && f[2] > 0) groupCell = view;
        return !groupCell.empty();
    })) << "the group's bar";
    const std::string groupId = groupCell.substr(std::string("timeline.cell.").size());
    auto bar = session.waitForFrame(groupCell, [&](const auto& f) { return f[0] == columnLeft(1) && columns(f) == 4; });
    ASSERT_TRUE(bar) << "the loop over frames 1-4";
    screenshot("extend-2-looped");

    // The bar lifted and dropped two frames on: 3-6.
    ASSERT_TRUE(session.waitForSettledMap());
    bar = session.waitForView(groupCell);
    ASSERT_TRUE(bar);
    const graphics::Point grip = WindowSession::centreOf(*bar);
    ASSERT_TRUE(holdAndDragInWindow(session, grip, {grip.x + 2.0 * double(frameWidth), grip.y}, 1.5));
    bar = session.waitForFrame(groupCell, [&](const auto& f) { return f[0] == columnLeft(3) && columns(f) == 4; });
    ASSERT_TRUE(bar) << "the group over frames 3-6";
    screenshot("extend-3-moved");

    // A layer added into the selected group, the playhead on frame 9, a stroke on the page.
    ASSERT_TRUE(openTimelineAddMenu(session));
    ASSERT_TRUE(clickView("actions.layer"));
    ASSERT_TRUE(session.waitForViewToGo("timeline/addActionsPopover"));
    const auto ruler = session.waitForView("timeline.frameNumbers");
    ASSERT_TRUE(ruler);
    const double rulerY = double((*ruler)[1] + (*ruler)[3] / 2);
    ASSERT_TRUE(session.click({double(columnLeft(9) + frameWidth / 2), rulerY}));
    const auto canvas = session.waitForView("editor/canvas");
    ASSERT_TRUE(canvas);
    const graphics::Point from{double((*canvas)[0] + (*canvas)[2] / 3), double((*canvas)[1] + (*canvas)[3] / 3)};
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.run(WindowSession::pressAt(from) + WindowSession::stepMoves(from, {from.x + 120, from.y + 40}, 6, 0.05) +
                            " mouseup 1"));
    std::string strokeCell;
    ASSERT_TRUE(session.waitUntil([&] {
        for (const auto& [view, f] : session.views())
            if (view.starts_with("timeline.cell.") && !cellsBefore.contains(view) && view != groupCell &&
                f[0] == columnLeft(9) && f[2] > 0)
                strokeCell = view;
        return !strokeCell.empty();
    })) << "a drawing at frame 9 in the new layer";
    screenshot("extend-4-stroke-at-9");

    // The group's actions, Extend to End.
    ASSERT_TRUE(clickUntil(cell(groupCell), "actions.editor.extend_to_end"));
    screenshot("extend-5-offered");
    ASSERT_TRUE(clickView("actions.editor.extend_to_end"));
    // The group runs over 3-9, and Jump to End from frame 1 goes to 9.
    const auto expectToFrame9 = [&](const std::string& shot) {
        SCOPED_TRACE(shot);
        EXPECT_TRUE(session.waitForFrame(groupCell, [&](const auto& f) { return f[0] == columnLeft(3) && columns(f) == 7; }))
            << "the group's bar over frames 3-9";
        ASSERT_TRUE(clickView("timeline.jumpToStart"));
        const auto start = session.waitForFrame("timeline.playCursor", [&](const auto& f) {
            return std::abs(WindowSession::centreOf(f).x - double(columnLeft(1) + frameWidth / 2)) < double(frameWidth) / 2;
        });
        ASSERT_TRUE(start) << "the playhead on frame 1";
        ASSERT_TRUE(clickView("timeline.jumpToEnd"));
        EXPECT_TRUE(session.waitForFrame("timeline.playCursor", [&](const auto& f) {
            return std::abs(WindowSession::centreOf(f).x - double(columnLeft(9) + frameWidth / 2)) < double(frameWidth) / 2;
        })) << "Jump to End on frame 9";
        screenshot(shot);
    };
    ASSERT_NO_FATAL_FAILURE(expectToFrame9("extend-6-extended"));
    ASSERT_TRUE(session.pressKeys("ctrl+z"));
    EXPECT_TRUE(session.waitForFrame(groupCell, [&](const auto& f) { return f[0] == columnLeft(3) && columns(f) == 4; }))
        << "undone: 3-6 again";
    ASSERT_TRUE(session.pressKeys("ctrl+shift+z"));
    ASSERT_NO_FATAL_FAILURE(expectToFrame9("extend-7-redone"));
    ASSERT_TRUE(clickView("editor/tool/pointer"));  // the Transform tool
    ASSERT_NO_FATAL_FAILURE(expectToFrame9("extend-8-transform-tool"));
    ASSERT_NO_FATAL_FAILURE(saveAndQuitByKeys(session, *app));

    EXPECT_EQ(shellOutput("sqlite3 " + test::shellQuoted(clipFileOf(id, clipId).string()) +
                          " \"SELECT json_extract(data, '$.sF') || ' ' || ifnull(json_extract(data, '$.eF'), 'none') FROM layers"
                          " WHERE id = '" + groupId + "';\""),
              "3 none\n")
        << "the saved group starts at 3 and runs to the end";
    app = launchInto(id);
    ASSERT_TRUE(app) << "relaunched";
    ASSERT_TRUE(session.waitForView(groupCell));
    ASSERT_NO_FATAL_FAILURE(expectToFrame9("extend-9-relaunched"));
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

// Keyframe mode by mouse and keyboard: the ruler scrubbed, the loop started and a marker added at
// the cursor through its popover, the marker's comment typed, a position keyframe dragged two
// frames, the position split into x and y from its row's popover and the split undone; sqlite3 and
// python3 then read the marker, the loop and the keyframes from the saved files.
TEST_F(AppProcessOnDisplay, KeyframeModeScrubsLoopsMarksDragsAKeyframeAndSplitsThePositionUndone) {
    if (test::runShell("command -v sqlite3 && command -v python3") != 0) PEMLARK_MISSING() << "needs sqlite3 and python3";
    const std::shared_ptr<Project> project = projectWithAMovingGroup("Keyframes");
    ASSERT_TRUE(project);
    const AnimationClipHandle scene = project->scenes().front();
    project->mutableEditState().magneticTimeline = false;
    project->mutableEditState().perClipState[scene.id].timelineMode = TimelineMode::keyframes;
    ASSERT_TRUE(clips().saveAllChanges(project->id()));
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    const GUID clipId = scene.id;
    engine.reset();

    std::filesystem::remove(uiMap);
    AppProcess app({}, environment());
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + id.text()));
    ASSERT_TRUE(session.waitForView("timeline.collapse")) << "the panel opens with its rows";
    ASSERT_TRUE(session.waitForView("timeline.keyframe.Apos1")) << "the position row shows its keyframes";
    ASSERT_TRUE(session.waitForSettledMap());
    const auto first = session.waitForView("timeline.keyframe.Apos0");
    const auto second = session.waitForView("timeline.keyframe.Apos1");
    const auto ruler = session.waitForView("timeline.frameNumbers");
    ASSERT_TRUE(first && second && ruler);
    const double frameWidth = double((*second)[0] - (*first)[0]) / 4;  // clip frames 1 and 5
    ASSERT_GT(frameWidth, 10);
    // The x of a frame's column centre, from the first keyframe's column.
    const auto columnX = [&](int64_t frame) { return WindowSession::centreOf(*first).x + double(frame - 1) * frameWidth; };
    const double rulerY = double((*ruler)[1] + (*ruler)[3] / 2);
    screenshot("keyframes-1-expanded");

    // Scrubbed from frame 1 to frame 7.
    const auto cursorBefore = session.waitForView("timeline.playCursor");
    ASSERT_TRUE(cursorBefore);
    ASSERT_TRUE(session.drag({columnX(2), rulerY}, {columnX(7), rulerY}));
    const auto cursor = session.waitForFrame("timeline.playCursor", [&](const auto& f) {
        return std::abs(double(f[0] - (*cursorBefore)[0]) - 6 * frameWidth) < frameWidth / 2;
    });
    ASSERT_TRUE(cursor) << "the cursor followed the scrub to frame 7";
    screenshot("keyframes-2-scrubbed");

    // The cursor's popover starts the loop there, then adds a marker there.
    const auto cursorAction = [&](const std::string& button) {
        const auto at = session.waitForView("timeline.playCursor");
        ASSERT_TRUE(at);
        ASSERT_TRUE(session.clickCentre(*at));
        ASSERT_TRUE(session.waitForView("timeline/playCursorPopover")) << "the cursor's popover";
        ASSERT_TRUE(session.waitForSettledMap());
        const auto b = session.waitForView("timeline/playCursor/" + button);
        ASSERT_TRUE(b);
        ASSERT_TRUE(session.clickCentre(*b));
        ASSERT_TRUE(session.waitForViewToGo("timeline/playCursorPopover"));
    };
    cursorAction("loopStart");
    ASSERT_TRUE(session.waitForView("timeline.loopHighlight")) << "the loop band";
    cursorAction("marker");
    const auto marker = session.waitForView("timeline.frameMarker");
    ASSERT_TRUE(marker) << "the marker's pennant";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("keyframes-3-loop-and-marker");

    // The new marker's popover opens over it with its comment ready for typing; a click on the
    // first-frame field ends the comment's editing.
    const auto comment = session.waitForView("timeline/markerInfo/comment");
    ASSERT_TRUE(comment) << "the marker's popover";
    ASSERT_TRUE(session.clickCentre(*comment));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.pressKeys("h e l l o"));
    screenshot("keyframes-4-comment");
    const auto from = session.waitForView("timeline/markerInfo/from");
    ASSERT_TRUE(from);
    ASSERT_TRUE(session.clickCentre(*from));
    ASSERT_TRUE(session.waitForSettledMap());
    // A click on the toolbar's empty space right of the loop button closes it (and goes no further).
    const auto loopButton = session.waitForView("timeline.loop");
    ASSERT_TRUE(loopButton);
    const std::array<long, 4> space{(*loopButton)[0] + (*loopButton)[2] + 40, (*loopButton)[1], 20, (*loopButton)[3]};
    for (int i = 0; i < 10 && session.views().contains("timeline/markerInfo"); ++i) {
        ASSERT_TRUE(session.clickCentre(space));
        ASSERT_TRUE(session.waitForSettledMap());
    }
    ASSERT_TRUE(session.waitForViewToGo("timeline/markerInfo"));

    // The keyframe at frame 5 lifted and dropped two frames on.
    const auto lifted = session.waitForView("timeline.keyframe.Apos1");
    ASSERT_TRUE(lifted);
    const graphics::Point grip = WindowSession::centreOf(*lifted);
    ASSERT_TRUE(holdAndDragInWindow(session, grip, {grip.x + 2 * frameWidth, grip.y}, 1.5));
    const auto dropped = session.waitForFrame("timeline.keyframe.Apos1", [&](const auto& f) {
        return std::abs(double(f[0] - (*lifted)[0]) - 2 * frameWidth) < frameWidth / 2;
    });
    ASSERT_TRUE(dropped) << "two frames on";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("keyframes-5-dragged");

    // The position row: a tap selects it, a second opens its actions; split, then undone.
    const auto row = session.waitForView("layers.property.A//pos");
    ASSERT_TRUE(row);
    ASSERT_TRUE(session.clickCentre(*row));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.clickCentre(*session.waitForView("layers.property.A//pos")));
    ASSERT_TRUE(session.waitForView("timeline/layer/property/actions")) << "the row's actions";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("keyframes-6-row-actions");
    const auto split = session.waitForView("actions.layer.action.expand_pos_dimensions");
    ASSERT_TRUE(split);
    ASSERT_TRUE(session.clickCentre(*split));
    ASSERT_TRUE(session.waitForView("layers.property.A//x")) << "x and y rows";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("keyframes-7-split");
    ASSERT_TRUE(session.pressKeys("ctrl+z"));
    ASSERT_TRUE(session.waitForView("layers.property.A//pos")) << "the split undone";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("keyframes-8-undone");
    ASSERT_NO_FATAL_FAILURE(saveAndQuitByKeys(session, app));

    const std::filesystem::path folder = ProjectPaths::projectFolderPath(id);
    const std::filesystem::path clipFile = clipFileOf(id, clipId);
    EXPECT_EQ(shellOutput("sqlite3 " + test::shellQuoted(clipFile.string()) +
                          " \"SELECT json_extract(data, '$.ma[0].s') || '-' || json_extract(data, '$.ma[0].e') || ' ' ||"
                          " json_extract(data, '$.ma[0].cm') FROM animationClip;\""),
              "7-7 hello\n");
    const std::string script =
        "import json, sqlite3, sys\n"
        "clip = sqlite3.connect(sys.argv[1])\n"
        "k = json.loads(clip.execute(\"SELECT data FROM layers WHERE id = 'A'\").fetchone()[0])['K']\n"
        "channels = dict(zip(k[0::2], k[1::2]))\n"
        "state = json.loads(sqlite3.connect(sys.argv[2]).execute(\"SELECT value FROM meta_d WHERE key = 'eS'\").fetchone()[0])\n"
        "pcs = state['pCS']\n"
        "loop = pcs[pcs.index(sys.argv[3]) + 1]['lo']\n"
        "print(channels['pos']['f'], 'x' in channels, 'y' in channels, loop['s'], loop['en'])\n";
    EXPECT_EQ(shellOutput("python3 -c " + test::shellQuoted(script) + " " + test::shellQuoted(clipFile.string()) + " " +
                          test::shellQuoted((folder / "data").string()) + " " + test::shellQuoted(clipId.text())),
              "[0, 6] False False 7 True\n")
        << "the dragged keyframe kept, the split undone, the loop from frame 7";
}

// The scenes list open over the editor follows Ctrl+Z and Ctrl+Shift+Z: a scene deleted from a
// row's menu comes back as a row when the deletion is undone, and goes again when it is redone.
// Every row shows, the shown scene's highlighted in its place, also once the list has grown.
TEST_F(AppProcessOnDisplay, TheScenesListShowsASceneDeletionUndoneAndRedoneWhileItIsOpen) {
    engine.reset();
    const auto app = launchInto(ProjectPaths::demoProjectId);
    ASSERT_TRUE(app);
    const auto openList = [&] {
        const auto clipName = session.waitForView("timeline.clipName");
        return clipName && session.clickCentre(*clipName) && session.waitForView("scenes/list") && session.waitForSettledMap();
    };
    // Whether the row at the place is highlighted in the screenshot: its right end, where no
    // name is written, is the accent's blue and not the list's dark ground.
    const auto highlighted = [&](const std::string& shot, const std::array<long, 4>& list, long row) {
        const std::vector<bool> dark =
            darkPixels(screenDir() / (shot + ".png"), {list[0] + list[2] - 30, list[1] + row * 50 + 20, 10, 10});
        return !dark.empty() && std::none_of(dark.begin(), dark.end(), [](bool d) { return d; });
    };
    // A second scene, added from the list, is the one shown; the list closes.
    ASSERT_TRUE(openList()) << "the scenes popover";
    ASSERT_TRUE(session.clickView("scenes/add"));
    ASSERT_TRUE(session.waitForViewToGo("scenes/list")) << "adding closes the list";
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(openList());
    const std::array<long, 4> two = session.views().at("scenes/list");
    screenshot("scenes-undo-0-two");
    EXPECT_FALSE(highlighted("scenes-undo-0-two", two, 0)) << "the first scene in the first row";
    EXPECT_TRUE(highlighted("scenes-undo-0-two", two, 1)) << "the shown second scene in the second row";
    // The first row's menu deletes the scene not shown: the list stays and loses a row.
    const graphics::Point firstRow{double(two[0] + two[2] / 2), double(two[1] + 25)};
    ASSERT_TRUE(session.run("xdotool mousemove --window \"$w\" " + std::to_string(long(firstRow.x)) + " " +
                            std::to_string(long(firstRow.y)) + " click 3"));
    ASSERT_TRUE(session.waitForView("scenes/row_menu")) << "the row's menu";
    ASSERT_TRUE(session.clickView("actions." + localized("editor.delete")));
    const auto one = session.waitForFrame("scenes/list", [&](const auto& f) { return f[3] < two[3]; });
    ASSERT_TRUE(one) << "the deleted scene's row has gone";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("scenes-undo-1-deleted");
    EXPECT_TRUE(highlighted("scenes-undo-1-deleted", *one, 0)) << "the shown scene is the one row";
    // Undone and redone with the list still open.
    ASSERT_TRUE(session.pressKeys("ctrl+z"));
    EXPECT_TRUE(session.waitForFrame("scenes/list", [&](const auto& f) { return f[3] == two[3]; }))
        << "the undone deletion's row is back";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("scenes-undo-2-undone");
    EXPECT_FALSE(highlighted("scenes-undo-2-undone", two, 0)) << "the scene brought back in the first row";
    EXPECT_TRUE(highlighted("scenes-undo-2-undone", two, 1)) << "the shown scene below it";
    ASSERT_TRUE(session.pressKeys("ctrl+shift+z"));
    EXPECT_TRUE(session.waitForFrame("scenes/list", [&](const auto& f) { return f[3] == (*one)[3]; }))
        << "the redone deletion's row has gone again";
    screenshot("scenes-undo-3-redone");
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

// A tap on the selected drawing under the playhead, after a click on a property row: the row's
// band and the toolbar's Add and Delete Keyframe go, as the emptied selection of rows has it
// (the tap opens the drawing's actions, Escape closes them).
TEST_F(AppProcessOnDisplay, ATapOnTheSelectedDrawingShowsThePropertyRowsDeselected) {
    const std::shared_ptr<Project> project = newProject("Rows");
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    ASSERT_TRUE(clip);
    // Layer "W": drawing "W.1" over frames 1 to 4 holds vector layer "ink", whose position has a
    // keyframe at the drawing's first frame.
    auto layer = std::make_shared<StandardAnimationLayer>(GUID("W"));
    layer->name = "W";
    auto drawing = std::make_shared<AnimationDrawing>(GUID("W.1"), layer->id(), 1, 4);
    auto ink = std::make_shared<VectorLayer>(GUID("ink"));
    ink->name = "Ink";
    KeyframeData keyframes;
    keyframes.set(KeyframeChannel::channel("pos"), KeyframeChannelData{{0}, {EasingCurve::linear()},
                                                                       KeyframeValues{std::vector<PathControlPoint>{{{0, 0}, {}, {}}}}});
    ink->keyframes = std::move(keyframes);
    drawing->add(*ink);
    clip->layers.add(ink);
    clip->markLayerAsAdded(ink->id());
    clip->drawings.add(drawing);
    layer->drawings.push_back(drawing->id());
    clip->markDrawingAsAdded(drawing->id());
    clip->layers.add(layer);
    clip->data.animationLayerOrder.push_back(layer->id());
    clip->markLayerAsAdded(layer->id());
    ProjectEditState& state = project->mutableEditState();
    state.selectedClip = scene.id;
    state.selectedAnimationLayer = layer->id();
    state.selectedDrawing = drawing->id();
    state.selectedDrawingLayer = ink->id();
    state.perClipState[scene.id].timelineMode = TimelineMode::keyframes;
    ASSERT_TRUE(clips().saveAllChanges(project->id()));
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    engine.reset();

    std::filesystem::remove(uiMap);
    AppProcess app({}, environment());
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + id.text()));
    ASSERT_TRUE(session.waitForView("timeline.collapse")) << "the panel opens with its rows";
    const auto row = session.waitForView("layers.property.ink//pos");
    ASSERT_TRUE(row) << "the position row";
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.clickCentre(*session.waitForView("layers.property.ink//pos")));
    ASSERT_TRUE(session.waitForView("timeline.deleteKeyframe")) << "the row selected: its keyframe can go";
    ASSERT_TRUE(session.waitForView("timeline.addKeyframe"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("property-rows-1-selected");
    // The row's label shows the selection's colour at its left edge, where no text is.
    const auto rowColour = [&](const std::string& name) -> std::optional<std::array<int, 3>> {
        const auto shot = readShot(screenDir() / (name + ".png"));
        const auto frame = session.waitForView("layers.property.ink//pos");
        if (!shot || !frame) return std::nullopt;
        return shot->at((*frame)[0] + 6, (*frame)[1] + (*frame)[3] / 2);
    };
    const auto selectedColour = rowColour("property-rows-1-selected");
    ASSERT_TRUE(selectedColour);

    // The drawing under the playhead, at frame 1's column: selected already, so its actions.
    const auto cell = session.waitForView("timeline.cell.W.1");
    ASSERT_TRUE(cell);
    ASSERT_TRUE(session.click({double((*cell)[0] + (*cell)[2] / 8), double((*cell)[1] + (*cell)[3] / 2)}));
    ASSERT_TRUE(session.waitForView("timeline/frameActions")) << "the drawing's actions";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("property-rows-2-drawing-actions");
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForViewToGo("timeline/frameActions"));
    EXPECT_TRUE(session.waitForViewToGo("timeline.deleteKeyframe")) << "no Delete Keyframe for rows no longer selected";
    EXPECT_TRUE(session.waitForViewToGo("timeline.addKeyframe"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("property-rows-3-deselected");
    EXPECT_NE(rowColour("property-rows-3-deselected"), selectedColour) << "the row no longer in the selection's colour";
    ASSERT_NO_FATAL_FAILURE(saveAndQuitByKeys(session, app));
}

// A row swiped left shows its actions behind it: in the layers panel Lock, Duplicate and Delete;
// in the timeline's layer column only Duplicate and Delete, as rows of the timeline are not locked
// from their swipe.
TEST_F(AppProcessOnDisplay, ARowSwipedLeftOffersLockInTheLayersPanelButNotInTheTimeline) {
    const std::shared_ptr<Project> project = newProject("Swipes", {640, 480});
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    ASSERT_TRUE(clip);
    const auto layer = addTimelineLayer(*clip, GUID("W"), "W");
    auto drawing = std::make_shared<AnimationDrawing>(GUID("W.1"), layer->id(), 1, 4);
    auto ink = std::make_shared<VectorLayer>(GUID("ink"));
    ink->name = "Ink";
    drawing->add(*ink);
    addDrawingTo(*clip, *layer, drawing, {ink});
    ProjectEditState& state = project->mutableEditState();
    state.selectedClip = scene.id;
    state.selectedAnimationLayer = layer->id();
    state.selectedDrawing = drawing->id();
    state.selectedDrawingLayer = ink->id();
    ASSERT_TRUE(clips().saveAllChanges(project->id()));
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    engine.reset();

    const auto app = launchInto(id);
    ASSERT_TRUE(app);
    // The titles of the actions a left swipe on the row shows.
    const auto swipedActions = [&](const std::string& row) {
        std::set<std::string> titles;
        EXPECT_TRUE(session.waitForSettledMap());
        const auto frame = session.waitForView(row);
        if (!frame) {
            ADD_FAILURE() << "no " << row;
            return titles;
        }
        const double y = double((*frame)[1] + (*frame)[3] / 2);
        EXPECT_TRUE(session.drag({double((*frame)[0] + (*frame)[2] - 20), y}, {double((*frame)[0] + 20), y}));
        if (!session.waitForView("swipe.actions")) {
            ADD_FAILURE() << "no actions behind " << row;
            return titles;
        }
        EXPECT_TRUE(session.waitForSettledMap());
        for (const auto& [view, f] : session.views())
            if (view.starts_with("swipe.action.")) titles.insert(view.substr(std::string("swipe.action.").size()));
        return titles;
    };

    const auto layersButton = session.waitForView("editor/layers");
    ASSERT_TRUE(layersButton);
    ASSERT_TRUE(session.clickCentre(*layersButton));
    ASSERT_TRUE(session.waitForView("editor.layers")) << "the layers panel";
    EXPECT_EQ(swipedActions("layers.row.ink"), (std::set<std::string>{"Lock", "Duplicate", "Delete"}));
    screenshot("swipes-1-layers-panel");
    // A click beside the actions puts the row back.
    const auto row = session.waitForView("layers.row.ink");
    ASSERT_TRUE(row);
    ASSERT_TRUE(session.click({double((*row)[0] + 10), double((*row)[1] + (*row)[3] / 2)}));
    ASSERT_TRUE(session.waitForViewToGo("swipe.actions")) << "the row's actions went away";

    ASSERT_TRUE(openTimelineRows(session));
    EXPECT_EQ(swipedActions("layers.row.W"), (std::set<std::string>{"Duplicate", "Delete"}));
    screenshot("swipes-2-timeline");
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

// A small picture of one colour, its red as given over white, as a PNG file.
void writeSequencePicture(const std::filesystem::path& file, uint8_t red) {
    writeOneColourPicture(file, 16, 12, {red, 255, 255, 255});
}

// What the imports of a new user say, in one window: an image sequence picked in the chooser (a
// stand-in zenity on PATH answers with two pictures) comes in as a layer named for what it is;
// recording on a machine without a sound input says there is no microphone; an Ogg sound handed
// to the running program is refused with the kinds it takes, and a cut-off WAVE file, GIF and SVG
// drawing come in with a note of how much came in. The saved project is read back.
TEST_F(AppProcessOnDisplay, TheTimelinesImportsAndFilesHandedOverSayWhatCameIn) {
    const std::shared_ptr<Project> project = newProject("Imports");
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    ASSERT_TRUE(clip);
    auto layer = std::make_shared<StandardAnimationLayer>(GUID("walk"));
    layer->name = "walk";
    clip->layers.add(layer);
    clip->data.animationLayerOrder.push_back(layer->id());
    clip->markLayerAsAdded(layer->id());
    project->mutableEditState().selectedClip = scene.id;
    project->mutableEditState().selectedAnimationLayer = layer->id();
    ASSERT_TRUE(clips().saveAllChanges(project->id()));
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    engine.reset();

    const testing::TempDirectory files;
    const std::filesystem::path first = files.path() / "walk-1.png", second = files.path() / "walk-2.png";
    writeSequencePicture(first, 255);
    writeSequencePicture(second, 0);
    const std::filesystem::path ogg = files.path() / "tone.ogg", wave = files.path() / "cut.wav";
    // An Ogg page is known by its capture pattern.
    std::ofstream(ogg, std::ios::binary) << "OggS" << std::string(24, '\0') << "\x01vorbis" << std::string(40, '\0');
    testmedia::writeCutOffWave(wave);
    // A GIF of three frames without its trailer, and an SVG drawing cut inside its third shape.
    const std::filesystem::path gif = files.path() / "cut.gif", svg = files.path() / "cut.svg";
    ASSERT_EQ(test::runShell("convert -delay 10 -size 40x30 xc:'#e04030' xc:'#30a0e0' xc:'#40c060' " +
                             test::shellQuoted(gif.string())),
              0);
    std::filesystem::resize_file(gif, std::filesystem::file_size(gif) - 1);
    std::ofstream(svg, std::ios::binary) << "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                                            "<rect x='10' y='10' width='40' height='40' fill='red'/>"
                                            "<circle cx='70' cy='70' r='20' fill='blue'/><path d='M 10 90 L 50 ";
    const auto zenity = files.write("bin/zenity", "#!/bin/sh\nprintf '%s\\n%s\\n' " + test::shellQuoted(first.string()) + " " +
                                                      test::shellQuoted(second.string()) + "\n");
    ::chmod(zenity.c_str(), 0755);
    const char* path = std::getenv("PATH");
    const std::string searched = (files.path() / "bin").string() + ":" + (path ? path : "");
    std::map<std::string, const char*> env = environment();
    env["PATH"] = searched.c_str();
    env["DBUS_SESSION_BUS_ADDRESS"] = nullptr;  // no portal: the chooser is the stand-in zenity
    env["SDL_AUDIODRIVER"] = "no-such-sound-system";  // no sound input on this machine

    std::filesystem::remove(uiMap);
    AppProcess app({}, env);
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + id.text()));
    ASSERT_TRUE(openTimelineRows(session));
    const size_t before = layerRowsShown(session);

    // The image sequence: two pictures, one layer.
    ASSERT_TRUE(openTimelineAddMenu(session));
    screenshot("imports-1-add-menu");
    ASSERT_TRUE(session.clickView("actions.export.tab.image_sequence"));
    ASSERT_TRUE(session.waitUntil([&] { return layerRowsShown(session) > before; })) << "the sequence's layer shows";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("imports-2-sequence");

    // Recording: the sheet opens and says there is no microphone; its OK closes both.
    ASSERT_TRUE(openTimelineAddMenu(session));
    ASSERT_TRUE(session.clickView("actions.layer.semantic_name.audio"));
    ASSERT_TRUE(session.waitForView("ui/alert/button/0")) << "record, from files, from the library";
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.clickView("ui/alert/button/0"));
    ASSERT_TRUE(session.waitForView("audioRecording")) << "the recording sheet";
    ASSERT_TRUE(session.waitForView("ui/alert/card")) << "no microphone, said at once";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("imports-3-no-microphone");
    ASSERT_TRUE(session.clickView("ui/alert/button/0"));
    ASSERT_TRUE(session.waitForViewToGo("audioRecording")) << "the sheet closed with the alert";

    // Files handed to the running program: refused with the kinds taken, and damaged with a note.
    struct Handed {
        std::filesystem::path file;
        std::string line;
        const char* shot;
    };
    for (const Handed& h : {Handed{ogg, "Not imported " + ogg.string(), "imports-4-ogg-refused"},
                            Handed{wave, "Imported " + wave.string(), "imports-5-cut-wave-note"},
                            Handed{gif, "Imported " + gif.string(), "imports-6-cut-gif-note"},
                            Handed{svg, "Imported " + svg.string(), "imports-7-cut-svg-note"}}) {
        SCOPED_TRACE(h.file.filename().string());
        AppProcess handing({h.file.string()}, env);
        EXPECT_EQ(handing.wait(), 0) << handing.standardError();
        ASSERT_TRUE(app.waitForOutput(h.line)) << app.standardOutput();
        ASSERT_TRUE(session.waitForView("ui/alert/card")) << "the alert that says why or what came in";
        ASSERT_TRUE(session.waitForSettledMap());
        screenshot(h.shot);
        ASSERT_TRUE(session.clickView("ui/alert/button/0"));
        ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));
    }
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();

    // The sequence's layer is named in words, its two drawings kept; the cut-off sound came in.
    readLibraryAgain();
    const auto back = library().getProject(id);
    ASSERT_TRUE(back);
    library().openProject(back, services());
    const auto saved = clips().get(scene, id, nullptr);
    ASSERT_TRUE(saved);
    std::shared_ptr<StandardAnimationLayer> sequence;
    bool sound = false;
    for (const auto& [layerId, made] : saved->layers)
        if (const auto standard = std::dynamic_pointer_cast<StandardAnimationLayer>(made)) {
            if (standard->isAudioLayer) sound = true;
            else if (standard->drawings.size() == 2) sequence = standard;
        }
    ASSERT_TRUE(sequence) << "the sequence's layer of two drawings";
    EXPECT_EQ(sequence->name, localized("layer.semantic_name.image_sequence"));
    EXPECT_EQ(sequence->name.rfind("layer.", 0), std::string::npos) << "not the untranslated key";
    EXPECT_TRUE(sound) << "the part of the cut-off sound that came in";
    library().closeProject(*back, services());
}


// The names of the scene's layers as a new engine reads the saved project.
std::vector<std::string> savedLayerNames(librarytest::LibraryFixture& fixture, const GUID& id, const AnimationClipHandle& scene) {
    fixture.engine = Engine::make();
    fixture.library().loadProjects();
    const auto back = fixture.library().getProject(id);
    if (!back) return {};
    fixture.library().openProject(back, fixture.services());
    std::vector<std::string> names;
    if (const auto saved = fixture.clips().get(scene, id, nullptr))
        for (const auto& [layerId, layer] : saved->layers) names.push_back(layer->name);
    fixture.library().closeProject(*back, fixture.services());
    return names;
}

// Files handed to the running program while what is on screen comes and goes: a refused file's
// alert closed with OK, a picture handed over at once, while the alert still fades, and another
// once the first came in, while its word of success shows: each comes in, in the saved project.
TEST_F(AppProcessOnDisplay, FilesHandedOverWhileAnAlertClosesOrANoticeShowsAllComeIn) {
    const std::shared_ptr<Project> project = newProject("Handed");
    const AnimationClipHandle scene = project->scenes().front();
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    engine.reset();

    const testing::TempDirectory files;
    const std::filesystem::path bad = files.path() / "bad.wav", first = files.path() / "handed-1.png",
                                second = files.path() / "handed-2.png";
    std::ofstream(bad, std::ios::binary) << "RIFF\x10\0\0\0WAVEjunk" << std::string(64, '\x7f');
    writeSequencePicture(first, 255);
    writeSequencePicture(second, 0);
    const auto app = launchInto(id);
    ASSERT_TRUE(app);
    const auto handOver = [&](const std::filesystem::path& file) {
        AppProcess handing({file.string()}, environment());
        EXPECT_EQ(handing.wait(), 0) << handing.standardError();
    };

    handOver(bad);
    ASSERT_TRUE(app->waitForOutput("Not imported " + bad.string())) << app->standardOutput();
    ASSERT_TRUE(session.waitForView("ui/alert/button/0"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("handed-1-refused");
    // OK starts the alert's fade; the next file is handed over at once.
    ASSERT_TRUE(session.clickView("ui/alert/button/0"));
    handOver(first);
    ASSERT_TRUE(app->waitForOutput("Imported " + first.string())) << app->standardOutput();
    handOver(second);
    ASSERT_TRUE(app->waitForOutput("Imported " + second.string())) << app->standardOutput();
    ASSERT_TRUE(session.waitForView("ui/alert/card")) << "the word of success";
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card")) << "passes by itself";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("handed-2-both-in");
    ASSERT_TRUE(session.waitForView("editor/canvas")) << "nothing left over the editor";
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();

    const std::vector<std::string> names = savedLayerNames(*this, id, scene);
    for (const char* picture : {"handed-1", "handed-2"})
        EXPECT_EQ(std::count(names.begin(), names.end(), picture), 1) << picture << " in the saved scene";
}

// Import from Pictures of the timeline's image choices: the library's sheet opens the chooser (a
// stand-in zenity that writes down what it was asked) in the Pictures folder user-dirs.dirs names,
// and the picture picked there comes in as a layer of the scene.
TEST_F(AppProcessOnDisplay, ImportFromPicturesOpensTheChooserInThePicturesFolderAndImportsThePick) {
    const std::shared_ptr<Project> project = newProject("Pictures");
    const AnimationClipHandle scene = project->scenes().front();
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    engine.reset();

    const testing::TempDirectory files;
    const std::filesystem::path pictures = files.path() / "Bilder", asked = files.path() / "asked.txt";
    std::filesystem::create_directories(pictures);
    const std::filesystem::path picked = pictures / "picked.png";
    writeSequencePicture(picked, 128);
    const std::filesystem::path dirs = userConfigDirectory() / "user-dirs.dirs";
    std::filesystem::create_directories(dirs.parent_path());
    std::ofstream(dirs) << "# written by the test\nXDG_PICTURES_DIR=\"" << pictures.string() << "\"\n";
    const auto zenity = files.write("bin/zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + test::shellQuoted(asked.string()) +
                                                      "\nprintf '%s\\n' " + test::shellQuoted(picked.string()) + "\n");
    ::chmod(zenity.c_str(), 0755);
    const char* path = std::getenv("PATH");
    const std::string searched = (files.path() / "bin").string() + ":" + (path ? path : "");
    const auto app = launchInto(id, {{"PATH", searched.c_str()}, {"DBUS_SESSION_BUS_ADDRESS", nullptr}});
    ASSERT_TRUE(app);
    ASSERT_TRUE(openTimelineRows(session));
    ASSERT_TRUE(session.waitForSettledMap());
    const size_t before = layerRowsShown(session);
    ASSERT_TRUE(openTimelineAddMenu(session));
    ASSERT_TRUE(session.clickView("actions.layer.semantic_name.image"));
    ASSERT_TRUE(session.waitForView("ui/alert/button/0")) << "from the Pictures folder, from files";
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.clickView("ui/alert/button/0"));
    ASSERT_TRUE(session.waitUntil([&] { return std::filesystem::exists(asked); })) << "the chooser was asked";
    ASSERT_TRUE(session.waitUntil([&] { return layerRowsShown(session) > before; })) << "the picked picture's layer shows";
    ASSERT_TRUE(session.waitForViewToGo("library")) << "the library's sheet closed after the import";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("pictures-1-imported");
    std::ifstream in(asked);
    const std::string arguments((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(arguments.find("--file-selection\n"), std::string::npos) << arguments;
    EXPECT_NE(arguments.find("--filename=" + (pictures / "").string() + "\n"), std::string::npos) << arguments;
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();

    const std::vector<std::string> names = savedLayerNames(*this, id, scene);
    EXPECT_EQ(std::count(names.begin(), names.end(), "picked"), 1) << "the picture in the saved scene";
}

// What the effects guide says of the tools, in the window: drawing tools hide the preview of
// effects (the effects switch turns red), the transform tool shows it again, except while it moves
// the pixels of a pixel layer. A project with a drop shadow on its drawn layer and on a layer of a
// vector shape: the brush hides them, the transform tool on the drawn pixels hides them too, and
// on the shape's layer shows them.
TEST_F(AppProcessOnDisplay, TheEffectsSwitchFollowsTheToolsAsTheEffectsGuideSays) {
    const std::shared_ptr<Project> project = newProject("Effects", {320, 240});
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    ASSERT_TRUE(clip);
    std::shared_ptr<StandardAnimationLayer> drawn;
    for (const GUID& layerId : clip->data.animationLayerOrder)
        if (const auto standard = std::dynamic_pointer_cast<StandardAnimationLayer>(clip->layers[layerId]);
            standard && !standard->isAudioLayer && standard->name != "Background")
            drawn = standard;
    ASSERT_TRUE(drawn) << "the project's first layer";
    const auto shadowOn = [&](StandardAnimationLayer& layer) {
        auto shadow = std::make_shared<DropShadowEffect>(GUID());
        shadow->effectTargetId = layer.id();
        clip->layers.add(shadow);
        clip->markLayerAsAdded(shadow->id());
        layer.effects = std::vector<GUID>{shadow->id()};
        clip->markLayerAsUpdated(layer.id());
    };
    shadowOn(*drawn);
    // A blue square on the page's right, on a layer of its own above the drawn one.
    auto shaped = std::make_shared<StandardAnimationLayer>(GUID("shape"));
    shaped->name = "Shape";
    clip->layers.add(shaped);
    clip->data.animationLayerOrder.push_back(shaped->id());
    clip->markLayerAsAdded(shaped->id());
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), shaped->id(), 1, 1);
    auto square = std::make_shared<VectorLayer>(GUID());
    Path path;
    path.subpaths.push_back({{{{200, 80}, {}, {}}, {{280, 80}, {}, {}}, {{280, 160}, {}, {}}, {{200, 160}, {}, {}}}, true});
    VectorLayerShape shape;
    shape.path = std::move(path);
    shape.fill = Fill::color(RGBAColor{0.1f, 0.4f, 0.9f, 1});
    square->shapes.push_back(std::move(shape));
    drawing->add(*square);
    clip->layers.add(square);
    clip->markLayerAsAdded(square->id());
    clip->drawings.add(drawing);
    shaped->drawings.push_back(drawing->id());
    clip->markDrawingAsAdded(drawing->id());
    shadowOn(*shaped);
    project->mutableEditState().selectedClip = scene.id;
    project->mutableEditState().selectedAnimationLayer = drawn->id();
    ASSERT_TRUE(clips().saveAllChanges(project->id()));
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    const GUID drawnId = drawn->id();
    engine.reset();

    const auto app = launchInto(id);
    ASSERT_TRUE(app);
    ASSERT_TRUE(openTimelineRows(session));
    const auto effectsSwitch = session.waitForView("timeline.effects");
    ASSERT_TRUE(effectsSwitch) << "the effects switch of a clip with effects";
    // The switch's colour in a screenshot: how many of its pixels are red (the destructive
    // highlight of effects a tool hides) and how many of the accent's violet (effects shown).
    const auto switchColours = [&](const std::string& name) {
        screenshot(name);
        std::ifstream in(screenDir() / (name + ".png"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto picture = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
        std::pair<long, long> redViolet{0, 0};
        if (!picture.ok()) return redViolet;
        const auto& [x0, y0, w, h] = *effectsSwitch;
        for (long y = std::max(0L, y0); y < std::min(long(picture->height), y0 + h); ++y)
            for (long x = std::max(0L, x0); x < std::min(long(picture->width), x0 + w); ++x) {
                const std::byte* p = picture->pixels.data() + size_t(y * long(picture->width) + x) * 4;  // BGRA
                const int b = std::to_integer<int>(p[0]), r = std::to_integer<int>(p[2]);
                const int g = std::to_integer<int>(p[1]);
                redViolet.first += r > b + 100 && r > g + 100;
                redViolet.second += b > r + 60 && b > g + 100;
            }
        return redViolet;
    };
    const auto hidden = [](const std::pair<long, long>& c) { return c.first > 20 && c.second == 0; };
    const auto shown = [](const std::pair<long, long>& c) { return c.first == 0 && c.second > 20; };

    // The brush, the first tool: a stroke on the drawn layer, its effects hidden.
    const auto canvas = session.waitForView("editor/canvas");
    ASSERT_TRUE(canvas);
    const graphics::Point from{double((*canvas)[0] + (*canvas)[2] * 0.35), double((*canvas)[1] + (*canvas)[3] / 2)};
    ASSERT_TRUE(session.drag(from, {from.x + 60, from.y + 20}));
    ASSERT_TRUE(session.waitForView("layers.row." + drawnId.text()));
    std::pair<long, long> colours;
    EXPECT_TRUE(session.waitUntil([&] { return hidden(colours = switchColours("effects-guide-1-brush")); }))
        << "the brush hides the effects: red " << colours.first << ", violet " << colours.second;

    // The transform tool on the drawn layer's pixels: still hidden.
    ASSERT_TRUE(session.pressKeys("v"));
    ASSERT_TRUE(session.waitForView("editor/banner")) << "the transform tool announced";
    EXPECT_TRUE(session.waitUntil([&] { return hidden(colours = switchColours("effects-guide-2-transform-pixels")); }))
        << "moving a pixel layer's pixels hides them: red " << colours.first << ", violet " << colours.second;

    // The transform tool on the shape's layer: shown again.
    const auto shapeRow = session.waitForView("layers.row." + shaped->id().text());
    ASSERT_TRUE(shapeRow) << "the shape's row in the timeline";
    ASSERT_TRUE(session.clickCentre(*shapeRow));
    EXPECT_TRUE(session.waitUntil([&] { return shown(colours = switchColours("effects-guide-3-transform-shape")); }))
        << "the transform tool shows them on the shape: red " << colours.first << ", violet " << colours.second;
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

}  // namespace
}  // namespace pemlark::apptest
