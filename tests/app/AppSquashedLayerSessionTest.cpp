// Clicks of the mouse on the canvas beside a layer that a keyed flip squashes to a line, sent by
// xdotool to the flickmoth executable with the pointer: the layer beneath is chosen, and on the
// empty page nothing, as read back from the project the program saved as it quit.
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "tests/app/AppStrokeSessionSupport.hpp"
#include "tests/testkit/KindsTestSupport.hpp"
#include "tests/testkit/SquareShape.hpp"

#include <array>
#include <optional>
#include <string>

namespace pemlark::apptest {
namespace {

class AppSquashedLayerSession : public AppStrokeSession {};

// Layer "Flipping" holds over frames 1 to 11 a black square "Under" from (220, 200) to (260, 240),
// above it a black rectangle "Flip" from (200, 200) to (400, 280) whose scale x is keyed 1 at
// frame 1 and -1 at frame 11 (linear) about its middle, and a small square "Dot", chosen. The
// play cursor stands at frame 6, where the flip squashes "Flip" to the line x = 300: the page
// shows the squares only. A click on the empty page right of the line, where the rectangle stood,
// chooses nothing, and one on "Under", where it stood too, chooses "Under", as the rows of the
// layers panel show; the project saved at the end has "Under" chosen. Before, both clicks chose
// the squashed rectangle: it was hit on the band of the page at its height, from edge to edge.
TEST_F(AppSquashedLayerSession, AClickBesideALayerSquashedByAKeyedFlipChoosesTheLayerBeneathOrNothing) {
    if (!engine) engine = Engine::make();
    const std::shared_ptr<Project> project = newProject("Squashed flip", {640, 480});
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    ASSERT_TRUE(clip);
    const auto flipping = addTimelineLayer(*clip, GUID("squashed.flipping"), "Flipping");
    auto drawing = std::make_shared<AnimationDrawing>(GUID("squashed.drawing"), flipping->id(), 1, 11);
    const GUID underId("squashed.under"), flipId("squashed.flip"), dotId("squashed.dot");
    auto under = std::make_shared<VectorLayer>(underId);
    under->name = "Under";
    under->shapes.push_back(test::squareShape({220, 200}, 40, {0, 0, 0, 1}));
    drawing->add(*under);
    auto flip = std::make_shared<VectorLayer>(flipId);
    flip->name = "Flip";
    flip->shapes.push_back(test::squareShape(Rect(200, 200, 200, 80), Fill::color({0, 0, 0, 1})));
    flip->transform.position = {300, 240};
    flip->transform.pivot = Float2{300, 240};
    flip->transform.autoUpdatePivot = false;
    test::keyFlipAcross(*flip);
    drawing->add(*flip);
    auto dot = std::make_shared<VectorLayer>(dotId);
    dot->name = "Dot";
    dot->shapes.push_back(test::squareShape({440, 60}, 30, {0, 0, 0, 1}));
    drawing->add(*dot);
    addDrawingTo(*clip, *flipping, drawing, {under, flip, dot});
    ProjectEditState& state = project->mutableEditState();
    state.selectedClip = scene.id;
    state.selectedAnimationLayer = flipping->id();
    state.selectedDrawingLayer = dotId;
    state.currentFrame = 6;
    ASSERT_TRUE(clips().saveAllChanges(project->id()));
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID projectId = project->id();
    engine.reset();

    const auto app = launchInto(projectId);
    ASSERT_TRUE(app);
    ASSERT_TRUE(click("editor/layers"));
    ASSERT_TRUE(session.waitForView("editor.layers"));
    ASSERT_TRUE(click("editor/tool/pointer") && session.waitForSettledMap());
    const auto paper = settledPaper();
    ASSERT_TRUE(paper);
    const auto at = [&](double x, double y) { return on(*paper, x / 640, y / 480); };
    // Frame 6 drawn: the square's ink, none where the rectangle's right half stood.
    ASSERT_TRUE(session.waitUntil([&] {
        const auto picture = readShot(shot("squashed-1-frame-6"));
        if (!picture) return false;
        const graphics::Point square = at(240, 220), rectangle = at(350, 240);
        return isInk(picture->at(long(square.x), long(square.y))) && !isInk(picture->at(long(rectangle.x), long(rectangle.y)));
    })) << "the page at frame 6 shows the square and not the squashed rectangle";

    // Which of the rows of Dot, Under and Flip show chosen, by the background of Dot's row at
    // the start.
    const std::string rows[] = {"layers.row." + dotId.text(), "layers.row." + underId.text(), "layers.row." + flipId.text()};
    for (const std::string& row : rows) ASSERT_TRUE(session.waitForView(row)) << row;
    ASSERT_TRUE(session.waitForSettledMap());
    const auto backgrounds = [&](const std::string& name) -> std::optional<std::array<std::array<int, 3>, 3>> {
        const auto views = session.views();
        const auto picture = readShot(shot(name));
        if (!picture) return std::nullopt;
        std::array<std::array<int, 3>, 3> seen;
        for (size_t i = 0; i < 3; ++i) {
            if (!views.contains(rows[i])) return std::nullopt;
            seen[i] = backgroundOf(*picture, views.at(rows[i]));
        }
        return seen;
    };
    const auto start = backgrounds("squashed-2-dot-chosen");
    ASSERT_TRUE(start);
    const std::array<int, 3> chosen = (*start)[0], unchosen = (*start)[1];
    ASSERT_NE(chosen, unchosen) << "the chosen row is drawn otherwise";
    const auto shows = [&](const std::string& name, size_t chosenRow) {
        return session.waitUntil([&] {
            const auto now = backgrounds(name);
            if (!now) return false;
            for (size_t i = 0; i < 3; ++i)
                if ((*now)[i] != (i == chosenRow ? chosen : unchosen)) return false;
            return true;
        });
    };

    // On the empty page right of the line: nothing chosen, Dot stays.
    ASSERT_TRUE(session.click(at(500, 240)));
    ASSERT_TRUE(session.waitForSettledMap());
    EXPECT_TRUE(shows("squashed-3-beside", 0)) << "Dot's row still chosen, Flip's not";
    // On the square, where the rectangle stood: the square.
    ASSERT_TRUE(session.click(at(240, 220)));
    EXPECT_TRUE(shows("squashed-4-under-chosen", 1)) << "Under's row chosen";

    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    readLibraryAgain();
    const std::shared_ptr<Project> stored = library().getProject(projectId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->editState().selectedDrawingLayer, std::optional<GUID>(underId))
        << "the square beneath chosen, and nothing by the click on the empty page";
    EXPECT_EQ(stored->editState().currentFrame, 6);
}

}  // namespace
}  // namespace pemlark::apptest
