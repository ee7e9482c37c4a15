// Clicks of the mouse on the canvas's gizmos, sent by xdotool to the flickmoth executable: with
// the pointer a double click enters what the layer holds (a text: the text tool, a path: the path
// tool, a symbol: its clip, a group: its child) and a click in the gizmo right after a click on it,
// further off, is a tap of its own, with the text tool it selects a word and a triple
// click the whole text, also when the word was selected; with the path tool a click on a point
// selects it and the next opens its actions; the text typed with the text tool takes the
// editing keys of a text field; a click beside a text its bone turns chooses nothing, one on its
// letters chooses it, and with the pointer its gizmo stands on the turned text, whose corner
// handle scales it. What was entered, typed, drawn, chosen and scaled is read back from the
// project the program saved as it quit.
//
// xdotool sends each click's press and release at once and waits CLICK_DELAY between clicks; the
// program stamps the clicks with the X server's times and judges the interval between taps by
// them, so the gap seen is CLICK_DELAY plus xdotool's own scheduling, far inside the 0.35 s a
// tap waits for the next. A busy program loses nothing by that: its main loop takes the window
// system's queued input before the timers that came due meanwhile.
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/render/TextLayout.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "tests/app/AppStrokeSessionSupport.hpp"
#include "tests/testkit/KindsTestSupport.hpp"

#include <numbers>

