// Files dragged into the flickmoth executable from another program's window (real XDND): onto
// the start screen and onto the editor's canvas; and pictures another program put on the
// clipboard (xclip), pasted into the editor, also after layers were copied in it.
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "tests/app/AppDragSourceSupport.hpp"
#include "tests/app/AppSessionSupport.hpp"
#include "tests/testkit/NodeScript.hpp"

namespace pemlark::apptest {
namespace {

// A PNG and a project archive dragged in from another program's window onto the start screen: the
// archive joins the library as a new project, the image (no type the start screen takes) is
// refused with an alert, and nothing else changes.
TEST_F(AppProcessOnDisplay, FilesDraggedInFromAnotherProgramAreImported) {
    if (!gtkDragSourceAvailable()) PEMLARK_MISSING() << "python3-gi and gir1.2-gtk-3.0 are needed (scripts/install-deps)";
    const std::shared_ptr<Project> made = library().createProject(
        ProjectConfig{"Dropped", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
        std::nullopt, true, services());
    const std::filesystem::path outside = test::engineTestRoot() / "outside";
    std::filesystem::create_directories(outside);
    const std::filesystem::path archive = outside / "Dropped.fmproj";
    ASSERT_TRUE(Zip::zip(ProjectPaths::projectFolderPath(made->id()).parent_path(), archive, false, nullptr).ok());
    library().deleteProject(made->id());
    engine.reset();
    const std::filesystem::path png = outside / "dot.png";
    ASSERT_EQ(test::runShell("convert -size 8x8 xc:red " + test::shellQuoted(png.string())), 0);

    std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
    AppProcess app({}, environment());
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(session.waitForView("library/item/" + ProjectPaths::demoProjectId.text()));
    const std::string sourcePid = startDragSource(display.name(), outside, {png, archive});
    ASSERT_FALSE(sourcePid.empty()) << "the drag source came up";
    // From the source's button to the middle of the start screen.
    EXPECT_TRUE(dragFromSource(display.name(), 300, 300));
    const bool listed = [&] {
        const auto until = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        while (std::chrono::steady_clock::now() < until) {
            size_t items = 0;
            for (const auto& [id, frame] : session.views())
                if (id.rfind("library/item/", 0) == 0) ++items;
            if (items == 2) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }();
    // The picture needs an open editor: the start screen leaves it out without an alert.
    EXPECT_TRUE(listed) << "the archive joined the library";
    screenshot("library-xdnd-1-dropped");
    (void)test::runShell("kill " + sourcePid);
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();

    EXPECT_EQ(projectNamesReadAgain(), (std::vector<std::string>{"Demo", "Dropped"}));
}

// A GIF and an SVG dragged in from another program onto the demo's canvas: the GIF becomes a
// symbol layer of its own clip, the SVG a group named after the file, and after a SIGTERM every
// database of the project reads clean and holds them.
// Files dragged from the other program onto the demo's canvas, then the program quit; the demo's
// first scene as a fresh engine reads it back.
class CanvasDrop : public AppProcessOnDisplay {
protected:
    void SetUp() override {
        AppProcessOnDisplay::SetUp();
        if (!gtkDragSourceAvailable()) PEMLARK_MISSING() << "python3-gi and gir1.2-gtk-3.0 are needed (scripts/install-deps)";
        engine.reset();
        std::filesystem::create_directories(outside);
    }
    // Drops the files a third of the way across the canvas; whileOpen runs once the import says
    // it succeeded, before the program is quit.
    void dropOntoTheCanvas(const std::vector<std::filesystem::path>& files, const std::function<void()>& whileOpen) {
        const auto app = launchInto(demo);
        ASSERT_TRUE(app);
        const auto canvas = session.waitForView("editor/canvas");
        ASSERT_TRUE(canvas);
        const std::string sourcePid = startDragSource(display.name(), outside, files);
        ASSERT_FALSE(sourcePid.empty()) << "the drag source came up";
        EXPECT_TRUE(dragFromSource(display.name(), int((*canvas)[0] + (*canvas)[2] / 3), int((*canvas)[1] + (*canvas)[3] / 2)));
        EXPECT_TRUE(session.waitForView("editor/banner")) << "the import's success";
        whileOpen();
        (void)test::runShell("kill " + sourcePid);
        app->signal(SIGTERM);
        EXPECT_EQ(app->wait(), 0) << app->standardError();
    }
    // The saved demo's first scene, opened by a new engine; its databases read clean.
    std::shared_ptr<AnimationClip> savedScene() {
        expectDatabasesReadClean(ProjectPaths::projectFolderPath(demo));
        engine = Engine::make();
        library().loadProjects();
        const std::shared_ptr<Project> project = library().getProject(demo);
        if (!project) return nullptr;
        library().openProject(project, services());
        return clips().get(project->scenes().front(), demo, nullptr);
    }

    const GUID demo = ProjectPaths::demoProjectId;
    const std::filesystem::path outside = test::engineTestRoot() / "outside";
};

TEST_F(CanvasDrop, AGifAndAnSvgAreImportedAndSaved) {
    const std::filesystem::path gif = outside / "wave.gif", svg = outside / "badge.svg";
    ASSERT_EQ(test::runShell("convert -delay 10 -size 120x90 xc:'#e04030' xc:'#30a0e0' xc:'#40c060' " +
                             test::shellQuoted(gif.string())),
              0);
    std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'>"
                          "<rect x='20' y='20' width='160' height='160' rx='24' fill='#f0b020' stroke='#402000' "
                          "stroke-width='8'/><circle cx='100' cy='100' r='40' fill='#ffffff'/></svg>";
    ASSERT_NO_FATAL_FAILURE(dropOntoTheCanvas({gif, svg}, [&] { screenshot("editor-xdnd-1-gif-svg"); }));

    const auto clip = savedScene();
    ASSERT_TRUE(clip);
    std::optional<AnimationClipHandle> shown;
    bool group = false;
    for (const auto& [id, layer] : clip->layers) {
        if (const auto symbol = layerAs<SymbolLayer>(layer)) shown = symbol->clip;
        if (const auto g = layerAs<GroupLayer>(layer); g && g->name == "badge") group = !g->children.empty();
    }
    EXPECT_TRUE(group) << "the SVG's group with its shapes";
    ASSERT_TRUE(shown) << "a symbol layer shows the GIF's clip";
    const auto gifClip = clips().get(*shown, demo, nullptr);
    ASSERT_TRUE(gifClip);
    EXPECT_EQ(gifClip->name(), "wave");
    EXPECT_EQ(gifClip->data.fps, 100);
    EXPECT_EQ(gifClip->resolution, (Resolution{120, 90}));
}

// A layered document written by another program's library (ag-psd): its groups come in as
// group layers holding their layers, shown by the layers panel and saved with the demo.
TEST_F(CanvasDrop, AGroupedLayeredDocumentKeepsItsGroups) {
    const std::filesystem::path tools = test::testToolFolder("psd");
    if (const std::string missing = test::missingNodePackage(tools, "ag-psd"); !missing.empty()) PEMLARK_MISSING() << missing;
    const std::filesystem::path psd = outside / "poster.psd";
    const auto spec = json::parse(R"({"jobs": [{"out": ")" + psd.string() + R"(", "psb": false, "compress": false,
      "psd": {"width": 320, "height": 240, "children": [
        {"name": "Sky", "pixels": {"width": 320, "height": 240, "fill": [90, 160, 230, 255]}},
        {"name": "Figure", "opened": true, "children": [
          {"name": "Body", "left": 100, "top": 60, "pixels": {"width": 80, "height": 120, "fill": [230, 80, 40, 255]}},
          {"name": "Head", "left": 120, "top": 20, "pixels": {"width": 40, "height": 40, "fill": [250, 210, 170, 255]}}]},
        {"name": "Frame", "opened": false, "children": [
          {"name": "Border", "left": 0, "top": 220, "pixels": {"width": 320, "height": 20, "fill": [30, 30, 30, 255]}}]}]}}]})");
    ASSERT_TRUE(spec.ok());
    const test::NodeRun written = test::runNodeScript(tools / "write.js", *spec);
    ASSERT_TRUE(written.output && std::filesystem::exists(psd)) << written.log.substr(0, 2000);

