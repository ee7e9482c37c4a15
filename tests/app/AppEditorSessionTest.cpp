// Sessions in the editor of the flickmoth executable: strokes drawn and undone, the brush size
// preview in both looks, a clip placed from the library, the right toolbar's panels (the only
// selected row swiped right, still one click from its actions), a stroke's thumbnails, a gizmo
// drag, the properties panel's opacity and blend mode, a short panel after a long one scrolled
// down, the canvas flip of the settings before and after a relaunch, a newcomer's round of
// screens down to a small window, a layer erased to nothing before the project is closed and
// opened again, and strokes with the background chosen.
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "tests/app/AppSessionSupport.hpp"
#include "tests/testkit/NodeScript.hpp"

namespace pemlark::apptest {
namespace {

TEST_F(AppProcessOnDisplay, AStrokeDrawnWithTheMouseThenAnotherUndoneLeavesTheFirstOnDiskAfterGoingToProjects) {
    engine.reset();
    const GUID demo = ProjectPaths::demoProjectId;
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    {
        std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
        AppProcess app({}, env);
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        ASSERT_TRUE(openFromStartScreen(session, "library/item/" + demo.text()));
        ASSERT_TRUE(session.waitForView("editor/tool/brush")) << "the editor with its tools";
        screenshot("editor-session-1-open");
        // Left of and above the canvas's centre; the second stroke right of and below it. Points
        // of the page as it shows once the first fit has settled.
        const auto paper = settledDocumentOnScreen();
        ASSERT_TRUE(paper) << "the document's paper on screen";
        const auto at = [&](double fx, double fy) {
            return graphics::Point{(*paper)[0] + fx * (*paper)[2], (*paper)[1] + fy * (*paper)[3]};
        };
        ASSERT_TRUE(session.drag(at(0.15, 0.2), at(0.35, 0.28)));
        ASSERT_TRUE(session.waitForView("editor/delete")) << "the stroke's layer is selected";
        screenshot("editor-session-2-stroke");
        ASSERT_TRUE(session.pressKeys("e"));
        ASSERT_TRUE(session.waitForView("editor/banner")) << "the eraser announced";
        screenshot("editor-session-3-eraser");
        ASSERT_TRUE(session.waitForViewToGo("editor/banner"));
        ASSERT_TRUE(session.pressKeys("b"));
        ASSERT_TRUE(session.waitForView("editor/banner")) << "the brush announced";
        ASSERT_TRUE(session.drag(at(0.65, 0.7), at(0.8, 0.78)));
        screenshot("editor-session-4-second-stroke");
        ASSERT_TRUE(session.pressKeys("ctrl+z"));
        screenshot("editor-session-5-undone");
        const auto projects = session.waitForView("editor/projects");
        ASSERT_TRUE(projects);
        ASSERT_TRUE(session.clickCentre(*projects));
        ASSERT_TRUE(session.waitForViewToGo("editor/canvas")) << "closed after the thumbnail";
        ASSERT_TRUE(session.waitForView("library/item/" + demo.text()));
        screenshot("editor-session-6-projects");
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }

    // Every database of the project reads clean.
    const std::filesystem::path folder = ProjectPaths::projectFolderPath(demo);
    expectDatabasesReadClean(folder);

    // Reopened headless: the ink lies left of and above the canvas's centre only.
    engine = Engine::make();
    const auto [ink, canvas] = demoInk();
    ASSERT_TRUE(ink) << "the first stroke is there";
    EXPECT_LT(ink->origin.x + ink->size.x, canvas.width / 2) << "nothing of the undone stroke";
    EXPECT_LT(ink->origin.y + ink->size.y, canvas.height / 2);
}

// The background row chosen in the timeline, then a stroke with the brush: it draws, into a new
// layer above the background that is then chosen, and the next stroke draws there too; both are
// on disk after the quit, in one new layer. The stroke added an empty layer and drew nothing, and
// so did every stroke after it.
TEST_F(AppProcessOnDisplay, AStrokeWithTheBackgroundChosenDrawsInANewLayerAboveIt) {
    engine.reset();
    const GUID demo = ProjectPaths::demoProjectId;
    const auto app = launchInto(demo);
    ASSERT_TRUE(app);
    ASSERT_TRUE(openTimelineRows(session));
    ASSERT_TRUE(session.waitForSettledMap());
    // The timeline's lowest row: the background's.
    const auto column = session.waitForView("timeline.layerColumn");
    ASSERT_TRUE(column);
    std::optional<WindowSession::Frame> lowest;
    for (const auto& [id, f] : session.views())
        if (id.starts_with("layers.row.") && f[0] >= (*column)[0] && f[0] + f[2] <= (*column)[0] + (*column)[2] &&
            (!lowest || f[1] > (*lowest)[1]))
            lowest = f;
    ASSERT_TRUE(lowest);
    ASSERT_TRUE(session.clickCentre(*lowest));
    ASSERT_TRUE(session.waitForViewToGo("editor/delete")) << "the background, which is not deleted, is chosen";
    ASSERT_TRUE(session.waitForSettledMap());
    const auto paper = settledDocumentOnScreen();
    ASSERT_TRUE(paper) << "the document's paper on screen";
    const auto at = [&](double fx, double fy) {
        return graphics::Point{(*paper)[0] + fx * (*paper)[2], (*paper)[1] + fy * (*paper)[3]};
    };
    const std::array<long, 4> page{long((*paper)[0]), long((*paper)[1]), long((*paper)[2]), long((*paper)[3])};
    screenshot("background-stroke-1-chosen");
    const std::filesystem::path empty = screenDir() / "background-stroke-1-chosen.png";

    ASSERT_TRUE(session.drag(at(0.15, 0.2), at(0.35, 0.28)));
    EXPECT_TRUE(session.waitForView("editor/delete", std::chrono::seconds(20))) << "the stroke's new layer is chosen";
    long ink = 0;
    session.waitUntil([&] {
        screenshot("background-stroke-2-drawn");
        ink = inkBeyond(empty, page, screenDir() / "background-stroke-2-drawn.png", page);
        return ink > 200;
    }, std::chrono::seconds(20));
    EXPECT_GT(ink, 200) << "the stroke shows on the page";
    ASSERT_TRUE(session.drag(at(0.6, 0.7), at(0.8, 0.78)));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("background-stroke-3-second");

    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    engine = Engine::make();
    const auto [stored, canvas] = demoInk();
    ASSERT_TRUE(stored) << "the strokes are on disk";
    EXPECT_LT(stored->origin.x, canvas.width / 2) << "the first stroke";
    EXPECT_GT(stored->origin.x + stored->size.x, canvas.width / 2) << "the second stroke";
    // One layer of each kind more than the demo starts with: the frame-by-frame layer and its pixel
    // layer that hold both strokes.
    size_t animationLayers = 0, pixelLayers = 0;
    for (const auto& layer : storedLayers(demo)) {
        animationLayers += layer->type() == LayerType::standard;
        pixelLayers += layer->type() == LayerType::pixel;
    }
    EXPECT_EQ(animationLayers, 2u) << "the demo's layer and the one the stroke made";
    EXPECT_EQ(pixelLayers, 1u) << "both strokes in one pixel layer";
}

// Pressing the brush's size slider shows the size preview: its dot stands out from the panel in
// the light and the dark look, dark on light and light on dark.
TEST_F(AppProcessOnDisplay, TheBrushSizePreviewsDotStandsOutFromItsPanelInBothLooks) {
    const GUID demo = ProjectPaths::demoProjectId;
    for (const Theme theme : THEME_ALL_CASES) {
        SCOPED_TRACE(theme == Theme::dark ? "dark" : "light");
        if (!engine) engine = Engine::make();
        Preferences::Appearance look = engine->preferences()->appearance();
        look.theme = theme;
        engine->preferences()->setAppearance(look);
        ASSERT_TRUE(engine->saveSharedLibrary());
        engine.reset();
        const std::unique_ptr<AppProcess> launched = launchInto(demo);
        ASSERT_TRUE(launched) << "the program opened the project";
        AppProcess& app = *launched;
        const auto slider = session.waitForView("brush.size");
        ASSERT_TRUE(slider) << "the brush's size slider";
        const graphics::Point from{double((*slider)[0] + (*slider)[2] / 3), double((*slider)[1] + (*slider)[3] / 2)};
        ASSERT_TRUE(session.run(WindowSession::pressAt(from) + WindowSession::stepMoves(from, {from.x + 12, from.y}, 3, 0.1)));
        const auto preview = session.waitForView("brushPreview.canvas");
        const std::string name = std::string("brush-size-preview-") + (theme == Theme::dark ? "dark" : "light");
        ASSERT_TRUE(preview) << "the size preview";
        const auto dir = [] {
            const char* keep = std::getenv("PEMLARK_APP_SCREEN_DIR");
            return keep && *keep ? std::filesystem::path(keep) : test::engineTestRoot();
        }();
        // Grey levels of the dot and the panel beside it in a screenshot, the window being at the
        // screen's corner; screenshots until they stand apart (the preview may still fade in).
        int dot = 0, panel = 0;
        session.waitUntil([&] {
            screenshot(name);
            std::ifstream in(dir / (name + ".png"), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto picture = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
            if (!picture.ok()) return false;
            const auto grey = [&](long x, long y) {
                const std::byte* px = picture->pixels.data() + size_t(y * long(picture->width) + x) * 4;
                return (std::to_integer<int>(px[0]) + std::to_integer<int>(px[1]) + std::to_integer<int>(px[2])) / 3;
            };
            const auto& [x, y, w, h] = *preview;
            dot = grey(x + w / 2, y + h / 2);
            panel = grey(x + 12, y + 12);
            return std::abs(dot - panel) > 100;
        }, std::chrono::seconds(20));
        ASSERT_TRUE(session.run("xdotool mouseup 1", false));
        EXPECT_GT(std::abs(dot - panel), 100) << "dot " << dot << ", panel " << panel;
        if (theme == Theme::dark) EXPECT_GT(dot, panel);
        else EXPECT_LT(dot, panel);
        ASSERT_TRUE(session.quitByKeys());
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }
}

// A clip made from the editor's library opens for drawing; placed from the library while it is
// the open clip it would only show itself, which draws nothing, so it is refused with a word;
// back in the scene it is placed as a layer of its own.
TEST_F(AppProcessOnDisplay, AClipMadeInTheLibraryIsPlacedInTheSceneNotInsideItself) {
    engine.reset();
    const auto app = launchInto(ProjectPaths::demoProjectId);
    ASSERT_TRUE(app);
    // Where the view rests once the panel or menu showing it has come in.
    const auto click = [&](const std::string& id) {
        if (!session.waitForView(id) || !session.waitForSettledMap()) return false;
        const auto frame = session.waitForView(id);
        return frame && session.clickCentre(*frame);
    };
    const auto rows = [&] {
        size_t n = 0;
        for (const auto& [id, frame] : session.views()) n += id.rfind("layers.row.", 0) == 0;
        return n;
    };
    // The library's one clip, once it lists it.
    const auto clipItem = [&]() -> std::optional<std::array<long, 4>> {
        if (!session.waitForView("library/item/")) return std::nullopt;
        for (const auto& [id, frame] : session.views())
            if (id.rfind("library/item/", 0) == 0) return frame;
        return std::nullopt;
    };
    const size_t sceneRows = rows();
    ASSERT_GT(sceneRows, 0u);

    ASSERT_TRUE(click("editor/library"));
    ASSERT_TRUE(click("library/toolbar/general/add.clip"));
    ASSERT_TRUE(click("actions.Create Clip"));
    ASSERT_TRUE(click("project_config/create"));
    ASSERT_TRUE(session.waitForView("breadcrumbs.previous")) << "the new clip is open";
    const auto canvas = session.waitForView("editor/canvas");
    ASSERT_TRUE(canvas);
    const graphics::Point from{double((*canvas)[0] + (*canvas)[2] / 3), double((*canvas)[1] + (*canvas)[3] / 3)};
    ASSERT_TRUE(session.run(WindowSession::pressAt(from) + WindowSession::stepMoves(from, {from.x + 120, from.y + 40}, 6, 0.05) +
                                                " mouseup 1"));
    screenshot("clip-placed-0-drawn-in-the-clip");
    const size_t clipRows = rows();

    ASSERT_TRUE(click("editor/library"));
    auto item = clipItem();
    ASSERT_TRUE(item);
    ASSERT_TRUE(session.clickCentre(*item));
    ASSERT_TRUE(session.waitForView("ui/alert/card")) << "placing the open clip in itself is refused with a word";
    screenshot("clip-placed-1-refused-inside-itself");
    EXPECT_EQ(rows(), clipRows) << "nothing was placed";
    ASSERT_TRUE(click("ui/alert/button/0"));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));