namespace pemlark::apptest {
namespace {

// The window frame between two points, and the frame grown by 20 points each way.
WindowSession::Frame box(graphics::Point from, graphics::Point to) {
    return {long(from.x), long(from.y), long(to.x - from.x), long(to.y - from.y)};
}
WindowSession::Frame around(const WindowSession::Frame& f) { return {f[0] - 20, f[1] - 20, f[2] + 40, f[3] + 40}; }

constexpr int CLICK_DELAY_MS = 60;

const GUID GROUP_ID("gizmo-taps.group"), CHILD_ID("gizmo-taps.child"), SYMBOL_ID("gizmo-taps.symbol");

// One drawing on the scene's animation layer: a black rectangle as large as the 640 x 480 scene,
// its ids named after prefix.
void drawSceneSizedBlackRectangle(AnimationClip& inner, const std::string& prefix) {
    for (const GUID& id : inner.data.animationLayerOrder) {
        const auto layer = layerAs<StandardAnimationLayer>(inner.layers[id]);
        if (!layer) continue;
        auto drawing = std::make_shared<AnimationDrawing>(GUID(prefix + ".inner-drawing"), layer->id(), 1, 1);
        auto rectangle = std::make_shared<VectorLayer>(GUID(prefix + ".inner-rectangle"));
        Path path;
        path.subpaths.push_back({{{{0, 0}, {}, {}}, {{640, 0}, {}, {}}, {{640, 480}, {}, {}}, {{0, 480}, {}, {}}}, true});
        rectangle->shapes.push_back({});
        rectangle->shapes.back().path = std::move(path);
        rectangle->shapes.back().fill = Fill::color({0, 0, 0, 1});
        drawing->add(*rectangle);
        inner.layers.add(rectangle);
        inner.markLayerAsAdded(rectangle->id());
        inner.drawings.add(drawing);
        layer->drawings.push_back(drawing->id());
        inner.markDrawingAsAdded(drawing->id());
        return;
    }
}

class AppGizmoTapSession : public AppStrokeSession {
protected:
    // A 640 x 480 project whose scene shows, above its empty animation layer (selected), layer
    // "Shapes" whose drawing holds group G of a 120-pixel black square at (40, 300) and the text
    // "Hello world" at (200, 210), and above that a symbol of a second scene, a black rectangle as
    // large as the scene, at 0.3 of its size at (400, 300).
    GUID makeLayeredProject() {
        if (!engine) engine = Engine::make();
        const std::shared_ptr<Project> project = newProject("Gizmo taps", {640, 480});
        const AnimationClipHandle scene = project->scenes().front();
        const auto clip = clips().get(scene, project->id(), nullptr);
        const auto inner = project->addScene("Inner", SmartSetupWorkflow::traditional, true, clips());
        EXPECT_TRUE(clip && inner);
        if (!clip || !inner) return project->id();
        // The scene's own empty animation layer, where the path and the first text go.
        std::optional<GUID> empty;
        for (const GUID& id : clip->data.animationLayerOrder)
            if (layerAs<StandardAnimationLayer>(clip->layers[id])) empty = id;
        EXPECT_TRUE(empty);
        const auto addLayer = [&](const std::shared_ptr<BaseLayer>& layer, bool animation) {
            clip->layers.add(layer);
            if (animation) clip->data.animationLayerOrder.push_back(layer->id());
            clip->markLayerAsAdded(layer->id());
        };
        auto shapes = std::make_shared<StandardAnimationLayer>(GUID("gizmo-taps.shapes"));
        shapes->name = "Shapes";
        addLayer(shapes, true);
        auto drawing = std::make_shared<AnimationDrawing>(GUID("gizmo-taps.drawing"), shapes->id(), 1, 1);
        auto group = std::make_shared<GroupLayer>(GROUP_ID);
        group->name = "G";
        drawing->add(*group);
        auto child = std::make_shared<VectorLayer>(CHILD_ID);
        child->name = "C";
        child->shapes.push_back(test::squareShape({40, 300}, 120, {0, 0, 0, 1}));
        child->drawingId = drawing->id();
        child->parentGroupId = group->id();
        group->children.push_back(child->id());
        addLayer(group, false);
        addLayer(child, false);
        clip->drawings.add(drawing);
        shapes->drawings.push_back(drawing->id());
        clip->markDrawingAsAdded(drawing->id());
        // The second scene's animation layer: one drawing of a black rectangle as large as the scene.
        drawSceneSizedBlackRectangle(*inner, "gizmo-taps");
        auto text = std::make_shared<TextLayer>(GUID("gizmo-taps.text"));
        text->text = "Hello world";
        text->fontName = "DejaVu Sans";
        text->fontSize = 40;
        text->transform.position = {200, 210};
        drawing->add(*text);
        addLayer(text, false);
        auto symbol = std::make_shared<SymbolLayer>(inner->getHandle(), SYMBOL_ID);
        symbol->name = "S";
        symbol->transform.position = {400, 300};
        symbol->transform.scale = {0.3f, 0.3f};
        addLayer(symbol, true);
        return saveWithChosen(*project, scene, empty);
    }
    // Saves the project with the scene, its animation layer and, when given, a drawing layer
    // chosen, and lets this process's engine go before the program reads the library; the
    // project's id.
    GUID saveWithChosen(Project& project, const AnimationClipHandle& scene, std::optional<GUID> animationLayer,
                        std::optional<GUID> drawingLayer = std::nullopt) {
        project.mutableEditState().selectedClip = scene.id;
        project.mutableEditState().selectedAnimationLayer = animationLayer;
        if (drawingLayer) project.mutableEditState().selectedDrawingLayer = drawingLayer;
        EXPECT_TRUE(clips().saveAllChanges(project.id()));
        EXPECT_TRUE(ProjectSaves::saveProjectAndLibraries(project, services()));
        const GUID id = project.id();
        engine.reset();
        return id;
    }
    // Clicks at the point count times in a row, CLICK_DELAY_MS apart.
    bool clicks(graphics::Point at, int count) const {
        return session.run("xdotool mousemove --window \"$w\" " + std::to_string(long(at.x)) + " " + std::to_string(long(at.y)) +
                           " click --repeat " + std::to_string(count) + " --delay " + std::to_string(CLICK_DELAY_MS) + " 1");
    }
    // The project opened from the start screen and zoomed in about the page's middle by Ctrl
    // and the wheel; the page's frame then, none when it did not come zoomed in.
    std::optional<WindowSession::Frame> openZoomedIn(const GUID& projectId) {
        if (!openFromStartScreen(session, "library/item/" + projectId.text())) return std::nullopt;
        const auto fitted = settledPaper();
        if (!fitted || !controlWheelInWindow(session, on(*fitted, 0.5, 0.5), 4, 6)) return std::nullopt;
        const auto paper = settledPaper();
        if (!paper || (*paper)[2] <= (*fitted)[2] * 3 / 2) return std::nullopt;
        return paper;
    }
    // Clicks the point and waits until the screen shows a change within the frame (a gizmo come
    // over what the click selected); false when none came.
    bool clickAndSeeChange(graphics::Point at, const WindowSession::Frame& frame, const std::string& name) const {
        const auto before = readShot(shot(name));
        if (!before || !session.click(at)) return false;
        return session.waitUntil([&] {
            const auto after = readShot(shot(name + "-after"));
            if (!after) return false;
            long changed = 0;
            for (long y = frame[1]; y < frame[1] + frame[3]; ++y)
                for (long x = frame[0]; x < frame[0] + frame[2]; ++x)
                    if (before->inside(x, y) && after->inside(x, y) && before->at(x, y) != after->at(x, y)) ++changed;
            return changed >= 20;
        }, std::chrono::seconds(30));
    }
    // Whether the tool's item of the left toolbar shows the highlight of the chosen tool: just
    // inside its edge another colour than the bar's.
    bool toolShownChosen(const std::string& tool, const std::string& name) const {
        const auto item = session.waitForView("editor/tool/" + tool);
        if (!item) return false;
        bool chosen = false;
        session.waitUntil([&] {
            const auto picture = readShot(shot(name));
            if (!picture) return false;
            const long y = (*item)[1] + (*item)[3] / 2;
            const auto& bar = picture->at((*item)[0] + 1, y);
            const auto& inside = picture->at((*item)[0] + 6, y);
            chosen = std::abs(bar[0] - inside[0]) + std::abs(bar[1] - inside[1]) + std::abs(bar[2] - inside[2]) > 24;
            return chosen;
        }, std::chrono::seconds(20));
        return chosen;
    }
};

TEST_F(AppGizmoTapSession, DoubleClicksOnTheGizmosEnterTheLayerAndSelectAWordAndTripleClicksTheWholeText) {
    const GUID projectId = makeLayeredProject();
    const auto app = start();
    ASSERT_TRUE(app);
    // Zoomed in, the gizmos' handles wide apart.
    const auto paper = openZoomedIn(projectId);
    ASSERT_TRUE(paper);
    // Canvas pixels to window points.
    const auto at = [&](double x, double y) { return on(*paper, x / 640, y / 480); };
    const auto transformToolShows = [&] { return session.views().contains("tools.transform.snapping"); };

    // The path tool's three points, then the pointer: a double click in the path's box chooses
    // the path tool.
    ASSERT_TRUE(chooseTool("path"));
    for (const auto& [x, y] : {std::pair{360.0, 40.0}, {600.0, 60.0}, {480.0, 180.0}}) {
        ASSERT_TRUE(session.click(at(x, y)));
        ASSERT_TRUE(session.waitForSettledMap());
    }
    ASSERT_TRUE(chooseTool("pointer"));
    ASSERT_TRUE(session.waitUntil(transformToolShows));
    ASSERT_TRUE(clicks(at(420, 150), 2));
    EXPECT_TRUE(session.waitUntil([&] { return !transformToolShows(); })) << "another tool than the pointer";
    EXPECT_TRUE(toolShownChosen("path", "gizmo-taps-1-path-tool"));

    // Text typed with the text tool, then the pointer: a double click on it chooses the text tool.
    ASSERT_TRUE(chooseTool("text"));
    ASSERT_TRUE(session.click(at(40, 40)));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.type("Hello world"));
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForSettledMap());
    // The text's box: its frame as its glyphs have shown.
    const auto first = settledInkBetween(at(30, 30), at(340, 130), "gizmo-taps-2-text", 101);
    ASSERT_TRUE(first);
    // Over "world", clear of the box's handles.
    const graphics::Point world{double((*first)[0]) + 0.75 * double((*first)[2]), double((*first)[1]) + 0.5 * double((*first)[3])};
    ASSERT_TRUE(chooseTool("pointer"));
    ASSERT_TRUE(session.waitUntil(transformToolShows));
    ASSERT_TRUE(clicks(world, 2));
    EXPECT_TRUE(session.waitUntil([&] { return !transformToolShows(); })) << "another tool than the pointer";
    EXPECT_TRUE(toolShownChosen("text", "gizmo-taps-3-text-tool"));

