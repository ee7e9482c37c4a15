// The doors out of the flickmoth executable, driven as a user would: a stroke drawn, a screen that
// covers the editor opened (the export screen, settings, the brush library and editor, the colour
// picker, the library sheet, the actions popover, the file chooser, the projects screen after
// leaving, a menu of the bar), then Ctrl+Q, SIGTERM, the window's close button, the window
// destroyed by another client or the X server lost; started again, the stroke's pixels are there.
// The project's picture stored as the program ends shows the stroke too, over the one an earlier
// leave stored, and so does its card on the projects screen, and so does the package of a backup
// made from the File menu.
// A movie imported beside a stroke saves, and both come back with the movie playing; the partial
// file of a movie import killed goes when its project opens again; a save that cannot write asks
// before the program quits. A full temporary folder costs neither an export nor the save of a
// stroke; on a full library disk the failed save is told, and an export says which folder has no
// room.
#include "tests/app/AppStrokeSessionSupport.hpp"

#include "tests/testkit/PrivateMounts.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pemlark::apptest {
namespace {

class AppDoorsSession : public AppStrokeSession {
protected:
    // A screen that covers the editor: how it is opened, and a view that shows it is up.
    struct Cover {
        const char* name;
        std::function<bool(AppDoorsSession&)> open;
        const char* shows;
        // Whether opening it draws ink of its own beside the stroke (a tool's gesture).
        bool addsInk = false;
    };
    struct Row {
        Cover cover;
        Door door;
    };
    // The program the cover opens over (the file chooser is its child).
    pid_t covered = 0;
    // Each row: a project of its own opened, a stroke, the cover opened, the door; the next launch
    // finds the stroke, goes back to the projects and takes the next row. One launch per row, and
    // one more.
    void runDoors(Door door, const std::string& label, const std::vector<Cover>& covers) {
        std::vector<GUID> projects;
        for (size_t i = 0; i < covers.size(); ++i) projects.push_back(makeProject(std::string("Door ") + std::to_string(i)));
        engine.reset();
        auto app = start();
        ASSERT_TRUE(app);
        const std::string prefix = std::string("doors-") + doorName(door) + "-" + label + "-";
        std::optional<Drawing> previous;
        for (size_t i = 0; i <= covers.size(); ++i) {
            if (previous) {
                SCOPED_TRACE(std::string("back after ") + covers[i - 1].name);
                expectDrawingBack(projects[i - 1], *previous, prefix + std::to_string(i - 1) + "-3-back",
                                  !covers[i - 1].addsInk, true);
                ASSERT_TRUE(click("editor/projects"));
                ASSERT_TRUE(session.waitForViewToGo("editor/canvas")) << "back on the start screen";
            }
            if (i == covers.size()) break;
            const Cover& cover = covers[i];
            SCOPED_TRACE(cover.name);
            const std::string name = prefix + std::to_string(i);
            ASSERT_TRUE(openFromStartScreen(session, "library/item/" + projects[i].text()));
            // The tool chosen last comes back as a project opens: the stroke is the brush's.
            ASSERT_TRUE(session.waitForSettledMap() && session.pressKeys("b"));
            previous = drawStroke(name + "-1-drawn");
            stroke = previous;
            ASSERT_TRUE(previous) << "the stroke";
            ASSERT_GT(previous->inked, 500) << "the stroke shows";
            covered = app->pid();
            ASSERT_TRUE(cover.open(*this)) << "opened";
            ASSERT_TRUE(session.waitForView(cover.shows)) << "it covers the editor";
            ASSERT_TRUE(session.waitForSettledMap());
            screenshot(name + "-2-covered");
            EXPECT_EQ(leave(*app, door), 0) << app->standardError();
            EXPECT_NE(test::runShell("DISPLAY=" + display.name() + " xdotool search --class zenity >/dev/null 2>&1"), 0)
                << "no chooser of the program outlives it";
            app = start();
            ASSERT_TRUE(app);
        }
        EXPECT_EQ(leave(*app, Door::signal), 0) << app->standardError();
    }