    ASSERT_TRUE(click("breadcrumbs.previous"));
    ASSERT_TRUE(session.waitForViewToGo("breadcrumbs.previous")) << "back in the scene";
    ASSERT_TRUE(click("editor/library"));
    item = clipItem();
    ASSERT_TRUE(item);
    ASSERT_TRUE(session.clickCentre(*item));
    ASSERT_TRUE(session.waitForViewToGo("library/grid")) << "the library closed";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (rows() <= sceneRows && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(rows(), sceneRows + 1) << "the clip is a layer of the scene";
    EXPECT_FALSE(session.views().contains("ui/alert/card"));
    screenshot("clip-placed-2-in-the-scene");
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

TEST_F(AppProcessOnDisplay, TheRightToolbarOpensTheLayersPanelAndItsInspectorAndClosesThemAgain) {
    engine.reset();
    const auto app = launchInto(ProjectPaths::demoProjectId);
    ASSERT_TRUE(app);
    const auto toolbar = session.waitForView("editor/rightToolbar");
    ASSERT_TRUE(toolbar);
    const long toolbarLeft = (*toolbar)[0];
    // Closed, the panel lies beyond the right toolbar.
    ASSERT_TRUE(session.waitForFrame("editor.layersPanel", [&](const auto& f) { return f[0] >= toolbarLeft; }));
    // A stroke gives the frame a drawing whose layers the list shows.
    ASSERT_TRUE(session.drag({420, 250}, {520, 280}));
    ASSERT_TRUE(session.waitForView("editor/delete")) << "the stroke's layer is selected";
    screenshot("editor-panels-1-closed");

    const auto layers = session.waitForView("editor/layers");
    ASSERT_TRUE(layers);
    ASSERT_TRUE(session.clickCentre(*layers));
    ASSERT_TRUE(session.waitForFrame("editor.layersPanel", [&](const auto& f) { return f[0] + f[2] <= toolbarLeft; }))
        << "the panel slid in beside the toolbar";
    const auto list = session.waitForView("editor.layers");
    ASSERT_TRUE(list);
    const auto row = waitForRowInside(session, *list);
    ASSERT_TRUE(row) << "the list shows the stroke's layer";
    screenshot("editor-panels-2-layers");
    // The only selected row swiped right keeps its selection: one click on it opens its actions.
    const double rowY = double((*row)[1] + (*row)[3] / 2);
    ASSERT_TRUE(session.drag({double((*row)[0] + 40), rowY}, {double((*row)[0] + (*row)[2] - 40), rowY}));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.click({double((*row)[0] + (*row)[2] / 2), rowY}));
    EXPECT_TRUE(session.waitForView("editor/layers/actions", std::chrono::seconds(5))) << "the row's actions";
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForViewToGo("editor/layers/actions"));

    const auto properties = session.waitForView("editor/properties");
    ASSERT_TRUE(properties);
    ASSERT_TRUE(session.clickCentre(*properties));
    ASSERT_TRUE(session.waitForFrame("editor.layersPanel.properties", [](const auto& f) { return f[3] > 150; }))
        << "the inspector opened under the list";
    ASSERT_TRUE(session.waitForView("inspector.tabSelector"));
    screenshot("editor-panels-3-inspector");