    // With the text tool a double click selects the word, which the typing replaces; a triple
    // click on the second text selects it whole.
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(clicks(world, 2));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("gizmo-taps-4-word");
    ASSERT_TRUE(session.type("X"));
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForSettledMap());
    // The second text chosen by a click of the text tool (its frame comes round it), then
    // clicked on three times.
    const auto second = inkBetween(at(190, 200), at(520, 295), "gizmo-taps-5-second-text");
    ASSERT_TRUE(second);
    ASSERT_TRUE(clickAndSeeChange(WindowSession::centreOf(*second), around(*second), "gizmo-taps-5-second-text-chosen"));
    ASSERT_TRUE(clicks(WindowSession::centreOf(*second), 3));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("gizmo-taps-6-whole");
    ASSERT_TRUE(session.type("Z"));
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForSettledMap());

    // The symbol chosen in the timeline, then a double click in its box: its clip opens, and the
    // crumbs lead back.
    ASSERT_TRUE(chooseTool("pointer"));
    const auto row = session.waitForView("layers.row." + SYMBOL_ID.text());
    ASSERT_TRUE(row && session.waitForSettledMap());
    ASSERT_TRUE(clickAndSeeChange(WindowSession::centreOf(*row), around(box(at(400, 300), at(592, 444))), "gizmo-taps-7-symbol-chosen"));
    ASSERT_TRUE(clicks(at(544, 343), 2));
    EXPECT_TRUE(session.waitForView("editor/breadcrumbs")) << "the symbol's clip opened";
    screenshot("gizmo-taps-7-symbol");
    ASSERT_TRUE(click("breadcrumbs.previous"));
    ASSERT_TRUE(session.waitForViewToGo("editor/breadcrumbs"));
    ASSERT_TRUE(session.waitForSettledMap());

    // A click on the square selects its group; a double click further in selects the square,
    // which Shift and the right arrow then move 10 pixels.
    ASSERT_TRUE(clickAndSeeChange(at(60, 320), around(box(at(40, 300), at(160, 420))), "gizmo-taps-8-group-chosen"));
    ASSERT_TRUE(clicks(at(130, 400), 2));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("gizmo-taps-8-child");
    ASSERT_TRUE(session.pressKeys("shift+Right"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("gizmo-taps-9-moved");

    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    EXPECT_EQ(storedTexts(projectId), (std::vector<std::string>{"Hello X", "Z"}))
        << "the word typed over, the whole text typed over";
    const auto stored = storedScene(projectId);
    ASSERT_TRUE(stored);
    const auto group = layerAs<GroupLayer>(stored->layers[GROUP_ID]);
    const auto child = layerAs<VectorLayer>(stored->layers[CHILD_ID]);
    ASSERT_TRUE(group && child);
    EXPECT_TRUE(child->transform.position == (Float2{10, 0}) && group->transform.position == (Float2{0, 0}))
        << "the square moved, its group stayed: the square at " << child->transform.position.x << ", "
        << child->transform.position.y << ", the group at " << group->transform.position.x << ", "
        << group->transform.position.y;
}

// With the layers panel open, the symbol's clip entered from its layer and left by the crumbs:
// the page, fitted beside the panel when the clip was entered, comes back fitted into the area
// the editor now leaves free, not where the closed panel left it.
TEST_F(AppGizmoTapSession, APageFittedBesideTheLayersPanelComesBackFittedFromASymbolsClip) {
    const GUID projectId = makeLayeredProject();
    const auto app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + projectId.text()));
    const auto fitted = settledPaper();
    ASSERT_TRUE(fitted);
    ASSERT_TRUE(click("editor/layers"));
    ASSERT_TRUE(session.waitForView("editor.layers"));
    ASSERT_TRUE(session.waitForSettledMap());
    const auto before = settledPaper();
    ASSERT_TRUE(before);
    screenshot("symbol-back-0-panel");
    const auto at = [&](double x, double y) { return on(*before, x / 640, y / 480); };
    ASSERT_TRUE(chooseTool("pointer"));
    const auto row = session.waitForView("layers.row." + SYMBOL_ID.text());
    ASSERT_TRUE(row && session.waitForSettledMap());
    ASSERT_TRUE(clickAndSeeChange(WindowSession::centreOf(*row), around(box(at(400, 300), at(592, 444))), "symbol-back-1-chosen"));
    const auto chosen = settledPaper();
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(clicks(at(544, 343), 2));
    ASSERT_TRUE(session.waitForView("editor/breadcrumbs")) << "the symbol's clip opened";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("symbol-back-2-inside");
    ASSERT_TRUE(click("breadcrumbs.previous"));
    ASSERT_TRUE(session.waitForViewToGo("editor/breadcrumbs"));
    ASSERT_TRUE(session.waitForSettledMap());
    const auto after = settledPaper();
    ASSERT_TRUE(after);
    screenshot("symbol-back-3-back");
    // The new editor of the scene shows no panel: the page is where it was fitted before the
    // panel opened. Its left and top edges are its own (the chosen symbol's handles stick out
    // right and below).
    ASSERT_NE((*chosen)[0], (*fitted)[0]) << "the panel moved the page";
    EXPECT_EQ((std::array<long, 2>{(*after)[0], (*after)[1]}), (std::array<long, 2>{(*fitted)[0], (*fitted)[1]}))
        << "the page fitted into the free area again, not where the closed panel left it";
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

// "hello brave world" typed with the text tool, then, a second apart, a click on "brave", a
// double click there (the word selected) and a triple click there: the whole text is selected and
// the typing replaces it. The tap actions, opened at the triple click's first lift, came over the
// canvas and took its later clicks, so only the word stayed selected.
TEST_F(AppGizmoTapSession, ATripleClickOnASelectedWordSelectsTheWholeText) {
    const GUID projectId = makeProject("Text taps");
    engine.reset();
    const auto app = start();
    ASSERT_TRUE(app);
    const auto paper = openZoomedIn(projectId);
    ASSERT_TRUE(paper);
    const auto at = [&](double x, double y) { return on(*paper, x / 640, y / 480); };

    ASSERT_TRUE(chooseTool("text"));
    ASSERT_TRUE(session.click(at(200, 150)));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.type("hello brave world"));
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForSettledMap());
    const auto text = settledInkBetween(at(190, 140), at(640, 300), "text-taps-1-typed", 101);
    ASSERT_TRUE(text);
    // The middle of "brave", the middle of the text.
    const graphics::Point brave = WindowSession::centreOf(*text);
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
    ASSERT_TRUE(clicks(brave, 1));
    ASSERT_TRUE(session.waitForSettledMap());
    pause();
    ASSERT_TRUE(clicks(brave, 2));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("text-taps-2-word");
    pause();
    ASSERT_TRUE(clicks(brave, 3));
    ASSERT_TRUE(session.waitForSettledMap());
    pause();
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("text-taps-3-whole");
    EXPECT_FALSE(session.views().contains("editor/gizmos/text/actions")) << "no tap actions over the text";
    ASSERT_TRUE(session.type("Z"));
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForSettledMap());

    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    EXPECT_EQ(storedTexts(projectId), (std::vector<std::string>{"Z"})) << "the whole text typed over";
}

