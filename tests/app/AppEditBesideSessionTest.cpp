// Sessions of edits that act beside the drawn layer, driven with the mouse and checked on screen
// and again after a relaunch: Create Mask from a lasso round part of a stroke (as drawn and
// inverted).
#include "tests/app/AppStrokeSessionSupport.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"

namespace pemlark::apptest {
namespace {

// Where the pixels of a kind lie in a screenshot: how many, and their box.
struct Found {
    long count = 0;
    long x0 = LONG_MAX, y0 = LONG_MAX, x1 = -1, y1 = -1;
    [[nodiscard]] graphics::Point centre() const { return {double(x0 + x1) / 2, double(y0 + y1) / 2}; }
};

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

}  // namespace
}  // namespace pemlark::apptest
