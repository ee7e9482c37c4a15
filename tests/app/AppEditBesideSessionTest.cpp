// Sessions of edits that act beside the drawn layer, driven with the mouse and checked on screen
// and again after a relaunch: Create Mask from a lasso round part of a stroke (as drawn and
// inverted), a lasso's Cut and Paste of half a shape checked in the saved project, and an
// onion-skin copy moved out of pegs with the transform tool.
#include "tests/app/AppStrokeSessionSupport.hpp"

#include "engine/core/OnionSkin.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"

namespace pemlark::apptest {
namespace {

// Where the pixels of a kind lie in a screenshot: how many, and their box.
struct Found {
    long count = 0;
    long x0 = LONG_MAX, y0 = LONG_MAX, x1 = -1, y1 = -1;
    [[nodiscard]] graphics::Point centre() const { return {double(x0 + x1) / 2, double(y0 + y1) / 2}; }
};

// The onion skin's tint of earlier drawings (its red over the white page), not ink, paper or the
// gizmo's grey.
bool isEarlierTint(const std::array<int, 3>& rgb) { return rgb[0] > 200 && rgb[0] - rgb[1] > 40 && rgb[0] - rgb[2] > 40; }

Found pixelsIn(const Shot& shot, const Frame& area, const std::function<bool(const std::array<int, 3>&)>& kind) {
    Found found;
    for (long y = area[1]; y < area[1] + area[3]; ++y)
        for (long x = area[0]; x < area[0] + area[2]; ++x) {
            if (!shot.inside(x, y) || !kind(shot.at(x, y))) continue;
            ++found.count;
            found.x0 = std::min(found.x0, x), found.y0 = std::min(found.y0, y);
            found.x1 = std::max(found.x1, x), found.y1 = std::max(found.y1, y);
        }
    return found;
}

class AppEditBesideSession : public AppStrokeSession {
protected:
    // The part of the paper between the fractions of its width and height.
    static Frame part(const Frame& paper, double fx0, double fy0, double fx1, double fy1) {
        const graphics::Point a = on(paper, fx0, fy0), b = on(paper, fx1, fy1);
        return {long(a.x), long(a.y), long(b.x - a.x), long(b.y - a.y)};
    }
    // Screenshots of the name until the check holds of one, or 20 s pass; whether it held.
    bool seen(const std::string& name, const std::function<bool(const Shot&)>& check) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            const auto picture = readShot(shot(name));
            if (picture && check(*picture)) return true;
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    // A press at the first point, moves through the others in steps and the release.
    bool stroke(const std::vector<graphics::Point>& points, int steps = 12) const {
        std::string moves = WindowSession::pressAt(points.front());
        for (size_t i = 1; i < points.size(); ++i) moves += WindowSession::stepMoves(points[i - 1], points[i], steps, 0.02);
        return session.run(moves + " sleep 0.1 mouseup 1");
    }
    // Chooses a row of the selection tool's more list, the last button of its toolbar.
    bool chooseFromMoreList(const std::string& titleKey) {
        if (!session.waitForSettledMap()) return false;
        std::optional<Frame> more;
        for (const auto& [id, frame] : ui::test::readUiMapInOrder(uiMap))
            if (id == "expandingToolbar.button" && (!more || frame[0] > (*more)[0])) more = frame;
        const std::string row = "actions." + localized(titleKey);
        return more && session.clickCentre(*more) && session.waitForView(row) && click(row) && session.waitForViewToGo(row);
    }
    // The control points of each saved path and vector layer of the project's first scene, where
    // the layer shows them, by layer.
    std::vector<std::pair<GUID, std::vector<Float2>>> savedOutlines(const GUID& id) {
        std::vector<std::pair<GUID, std::vector<Float2>>> outlines;
        const auto [stored, scene] = storedScene(id);
        if (!stored || !scene) return outlines;
        for (const auto& [layerId, layer] : scene->layers) {
            std::vector<Float2> points;
            const auto take = [&](const Path& path, const Transform& transform) {
                const AffineTransform shown = transform.getAffineTransform();
                for (const Path::Subpath& subpath : path.subpaths)
                    for (const PathControlPoint& point : subpath.controlPoints) points.push_back(shown * point.position);
            };
            if (const auto path = std::dynamic_pointer_cast<PathLayer>(layer)) take(path->path, path->transform);
            else if (const auto shapes = std::dynamic_pointer_cast<VectorLayer>(layer))
                for (const VectorLayerShape& shape : shapes->shapes) take(shape.path, shapes->transform);
            else continue;
            outlines.emplace_back(layerId, std::move(points));
        }
        library().closeProject(*stored, services());
        return outlines;
    }
    // The project's first scene as the program saved it, read by a new engine (and the project).
    std::pair<std::shared_ptr<Project>, std::shared_ptr<AnimationClip>> storedScene(const GUID& id) {
        readLibraryAgain();
        const std::shared_ptr<Project> project = library().getProject(id);
        if (!project) return {};
        library().openProject(project, services());
        return {project, clips().get(project->scenes().front(), id, nullptr)};
    }
};

// A stroke across the page, a freehand lasso round its middle closed on its start marker, then
// the more list's Create Mask (after Invert in the second case): the stroke shows only inside the
// lasso (only outside it), the page elsewhere stays white, and so after a relaunch.
TEST_F(AppEditBesideSession, CreateMaskFromALassoShowsTheStrokeOnlyInsideItAndSoAfterARelaunch) {
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "as drawn");
        const std::string name = inverted ? "mask-inverted" : "mask-drawn";
        const GUID project = makeProject(name);
        engine.reset();
        std::unique_ptr<AppProcess> app = start();
        ASSERT_TRUE(app);
        ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
        std::optional<Frame> paper = settledPaper();
        ASSERT_TRUE(paper);
        ASSERT_TRUE(stroke({on(*paper, 0.1, 0.5), on(*paper, 0.9, 0.5)}, 24));
        ASSERT_TRUE(session.waitForView("editor/delete")) << "the stroke's layer is selected";
        ASSERT_TRUE(inkOnPaper(name + "-1-stroke", *paper, [](const Drawing& d) { return d.inked >= 500; }));