    // Both toggles again: the panel slides away.
    ASSERT_TRUE(session.clickCentre(*properties));
    ASSERT_TRUE(session.waitForFrame("editor.layersPanel.properties", [](const auto& f) { return f[3] <= 150; }));
    ASSERT_TRUE(session.clickCentre(*layers));
    ASSERT_TRUE(session.waitForFrame("editor.layersPanel", [&](const auto& f) { return f[0] >= toolbarLeft; }))
        << "the panel slid out";
    screenshot("editor-panels-4-closed-again");
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

// The properties of a ready-made shape scrolled down to its trim, then the background picked in
// the timeline: its short panel shows from its top, not scrolled off above an empty inspector.
TEST_F(AppProcessOnDisplay, AShortPanelAfterALongOneScrolledDownShowsItsTop) {
    engine.reset();
    const auto app = launchInto(ProjectPaths::demoProjectId);
    ASSERT_TRUE(app);
    ASSERT_TRUE(openTimelineRows(session));
    const auto properties = session.waitForView("editor/properties");
    ASSERT_TRUE(properties);
    ASSERT_TRUE(session.clickCentre(*properties));
    ASSERT_TRUE(session.waitForView("inspector.collection"));
    // The path tool pressed again offers the shapes; the second is a new path layer, selected.
    for (int press = 0; press < 2; ++press) {
        ASSERT_TRUE(session.waitForSettledMap());
        const auto path = session.waitForView("editor/tool/path");
        ASSERT_TRUE(path);
        ASSERT_TRUE(session.clickCentre(*path));
    }
    const auto shape = session.waitForView("shapePresets.1");
    ASSERT_TRUE(shape) << "the shapes";
    ASSERT_TRUE(session.clickCentre(*shape));
    ASSERT_TRUE(session.waitForView("inspector.corner_radius_")) << "the path's panel";
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForViewToGo("shapePresets")) << "the shapes closed";
    ASSERT_TRUE(session.waitForSettledMap());
    const auto panel = session.views().at("editor.layersPanel.properties");
    const graphics::Point over = WindowSession::centreOf(*session.waitForView("inspector.corner_radius_"));
    ASSERT_TRUE(session.run("xdotool mousemove --window \"$w\" " + std::to_string(long(over.x)) + " " +
                            std::to_string(long(over.y)) + " sleep 0.1" +
                            [] {
                                std::string clicks;
                                for (int i = 0; i < 12; ++i) clicks += " click 5 sleep 0.05";
                                return clicks;
                            }()));
    ASSERT_TRUE(session.waitForView("inspector.end_trim_")) << "scrolled down to the trim";
    ASSERT_TRUE(session.waitForSettledMap());
    const auto effects = session.views().at("inspector.effects.add");
    ASSERT_LT(effects[1], panel[1]) << "scrolled past the effects";
    screenshot("properties-scroll-1-path-scrolled");

    // The background's row: the lowest of the timeline's layer column.
    std::optional<std::array<long, 4>> background;
    const auto column = session.views().at("timeline.layerColumn");
    for (const auto& [id, f] : session.views())
        if (id.starts_with("layers.row.") && f[0] >= column[0] && f[0] + f[2] <= column[0] + column[2] && f[3] > 0 &&
            (!background || f[1] > (*background)[1]))
            background = f;
    ASSERT_TRUE(background);
    ASSERT_TRUE(session.clickCentre(*background));
    ASSERT_TRUE(session.waitForView("inspector.infinite_background_")) << "the background's panel";
    ASSERT_TRUE(session.waitForSettledMap());
    const auto shown = session.views();
    EXPECT_GE(shown.at("inspector.effects.add")[1], panel[1]) << "its effects row shows at the top";
    const auto infinite = std::find_if(shown.begin(), shown.end(),
                                       [](const auto& v) { return v.first.starts_with("inspector.infinite_background_"); });
    ASSERT_NE(infinite, shown.end());
    EXPECT_GE(infinite->second[1], panel[1]) << "its switches too";
    screenshot("properties-scroll-2-background");
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

// A new user's first strokes on a new project: its first layer is listed at once, with an empty
// drawing at the first frame; the stroke goes into that layer, and its row, the timeline cell of
// its drawing and, back on the start screen, the project's card show the ink, where the empty
// cell had none.
TEST_F(AppProcessOnDisplay, AStrokeShowsInItsLayerRowTimelineCellAndProjectCard) {
    engine.reset();
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
    AppProcess app({}, env);
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    const auto click = [&](const std::string& id) {
        ASSERT_TRUE(session.waitForView(id)) << id;
        ASSERT_TRUE(session.waitForSettledMap()) << id;
        const auto frame = session.waitForView(id);
        ASSERT_TRUE(frame && session.clickCentre(*frame)) << id;
    };
    using Frame = std::array<long, 4>;
    // Screenshots until the frame holds enough ink where the frame of the empty screenshot had
    // none, each kept as name-<n>.png; how much the last one held.
    int shot = 0;
    const auto inkShownIn = [&](const std::string& name, const std::filesystem::path& empty,
                                const Frame& emptyFrame, const Frame& frame, long enough) {
        long ink = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            const std::string file = name + "-" + std::to_string(++shot);
            screenshot(file);
            ink = inkBeyond(empty, emptyFrame, screenDir() / (file + ".png"), frame);
        } while (ink < enough && std::chrono::steady_clock::now() < deadline);
        return ink;
    };
    // The frame of the timeline cell of a drawing: the background row's cell is named by its
    // layer, a drawing's by the drawing.
    const auto drawingCell = [&]() -> std::optional<Frame> {
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto frames = session.views();
            for (const auto& [id, f] : frames) {
                if (id.rfind("timeline.cell.", 0) != 0 || f[2] <= 0) continue;
                if (!frames.contains("layers.row." + id.substr(std::string("timeline.cell.").size()))) return f;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    };

    click("library/toolbar/general/add");
    click("project_config/create");
    ASSERT_TRUE(session.waitForView("editor/tool/brush")) << "the new project opened with its tools";
    ASSERT_TRUE(openTimelineRows(session));
    click("editor/layers");
    ASSERT_TRUE(session.waitForSettledMap());
    const auto list = session.waitForView("editor.layers");
    ASSERT_TRUE(list);
    // Before anything is drawn the first frame holds an empty drawing: an empty cell, and its
    // layer a row with an empty thumbnail.
    const auto emptyCell = drawingCell();
    ASSERT_TRUE(emptyCell) << "the first frame's drawing shows in the timeline";
    const auto emptyRow = waitForRowInside(session, *list);
    ASSERT_TRUE(emptyRow) << "the first layer is listed before the first stroke";
    ASSERT_TRUE(session.waitForSettledMap());
    // The rows of the layers panel (the timeline's rows of animation layers share the prefix).
    const auto rowIds = [&] {
        std::vector<std::string> ids;
        for (const auto& [id, f] : session.views())
            if (id.rfind("layers.row.", 0) == 0 && f[2] > 0 && f[0] >= (*list)[0] && f[0] + f[2] <= (*list)[0] + (*list)[2] &&
                f[1] >= (*list)[1] && f[1] + f[3] <= (*list)[1] + (*list)[3])
                ids.push_back(id);
        return ids;
    };
    const std::vector<std::string> firstRows = rowIds();
    ASSERT_EQ(firstRows.size(), 1u) << "one layer row";
    screenshot("thumbnails-session-first-layer-row");
    // Within a cell's retiming handles and border.
    const auto inside = [](const Frame& cell) { return Frame{cell[0] + 12, cell[1] + 8, cell[2] - 24, cell[3] - 16}; };
    // A row's thumbnail: 40 points square, 14 from the row's left and 5 from its top; its inside,
    // within the border.
    const auto thumbnailOf = [](const Frame& row) { return Frame{row[0] + 16, row[1] + 7, 36, 36}; };
    // The empty drawing's cell and row as they show before anything is drawn: checkers, no ink.
    screenshot("thumbnails-session-empty");
    const std::filesystem::path empty = screenDir() / "thumbnails-session-empty.png";

    // A zigzag of the brush across the middle of the canvas that the layers panel and the
    // timeline leave in view.
    const auto canvas = session.waitForView("editor/canvas");
    const auto bar = session.waitForView("editor/timelinePanel");
    ASSERT_TRUE(canvas && bar);
    const double cx = double((*canvas)[0] + std::min((*canvas)[0] + (*canvas)[2], (*list)[0])) / 2;
    const double cy = double((*canvas)[1] + std::min((*canvas)[1] + (*canvas)[3], (*bar)[1])) / 2;
    ASSERT_TRUE(session.run(WindowSession::pressAt({cx - 90, cy - 25}) + WindowSession::stepMoves({cx - 90, cy - 25}, {cx - 30, cy + 25}, 12, 0.02) +
                                                WindowSession::stepMoves({cx - 30, cy + 25}, {cx + 30, cy - 25}, 12, 0.02) +
                                                WindowSession::stepMoves({cx + 30, cy - 25}, {cx + 90, cy + 25}, 12, 0.02) + " mouseup 1"));

    const auto row = waitForRowInside(session, *list);
    ASSERT_TRUE(row) << "the stroke's layer is listed";
    EXPECT_EQ(rowIds(), firstRows) << "the stroke went into the first layer, no other";
    EXPECT_GE(inkShownIn("thumbnails-session-layer-row", empty, thumbnailOf(*emptyRow), thumbnailOf(*row), 8), 8)
        << "the row's thumbnail shows the stroke where it was empty";
    const auto cell = drawingCell();
    ASSERT_TRUE(cell) << "the stroke's drawing shows in the timeline";
    EXPECT_GE(inkShownIn("thumbnails-session-timeline-cell", empty, inside(*emptyCell), inside(*cell), 8), 8)
        << "the drawing's cell shows the stroke where it was empty";

    click("editor/projects");
    ASSERT_TRUE(session.waitForViewToGo("editor/canvas")) << "closed after the thumbnail";
    // The new project's card and, for the comparison, the card of the demo project, which nobody
    // drew into.
    std::optional<Frame> card, untouched;
    const std::string demoCard = "library/item/" + ProjectPaths::demoProjectId.text();
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
    while (!(card && untouched) && std::chrono::steady_clock::now() < deadline) {
        for (const auto& [id, f] : session.views()) {
            if (id.rfind("library/item/", 0) != 0 || f[2] <= 0) continue;
            (id == demoCard ? untouched : card) = f;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(card && untouched) << "both projects are listed";
    ASSERT_EQ((*card)[2], (*untouched)[2]);
    long ink = 0;
    const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        const std::filesystem::path file = screenDir() / ("thumbnails-session-project-card-" + std::to_string(++shot) + ".png");
        screenshot(file.stem().string());
        ink = inkBeyond(file, *untouched, file, *card);
    } while (ink < 40 && std::chrono::steady_clock::now() < shown);
    EXPECT_GE(ink, 40) << "the project's card shows the stroke, the untouched one none";
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

// A card on the start screen shows its project as it is without the project being opened and
// left through Projects first: a layered document imported from the command line, and the demo
// after a stroke and a quit from its editor, at the next launch.
TEST_F(AppProcessOnDisplay, ACardShowsItsProjectAfterAnImportAndAfterAQuitFromItsEditor) {
    const std::filesystem::path tools = test::testToolFolder("psd");
    if (const std::string missing = test::missingNodePackage(tools, "ag-psd"); !missing.empty()) PEMLARK_MISSING() << missing;
    engine.reset();
    const std::filesystem::path outside = test::engineTestRoot() / "outside";
    std::filesystem::create_directories(outside);
    const std::filesystem::path psd = outside / "Poster.psd";
    const auto spec = json::parse(R"({"jobs": [{"out": ")" + psd.string() + R"(", "psb": false, "compress": false,
      "psd": {"width": 320, "height": 240, "children": [
        {"name": "Paper", "pixels": {"width": 320, "height": 240, "fill": [255, 255, 255, 255]}},
        {"name": "Block", "left": 60, "top": 40, "pixels": {"width": 200, "height": 160, "fill": [20, 20, 20, 255]}}]}}]})");
    ASSERT_TRUE(spec.ok());
    const test::NodeRun written = test::runNodeScript(tools / "write.js", *spec);
    ASSERT_TRUE(written.output && std::filesystem::exists(psd)) << written.log.substr(0, 2000);
    const std::string demoCard = "library/item/" + ProjectPaths::demoProjectId.text();
    using Frame = std::array<long, 4>;
    // The frame of each listed card once there are count of them.
    const auto cards = [&](size_t count) {
        std::map<std::string, Frame> found;
        session.waitUntil([&] {
            found.clear();
            for (const auto& [id, f] : session.views())
                if (id.rfind("library/item/", 0) == 0 && f[2] > 0) found[id] = f;
            return found.size() == count;
        });
        return found;
    };
    // The dark pixels of a card's picture (the middle of its upper part, inside the picture of any
    // project's shape, away from the card's name) in screenshots taken until there are at least
    // enough; the last count.
    int shot = 0;
    const auto inkOfCard = [&](const Frame& card, const std::string& name, long enough) {
        const Frame picture{card[0] + card[2] * 12 / 100, card[1] + card[3] * 5 / 100, card[2] * 76 / 100, card[3] * 60 / 100};
        long ink = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            const std::string file = name + "-" + std::to_string(++shot);
            screenshot(file);
            const std::vector<bool> dark = darkPixels(screenDir() / (file + ".png"), picture);
            ink = long(std::count(dark.begin(), dark.end(), true));
        } while (ink < enough && std::chrono::steady_clock::now() < deadline);
        return ink;
    };

