// Selection cut and copy on path layers, vector layers and groups of path layers: what goes to
// the clipboard and what stays, shape by shape, the areas of both sides against Shapely's
// intersection and difference of the same polygons, and one undo restoring the stored clip.
#include "tests/editor/SelectionCutTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/layers/effects/GaussianBlurEffect.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace pemlark {
namespace {

using Points = std::vector<Float2>;

// Builds one subpath whose points have empty handles, so the edges between them are straight. The
// first point is not repeated at the end; the closed flag stands for the last edge, and open lines
// pass false.
Path selectionCutVectorPolygon(const Points& points, bool closed = true) {
    Path path;
    Path::Subpath subpath;
    for (const Float2 p : points) subpath.controlPoints.push_back({p, {}, {}});
    subpath.closed = closed;
    path.subpaths.push_back(std::move(subpath));
    return path;
}

// The even-odd area of the closed subpaths, each curve sampled finely (exact for straight ones).
double selectionCutVectorArea(const Path& path) {
    // The shoelace sum: each pair of neighbouring samples adds a cross product, and half the sum
    // is the signed area. For (25,25), (50,25), (40,45) the edges give -625, 1250 and -125,
    // together 500, so the area is 250.
    double total = 0;
    for (const Path::Subpath& subpath : path.subpaths) {
        double area = 0;
        for (const CubicBezier& c : subpath.getCubicBeziers(true)) {
            constexpr int steps = 32;
            Float2 a = c.p0;
            // The samples of a straight edge are collinear, so their cross products add up to that
            // of its two ends. Splitting it into 32 steps therefore changes nothing beyond
            // rounding, and finer steps matter for curves alone.
            for (int k = 1; k <= steps; ++k) {
                const float t = float(k) / steps, u = 1 - t;
                const Float2 b = c.p0 * (u * u * u) + c.p1 * (3 * u * u * t) + c.p2 * (3 * u * t * t) + c.p3 * (t * t * t);
                area += double(a.x) * b.y - double(b.x) * a.y;
                a = b;
            }
        }
        // The sign is kept per subpath, so a hole wound against its outline subtracts from it.
        total += area / 2;
    }
    // Clipping may turn an outline round; the absolute value makes the result independent of the
    // direction of the whole path.
    return std::abs(total);
}

// Every point inside the box (inclusive, with a little slack).
bool selectionCutVectorWithin(const Path& path, Rect box) {
    // Tests the positions and not the handles. That is enough for straight edges, because a box is
    // convex and holds any line between two points inside it. A path without subpaths passes too,
    // so callers check the area or the number of subpaths besides.
    for (const Path::Subpath& subpath : path.subpaths)
        for (const PathControlPoint& p : subpath.controlPoints)
            if (p.position.x < box.origin.x - 0.01f || p.position.y < box.origin.y - 0.01f ||
                p.position.x > box.origin.x + box.size.x + 0.01f || p.position.y > box.origin.y + box.size.y + 0.01f)
                return false;
    return true;
}

// Writes the ring with its first point repeated at the end, as WKT wants closed rings: the
// triangle above becomes POLYGON((25 25, 50 25, 40 45, 25 25)). The list must not be empty, since
// points[0] is read without a check.
std::string selectionCutVectorWkt(const Points& points) {
    std::ostringstream out;
    out << "POLYGON((";
    for (const Float2 p : points) out << p.x << ' ' << p.y << ", ";
    out << points[0].x << ' ' << points[0].y << "))";
    return out.str();
}

// Shapely's areas of polygon ∩ rect and polygon − rect, or none without Shapely (the system
// interpreter, where the distribution's package installs it).
std::optional<std::pair<double, double>> shapelyAreas(const Points& polygon, Rect rect) {
    // The corners run round the rectangle in order, so the ring does not cross itself. For the
    // tests' selection they are (20,20), (60,20), (60,50) and (20,50).
    const Points box = {rect.origin, {rect.origin.x + rect.size.x, rect.origin.y},
                        rect.origin + rect.size, {rect.origin.x, rect.origin.y + rect.size.y}};
    // The script quotes its WKT strings with single quotes, which is why it goes through
    // shellQuoted before it reaches the shell.
    const std::string script = "import shapely.wkt as w\na = w.loads('" + selectionCutVectorWkt(polygon) +
                               "')\nb = w.loads('" + selectionCutVectorWkt(box) +
                               "')\nprint(a.intersection(b).area, a.difference(b).area)";
    std::string output;
    // A missing interpreter and a failed import both end in a non-zero exit status, so one test
    // covers them. The Python error text is dropped and the caller sees just an empty result.
    if (test::runShell("/usr/bin/python3 -c " + test::shellQuoted(script) + " 2>/dev/null", &output) != 0)
        return std::nullopt;
    std::istringstream in(output);
    double inside = -1, outside = -1;
    // Output that is not two numbers counts as no result as well, so a stray message cannot pass
    // for an area.
    if (!(in >> inside >> outside)) return std::nullopt;
    return std::pair{inside, outside};
}

class SelectionCutVectorTest : public test::SelectionCutFixture {
protected:
    // Replaces the editor's selection with one additive rectangle on the given layer. With
    // inverted set, the same rectangle marks what is left out.
    void select(const GUID& layer, Rect r, bool inverted = false) {
        Selection s;
        s.areas.push_back(SelectionRect{true, r});
        s.inverted = inverted;
        ed().setSelectedLayer(layer);
        setSelection(ed(), s);
    }
    // Puts a default layer of the type into the drawing and the clip and marks it as added. It is
    // still empty on return: the caller fills it in and then calls layerDidChange, as pathLayer
    // does.
    template <class L>
    std::shared_ptr<L> add(const std::string& id) {
        auto layer = std::make_shared<L>(GUID(id));
        drawing->add(*layer);
        clip().layers.add(layer);
        clip().markLayerAsAdded(layer->id());
        return layer;
    }
    std::shared_ptr<PathLayer> pathLayer(const std::string& id, Path path, bool filled = true) {
        auto layer = add<PathLayer>(id);
        layer->path = std::move(path);
        // An unfilled path gets a stroke of width 2 instead, and the comma keeps both stroke
        // assignments in the else branch. The open line below relies on this, being cut as a
        // stroke and not as an area.
        if (filled) layer->fill = Fill::color(RGBAColor::black);
        else layer->strokeColor = Fill::color(RGBAColor::black), layer->strokeWidth = 2;
        layerDidChange(ed(), *layer);  // evaluated anew into the render data
        return layer;
    }
    // The clipboard's one copied content layer (the root of its copy) and the copy's layers.
    [[nodiscard]] const DuplicationResult* copied() const {
        // Gives null unless exactly one layer was copied, so a test that gets a pointer has also
        // checked the count. The pointer leads into the clipboard's own data and must not be kept
        // across another copy.
        const auto& layers = clipboard().copiedContentLayers;
        if (!layers || layers->layers.size() != 1) return nullptr;
        return &layers->layers[0].duplicationData;
    }
    template <class L>
    [[nodiscard]] std::shared_ptr<L> copiedRoot() const {
        // Looks the root up by the copy's id among the copied layers, not in the clip. The cast
        // gives null for another layer type, so asserting the result checks both that something
        // was copied and what it is.
        const DuplicationResult* copy = copied();
        return copy ? std::dynamic_pointer_cast<L>(copy->layers[copy->id]) : nullptr;
    }