    static Cover exportScreen() {
        return {"the export screen", [](AppDoorsSession& t) { return openExportScreen(t.session); }, "export/export"};
    }
    static Cover settings() {
        return {"the settings", [](AppDoorsSession& t) { return t.session.pressKeys("ctrl+comma"); }, "settings/inspector"};
    }
    // The brush's button pressed while the brush is chosen (as after the stroke) opens the brush
    // library.
    static Cover brushLibrary() {
        return {"the brush library", [](AppDoorsSession& t) { return t.click("editor/tool/brush"); }, "brush_library/edit"};
    }
    static Cover brushEditor() {
        return {"the brush editor",
                [](AppDoorsSession& t) { return t.click("editor/tool/brush") && t.click("brush_library/edit"); },
                "brush_editor/done"};
    }
    static Cover colourPicker() {
        return {"the colour picker", [](AppDoorsSession& t) { return t.click("editor/colorButton"); },
                "colorPicker/tab/values"};
    }
    static Cover librarySheet() {
        return {"the library sheet", [](AppDoorsSession& t) { return t.click("editor/library"); }, "library/grid"};
    }
    static Cover actionsPopover() {
        return {"the actions popover", [](AppDoorsSession& t) { return t.click("editor/actions"); }, "actions."};
    }
    // The projects screen after leaving the editor: the save on leaving has run.
    static Cover projectsScreen() {
        return {"the projects screen after leaving",
                [](AppDoorsSession& t) { return t.click("editor/projects") && t.session.waitForViewToGo("editor/canvas"); },
                "library/item/"};
    }
    // Timeline + ▸ Video: the desktop's file chooser, over the program's window. The + sits at
    // the foot of the timeline's layer column.
    static Cover fileChooser() {
        return {"the file chooser",
                [](AppDoorsSession& t) {
                    if (!openTimelineRows(t.session)) return false;
                    const auto column = t.session.waitForView("timeline.layerColumn");
                    if (!column) return false;
                    const graphics::Point add{double((*column)[0] + 22), double((*column)[1] + (*column)[3] + 22)};
                    return t.session.click(add) && t.click("actions.layer.semantic_name.video") &&
                           ChooserDialog::await(t.display.name(), t.covered).has_value();
                },
                "editor/canvas"};
    }
    // The editor itself, nothing over it.
    static Cover editor() {
        return {"the editor", [](AppDoorsSession&) { return true; }, "editor/canvas"};
    }
    // A menu of the menu bar, open over the editor.
    static Cover menu() {
        return {"a menu of the bar", [](AppDoorsSession& t) { return t.click("ui/menubar/menu.edit"); }, "ui/menu/"};
    }
    // The stroke of the row under way, as drawn.
    std::optional<Drawing> stroke;
    // A point well inside the stroke's ink (every pixel within three of it ink); none without one.
    std::optional<graphics::Point> insideTheStroke() const {
        if (!stroke) return std::nullopt;
        const Frame& p = stroke->paper;
        const auto inked = [&](long x, long y) {
            return x >= 0 && y >= 0 && x < p[2] && y < p[3] && stroke->ink[size_t(y * p[2] + x)];
        };
        for (long y = 0; y < p[3]; ++y)
            for (long x = 0; x < p[2]; ++x) {
                bool solid = true;
                for (long dy = -3; dy <= 3 && solid; ++dy)
                    for (long dx = -3; dx <= 3 && solid; ++dx) solid = inked(x + dx, y + dy);
                if (solid) return graphics::Point{double(p[0] + x) + 0.5, double(p[1] + y) + 0.5};
            }
        return std::nullopt;
    }
    // A click inside the stroke: a fill or a pipette there keeps its colour and the paper white.
    static bool clickOnTheStroke(AppDoorsSession& t, const Frame&) {
        const auto at = t.insideTheStroke();
        return at && t.session.click(*at);
    }
    // A tool of the left toolbar chosen by its item and one gesture of it on the paper's lower
    // right, clear of the stroke, left as it ends: no step closed, no editing ended.
    using Gesture = std::function<bool(AppDoorsSession&, const Frame&)>;
    static Cover toolGesture(const char* name, const char* tool, Gesture gesture, const char* shows = "editor/canvas",
                             bool addsInk = false) {
        return {name,
                [tool, gesture = std::move(gesture)](AppDoorsSession& t) {
                    const auto paper = t.settledPaper();
                    return paper && t.click(std::string("editor/tool/") + tool) && t.session.waitForSettledMap() &&
                           gesture(t, *paper);
                },
                shows, addsInk};
    }
    static bool dragOnPaper(AppDoorsSession& t, const Frame& paper) {
        return t.session.drag(on(paper, 0.6, 0.6), on(paper, 0.85, 0.8));
    }
    static bool clickOnPaper(AppDoorsSession& t, const Frame& paper) { return t.session.click(on(paper, 0.75, 0.7)); }
    // The selection's outline pressed, dragged through two corners and let go, not closed.
    static bool openOutline(AppDoorsSession& t, const Frame& paper) {
        const graphics::Point a = on(paper, 0.6, 0.6), b = on(paper, 0.85, 0.6), c = on(paper, 0.85, 0.85);
        return t.session.run(WindowSession::pressAt(a) + WindowSession::stepMoves(a, b, 8, 0.02) +
                             WindowSession::stepMoves(b, c, 8, 0.02) + " mouseup 1");
    }
    static Cover selectionOutline() {
        return toolGesture("the selection with its outline open", "selection", openOutline);
    }
    static Cover cropDragged() { return toolGesture("the crop dragged", "crop", dragOnPaper, "editor/gizmo/crop"); }
    // Every tool of the left toolbar after one gesture.
    static std::vector<Cover> toolsAfterAGesture() {
        return {toolGesture("the pointer clicked", "pointer", clickOnPaper),
                selectionOutline(),
                toolGesture("the brush stroked", "brush", dragOnPaper, "editor/canvas", true),
                toolGesture("the eraser dragged", "eraser", dragOnPaper),
                toolGesture("the smudge dragged", "smudge", dragOnPaper, "editor/canvas", true),
                toolGesture("the fill clicked on the stroke", "fill", clickOnTheStroke, "editor/canvas", true),
                toolGesture("the pipette clicked on the stroke", "pipette", clickOnTheStroke),
                toolGesture("the text typed and still edited", "text",
                            [](AppDoorsSession& t, const Frame& paper) {
                                return clickOnPaper(t, paper) && t.session.waitForSettledMap() && t.session.type("Hi");
                            },
                            "editor/canvas", true),
                toolGesture("the path's points placed", "path",
                            [](AppDoorsSession& t, const Frame& paper) {
                                return t.session.click(on(paper, 0.6, 0.6)) && t.session.click(on(paper, 0.85, 0.7)) &&
                                       t.session.click(on(paper, 0.7, 0.85));
                            },
                            "editor/canvas", true),
                cropDragged(),
                toolGesture("the gradient dragged", "gradient", dragOnPaper)};
    }
    // Leaving for the projects screen with the tool still active, then the door from there.
    static Cover thenProjects(Cover cover) {
        return {cover.name,
                [open = cover.open](AppDoorsSession& t) {
                    return open(t) && t.session.waitForSettledMap() && t.click("editor/projects") &&
                           t.session.waitForViewToGo("editor/canvas");
                },
                "library/item/", cover.addsInk};
    }
    // Every screen that can cover the editor, for each door in two sessions: the screens of the
    // editor's tools, then its sheets, popover and chooser, and the projects screen after leaving.
    static std::vector<Cover> toolScreens() {
        return {exportScreen(), settings(), brushLibrary(), brushEditor(), colourPicker()};
    }
    static std::vector<Cover> sheetsAndChooser() {
        return {librarySheet(), actionsPopover(), fileChooser(), projectsScreen()};
    }
};

TEST_F(AppDoorsSession, CtrlQFromUnderEachToolScreenSavesTheStroke) { runDoors(Door::keys, "tools", toolScreens()); }
TEST_F(AppDoorsSession, CtrlQFromUnderEachSheetAndTheChooserSavesTheStroke) {
    runDoors(Door::keys, "sheets", sheetsAndChooser());
}
TEST_F(AppDoorsSession, SigtermFromUnderEachToolScreenSavesTheStroke) {
    runDoors(Door::signal, "tools", toolScreens());
}
TEST_F(AppDoorsSession, SigtermFromUnderEachSheetAndTheChooserSavesTheStroke) {
    runDoors(Door::signal, "sheets", sheetsAndChooser());
}
TEST_F(AppDoorsSession, TheCloseButtonFromUnderEachToolScreenSavesTheStroke) {
    runDoors(Door::closeButton, "tools", toolScreens());
}
TEST_F(AppDoorsSession, TheCloseButtonFromUnderEachSheetAndTheChooserSavesTheStroke) {
    runDoors(Door::closeButton, "sheets", sheetsAndChooser());
}

// A tool that keeps a step open (the selection's outline, the crop's rectangle) ends, its step
// kept or dropped, before the editor goes: no door aborts the program.
TEST_F(AppDoorsSession, CtrlQRightAfterAGestureOfEachToolSavesTheStroke) {
    runDoors(Door::keys, "tool-gestures", toolsAfterAGesture());
}
TEST_F(AppDoorsSession, EachOtherDoorWithTheSelectionOrTheCropActiveSavesTheStroke) {
    for (const Door door : {Door::signal, Door::closeButton, Door::windowDestroyed}) {
        SCOPED_TRACE(doorName(door));
        runDoors(door, "open-steps", {selectionOutline(), cropDragged()});
    }
    runDoors(Door::keys, "open-steps-projects", {thenProjects(selectionOutline()), thenProjects(cropDragged())});
}

TEST_F(AppDoorsSession, CtrlQOverAnOpenMenuSavesTheStroke) { runDoors(Door::keys, "menu", {menu()}); }
TEST_F(AppDoorsSession, TheWindowDestroyedByAnotherClientSavesTheStroke) {
    runDoors(Door::windowDestroyed, "editor", {editor()});
}

// The ink of the stored picture of the project's scene (what its card on the projects screen
// shows): its opaque dark pixels in the left and the right half (what nothing covers is clear);
// -1 for both without a picture that decodes.
struct StoredInk {
    long left = -1, right = -1;
};
StoredInk inkOfPicture(const std::filesystem::path& png) {
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto picture = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
    if (!picture.ok()) return {};
    const long width = long(picture->width), height = long(picture->height);
    const auto* px = reinterpret_cast<const unsigned char*>(picture->pixels.data());
    StoredInk ink{0, 0};
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x, px += 4)
            if (px[3] > 200 && px[0] < 80 && px[1] < 80 && px[2] < 80) ++(x < width / 2 ? ink.left : ink.right);
    return ink;
}
StoredInk inkOfStoredPicture(const GUID& project, const GUID& scene) {
    return inkOfPicture(ProjectPaths::pathForClipThumbnail(scene, project));
}