    {
        std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
        AppProcess app({psd.string()}, environment());
        ASSERT_TRUE(app.waitForOutput("Imported " + psd.string())) << app.standardOutput();
        std::map<std::string, Frame> listed = cards(2);
        ASSERT_EQ(listed.size(), 2u) << "the document came in as a project";
        ASSERT_TRUE(session.waitForSettledMap());
        listed = cards(2);
        const Frame demo = listed.at(demoCard);
        listed.erase(demoCard);
        // The block covers two fifths of the document; the demo's card is blank paper.
        EXPECT_GE(inkOfCard(listed.begin()->second, "cards-session-1-imported", 5000), 5000)
            << "the imported document's card shows its block";
        EXPECT_EQ(inkOfCard(demo, "cards-session-2-demo-untouched", 0), 0);

        // A stroke on the demo, and the program quit from its editor.
        ASSERT_TRUE(openFromStartScreen(session, demoCard));
        const auto canvas = session.waitForView("editor/canvas");
        ASSERT_TRUE(canvas);
        const double cx = double((*canvas)[0] + (*canvas)[2] / 3), cy = double((*canvas)[1] + (*canvas)[3] / 2);
        ASSERT_TRUE(session.run(WindowSession::pressAt({cx - 90, cy - 25}) +
                                WindowSession::stepMoves({cx - 90, cy - 25}, {cx - 30, cy + 25}, 12, 0.02) +
                                WindowSession::stepMoves({cx - 30, cy + 25}, {cx + 30, cy - 25}, 12, 0.02) +
                                WindowSession::stepMoves({cx + 30, cy - 25}, {cx + 90, cy + 25}, 12, 0.02) + " mouseup 1"));
        ASSERT_TRUE(session.waitForSettledMap());
        screenshot("cards-session-3-stroke");
        ASSERT_TRUE(session.quitByKeys());
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }
    {
        std::filesystem::remove(uiMap);
        AppProcess app({}, environment());
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        std::map<std::string, Frame> listed = cards(2);
        ASSERT_EQ(listed.size(), 2u);
        ASSERT_TRUE(session.waitForSettledMap());
        listed = cards(2);
        const Frame demo = listed.at(demoCard);
        listed.erase(demoCard);
        EXPECT_GE(inkOfCard(demo, "cards-session-4-relaunched", 40), 40) << "the demo's card shows the stroke made before the quit";
        EXPECT_GE(inkOfCard(listed.begin()->second, "cards-session-5-relaunched", 5000), 5000)
            << "the imported document's card still shows its block";
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait(), 0) << app.standardError();
    }
}

TEST_F(AppProcessOnDisplay, AGizmoDragWithTheMouseMovesTheStrokeByTheDeltaInOneUndoStep) {
    engine.reset();
    const GUID demo = ProjectPaths::demoProjectId;
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    // Opens the demo, runs the session, goes back to the projects and quits.
    const auto runSession = [&](const std::function<void()>& work) {
        std::filesystem::remove(uiMap);  // the last run's map would answer before this window shows
        AppProcess app({}, env);
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        ASSERT_TRUE(openFromStartScreen(session, "library/item/" + demo.text()));
        ASSERT_TRUE(session.waitForView("editor/tool/brush")) << "the editor with its tools";
        work();
        closeToTheProjectsAndTerminate(session, app);
    };
    const auto transformTool = [&] {
        const auto item = session.waitForView("editor/tool/pointer");
        ASSERT_TRUE(item);
        ASSERT_TRUE(session.clickCentre(*item));
    };

    // A point of the document shown, by fractions of its width and height.
    std::optional<std::array<double, 4>> paper;
    const auto at = [&](double fx, double fy) {
        return graphics::Point{(*paper)[0] + fx * (*paper)[2], (*paper)[1] + fy * (*paper)[3]};
    };

    // A stroke left of and above the centre, dragged by the gizmo's body right of and below it.
    runSession([&] {
        paper = settledDocumentOnScreen();
        ASSERT_TRUE(paper) << "the document's paper on screen";
        ASSERT_TRUE(session.drag(at(0.2, 0.25), at(0.35, 0.3)));
        ASSERT_TRUE(session.waitForView("editor/delete")) << "the stroke's layer is selected";
        transformTool();
        screenshot("transform-session-1-gizmo");
        ASSERT_TRUE(session.drag(at(0.275, 0.275), at(0.675, 0.675)));
        screenshot("transform-session-2-moved");
    });
    engine = Engine::make();
    const auto [moved, canvas] = demoInk();
    ASSERT_TRUE(moved);
    EXPECT_GT(moved->origin.x, canvas.width / 2) << "the whole stroke went right of the centre";
    EXPECT_GT(moved->origin.y, canvas.height / 2);
    // By the mouse's delta: the stroke's middle at (0.275, 0.275) of the paper goes 0.4 further.
    EXPECT_NEAR(moved->origin.x + moved->size.x / 2.0, 0.675 * double(canvas.width), 0.0125 * double(canvas.width));
    EXPECT_NEAR(moved->origin.y + moved->size.y / 2.0, 0.675 * double(canvas.height), 0.0125 * double(canvas.width));

    // Dragged back and undone once: the one step takes the whole drag, and the stroke stays put.
    engine.reset();
    runSession([&] {
        transformTool();
        ASSERT_TRUE(session.drag(at(0.675, 0.675), at(0.275, 0.275)));
        ASSERT_TRUE(session.waitForSettledMap());
        ASSERT_TRUE(session.pressKeys("ctrl+z"));
        screenshot("transform-session-3-undone");
    });
    engine = Engine::make();
    const auto [kept, unused] = demoInk();
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, *moved);
}