        ASSERT_TRUE(click("editor/tool/selection"));
        ASSERT_TRUE(session.waitForSettledMap());
        // Begun with a short move: the lasso starts where the pointer first moves.
        const graphics::Point first = on(*paper, 0.35, 0.3);
        ASSERT_TRUE(stroke({first, {first.x + 2, first.y}, on(*paper, 0.65, 0.3), on(*paper, 0.65, 0.7), on(*paper, 0.35, 0.7),
                            on(*paper, 0.35, 0.33)}));
        ASSERT_TRUE(session.waitForSettledMap());
        ASSERT_TRUE(session.click(first)) << "on the start marker";
        ASSERT_TRUE(session.waitForSettledMap());
        screenshot(name + "-2-lasso");
        if (inverted) {
            ASSERT_TRUE(chooseFromMoreList("tools.selection.invert"));
        }
        ASSERT_TRUE(chooseFromMoreList("tools.selection.create_mask"));

        // The stroke inside the lasso and outside it, and the page off the stroke on each side.
        const auto masked = [&](const Shot& s, const Frame& p) {
            const long inside = pixelsIn(s, part(p, 0.45, 0.44, 0.55, 0.56), isInk).count;
            const long outside = pixelsIn(s, part(p, 0.15, 0.44, 0.25, 0.56), isInk).count +
                                 pixelsIn(s, part(p, 0.75, 0.44, 0.85, 0.56), isInk).count;
            const long pageInside = pixelsIn(s, part(p, 0.45, 0.34, 0.55, 0.4), isInk).count;
            const long pageOutside = pixelsIn(s, part(p, 0.1, 0.1, 0.25, 0.25), isInk).count;
            const bool strokeRight = inverted ? inside == 0 && outside > 200 : inside > 100 && outside == 0;
            return strokeRight && pageInside == 0 && pageOutside == 0;
        };
        EXPECT_TRUE(seen(name + "-3-masked", [&](const Shot& s) { return masked(s, *paper); }));
        ASSERT_TRUE(session.quitByKeys());
        ASSERT_EQ(app->wait(), 0) << app->standardError();