// A project left through Projects with a stroke on the left (its picture stored), opened again,
// a stroke on the right, and the door: the picture stored as the program ends shows both, and so
// does the project's card at the next launch.
TEST_F(AppDoorsSession, EachDoorFromTheEditorStoresTheProjectsPictureAsSaved) {
    const Door doors[] = {Door::keys, Door::signal, Door::closeButton, Door::windowDestroyed};
    std::vector<GUID> projects;
    for (const Door door : doors) projects.push_back(makeProject(std::string("Picture ") + doorName(door)));
    engine.reset();
    auto app = start();
    ASSERT_TRUE(app);
    for (size_t i = 0; i < std::size(doors); ++i) {
        const GUID& project = projects[i];
        const GUID& scene = scenes.at(project);
        const std::string name = std::string("picture-") + doorName(doors[i]);
        SCOPED_TRACE(name);
        const std::string card = "library/item/" + project.text();
        ASSERT_TRUE(openFromStartScreen(session, card));
        ASSERT_TRUE(drawStroke(name + "-1-left"));
        ASSERT_TRUE(click("editor/projects"));
        ASSERT_TRUE(session.waitForViewToGo("editor/canvas"));
        const StoredInk left = inkOfStoredPicture(project, scene);
        ASSERT_GT(left.left, 100) << "leaving stored the picture";
        ASSERT_EQ(left.right, 0);

        ASSERT_TRUE(openFromStartScreen(session, card));
        ASSERT_TRUE(drawStroke(name + "-2-right", 0.5));
        EXPECT_EQ(leave(*app, doors[i]), 0) << app->standardError();
        const StoredInk both = inkOfStoredPicture(project, scene);
        EXPECT_GT(both.right, 100) << "the stored picture shows the stroke saved as the program ended";
        EXPECT_GE(both.left, left.left * 9 / 10) << "and the one before it";

        app = start();
        ASSERT_TRUE(app);
        const auto frame = session.waitForView(card);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(session.waitForSettledMap());
        // The picture's right half, above the card's name.
        const Frame right{(*frame)[0] + (*frame)[2] / 2, (*frame)[1], (*frame)[2] / 2, (*frame)[3] * 6 / 10};
        long ink = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int n = 0;
        do {
            const auto seen = readShot(shot(name + "-3-card-" + std::to_string(++n)));
            ASSERT_TRUE(seen);
            ink = drawingIn(*seen, right).inked;
        } while (ink < 40 && std::chrono::steady_clock::now() < deadline);
        EXPECT_GE(ink, 40) << "the card shows the stroke on the right";
    }
    EXPECT_EQ(leave(*app, Door::signal), 0) << app->standardError();
}