// The opacity and blend mode of a stored layer.
struct StoredBlending {
    float opacity = -1;
    BlendMode blendMode = BlendMode::normal;
};

TEST_F(AppProcessOnDisplay, ThePropertiesPanelsOpacityDragAndBlendModeAreOneUndoStepEachAndReachTheDisk) {
    engine.reset();
    const GUID demo = ProjectPaths::demoProjectId;
    std::map<std::string, const char*> env = environment();
    env["FMH_SKIP_ONBOARDING"] = "1";
    std::optional<GUID> layerId;
    // The layer's opacity and blend mode, read from disk with a fresh engine.
    const auto stored = [&]() -> std::optional<StoredBlending> {
        engine = Engine::make();
        library().loadProjects();
        const std::shared_ptr<Project> project = library().getProject(demo);
        if (!project) return std::nullopt;
        library().openProject(project, services());
        std::optional<StoredBlending> found;
        if (const auto clip = clips().get(project->scenes().front(), demo, nullptr))
            for (const auto& [id, layer] : clip->layers) {
                if (id != *layerId) continue;
                if (const auto pixel = std::dynamic_pointer_cast<PixelLayer>(layer))
                    found = StoredBlending{pixel->opacity, pixel->blendMode};
                else if (const auto drawing = std::dynamic_pointer_cast<StandardAnimationLayer>(layer))
                    found = StoredBlending{drawing->opacity, drawing->blendMode};
            }
        library().closeProject(*project, services());
        return found;
    };
    // Opens the demo with its layers panel and inspector showing the selected layer, runs the
    // work with the opacity cell's id, goes back to the projects (which saves) and quits.
    const auto runSession = [&](const std::string& shots, const std::function<void(const std::string& opacityCell)>& work) {
        std::filesystem::remove(uiMap);  // the last run's map would answer before this window shows
        AppProcess app({}, env);
        ASSERT_TRUE(app.waitForOutput("resource budget: "));
        ASSERT_TRUE(openFromStartScreen(session, "library/item/" + demo.text()));
        ASSERT_TRUE(session.waitForView("editor/tool/brush")) << "the editor with its tools";
        if (!layerId) {
            ASSERT_TRUE(session.drag({420, 250}, {520, 280}));
            ASSERT_TRUE(session.waitForView("editor/delete")) << "the stroke's layer is selected";
        }
        const auto layers = session.waitForView("editor/layers");
        ASSERT_TRUE(layers);
        ASSERT_TRUE(session.clickCentre(*layers));
        ASSERT_TRUE(session.waitForView("editor.layers"));
        const auto properties = session.waitForView("editor/properties");
        ASSERT_TRUE(properties);
        ASSERT_TRUE(session.clickCentre(*properties));
        ASSERT_TRUE(session.waitForView("inspector.slider.opacity_")) << "the panel shows the layer's opacity";
        ASSERT_TRUE(session.waitForSettledMap());
        std::string cell;
        for (const auto& [id, f] : session.views())
            if (id.rfind("inspector.opacity_", 0) == 0) cell = id;
        ASSERT_FALSE(cell.empty());
        if (!layerId) layerId = GUID(cell.substr(std::string("inspector.opacity_").size()));
        screenshot(shots + "-1-panel");
        work(cell);
        closeToTheProjectsAndTerminate(session, app);
    };
    // Drags the opacity slider's thumb from one fraction of its track to another.
    const auto dragOpacity = [&](const std::string& cell, double from, double to) {
        const auto track = session.waitForView("inspector.slider." + cell.substr(std::string("inspector.").size()));
        ASSERT_TRUE(track);
        const double thumb = 30, y = double((*track)[1] + (*track)[3] / 2);
        const auto at = [&](double f) { return (*track)[0] + thumb / 2 + f * (double((*track)[2]) - thumb); };
        ASSERT_TRUE(session.drag({at(from), y}, {at(to), y}));
        ASSERT_TRUE(session.waitForSettledMap());
    };
    // Picks a blend mode from the cell's list (which stays, marking the pick) and goes back.
    const auto pickBlendMode = [&](const std::string& cell, const std::string& title, const std::string& shot) {
        const auto blend = session.waitForView("inspector.blend_mode_" + cell.substr(std::string("inspector.opacity_").size()));
        ASSERT_TRUE(blend);
        ASSERT_TRUE(session.clickCentre(*blend));
        ASSERT_TRUE(session.waitForView("dropdown.list")) << "the blend modes drop down";
        ASSERT_TRUE(session.waitForSettledMap());
        const auto item = session.waitForView("dropdown.item." + title);
        ASSERT_TRUE(item);
        ASSERT_TRUE(session.clickCentre(*item));
        screenshot(shot);
        const auto back = session.waitForView("navigation.back");
        ASSERT_TRUE(back);
        ASSERT_TRUE(session.clickCentre(*back));
        ASSERT_TRUE(session.waitForViewToGo("dropdown.list")) << "back on the panel";
        ASSERT_TRUE(session.waitForSettledMap());
    };

    // Full opacity dragged to a half and Multiply picked; Ctrl+Z takes the blend mode back only.
    runSession("properties-session-a", [&](const std::string& cell) {
        dragOpacity(cell, 1.0, 0.5);
        pickBlendMode(cell, localized("blend_mode.multiply"), "properties-session-a-2-picked");
        screenshot("properties-session-a-3-edited");
        ASSERT_TRUE(session.pressKeys("ctrl+z"));
        screenshot("properties-session-a-4-undone");
    });
    const auto first = stored();
    ASSERT_TRUE(first) << "the layer " << layerId->text() << " is on disk";
    EXPECT_NEAR(first->opacity, 0.5, 0.08);
    const BlendMode before = first->blendMode;
    EXPECT_NE(before, BlendMode::multiply);

    // Multiply picked, then a drag down to near nothing undone at once: the whole drag was one step.
    engine.reset();
    runSession("properties-session-b", [&](const std::string& cell) {
        pickBlendMode(cell, localized("blend_mode.multiply"), "properties-session-b-2-picked");
        dragOpacity(cell, first->opacity, 0.1);
        screenshot("properties-session-b-3-dragged");
        ASSERT_TRUE(session.pressKeys("ctrl+z"));
        screenshot("properties-session-b-4-undone");
    });
    const auto second = stored();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->opacity, first->opacity);
    EXPECT_EQ(second->blendMode, BlendMode::multiply);
}