// Two lines typed with the text tool, then the editing keys as in a text field: Home and "A"
// at the second line's start, End and Shift+Home selecting that line, which "B" replaces, Up,
// Home and Delete taking the first line's first letter, End and "!" at its end. Relaunched, a
// click into the first line, End, Shift+Home and Delete clear it. Home and End moved nothing,
// Shift with them selected nothing and Delete removed nothing.
TEST_F(AppGizmoTapSession, HomeEndShiftHomeAndDeleteEditTheCanvasTextAsInATextFieldAndAfterARelaunch) {
    const GUID projectId = makeProject("Text keys");
    engine.reset();
    auto app = start();
    ASSERT_TRUE(app);
    const auto paper = openZoomedIn(projectId);
    ASSERT_TRUE(paper);
    const auto at = [&](double x, double y) { return on(*paper, x / 640, y / 480); };
    const auto keys = [&](const std::string& k) { return session.pressKeys(k) && session.waitForSettledMap(); };
    const auto type = [&](const std::string& t) { return session.type(t) && session.waitForSettledMap(); };

    ASSERT_TRUE(chooseTool("text"));
    ASSERT_TRUE(session.click(at(200, 150)));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(type("hello"));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(type("world"));
    ASSERT_TRUE(keys("Home"));
    ASSERT_TRUE(type("A"));
    ASSERT_TRUE(keys("End shift+Home"));
    screenshot("text-keys-1-line-selected");
    ASSERT_TRUE(type("B"));
    ASSERT_TRUE(keys("Up Home Delete End"));
    ASSERT_TRUE(type("!"));
    screenshot("text-keys-2-edited");
    ASSERT_TRUE(keys("Escape"));
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    EXPECT_EQ(storedTexts(projectId), (std::vector<std::string>{"ello!\nB"}));

    // Relaunched: the text's first line, found by its glyphs, cleared by the same keys.
    app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + projectId.text()));
    const auto again = settledPaper();
    ASSERT_TRUE(again);
    const auto atAgain = [&](double x, double y) { return on(*again, x / 640, y / 480); };
    ASSERT_TRUE(chooseTool("text"));
    const auto text = settledInkBetween(atAgain(190, 140), atAgain(640, 400), "text-keys-3-relaunched", 10);
    ASSERT_TRUE(text);
    ASSERT_TRUE(session.click({double((*text)[0]) + 0.5 * double((*text)[2]), double((*text)[1]) + 0.25 * double((*text)[3])}));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(keys("End shift+Home Delete"));
    screenshot("text-keys-4-cleared");
    ASSERT_TRUE(keys("Escape"));
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    EXPECT_EQ(storedTexts(projectId), (std::vector<std::string>{"\nB"}));
}

// The Edit menu's Cut, Copy and Paste while a text is typed on the canvas act on its letters, as
// Ctrl+X, C and V do, and never on the layer: they cut, copied and pasted the text layer whole.
TEST_F(AppGizmoTapSession, TheEditMenuCutsCopiesAndPastesTheLettersOfTheCanvasTextAsItsKeysDo) {
    const GUID projectId = makeProject("Text menu");
    engine.reset();
    const auto app = start();
    ASSERT_TRUE(app);
    const auto paper = openZoomedIn(projectId);
    ASSERT_TRUE(paper);
    const auto keys = [&](const std::string& k) { return session.pressKeys(k) && session.waitForSettledMap(); };
    const auto type = [&](const std::string& t) { return session.type(t) && session.waitForSettledMap(); };

    ASSERT_TRUE(chooseTool("text"));
    ASSERT_TRUE(session.click(on(*paper, 200.0 / 640, 150.0 / 480)));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(type("ab cd"));
    ASSERT_TRUE(keys("shift+Left shift+Left"));
    ASSERT_TRUE(chooseFromEditMenu(session, "cutFromMenu"));
    ASSERT_TRUE(keys("Home"));
    ASSERT_TRUE(chooseFromEditMenu(session, "pasteFromMenu"));
    ASSERT_TRUE(keys("shift+End"));
    ASSERT_TRUE(chooseFromEditMenu(session, "copyFromMenu"));
    ASSERT_TRUE(keys("End"));
    ASSERT_TRUE(chooseFromEditMenu(session, "pasteFromMenu"));
    // The keys do the same: the first "cd" cut by Ctrl+X and pasted twice at the end by Ctrl+V.
    ASSERT_TRUE(keys("Home shift+Right shift+Right ctrl+x End ctrl+v ctrl+v"));
    screenshot("text-menu-1-edited");
    ASSERT_TRUE(keys("Escape"));
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    EXPECT_EQ(storedTexts(projectId), (std::vector<std::string>{"ab ab cdcd"})) << "one text layer, its letters edited";
}

// The path tool's three points, the middle one 4 pixels below the page's top edge (within
// snapping reach), then, a second apart, a click on it and another: it is selected, then its
// actions open, and the path keeps its three points where they were. The path tool's tap on the
// canvas took the same clicks and put a point into the segment beside the one clicked.
TEST_F(AppGizmoTapSession, ClicksOnAPathPointSelectItAndOpenItsActionsWithoutChangingThePath) {
    const GUID projectId = makeProject("Path taps");
    engine.reset();
    const auto app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + projectId.text()));
    const auto paper = settledPaper();
    ASSERT_TRUE(paper);

    ASSERT_TRUE(putPathPoints(*paper, {{150, 300}, {320, 4}, {490, 300}}));
    ASSERT_TRUE(clickApart(onPage(*paper, 320, 4)));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(session.views().contains("editor/path/actions")) << "the first click only selects";
    ASSERT_TRUE(session.click(onPage(*paper, 320, 4)));
    EXPECT_TRUE(session.waitForView("editor/path/actions")) << "the second click opens the point's actions";
    screenshot("path-taps-1-actions");
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForViewToGo("editor/path/actions"));

    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    const std::vector<Path> paths = storedPaths(projectId);
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(paths[0].subpaths.size(), 1u);
    const auto& points = paths[0].subpaths[0].controlPoints;
    ASSERT_EQ(points.size(), 3u) << "no point put in beside the one clicked";
    // The points lie in page pixels: the middle one stayed 4 pixels below the edge, not on it.
    EXPECT_NEAR(points[1].position.y, 4, 2) << "the middle point stayed where it was put";
}