// A project left with a stroke on the left (its picture stored), opened again and a stroke drawn
// on the right, then File > Back Up: the backup's package holds the picture of the project as
// saved, both strokes, not the one the leave stored.
TEST_F(AppDoorsSession, ABackupFromTheMenuHoldsTheProjectsPictureAsSaved) {
    const GUID project = makeProject("Backed Up");
    const GUID& scene = scenes.at(project);
    engine.reset();
    auto app = start();
    ASSERT_TRUE(app);
    const std::string card = "library/item/" + project.text();
    ASSERT_TRUE(openFromStartScreen(session, card));
    ASSERT_TRUE(drawStroke("backup-1-left"));
    ASSERT_TRUE(click("editor/projects"));
    ASSERT_TRUE(session.waitForViewToGo("editor/canvas"));
    const StoredInk left = inkOfStoredPicture(project, scene);
    ASSERT_GT(left.left, 100) << "leaving stored the picture";
    ASSERT_EQ(left.right, 0);

    ASSERT_TRUE(openFromStartScreen(session, card));
    ASSERT_TRUE(drawStroke("backup-2-right", 0.5));
    ASSERT_TRUE(click("ui/menubar/menu.file"));
    ASSERT_TRUE(click("ui/menu/backupProjectFromMenu"));
    EXPECT_TRUE(session.waitForView("ui/alert/card", std::chrono::seconds(30))) << "the backup says it is done";
    std::optional<std::filesystem::path> archive;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ProjectPaths::rootBackupDir(), ec))
        if (entry.path().filename() == "Backup 1.fmproj") archive = entry.path();
    ASSERT_TRUE(archive) << "the backup is written";
    const testing::TempDirectory out;
    const std::filesystem::path unpacked = out.path() / "unpacked";
    ASSERT_EQ(test::runShell("unzip -q -o " + test::shellQuoted(archive->string()) + " -d " +
                             test::shellQuoted(unpacked.string())),
              0);
    const StoredInk packed = inkOfPicture(ProjectPaths::pathForClipThumbnail(scene, unpacked / project.text()));
    EXPECT_GT(packed.right, 100) << "the backup's picture shows the stroke saved with it";
    EXPECT_GE(packed.left, left.left * 9 / 10) << "and the one before it";
    EXPECT_EQ(leave(*app, Door::signal), 0) << app->standardError();
}