// Settings > Appearance > Light, chosen with the project open, turns the canvas around the page
// light grey at once, and Dark turns it back, as the project opened in either look shows it.
TEST_F(AppProcessOnDisplay, TheLookChosenInTheSettingsReachesTheCanvasAroundThePage) {
    engine.reset();
    const auto app = launchInto(ProjectPaths::demoProjectId);
    ASSERT_TRUE(app);
    const auto paper = settledDocumentOnScreen();
    ASSERT_TRUE(paper) << "the document's paper on screen";
    // The grey of the canvas just right of the tool toolbar, level with the paper's middle (left
    // of the settings sheet), in screenshots until it is the one wanted.
    const auto tools = session.waitForView("editor/leftToolbar");
    ASSERT_TRUE(tools);
    const graphics::Point beside{double((*tools)[0] + (*tools)[2] + 10), (*paper)[1] + (*paper)[3] / 2};
    ASSERT_LT(beside.x, (*paper)[0]) << "left of the paper";
    const auto canvasTurns = [&](int wanted, const std::string& name) {
        int grey = -1;
        session.waitUntil([&] {
            screenshot(name);
            std::ifstream in(screenDir() / (name + ".png"), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto picture = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
            if (!picture.ok()) return false;
            const std::byte* p = picture->pixels.data() + size_t(long(beside.y) * long(picture->width) + long(beside.x)) * 4;
            grey = (std::to_integer<int>(p[0]) + std::to_integer<int>(p[1]) + std::to_integer<int>(p[2])) / 3;
            return std::abs(grey - wanted) <= 2;
        }, std::chrono::seconds(10));
        EXPECT_NEAR(grey, wanted, 2) << name;
    };
    canvasTurns(20, "look-0-dark");
    // The Appearance tab's first row, the look: its right segment Light, its left one Dark.
    const auto lookRow = [&]() -> std::optional<WindowSession::Frame> {
        const auto sheet = session.waitForView("settings/inspector");
        if (!sheet || !session.waitForSettledMap()) return std::nullopt;
        std::optional<WindowSession::Frame> top;
        for (const auto& [id, f] : session.views())
            if (id.starts_with("inspector.") && f[3] == 80 && f[0] == (*sheet)[0] && f[1] > (*sheet)[1] && (!top || f[1] < (*top)[1]))
                top = f;
        return top;
    };
    for (const auto& [segment, wanted, name] : {std::tuple{0.75, 180, "look-1-light"}, std::tuple{0.25, 20, "look-2-dark"}}) {
        ASSERT_TRUE(session.pressKeys("ctrl+comma"));
        ASSERT_TRUE(session.waitForView("tabbedViewController.tab.Appearance"));
        ASSERT_TRUE(session.waitForSettledMap() && session.clickView("tabbedViewController.tab.Appearance"));
        const auto row = lookRow();
        ASSERT_TRUE(row) << "the look's row";
        ASSERT_TRUE(session.click({(*row)[0] + segment * (*row)[2], (*row)[1] + 0.62 * (*row)[3]}));
        // The sheet's dimming gone, the canvas as the editor shows it.
        ASSERT_TRUE(session.waitForSettledMap() && session.pressKeys("Escape"));
        ASSERT_TRUE(session.waitForViewToGo("settings/inspector"));
        canvasTurns(wanted, name);
    }
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

// Settings > General > Flip Canvas Horizontally mirrors the canvas for as long as the project is
// open, and its label says so: preferences never keep the flip, and opening a project turns it
// off, so after a relaunch the canvas shows unflipped and the toggle is off.
TEST_F(AppProcessOnDisplay, TheCanvasFlipOfTheSettingsLastsWhileTheProjectIsOpenAndItsLabelSaysSo) {
    engine.reset();
    const GUID demo = ProjectPaths::demoProjectId;
    // The ink on the paper's left and right halves in a screenshot, its edges left out.
    const auto inkSides = [&](const std::string& name, const std::array<double, 4>& paper) {
        screenshot(name);
        const long inset = 6, x = long(paper[0]) + inset, y = long(paper[1]) + inset;
        const long w = long(paper[2]) - 2 * inset, h = long(paper[3]) - 2 * inset;
        const std::vector<bool> dark = darkPixels(screenDir() / (name + ".png"), {x, y, w, h});
        std::pair<long, long> sides{0, 0};
        for (size_t i = 0; i < dark.size(); ++i)
            if (dark[i]) (long(i) % w < w / 2 ? sides.first : sides.second) += 1;
        return sides;
    };
    // The General tab's first toggle, Flip Canvas Horizontally: the topmost toggle of the sheet.
    const auto flipToggle = [&]() -> std::optional<WindowSession::Frame> {
        const auto sheet = session.waitForView("settings/inspector");
        if (!sheet || !session.waitForSettledMap()) return std::nullopt;
        std::ifstream in(uiMap);
        std::optional<WindowSession::Frame> top;
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string id;
            WindowSession::Frame f{};
            if (!(fields >> id >> f[0] >> f[1] >> f[2] >> f[3]) || id != "inspector.toggle" || f[2] <= 0) continue;
            if (f[0] < (*sheet)[0] || f[0] + f[2] > (*sheet)[0] + (*sheet)[2]) continue;
            if (!top || f[1] < (*top)[1]) top = f;
        }
        return top;
    };
    // The toggle is on when its track shows the accent, not grey: blue across its middle row.
    const auto toggleOn = [&](const std::string& name, const WindowSession::Frame& toggle) {
        screenshot(name);
        std::ifstream in(screenDir() / (name + ".png"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto picture = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
        if (!picture.ok()) return false;
        const long y = toggle[1] + toggle[3] / 2;
        long blue = 0;
        for (long x = std::max(0L, toggle[0]); x < std::min(long(picture->width), toggle[0] + toggle[2]); ++x) {
            const std::byte* p = picture->pixels.data() + size_t(y * long(picture->width) + x) * 4;
            blue += std::to_integer<int>(p[0]) > std::to_integer<int>(p[2]) + 120;  // BGRA
        }
        return blue >= 10;
    };
    {
        const auto app = launchInto(demo);
        ASSERT_TRUE(app);
        ASSERT_TRUE(session.waitForView("editor/tool/brush"));
        const auto paper = settledDocumentOnScreen();
        ASSERT_TRUE(paper) << "the document's paper on screen";
        const auto at = [&](double fx, double fy) {
            return graphics::Point{(*paper)[0] + fx * (*paper)[2], (*paper)[1] + fy * (*paper)[3]};
        };
        ASSERT_TRUE(session.drag(at(0.1, 0.5), at(0.3, 0.55))) << "a stroke on the paper's left";
        ASSERT_TRUE(session.waitForView("editor/delete"));
        const auto drawn = inkSides("flip-1-stroke-left", *paper);
        EXPECT_GT(drawn.first, 50) << "ink on the left";
        EXPECT_EQ(drawn.second, 0) << "none on the right";

        ASSERT_TRUE(session.pressKeys("ctrl+comma"));
        auto toggle = flipToggle();
        ASSERT_TRUE(toggle) << "Settings > General with its flip toggles";
        EXPECT_FALSE(toggleOn("flip-2-settings", *toggle));
        ASSERT_TRUE(session.clickCentre(*toggle));
        ASSERT_TRUE(session.waitUntil([&] { return toggleOn("flip-3-setting-on", *toggle); })) << "the toggle turned on, at " << (*toggle)[0] << "," << (*toggle)[1] << " " << (*toggle)[2] << "x" << (*toggle)[3];
        ASSERT_TRUE(session.pressKeys("Escape"));
        ASSERT_TRUE(session.waitForViewToGo("settings"));
        ASSERT_TRUE(session.waitForSettledMap());
        std::pair<long, long> flipped;
        session.waitUntil([&] {
            flipped = inkSides("flip-4-canvas-flipped", *paper);
            return flipped.first == 0 && flipped.second > 50;
        });
        EXPECT_EQ(flipped.first, 0) << "the stroke mirrored off the left";
        EXPECT_GT(flipped.second, 50) << "onto the right";

        // Another look at the settings: still on while the project is open.
        ASSERT_TRUE(session.pressKeys("ctrl+comma"));
        toggle = flipToggle();
        ASSERT_TRUE(toggle);
        EXPECT_TRUE(toggleOn("flip-5-still-on", *toggle));
        ASSERT_TRUE(session.pressKeys("Escape"));
        ASSERT_TRUE(session.waitForViewToGo("settings"));
        app->signal(SIGTERM);
        EXPECT_EQ(app->wait(), 0) << app->standardError();
    }
    {
        const auto app = launchInto(demo);
        ASSERT_TRUE(app);
        ASSERT_TRUE(session.waitForView("editor/tool/brush"));
        const auto paper = settledDocumentOnScreen();
        ASSERT_TRUE(paper);
        const auto relaunched = inkSides("flip-6-relaunched", *paper);
        EXPECT_GT(relaunched.first, 50) << "the stroke on the left again: the flip ended with the project";
        EXPECT_EQ(relaunched.second, 0);
        ASSERT_TRUE(session.pressKeys("ctrl+comma"));
        const auto toggle = flipToggle();
        ASSERT_TRUE(toggle);
        EXPECT_FALSE(toggleOn("flip-7-settings-off", *toggle)) << "the toggle shows the flip off";
        ASSERT_TRUE(session.pressKeys("Escape"));
        ASSERT_TRUE(session.waitForViewToGo("settings"));
        app->signal(SIGTERM);
        EXPECT_EQ(app->wait(), 0) << app->standardError();
    }
}

}  // namespace
}  // namespace pemlark::apptest

namespace pemlark::apptest {
namespace {

// A newcomer's round, every step in the window as a user takes it: the start screen's Help
// opened three times keeps its width; a clip entered shows its timeline rows, and the scene does
// again after it; the effects library opens on the properties panel's pages and closes with the
// pick; Escape closes the colour panel with the palette menu opened from it; a 640 × 480 window
// grown to 800 × 600 shows the page at its fit, not small in a corner, and every tool of the left
// column above the open timeline. No layout constraint gives way on the way.
TEST_F(AppProcessOnDisplay, ANewcomersRoundOfScreensDownToASmallWindow) {
    engine.reset();
    std::filesystem::remove(uiMap);
    AppProcess app({}, environment());
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    const auto click = [&](const std::string& id) {
        if (!session.waitForView(id) || !session.waitForSettledMap()) return false;
        const auto frame = session.waitForView(id);
        return frame && session.clickCentre(*frame);
    };
    const auto frameOf = [&](const std::string& id) -> std::optional<WindowSession::Frame> {
        const auto views = session.views();
        const auto it = views.find(id);
        return it == views.end() ? std::nullopt : std::optional(it->second);
    };

    std::optional<long> helpWidth;
    for (int open = 0; open < 3; ++open) {
        SCOPED_TRACE("opened " + std::to_string(open + 1) + " times");
        ASSERT_TRUE(click("library/toolbar/help"));
        ASSERT_TRUE(session.waitForView("help.menu"));
        ASSERT_TRUE(session.waitForSettledMap());
        ASSERT_TRUE(session.click({100, 700}));
        ASSERT_TRUE(session.waitForViewToGo("help.menu"));
        ASSERT_TRUE(session.waitForSettledMap());
        const auto help = frameOf("library/toolbar/help");
        ASSERT_TRUE(help);
        if (!helpWidth) helpWidth = (*help)[2];
        EXPECT_EQ((*help)[2], *helpWidth) << "the Help button keeps its width";
    }

    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + ProjectPaths::demoProjectId.text()));
    ASSERT_TRUE(session.waitForView("timeline.collapse")) << "a tall editor opens with the timeline's rows";
    ASSERT_TRUE(click("editor/library"));
    ASSERT_TRUE(click("library/toolbar/general/add.clip"));
    ASSERT_TRUE(click("actions.Create Clip"));
    ASSERT_TRUE(click("project_config/create"));
    ASSERT_TRUE(session.waitForView("breadcrumbs.previous")) << "the new clip is open";
    EXPECT_TRUE(session.waitForView("timeline.collapse", std::chrono::seconds(10))) << "the clip's timeline shows its rows";
    screenshot("round-1-in-a-clip");
    ASSERT_TRUE(click("breadcrumbs.previous"));
    ASSERT_TRUE(session.waitForViewToGo("breadcrumbs.previous"));
    EXPECT_TRUE(session.waitForView("timeline.collapse", std::chrono::seconds(10))) << "and so does the scene's again";

    // A stroke gives the frame a pixel layer; its effects group opens the library in the panel.
    const auto canvas = session.waitForView("editor/canvas");
    ASSERT_TRUE(canvas);
    const graphics::Point mid{double((*canvas)[0] + (*canvas)[2] / 2), double((*canvas)[1] + (*canvas)[3] / 3)};
    ASSERT_TRUE(session.drag(mid, {mid.x + 100, mid.y + 30}));
    ASSERT_TRUE(click("editor/properties"));
    ASSERT_TRUE(click("inspector.effects.add"));
    const auto effect = session.waitForView("library/item/layer.pixelate");
    ASSERT_TRUE(effect) << "the effects are listed";
    const auto panel = frameOf("editor.layersPanel");
    ASSERT_TRUE(panel);
    EXPECT_GE((*effect)[0], (*panel)[0]) << "on the panel's pages, not in a sheet";
    EXPECT_EQ((*effect)[2], (*panel)[2]) << "as list rows as wide as the panel";
    screenshot("round-2-effects");
    ASSERT_TRUE(click("library/item/layer.pixelate"));
    EXPECT_TRUE(session.waitForViewToGo("library/item/")) << "the pick closes the library";
    ASSERT_TRUE(click("editor/properties"));
    ASSERT_TRUE(session.waitForFrame("editor.layersPanel", [&](const auto& f) { return f[0] >= (*panel)[0] + (*panel)[2]; }))
        << "the panel closed";

    ASSERT_TRUE(click("editor/colorButton"));
    ASSERT_TRUE(click("colorPicker/tab/palettes"));
    ASSERT_TRUE(click("colorPicker/palette/more"));
    ASSERT_TRUE(session.waitForView("colorPicker/palette/actions"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.pressKeys("Escape"));
    EXPECT_TRUE(session.waitForViewToGo("colorPicker/palette/actions")) << "the palette's menu went with its panel";
    EXPECT_TRUE(session.waitForViewToGo("colorPicker/"));
    screenshot("round-3-escape");

    ASSERT_TRUE(session.run("xdotool windowsize \"$w\" 640 480"));
    ASSERT_TRUE(session.waitForFrame("editor/canvas", [](const auto& f) { return f[2] == 640; }));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.run("xdotool windowsize \"$w\" 800 600"));
    ASSERT_TRUE(session.waitForFrame("editor/canvas", [](const auto& f) { return f[2] == 800; }));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(openTimelineRows(session));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("round-4-800x600");
    const auto timeline = frameOf("editor/timelinePanel");
    const auto column = frameOf("editor/leftToolbar");
    ASSERT_TRUE(timeline && column);
    for (const char* tool : {"pointer", "selection", "brush", "eraser", "smudge", "fill", "pipette", "text", "path",
                             "crop", "gradient"}) {
        const auto button = frameOf(std::string("editor/tool/") + tool);
        ASSERT_TRUE(button) << tool;
        EXPECT_LE((*button)[1] + (*button)[3], (*timeline)[1]) << tool << " shows above the open timeline";
        EXPECT_GE((*button)[1], (*column)[1]) << tool;
    }
    const auto right = frameOf("editor/rightToolbar");
    const auto layers = frameOf("editor/layers");
    ASSERT_TRUE(right && layers);
    EXPECT_GE((*layers)[1], (*right)[1] + 50) << "the colour button keeps its 50 points above the layers button";
    // The white page on the row midway between the top toolbar and the timeline, and down its
    // left quarter: 700 points across and 300 high there, 100 of room on every side, so the 16:9 page
    // fits 100 high in the middle (it stayed small at the top left).
    const auto bar = frameOf("editor/topToolbar");
    ASSERT_TRUE(bar);
    const std::string file = (test::engineTestRoot() / "page.png").string();
    ASSERT_TRUE(session.screenshot(file));
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto shot = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
    ASSERT_TRUE(shot.ok());
    const auto white = [&](long x, long y) {
        const std::byte* px = shot->pixels.data() + size_t(y * long(shot->width) + x) * 4;
        return std::to_integer<int>(px[0]) >= 250 && std::to_integer<int>(px[1]) >= 250 && std::to_integer<int>(px[2]) >= 250;
    };
    const auto longestRun = [](long from, long to, const std::function<bool(long)>& inside) {
        std::pair<long, long> best{0, -1};
        for (long i = from, start = from; i <= to; ++i) {
            if (i < to && inside(i)) continue;
            if (i - start > best.second - best.first + 1) best = {start, i - 1};
            start = i + 1;
        }
        return best;
    };
    const long roomTop = long((*bar)[1] + (*bar)[3]), roomBottom = long((*timeline)[1]);
    const long midY = (roomTop + roomBottom) / 2;
    const auto [pageLeft, pageRight] = longestRun(0, 800, [&](long x) { return white(x, midY); });
    const long midX = (pageLeft + pageRight) / 2;
    // Down a quarter of the way across: the stroke crosses the middle.
    const long downX = pageLeft + (pageRight - pageLeft) / 4;
    const auto [pageTop, pageBottom] = longestRun(roomTop, roomBottom, [&](long y) { return white(downX, y); });
    EXPECT_NEAR(double(pageBottom - pageTop + 1), 100, 4) << "the page fits the room";
    EXPECT_NEAR(double(pageRight - pageLeft + 1), 178, 6);
    EXPECT_NEAR(double(midX), 400, 20) << "and sits in its middle";
    EXPECT_NEAR(double(pageTop + pageBottom) / 2, double(midY), 20);

    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app.wait(), 0) << app.standardError();
    EXPECT_EQ(app.standardError().find("[ui:layout]"), std::string::npos) << app.standardError();
}