// The Background row chosen and a stroke of the brush, then the row again, a click of the text
// tool, "hello" typed, Ctrl+A and "Z" typed: the stroke and the text each go into a new animation
// layer right above the background, and Ctrl+A selects what was typed, so that "Z" replaces it.
// Each new animation layer stayed empty (the letters then ran as the tools' keys), and Ctrl+A
// chose the layers.
TEST_F(AppGizmoTapSession, OnTheBackgroundRowAStrokeAndATextGoIntoNewLayersAndCtrlASelectsTheTypedText) {
    const GUID projectId = makeProject("Background row");
    std::optional<GUID> background;
    std::vector<GUID> layersBefore;
    if (const auto project = library().getProject(projectId))
        if (const auto clip = clips().get(project->scenes().front(), projectId, nullptr)) {
            layersBefore = clip->data.animationLayerOrder;
            for (const GUID& id : layersBefore)
                if (clip->layers[id] && clip->layers[id]->type() == LayerType::background) background = id;
        }
    ASSERT_TRUE(background) << "a new project's scene has its background";
    engine.reset();
    const auto app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + projectId.text()));
    // The brush is a new project's tool (a press on its item would open its settings).
    ASSERT_TRUE(click("layers.row." + background->text()));
    EXPECT_TRUE(drawStroke("background-row-1-stroke")) << "the stroke's ink shows";
    ASSERT_TRUE(click("layers.row." + background->text()));
    ASSERT_TRUE(chooseTool("text"));
    const auto paper = settledPaper();
    ASSERT_TRUE(paper);
    ASSERT_TRUE(session.click(on(*paper, 0.6, 0.5)));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.type("hello"));
    ASSERT_TRUE(session.pressKeys("ctrl+a"));
    ASSERT_TRUE(session.type("Z"));
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("background-row-2-text");

    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    const auto stored = storedScene(projectId);
    ASSERT_TRUE(stored);
    // The animation layer of the text, and the new one of a pixel layer.
    std::vector<std::string> texts;
    std::optional<GUID> textSequence, strokeSequence;
    for (const auto& [id, layer] : stored->layers) {
        const auto drawing = layer->drawingId ? stored->getDrawing(*layer->drawingId) : nullptr;
        const std::optional<GUID> sequence = drawing ? drawing->layerId : std::nullopt;
        if (const auto text = layerAs<TextLayer>(layer)) {
            texts.push_back(text->text);
            textSequence = sequence;
        } else if (layerAs<PixelLayer>(layer) && sequence &&
                   std::count(layersBefore.begin(), layersBefore.end(), *sequence) == 0) {
            strokeSequence = sequence;
        }
    }
    EXPECT_EQ(texts, std::vector<std::string>{"Z"}) << "Ctrl+A selected the typed text";
    const std::vector<GUID>& order = stored->data.animationLayerOrder;
    ASSERT_EQ(order.size(), layersBefore.size() + 2) << "a new animation layer for each";
    ASSERT_TRUE(textSequence && strokeSequence);
    const auto at = [&](const GUID& id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    EXPECT_EQ(at(*textSequence), at(*background) + 1) << "the text's layer right above the background";
    EXPECT_EQ(at(*strokeSequence), at(*background) + 2) << "the stroke's above it, added before it";
}

// Layer A of two squares at opposite corners, its box round the page's middle, and layer B, a
// square there, above it; A chosen by a click with the pointer. Then a click on A's gizmo and at
// once one on B, further off than a run of taps reaches: B is chosen, and the actions shown are
// B's (Merge Down, as B lies above A), once. The gizmo's tap, waiting for its double tap, ended
// its run only after the second click was handed out and lost that click, so A's actions stayed
// over B chosen; taken, it showed a second popover over the first. A second click that comes
// after A's actions have shown (a loaded machine) closes them, as a click outside a popover
// does, and the pair is tried again.
TEST_F(AppGizmoTapSession, AClickElsewhereInTheGizmoRightAfterATapOnItIsATapToo) {
    if (!engine) engine = Engine::make();
    const std::shared_ptr<Project> project = newProject("Gizmo tap then elsewhere", {640, 480});
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    ASSERT_TRUE(clip);
    auto shapes = std::make_shared<StandardAnimationLayer>(GUID("gizmo-elsewhere.shapes"));
    shapes->name = "Shapes";
    clip->layers.add(shapes);
    clip->data.animationLayerOrder.push_back(shapes->id());
    clip->markLayerAsAdded(shapes->id());
    auto drawing = std::make_shared<AnimationDrawing>(GUID("gizmo-elsewhere.drawing"), shapes->id(), 1, 1);
    const GUID aId("gizmo-elsewhere.a"), bId("gizmo-elsewhere.b");
    const std::vector<std::pair<GUID, std::vector<Float2>>> layers{{aId, {{60, 60}, {460, 340}}}, {bId, {{280, 200}}}};
    for (const auto& [id, corners] : layers) {
        auto layer = std::make_shared<VectorLayer>(id);
        layer->name = id == aId ? "A" : "B";
        for (const Float2 corner : corners) layer->shapes.push_back(test::squareShape(corner, 80, {0, 0, 0, 1}));
        drawing->add(*layer);
        clip->layers.add(layer);
        clip->markLayerAsAdded(layer->id());
    }
    clip->drawings.add(drawing);
    shapes->drawings.push_back(drawing->id());
    clip->markDrawingAsAdded(drawing->id());
    const GUID projectId = saveWithChosen(*project, scene, shapes->id());

    const auto app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + projectId.text()));
    const auto paper = settledPaper();
    ASSERT_TRUE(paper);
    const auto at = [&](double x, double y) { return on(*paper, x / 640, y / 480); };
    // On A's upper square and on B.
    const graphics::Point a = at(100, 100), b = at(320, 240);
    ASSERT_GT(std::hypot(b.x - a.x, b.y - a.y), 100) << "the clicks lie further apart than a run of taps reaches";
    ASSERT_TRUE(chooseTool("pointer"));
    ASSERT_TRUE(clickAndSeeChange(a, around(box(at(60, 60), at(540, 420))), "gizmo-elsewhere-1-a-chosen"));

    const std::string actions = "editor/gizmos/transform/actions";
    const auto move = [](graphics::Point p) {
        return " mousemove --window \"$w\" " + std::to_string(long(p.x)) + " " + std::to_string(long(p.y));
    };
    bool taken = false;
    for (int attempt = 0; attempt < 3 && !taken; ++attempt) {
        // Clear of the click that chose A, whose run of taps has ended.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_TRUE(session.waitForSettledMap());
        ASSERT_TRUE(session.run("xdotool" + move(a) + " click 1" + move(b) + " click 1"));
        // B's actions come once its tap has waited for a double tap; none show when the second
        // click closed A's.
        if (session.waitForView(actions, std::chrono::seconds(5)))
            session.waitUntil([&] { return session.views().contains("actions.Merge Down"); }, std::chrono::seconds(5));
        ASSERT_TRUE(session.waitForSettledMap());
        screenshot("gizmo-elsewhere-2-attempt-" + std::to_string(attempt));
        const auto shown = session.views();
        if (!shown.contains(actions)) continue;
        ASSERT_TRUE(shown.contains("actions.Merge Down")) << "the actions shown are B's, not A's";
        taken = true;
        ASSERT_TRUE(session.pressKeys("Escape"));
        EXPECT_TRUE(session.waitForViewToGo(actions, std::chrono::seconds(20))) << "one popover of actions, not two";
    }
    ASSERT_TRUE(taken) << "the second click came after A's actions had shown, three times";

    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    readLibraryAgain();
    const std::shared_ptr<Project> stored = library().getProject(projectId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->editState().selectedDrawingLayer, std::optional<GUID>(bId)) << "B chosen by the second click";
}