// The X server gone under the program, in the editor and with the selection's outline open: it
// saves before it ends, the project's picture with it, and started on a new server the stroke is
// there.
TEST_F(AppDoorsSession, TheXServerLostUnderTheProgramSavesTheStroke) {
    for (const Cover& cover : {editor(), selectionOutline()}) {
        SCOPED_TRACE(cover.name);
        const std::string name = std::string("server-lost-") + (cover.name == editor().name ? "editor" : "selection");
        auto [project, app, drawn] = launchWithAStroke(name, name + "-1-drawn");
        ASSERT_TRUE(app);
        ASSERT_TRUE(drawn) << "the stroke";
        ASSERT_GT(drawn->inked, 500) << "the stroke shows";
        covered = app->pid();
        ASSERT_TRUE(cover.open(*this));
        ASSERT_TRUE(session.waitForSettledMap());
        ASSERT_TRUE(display.restart());
        session.setDisplay(display.name());
        EXPECT_EQ(app->wait(), 1) << app->standardError();
        EXPECT_EQ(app->standardError().find("Fatal error"), std::string::npos) << app->standardError();
        EXPECT_GT(inkOfStoredPicture(project, scenes.at(project)).left, 100) << "the stored picture shows the stroke";
        app = start();
        ASSERT_TRUE(app);
        expectDrawingBack(project, *drawn, name + "-2-back", true, true);
        EXPECT_EQ(leave(*app, Door::signal), 0) << app->standardError();
    }
}