    // Covers x from 20 to 60 and y from 20 to 50; the polygons of the tests are placed against
    // these limits.
    const Rect selection{{20, 20}, {40, 30}};
};

TEST_F(SelectionCutVectorTest, PathCutsSplitTheAreaAsShapelyDoes) {
    struct Case {
        const char* name;
        Points polygon;
        bool reachesInside, reachesOutside;
    };
    // The first triangle stays within x 25 to 50 and y 25 to 45, the second begins at x 70, right
    // of the selection, and the third reaches from x 10 and down to y 70, past two of its sides.
    const Case cases[] = {
        {"inside", {{25, 25}, {50, 25}, {40, 45}}, true, false},
        {"outside", {{70, 10}, {90, 10}, {80, 30}}, false, true},
        {"crossing", {{10, 30}, {45, 22}, {50, 70}, {15, 60}}, true, true},
    };
    // All sources first: layers added straight to the clip are not evaluated after a rollback.
    for (const Case& c : cases) pathLayer(c.name, selectionCutVectorPolygon(c.polygon));
    // Set once Shapely has answered for a case, so the report at the end appears when no case
    // could be compared.
    bool compared = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = std::dynamic_pointer_cast<PathLayer>(clip().layers[GUID(c.name)]);
        const Path before = source->path;
        const double whole = selectionCutVectorArea(before);
        select(source->id(), selection);
        // The fixture's counter runs on through the whole test, so it is set back before each cut.
        emptyNotices = 0;
        copyPasteSelection(editor(), {.cut = true, .addToClipboard = true});

        EXPECT_EQ(emptyNotices, c.reachesInside ? 0 : 1);
        // When nothing lies inside, the clipboard is not asked: it could still hold the copy of an
        // earlier case, which must not be taken for the result of this one.
        const auto copy = c.reachesInside ? copiedRoot<PathLayer>() : nullptr;
        ASSERT_EQ(copy != nullptr, c.reachesInside) << "the clipboard holds the inside as one path layer";
        const double inside = copy ? selectionCutVectorArea(copy->path) : 0;
        const double outside = selectionCutVectorArea(source->path);
        if (copy) {
            EXPECT_TRUE(selectionCutVectorWithin(copy->path, selection));
            EXPECT_EQ(copy->fill, source->fill);
            EXPECT_FALSE(copy->keyframes);
        }
        // The crossing polygon has an area of 1360, so the two parts may miss it by 13.6. The sum
        // alone would not notice swapped sides; the box test and Shapely's areas do.
        EXPECT_NEAR(inside + outside, whole, 0.01 * whole) << "the two parts cover the path once";
        EXPECT_TRUE(clip().layers[source->id()]) << "the source stays, even when emptied";
        if (!c.reachesOutside) {
            EXPECT_TRUE(source->path.subpaths.empty());
        }
        if (!c.reachesInside) {
            EXPECT_EQ(source->path, before) << "nothing inside leaves the source as it was";
        }

        if (const auto areas = shapelyAreas(c.polygon, selection)) {
            compared = true;
            // The added 0.01 keeps some slack beside the relative part. For the inside triangle
            // the limits are 2.51 around Shapely's 250 within and 0 without.
            EXPECT_NEAR(inside, areas->first, 0.01 * whole + 0.01);
            EXPECT_NEAR(outside, areas->second, 0.01 * whole + 0.01);
        }
    }
    if (!compared) PEMLARK_MISSING() << "python3-shapely is missing: the areas were not compared with Shapely";
}