// A symbol of a scene-sized black rectangle, at 0.2 of its size, beside a small square in the
// drawing of layer "Shapes", with a bones effect whose one bone is keyed 1500 symbol units (300
// pixels of the page) to the right of its bind place: with the pointer the page draws the symbol
// 300 pixels to the right of its own place, a click there chooses it (its gizmo comes round it)
// and a double click opens its clip; the symbol's own place is saved unchanged.
TEST_F(AppGizmoTapSession, ADoubleClickWhereABoneMovedASymbolOpensItsClip) {
    if (!engine) engine = Engine::make();
    const std::shared_ptr<Project> project = newProject("Gizmo bone-moved symbol", {640, 480});
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    const auto inner = project->addScene("Inner", SmartSetupWorkflow::traditional, true, clips());
    ASSERT_TRUE(clip && inner);
    drawSceneSizedBlackRectangle(*inner, "gizmo-bones");
    const auto shapes = addTimelineLayer(*clip, GUID("gizmo-bones.shapes"), "Shapes");
    auto drawing = std::make_shared<AnimationDrawing>(GUID("gizmo-bones.drawing"), shapes->id(), 1, 1);
    auto symbol = std::make_shared<SymbolLayer>(inner->getHandle(), SYMBOL_ID);
    symbol->name = "S";
    symbol->transform.position = {60, 190};
    symbol->transform.scale = {0.2f, 0.2f};
    drawing->add(*symbol);
    auto dot = std::make_shared<VectorLayer>(GUID("gizmo-bones.dot"));
    dot->name = "Dot";
    dot->shapes.push_back(test::squareShape({20, 420}, 40, {0, 0, 0, 1}));
    drawing->add(*dot);
    auto rig = std::make_shared<BoneEffect>(GUID("gizmo-bones.rig"));
    Bone bone;
    bone.bindPose = {{320, 240}, 0, 200};
    rig->bones = {bone};
    KeyframeChannelData moved;
    moved.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{320.0f + 1500}, 0);
    rig->keyframes = KeyframeData{};
    rig->keyframes->set(BoneEffect::Channels::POSX(0), std::move(moved));
    rig->effectTargetId = symbol->id();
    symbol->effects = std::vector<GUID>{rig->id()};
    addDrawingTo(*clip, *shapes, drawing, {symbol, dot, rig});
    const GUID projectId = saveWithChosen(*project, scene, shapes->id());

    const auto app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + projectId.text()));
    const auto paper = settledPaper();
    ASSERT_TRUE(paper);
    const auto at = [&](double x, double y) { return on(*paper, x / 640, y / 480); };
    ASSERT_TRUE(chooseTool("pointer"));
    // Drawn 128 x 96 from (360, 190) of the page: none of it at the symbol's own place.
    const graphics::Point drawn = at(424, 238), own = at(124, 238);
    EXPECT_TRUE(session.waitUntil([&] {
        const auto picture = readShot(shot("gizmo-bones-1-drawn"));
        return picture && isInk(picture->at(long(drawn.x), long(drawn.y))) && !isInk(picture->at(long(own.x), long(own.y)));
    })) << "drawn where the bone moved it";
    // A click there chooses the symbol in place of the square, which the drawing's gizmo came
    // round; a double click then opens the symbol's clip.
    EXPECT_TRUE(clickAndSeeChange(drawn, around(box(at(20, 190), at(488, 460))), "gizmo-bones-2-chosen"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(clicks(drawn, 2));
    EXPECT_TRUE(session.waitForView("editor/breadcrumbs")) << "the symbol's clip opened";
    screenshot("gizmo-bones-2-entered");
    if (session.views().contains("editor/breadcrumbs")) {
        ASSERT_TRUE(click("breadcrumbs.previous"));
        ASSERT_TRUE(session.waitForViewToGo("editor/breadcrumbs"));
    }

    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    const auto stored = storedScene(projectId);
    ASSERT_TRUE(stored);
    const auto storedSymbol = layerAs<SymbolLayer>(stored->layers[SYMBOL_ID]);
    ASSERT_TRUE(storedSymbol);
    EXPECT_EQ(storedSymbol->transform.position, (Float2{60, 190})) << "the bone moves only what is drawn";
}

// A long text in the drawing of layer "Words", bound to its own bone turned an eighth about the
// text's origin, and a small square "Dot", chosen. With the pointer, a click on the empty page
// beside the turned line (inside the box round it, far from its letters) chooses nothing: the Dot
// stays chosen, as its row in the layers panel shows, and a click on its row then opens its
// actions, as a click on the chosen row does; a click on the drawn text chooses the text. The
// project saved at the end has the text chosen. The text was hit on the whole box round its
// turned rectangle, so the click beside it chose it.
TEST_F(AppGizmoTapSession, AClickBesideATextTurnedByItsBoneChoosesNothingAndAClickOnItsLettersChoosesIt) {
    if (!engine) engine = Engine::make();
    const std::shared_ptr<Project> project = newProject("Gizmo turned text", {640, 480});
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    ASSERT_TRUE(clip);
    const auto words = addTimelineLayer(*clip, GUID("gizmo-turned.words"), "Words");
    auto drawing = std::make_shared<AnimationDrawing>(GUID("gizmo-turned.drawing"), words->id(), 1, 1);
    const GUID textId("gizmo-turned.text"), dotId("gizmo-turned.dot");
    auto text = std::make_shared<TextLayer>(textId);
    text->text = "A line turned by its bone";
    text->fontName = "DejaVu Sans";
    text->fontSize = 32;
    text->transform.position = {60, 100};
    drawing->add(*text);
    auto dot = std::make_shared<VectorLayer>(dotId);
    dot->name = "Dot";
    dot->shapes.push_back(test::squareShape({440, 60}, 30, {0, 0, 0, 1}));
    drawing->add(*dot);
    auto rig = std::make_shared<BoneEffect>(GUID("gizmo-turned.rig"));
    Bone bone;
    bone.bindPose = {{0, 0}, 0, 200};  // in the text's space: from its origin along its line
    rig->bones = {bone};
    KeyframeChannelData turned;
    turned.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{std::numbers::pi_v<float> / 4}, 0);
    rig->keyframes = KeyframeData{};
    rig->keyframes->set(BoneEffect::Channels::ROT(0), std::move(turned));
    rig->effectTargetId = text->id();
    text->effects = std::vector<GUID>{rig->id()};
    addDrawingTo(*clip, *words, drawing, {text, dot, rig});
    const GUID projectId = saveWithChosen(*project, scene, words->id(), dotId);

    const auto app = launchInto(projectId);
    ASSERT_TRUE(app);
    ASSERT_TRUE(click("editor/layers"));
    ASSERT_TRUE(session.waitForView("editor.layers"));
    ASSERT_TRUE(chooseTool("pointer"));
    const auto paper = settledPaper();
    ASSERT_TRUE(paper);
    const auto at = [&](double x, double y) { return on(*paper, x / 640, y / 480); };
    const std::string textRow = "layers.row." + textId.text(), dotRow = "layers.row." + dotId.text();
    ASSERT_TRUE(session.waitForView(textRow) && session.waitForView(dotRow));

    // The text's letters on the page, left of the square and its handles: the box round them, and
    // the letter pixel nearest their middle.
    std::vector<graphics::Point> letters;
    std::optional<WindowSession::Frame> box;
    ASSERT_TRUE(session.waitUntil([&] {
        const auto picture = readShot(shot("gizmo-turned-1-drawn"));
        if (!picture) return false;
        // Inside the page's edges, whose darker neighbours are no letters.
        const graphics::Point from = at(6, 6), to = at(400, 474);
        letters.clear();
        for (long y = long(from.y); y < long(to.y); ++y)
            for (long x = long(from.x); x < long(to.x); ++x)
                if (picture->inside(x, y) && isInk(picture->at(x, y))) letters.push_back({double(x), double(y)});
        const auto seen = inkBetween(from, to, "gizmo-turned-1-drawn-box");
        const bool same = seen && seen == box && (*seen)[2] > 100 && (*seen)[3] > 100;
        box = seen;
        return same;
    })) << "the turned text shows";
    double cx = 0, cy = 0;
    for (const graphics::Point& p : letters) cx += p.x, cy += p.y;
    cx /= double(letters.size()), cy /= double(letters.size());
    const graphics::Point onLetters = *std::min_element(letters.begin(), letters.end(), [&](const auto& a, const auto& b) {
        return std::hypot(a.x - cx, a.y - cy) < std::hypot(b.x - cx, b.y - cy);
    });
    // Beside the line: near the box's upper right corner, which a line running down to the right
    // leaves empty, far from every letter.
    const graphics::Point beside{double((*box)[0]) + 0.85 * double((*box)[2]), double((*box)[1]) + 0.15 * double((*box)[3])};
    const double clear = std::hypot(at(30, 0).x - at(0, 0).x, 0);
    ASSERT_TRUE(std::none_of(letters.begin(), letters.end(), [&](const auto& p) {
        return std::hypot(p.x - beside.x, p.y - beside.y) < clear;
    })) << "no letter within 30 page units of the point beside the line";

    // The rows' backgrounds: the Dot's shows it chosen, the text's not.
    const auto rowBackgrounds = [&](const std::string& name) -> std::optional<std::pair<std::array<int, 3>, std::array<int, 3>>> {
        const auto views = session.views();
        const auto picture = readShot(shot(name));
        if (!picture || !views.contains(textRow) || !views.contains(dotRow)) return std::nullopt;
        return std::pair{backgroundOf(*picture, views.at(textRow)), backgroundOf(*picture, views.at(dotRow))};
    };
    ASSERT_TRUE(session.waitForSettledMap());
    const auto start = rowBackgrounds("gizmo-turned-2-dot-chosen");
    ASSERT_TRUE(start);
    const auto [unchosen, chosen] = *start;
    ASSERT_NE(unchosen, chosen) << "the chosen row is drawn otherwise";

    // Beside the line: nothing chosen, the Dot stays. Its row clicked then opens its actions, as
    // only the chosen row does.
    ASSERT_TRUE(session.click(beside));
    ASSERT_TRUE(session.waitForSettledMap());
    const auto afterBeside = rowBackgrounds("gizmo-turned-3-beside");
    ASSERT_TRUE(afterBeside);
    EXPECT_EQ(afterBeside->first, unchosen) << "the text's row not chosen";
    EXPECT_EQ(afterBeside->second, chosen) << "the Dot's row still chosen";
    ASSERT_TRUE(click(dotRow));
    EXPECT_TRUE(session.waitUntil([&] {
        const auto views = session.views();
        return std::any_of(views.begin(), views.end(), [](const auto& v) { return v.first.starts_with("actions."); });
    })) << "the Dot's row was the chosen one: its actions open";
    screenshot("gizmo-turned-4-dot-actions");
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitUntil([&] {
        const auto views = session.views();
        return std::none_of(views.begin(), views.end(), [](const auto& v) { return v.first.starts_with("actions."); });
    }));

    // On the letters: the text is chosen.
    ASSERT_TRUE(session.click(onLetters));
    EXPECT_TRUE(session.waitUntil([&] {
        const auto now = rowBackgrounds("gizmo-turned-5-text-chosen");
        return now && now->first == chosen && now->second == unchosen;
    })) << "the text's row chosen, the Dot's no longer";

    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    readLibraryAgain();
    const std::shared_ptr<Project> stored = library().getProject(projectId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->editState().selectedDrawingLayer, std::optional<GUID>(textId)) << "the text chosen by the click on it";
}