// A movie opened with the running program joins the open project beside a stroke; the project
// saves (no "is not saved" in the log), quits and opens again with both, the clip's id a file
// name, and the movie shows its own frames as the playhead moves.
TEST_F(AppDoorsSession, AMovieImportedBesideAStrokeSavesAndBothComeBackWithTheMoviePlaying) {
    if (test::runShell("command -v ffmpeg >/dev/null") != 0) PEMLARK_MISSING() << "skipped: no ffmpeg";
    const std::filesystem::path movie = test::engineTestRoot() / "movie.mp4";
    ASSERT_EQ(test::runShell("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=24 -t 3 -pix_fmt yuv420p " +
                             test::shellQuoted(movie.string())),
              0);
    const GUID project = makeProject("Movie");
    engine.reset();
    auto app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    const std::optional<Drawing> stroke = drawStroke("movie-session-1-drawn");
    ASSERT_TRUE(stroke);
    ASSERT_GT(stroke->inked, 500);
    {
        AppProcess second({movie.string()}, environment());
        EXPECT_EQ(second.wait(), 0) << "the running program takes the movie";
    }
    ASSERT_TRUE(app->waitForOutput("Imported " + movie.string())) << app->standardOutput();
    // The movie's row in the timeline gives the page a new fit: the drawing is what shows once
    // the import's word has gone.
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));
    const auto paper = settledPaper();
    ASSERT_TRUE(paper);
    const std::optional<Drawing> drawn =
        inkOnPaper("movie-session-2-imported", *paper, [](const Drawing& d) { return d.inked > 500; });
    ASSERT_TRUE(drawn);
    ASSERT_GT(drawn->inked, stroke->inked / 2) << "the stroke shows beside the movie";
    EXPECT_EQ(leave(*app, Door::keys), 0) << app->standardError();
    EXPECT_EQ(app->standardOutput().find("is not saved"), std::string::npos) << app->standardOutput();

    // On disk: the movie's clip under an id that names a file, beside the scene.
    {
        const std::shared_ptr<ProjectResources> resources = storedResourcesReadAgain(project);
        ASSERT_TRUE(resources);
        const auto clips = resources->animations.value();
        EXPECT_EQ(clips.size(), 2u) << "the scene and the movie's clip";
        for (const AnimationClipHandle& clip : clips) {
            EXPECT_TRUE(FileIO::fileNameForId(clip.id.text())) << clip.id.text();
            EXPECT_TRUE(std::filesystem::exists(ProjectPaths::pathForAnimation(clip.id, project))) << clip.id.text();
        }
        EXPECT_EQ(resources->videos.value().size(), 1u);
        engine.reset();
    }

    app = start();
    ASSERT_TRUE(app);
    expectDrawingBack(project, *drawn, "movie-session-3-back", false);
    // The movie sits in the middle of the page: its pixels change as the playhead moves on.
    const Frame& page = drawn->paper;
    const Frame box{page[0] + page[2] * 3 / 8, page[1] + page[3] * 3 / 8, page[2] / 4, page[3] / 4};
    const auto first = readShot(shot("movie-session-4-frame-1"));
    ASSERT_TRUE(first);
    long colourful = 0;
    for (long y = box[1]; y < box[1] + box[3]; ++y)
        for (long x = box[0]; x < box[0] + box[2]; ++x) {
            const auto& p = first->at(x, y);
            colourful += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 100;
        }
    EXPECT_GT(colourful, box[2] * box[3] / 4) << "the movie's colour bars show";
    // A second and a half on: the movie's clock reads 1 and its colour band has moved.
    const auto next = session.waitForView("timeline.nextFrame");
    ASSERT_TRUE(next);
    ASSERT_TRUE(session.run("xdotool mousemove --window \"$w\" " + std::to_string((*next)[0] + (*next)[2] / 2) + " " +
                            std::to_string((*next)[1] + (*next)[3] / 2) + " click --repeat 36 --delay 60 1"));
    ASSERT_TRUE(session.waitForSettledMap());
    long changed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int n = 0;
    do {
        const auto later = readShot(shot("movie-session-5-frame-37-" + std::to_string(++n)));
        ASSERT_TRUE(later);
        changed = changedPixels(*first, *later, box);
    } while (changed < 400 && std::chrono::steady_clock::now() < deadline);
    EXPECT_GE(changed, 400) << "the movie shows another of its frames";
    EXPECT_EQ(leave(*app, Door::signal), 0) << app->standardError();
}

// The temporary folder full before the start (as root, a small tmpfs at TMPDIR filled up, as a
// /tmp in memory fills): a picture exported first comes out whole through the save chooser, the
// stroke after it is saved as Ctrl+Q quits, asking nothing, and the next launch finds it.
TEST_F(AppDoorsSession, AFullTemporaryFolderCostsNeitherAnExportNorTheSaveOfTheStroke) {
    if (test::runShell("command -v zenity >/dev/null") != 0) PEMLARK_MISSING() << "zenity is needed (scripts/install-deps)";
    if (!testkit::runsHereInPrivateMounts()) return;
    // A short path, as /tmp is: the hand-over socket's path in it must fit a socket's address.
    std::string made = "/tmp/fm-full-XXXXXX";
    ASSERT_TRUE(::mkdtemp(made.data())) << std::strerror(errno);
    struct FullTmp {
        std::filesystem::path path;
        ~FullTmp() {
            testkit::unmount(path);
            std::filesystem::remove(path);
        }
    } const full{made};
    const std::filesystem::path& tmp = full.path;
    testkit::mountFullTmpfs(tmp);
    const GUID project = makeProject("Full tmp");
    engine.reset();
    // No session bus: the save chooser is zenity's.
    const std::map<std::string, const char*> fullTmp{{"TMPDIR", tmp.c_str()}, {"DBUS_SESSION_BUS_ADDRESS", nullptr}};
    auto app = start(fullTmp);
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));

    ASSERT_TRUE(exportAPicture(session));
    const auto chooser = ChooserDialog::await(display.name(), app->pid());
    ASSERT_TRUE(chooser) << "the picture is offered: " << app->standardError();
    const std::filesystem::path picture = test::engineTestRoot() / "chosen" / "Picture.png";
    std::filesystem::create_directories(picture.parent_path());
    ASSERT_TRUE(chooser->typeIn(picture));
    ASSERT_TRUE(session.waitForViewToGo("progress.")) << "the run ended once the copy was saved";
    std::ifstream in(picture, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size()))).ok()) << "a whole PNG";
    screenshot("full-tmp-1-exported");
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card")) << "the saved notice closes itself";
    ASSERT_TRUE(click("export/cancel"));
    ASSERT_TRUE(session.waitForViewToGo("export/export"));

    const std::optional<Drawing> drawn = drawStroke("full-tmp-2-drawn");
    ASSERT_TRUE(drawn) << "the stroke";
    ASSERT_GT(drawn->inked, 500) << "the stroke shows";
    EXPECT_EQ(leave(*app, Door::keys), 0) << "Ctrl+Q saved and quit without asking: " << app->standardError();
    EXPECT_EQ(app->standardError().find("without saving"), std::string::npos) << app->standardError();
    app = start(fullTmp);
    ASSERT_TRUE(app);
    expectDrawingBack(project, *drawn, "full-tmp-3-back");
    EXPECT_EQ(leave(*app, Door::signal), 0) << app->standardError();
}