TEST_F(SelectionCutVectorTest, InvertedSelectionsSwapSidesAndHiddenOrOpenPathsFollowTheirRules) {
    auto crossing = pathLayer("crossing", selectionCutVectorPolygon({{10, 30}, {45, 22}, {50, 70}, {15, 60}}));
    const double whole = selectionCutVectorArea(crossing->path);
    select(crossing->id(), selection, true);
    // A copy without cut, so the crossing path is still whole when it serves as the hidden layer's
    // path below.
    copyPasteSelection(editor(), {.addToClipboard = true});
    const auto outsideCopy = copiedRoot<PathLayer>();
    ASSERT_TRUE(outsideCopy);
    EXPECT_FALSE(selectionCutVectorWithin(outsideCopy->path, selection)) << "inverted: the copy holds the outside";
    // Together with the check before it, this shows that the copy reaches outside and yet lacks a
    // part, so it is not simply the whole path.
    EXPECT_LT(selectionCutVectorArea(outsideCopy->path), whole);

    auto hidden = pathLayer("hidden", crossing->path);
    hidden->visible = false;
    const Path hiddenPath = hidden->path;
    select(hidden->id(), selection);
    copyPasteSelection(editor(), {.cut = true, .addToClipboard = true});
    ASSERT_TRUE(copiedRoot<PathLayer>());
    // The path crosses the selection's edges, so any clipping would change it; plain equality
    // shows that none took place.
    EXPECT_EQ(copiedRoot<PathLayer>()->path, hiddenPath) << "a hidden path is copied whole";
    EXPECT_EQ(hidden->path, hiddenPath) << "and kept whole";

    // A stroke across the selection's left edge and out of its right one: three pieces of which
    // the middle one lies inside.
    auto line = pathLayer("line", selectionCutVectorPolygon({{0, 35}, {100, 35}}, false), false);
    // The line runs at y 35 and meets the edges at x 20 and x 60. The copy is the piece from 20 to
    // 60, and the source keeps 0 to 20 and 60 to 100.
    select(line->id(), selection);
    copyPasteSelection(editor(), {.cut = true, .addToClipboard = true});
    const auto piece = copiedRoot<PathLayer>();
    ASSERT_TRUE(piece);
    ASSERT_EQ(piece->path.subpaths.size(), 1u);
    EXPECT_FALSE(piece->path.subpaths[0].closed);
    EXPECT_TRUE(selectionCutVectorWithin(piece->path, selection));
    EXPECT_EQ(line->path.subpaths.size(), 2u) << "the stroke on either side stays";
    for (const Path::Subpath& s : line->path.subpaths) EXPECT_FALSE(s.closed);
}

