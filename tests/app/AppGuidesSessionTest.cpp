// The guides and the ruler in the window of the flickmoth executable, turned on from the actions
// and the guide settings as a user does, drawn where their strokes go: the symmetry guide's line
// on the axis a stroke and its mirrored copy share, on the screen and in the exported picture, at
// the guide's first turn and after its handle turned it; the straight ruler's edge on the line a
// stroke started inside its band follows, on the screen and in the saved layer.
#include "engine/model/project/GuidesAndRulerState.hpp"
#include "tests/app/AppStrokeSessionSupport.hpp"

#include <cmath>
#include <numbers>

namespace pemlark::apptest {
namespace {

struct GuidePixel {
    long x = 0, y = 0;
};
using GuidePart = std::vector<GuidePixel>;

// Which pixels of a box hold something, row by row.
struct GuideMask {
    long x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<bool> on;
    [[nodiscard]] bool at(long x, long y) const {
        x -= x0, y -= y0;
        return x >= 0 && y >= 0 && x < width && y < height && on[size_t(y * width + x)];
    }
    // Whether the pixel or one of its eight neighbours holds something.
    [[nodiscard]] bool near(long x, long y) const {
        for (long dy = -1; dy <= 1; ++dy)
            for (long dx = -1; dx <= 1; ++dx)
                if (at(x + dx, y + dy)) return true;
        return false;
    }
};

// The mask of the paper's ink in a screenshot.
GuideMask screenInk(const Shot& shot, const Frame& paper) {
    GuideMask mask{paper[0], paper[1], paper[2], paper[3], {}};
    for (long y = paper[1]; y < paper[1] + paper[3]; ++y)
        for (long x = paper[0]; x < paper[0] + paper[2]; ++x) mask.on.push_back(shot.inside(x, y) && isInk(shot.at(x, y)));
    return mask;
}

// The mask of an exported picture's ink: at least half dark over white.
GuideMask pictureInk(const image::Image& picture) {
    GuideMask mask{0, 0, long(picture.width), long(picture.height), {}};
    for (long y = 0; y < mask.height; ++y)
        for (long x = 0; x < mask.width; ++x)
            mask.on.push_back(darknessOverWhite(pictureAt(picture, size_t(x), size_t(y))) >= 128);
    return mask;
}

// The connected parts (eight neighbours) of what the mask holds, largest first.
std::vector<GuidePart> partsOf(const GuideMask& mask) {
    std::vector<bool> seen(mask.on.size());
    std::vector<GuidePart> parts;
    for (size_t start = 0; start < mask.on.size(); ++start) {
        if (!mask.on[start] || seen[start]) continue;
        GuidePart part;
        std::vector<size_t> todo{start};
        seen[start] = true;
        while (!todo.empty()) {
            const size_t i = todo.back();
            todo.pop_back();
            const long x = long(i) % mask.width, y = long(i) / mask.width;
            part.push_back({x + mask.x0, y + mask.y0});
            for (long dy = -1; dy <= 1; ++dy)
                for (long dx = -1; dx <= 1; ++dx) {
                    const long nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= mask.width || ny >= mask.height) continue;
                    const size_t n = size_t(ny * mask.width + nx);
                    if (mask.on[n] && !seen[n]) seen[n] = true, todo.push_back(n);
                }
        }
        parts.push_back(std::move(part));
    }
    std::sort(parts.begin(), parts.end(), [](const GuidePart& a, const GuidePart& b) { return a.size() > b.size(); });
    return parts;
}

// A straight line through (cx, cy) along the unit vector (ux, uy), in pixels whose centres lie
// at the halves.
struct MirrorAxis {
    double cx = 0, cy = 0, ux = 1, uy = 0;
    [[nodiscard]] double distance(double x, double y) const { return std::abs((x - cx) * uy - (y - cy) * ux); }
    [[nodiscard]] double distance(const GuidePixel& p) const { return distance(double(p.x) + 0.5, double(p.y) + 0.5); }
    [[nodiscard]] GuidePixel mirrored(const GuidePixel& p) const {
        const double dx = double(p.x) + 0.5 - cx, dy = double(p.y) + 0.5 - cy;
        const double along = dx * ux + dy * uy;
        return {long(std::floor(cx + 2 * along * ux - dx)), long(std::floor(cy + 2 * along * uy - dy))};
    }
    // The turn of the line, in [0, π).
    [[nodiscard]] double angle() const {
        const double a = std::atan2(uy, ux);
        return a < 0 ? a + std::numbers::pi : a >= std::numbers::pi ? a - std::numbers::pi : a;
    }
};

// The axis across which one part's centre falls on the other's: their perpendicular bisector.
MirrorAxis bisectorOf(const GuidePart& a, const GuidePart& b) {
    const auto centre = [](const GuidePart& part) {
        double x = 0, y = 0;
        for (const GuidePixel& p : part) x += double(p.x) + 0.5, y += double(p.y) + 0.5;
        return std::pair{x / double(part.size()), y / double(part.size())};
    };
    const auto [ax, ay] = centre(a);
    const auto [bx, by] = centre(b);
    const double length = std::hypot(bx - ax, by - ay);
    return {(ax + bx) / 2, (ay + by) / 2, -(by - ay) / length, (bx - ax) / length};
}

// The share of the part's pixels whose mirror image across the axis lands on the mask, or next to
// what it holds.
double mirroredShare(const GuidePart& part, const GuideMask& mask, const MirrorAxis& axis) {
    long landed = 0;
    for (const GuidePixel& p : part) {
        const GuidePixel m = axis.mirrored(p);
        landed += mask.near(m.x, m.y);
    }
    return part.empty() ? 0 : double(landed) / double(part.size());
}

// The difference of two line turns, in radians, whichever way round: 0 to π/2.
double turnBetween(double a, double b) {
    const double d = std::fmod(std::abs(a - b), std::numbers::pi);
    return std::min(d, std::numbers::pi - d);
}

class AppGuidesSession : public AppStrokeSession {
protected:
    // The guide's faint line on the paper: grey pixels (every channel between 150 and 245, alike),
    // four pixels inside the paper's edge and more than three from ink, whose soft edges are grey too.
    static GuidePart guideLinePixels(const Shot& shot, const Frame& paper, const GuideMask& ink) {
        GuidePart line;
        for (long y = paper[1] + 4; y < paper[1] + paper[3] - 4; ++y)
            for (long x = paper[0] + 4; x < paper[0] + paper[2] - 4; ++x) {
                const auto& p = shot.at(x, y);
                const auto [lo, hi] = std::minmax({p[0], p[1], p[2]});
                if (lo < 150 || hi > 245 || hi - lo > 12) continue;
                bool nearInk = false;
                for (long dy = -3; dy <= 3 && !nearInk; ++dy)
                    for (long dx = -3; dx <= 3 && !nearInk; ++dx) nearInk = ink.at(x + dx, y + dy);
                if (!nearInk) line.push_back({x, y});
            }
        return line;
    }
    // Picks the item of an inspector dropdown by its title and goes back to the panel.
    bool pickFromDropdown(const std::string& control, const std::string& title) {
        if (!click(control) || !session.waitForView("dropdown.list") || !session.waitForSettledMap()) return false;
        if (!click("dropdown.item." + title)) return false;
        if (session.waitForViewToGo("dropdown.list", std::chrono::seconds(2))) return session.waitForSettledMap();
        return click("navigation.back") && session.waitForViewToGo("dropdown.list") && session.waitForSettledMap();
    }
    // What one stroke drawn with the guide shows on the screen: the stroke and its copy, the
    // axis between them, the guide's line, and the page.
    struct Mirrored {
        Frame paper{};
        GuideMask ink;
        MirrorAxis axis;
        GuidePart guide;
    };
    // Draws the zigzag on the paper's upper left with the pointer taken off the page after it,
    // and reads the screenshot of the name.
    std::optional<Mirrored> strokeWithTheGuide(const std::string& name) {
        const std::optional<Drawing> drawn = drawStroke(name + "-drawing");
        if (!drawn) return std::nullopt;
        const auto bar = session.waitForView("editor/topToolbar");
        if (!bar || !session.moveTo(WindowSession::centreOf(*bar)) || !session.waitForSettledMap()) return std::nullopt;
        const Frame paper = drawn->paper;
        std::optional<Mirrored> seen;
        // The copy's render may still be on its way.
        session.waitUntil([&] {
            const auto picture = readShot(shot(name));
            if (!picture) return false;
            GuideMask ink = screenInk(*picture, paper);
            const std::vector<GuidePart> parts = partsOf(ink);
            if (parts.size() < 2 || parts[1].size() < 300) return false;
            const MirrorAxis axis = bisectorOf(parts[0], parts[1]);
            seen = Mirrored{paper, ink, axis, guideLinePixels(*picture, paper, ink)};
            return mirroredShare(parts[0], ink, axis) > 0.9 && mirroredShare(parts[1], ink, axis) > 0.9;
        });
        return seen;
    }
    // The guide's line lies on the axis of the stroke and its copy, across the page.
    static void expectGuideOnTheAxis(const Mirrored& m) {
        long onAxis = 0;
        for (const GuidePixel& p : m.guide) onAxis += m.axis.distance(p) <= 1.5;
        const long shortSide = std::min(m.paper[2], m.paper[3]);
        EXPECT_GE(onAxis, shortSide * 7 / 10) << "the guide's line across the page on the stroke's mirror axis, at "
                                              << m.axis.angle() * 180 / std::numbers::pi << " degrees";
        EXPECT_GE(double(onAxis), 0.95 * double(m.guide.size()))
            << m.guide.size() - size_t(onAxis) << " of the guide's " << m.guide.size() << " pixels lie off that axis";
    }
    // The screen's axis carried onto the project's pixels of the given width, through the paper.
    static MirrorAxis onTheProject(const MirrorAxis& screen, const Frame& paper, double projectWidth) {
        const double k = projectWidth / double(paper[2]);
        return {(screen.cx - double(paper[0])) * k, (screen.cy - double(paper[1])) * k, screen.ux, screen.uy};
    }
};

// Actions > Edit Guides, the guide's kind Symmetry, Done, and a stroke on the page's upper left:
// the stroke and its copy mirror across the page's middle column, where the guide's line shows
// (not across its middle row); exported, the picture mirrors there too. Then, the stroke undone,
// the guide's turning handle dragged round and a stroke again: the copy mirrors across the turned
// line the guide shows, and the picture across the turn the project saved.
TEST_F(AppGuidesSession, TheSymmetryGuideShowsTheAxisItsStrokesMirrorAcross) {
    if (test::runShell("command -v zenity >/dev/null") != 0) PEMLARK_MISSING() << "zenity is needed (scripts/install-deps)";
    const Resolution size{640, 480};
    const GUID project = makeProject("Mirrored", size);
    engine.reset();
    const std::unique_ptr<AppProcess> app = start(NO_PORTAL);
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    const auto editGuides = [&] {
        ASSERT_TRUE(click("editor/actions"));
        ASSERT_TRUE(click("actions.guides.edit"));
        ASSERT_TRUE(session.waitForView("inspector.done_or_cancel_editing_drawing_guide_settings"))
            << "the properties slide in with the guide's settings";
    };
    const auto doneEditing = [&] {
        ASSERT_TRUE(click("inspector.buttonStack.1")) << "Done";
        ASSERT_TRUE(session.waitForViewToGo("inspector.done_or_cancel_editing_drawing_guide_settings"));
    };
    editGuides();
    ASSERT_TRUE(pickFromDropdown("inspector.drawing_guide_type", description(DrawingGuideType::symmetry)));
    ASSERT_TRUE(session.waitForView("inspector.drawing_guide_symmetry_mode")) << "the symmetry guide's settings";
    screenshot("guides-symmetry-1-settings");
    doneEditing();

    const std::optional<Mirrored> first = strokeWithTheGuide("guides-symmetry-2-stroke");
    ASSERT_TRUE(first) << "the stroke and its copy show";
    EXPECT_LT(turnBetween(first->axis.angle(), std::numbers::pi / 2), 2 * std::numbers::pi / 180)
        << "the stroke mirrors across a vertical line";
    expectGuideOnTheAxis(*first);
    const std::filesystem::path chosen = test::engineTestRoot() / "chosen";
    exportPicture(*app, chosen / "First.png");

    // The stroke undone; the turning handle, 200 points from the centre along the mirror axis,
    // dragged further round.
    ASSERT_TRUE(session.pressKeys("ctrl+z"));
    editGuides();
    // The page stays where it was; the white of the settings' switches would widen the paper found.
    const graphics::Point centre = on(first->paper, 0.5, 0.5);
    // At 123 degrees (clear of the snap at 135) the copy of the upper left zigzag falls on the
    // lower right, inside the page.
    const double to = 123 * std::numbers::pi / 180;
    ASSERT_TRUE(session.drag({centre.x, centre.y + 200}, {centre.x + 200 * std::cos(to), centre.y + 200 * std::sin(to)}));
    screenshot("guides-symmetry-3-turned");
    doneEditing();
    const std::optional<Mirrored> turned = strokeWithTheGuide("guides-symmetry-4-stroke");
    ASSERT_TRUE(turned) << "the stroke and its copy show";
    EXPECT_GT(turnBetween(turned->axis.angle(), std::numbers::pi / 2), 5 * std::numbers::pi / 180)
        << "the handle turned the axis";
    expectGuideOnTheAxis(*turned);
    exportPicture(*app, chosen / "Turned.png");
    EXPECT_EQ(leave(*app, Door::keys), 0) << app->standardError();

    // The project keeps the guide as the window left it: symmetry, a mirror, its centre the
    // page's, turned as the second stroke mirrored.
    readLibraryAgain();
    const std::shared_ptr<Project> stored = library().getProject(project);
    ASSERT_TRUE(stored && stored->drawingGuidesState()) << "the guides are saved";
    const GuidesAndRulerState& guides = *stored->drawingGuidesState();
    EXPECT_TRUE(guides.guidesEnabled);
    EXPECT_EQ(guides.guideType, DrawingGuideType::symmetry);
    const DrawingGuideSettings& symmetry = guides.symmetryGuideSettings();
    EXPECT_EQ(symmetry.symmetryMode, SymmetryDrawingGuideMode::mirror);
    EXPECT_EQ(symmetry.origin, Float2(320, 240));
    const MirrorAxis saved{symmetry.origin.x, symmetry.origin.y, std::cos(symmetry.rotation), std::sin(symmetry.rotation)};
    EXPECT_LT(turnBetween(saved.angle(), turned->axis.angle()), 2 * std::numbers::pi / 180)
        << "saved at " << symmetry.rotation << " radians";

    // Each picture: the stroke and its copy mirror across the guide's axis on the project's
    // pixels, the first across x = 320, the second across the saved turn; the line the screen
    // showed is that axis.
    const MirrorAxis firstAxis{320, 240, 0, 1};
    const struct {
        const char* file;
        const Mirrored& seen;
        MirrorAxis axis;
    } pictures[] = {{"First.png", *first, firstAxis}, {"Turned.png", *turned, saved}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.file);
        const std::optional<image::Image> picture = readPicture(chosen / p.file);
        ASSERT_TRUE(picture) << "the picture decodes";
        ASSERT_EQ(picture->width, size.width);
        const GuideMask ink = pictureInk(*picture);
        const std::vector<GuidePart> parts = partsOf(ink);
        ASSERT_GE(parts.size(), 2u);
        ASSERT_GT(parts[1].size(), 300u) << "the stroke and its copy";
        EXPECT_GT(mirroredShare(parts[0], ink, p.axis), 0.95);
        EXPECT_GT(mirroredShare(parts[1], ink, p.axis), 0.95);
        const MirrorAxis shown = onTheProject(p.seen.axis, p.seen.paper, double(size.width));
        EXPECT_LT(turnBetween(shown.angle(), p.axis.angle()), 2 * std::numbers::pi / 180);
        EXPECT_LT(p.axis.distance(shown.cx, shown.cy), 3.0)
            << "the screen's axis passes through the guide's centre";
    }
}

