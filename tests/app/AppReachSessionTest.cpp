// What the window reaches only through a second press, an effect's row or the actions, in sessions
// of the flickmoth executable: the path tool pressed again opens the ready-made shapes, and a
// choice is on the page and in the layers; an effect renamed from its row in the properties,
// copied there and pasted onto another layer; the guides shown over the page and their settings;
// drawings of two rows selected together, copied and pasted from the frame actions, then the two
// rows copied and pasted by the keys; a part of a moved group of shapes lassoed, copied and pasted
// from the Edit menu.
#include "engine/model/layers/effects/GaussianBlurEffect.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "tests/app/AppSessionSupport.hpp"

#include <set>

namespace pemlark::apptest {
namespace {

class AppReachSession : public AppProcessOnDisplay {
protected:
    [[nodiscard]] std::vector<std::string> rowsInside(const std::string& list) const {
        return layerRowsInside(session, list);
    }
    // How many pixels of the frame in the screenshot are grey, as a guide's faint lines on white
    // are (every channel between 150 and 245); -1 for a file that does not decode.
    static long greyPixels(const std::filesystem::path& png, const std::array<double, 4>& frame) {
        std::ifstream in(png, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto picture = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
        if (!picture.ok()) return -1;
        const long width = long(picture->width), height = long(picture->height);
        const auto* pixels = reinterpret_cast<const unsigned char*>(picture->pixels.data());
        long grey = 0;
        for (long y = std::max(0L, long(frame[1])); y < std::min(height, long(frame[1] + frame[3])); ++y)
            for (long x = std::max(0L, long(frame[0])); x < std::min(width, long(frame[0] + frame[2])); ++x) {
                const unsigned char* px = pixels + size_t(y * width + x) * 4;
                grey += std::all_of(px, px + 3, [](unsigned char c) { return c >= 150 && c <= 245; });
            }
        return grey;
    }
    // Waits for the view and clicks its centre where it rests once the window's frames hold still.
    bool clickSettled(const std::string& id) const {
        if (!session.waitForView(id) || !session.waitForSettledMap()) return false;
        const auto frame = session.waitForView(id);
        return frame && session.clickCentre(*frame);
    }
};

// The path tool's item pressed while the path tool is chosen opens the ready-made shapes, two
// columns of five rows' height under their title; the rectangle chosen is a new path layer, drawn
// in the middle of the page, listed in the layers panel and kept on disk.
TEST_F(AppReachSession, ThePathToolPressedAgainOpensTheShapesAndAChosenShapeIsOnThePageAndInTheLayers) {
    const std::shared_ptr<Project> project = newProject("Shapes", {640, 480});
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    engine.reset();
    const auto app = launchInto(id);
    ASSERT_TRUE(app);
    ASSERT_TRUE(clickSettled("editor/layers"));
    ASSERT_TRUE(session.waitForView("editor.layers")) << "the layers panel";
    ASSERT_TRUE(session.waitForSettledMap());
    const std::vector<std::string> rowsBefore = rowsInside("editor.layers");
    const auto paper = settledDocumentOnScreen();
    ASSERT_TRUE(paper);
    const std::filesystem::path empty = screenDir() / "reach-shapes-0-empty.png";
    ASSERT_TRUE(session.screenshot(empty));

    ASSERT_TRUE(clickSettled("editor/tool/path"));
    ASSERT_TRUE(session.waitForSettledMap());
    EXPECT_FALSE(session.views().contains("shapePresets")) << "the first press chooses the tool";
    ASSERT_TRUE(clickSettled("editor/tool/path"));
    const auto grid = session.waitForView("shapePresets");
    ASSERT_TRUE(grid) << "the second press opens the shapes";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("reach-shapes-1-popover");
    const auto views = session.views();
    const auto& g = views.at("shapePresets");
    EXPECT_EQ(g[2], 2 * 80) << "two columns of 80 points";
    EXPECT_EQ(g[3], 5 * 80) << "five rows of 80 points";
    const auto heart = views.find("shapePresets.8");
    ASSERT_NE(heart, views.end()) << "the nine shapes";
    EXPECT_EQ(heart->second[0], g[0]) << "the ninth in the first column";
    EXPECT_EQ(heart->second[1], g[1] + 4 * 80) << "of the fifth row";
    EXPECT_FALSE(views.contains("tools.transform.snapping")) << "the path tool is chosen";

    ASSERT_TRUE(clickSettled("shapePresets.0"));
    // The rectangle is drawn in the middle of the page in the primary colour, black.
    const std::array<long, 4> middle{long((*paper)[0] + (*paper)[2] * 0.4), long((*paper)[1] + (*paper)[3] * 0.4),
                                     long((*paper)[2] * 0.2), long((*paper)[3] * 0.2)};
    long ink = 0;
    EXPECT_TRUE(session.waitUntil([&] {
        const std::filesystem::path shot = screenDir() / "reach-shapes-2-chosen.png";
        return session.screenshot(shot) && (ink = inkBeyond(empty, middle, shot, middle)) > middle[2] * middle[3] / 2;
    })) << "the shape on the page: " << ink << " dark pixels in the middle";
    std::vector<std::string> rowsAfter;
    EXPECT_TRUE(session.waitUntil([&] { return (rowsAfter = rowsInside("editor.layers")).size() == rowsBefore.size() + 1; }))
        << rowsAfter.size() << " rows, " << rowsBefore.size() << " before";
    EXPECT_TRUE(session.waitForView("tools.transform.snapping")) << "the transform tool is chosen";
    // The grid stays open until a click beside it.
    ASSERT_TRUE(session.views().contains("shapePresets"));
    ASSERT_TRUE(clickSettled("editor/tool/pointer"));
    ASSERT_TRUE(session.waitForViewToGo("shapePresets"));
    closeToTheProjectsAndTerminate(session, *app);

    std::vector<std::shared_ptr<PathLayer>> paths;
    for (const auto& layer : storedLayers(id))
        if (auto path = std::dynamic_pointer_cast<PathLayer>(layer)) paths.push_back(std::move(path));
    ASSERT_EQ(paths.size(), 1u) << "the shape's path layer is saved";
    EXPECT_NE(std::find(rowsAfter.begin(), rowsAfter.end(), "layers.row." + paths[0]->id().text()), rowsAfter.end())
        << "listed in the layers panel";
}

// A blurred square and a plain one, two vector layers of one drawing, the first selected: its
// effect's row in the properties renames the effect and copies it, and the plain square's effects
// section pastes it there. Saved as the window left them.
TEST_F(AppReachSession, AnEffectIsRenamedFromItsRowCopiedAndPastedOntoAnotherLayer) {
    const std::shared_ptr<Project> project = newProject("Effects", {640, 480});
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    ASSERT_TRUE(clip);
    auto shapes = std::make_shared<StandardAnimationLayer>(GUID());
    shapes->name = "Shapes";
    clip->layers.add(shapes);
    clip->data.animationLayerOrder.push_back(shapes->id());
    clip->markLayerAsAdded(shapes->id());
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), shapes->id(), 1, 1);
    const auto square = [&](const char* name, float left) {
        auto layer = std::make_shared<VectorLayer>(GUID());
        layer->name = name;
        Path path;
        path.subpaths.push_back(
            {{{{left, 160}, {}, {}}, {{left + 120, 160}, {}, {}}, {{left + 120, 280}, {}, {}}, {{left, 280}, {}, {}}}, true});
        VectorLayerShape shape;
        shape.path = std::move(path);
        shape.fill = Fill::color(RGBAColor{0.1f, 0.4f, 0.9f, 1});
        layer->shapes.push_back(std::move(shape));
        drawing->add(*layer);
        clip->layers.add(layer);
        clip->markLayerAsAdded(layer->id());
        return layer;
    };
    const auto blurred = square("Blurred", 120);
    const auto plain = square("Plain", 400);
    clip->drawings.add(drawing);
    shapes->drawings.push_back(drawing->id());
    clip->markDrawingAsAdded(drawing->id());
    auto blur = std::make_shared<GaussianBlurEffect>(GUID());
    blur->name = "Blur";
    blur->effectTargetId = blurred->id();
    clip->layers.add(blur);
    clip->markLayerAsAdded(blur->id());
    blurred->effects = std::vector<GUID>{blur->id()};
    clip->markLayerAsUpdated(blurred->id());
    project->mutableEditState().selectedClip = scene.id;
    project->mutableEditState().selectedAnimationLayer = shapes->id();
    project->mutableEditState().selectedDrawingLayer = blurred->id();
    ASSERT_TRUE(clips().saveAllChanges(project->id()));
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id(), blurredId = blurred->id(), plainId = plain->id(), blurId = blur->id();
    engine.reset();