// A second effect picked from the list: the list's add button opens the list alone, the wheel
// brings a row below the panel's end into view, and one click on it adds the effect.
TEST_F(AppProcessOnDisplay, OneClickOnAnEffectOfTheListAddsItBesideAnother) {
    engine.reset();
    std::filesystem::remove(uiMap);
    AppProcess app({}, environment());
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + ProjectPaths::demoProjectId.text()));
    const auto click = [&](const std::string& id) {
        const auto frame = session.waitForView(id);
        return frame && session.waitForSettledMap() && session.clickCentre(*frame);
    };
    // A stroke selects its layer; the bones go on a second one, drawn once the panel has narrowed the canvas.
    const auto stroke = [&] {
        const auto canvas = session.waitForView("editor/canvas");
        if (!canvas) return graphics::Point{};
        const graphics::Point middle = WindowSession::centreOf(*canvas);
        EXPECT_TRUE(session.drag({middle.x, middle.y - 60}, {middle.x, middle.y + 60}));
        return middle;
    };
    stroke();
    ASSERT_TRUE(session.waitForView("editor/delete")) << "the stroke's layer is selected";
    ASSERT_TRUE(click("editor/properties"));
    ASSERT_TRUE(session.waitForView("inspector.effects.add"));
    ASSERT_TRUE(session.waitForSettledMap());
    const graphics::Point middle = stroke();
    const auto pickEffect = [&](const std::string& kind) {
        ASSERT_TRUE(click("inspector.effects.add"));
        const std::string item = "library/item/" + kind;
        ASSERT_TRUE(session.waitForView(item));
        ASSERT_TRUE(session.waitForSettledMap());
        auto views = session.views();
        const auto grid = views.at("library/grid");
        if (views.at(item)[1] + views.at(item)[3] > grid[1] + grid[3]) {
            ASSERT_TRUE(session.scroll(WindowSession::centreOf(grid), 3));
            ASSERT_TRUE(session.waitForSettledMap());
            views = session.views();
            EXPECT_LE(views.at(item)[1] + views.at(item)[3], grid[1] + grid[3]) << "the wheel scrolls the list";
        }
        ASSERT_TRUE(session.clickCentre(views.at(item)));
        EXPECT_TRUE(session.waitForViewToGo("library/item/")) << "the one pick closes the list";
        ASSERT_TRUE(session.waitForSettledMap());
    };
    const auto effectRows = [&] {
        const auto views = session.views();
        const auto list = views.find("inspector.effects_list");
        if (list == views.end()) return 0;
        const auto& l = list->second;
        int rows = 0;
        for (const auto& [id, f] : views)
            rows += id.starts_with("layers.row.") && f[0] >= l[0] && f[1] >= l[1] && f[0] + f[2] <= l[0] + l[2] &&
                    f[1] + f[3] <= l[1] + l[3];
        return rows;
    };
    pickEffect("layer.bones");
    ASSERT_EQ(effectRows(), 1);
    ASSERT_TRUE(click("editor/tool/add_bone"));
    ASSERT_TRUE(session.drag({middle.x, middle.y - 60}, middle));
    ASSERT_TRUE(session.drag(middle, {middle.x, middle.y + 60}));
    ASSERT_TRUE(click("editor/tool/transform_bone"));
    ASSERT_TRUE(session.drag({middle.x, middle.y + 55}, {middle.x + 40, middle.y + 30}));
    pickEffect("layer.mesh");
    EXPECT_EQ(effectRows(), 2);
    screenshot("effects-second-pick");
    closeToTheProjectsAndTerminate(session, app);
}