        {
            const auto [stored, scene] = storedScene(project);
            ASSERT_TRUE(stored && scene);
            std::shared_ptr<BaseLayer> mask, clipped;
            for (const auto& [id, layer] : scene->layers) {
                if (layer->type() != LayerType::pixel) continue;
                (layer->maskingData.hideMask ? mask : clipped) = layer;
            }
            ASSERT_TRUE(mask && clipped) << "the mask and the stroke's layer";
            EXPECT_TRUE(clipped->maskingData.clipping);
            EXPECT_FALSE(mask->maskingData.clipping);
            EXPECT_EQ(mask->name, localized("layer.mask_name"));
            bool under = false;
            for (const auto& [id, d] : scene->drawings) {
                const auto m = std::find(d->layers.begin(), d->layers.end(), mask->id());
                under = under || (m != d->layers.end() && m + 1 != d->layers.end() && *(m + 1) == clipped->id());
            }
            EXPECT_TRUE(under) << "the mask is drawn right before the layer it masks";
            library().closeProject(*stored, services());
        }
        engine.reset();

        app = start();
        ASSERT_TRUE(app);
        ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
        paper = settledPaper();
        ASSERT_TRUE(paper);
        EXPECT_TRUE(seen(name + "-4-relaunched", [&](const Shot& s) { return masked(s, *paper); }));
        app->signal(SIGTERM);
        EXPECT_EQ(app->wait(), 0) << app->standardError();
    }
}

// A rectangle on a page of 640 x 480 (stroked on a path layer, filled on a vector layer), a
// freehand lasso round its right half as a mouse draws it, let go 13 points short of its start
// and closed by a click on its start marker, then the more list's Cut: the saved layer keeps
// only the rectangle's left half, and nothing else is added. With Edit ▸ Paste after the cut, the
// saved project holds the right half again, in a layer of its own, where it was.
TEST_F(AppEditBesideSession, ALassoClosedOnItsMarkerCutsTheRightHalfOfAShapeAndPasteBringsItBack) {
    struct Case {
        const char* name;
        bool vector, paste;
    };
    for (const Case& c : {Case{"lasso-path-cut", false, false}, Case{"lasso-path-pasted", false, true},
                          Case{"lasso-vector-pasted", true, true}}) {
        SCOPED_TRACE(c.name);
        if (!engine) engine = Engine::make();
        Path rectangle;
        rectangle.subpaths.push_back({{{{160, 160}, {}, {}}, {{480, 160}, {}, {}}, {{480, 320}, {}, {}}, {{160, 320}, {}, {}}}, true});
        std::shared_ptr<BaseLayer> box;
        if (c.vector) {
            auto shapes = std::make_shared<VectorLayer>(GUID());
            VectorLayerShape shape;
            shape.path = rectangle;
            shape.fill = Fill::color(RGBAColor::black);
            shapes->shapes.push_back(shape);
            box = shapes;
        } else {
            auto outline = std::make_shared<PathLayer>(GUID());
            outline->path = rectangle;
            outline->fill = Fill::color(RGBAColor::clear);
            outline->strokeColor = Fill::color(RGBAColor::black);
            outline->strokeWidth = 8;
            box = outline;
        }
        box->name = "Box";
        const std::shared_ptr<Project> project = projectHolding(c.name, {640, 480}, box);
        ASSERT_TRUE(project);
        const GUID id = project->id(), boxId = box->id();
        engine.reset();

        std::unique_ptr<AppProcess> app = start();
        ASSERT_TRUE(app);
        ASSERT_TRUE(openFromStartScreen(session, "library/item/" + id.text()));
        ASSERT_TRUE(click("editor/tool/selection"));
        ASSERT_TRUE(session.waitForSettledMap());
        const std::optional<Frame> paper = settledPaper();
        ASSERT_TRUE(paper);
        const auto onPage = [&](double x, double y) { return on(*paper, x / 640, y / 480); };
        // Begun with a short move (the lasso starts where the pointer first moves), round to the
        // right, and up the rectangle's middle again to 13 points below the start.
        const graphics::Point first = onPage(320, 120);
        ASSERT_TRUE(stroke({first, {first.x + 2, first.y}, onPage(520, 120), onPage(520, 360), onPage(320, 360),
                            {first.x, first.y + 13}}));
        ASSERT_TRUE(session.waitForSettledMap());
        ASSERT_TRUE(session.click(first)) << "on the start marker";
        ASSERT_TRUE(session.waitForSettledMap());
        screenshot(std::string(c.name) + "-1-lasso");
        ASSERT_TRUE(chooseFromMoreList("editor.cut"));
        ASSERT_TRUE(session.waitForSettledMap());
        screenshot(std::string(c.name) + "-2-cut");
        if (c.paste) {
            ASSERT_TRUE(click("ui/menubar/menu.edit"));
            ASSERT_TRUE(click("ui/menu/pasteFromMenu"));
            ASSERT_TRUE(session.waitForViewToGo("ui/menu/pasteFromMenu"));
            ASSERT_TRUE(session.waitForSettledMap());
            screenshot(std::string(c.name) + "-3-pasted");
        }
        ASSERT_TRUE(session.quitByKeys());
        ASSERT_EQ(app->wait(), 0) << app->standardError();

        const auto outlines = savedOutlines(id);
        engine.reset();
        ASSERT_EQ(outlines.size(), c.paste ? 2u : 1u) << "the box, and the pasted half after a paste";
        for (const auto& [layerId, points] : outlines) {
            const bool source = layerId == boxId;
            SCOPED_TRACE(source ? "the box" : "the pasted half");
            ASSERT_FALSE(points.empty());
            float x0 = points[0].x, x1 = x0;
            for (const Float2 p : points) {
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
                EXPECT_TRUE(std::abs(p.y - 160) < 0.5f || std::abs(p.y - 320) < 0.5f || std::abs(p.x - 160) < 0.5f ||
                            std::abs(p.x - 480) < 0.5f || std::abs(p.x - 320) < 2)
                    << "a point at " << p.x << ", " << p.y << " on neither the rectangle nor the lasso";
            }
            // The lasso's left side runs down the page's middle, where a mouse put it.
            EXPECT_NEAR(source ? x1 : x0, 320, 2) << "cut along the lasso";
            EXPECT_NEAR(source ? x0 : x1, source ? 160 : 480, 0.5f) << (source ? "the left half stays" : "the right half is back");
        }
    }
}