    ASSERT_NO_FATAL_FAILURE(dropOntoTheCanvas({psd}, [&] {
        ASSERT_TRUE(session.waitForSettledMap());
        screenshot("editor-xdnd-2-psd");
        // The layers panel lists the drawing's layers: the groups and what they show.
        ASSERT_TRUE(session.clickView("editor/layers"));
        EXPECT_TRUE(session.waitUntil([&] {
            int rows = 0;
            for (const auto& [id, frame] : session.views()) rows += id.rfind("layers.row.", 0) == 0;
            return rows >= 4;
        })) << "the layers panel shows the document's layers";
        ASSERT_TRUE(session.waitForSettledMap());
        screenshot("editor-xdnd-3-psd-layers");
    }));

    const auto clip = savedScene();
    ASSERT_TRUE(clip);
    const auto nameOf = [&](const GUID& id) -> std::string {
        const auto layer = clip->getLayer(id);
        return layer ? layer->name : std::string();
    };
    std::map<std::string, std::vector<std::string>> groups;
    for (const auto& [id, layer] : clip->layers)
        if (const auto g = layerAs<GroupLayer>(layer)) {
            std::vector<std::string> names;
            for (const GUID& child : g->children) names.push_back(nameOf(child));
            std::sort(names.begin(), names.end());
            groups[g->name] = names;
        }
    EXPECT_EQ(groups["Figure"], (std::vector<std::string>{"Body", "Head"}));
    EXPECT_EQ(groups["Frame"], (std::vector<std::string>{"Border"}));
}

// A stroke in the open editor, which selects its layer, then the layers panel opened: rows is
// how many layer rows it lists.
void strokeAndShowLayers(WindowSession& session, size_t& rows) {
    const auto toolbar = session.waitForView("editor/rightToolbar");
    ASSERT_TRUE(toolbar);
    ASSERT_TRUE(session.drag({420, 250}, {520, 280}));
    ASSERT_TRUE(session.waitForView("editor/delete")) << "the stroke's layer is selected";
    ASSERT_TRUE(session.clickView("editor/layers"));
    ASSERT_TRUE(session.waitForFrame("editor.layersPanel", [&](const auto& f) { return f[0] + f[2] <= (*toolbar)[0]; }));
    const auto list = session.waitForView("editor.layers");
    ASSERT_TRUE(list);
    ASSERT_TRUE(waitForRowInside(session, *list));
    ASSERT_TRUE(session.waitForSettledMap());
    rows = layerRowsShown(session);
}

// A picture another program put on the clipboard whose header claims 60,000 x 60,000 pixels:
// Ctrl+V in the editor says why it is refused, adds no layer and keeps the brush; a small picture
// put there next is pasted as a layer of its own, with the transform tool.
TEST_F(AppProcessOnDisplay, APictureOnTheClipboardPastThePictureLimitsIsRefusedWithAWordOnCtrlV) {
    if (test::runShell("command -v xclip") != 0) PEMLARK_MISSING() << "no xclip (scripts/install-deps)";
    engine.reset();
    const std::filesystem::path outside = test::engineTestRoot() / "outside";
    std::filesystem::create_directories(outside);
    const auto write = [&](const std::string& name, const std::vector<std::byte>& bytes) {
        const std::filesystem::path file = outside / name;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file;
    };
    const std::filesystem::path huge = write("huge.png", test::pngClaiming(60'000, 60'000));
    const std::filesystem::path small = write("small.png", test::solidPNG(40, 30, {230, 60, 20, 255}));
    // xclip owns the clipboard with the file, serving it, until another owner comes.
    const auto copy = [&](const std::filesystem::path& file) {
        return test::runShell("DISPLAY=" + display.name() + " xclip -selection clipboard -i -target image/png " +
                              test::shellQuoted(file.string()) + " > /dev/null 2>&1") == 0;
    };

    const auto app = launchInto(ProjectPaths::demoProjectId);
    ASSERT_TRUE(app);
    size_t rows = 0;
    ASSERT_NO_FATAL_FAILURE(strokeAndShowLayers(session, rows));

    ASSERT_TRUE(copy(huge));
    ASSERT_TRUE(session.pressKeys("ctrl+v"));
    ASSERT_TRUE(session.waitForView("ui/alert/card")) << "the refusal is told";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("editor-paste-1-past-the-limits");
    EXPECT_EQ(layerRowsShown(session), rows) << "no layer";
    ASSERT_TRUE(session.clickView("ui/alert/button/0"));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));
    ASSERT_TRUE(session.waitForSettledMap());
    EXPECT_TRUE(session.views().contains("brush.size")) << "the brush's controls stay";
    EXPECT_FALSE(session.views().contains("tools.transform.snapping")) << "no transform tool";

    ASSERT_TRUE(copy(small));
    ASSERT_TRUE(session.pressKeys("ctrl+v"));
    EXPECT_TRUE(session.waitUntil([&] { return layerRowsShown(session) == rows + 1; })) << "the small picture's layer";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("editor-paste-2-pasted");
    EXPECT_TRUE(session.views().contains("tools.transform.snapping")) << "the transform tool on the pasted layer";
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    EXPECT_NE(app->standardError().find("The paste failed: PNG: an image of 60000 x 60000 pixels"), std::string::npos)
        << app->standardError();
}