// Actions > Show Ruler lays the straight ruler across the page's middle; a stroke started inside
// its band, near the band's upper edge as the screen shows it, runs along that edge on the
// screen, and the saved layer's ink lies along the edge the ruler's width gives on the page.
TEST_F(AppGuidesSession, TheStraightRulersDrawnEdgeIsWhereItsStrokeRuns) {
    const Resolution size{640, 480};
    const GUID project = makeProject("Ruled", size);
    engine.reset();
    const std::unique_ptr<AppProcess> app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    const auto plain = settledPaper();
    ASSERT_TRUE(plain);
    ASSERT_TRUE(click("editor/actions"));
    ASSERT_TRUE(click("actions.guides.enable_ruler"));
    ASSERT_TRUE(session.waitForViewToGo("actions.guides.enable_ruler"));
    const Frame paper = *plain;
    // The band down a column right of where the stroke goes: the ruler's light grey over the
    // paper's white (its colour at 0.4 over white is 243).
    const long column = long(on(paper, 0.8, 0).x);
    long top = -1, bottom = -1;
    EXPECT_TRUE(session.waitUntil([&] {
        const auto picture = readShot(shot("guides-ruler-1-shown"));
        if (!picture) return false;
        top = bottom = -1;
        for (long y = paper[1] + 2; y < paper[1] + paper[3] - 2; ++y) {
            const auto& p = picture->at(column, y);
            if (p[0] < 225 || p[0] > 250) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        return top > 0 && bottom - top > 10;
    })) << "the ruler's band on the page";
    ASSERT_GT(top, 0);
    const double k = double(paper[3]) / double(size.height);
    const double middle = double(paper[1]) + 0.5 * double(paper[3]);
    // Its width is 0.16 of the page's shorter side, in the page's pixels.
    const double halfWidth = 0.08 * double(std::min(size.width, size.height));
    EXPECT_NEAR(double(bottom + 1 - top), 2 * halfWidth * k, 3) << "the band's height on the screen";

    // A stroke from 8 points below the band's drawn top edge, along it.
    const graphics::Point from{on(paper, 0.15, 0).x, double(top) + 8}, to{on(paper, 0.55, 0).x, double(top) + 8};
    ASSERT_TRUE(session.run(WindowSession::pressAt(from) + WindowSession::stepMoves(from, to, 16, 0.02) + " mouseup 1"));
    ASSERT_TRUE(session.waitForView("editor/delete")) << "the stroke's layer";
    const auto bar = session.waitForView("editor/topToolbar");
    ASSERT_TRUE(bar && session.moveTo(WindowSession::centreOf(*bar)));
    double rows = 0, inked = 0;
    EXPECT_TRUE(session.waitUntil([&] {
        const auto picture = readShot(shot("guides-ruler-2-stroke"));
        if (!picture) return false;
        rows = inked = 0;
        for (long y = paper[1]; y < paper[1] + paper[3]; ++y)
            for (long x = long(from.x) + 10; x < long(to.x) - 10; ++x)
                // Ink under the ruler's band shows through it at a little more than a third of white.
                if (picture->at(x, y)[0] < 128) rows += double(y) + 0.5, ++inked;
        return inked > 200;
    })) << "the stroke on the page";
    ASSERT_GT(inked, 0);
    EXPECT_NEAR(rows / inked, double(top), 2) << "the stroke runs along the band's drawn top edge";
    EXPECT_NEAR(rows / inked, middle - halfWidth * k, 2) << "which is the ruler's edge";
    EXPECT_EQ(leave(*app, Door::keys), 0) << app->standardError();

    readLibraryAgain();
    const auto [ink, canvas] = storedInk(project);
    ASSERT_TRUE(ink) << "the stroke is saved";
    EXPECT_NEAR(double(ink->origin.y) + 0.5 * double(ink->size.y), 0.5 * double(size.height) - halfWidth, 1.5)
        << "the saved stroke's middle row, on the ruler's upper edge";
}

}  // namespace
}  // namespace pemlark::apptest