// A text in the drawing of layer "Words", bound to its own bone turned an eighth about the text's
// origin (its pivot), beside a small square "Dot", chosen. With the pointer, a click on the text
// chooses it and the gizmo's handles come where the screen shows the turned text's layout
// rectangle: a handle's mark round the far corner of the turned rectangle, none round the corner
// of the box round it. That corner dragged on away from the
// pivot by a quarter of its distance scales the text by 1.25 about its origin, its turn by the
// bone and its own place and rotation kept, as the saved project shows. The gizmo stood on the box
// round the turned text, so the drag there moved the text instead.
TEST_F(AppGizmoTapSession, TheGizmoOfATextTurnedByItsBoneStandsOnTheTurnedTextAndItsCornerScalesIt) {
    if (!engine) engine = Engine::make();
    const std::shared_ptr<Project> project = newProject("Gizmo turned text scaled", {640, 480});
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    ASSERT_TRUE(clip);
    const auto words = addTimelineLayer(*clip, GUID("gizmo-scaled.words"), "Words");
    auto drawing = std::make_shared<AnimationDrawing>(GUID("gizmo-scaled.drawing"), words->id(), 1, 1);
    const GUID textId("gizmo-scaled.text"), dotId("gizmo-scaled.dot");
    const Float2 origin{160, 120};
    const float turn = std::numbers::pi_v<float> / 4;
    auto text = std::make_shared<TextLayer>(textId);
    text->text = "Turned";
    text->fontName = "DejaVu Sans";
    text->fontSize = 40;
    text->transform.position = origin;
    drawing->add(*text);
    auto rig = std::make_shared<BoneEffect>(GUID("gizmo-scaled.rig"));
    Bone bone;
    bone.bindPose = {{0, 0}, 0, 200};  // in the text's space: from its origin along its line
    rig->bones = {bone};
    KeyframeChannelData turned;
    turned.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{turn}, 0);
    rig->keyframes = KeyframeData{};
    rig->keyframes->set(BoneEffect::Channels::ROT(0), std::move(turned));
    rig->effectTargetId = text->id();
    text->effects = std::vector<GUID>{rig->id()};
    auto dot = std::make_shared<VectorLayer>(dotId);
    dot->name = "Dot";
    dot->shapes.push_back(test::squareShape({540, 60}, 30, {0, 0, 0, 1}));
    drawing->add(*dot);
    addDrawingTo(*clip, *words, drawing, {text, dot, rig});
    // The text's layout rectangle, as the program lays it out with the same fonts.
    TextDescriptor descriptor;
    descriptor.text = text->text;
    descriptor.font.font = FontHandle(text->fontName);
    descriptor.font.fontSize = text->fontSize;
    descriptor.layout.lineSpacing = text->lineSpacing;
    const Rect layout = TextLayout::calculateLayoutData(descriptor, *engine->resourceManager()).textBounds;
    ASSERT_GT(layout.size.x, 100) << "the text is laid out";
    const GUID projectId = saveWithChosen(*project, scene, words->id(), dotId);

    // Page points: the turned rectangle's far corner and the corner of the box round it.
    const AffineTransform drawn = AffineTransform::forRotation(turn, origin) * AffineTransform{1, 0, 0, 1, origin.x, origin.y};
    const Float2 corner = drawn * (layout.origin + layout.size);
    const Rect around = layout.aabbAfterTransform(AffineTransform::forRotation(turn, {0, 0}));
    const Float2 boxCorner = origin + around.origin + around.size;

    const auto app = start();
    ASSERT_TRUE(app);
    const auto paper = openZoomedIn(projectId);
    ASSERT_TRUE(paper);
    const auto at = [&](Float2 p) { return on(*paper, p.x / 640, p.y / 480); };
    ASSERT_TRUE(chooseTool("pointer"));
    // The page with the Dot's gizmo, far from the text, once the turned text shows.
    std::optional<Shot> bare;
    ASSERT_TRUE(session.waitUntil([&] {
        bare = readShot(shot("gizmo-scaled-1-dot-chosen"));
        const graphics::Point middle = at(drawn * (layout.origin + layout.size * 0.5f)), unturned = at(origin + Float2{110, 20});
        const auto inkNear = [&](graphics::Point c) {
            for (long y = long(c.y) - 6; y <= long(c.y) + 6; ++y)
                for (long x = long(c.x) - 6; x <= long(c.x) + 6; ++x)
                    if (bare->inside(x, y) && isInk(bare->at(x, y))) return true;
            return false;
        };
        return bare && inkNear(middle) && !inkNear(unturned);
    })) << "the text drawn turned";
    // Whether the pointer's overlay drew a handle's mark round the page point: the pixels it
    // changed within 12 window points of it reach at least 4 points each way from it, as a
    // handle's ring does and a line through it does not.
    const auto markedAround = [&](const Shot& withGizmo, Float2 page) {
        const graphics::Point c = at(page);
        long left = 0, right = 0, up = 0, down = 0;
        for (long y = long(c.y) - 12; y <= long(c.y) + 12; ++y)
            for (long x = long(c.x) - 12; x <= long(c.x) + 12; ++x) {
                if (changedPixels(*bare, withGizmo, {x, y, 1, 1}) == 0) continue;
                left = std::max(left, long(c.x) - x), right = std::max(right, x - long(c.x));
                up = std::max(up, long(c.y) - y), down = std::max(down, y - long(c.y));
            }
        return std::min({left, right, up, down}) >= 4;
    };
    ASSERT_TRUE(session.click(at(drawn * (layout.origin + layout.size * 0.5f))));
    std::optional<Shot> withGizmo;
    EXPECT_TRUE(session.waitUntil([&] {
        withGizmo = readShot(shot("gizmo-scaled-2-text-chosen"));
        return withGizmo && markedAround(*withGizmo, corner);
    })) << "a handle at the turned text's far corner";
    ASSERT_TRUE(withGizmo);
    EXPECT_FALSE(markedAround(*withGizmo, boxCorner)) << "no handle at the corner of the box round it";

    // The corner dragged on from the pivot (the text's origin) by a quarter of its distance.
    const Float2 to = origin + (corner - origin) * 1.25f;
    ASSERT_TRUE(session.drag(at(corner), at(to)));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("gizmo-scaled-3-dragged");
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();

    const auto stored = storedScene(projectId);
    ASSERT_TRUE(stored);
    const auto storedText = layerAs<TextLayer>(stored->layers[textId]);
    ASSERT_TRUE(storedText);
    EXPECT_NEAR(storedText->transform.scale.x, 1.25f, 0.03f) << "scaled by the drag";
    EXPECT_NEAR(storedText->transform.scale.y, 1.25f, 0.03f);
    EXPECT_NEAR(storedText->transform.position.x, origin.x, 0.5f) << "about its origin";
    EXPECT_NEAR(storedText->transform.position.y, origin.y, 0.5f);
    EXPECT_EQ(storedText->transform.rotation, 0) << "its own rotation kept";
    EXPECT_FALSE(storedText->keyframes && !storedText->keyframes->data.empty()) << "no keyframes";
    const auto storedRig = layerAs<BoneEffect>(stored->layers[rig->id()]);
    ASSERT_TRUE(storedRig && storedRig->keyframes);
    const KeyframeChannelData* storedTurn = storedRig->keyframes->get(BoneEffect::Channels::ROT(0));
    ASSERT_TRUE(storedTurn && storedTurn->count() == 1);
    const std::vector<float>* keyed = storedTurn->values.as<float>();
    ASSERT_TRUE(keyed && keyed->size() == 1);
    EXPECT_FLOAT_EQ(keyed->front(), turn) << "the bone's turn as it was";
}

}  // namespace
}  // namespace pemlark::apptest