    const auto app = launchInto(id);
    ASSERT_TRUE(app);
    ASSERT_TRUE(clickSettled("editor/layers"));
    ASSERT_TRUE(session.waitForView("editor.layers")) << "the layers panel";
    ASSERT_TRUE(clickSettled("editor/properties"));
    const std::string row = "layers.row." + blurId.text();
    ASSERT_TRUE(session.waitUntil([&] { return rowsInside("inspector.effects_list") == std::vector<std::string>{row}; }))
        << "the blur's row in the properties";
    screenshot("reach-effects-1-row");
    // A click selects the effect; a click on the selected row opens its actions.
    const auto openActions = [&](const std::string& shot) {
        ASSERT_TRUE(clickSettled(row));
        ASSERT_TRUE(session.waitForView("editor/effects/actions"));
        ASSERT_TRUE(session.waitForSettledMap());
        screenshot(shot);
    };
    ASSERT_TRUE(clickSettled(row));
    ASSERT_TRUE(session.waitForSettledMap());
    openActions("reach-effects-2-actions");
    ASSERT_TRUE(clickSettled("actions.editor.rename"));
    ASSERT_TRUE(session.waitForViewToGo("editor/effects/actions"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.run("xdotool key --window \"$w\" ctrl+a && xdotool type --window \"$w\" --delay 30 Soft && "
                            "xdotool key --window \"$w\" Return", false));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("reach-effects-3-renamed");

    openActions("reach-effects-4-actions");
    ASSERT_TRUE(clickSettled("actions.editor.copy"));
    ASSERT_TRUE(session.waitForViewToGo("editor/effects/actions"));

    // The plain square's row in the layers panel; its effects section's title opens its actions.
    ASSERT_TRUE(clickSettled("layers.row." + plainId.text()));
    ASSERT_TRUE(session.waitForViewToGo("inspector.effects_list")) << "the plain square has no effects";
    ASSERT_TRUE(session.waitForSettledMap());
    const auto add = session.waitForView("inspector.effects.add");
    ASSERT_TRUE(add);
    // The title row beside its add button, over the section's name.
    ASSERT_TRUE(session.click({double((*add)[0] - 120), double((*add)[1] + (*add)[3] / 2)}));
    ASSERT_TRUE(session.waitForView("editor/effects/actions")) << "the effects section's actions";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("reach-effects-5-section");
    ASSERT_TRUE(clickSettled("actions.editor.paste"));
    std::vector<std::string> pastedRows;
    EXPECT_TRUE(session.waitUntil([&] { return (pastedRows = rowsInside("inspector.effects_list")).size() == 1; }))
        << "the pasted effect's row";
    screenshot("reach-effects-6-pasted");
    closeToTheProjectsAndTerminate(session, *app);

    std::map<GUID, std::shared_ptr<BaseLayer>> stored;
    for (auto& layer : storedLayers(id)) stored[layer->id()] = std::move(layer);
    ASSERT_TRUE(stored.contains(blurId) && stored.contains(plainId) && stored.contains(blurredId));
    EXPECT_EQ(stored[blurId]->name, "Soft") << "renamed from its row";
    EXPECT_EQ(stored[blurredId]->effects, std::optional<std::vector<GUID>>(std::vector<GUID>{blurId}));
    const auto& pasted = stored[plainId]->effects;
    ASSERT_TRUE(pasted && pasted->size() == 1) << "the copy pasted onto the plain square";
    const GUID copy = pasted->front();
    EXPECT_NE(copy, blurId);
    ASSERT_TRUE(stored.contains(copy));
    EXPECT_EQ(stored[copy]->type(), LayerType::gaussianBlurEffect);
    EXPECT_EQ(stored[copy]->name, "Soft");
    EXPECT_EQ(stored[copy]->effectTargetId, std::optional<GUID>(plainId));
    EXPECT_EQ(pastedRows, std::vector<std::string>{"layers.row." + copy.text()});
}

// Actions > Show Guides draws the grid over the page; Actions > Edit Guides slides the properties
// in with the guide's settings; after a relaunch the grid is over the page again.
TEST_F(AppReachSession, ShowGuidesDrawsTheGridOverThePageAndEditGuidesOpensItsSettings) {
    const std::shared_ptr<Project> project = newProject("Guides", {640, 480});
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    engine.reset();
    const auto app = launchInto(id);
    ASSERT_TRUE(app);
    const auto paper = settledDocumentOnScreen();
    ASSERT_TRUE(paper);
    // Inside the paper's edges, which antialiasing greys.
    const std::array<double, 4> inside{(*paper)[0] + 4, (*paper)[1] + 4, (*paper)[2] - 8, (*paper)[3] - 8};
    const std::filesystem::path plain = screenDir() / "reach-guides-0-plain.png";
    ASSERT_TRUE(session.screenshot(plain));
    EXPECT_LT(greyPixels(plain, inside), 100) << "white paper";
    const auto gridShown = [&](const std::string& name) {
        const std::filesystem::path shot = screenDir() / (name + ".png");
        long grey = 0;
        const bool shown = session.waitUntil([&] { return session.screenshot(shot) && (grey = greyPixels(shot, inside)) > 2000; });
        EXPECT_TRUE(shown) << name << ": " << grey << " grey pixels on the paper";
    };

    ASSERT_TRUE(clickSettled("editor/actions"));
    ASSERT_TRUE(clickSettled("actions.guides.enable_guides"));
    gridShown("reach-guides-1-shown");
    ASSERT_TRUE(clickSettled("editor/actions"));
    ASSERT_TRUE(clickSettled("actions.guides.edit"));
    EXPECT_TRUE(session.waitForView("inspector.done_or_cancel_editing_drawing_guide_settings"))
        << "the properties slide in with the guide's settings";
    screenshot("reach-guides-2-settings");
    closeToTheProjectsAndTerminate(session, *app);

    const auto again = launchInto(id);
    ASSERT_TRUE(again);
    ASSERT_TRUE(session.waitForView("editor/guides")) << "the guides are still on";
    gridShown("reach-guides-3-relaunched");
    closeToTheProjectsAndTerminate(session, *again);
}

// Two timeline rows, "Low" under "High", each with a drawing at frame 1; High also at frame 9.
// Both frame-1 drawings selected together through the frame actions, copied, and pasted on
// High's empty frame 4: each row gets its own copy there. Then Ctrl+A, Ctrl+Shift+C and Ctrl+V:
// the copied rows come in above High in their order. Saved as the window left them.
TEST_F(AppReachSession, DrawingsAndRowsCopiedTogetherComeBackOnTheirRowsInTheirOrder) {
    const std::shared_ptr<Project> project = newProject("Rows", {640, 480});
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    ASSERT_TRUE(clip);
    for (const auto& [name, frames] : {std::pair<std::string, std::vector<int64_t>>{"Low", {1}}, {"High", {1, 9}}}) {
        auto row = std::make_shared<StandardAnimationLayer>(GUID(name));
        row->name = name;
        clip->layers.add(row);
        clip->data.animationLayerOrder.push_back(row->id());
        clip->markLayerAsAdded(row->id());
        for (const int64_t frame : frames) {
            auto drawing = std::make_shared<AnimationDrawing>(GUID(name + "." + std::to_string(frame)), row->id(), frame, frame);
            clip->drawings.add(drawing);
            row->drawings.push_back(drawing->id());
            clip->markDrawingAsAdded(drawing->id());
        }
    }
    project->mutableEditState().selectedClip = scene.id;
    project->mutableEditState().selectedAnimationLayer = GUID("High");
    project->mutableEditState().selectedDrawing = GUID("High.1");
    ASSERT_TRUE(clips().saveAllChanges(project->id()));
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id(), clipId = scene.id;
    engine.reset();

    const auto app = launchInto(id);
    ASSERT_TRUE(app);
    ASSERT_TRUE(session.waitForView("timeline.cell.Low.1")) << "the panel shows the rows";
    ASSERT_TRUE(session.waitForSettledMap());
    const auto high = session.waitForView("timeline.cell.High.1");
    const auto low = session.waitForView("timeline.cell.Low.1");
    const auto later = session.waitForView("timeline.cell.High.9");
    ASSERT_TRUE(high && low && later);
    const long frameWidth = ((*later)[0] - (*high)[0]) / 8;  // eight frames apart
    ASSERT_GT(frameWidth, 10);
    // The selected drawing under the playhead: a click opens its actions.
    const auto frameActions = [&](graphics::Point at) {
        ASSERT_TRUE(session.click(at));
        ASSERT_TRUE(session.waitForView("timeline/frameActions")) << "the frame actions";
        ASSERT_TRUE(session.waitForSettledMap());
    };
    const graphics::Point onHigh = WindowSession::centreOf(*high);
    ASSERT_NO_FATAL_FAILURE(frameActions(onHigh));
    ASSERT_TRUE(clickSettled("actions.editor.start_multiselection"));
    ASSERT_TRUE(session.waitForViewToGo("timeline/frameActions"));
    ASSERT_TRUE(session.drag({double((*high)[0] + 8), double((*high)[1] + 8)},
                             {double((*low)[0] + (*low)[2] - 8), double((*low)[1] + (*low)[3] - 8)}));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("reach-rows-1-two-drawings");
    ASSERT_NO_FATAL_FAILURE(frameActions(onHigh));
    ASSERT_TRUE(clickSettled("actions.editor.copy"));
    ASSERT_TRUE(session.waitForViewToGo("timeline/frameActions"));

    // High's empty frame 4: a first click puts the playhead there, the second opens its actions.
    const graphics::Point frame4{onHigh.x + 3.0 * double(frameWidth), onHigh.y};
    ASSERT_TRUE(session.click(frame4));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_NO_FATAL_FAILURE(frameActions(frame4));
    ASSERT_TRUE(clickSettled("actions.editor.paste"));
    ASSERT_TRUE(session.waitForViewToGo("timeline/frameActions"));
    // A new cell at frame 4 on each row.
    const auto cellsAtFrame4 = [&] {
        int n = 0;
        for (const auto& [view, f] : session.views())
            if (view.starts_with("timeline.cell.") && f[2] > 0 && std::abs(f[0] - ((*high)[0] + 3 * frameWidth)) <= 2)
                n += f[1] == (*high)[1] || f[1] == (*low)[1];
        return n;
    };
    EXPECT_TRUE(session.waitUntil([&] { return cellsAtFrame4() == 2; })) << "a drawing on each row at frame 4";
    screenshot("reach-rows-2-drawings-pasted");

    // The rows themselves, by the keys, pasted above High, where the list shows them: all but the
    // background are copied, the new project's "Layer 1" under Low too.
    const auto rows = [&] {
        std::set<std::string> ids;
        for (const auto& [view, f] : session.views())
            if (view.starts_with("layers.row.") && f[0] == 0) ids.insert(view);
        return ids;
    };
    const std::set<std::string> rowsBefore = rows();
    ASSERT_TRUE(session.pressKeys("ctrl+a ctrl+shift+c ctrl+v"));
    EXPECT_TRUE(session.waitUntil([&] {
        int added = 0;
        for (const std::string& row : rows()) added += !rowsBefore.contains(row);
        return added == 3;
    })) << "three rows more";
    screenshot("reach-rows-3-rows-pasted");
    ASSERT_NO_FATAL_FAILURE(saveAndQuitByKeys(session, *app));

    engine = Engine::make();
    library().loadProjects();
    const auto back = library().getProject(id);
    ASSERT_TRUE(back);
    library().openProject(back, services());
    const auto saved = clips().get(AnimationClipHandle{clipId}, id, nullptr);
    ASSERT_TRUE(saved);
    std::vector<std::string> order;  // bottom first
    for (const GUID& layerId : saved->data.animationLayerOrder) {
        const auto row = std::dynamic_pointer_cast<StandardAnimationLayer>(saved->layers[layerId]);
        if (!row || (row->name != "Low" && row->name != "High")) continue;
        order.push_back(row->name);
        std::vector<std::pair<int64_t, int64_t>> spans;
        for (const GUID& d : row->drawings)
            if (const auto drawing = saved->getDrawing(d)) spans.emplace_back(drawing->start, drawing->end);
        const std::vector<std::pair<int64_t, int64_t>> expected =
            row->name == "Low" ? std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {4, 4}}
                               : std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {4, 4}, {9, 9}};
        EXPECT_EQ(spans, expected) << row->name << " " << layerId.text();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Low", "High", "Low", "High"})) << "the copies above, in their order";
    library().closeProject(*back, services());
}

// A group of one shape, a black line in the page's upper left (clear of its middle, where the
// paper is measured), moved 120 points right as a whole. A lasso round the left part of the line
// as it shows, Edit ▸ Copy and Edit ▸ Paste: the pasted group is named like the moved one and its
// part of the line lies where the lasso was.
TEST_F(AppReachSession, APartOfAMovedGroupOfShapesLassoedAndCopiedIsPastedWhereItShowed) {
    auto line = std::make_shared<PathLayer>(GUID());
    line->name = "Line";
    line->path.subpaths.push_back({{{{-40, 160}, {}, {}}, {{140, 160}, {}, {}}}, false});
    line->fill = Fill::color(RGBAColor::clear);
    line->strokeColor = Fill::color(RGBAColor::black);
    line->strokeWidth = 8;
    auto group = std::make_shared<GroupLayer>(GUID());
    group->name = "Moved";
    group->transform.position = {120, 0};
    group->children = {line->id()};
    line->parentGroupId = group->id();
    const std::shared_ptr<Project> project = projectHolding("Moved", {640, 480}, group, {line});
    ASSERT_TRUE(project);
    const GUID id = project->id(), groupId = group->id();
    engine.reset();

    const auto app = launchInto(id);
    ASSERT_TRUE(app);
    ASSERT_TRUE(clickSettled("editor/tool/selection"));
    ASSERT_TRUE(session.waitForSettledMap());
    const auto paper = settledDocumentOnScreen();
    ASSERT_TRUE(paper);
    const auto& p = *paper;
    const auto onScreen = [&](Float2 q) { return graphics::Point{p[0] + q.x * p[2] / 640, p[1] + q.y * p[3] / 480}; };
    // A diamond round the line's left part as it shows, from 80 to 180 across, begun at its left.
    const Float2 corners[] = {{60, 160}, {120, 100}, {180, 160}, {120, 220}, {64, 164}};
    std::string moves = WindowSession::pressAt(onScreen(corners[0]));
    for (size_t i = 1; i < std::size(corners); ++i)
        moves += WindowSession::stepMoves(onScreen(corners[i - 1]), onScreen(corners[i]), 8, 0.02);
    ASSERT_TRUE(session.run(moves + " mouseup 1"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.run(WindowSession::pressAt(onScreen(corners[0])) + " mouseup 1"));  // the start marker closes it
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("reach-lasso-1-closed");
    for (const char* command : {"ui/menu/copyFromMenu", "ui/menu/pasteFromMenu"}) {
        ASSERT_TRUE(clickSettled("ui/menubar/menu.edit"));
        ASSERT_TRUE(clickSettled(command));
        ASSERT_TRUE(session.waitForViewToGo(command));
        ASSERT_TRUE(session.waitForSettledMap());
    }
    screenshot("reach-lasso-2-pasted");
    closeToTheProjectsAndTerminate(session, *app);

    std::map<GUID, std::shared_ptr<BaseLayer>> stored;
    for (auto& layer : storedLayers(id)) stored[layer->id()] = std::move(layer);
    std::shared_ptr<GroupLayer> pasted;
    for (const auto& [layerId, layer] : stored)
        if (auto g = std::dynamic_pointer_cast<GroupLayer>(layer); g && layerId != groupId) pasted = g;
    ASSERT_TRUE(pasted) << "a pasted group";
    EXPECT_EQ(pasted->name, "Moved");
    ASSERT_EQ(pasted->children.size(), 1u);
    const auto piece = std::dynamic_pointer_cast<PathLayer>(stored[pasted->children[0]]);
    ASSERT_TRUE(piece);
    ASSERT_EQ(piece->path.subpaths.size(), 1u);
    const AffineTransform toWorld = pasted->transform.getAffineTransform() * piece->transform.getAffineTransform();
    for (const PathControlPoint& point : piece->path.subpaths[0].controlPoints) {
        const Float2 shown = toWorld * point.position;
        EXPECT_TRUE(shown.x > 60 && shown.x < 185 && std::abs(shown.y - 160) < 1)
            << "a point of the pasted part at " << shown.x << ", " << shown.y << ", not inside the lasso";
    }
}

}  // namespace
}  // namespace pemlark::apptest