// The library's disk full (as root, the documents folder on a small tmpfs that fills once the
// project is open): the save the program makes as its window is hidden fails, and one alert says
// the project is not saved, with Export and OK, whichever save met the full disk first (that one
// or the autosave's); the saves after it add no alert. A picture's export then fails, and its own
// alert, OK alone, says why in one sentence, which the screenshot shows naming the folder without
// room; the log has the whole error. With room again, Ctrl+Q saves and quits.
TEST_F(AppDoorsSession, AnExportOnAFullLibraryDiskSaysWhichFolderHasNoRoom) {
    if (!testkit::runsHereInPrivateMounts()) return;
    engine.reset();
    testkit::mountTmpfs(FileIO::documentsDir(), 64 << 20);
    const GUID project = makeProject("Full library");
    engine.reset();
    auto app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    ASSERT_TRUE(session.waitForSettledMap());
    const std::filesystem::path filler = testkit::fillLeaving(FileIO::documentsDir(), 0);

    ASSERT_TRUE(session.run("xdotool windowunmap --sync \"$w\" && xdotool windowmap --sync \"$w\"", false));
    ASSERT_TRUE(session.waitForView("ui/alert/button/1")) << "the failed save is told, with Export and OK";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("full-library-1-save-failed");
    ASSERT_TRUE(click("ui/alert/button/1"));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));

    ASSERT_TRUE(exportAPicture(session));
    ASSERT_TRUE(session.waitForView("ui/alert/message")) << "the failed export says why";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("full-library-2-export-failed");
    const auto frames = session.views();
    EXPECT_FALSE(frames.contains("ui/alert/button/1")) << "the export's alert, not another of the save";
    EXPECT_LT(frames.at("ui/alert/card")[3], 300) << "one sentence";
    const std::optional<std::filesystem::path> work = app->workFolder();
    ASSERT_TRUE(work) << "the run's work folder is on the library's disk";
    ASSERT_TRUE(click("ui/alert/button/0"));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));
    ASSERT_TRUE(click("export/cancel"));
    ASSERT_TRUE(session.waitForViewToGo("export/export"));
    std::filesystem::remove(filler);
    EXPECT_EQ(leave(*app, Door::keys), 0) << app->standardError();
    const std::string& log = app->standardError();
    EXPECT_NE(log.find((*work / "Exports").string()), std::string::npos) << log;
    EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
}

// The partial files of a folder (a writer's name for what it has not finished).
std::vector<std::filesystem::path> partialFilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().ends_with(".partial")) found.push_back(entry.path());
    return found;
}

// Killed (SIGKILL) while a movie it was handed is copied into the open project: the copy's partial
// file stays in the package, and goes when the project opens in the next launch, which finds the
// project as its last save left it.
TEST_F(AppDoorsSession, APartialFileOfAMovieImportKilledGoesWhenTheProjectOpensAgain) {
    if (test::runShell("command -v ffmpeg >/dev/null") != 0) PEMLARK_MISSING() << "skipped: no ffmpeg";
    // Long enough that its copy is still being written when the kill comes.
    const std::filesystem::path movie = test::engineTestRoot() / "long.mp4";
    ASSERT_EQ(test::runShell("ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=30 -t 60 -preset ultrafast "
                             "-pix_fmt yuv420p " +
                             test::shellQuoted(movie.string())),
              0);
    const GUID project = makeProject("Killed import");
    engine.reset();
    const std::filesystem::path videos = ProjectPaths::projectFolderPath(project) / "Videos";
    auto app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    {
        AppProcess second({movie.string()}, environment());
        EXPECT_EQ(second.wait(), 0) << "the running program takes the movie";
    }
    ASSERT_TRUE(session.waitUntil([&] { return !partialFilesIn(videos).empty(); }, PROCESS_LIMIT))
        << "the movie's copy began";
    app->signal(SIGKILL);
    EXPECT_EQ(app->wait(), -1);
    ASSERT_EQ(app->standardOutput().find("Imported " + movie.string()), std::string::npos) << "killed mid-import";
    const std::vector<std::filesystem::path> left = partialFilesIn(videos);
    ASSERT_EQ(left.size(), 1u) << "the killed copy's partial file";

    app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    EXPECT_TRUE(session.waitUntil([&] { return partialFilesIn(videos).empty(); }, PROCESS_LIMIT))
        << left.front() << " is still there";
    EXPECT_EQ(leave(*app, Door::keys), 0) << app->standardError();
    EXPECT_TRUE(partialFilesIn(videos).empty());
    const std::shared_ptr<ProjectResources> resources = storedResourcesReadAgain(project);
    ASSERT_TRUE(resources);
    EXPECT_TRUE(resources->videos.value().empty()) << "the last save, without the movie";
}