TEST_F(SelectionCutVectorTest, TheCopyIsFrozenAtTheCurrentTransformAndLeavesTheSourceAsItWas) {
    auto source = pathLayer("moved", selectionCutVectorPolygon({{25, 25}, {50, 25}, {40, 40}}));
    // Shifts the triangle to (28,29), (53,29) and (43,44), which is still within the selection.
    // The path is therefore copied without being clipped, and its points can be compared one by
    // one.
    source->transform.position = {3, 4};
    // Empty keyframe data is enough to make the source count as keyframed, so that their absence
    // in the copy means something.
    source->keyframes = KeyframeData{};
    layerDidChange(ed(), *source);
    // Taken after layerDidChange, so the test's own edits are in the record and a difference can
    // come from the copy alone.
    const std::string stored = test::recordWithoutDate(source->toJson(), "LD");
    const size_t steps = history().undoStack().size();
    select(source->id(), selection);
    copyPasteSelection(editor(), {.addToClipboard = true});
    const auto copy = copiedRoot<PathLayer>();
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->keyframes);
    // The pivot moved to the copy's content; its points stay where the source shows them.
    const AffineTransform shown = source->transform.getAffineTransform();
    const AffineTransform copied = copy->transform.getAffineTransform();
    ASSERT_EQ(copy->path.subpaths.size(), 1u);
    // Both sides are compared after their own transforms. The raw coordinates may differ, because
    // the pivot of the copy differs, and the order of the points must be kept.
    for (size_t i = 0; i < 3; ++i) {
        const Float2 a = shown * source->path.subpaths[0].controlPoints[i].position;
        const Float2 b = copied * copy->path.subpaths[0].controlPoints[i].position;
        EXPECT_NEAR(a.x, b.x, 1e-3);
        EXPECT_NEAR(a.y, b.y, 1e-3);
    }
    EXPECT_EQ(test::recordWithoutDate(source->toJson(), "LD"), stored) << "a copy changes nothing of the source";
    // Copying to the clipboard is a history step of its own even though the source stays
    // unchanged.
    EXPECT_EQ(history().undoStack().size(), steps + 1);
}

TEST_F(SelectionCutVectorTest, VectorShapesSplitOneByOneKeepingTheirStyles) {
    auto layer = add<VectorLayer>("art");
    // The shapes differ in stroke width, 1, 2 and 3, so a style taken from the wrong source shape
    // shows up in the comparison below.
    const auto shapeOf = [](const Points& points, float width) {
        VectorLayerShape shape;
        shape.path = selectionCutVectorPolygon(points);
        shape.fill = Fill::color(RGBAColor(0.2f, 0.4f, 0.6f, 1));
        shape.strokeColor = Fill::color(RGBAColor::white);
        shape.strokeWidth = width;
        shape.joinStyle = LineJoinStyle::round;
        shape.capStyle = LineCapStyle::square;
        shape.strokeAlignment = StrokeAlignment::inside;
        return shape;
    };
    layer->shapes = {shapeOf({{25, 25}, {50, 25}, {40, 45}}, 1),          // inside
                     shapeOf({{70, 10}, {90, 10}, {80, 30}}, 2),          // outside
                     shapeOf({{10, 30}, {45, 22}, {50, 70}, {15, 60}}, 3)};  // crossing
    const std::vector<VectorLayerShape> before = layer->shapes;
    layerDidChange(ed(), *layer);
    const auto stored = test::storedClipRecords(clip());

    select(layer->id(), selection);
    copyPasteSelection(editor(), {.cut = true, .addToClipboard = true});
    const auto copy = copiedRoot<VectorLayer>();
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->shapes.size(), 2u) << "the inside shape and the crossing one's inside part";
    ASSERT_EQ(layer->shapes.size(), 2u) << "the outside shape and the crossing one's outside part";
    // Matches each resulting shape with its source by position, which also checks that the order
    // is kept on both sides. The entries are references into the layers' shape lists, so they are
    // used before the undo further down.
    const struct {
        const VectorLayerShape& produced;
        const VectorLayerShape& from;
    } pairs[] = {{copy->shapes[0], before[0]}, {copy->shapes[1], before[2]}, {layer->shapes[0], before[1]},
                 {layer->shapes[1], before[2]}};
    for (const auto& p : pairs) {
        // Giving the produced shape its source's path leaves the style as the one possible
        // difference, and the comparison of the whole shape then covers the fields together.
        VectorLayerShape styleOnly = p.produced;
        styleOnly.path = p.from.path;
        EXPECT_EQ(styleOnly, p.from) << "every style field is taken over";
    }
    EXPECT_EQ(copy->shapes[0].path, before[0].path) << "a shape wholly inside is copied as it was";
    EXPECT_EQ(layer->shapes[0].path, before[1].path);
    EXPECT_NEAR(selectionCutVectorArea(copy->shapes[1].path) + selectionCutVectorArea(layer->shapes[1].path),
                selectionCutVectorArea(before[2].path), 0.5);

    // One undo has to take back the split of the layer and the copying together, so the cut must
    // be a single step.
    history().undo();
    EXPECT_EQ(test::storedClipRecords(clip()), stored) << "one undo restores the stored clip";
}

