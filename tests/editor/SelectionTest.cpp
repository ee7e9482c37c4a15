// The selection value: its areas as vector and bezier paths, equality, point tests, and its mask
// drawn by the renderer beside rsvg-convert's drawing of the same areas as SVG.
#include "engine/editor/toolhost/Selection.hpp"

#include "engine/editor/toolhost/SelectionMaskQueue.hpp"
#include "engine/gpu/SelectionMask.hpp"
#include "engine/render/BlurNodes.hpp"
#include "platform/image/Image.hpp"
#include "tests/testkit/RendererTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace pemlark {
namespace {

// The first point becomes a move and the others become lines, since an outline has to begin with a
// move. Closing adds a command and no point.
VectorPath selectionPolyline(std::initializer_list<Float2> points, bool close) {
    VectorPath path;
    bool first = true;
    for (Float2 p : points) {
        path.commands.push_back(first ? VectorPathCommand::moveTo(p) : VectorPathCommand::lineTo(p));
        first = false;
    }
    if (close) path.commands.push_back(VectorPathCommand::closePath());
    return path;
}

// A five-pointed star drawn as one self-crossing outline around (cx, cy).
VectorPath selectionStar(float cx, float cy, float r) {
    VectorPath path;
    for (int i = 0; i < 5; ++i) {
        // Starts straight above the centre, as y grows downwards, and turns by 144 degrees a step,
        // skipping one of the five tips each time. The lines therefore cross and run twice round
        // the centre, which is inside under the non-zero rule but outside under the even-odd one.
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        const Float2 p{cx + r * float(std::cos(a)), cy + r * float(std::sin(a))};
        path.commands.push_back(i == 0 ? VectorPathCommand::moveTo(p) : VectorPathCommand::lineTo(p));
    }
    return path;  // left open: the closing segment is added
}

// Point tests for a single area without a view. The flag says whether an unfinished area adds, and
// has no effect here because there is none.
Selection::ContainsPointContext selectionContext(const AnySelectionArea& area) {
    Selection s;
    s.areas.push_back(area);
    return s.toBezierShape(AffineTransform(), true);
}

TEST(Selection, AreasAsPaths) {
    // An area without a rectangle gives an empty path in both forms. The extra parentheses keep
    // the macro from splitting its argument at the comma inside the braces.
    EXPECT_TRUE((SelectionRect{true, std::nullopt}.toVectorPath().commands.empty()));
    EXPECT_TRUE((SelectionRect{true, std::nullopt}.toBezierPath(AffineTransform()).empty()));
    EXPECT_TRUE((SelectionOval{true, std::nullopt}.toVectorPath().commands.empty()));
    EXPECT_TRUE((SelectionOval{true, std::nullopt}.toBezierPath(AffineTransform()).empty()));

    const SelectionRect rect{true, Rect({10, 20}, {30, 40})};
    // The outline comes back to (10,20) with a line of its own before the close command, so there
    // are five points for four corners.
    EXPECT_EQ(rect.toVectorPath(), selectionPolyline({{10, 20}, {40, 20}, {40, 60}, {10, 60}, {10, 20}}, true));
    // Doubles both axes and adds 1 to x, so the corner (10,20) lands on (21,40) and (40,20) on
    // (81,40).
    const auto rectCurves = rect.toBezierPath(AffineTransform(2, 0, 0, 2, 1, 0));
    ASSERT_EQ(rectCurves.size(), 1u);
    ASSERT_EQ(rectCurves[0].curves.size(), 4u);
    EXPECT_EQ(rectCurves[0].curves[0], Bezier64::fromLine({21, 40}, {81, 40}));
    // The fourth curve ends exactly where the first begins, which closes the outline.
    EXPECT_EQ(rectCurves[0].curves[3].p3, (Double2{21, 40}));

    const SelectionOval oval{true, Rect({0, 0}, {100, 50})};
    EXPECT_EQ(oval.toVectorPath().commands, std::vector{VectorPathCommand::oval(Rect({0, 0}, {100, 50}))});
    const auto ovalCurves = oval.toBezierPath(AffineTransform());
    ASSERT_EQ(ovalCurves.size(), 1u);
    ASSERT_EQ(ovalCurves[0].curves.size(), 4u);
    // The ellipse starts at the top of its box, and the first quarter runs to the middle of the
    // right side.
    EXPECT_EQ(ovalCurves[0].curves[0].p0, (Double2{50, 0}));
    EXPECT_EQ(ovalCurves[0].curves[0].p3, (Double2{100, 25}));
    // The handle of a quarter ellipse is about 0.5523 of the radius long. With a radius of 50 that
    // is 27.6, the same as 0.276 of the full width.
    EXPECT_NEAR(ovalCurves[0].curves[0].p1.x, 50 + 0.27614236 * 100, 1e-4);

    struct Case {
        const char* name;
        VectorPath path;
        bool hasSubpath;
        std::vector<std::pair<Double2, bool>> points;  // point, inside
    };
    // Outlines that enclose nothing usable must give no path at all: one with too few commands,
    // and one that does not begin with a move.
    const Case freehand[] = {
        {"two commands", selectionPolyline({{0, 0}, {10, 10}}, false), false, {}},
        {"starting with a line", [] {
             // Takes a valid closed square and replaces its opening move with a line, so the
             // missing move is the one reason for rejecting it.
             VectorPath p = selectionPolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
             p.commands.front() = VectorPathCommand::lineTo({0, 0});
             return p;
         }(), false, {}},
        {"an open outline is closed", selectionPolyline({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, false), true,
         {{{10, 10}, true}, {{25, 10}, false}, {{1, 19}, true}}},
        {"a self-crossing star covers its centre under the winding rule", selectionStar(50, 50, 40), true,
         {{{50, 50}, true}, {{50, 14}, true}, {{5, 5}, false}}},
    };
    for (const Case& c : freehand) {
        SCOPED_TRACE(c.name);
        const FreehandSelection area{true, c.path};
        EXPECT_EQ(!area.toBezierPath(AffineTransform()).empty(), c.hasSubpath);
        const auto context = selectionContext(area);
        for (const auto& [p, inside] : c.points) EXPECT_EQ(context.contains(p), inside) << p.x << ", " << p.y;
    }
}

TEST(Selection, EqualityIgnoresOnlyTheUnfinishedStart) {
    Selection a;
    a.areas = {SelectionRect{true, Rect({0, 0}, {10, 10})}, SelectionOval{false, Rect({2, 2}, {4, 4})}};
    Selection b = a;
    // The start position of an area still being drawn is left out of the comparison, so the two
    // selections stay equal.
    b.unfinishedAreaStartPosition = Float2{3, 3};
    EXPECT_EQ(a, b);
    Selection reordered;
    // The same areas in another order are another selection, because a later area overrides an
    // earlier one where they overlap.
    reordered.areas = {a.areas[1], a.areas[0]};
    EXPECT_NE(a, reordered);
    Selection unfinished = a;
    // The unfinished area counts even while it has no rectangle yet.
    unfinished.unfinishedRectArea = SelectionRect{true, std::nullopt};
    EXPECT_NE(a, unfinished);
    Selection softer = a;
    softer.softEdge = 1;
    EXPECT_NE(a, softer);
}

TEST(Selection, PointTestsFollowTheAreasInOrderAndTheInversionLast) {
    Selection s;
    // A square of 100, an ellipse of radius 25 cut out round (50,50), and a small square from 45
    // to 55 put back. The point (35,50) lies in the ellipse but not in the small square, so it is
    // out, while (50,50) is in again.
    s.areas = {SelectionRect{true, Rect({0, 0}, {100, 100})}, SelectionOval{false, Rect({25, 25}, {50, 50})},
               SelectionRect{true, Rect({45, 45}, {10, 10})}};
    // The flag unfinishedAdds is passed to toBezierShape and wins over the additive flag stored in
    // the unfinished area. The last two cases set the two against each other: a stored true
    // subtracts, and a stored false adds.
    struct Case {
        const char* name;
        bool inverted;
        std::optional<SelectionRect> unfinished;
        bool unfinishedAdds;
        Double2 point;
        bool inside;
    };
    const Case cases[] = {
        {"inside the first rectangle", false, std::nullopt, true, {10, 10}, true},
        {"cut out by the ellipse", false, std::nullopt, true, {35, 50}, false},
        {"added back inside the cut", false, std::nullopt, true, {50, 50}, true},
        {"outside everything", false, std::nullopt, true, {150, 50}, false},
        {"inverted outside", true, std::nullopt, true, {150, 50}, true},
        {"inverted inside", true, std::nullopt, true, {10, 10}, false},
        {"the unfinished area subtracts by the caller's flag", false, SelectionRect{true, Rect({0, 0}, {20, 20})}, false,
         {10, 10}, false},
        {"the unfinished area adds by the caller's flag", false, SelectionRect{false, Rect({140, 40}, {20, 20})}, true,
         {150, 50}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, so the inversion or unfinished area of one case does not carry over to
        // the next.
        Selection t = s;
        t.inverted = c.inverted;
        t.unfinishedRectArea = c.unfinished;
        EXPECT_EQ(t.toBezierShape(AffineTransform(), c.unfinishedAdds).contains(c.point), c.inside);
    }
}

// ---- the mask beside rsvg-convert ---------------------------------------------------------

constexpr int SELECTION_SIDE = 96;

struct SelectionTempDirectory {
    std::filesystem::path path;
    SelectionTempDirectory() {
        // mkdtemp writes the final name over the X characters, so it needs a string of its own
        // that it can change.
        std::string pattern = (std::filesystem::temp_directory_path() / "pemlark-selection-XXXXXX").string();
        // On failure the path stays empty, which the test asserts against before it writes files.
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~SelectionTempDirectory() {
        // With an error code the removal does not throw, which matters in a destructor, and an
        // empty path removes nothing.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Translates moves, lines and closes. Other commands, such as the single one that makes up an
// oval, are passed over without notice, so ovals must not come this way; selectionSvg draws them
// as ellipses.
std::string selectionSvgPath(const VectorPath& path) {
    std::string d;
    for (const VectorPathCommand& command : path.commands) {
        if (const auto* m = std::get_if<VectorPathCommand::MoveTo>(&command.value))
            d += "M " + std::to_string(m->point.x) + " " + std::to_string(m->point.y) + " ";
        else if (const auto* l = std::get_if<VectorPathCommand::LineTo>(&command.value))
            d += "L " + std::to_string(l->point.x) + " " + std::to_string(l->point.y) + " ";
        else if (std::holds_alternative<VectorPathCommand::ClosePath>(command.value))
            d += "Z ";
    }
    return d;
}

// The selection as SVG: a black page when inverted, white otherwise, then each area in order,
// black where it selects and white where it deselects, under the non-zero rule.
std::string selectionSvg(const Selection& s) {
    std::string body = "<rect width=\"100%\" height=\"100%\" fill=\"" + std::string(s.inverted ? "black" : "white") + "\"/>";
    for (const AnySelectionArea& area : s.areas) {
        // Inversion swaps the colours of the page and of the areas alike. Areas painted in order
        // over each other let the last one win, so swapping beforehand gives the same picture as
        // inverting the finished one.
        const std::string colour = area.additive() != s.inverted ? "black" : "white";
        if (const auto* oval = std::get_if<SelectionOval>(&area.value)) {
            // Expects a finished oval: the rectangle is read without a check for its absence.
            const Rect& r = *oval->rect;
            body += "<ellipse cx=\"" + std::to_string(r.origin.x + r.size.x / 2) + "\" cy=\"" +
                    std::to_string(r.origin.y + r.size.y / 2) + "\" rx=\"" + std::to_string(r.size.x / 2) + "\" ry=\"" +
                    std::to_string(r.size.y / 2) + "\" fill=\"" + colour + "\"/>";
        } else {
            // Rectangles and freehand outlines share this branch. SVG closes an open subpath when
            // filling it, so the star needs no closing command.
            body += "<path fill-rule=\"nonzero\" fill=\"" + colour + "\" d=\"" + selectionSvgPath(area.toVectorPath()) + "\"/>";
        }
    }
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(SELECTION_SIDE) + "\" height=\"" +
           std::to_string(SELECTION_SIDE) + "\">" + body + "</svg>";
}

// Whether each pixel of rsvg-convert's drawing is dark (selected).
std::vector<bool> selectionRsvgDrawing(const std::string& svg, const std::filesystem::path& dir) {
    // The file names are fixed, so each call replaces the drawing of the one before it in the same
    // directory.
    const auto svgPath = dir / "selection.svg", pngPath = dir / "selection.png";
    // The stream is a temporary that ends with this statement, so the file is written and closed
    // before the converter opens it.
    std::ofstream(svgPath) << svg;
    std::string output;
    EXPECT_EQ(test::runShell("rsvg-convert -f png -o " + test::shellQuoted(pngPath.string()) + " " +
                                 test::shellQuoted(svgPath.string()),
                             &output),
              0)
        << output;
    std::ifstream in(pngPath, std::ios::binary);
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    Result<image::Image> decoded = image::decodePNG(bytes);
    EXPECT_TRUE(decoded);
    std::vector<bool> dark(size_t(SELECTION_SIDE * SELECTION_SIDE), false);
    // An undecodable or wrongly sized image gives a drawing with nothing selected, and the
    // caller's lower limit on selected pixels keeps that from passing for a reference.
    if (!decoded || decoded->width != SELECTION_SIDE) return dark;
    // The drawing is black and white, so one colour channel is enough. Values between the two
    // occur at smoothed edges, which the comparison leaves out.
    for (size_t i = 0; i < dark.size(); ++i) dark[i] = int(decoded->pixels[i * 4 + 1]) < 128;
    return dark;
}

// Whether each pixel of the mask the renderer drew is selected (alpha over one half).
std::vector<bool> selectionRenderedMask(const Selection& s) {
    test::RendererFixture f;
    OverlayRenderContext context;
    context.canvasSize = {SELECTION_SIDE, SELECTION_SIDE};
    context.resourceManager = f.manager;
    RenderQueue queue;
    SelectionMaskQueue nodes(queue);
    // This queues the nodes and returns a handle; pixels appear when the graph is rendered below.
    // The last argument is false here for a hard mask, and true in selectionSoftMask.
    const TextureHandle mask = s.renderMask(nodes, context, std::nullopt, TexturePixelFormat::bgra8, false);
    f.renderer->render(queue.graph(), f.target({SELECTION_SIDE, SELECTION_SIDE}), RenderMode::editing, false);
    // The GPU must have finished before the texture is read back, or the pixels could be those
    // from before the drawing.
    f.renderer->waitForLastCommandBuffer();
    std::shared_ptr<Texture> texture;
    {
        // The lock is held for the lookup alone; its scope ends before the pixels are read.
        ResourceManager::MapLock lock(*f.manager);
        texture = std::dynamic_pointer_cast<Texture>(f.manager->getAndCaptureCore(std::make_shared<TextureHandle>(mask), false, false));
    }
    std::vector<bool> selected(size_t(SELECTION_SIDE * SELECTION_SIDE), false);
    if (!texture) {
        ADD_FAILURE() << "the mask texture is gone";
        return selected;
    }
    const auto pixels = test::bgraPixels(*texture);
    for (size_t i = 0; i < selected.size(); ++i) selected[i] = pixels[i][3] > 127;
    f.manager->release(*texture);
    f.manager->release(*texture);
    return selected;
}

// The soft mask of the selection on a canvas of the size through the view, as BGRA bytes; with
// `everywhere` its blur is drawn over the whole mask instead of near the outlines alone.
std::vector<std::array<uint8_t, 4>> selectionSoftMask(const Selection& s, Int2 size, const AffineTransform& view,
                                                      bool everywhere, size_t& nearOutlines) {
    // Draws the mask by the same steps as selectionRenderedMask, but stops between queueing and
    // rendering to look at the blur nodes and, if asked, to change them.
    test::RendererFixture f;
    OverlayRenderContext context;
    context.canvasSize = size;
    context.viewMat = view;
    context.resourceManager = f.manager;
    RenderQueue queue;
    SelectionMaskQueue nodes(queue);
    const TextureHandle mask = s.renderMask(nodes, context, std::nullopt, TexturePixelFormat::bgra8, true);
    for (AnyRenderNode& node : queue.nodes)
        if (node.tryAs<GaussianBlurNode>()) {
            // Adds to the caller's counter, which must therefore start at zero. The count is taken
            // before the list is cleared, so it tells what renderMask asked for in either mode.
            nearOutlines += node.as<GaussianBlurNode>().changingWithin.size();
            // An empty list means no restriction, so clearing it makes the blur cover the whole
            // mask. This has to happen before the graph is rendered.
            if (everywhere) node.mutableAs<GaussianBlurNode>().changingWithin.clear();
        }
    f.renderer->render(queue.graph(), f.target(size), RenderMode::editing, false);
    f.renderer->waitForLastCommandBuffer();
    std::shared_ptr<Texture> texture;
    {
        ResourceManager::MapLock lock(*f.manager);
        texture = std::dynamic_pointer_cast<Texture>(f.manager->getAndCaptureCore(std::make_shared<TextureHandle>(mask), false, false));
    }
    if (!texture) {
        ADD_FAILURE() << "the mask texture is gone";
        // Two empty results would compare as equal, so the failure recorded just above is what
        // makes the test fail.
        return {};
    }
    auto pixels = test::bgraPixels(*texture);
    f.manager->release(*texture);
    f.manager->release(*texture);
    return pixels;
}

// A soft edge is blurred only near the outlines of the areas: the mask comes out with the bits of
// the blur drawn over the whole of it, for curves, straight edges, subtraction and inversion,
// turned and scaled views, and wide feathers.
TEST(SelectionMask, ASoftEdgeBlurredNearTheOutlinesIsTheOneBlurredEverywhere) {
    struct Case {
        const char* name;
        Selection selection;
        AffineTransform view;
    };
    std::vector<Case> cases;
    {
        Selection s;
        s.areas = {SelectionRect{true, Rect({8, 8}, {70, 60})}, SelectionOval{false, Rect({20, 20}, {40, 30})},
                   FreehandSelection{true, selectionStar(40, 45, 20)}};
        s.softEdge = 6;
        // Scales by 2.5 and shifts by (11,3), so the rectangle covers x 31 to 206 and y 23 to 173
        // and its outline lies wholly on the canvas of 330 by 210.
        cases.push_back({"add, subtract, add a star", s, AffineTransform(2.5f, 0, 0, 2.5f, 11, 3)});
        s.inverted = true;
        // The scaling and shift apply first and the turn after them, so the straight edges run at
        // a slant across the pixel grid.
        cases.push_back({"the same inverted, turned",
                         s, AffineTransform::forRotation(0.3f, {150, 100}) * AffineTransform(2, 0, 0, 2, 40, 0)});
    }
    {
        Selection s;
        s.areas = {SelectionOval{true, Rect({10, 5}, {90, 60})}};
        s.softEdge = 25;
        // Tripled, the oval covers x 30 to 300 and y 15 to 195, which leaves 15 pixels above and
        // below it on the canvas for a wide soft edge.
        cases.push_back({"a wide feather", s, AffineTransform(3, 0, 0, 3, 0, 0)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t near = 0, unused = 0;
        const auto banded = selectionSoftMask(c.selection, {330, 210}, c.view, false, near);
        const auto whole = selectionSoftMask(c.selection, {330, 210}, c.view, true, unused);
        // Without any such regions both runs would blur the whole mask, and the comparison below
        // would hold without testing anything.
        EXPECT_GT(near, 0u) << "the blur was told where the outlines are";
        // The match is exact to the byte, with no tolerance. Comparing inside EXPECT_TRUE keeps a
        // failure from printing the 69300 pixels of both masks.
        EXPECT_TRUE(banded == whole);
    }
}

TEST(SelectionMask, MatchesRsvgConvertAndThePointTestsAwayFromEdges) {
    if (test::runShell("command -v rsvg-convert") != 0) PEMLARK_MISSING() << "rsvg-convert is not installed";
    SelectionTempDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    struct Case {
        const char* name;
        Selection selection;
    };
    std::vector<Case> cases;
    {
        Selection s;
        s.areas = {SelectionRect{true, Rect({8, 8}, {70, 60})}, SelectionOval{false, Rect({20, 20}, {40, 30})},
                   FreehandSelection{true, selectionStar(40, 45, 20)}};
        cases.push_back({"add, subtract, add a star", s});
        s.inverted = true;
        cases.push_back({"the same inverted", s});
    }
    {
        Selection s;
        // The strip from x 40 to 56 runs over the full height and takes out the star's middle,
        // including the part wound twice, so that subtraction is tested against a self-crossing
        // outline.
        s.areas = {FreehandSelection{true, selectionStar(48, 48, 44)},
                   SelectionRect{false, Rect({40, 0}, {16, 96})}};
        cases.push_back({"a large star with a strip cut out", s});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<bool> reference = selectionRsvgDrawing(selectionSvg(c.selection), dir.path);
        const std::vector<bool> mask = selectionRenderedMask(c.selection);
        const Selection::ContainsPointContext points = c.selection.toBezierShape(AffineTransform(), true);
        int compared = 0, selected = 0, maskDiffers = 0, pointsDiffer = 0;
        // The outermost rows and columns are left out, so the four neighbours read below exist.
        for (int y = 1; y < SELECTION_SIDE - 1; ++y)
            for (int x = 1; x < SELECTION_SIDE - 1; ++x) {
                const auto at = [&](int px, int py) { return reference[size_t(py * SELECTION_SIDE + px)]; };
                // A pixel counts when it agrees with its four neighbours in the reference. Along
                // edges the two renderers may round partial coverage differently, and such pixels
                // would report differences that mean nothing.
                const bool r = at(x, y);
                // An edge: a neighbour of the reference differs.
                if (at(x - 1, y) != r || at(x + 1, y) != r || at(x, y - 1) != r || at(x, y + 1) != r) continue;
                ++compared;
                selected += r;
                maskDiffers += mask[size_t(y * SELECTION_SIDE + x)] != r;
                // Tests the centre of the pixel, so pixel (10,20) is asked about at (10.5,20.5).
                pointsDiffer += points.contains({x + 0.5, y + 0.5}) != r;
            }
        // At least half of the 9216 pixels must have been compared, so the edge rule cannot
        // quietly leave out most of the picture.
        EXPECT_GT(compared, SELECTION_SIDE * SELECTION_SIDE / 2);
        // Guards against an empty reference, against which an empty mask would show no
        // differences.
        EXPECT_GT(selected, 200);
        EXPECT_EQ(maskDiffers, 0);
        EXPECT_EQ(pointsDiffer, 0);
    }
}

}  // namespace
}  // namespace pemlark