// Drawings at frames 1 and 6, at frame 6, the onion skin on and two earlier drawings asked for:
// counted in drawings, the empty frames 2 to 5 are the copy one before and the drawing of frame
// 1 the copy two before. Its out-of-pegs button gives the transform tool a box around that copy;
// a drag moves the copy, which stays moved after a frame step and back and after a relaunch.
TEST_F(AppEditBesideSession, AnOnionSkinCopyMovedOutOfPegsStaysMovedAfterAFrameStepAndARelaunch) {
    const GUID project = makeProject("Out of pegs");
    engine.reset();
    std::unique_ptr<AppProcess> app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    ASSERT_TRUE(openTimelineRows(session));
    ASSERT_TRUE(drawStroke("pegs-1-first"));
    for (int step = 0; step < 5; ++step) {
        ASSERT_TRUE(click("timeline.nextFrame"));
        ASSERT_TRUE(session.waitForSettledMap());
    }
    // A drawing on the right of the page, after the first drawing's cell and four empty frames.
    ASSERT_TRUE(drawStroke("pegs-2-sixth", 0.55));
    std::vector<Frame> cells;
    ASSERT_TRUE(session.waitUntil([&] {
        cells.clear();
        for (const auto& [id, frame] : session.views())
            if (id.starts_with("timeline.cell.") && frame[2] > 0) cells.push_back(frame);
        std::sort(cells.begin(), cells.end(), [](const Frame& a, const Frame& b) { return a[1] != b[1] ? a[1] < b[1] : a[0] < b[0]; });
        return cells.size() >= 2 && cells[0][1] == cells[1][1];
    })) << "two drawings in the top row";
    EXPECT_GT(cells[1][0], cells[0][0] + 4 * cells[0][2]) << "frames between them";

    const auto onionSkin = session.waitForView("timeline.onionSkin");
    ASSERT_TRUE(onionSkin);
    ASSERT_TRUE(click("timeline.onionSkin"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.hold(WindowSession::centreOf(*onionSkin),
                             [&] { return session.views().contains("timeline/onionSkin/mode"); }));
    ASSERT_TRUE(session.release());
    ASSERT_TRUE(session.waitForSettledMap());
    // Two earlier drawings, typed into the count at the previous slider's outer end.
    const auto previous = session.waitForView("timeline/onionSkin/previous");
    ASSERT_TRUE(previous);
    ASSERT_TRUE(typeAt(session, {double((*previous)[0] + 8), double((*previous)[1] + 10)}, "2"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(click("timeline/onionSkin/outOfPegs-2"));
    ASSERT_TRUE(session.waitForView("tools.transform.snapping")) << "the transform tool";
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForViewToGo("timeline/onionSkin/mode"));

    const auto paper = settledPaper();
    ASSERT_TRUE(paper);
    Found copy;
    ASSERT_TRUE(seen("pegs-3-box", [&](const Shot& s) {
        copy = pixelsIn(s, *paper, isEarlierTint);
        return copy.count > 200;
    })) << "the first drawing's copy shows tinted";
    const graphics::Point from = copy.centre();
    EXPECT_LT(from.x, on(*paper, 0.4, 0).x) << "on the left, where it was drawn";
    // Snapping off, so that the copy lands where the drag ends.
    ASSERT_TRUE(click("tools.transform.snapping"));
    ASSERT_TRUE(session.waitForSettledMap());
    // The box goes round the copy: a drag from its middle moves it down and to the right.
    const double dx = double((*paper)[2]) * 0.25, dy = double((*paper)[3]) * 0.4;
    ASSERT_TRUE(session.drag(from, {from.x + dx, from.y + dy}));
    const auto movedBy = [&](const Shot& s, const Frame& p, double wantX, double wantY) {
        const Found f = pixelsIn(s, p, isEarlierTint);
        return f.count > copy.count / 2 && std::abs(f.centre().x - wantX) < 6 && std::abs(f.centre().y - wantY) < 6;
    };
    EXPECT_TRUE(seen("pegs-4-moved", [&](const Shot& s) { return movedBy(s, *paper, from.x + dx, from.y + dy); }))
        << "the copy follows the drag";
    ASSERT_TRUE(click("timeline.nextFrame"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(click("timeline.previousFrame"));
    ASSERT_TRUE(session.waitForSettledMap());
    EXPECT_TRUE(seen("pegs-5-stepped", [&](const Shot& s) { return movedBy(s, *paper, from.x + dx, from.y + dy); }))
        << "still moved after a frame step and back";
    ASSERT_TRUE(session.quitByKeys());
    ASSERT_EQ(app->wait(), 0) << app->standardError();

    {
        const auto [stored, scene] = storedScene(project);
        ASSERT_TRUE(stored);
        const OnionSkin& skin = stored->editState().onionSkin;
        EXPECT_EQ(skin.before, 2);
        EXPECT_FALSE(skin.getOutOfPegTransform(-1)) << "the empty frames' copy was not touched";
        const std::optional<AffineTransform> moved = skin.getOutOfPegTransform(-2);
        ASSERT_TRUE(moved) << "the move is saved with the project";
        EXPECT_GT(moved->tx, 0);
        EXPECT_GT(moved->ty, 0);
        library().closeProject(*stored, services());
    }
    engine.reset();

    // Where the page and the moved copy show again, by the page's fractions.
    const double fx = (from.x + dx - double((*paper)[0])) / double((*paper)[2]);
    const double fy = (from.y + dy - double((*paper)[1])) / double((*paper)[3]);
    app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    const auto again = settledPaper();
    ASSERT_TRUE(again);
    const graphics::Point want = on(*again, fx, fy);
    EXPECT_TRUE(seen("pegs-6-relaunched", [&](const Shot& s) { return movedBy(s, *again, want.x, want.y); }))
        << "the copy shows moved after a relaunch";
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

}  // namespace
}  // namespace pemlark::apptest