TEST_F(SelectionCutVectorTest, VectorLayersWhollyOutsideOrInsideTheSelection) {
    auto layer = add<VectorLayer>("art");
    VectorLayerShape shape;
    shape.fill = Fill::color(RGBAColor::black);
    shape.path = selectionCutVectorPolygon({{70, 10}, {90, 10}, {80, 30}});
    layer->shapes = {shape};
    layerDidChange(ed(), *layer);
    const auto stored = test::storedClipRecords(clip());
    // The undo stack must keep this length: a cut that finds nothing gives its notice and leaves
    // no step behind.
    const size_t steps = history().undoStack().size();
    select(layer->id(), selection);
    copyPasteSelection(editor(), {.cut = true, .addToClipboard = true});
    EXPECT_EQ(emptyNotices, 1) << "nothing inside rolls back";
    EXPECT_EQ(history().undoStack().size(), steps);
    EXPECT_EQ(test::storedClipRecords(clip()), stored);

    shape.path = selectionCutVectorPolygon({{25, 25}, {50, 25}, {40, 45}});
    // Two equal shapes, which must both arrive in the copy: duplicates are not merged.
    layer->shapes = {shape, shape};
    layerDidChange(ed(), *layer);
    select(layer->id(), selection);
    copyPasteSelection(editor(), {.cut = true, .addToClipboard = true});
    ASSERT_TRUE(copiedRoot<VectorLayer>());
    EXPECT_EQ(copiedRoot<VectorLayer>()->shapes.size(), 2u);
    EXPECT_TRUE(layer->shapes.empty()) << "everything moved out";
    // A vector layer emptied by the cut stays in the clip, unlike the emptied children of a group
    // in the next test.
    EXPECT_TRUE(clip().layers[layer->id()]);
}