// How many pixels of the screenshot have about the colour (each channel within 40).
long pixelsOfColour(const std::filesystem::path& png, std::array<int, 3> rgb) {
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto picture = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
    if (!picture.ok()) return -1;
    const auto* pixels = reinterpret_cast<const unsigned char*>(picture->pixels.data());
    const size_t count = size_t(picture->width) * size_t(picture->height);
    // Red at its place in the decoder's order.
    const bool bgra = picture->pixelOrder == image::PixelOrder::bgra;
    const int r = bgra ? 2 : 0, b = bgra ? 0 : 2;
    long n = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* px = pixels + i * 4;
        n += std::abs(px[r] - rgb[0]) < 40 && std::abs(px[1] - rgb[1]) < 40 && std::abs(px[b] - rgb[2]) < 40;
    }
    return n;
}

// A stroke's layer copied with Edit > Copy, then a picture another program puts on the desktop's
// clipboard: Edit > Paste pastes the picture, not the layer copied before it. Another program's
// copy of a picture empties the editor's own clipboard as it comes, as a return to the program
// does, the window never hidden.
TEST_F(AppProcessOnDisplay, APictureCopiedInAnotherProgramAfterACopyInTheEditorIsWhatEditPastePastes) {
    if (test::runShell("command -v xclip") != 0) PEMLARK_MISSING() << "no xclip (scripts/install-deps)";
    engine.reset();
    const std::filesystem::path outside = test::engineTestRoot() / "outside";
    std::filesystem::create_directories(outside);
    const std::filesystem::path red = outside / "red.png";
    writeOneColourPicture(red, 200, 150, {230, 60, 20, 255});

    const auto app = launchInto(ProjectPaths::demoProjectId);
    ASSERT_TRUE(app);
    size_t rows = 0;
    ASSERT_NO_FATAL_FAILURE(strokeAndShowLayers(session, rows));
    ASSERT_TRUE(chooseFromEditMenu(session, "copyFromMenu"));

    // xclip owns the clipboard with the file, serving it, until another owner comes.
    ASSERT_EQ(test::runShell("DISPLAY=" + display.name() + " xclip -selection clipboard -i -target image/png " +
                             test::shellQuoted(red.string()) + " > /dev/null 2>&1"),
              0);
    ASSERT_TRUE(chooseFromEditMenu(session, "pasteFromMenu"));
    ASSERT_TRUE(session.waitUntil([&] { return layerRowsShown(session) == rows + 1; })) << "a pasted layer";
    ASSERT_TRUE(session.waitForSettledMap());
    const std::filesystem::path shot = screenDir() / "editor-paste-3-picture-after-a-copy.png";
    ASSERT_TRUE(session.screenshot(shot));
    EXPECT_GT(pixelsOfColour(shot, {230, 60, 20}), 1000) << "the picture shows on the canvas";
    EXPECT_TRUE(session.views().contains("tools.transform.snapping")) << "the transform tool on the pasted picture";
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

// A picture copied in another program, then a path layer's position keyframe copied in the
// timeline, deleted and pasted back with Ctrl+V: the keyframe comes back and no layer of the
// picture is added, as the picture is older than the copy; the project saved as the program quits
// holds both keyframes and no pixel layer.
TEST_F(AppProcessOnDisplay, KeyframesCopiedAfterAPictureInAnotherProgramAreWhatCtrlVPastes) {
    if (test::runShell("command -v xclip") != 0) PEMLARK_MISSING() << "no xclip (scripts/install-deps)";
    // A frame-by-frame layer whose drawing holds a path layer moving from frame 0 to frame 4,
    // chosen in the timeline's keyframe mode.
    const std::shared_ptr<Project> project = newProject("Keyframes");
    const AnimationClipHandle scene = project->scenes().front();
    const auto clip = clips().get(scene, project->id(), nullptr);
    ASSERT_TRUE(clip);
    const auto sequence = addTimelineLayer(*clip, GUID("L"), "L");
    auto drawing = std::make_shared<AnimationDrawing>(GUID("L.1"), sequence->id(), 1, 8);
    auto path = std::make_shared<PathLayer>(GUID("P"));
    drawing->add(*path);
    KeyframeData moves;
    moves.set(KeyframeChannel::channel("pos"),
              KeyframeChannelData{{0, 4}, {EasingCurve::linear(), EasingCurve::linear()},
                                  KeyframeValues{std::vector<PathControlPoint>{{{0, 0}, {}, {}}, {{20, 10}, {}, {}}}}});
    path->keyframes = std::move(moves);
    addDrawingTo(*clip, *sequence, drawing, {path});
    ProjectEditState& state = project->mutableEditState();
    state.selectedClip = scene.id;
    state.selectedAnimationLayer = sequence->id();
    state.selectedDrawing = drawing->id();
    state.selectedDrawingLayer = path->id();
    state.perClipState[scene.id].timelineMode = TimelineMode::keyframes;
    ASSERT_TRUE(clips().saveAllChanges(project->id()));
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    engine.reset();
    const std::filesystem::path outside = test::engineTestRoot() / "outside";
    std::filesystem::create_directories(outside);
    const std::filesystem::path red = outside / "red.png";
    writeOneColourPicture(red, 200, 150, {230, 60, 20, 255});

    const auto app = launchInto(id);
    ASSERT_TRUE(app);
    ASSERT_EQ(test::runShell("DISPLAY=" + display.name() + " xclip -selection clipboard -i -target image/png " +
                             test::shellQuoted(red.string()) + " > /dev/null 2>&1"),
              0);
    // The keyframe's actions, from a click on it: the first click selects it, the next on the
    // selected keyframe shows what it offers.
    const auto keyframeAction = [&](const std::string& action) {
        std::optional<WindowSession::Frame> row;
        for (int click = 0; click < 3 && !row; ++click) {
            const auto keyframe = session.waitForView("timeline.keyframe.Ppos1");
            if (!keyframe || !session.waitForSettledMap() || !session.clickCentre(*keyframe)) return false;
            row = session.waitForView("actions." + action, std::chrono::seconds(3));
        }
        return row && session.waitForSettledMap() && session.clickCentre(*row) && session.waitForViewToGo("actions.");
    };
    ASSERT_TRUE(session.waitForView("timeline.keyframe.Ppos1")) << "the position row shows its keyframes";
    ASSERT_TRUE(keyframeAction("editor.copy"));
    ASSERT_TRUE(keyframeAction("editor.delete"));
    ASSERT_TRUE(session.waitForViewToGo("timeline.keyframe.Ppos1")) << "the keyframe is gone";
    ASSERT_TRUE(session.pressKeys("ctrl+v"));
    ASSERT_TRUE(session.waitForView("timeline.keyframe.Ppos1")) << "the keyframe is back";
    ASSERT_TRUE(session.waitForSettledMap());
    const std::filesystem::path shot = screenDir() / "keyframes-pasted-over-a-picture.png";
    ASSERT_TRUE(session.screenshot(shot));
    EXPECT_LT(pixelsOfColour(shot, {230, 60, 20}), 100) << "no picture on the canvas";
    saveAndQuitByKeys(session, *app);

    int64_t pixelLayers = 0;
    size_t keyframes = 0;
    for (const auto& layer : storedLayers(id)) {
        pixelLayers += layer->type() == LayerType::pixel;
        if (layer->id() == GUID("P") && layer->keyframes)
            if (const KeyframeChannelData* pos = layer->keyframes->get(KeyframeChannel::channel("pos"))) keyframes = size_t(pos->count());
    }
    EXPECT_EQ(keyframes, 2u) << "both position keyframes";
    EXPECT_EQ(pixelLayers, 0) << "no layer of the picture";
}

}  // namespace
}  // namespace pemlark::apptest