// A stroke, File ▸ Close Project and the card again (a save), the eraser over the whole page, File
// ▸ Close Project and the card again in the same run: the emptied layer is no damage. Nothing is
// said of damage, no texture file is set aside, and after the quit the layer is stored empty
// beside its project's other records, none naming a missing file.
TEST_F(AppProcessOnDisplay, ALayerErasedToNothingAndTheProjectOpenedAgainInTheSameRunIsNoDamage) {
    const std::shared_ptr<Project> project = newProject("Erased", {160, 120});
    ASSERT_TRUE(project);
    const GUID id = project->id();
    const std::string cell = "library/item/" + id.text();
    library().closeProject(*project, services());
    engine.reset();
    {
        const std::unique_ptr<AppProcess> app = launchInto(id);
        ASSERT_TRUE(app) << "the project opened from the start screen";
        ASSERT_TRUE(session.waitForView("editor/tool/brush"));
        const auto paper = settledDocumentOnScreen();
        ASSERT_TRUE(paper) << "the document's paper on screen";
        const auto at = [&](double fx, double fy) {
            return graphics::Point{(*paper)[0] + fx * (*paper)[2], (*paper)[1] + fy * (*paper)[3]};
        };
        const auto closeAndOpenAgain = [&] {
            const auto title = session.waitForView("ui/menubar/menu.file");
            ASSERT_TRUE(title && session.clickCentre(*title));
            const auto row = session.waitForView("ui/menu/closeProjectFromMenu");
            ASSERT_TRUE(row && session.clickCentre(*row));
            ASSERT_TRUE(session.waitForViewToGo("editor/canvas")) << "closed after the thumbnail";
            ASSERT_TRUE(openFromStartScreen(session, cell)) << "the card opens the project again";
            ASSERT_TRUE(session.waitForView("editor/tool/brush"));
        };
        ASSERT_TRUE(session.drag(at(0.3, 0.4), at(0.7, 0.6)));
        ASSERT_TRUE(session.waitForView("editor/delete")) << "the stroke's layer is selected";
        ASSERT_NO_FATAL_FAILURE(closeAndOpenAgain());
        screenshot("erased-session-1-stroke");

        ASSERT_TRUE(session.pressKeys("e"));
        ASSERT_TRUE(session.waitForView("editor/banner")) << "the eraser announced";
        for (int i = 0; i < 24; ++i) ASSERT_TRUE(session.pressKeys("bracketright"));
        for (const double y : {0.1, 0.3, 0.5, 0.7, 0.9}) ASSERT_TRUE(session.drag(at(-0.1, y), at(1.1, y)));
        screenshot("erased-session-2-erased");
        ASSERT_NO_FATAL_FAILURE(closeAndOpenAgain());
        screenshot("erased-session-3-opened-again");
        EXPECT_FALSE(session.waitForView("ui/alert", std::chrono::milliseconds(1500))) << "no damage is told";
        ASSERT_TRUE(session.quitByKeys());
        EXPECT_EQ(app->wait(), 0) << app->standardError();
        const std::string said = app->standardError();
        EXPECT_EQ(said.find("has no texture record"), std::string::npos) << said;
        EXPECT_EQ(said.find("which no readable record names"), std::string::npos) << said;
    }
    std::error_code error;
    EXPECT_FALSE(std::filesystem::exists(ProjectSaves::damagedFolderPath(id), error)) << "nothing set aside";

    const std::shared_ptr<ProjectResources> stored = storedResourcesReadAgain(id);
    ASSERT_TRUE(stored);
    const std::vector<std::shared_ptr<BaseLayer>> layers = storedLayers(id);
    const auto pixel = std::find_if(layers.begin(), layers.end(),
                                    [](const auto& layer) { return layer->type() == LayerType::pixel; });
    ASSERT_NE(pixel, layers.end()) << "the stroke's layer is stored";
    EXPECT_FALSE(stored->sharedTextures.value().contains(SharedTexture::Owner{SharedTexture::Owner::OwnerType::layer, (*pixel)->id()}))
        << "erased to nothing: no texture record";
    for (const auto& [owner, texture] : stored->sharedTextures.value())
        EXPECT_TRUE(std::filesystem::exists(ProjectPaths::pathForTexture(texture.id(), id), error)) << texture.id().text();
}

}  // namespace
}  // namespace pemlark::apptest