TEST_F(SelectionCutVectorTest, GroupCutsMakeOnePathPerReachingSourceAndDeleteEmptiedOnes) {
    struct Case {
        const char* name;
        Points middle;
        bool middleStays;
    };
    const Case cases[] = {
        {"crossing", {{10, 30}, {45, 22}, {50, 70}, {15, 60}}, true},
        {"inside", {{25, 25}, {50, 25}, {40, 45}}, false},
    };
    // All groups first: layers added straight to the clip are not evaluated after an undo.
    for (const Case& c : cases) {
        const std::string n = c.name;
        // The case name is the group's id and, with a digit, that of its children, so both groups
        // can live in one clip. The first child lies right of the selection and the third below
        // it, from y 80; the middle one alone reaches inside.
        group(n, {pathLayer(n + "1", selectionCutVectorPolygon({{70, 10}, {90, 10}, {80, 30}}))->id(),
                  pathLayer(n + "2", selectionCutVectorPolygon(c.middle))->id(),
                  pathLayer(n + "3", selectionCutVectorPolygon({{0, 80}, {10, 80}, {5, 90}}))->id()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = c.name;
        const auto first = clip().layers[GUID(n + "1")];
        // The shared pointer keeps the layer alive after the cut has deleted it from the clip, so
        // its id can still be used for the lookup below.
        const auto middle = clip().layers[GUID(n + "2")];
        const auto last = clip().layers[GUID(n + "3")];
        const Path firstPath = std::static_pointer_cast<PathLayer>(first)->path;
        const auto stored = test::storedClipRecords(clip());

        select(GUID(n), selection);
        copyPasteSelection(editor(), {.cut = true, .addToClipboard = true});
        const auto copy = copiedRoot<GroupLayer>();
        ASSERT_TRUE(copy) << "the clipboard holds a group";
        ASSERT_EQ(copy->children.size(), 1u);
        // The children list holds ids, which are resolved among the copied layers; the clip has
        // the sources and not the copies.
        const auto child = std::dynamic_pointer_cast<PathLayer>(copied()->layers[copy->children[0]]);
        ASSERT_TRUE(child);
        EXPECT_EQ(child->parentGroupId, copy->id()) << "the copy belongs to the copied group";
        EXPECT_TRUE(selectionCutVectorWithin(child->path, selection));
        EXPECT_EQ(std::static_pointer_cast<PathLayer>(first)->path, firstPath) << "an untouched source keeps its path";
        EXPECT_TRUE(clip().layers[first->id()]);
        EXPECT_TRUE(clip().layers[last->id()]);
        // The crossing path keeps its outer part and stays. The inside triangle has nothing left
        // and its layer goes, whereas a lone path layer is kept when emptied.
        EXPECT_EQ(clip().layers[middle->id()] != nullptr, c.middleStays) << "a source wholly cut out is deleted";

        history().undo();
        EXPECT_EQ(test::storedClipRecords(clip()), stored) << "one undo restores the stored clip";
    }
}

// A moved, half-transparent group with an effect: the copy of a part of it is a group of the
// same name, transform and opacity, with a copy of the effect, so its part lies and looks as the
// source showed it.
TEST_F(SelectionCutVectorTest, AGroupsCopyTakesOverTheGroupsOwnPropertiesAndEffects) {
    // The move by (5,3) takes it to (30,28), (55,28) and (45,48), inside the limits of 60 and 50,
    // so its three points come through unclipped.
    const Points triangle = {{25, 25}, {50, 25}, {40, 45}};  // inside the selection once moved
    auto moved = group("moved", {pathLayer("inner", selectionCutVectorPolygon(triangle))->id()});
    moved->name = "Moved";
    moved->transform.position = {5, 3};
    moved->opacity = 0.5f;
    auto blur = std::make_shared<GaussianBlurEffect>(GUID("blur"));
    // The link runs both ways: the effect names the group as its target, and the group lists the
    // effect's id. The copy is checked for both directions at the end.
    blur->effectTargetId = moved->id();
    clip().layers.add(blur);
    clip().markLayerAsAdded(blur->id());
    moved->effects = std::vector<GUID>{blur->id()};
    layerDidChange(ed(), *moved);
    layerDidChange(ed(), *clip().layers[GUID("inner")]);

    select(moved->id(), selection);
    copyPasteSelection(editor(), {.addToClipboard = true});
    const auto copy = copiedRoot<GroupLayer>();
    ASSERT_TRUE(copy) << "the clipboard holds a group";
    EXPECT_EQ(copy->name, "Moved");
    EXPECT_EQ(copy->opacity, 0.5f);
    ASSERT_EQ(copy->children.size(), 1u);
    const auto child = std::dynamic_pointer_cast<PathLayer>(copied()->layers[copy->children[0]]);
    ASSERT_TRUE(child);
    ASSERT_EQ(child->path.subpaths.size(), 1u);
    // The group's transform is applied after the child's. On the source side the group's alone
    // will do, because the inner path's own transform was left as created.
    const AffineTransform toWorld = copy->transform.getAffineTransform() * child->transform.getAffineTransform();
    const AffineTransform sourceToWorld = moved->transform.getAffineTransform();
    std::vector<Float2> shown, source;
    for (const PathControlPoint& p : child->path.subpaths[0].controlPoints) shown.push_back(toWorld * p.position);
    for (const Float2 p : triangle) source.push_back(sourceToWorld * p);
    // Equal counts are asserted first, as the loop indexes both lists by the length of one.
    ASSERT_EQ(shown.size(), source.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_NEAR(shown[i].x, source[i].x, 1e-3) << i;
        EXPECT_NEAR(shown[i].y, source[i].y, 1e-3) << i;
    }

    ASSERT_TRUE(copy->effects && copy->effects->size() == 1) << "a copy of the blur";
    const GUID effect = copy->effects->front();
    // The copied effect needs an id of its own and has to target the copied group; otherwise the
    // copy would still hang on layers of the source.
    EXPECT_NE(effect, blur->id());
    ASSERT_TRUE(copied()->layers[effect]);
    EXPECT_EQ(copied()->layers[effect]->type(), LayerType::gaussianBlurEffect);
    EXPECT_EQ(copied()->layers[effect]->effectTargetId, std::optional<GUID>(copy->id()));
}

}  // namespace
}  // namespace pemlark