// A save that cannot write (a file where the package's staging folder goes): Ctrl+Q asks, Cancel
// stays, Quit Anyway ends the program and its log says what was not saved.
TEST_F(AppDoorsSession, CtrlQWhenTheSaveFailsAsksAndQuitAnywayLogsWhatIsLost) {
    const auto [project, app, drawn] = launchWithAStroke("Unsaved", "unsaved-session-1-drawn");
    ASSERT_TRUE(app);
    ASSERT_TRUE(drawn) << "the stroke";
    // The root ends with a separator: the file takes the folder's name.
    const std::filesystem::path staging = ProjectSaves::stagingRootPath(project).parent_path();
    std::filesystem::remove_all(staging);
    std::ofstream(staging) << "in the way";
    ASSERT_TRUE(std::filesystem::is_regular_file(staging));

    ASSERT_TRUE(session.quitByKeys());
    ASSERT_TRUE(session.waitForView("ui/alert/card")) << "the quit asks";
    screenshot("unsaved-session-2-asks");
    const auto frames = session.views();
    ASSERT_TRUE(frames.contains("ui/alert/button/2")) << "Export, Quit Anyway, Cancel";
    // The reason is one sentence, its cause first (as the screenshot shows): the card stays a few
    // lines tall, where the error's ids and paths took some twenty.
    EXPECT_LT(frames.at("ui/alert/card")[3], 360) << "the card's height";
    ASSERT_TRUE(click("ui/alert/button/2"));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));
    ASSERT_TRUE(session.waitForView("editor/canvas")) << "Cancel: the program stays";
    ASSERT_TRUE(session.quitByKeys());
    ASSERT_TRUE(session.waitForView("ui/alert/button/1"));
    ASSERT_TRUE(click("ui/alert/button/1"));
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    EXPECT_NE(app->standardError().find("The program ends without saving the project \"Unsaved\""), std::string::npos)
        << app->standardError();
    EXPECT_NE(app->standardError().find("Project " + project.text() + " is not saved: "), std::string::npos)
        << "the log keeps the error's ids and paths";
    std::filesystem::remove(staging);
}

// The same obstacle, met by the save the program makes when its window is hidden (as a minimise
// does): an alert says the project is not saved and why, with Export as the way out, and the
// editor's banner says it; SIGTERM, which cannot ask, ends the program and its log says what was
// not saved.
TEST_F(AppDoorsSession, ASaveThatFailsIsToldOnScreenAndSigtermLogsWhatIsLost) {
    const auto [project, app, drawn] = launchWithAStroke("Unsaved", "told-session-1-drawn");
    ASSERT_TRUE(app);
    ASSERT_TRUE(drawn) << "the stroke";
    const std::filesystem::path staging = ProjectSaves::stagingRootPath(project).parent_path();
    std::filesystem::remove_all(staging);
    std::ofstream(staging) << "in the way";

    ASSERT_TRUE(session.run("xdotool windowunmap --sync \"$w\" && xdotool windowmap --sync \"$w\"", false));
    ASSERT_TRUE(session.waitForView("ui/alert/card")) << "the failed save is told";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("told-session-2-alert");
    const auto frames = session.views();
    EXPECT_TRUE(frames.contains("editor/banner")) << "the banner says it beside the alert";
    EXPECT_TRUE(frames.contains("ui/alert/button/1") && !frames.contains("ui/alert/button/2")) << "Export and OK";
    ASSERT_TRUE(click("ui/alert/button/0"));
    ASSERT_TRUE(session.waitForView("export/export")) << "Export, the way out, opens the export screen";
    screenshot("told-session-3-export");

    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    EXPECT_NE(app->standardError().find("The program ends without saving the project \"Unsaved\""), std::string::npos)
        << app->standardError();
    std::filesystem::remove(staging);
}

}  // namespace
}  // namespace pemlark::apptest
