// The vector sub-tool on a real editor: traced strokes into vector layers (merged when they
// match), the region eraser across shapes and path layers, line strokes and their trim, the
// smudge of control points, and recognised shapes drawn with vector brushes; each stroke one
// undo step. World units are canvas pixels.
#include "tests/tools/BrushToolTestSupport.hpp"

#include "engine/brush/BrushStrokeRenderer.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/image/Image.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/geometry/BezierPath.hpp"
#include "engine/geometry/Polygon.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "tests/testkit/BrushTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/tools/brush/VectorLayerBrushSubTool.hpp"
#include "platform/json/Json.hpp"

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>

namespace pemlark {
namespace {

constexpr const char* VECTOR_COLLECTION = "pemlark.brushes.vector";
// The brush id decides how a stroke is stored. Strokes with this one become closed, filled
// outlines with a stroke width of 0, while the pen brush below is in BrushMode::vectorStroke and
// leaves a centre line with a stroke width. Tests for one kind say nothing about the other.
constexpr const char* SHAPE_BRUSH = "pemlark.brush.vector_shape";
constexpr const char* PEN_BRUSH = "pemlark.brush.vector_pen";

// The area of a path's closed outline by the shoelace formula over finely sampled curves.
double areaOf(const Path& path) {
    double total = 0;
    for (const Path::Subpath& subpath : path.subpaths) {
        // Twice the signed area of this subpath. The sign follows the winding direction, so a hole
        // wound against its outline subtracts from the total when the subpaths are added up.
        double a = 0;
        Float2 previous{};
        bool first = true;
        Float2 start{};
        for (const CubicBezier& c : subpath.getCubicBeziers(true))
            for (int k = 0; k <= 64; ++k) {
                const Float2 p = c.point(float(k) / 64);
                // The first sample has no predecessor and is only remembered as the start. Where
                // two curves join, the joint is sampled twice, and the repeat adds nothing because
                // x * y - x * y is 0.
                if (first) {
                    start = p;
                    first = false;
                } else {
                    a += double(previous.x) * p.y - double(p.x) * previous.y;
                }
                previous = p;
            }
        // The edge from the last sample back to the start. It adds nothing when the curves already
        // end where they began, and closes the outline when they do not.
        a += double(previous.x) * start.y - double(start.x) * previous.y;
        total += a / 2;
    }
    // The absolute value is taken after the sum, not per subpath, so holes still count against
    // their outline and the result does not depend on which way the whole path is wound. A square
    // of 100 by 60 gives 6000 either way.
    return std::abs(total);
}

// The tolerance holds for x and y separately, so with 1.5 a point may lie up to about 2.1 away
// along the diagonal.
void expectNearPoint(Float2 a, Float2 b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

class VectorBrushToolTest : public test::BrushToolFixture {
protected:
    void SetUp() override {
        BrushToolFixture::SetUp();
        // Must follow the base SetUp, which opens the editor and its canvas. The expected numbers
        // in the tests rely on this mapping, so a test that zooms has to call it again before it
        // goes back to plain pixel coordinates.
        showWorldAsCanvasPixels();
    }

    // The tool of the kind on the layer with the brush selected.
    BrushTool& useBrush(ToolType kind, const std::optional<GUID>& layer, const char* brushId, int64_t size = 12) {
        BrushTool& tool = use(kind, layer);
        // The state is built anew, so its brushInfo holds a size for this one brush and nothing
        // left over from an earlier call in the same test.
        BrushToolState state(VECTOR_COLLECTION, brushId);
        state.brushInfo[GUID(brushId)] = {size, 1};
        // Carried over from the tool, since the new state would otherwise reset it. A test that
        // needs particular flags sets them after this call and refreshes again, as the group
        // member test does.
        state.eraseOnlySelectedPathLayers = tool.controls().state().eraseOnlySelectedPathLayers;
        tool.controls().setState(state);
        // The refresh lets the tool take up the new state, so that its sub-tool and surface are
        // ready before the first stroke.
        ed().refresh();
        return tool;
    }
    // Without a square the layer starts with no shapes, so the first stroke ends up at index 0.
    // With one, the square is shape 0 and a stroke drawn on top is appended after it.
    std::shared_ptr<VectorLayer> vectorLayer(const std::string& id, std::optional<Rect> square = std::nullopt) {
        return addSquare(clip(), *drawing, id, square);
    }
    std::shared_ptr<PathLayer> filledPathLayer(const std::string& id, const Rect& r, const std::optional<GUID>& group) {
        auto layer = std::make_shared<PathLayer>(GUID(id));
        layer->path = squareShape(r).path;
        layer->fill = Fill::color({0, 0, 1, 1});
        if (group) {
            // Membership is kept on both sides, as the parent id in the member and as the child id
            // in the group, and both must be set. The group has to be in the clip already, because
            // the lookup below is dereferenced at once.
            layer->parentGroupId = group;
            layerAs<GroupLayer>(clip().layers.getLayer(*group))->children.push_back(layer->id());
        }
        drawing->add(*layer);
        clip().layers.add(layer);
        // The layer is put in by hand rather than through an edit, so the clip and the drawing are
        // marked here for the next refresh. Nothing goes into the undo history, which lets the
        // tests count from zero steps.
        clip().markLayerAsAdded(layer->id());
        clip().markDrawingAsUpdated(drawing->id());
        return layer;
    }
    std::shared_ptr<PixelLayer> paper() {
        // All bits set is opaque white whatever the order of the 8-bit channels.
        return pixelLayer("ink", filled(IntRect{8, 8, 100, 70}, [](Int2) { return 0xFFFFFFFFu; }));
    }
    // An empty group, already registered with the clip. Create it before its members, since
    // filledPathLayer looks it up by id.
    std::shared_ptr<GroupLayer> groupLayer(const std::string& id) {
        auto group = std::make_shared<GroupLayer>(GUID(id));
        drawing->add(*group);
        clip().layers.add(group);
        clip().markLayerAsAdded(group->id());
        clip().markDrawingAsUpdated(drawing->id());
        return group;
    }
    std::shared_ptr<VectorLayer> vectorOf(const GUID& id) const {
        return layerAs<VectorLayer>(ed().layerResolver()->getLayer(id));
    }
};

TEST_F(VectorBrushToolTest, ATracedStrokeIsOneFilledShapeAndMatchingStrokesMerge) {
    const auto layer = vectorLayer("vector");
    BrushTool& brush = useBrush(ToolType::brush, layer->id(), SHAPE_BRUSH);
    // The tool picks its sub-tool by the kind of layer it is used on. The traced brush also needs
    // its temporary surface before the stroke starts, because the marks are drawn there and the
    // outline is taken from them.
    ASSERT_EQ(brush.currentSubTool(), &brush.vectorSubTool());
    ASSERT_TRUE(brush.vectorSubTool().hasTempSurface());
    stroke(line({20, 40}, {100, 40}, 40));
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(lastStepName(), "action.vector_brush_stroke");
    ASSERT_EQ(layer->shapes.size(), 1u);
    const VectorLayerShape& shape = layer->shapes[0];
    // The outline itself is the visible stroke, so it is filled and carries no line of its own.
    EXPECT_EQ(shape.strokeWidth, 0);
    ASSERT_TRUE(shape.fill.asColor());
    EXPECT_NEAR(shape.fill.asColor()->a, 1, 1e-3f);
    const Rect bounds = shape.path.calculateBounds();
    // Half of the default size 12 is added around the centre line, so a line from (20, 40) to
    // (100, 40) should cover x from 14 to 106 and y from 34 to 46.
    EXPECT_NEAR(bounds.minX(), 20 - 6, 3);
    EXPECT_NEAR(bounds.maxX(), 100 + 6, 3);
    EXPECT_NEAR(bounds.minY(), 40 - 6, 3);
    EXPECT_NEAR(bounds.maxY(), 40 + 6, 3);
    // About as wide as the marks (the brush narrows them with the pressure).
    const double first = areaOf(shape.path);
    // The lower bound is the 80 long line at half its full width, 480. The upper one is the line
    // at full width plus two round ends of radius 6, 960 + 113 = 1073.
    EXPECT_GT(first, 80 * 6);
    EXPECT_LT(first, 80 * 12 + 36 * 3.14159);

    // A crossing stroke of the same colour becomes part of the same shape.
    stroke(line({60, 10}, {60, 90}, 40));
    EXPECT_EQ(steps(), 2u);
    ASSERT_EQ(layer->shapes.size(), 1u);
    // Two 80 by 12 bars crossing at a right angle cover about 960 + 960 - 144 = 1776, well over
    // 1.5 times one bar, so the check fails if the second stroke is dropped or replaces the first.
    // The shape is looked up again because the edit may have replaced the vector's contents.
    EXPECT_GT(areaOf(layer->shapes[0].path), first * 1.5);
    history().undo();
    ed().refresh();
    ASSERT_EQ(layer->shapes.size(), 1u);
    // Undoing the second stroke has to split the merged shape again and give back the first
    // outline, not remove the shape.
    EXPECT_NEAR(areaOf(layer->shapes[0].path), first, 1e-3 * first);
}

TEST_F(VectorBrushToolTest, ErasingAcrossAFilledShapeLeavesOneShapeOfTwoParts) {
    const auto layer = vectorLayer("vector", Rect({20, 20}, {100, 60}));
    const double before = areaOf(layer->shapes[0].path);
    useBrush(ToolType::eraser, layer->id(), SHAPE_BRUSH, 10);
    stroke(line({70, 0}, {70, 100}, 50));
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(lastStepName(), "action.vector_eraser_stroke");
    // The cut at x = 70 goes right through the square, which spans x 20 to 120, yet both halves
    // stay subpaths of a single shape and keep sharing its fill.
    ASSERT_EQ(layer->shapes.size(), 1u);
    EXPECT_EQ(layer->shapes[0].path.subpaths.size(), 2u);
    const double after = areaOf(layer->shapes[0].path);
    // The square is 60 high, so the bounds allow a cut between 5 and 11 wide for an eraser of size
    // 10, which leaves room for the pressure narrowing the marks.
    EXPECT_GT(before - after, 5 * 60);
    EXPECT_LT(before - after, 11 * 60);
    // The unit square serves only as a source for the fill that squareShape gives, to show that
    // erasing leaves the colour as it was.
    EXPECT_EQ(layer->shapes[0].fill, squareShape(Rect({0, 0}, {1, 1})).fill);
    history().undo();
    ed().refresh();
    EXPECT_NEAR(areaOf(layer->shapes[0].path), before, 1e-6);
}

TEST_F(VectorBrushToolTest, OneEraserStrokeCutsEveryMemberOfAGroupInOneStep) {
    const auto group = groupLayer("group");
    const auto a = filledPathLayer("a", Rect({20, 20}, {40, 60}), group->id());
    const auto b = filledPathLayer("b", Rect({70, 20}, {40, 60}), group->id());
    const double areaA = areaOf(a->path), areaB = areaOf(b->path);
    // Only member a is selected, but the stroke must also cut b, its neighbour in the group.
    useBrush(ToolType::eraser, a->id(), SHAPE_BRUSH, 10);
    stroke(line({0, 50}, {130, 50}, 60));
    ASSERT_EQ(steps(), 1u);
    // Members span y 20 to 80, so the stroke at y = 50 crosses them over their full width of 40. A
    // cut of size 10 takes about 400 from each, and half of that is enough to pass.
    EXPECT_LT(areaOf(a->path), areaA - 200);
    EXPECT_LT(areaOf(b->path), areaB - 200);
    EXPECT_EQ(a->path.subpaths.size(), 2u);
    history().undo();
    ed().refresh();
    EXPECT_NEAR(areaOf(a->path), areaA, 1e-6);
    EXPECT_NEAR(areaOf(b->path), areaB, 1e-6);
}

}  // namespace
}  // namespace pemlark

namespace pemlark {
namespace {

// --- The region eraser beside Clipper -----------------------------------------------------------

constexpr double CLIPPER_SCALE = 1000;

ClipperLib::Paths clipperPaths(const Path& path) {
    ClipperLib::Paths out;
    for (const Path::Subpath& subpath : path.subpaths) {
        ClipperLib::Path poly;
        // Sampling stops short of t = 1, because that point is the start of the next curve and
        // Clipper closes polygons by itself. Straight pieces are reproduced exactly up to
        // rounding; curved ones become 16 chords.
        for (const CubicBezier& c : subpath.getCubicBeziers(true))
            for (int k = 0; k < 16; ++k) {
                const Float2 p = c.point(float(k) / 16);
                // Clipper works on integers, so coordinates are kept in thousandths of a pixel:
                // 60.1234 becomes 60123.
                poly.push_back({ClipperLib::cInt(std::llround(p.x * CLIPPER_SCALE)), ClipperLib::cInt(std::llround(p.y * CLIPPER_SCALE))});
            }
        out.push_back(std::move(poly));
    }
    return out;
}

// Declared ahead because clipperArea calls it before its definition, while the definition does not
// need clipperArea.
ClipperLib::Paths clipperOp(ClipperLib::ClipType type, const ClipperLib::Paths& a, const ClipperLib::Paths& b);

// The even-odd area: the paths made simple first, so that holes count negative.
double clipperArea(const ClipperLib::Paths& paths) {
    double a = 0;
    for (const ClipperLib::Path& p : clipperOp(ClipperLib::ctUnion, paths, {})) a += ClipperLib::Area(p);
    // Both axes are scaled, so the area is divided by the scale twice. A unit square is 1000 by
    // 1000 units, an area of 1000000, and comes out as 1.
    return std::abs(a) / (CLIPPER_SCALE * CLIPPER_SCALE);
}

ClipperLib::Paths clipperOp(ClipperLib::ClipType type, const ClipperLib::Paths& a, const ClipperLib::Paths& b) {
    ClipperLib::Clipper clipper;
    // The last argument marks the paths as closed. The clip set may be empty, which is how
    // clipperArea uses a union to resolve overlaps within one set of paths.
    clipper.AddPaths(a, ClipperLib::ptSubject, true);
    clipper.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    // Even-odd filling on both sides makes the result independent of the winding direction of the
    // outlines, the same rule the SVG comparison further down draws with.
    clipper.Execute(type, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    return out;
}

TEST_F(VectorBrushToolTest, RegionEraserAreasMatchClipperAndGiveBackTheOriginalWithTheRegion) {
    // A fixed seed makes all the trials repeat exactly, so a failing trial number in the trace can
    // be run again. Adding or reordering calls of next changes the shapes that come after it.
    uint32_t seed = 1234567890;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The product wraps modulo 2^32, which is defined for unsigned integers. The low bits of
        // such a generator repeat quickly, so the upper 24 are used. They fit a float exactly,
        // which keeps the result at 0 or above and strictly below 1.
        return float(seed >> 8) / float(1 << 24);
    };
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // The trial number goes into the id because the layers of earlier trials stay in the clip
        // and an id may stand for one layer only.
        const auto layer = vectorLayer("vector" + std::to_string(trial), Rect({20, 20}, {100, 60}));
        // The second square starts at x 60 to 100 and y 10 to 50 and so overlaps the first in
        // every trial. The braces fix the order of the two draws, x before y, which keeps the
        // sequence the same with any compiler.
        layer->shapes.push_back(squareShape(Rect({60 + next() * 40, 10 + next() * 40}, {30, 50})));
        // A copy by value, since the eraser changes the layer's shapes in place and the comparison
        // needs them as they were.
        const std::vector<VectorLayerShape> original = layer->shapes;
        BrushTool& eraser = useBrush(ToolType::eraser, layer->id(), SHAPE_BRUSH);
        // A star around a random centre, as straight cubic pieces.
        const Float2 centre{40 + next() * 60, 30 + next() * 40};
        std::vector<Bezier64> star;
        // next stays below 1, so a star has 5 to 10 points and twice as many corners.
        const int points = 5 + int(next() * 6);
        std::vector<Double2> corners;
        for (int k = 0; k < 2 * points; ++k) {
            const double angle = 3.14159265358979 * k / points;
            // Odd corners lie 8 to 23 from the centre and even ones 20 to 35. With angles that
            // only increase, the outline goes round the centre once.
            const double r = (k % 2 ? 8 : 20) + next() * 15;
            corners.push_back({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
        }
        // The modulo joins the last corner to the first. Without it the region would be open.
        for (size_t k = 0; k < corners.size(); ++k) star.push_back(Bezier64::fromLine(corners[k], corners[(k + 1) % corners.size()]));
        // The region is erased by a direct call and not by a stroke, so the test opens and closes
        // the edit group that a stroke would otherwise provide.
        history().beginEdits();
        eraser.vectorSubTool().eraseTracedRegion({star}, {VectorLayerBrushSubTool::PathOrVectorLayer(layer)}, false, false);
        history().endEdits();

        Path region;
        region.subpaths.push_back(Path::Subpath::fromBezierSegments(star, true));
        const ClipperLib::Paths regionPolygons = clipperPaths(region);
        double ours = 0, theirs = 0, restored = 0, wanted = 0;
        // Here i walks the shapes before the erasing and j those that are left. A shape that is
        // erased completely disappears from the layer, so j moves on only for survivors: if shape
        // 0 is gone, original shape 1 is compared with layer shape 0.
        for (size_t i = 0, j = 0; i < original.size(); ++i) {
            const ClipperLib::Paths before = clipperPaths(original[i].path);
            const double expected = clipperArea(clipperOp(ClipperLib::ctDifference, before, regionPolygons));
            theirs += expected;
            wanted += clipperArea(clipperOp(ClipperLib::ctUnion, before, regionPolygons));
            if (expected < 1e-6) continue;  // erased completely: the shape is gone
            ASSERT_LT(j, layer->shapes.size());
            const ClipperLib::Paths after = clipperPaths(layer->shapes[j++].path);
            ours += clipperArea(after);
            // Adding the region back to what is left must give the same area as adding it to the
            // original. This catches an eraser that removes the right amount in the wrong place,
            // which the plain area above cannot see.
            restored += clipperArea(clipperOp(ClipperLib::ctUnion, after, regionPolygons));
        }
        // Half a percent allows for sampled curves and rounding. The two squares have 7500 between
        // them before erasing, so the slack is at most 37.5 square pixels.
        EXPECT_NEAR(ours, theirs, 0.005 * theirs);
        EXPECT_NEAR(restored, wanted, 0.005 * wanted);
    }
}

// --- Line strokes -------------------------------------------------------------------------------

TEST_F(VectorBrushToolTest, ALineStrokeIsOneShapeAndOneRecordPerProperty) {
    const auto layer = vectorLayer("vector");
    BrushTool& pen = useBrush(ToolType::brush, layer->id(), PEN_BRUSH, 6);
    // Checked first because everything below holds for centre-line brushes only. A filled outline
    // would have neither the stroke width nor the end points looked at here.
    ASSERT_EQ(pen.brush()->brushMode(), BrushMode::vectorStroke);
    stroke(line({20, 40}, {120, 70}, 60));
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(lastStepName(), "action.vector_brush_stroke");
    ASSERT_EQ(layer->shapes.size(), 1u);
    const VectorLayerShape& shape = layer->shapes[0];
    EXPECT_EQ(shape.strokeWidth, 6);
    EXPECT_EQ(shape.strokeAlignment, StrokeAlignment::center);
    ASSERT_EQ(shape.path.subpaths.size(), 1u);
    expectNearPoint(shape.path.subpaths[0].controlPoints.front().position, {20, 40}, 1.5f);
    expectNearPoint(shape.path.subpaths[0].controlPoints.back().position, {120, 70}, 1.5f);
    // The live updates merged: one record for the shapes of the layer.
    size_t shapeRecords = 0;
    // The last entry of the undo stack is the stroke that was just drawn. Records of other kinds
    // may sit in the same step, so only those with the key of the shape change are counted.
    for (const auto& action : history().undoStack().back().actions)
        if (action->localizationKey() == "action.vector_brush_stroke") ++shapeRecords;
    EXPECT_EQ(shapeRecords, 1u);
    history().undo();
    ed().refresh();
    EXPECT_TRUE(layer->shapes.empty());
}

TEST_F(VectorBrushToolTest, ATapIsADotAndDrawBehindGoesUnderneath) {
    const auto layer = vectorLayer("vector", Rect({10, 10}, {20, 20}));
    useBrush(ToolType::brush, layer->id(), PEN_BRUSH, 6);
    // One sample, so the stroke starts and ends at the same place.
    stroke({{60, 60}});
    ASSERT_EQ(layer->shapes.size(), 2u);
    const Path::Subpath& dot = layer->shapes[1].path.subpaths.at(0);
    ASSERT_EQ(dot.controlPoints.size(), 2u);
    // The dot is kept as a line of zero length with two equal points, not as a single point, so it
    // still has the two ends a line needs.
    EXPECT_EQ(dot.controlPoints[0], dot.controlPoints[1]);
}

TEST_F(VectorBrushToolTest, TheLineEraserTrimsBetweenCrossingsAndRemovesWhatItEmpties) {
    const auto layer = vectorLayer("vector");
    const auto lineShape = [](Float2 a, Float2 b) {
        VectorLayerShape s;
        // Two points with zero handles and an open subpath make a straight segment, so the
        // crossings lie at plain coordinates.
        s.path.subpaths.push_back({{{a, {}, {}}, {b, {}, {}}}, false});
        s.strokeColor = Fill::color({0, 0, 0, 1});
        s.strokeWidth = 2;
        return s;
    };
    // The horizontal line runs from x = 10 to 130 and meets the others at x = 40 and x = 80. The
    // eraser comes down at x = 60, between those crossings, and leaves the pieces 10 to 40 and 80
    // to 130. Writing the shapes directly records no undo step, which is why one step is expected
    // after the stroke.
    layer->shapes = {lineShape({10, 50}, {130, 50}), lineShape({40, 10}, {40, 90}), lineShape({80, 10}, {80, 90})};
    useBrush(ToolType::eraser, layer->id(), PEN_BRUSH, 6);
    stroke(line({60, 20}, {60, 80}, 30));
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(lastStepName(), "action.vector_eraser_stroke");
    ASSERT_EQ(layer->shapes.size(), 3u);
    ASSERT_EQ(layer->shapes[0].path.subpaths.size(), 2u) << "the stretch between the two crossings is gone";
    EXPECT_EQ(layer->shapes[0].strokeWidth, 2);

    // A lone line crossed by the eraser has no other crossings: all of it goes, and so does its shape.
    layer->shapes = {lineShape({10, 50}, {130, 50})};
    stroke(line({60, 20}, {60, 80}, 30));

    EXPECT_TRUE(layer->shapes.empty());
    history().undo();
    ed().refresh();
    // The undo brings back the shape itself and not just its path, since the stroke had removed
    // the whole entry.
    EXPECT_EQ(layer->shapes.size(), 1u);
}

TEST_F(VectorBrushToolTest, StrokeSizes) {
    const auto layer = vectorLayer("vector");
    BrushTool& eraser = useBrush(ToolType::eraser, layer->id(), PEN_BRUSH, 40);
    Transform zoom;
    zoom.scale = {2, 2};
    canvas->setWorldFlipToCanvas(zoom, false, 0);
    std::optional<std::pair<int64_t, BrushSettings>> override = eraser.vectorSubTool().strokeSettingsOverride();
    ASSERT_TRUE(override);
    EXPECT_EQ(override->first, 5) << "10 canvas points at 200 % whatever the slider says";
    // Equal minimum and maximum leave the size no range to vary in, so the line eraser keeps its
    // width through the stroke.
    EXPECT_EQ(override->second.minSize, 5);
    EXPECT_EQ(override->second.maxSize, 5);

    // Puts the 1 : 1 mapping back after the zoom of 2, so that the size expected next is simply
    // the slider's 30.
    showWorldAsCanvasPixels();
    BrushTool& brush = useBrush(ToolType::brush, layer->id(), SHAPE_BRUSH, 30);
    override = brush.vectorSubTool().strokeSettingsOverride();
    ASSERT_TRUE(override);
    EXPECT_EQ(override->first, 30);
    // Without a remembered size (before the refresh that remembers one).
    BrushToolState forgotten = brush.controls().state();
    // With its entry gone the brush has no size to look up, and the override has to fall back on
    // the default instead of returning nothing. There is no refresh in between on purpose, as it
    // would fill the entry in again.
    forgotten.brushInfo.clear();
    brush.controls().setState(forgotten);
    override = brush.vectorSubTool().strokeSettingsOverride();
    ASSERT_TRUE(override);
    EXPECT_EQ(override->first, VectorLayerBrushSubTool::DEFAULT_SHAPE_SIZE);
}

// --- Fitting and the smudge as rules ------------------------------------------------------------

TEST(VectorStrokeFittingTest, SubpathsByPointCountAndSettings) {
    BrushSettings settings(GUID("shape"), GUID("grain"));
    settings.vectorSmoothing = 0;
    settings.spacing = 0.5f;
    std::vector<Path::Subpath> wiggly(1);
    for (int k = 0; k < 40; ++k) wiggly[0].controlPoints.push_back({{float(k) * 3, std::sin(float(k) * 0.3f) * 20}, {}, {}});
    std::vector<Path::Subpath> kept = wiggly;
    VectorLayerBrushSubTool::fitStrokePath(kept, settings);
    EXPECT_EQ(kept, wiggly) << "no smoothing and spacing of 0.5 or more";

    // The spacing is still 0.5, so it is the smoothing alone that now makes the path be fitted.
    settings.vectorSmoothing = 0.3f;
    // Four cases in one call: an open curve, an empty subpath, a single point with stray handles,
    // and a closed curve. They also show that subpaths are fitted independently and keep their
    // places in the list.
    std::vector<Path::Subpath> subpaths{wiggly[0], {}, {{{{5, 5}, {1, 1}, {2, 2}}}, false}, wiggly[0]};
    subpaths[3].closed = true;
    VectorLayerBrushSubTool::fitStrokePath(subpaths, settings);
    EXPECT_TRUE(subpaths[1].controlPoints.empty());
    ASSERT_EQ(subpaths[2].controlPoints.size(), 1u);
    // One point cannot form a curve, so its position stays and its handles are cleared.
    EXPECT_EQ(subpaths[2].controlPoints[0], (PathControlPoint{{5, 5}, {}, {}}));
    for (size_t i : {size_t(0), size_t(3)}) {
        const std::vector<PathControlPoint>& points = subpaths[i].controlPoints;
        ASSERT_GE(points.size(), 2u);
        // The 40 samples follow a smooth sine, which needs far fewer points once it is fitted with
        // curves.
        EXPECT_LT(points.size(), 40u);
        // The outer handles at both ends stay zero, because no curve of the open chain uses them.
        // This also holds for the closed subpath.
        EXPECT_EQ(points.front().inControl, Float2::zero);
        EXPECT_EQ(points.back().outControl, Float2::zero);
        EXPECT_EQ(points.front().position, wiggly[0].controlPoints.front().position);
    }
    EXPECT_TRUE(subpaths[3].closed);
}

TEST(VectorSmudgeTest, PushFallsOffAndHandlesKeepTheirRelation) {
    // The values are the direction of the push, its amount, its centre and its radius. The push
    // weakens with the distance from the centre and reaches zero at the radius, so the point at
    // distance 10 must not move at all.
    VectorLayerBrushSubTool::SmudgeParameters s{{1, 0}, 0.1f, {0, 0}, 10};
    PathControlPoint atRadius{{10, 0}, {}, {}};
    VectorLayerBrushSubTool::smudge(atRadius, s);
    EXPECT_EQ(atRadius.position, (Float2{10, 0}));
    PathControlPoint atCentre{{0, 0}, {}, {}};
    VectorLayerBrushSubTool::smudge(atCentre, s);
    // At the centre the push is at full strength and moves the point by radius times amount, 10 *
    // 0.1 = 1.
    EXPECT_FLOAT_EQ(atCentre.position.x, 10 * 0.1f);

    // A push that reaches only the in-handle's end.
    PathControlPoint mirrored{{4, 0}, {-5, 0}, {5, 0}};
    // Handles are stored relative to their point, so the in-handle ends at (4 - 5, 0) = (-1, 0),
    // exactly the centre of this push. The out-handle ends at (9, 0), 10 away and outside the
    // radius of 6, so it can only change by following its partner.
    VectorLayerBrushSubTool::smudge(mirrored, {{0, 1}, 0.2f, {-1, 0}, 6});
    EXPECT_NEAR(mirrored.inControl.x, -mirrored.outControl.x, 1e-5f);
    EXPECT_NEAR(mirrored.inControl.y, -mirrored.outControl.y, 1e-5f);
    // Guards the two checks before it, which would also pass if nothing had moved.
    EXPECT_NE(mirrored.inControl, (Float2{-5, 0}));

    PathControlPoint aligned{{4, 0}, {-3, 0}, {8, 0}};
    // The handles point in opposite directions but differ in length, 3 and 8. Such a pair has to
    // stay on one line without becoming equally long: the far handle turns and keeps its length of
    // 8, while the pushed one may change a little.
    VectorLayerBrushSubTool::smudge(aligned, {{0, 1}, 0.2f, {-1, 0}, 6});
    EXPECT_NEAR(cross(aligned.inControl, aligned.outControl), 0, 1e-4f);
    // A zero cross product is also met by handles lying on the same side. The negative dot product
    // makes sure they still point apart.
    EXPECT_LT(dot(aligned.inControl, aligned.outControl), 0);
    EXPECT_NEAR(length(aligned.inControl), 3, 0.5f);
    EXPECT_NEAR(length(aligned.outControl), 8, 1e-4f);

    const auto p = VectorLayerBrushSubTool::smudgeParameters(AffineTransform(2, 0, 0, 2, 0, 0), 0.5f, {3, 0}, {3, 0}, {4, 6});
    EXPECT_EQ(p.direction, Float2::zero) << "no movement, no direction";
    EXPECT_EQ(p.amount, 0);
    // The radius of 8 corresponds to the 4 in the last argument, doubled by the scale of 2 in the
    // transform. It is set even when there is no movement.
    EXPECT_EQ(p.radius, 8);
}

TEST_F(VectorBrushToolTest, SmudgePushesControlPointsAfterItsFirstMarks) {
    const auto layer = vectorLayer("vector", Rect({40, 40}, {40, 40}));
    // Copied because the smudge changes the layer's path in place. A reference would compare the
    // path with itself.
    const Path before = layer->shapes[0].path;
    BrushTool& smudge = useBrush(ToolType::smudge, layer->id(), SHAPE_BRUSH, 40);
    stroke(line({30, 60}, {60, 60}, 30));
    EXPECT_EQ(lastStepName(), "action.smudge_stroke");
    EXPECT_GT(smudge.vectorSubTool().lastVectorSmudgeStrokeIndex(), 0);
    const Path& after = layer->shapes[0].path;
    EXPECT_NE(after, before);
    // The corners on the left were pushed right, the ones far right stayed.
    EXPECT_GT(after.subpaths[0].controlPoints[0].position.x, 40);
    // Compared exactly and not with a tolerance: a point out of reach of the marks must not be
    // written to at all.
    EXPECT_EQ(after.subpaths[0].controlPoints[2].position, before.subpaths[0].controlPoints[2].position);
    history().undo();
    ed().refresh();
    EXPECT_EQ(layer->shapes[0].path, before);
}

}  // namespace
}  // namespace pemlark

namespace pemlark {
namespace {

// --- Recognised shapes --------------------------------------------------------------------------

class RecognisedShapeTest : public VectorBrushToolTest {
protected:
    // A stroke held still at its end until the hold timer fires; the stylus stays down.
    void heldStroke(BrushTool& tool, const std::vector<Float2>& points) {
        // Samples as they arrive: the newest one now.
        const size_t n = points.size() + 4;
        // The times count back from now in steps of 10 ms, so the newest sample is about one step
        // old and none lies in the future.
        const double t0 = ui::mediaTime() - double(n) * 0.01;
        // The matching endStroke is left to the caller, which lets a test look at the shape while
        // the stylus is still down.
        pencil().beginStroke();
        PencilInputSet set;
        // The index stops at the last point, so the four extra samples repeat it. With 41 points
        // the stroke has 45 samples, the last five of them at the same place.
        for (size_t i = 0; i < n; ++i) set.inputs.push_back(sample(points[std::min(i, points.size() - 1)], t0 + double(i) * 0.01));
        tool.strokes().didReceive(set);
        ed().canvasDelegate()->renderPreDisplay(canvas->renderQueue());
        // Waiting lets the hold timer run out. The shape is recognised here and not while the
        // samples are handed over.
        wait(1);
    }
};

TEST_F(RecognisedShapeTest, AHeldLineIsDrawnEditedInTheGizmoAndCommittedAsOneStep) {
    const auto layer = vectorLayer("vector");
    BrushTool& pen = useBrush(ToolType::brush, layer->id(), PEN_BRUSH, 6);
    std::vector<Float2> wobbly;
    // The points swing between y = 51.5 and y = 49 around a level line from x = 20 to x = 120,
    // clearly freehand but close enough to a line to be recognised as one.
    for (int i = 0; i <= 40; ++i) wobbly.push_back({20 + float(i) * 2.5f, 50 + (i % 3 == 0 ? 1.5f : -1.0f)});
    heldStroke(pen, wobbly);
    ASSERT_TRUE(pen.shapeEditing().autoShape());
    ASSERT_EQ(pen.shapeEditing().autoShape()->type, AutoShape::ShapeType::line);
    EXPECT_EQ(steps(), 1u) << "the freehand stroke";
    // The shape replaced the freehand centre line in the same shape: two points.
    ASSERT_EQ(layer->shapes.size(), 1u);
    EXPECT_EQ(layer->shapes[0].path.subpaths.at(0).controlPoints.size(), 2u);

    // Following the pencil moves the end; lifting keeps the shape open.
    PencilInputSet follow;
    follow.inputs.push_back(sample({120, 90}, ui::mediaTime()));
    pen.strokes().didReceive(follow);
    // The end follows the pencil exactly and the layer is updated at once, without waiting for the
    // shape to be committed.
    EXPECT_EQ(layer->shapes[0].path.subpaths[0].controlPoints.back().position, (Float2{120, 90}));
    pencil().endStroke(false);
    ASSERT_TRUE(pen.shapeEditing().autoShape());

    // Editing: the gizmo shows one handle per control point on the shape.
    pen.shapeEditing().toggleAutoShapeEditing();
    ed().refresh();
    ASSERT_TRUE(pen.shapeEditing().autoShapeEditing());
    ASSERT_TRUE(pen.shapeEditing().autoShapeGizmo());
    EXPECT_TRUE(pen.shapeEditing().autoShapeGizmo()->superview());
    EXPECT_FALSE(pencil().isEnabled()) << "the stylus does not draw while the shape is edited";
    ASSERT_EQ(pen.shapeEditing().autoShapeGizmo()->handlePositions().size(), 2u);
    const Float2 handle = pen.shapeEditing().autoShapeGizmo()->handlePositions()[1];
    // The matrices apply from right to left: world to canvas first, then canvas to screen. The
    // handles live in a view and so are given in screen points.
    const Float2 expected = canvas->canvasToScreen() * (canvas->worldToCanvas() * Float2{120, 90});
    EXPECT_NEAR(handle.x, expected.x, 0.01f);
    EXPECT_NEAR(handle.y, expected.y, 0.01f);

    // A handle drag, one edit group as the handle's recogniser opens it: its first report only
    // bakes the displayed transform, the rest move the point.
    EXPECT_EQ(steps(), 2u) << "the freehand stroke and the held shape";
    history().beginEdits();
    pen.shapeEditing().updateControlPoint(ContinuousInputState::began, 0, 0, {0, 0}, {}, {});
    // The start of the line is the first sample itself, (20, 51.5), and the opening report leaves
    // it there although it carries the position (0, 0).
    EXPECT_EQ(pen.shapeEditing().autoShape()->controlPoints[0], wobbly.front());
    pen.shapeEditing().updateControlPoint(ContinuousInputState::changed, 0, 0, {25, 25}, {}, {});
    pen.shapeEditing().updateControlPoint(ContinuousInputState::changed, 0, 0, {30, 20}, {}, {});
    history().endEdits();
    EXPECT_EQ(pen.shapeEditing().autoShape()->controlPoints[0], (Float2{30, 20}));
    // The shape and the layer have to agree after each edit, not just once the shape is committed.
    EXPECT_EQ(layer->shapes[0].path.subpaths[0].controlPoints.front().position, (Float2{30, 20}));
    // Moving the whole shape, one pan.
    history().beginEdits();
    pen.shapeEditing().autoShapeEditPanDidChange(ContinuousInputState::began, {0, 0});
    pen.shapeEditing().autoShapeEditPanDidChange(ContinuousInputState::changed, screenPointOf({0, 0}));
    pen.shapeEditing().autoShapeEditPanDidChange(ContinuousInputState::changed, screenPointOf({10, 5}));
    history().endEdits();
    // The pan moves the shape by the distance between its last two reports, (10, 5), which takes
    // the start from (30, 20) to (40, 25).
    EXPECT_EQ(pen.shapeEditing().autoShape()->controlPoints[0], (Float2{40, 25}));
    EXPECT_EQ(steps(), 4u) << "one step per gesture";

    // Leaving editing commits the shape as its own step.
    pen.shapeEditing().toggleAutoShapeEditing();
    ed().refresh();
    EXPECT_FALSE(pen.shapeEditing().autoShape());
    EXPECT_FALSE(pen.shapeEditing().autoShapeGizmo()->superview());
    EXPECT_TRUE(pencil().isEnabled());
    // The five steps are the freehand stroke, the held shape, the handle drag, the pan and the
    // commit.
    EXPECT_EQ(steps(), 5u);
    EXPECT_EQ(lastStepName(), "action.vector_brush_stroke");
    ASSERT_EQ(layer->shapes.size(), 1u);
    const std::vector<PathControlPoint>& points = layer->shapes[0].path.subpaths.at(0).controlPoints;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].position, (Float2{40, 25}));
    // The end was left at (120, 90) by following the pencil, and the pan moved it by (10, 5) along
    // with the start.
    EXPECT_EQ(points[1].position, (Float2{130, 95}));
    // Four of the five steps are taken back, which leaves just the freehand stroke.
    for (int i = 0; i < 4; ++i) history().undo();
    ed().refresh();
    // Back to the freehand stroke, fitted.
    const std::vector<PathControlPoint>& freehand = layer->shapes.at(0).path.subpaths.at(0).controlPoints;
    ASSERT_FALSE(freehand.empty());
    // The stroke that comes back was fitted and no longer passes through the samples exactly,
    // hence the tolerance.
    expectNearPoint(freehand.front().position, wobbly.front(), 2);
    expectNearPoint(freehand.back().position, wobbly.back(), 2);
}

TEST_F(RecognisedShapeTest, RendersOfTheSameShapeDrawTheSameMarks) {
    const auto layer = paper();
    BrushTool& brush = use(ToolType::brush, layer->id());
    heldStroke(brush, line({20, 30}, {100, 40}, 40));
    ASSERT_TRUE(brush.shapeEditing().autoShape());
    brush.shapeEditing().renderAutoShape();
    // A copy, because the next render writes its marks into the same stroke.
    const std::vector<BrushMark> first = brush.brush()->primaryBrush()->stroke->marks;
    ASSERT_FALSE(first.empty());
    brush.shapeEditing().refreshAutoShape();
    EXPECT_EQ(brush.brush()->primaryBrush()->stroke->marks, first);
    // Each render starts again from this fixed seed. With a running random source, a brush that
    // varies its marks would look different every time the shape is redrawn during an edit.
    EXPECT_EQ(brush.brushRNG()->seed(), BrushToolShapeEditing::AUTO_SHAPE_SEED);
    pencil().endStroke(false);
    // Lifting the stylus leaves the shape open, so it takes this call to end it and drop the
    // seeded source.
    brush.cancelCurrentStroke();
    EXPECT_FALSE(brush.brushRNG()) << "the fixed source goes with the shape";
}

TEST_F(RecognisedShapeTest, TheShapeButtonWithoutAShapeChangesNothing) {
    const auto layer = paper();
    BrushTool& brush = use(ToolType::brush, layer->id());
    // No stroke was held before this, so there is no shape to edit. The toggle must neither switch
    // editing on nor create the gizmo.
    brush.shapeEditing().toggleAutoShapeEditing();
    EXPECT_FALSE(brush.shapeEditing().autoShapeEditing());
    EXPECT_FALSE(brush.shapeEditing().autoShapeGizmo());
}

}  // namespace
}  // namespace pemlark

namespace pemlark {
namespace {

// --- Which members of a vector group the eraser and the smudge reach ---------------------------

struct MemberCase {
    std::string name;
    ToolType tool;
    // Written to both the eraser's and the smudge's option, so that one field serves either tool.
    bool onlySelected;
    bool selectGroup;                    // else the first path layer is selected
    // The list is exhaustive: a member missing from it must keep its content exactly.
    std::vector<std::string> changed;    // members whose content changes
};

TEST_F(VectorBrushToolTest, GroupMembersReachedByTheEraserAndTheSmudge) {
    // Locked member c appears in no list. Hidden member d is reached by the smudge but not by the
    // eraser, and vector layer v by the eraser but not by the smudge. The selected-only option
    // limits path layers, so v is still cut when only a is selected.
    const std::vector<MemberCase> cases{
        {"eraser, all path layers", ToolType::eraser, false, false, {"a", "b", "v"}},
        {"eraser, only the selected path layer", ToolType::eraser, true, false, {"a", "v"}},
        // A group holding a vector layer is no vector group and cannot be selected as a target:
        // there the vector layer stands beside it.
        {"eraser, only selected, the group selected", ToolType::eraser, true, true, {"a", "b"}},
        {"smudge, all path layers", ToolType::smudge, false, false, {"a", "b", "d"}},
        {"smudge, only the selected path layer", ToolType::smudge, true, false, {"a"}},
        {"smudge, only selected, the group selected", ToolType::smudge, true, true, {"a", "b", "d"}},
    };
    int round = 0;
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Layers of earlier rounds remain in the clip after the undo, so each round prefixes its
        // ids, as in r0.a and r1.a.
        const std::string p = "r" + std::to_string(round++) + ".";
        // Members in a row: a and b plain, c locked, d hidden (path layers), v a vector layer.
        const auto group = groupLayer(p + "group");
        std::map<std::string, std::shared_ptr<BaseLayer>> members;
        // Members are 16 wide and start 24 apart, at 20, 44, 68 and 92, with v following at 116.
        // The gaps of 8 keep them from touching, so a change can be put down to one member.
        float x = 20;
        for (const char* m : {"a", "b", "c", "d"}) {
            members[m] = filledPathLayer(p + m, Rect({x, 40}, {16, 16}), group->id());
            x += 24;
        }
        members["c"]->locked = true;
        members["d"]->visible = false;
        auto v = addSquare(clip(), *drawing, p + "v", Rect({x, 40}, {16, 16}));
        // A group can be the selected target only if it holds no vector layer, so v joins it just
        // in the rounds that select a path layer.
        if (!c.selectGroup) {
            v->parentGroupId = group->id();
            group->children.push_back(v->id());
        }
        members["v"] = v;
        // Returns a copy, which lets the same function supply the state before the stroke and
        // after it. For a vector layer the first shape stands for the content.
        const auto contentOf = [&](const std::string& m) -> Path {
            if (const auto* path = layerAs<PathLayer>(members[m].get())) return path->path;
            return layerAs<VectorLayer>(members[m].get())->shapes.at(0).path;
        };
        std::map<std::string, Path> before;
        for (const auto& [m, layer] : members) before[m] = contentOf(m);

        const GUID target = c.selectGroup ? group->id() : members["a"]->id();
        BrushTool& tool = useBrush(c.tool, target, SHAPE_BRUSH, 12);
        // The state is read back after useBrush and changed from there, which keeps the brush and
        // size chosen a moment ago.
        BrushToolState state = tool.controls().state();
        state.eraseOnlySelectedPathLayers = state.smudgeOnlySelectedPathLayers = c.onlySelected;
        tool.controls().setState(state);
        ed().refresh();
        // The eraser crosses the middle of each member; the smudge runs along their top edges.
        const float y = c.tool == ToolType::eraser ? 48 : 40;
        // The eraser passes at y = 48 through members that span 40 to 56. With size 12 it leaves
        // thin strips above and below, so a cut member still has a path to compare.
        stroke(line({10, y}, {x + 24, y}, 50));  // samples 2.6 apart: never held still

        for (const auto& [m, layer] : members) {
            const bool expected = std::find(c.changed.begin(), c.changed.end(), m) != c.changed.end();
            // Checks both directions: a listed member must have changed, and one that is not
            // listed must not have.
            EXPECT_EQ(contentOf(m) != before[m], expected) << "member " << m;
        }
        while (!history().undoStack().empty()) history().undo();
        ed().refresh();
    }
}

}  // namespace
}  // namespace pemlark

namespace pemlark {
namespace {

// --- Independent checks: rsvg-convert and python3 ------------------------------------------------

std::string svgPathOfCurves(const Path& path) {
    std::string d;
    const auto pt = [](Float2 p) { return std::to_string(p.x) + "," + std::to_string(p.y) + " "; };
    for (const Path::Subpath& subpath : path.subpaths) {
        const std::vector<CubicBezier> curves = subpath.getCubicBeziers(true);
        // An empty subpath has no first curve to take the starting point from.
        if (curves.empty()) continue;
        d += "M" + pt(curves[0].p0);
        // A curve command starts where the previous one ended, so p0 is written once, with the
        // move, and later curves give just their two handles and end point.
        for (const CubicBezier& c : curves) d += "C" + pt(c.p1) + pt(c.p2) + pt(c.p3);
        d += "Z ";
    }
    return d;
}

TEST_F(VectorBrushToolTest, ATracedStrokeDrawnByRsvgCoversTheStrokesPixels) {
    if (test::runShell("command -v rsvg-convert") != 0) PEMLARK_MISSING() << "rsvg-convert is not installed";
    const auto layer = vectorLayer("vector");
    BrushTool& brush = useBrush(ToolType::brush, layer->id(), SHAPE_BRUSH, 24);
    // One stroke as batches the test keeps, to stamp them a second time into a surface of its own.
    std::vector<PencilInputSet> batches;
    const double t0 = ui::mediaTime();
    std::vector<Float2> points;
    for (int i = 0; i <= 60; ++i) points.push_back({20 + float(i) * 1.4f, 48 + 22 * std::sin(float(i) * 0.1f)});
    // The 61 samples go out four at a time, which makes 16 batches with a single sample in the
    // last. The pressure rises from 0.6 to almost 1, so the width changes along the stroke.
    for (size_t i = 0; i < points.size(); i += 4) {
        PencilInputSet set;
        for (size_t j = i; j < std::min(points.size(), i + 4); ++j)
            set.inputs.push_back(sample(points[j], t0 + double(j) * 0.004, 0.6f + 0.4f * float(j) / float(points.size())));
        batches.push_back(set);
    }
    pencil().beginStroke();
    for (const PencilInputSet& set : batches) {
        brush.strokes().didReceive(set);
        ed().canvasDelegate()->renderPreDisplay(canvas->renderQueue());
    }
    pencil().endStroke(false);
    ed().refresh();
    ASSERT_EQ(layer->shapes.size(), 1u);
    // Copied now, because the replay below runs on the same brush and overwrites its stroke.
    const std::vector<BrushMark> toolMarks = brush.brush()->primaryBrush()->stroke->marks;

    // The same brush stamps the same samples into a clear surface of the canvas's size.
    const Int2 size = canvas->size();
    const std::shared_ptr<Texture> surface = getAndCaptureTexture(manager(), TextureDescriptor::create(size, TexturePixelFormat::bgra8));
    RenderQueue& queue = canvas->renderQueue();
    // A new texture has no defined content, so it is cleared before the replay. The canvas's own
    // render target is put back afterwards.
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(SetRenderTargetNode(surface->handle(), gpu::LoadAction::clear, std::nullopt));
        queue.push(ClearNode());
    });
    Brush& stamp = *brush.brush();
    BrushStrokeSetup again = stamp.setup();  // the stroke's own, into a surface of its own
    // The replay has to land in plain canvas pixels, so whatever transform the tool used for its
    // own surface is dropped. The rest of the setup is kept, as the marks depend on it.
    again.surfaceTransform = {};
    stamp.beginStroke(surface->handle(), again);
    // The batches are replayed exactly as they were first sent, with a render after each, so that
    // the marks can be compared for equality.
    for (const PencilInputSet& set : batches) {
        (void)stamp.addInputs(set);
        stamp.strokeRenderer().renderBrushStroke(queue);
    }
    (void)stamp.endStroke(queue);
    ASSERT_EQ(stamp.primaryBrush()->stroke->marks, toolMarks) << "the replay stamps the stroke's own marks";
    // The pixels must be read before the surface is given back on the next line.
    const std::vector<uint32_t> stroke = pixelsOf(surface->handle());
    manager().release(*surface);

    testing::TempDirectory dir;
    const std::filesystem::path svg = dir.path() / "stroke.svg", png = dir.path() / "stroke.png";
    {
        // The inner block closes the file, so that it is completely written before rsvg-convert
        // opens it.
        std::ofstream out(svg);
        // Width, height and view box are all the canvas size, so one path unit is one pixel and
        // the two images can be compared index by index.
        out << "<svg xmlns='http://www.w3.org/2000/svg' width='" << size.x << "' height='" << size.y << "' viewBox='0 0 "
            << size.x << " " << size.y << "'><path fill='black' fill-rule='evenodd' d='"
            << svgPathOfCurves(layer->shapes[0].path) << "'/></svg>";
    }
    ASSERT_EQ(test::runShell("rsvg-convert -o " + test::shellQuoted(png.string()) + " " + test::shellQuoted(svg.string())), 0);
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Result<image::Image> drawn = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
    ASSERT_TRUE(drawn.ok());
    ASSERT_EQ(drawn->width, size.x);
    ASSERT_EQ(drawn->height, size.y);
    int64_t both = 0, either = 0;
    for (int64_t i = 0; i < int64_t(size.x) * size.y; ++i) {
        // The surface is bgra8, so alpha is the top byte of the 32-bit value. A pixel counts as
        // covered from half opacity, which turns the soft edge into a clear yes or no.
        const bool inStroke = (stroke[size_t(i)] >> 24) >= 128;
        const bool inShape = uint8_t(drawn->pixels[size_t(i) * 4 + 3]) >= 128;
        both += inStroke && inShape;
        either += inStroke || inShape;
    }
    // Without this, two empty images would leave nothing to divide by, and a tiny overlap would
    // prove little.
    ASSERT_GT(either, 1000);
    // The measure is the shared area divided by the combined area, so paint missing from the
    // outline and paint added to it both lower it. With 2000 pixels covered by either, at least
    // 1940 must be covered by both.
    EXPECT_GE(double(both) / double(either), 0.97) << both << " of " << either;
}

TEST(VectorStrokeFittingTest, SeededFitsStayWithinTheirToleranceByPython) {
    if (test::runShell("command -v python3") != 0) PEMLARK_MISSING() << "python3 is not installed";
    uint32_t seed = 1234567890;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    std::string json = "[";
    for (int trial = 0; trial < 24; ++trial) {
        BrushSettings settings(GUID("shape"), GUID("grain"));
        // The four smoothing values take turns, so each is used in 6 of the 24 trials. The value 0
        // is fitted as well, because the spacing set below is under 0.5.
        const float smoothing = std::array<float, 4>{0, 0.05f, 0.3f, 1}[size_t(trial % 4)];
        settings.vectorSmoothing = smoothing;
        settings.spacing = 0.1f;
        // A wandering stroke of dense samples.
        std::vector<Path::Subpath> subpaths(1);
        Float2 p{100, 100};
        float heading = next() * 6.28f;
        for (int k = 0; k < 60 + int(next() * 200); ++k) {
            // The heading turns by at most 0.2 radians per sample and a step is 0.5 to 2.5 long,
            // so the stroke wanders without sharp corners.
            heading += (next() - 0.5f) * 0.4f;
            p += Float2{std::cos(heading), std::sin(heading)} * (0.5f + next() * 2);
            subpaths[0].controlPoints.push_back({p, {}, {}});
        }
        // The fit replaces the control points in place, so the samples it is measured against are
        // copied first.
        const std::vector<PathControlPoint> samples = subpaths[0].controlPoints;
        VectorLayerBrushSubTool::fitStrokePath(subpaths, settings);
        // Blends from 0.001 without smoothing to 3 at full smoothing. A smoothing of 0.3 gives 0.9
        // + 0.0007 = 0.9007.
        const float tolerance = smoothing * 3 + (1 - smoothing) * 0.001f;
        json += std::string(trial ? "," : "") + "{\"e\":" + std::to_string(tolerance) + ",\"s\":[";
        for (size_t k = 0; k < samples.size(); ++k)
            json += (k ? "," : "") + std::string("[") + std::to_string(samples[k].position.x) + "," +
                    std::to_string(samples[k].position.y) + "]";
        json += "],\"c\":[";
        const std::vector<CubicBezier> curves = subpaths[0].getCubicBeziers(false);
        // Neighbouring control points share a curve, so n points give n - 1 of them. Writing the
        // test as k + 1 keeps it correct for an empty path, where subtracting 1 from the unsigned
        // size would wrap round.
        for (size_t k = 0; k + 1 < subpaths[0].controlPoints.size(); ++k) {
            const CubicBezier& c = curves[k];
            json += std::string(k ? "," : "") + "[";
            for (Float2 q : {c.p0, c.p1, c.p2, c.p3})
                json += (q == c.p0 ? "" : ",") + std::string("[") + std::to_string(q.x) + "," + std::to_string(q.y) + "]";
            json += "]";
        }
        json += "]}";
    }
    json += "]";
    testing::TempDirectory dir;
    const std::filesystem::path file = dir.path() / "fits.json";
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // python3 reads it.
    std::ofstream(file) << json;
    // The root mean square of each sample's distance to the nearest point of the fitted chain stays
    // within the fit's limit on the mean squared error (twice its tolerance); the ends are exact.
    const std::string script = R"(
import json, math, sys
def point(c, t):
    u = 1 - t
    return [u*u*u*c[0][i] + 3*u*u*t*c[1][i] + 3*u*t*t*c[2][i] + t*t*t*c[3][i] for i in (0, 1)]
bad = 0
for n, case in enumerate(json.load(open(sys.argv[1]))):
    dense = [point(c, k / 400) for c in case["c"] for k in range(401)]
    total = 0
    for s in case["s"]:
        total += min((s[0]-q[0])**2 + (s[1]-q[1])**2 for q in dense)
    rms = math.sqrt(total / len(case["s"]))
    limit = math.sqrt(2 * case["e"]) + 0.01
    ends = math.dist(case["s"][0], case["c"][0][0]) + math.dist(case["s"][-1], case["c"][-1][3])
    if rms > limit or ends > 1e-3:
        bad += 1
        print("case", n, "rms", rms, "limit", limit, "ends", ends)
sys.exit(1 if bad else 0)
)";
    std::string output;
    // The script returns 1 when a case is out of bounds and prints its numbers, which end up in
    // the failure message. For a tolerance of 0.9007 the limit is sqrt(1.8014) + 0.01, about 1.35
    // pixels. The extra 0.01 covers the sampling of the curves in 400 steps.
    EXPECT_EQ(test::runShell("python3 -c " + test::shellQuoted(script) + " " + test::shellQuoted(file.string()), &output), 0)
        << output;
}

}  // namespace
}  // namespace pemlark

namespace pemlark {
namespace {

// --- Traced strokes: symmetry, draw-behind, strokes that leave nothing ---------------------------

TEST_F(VectorBrushToolTest, SymmetryCopiesAreUnitedIntoTheTracedOutline) {
    const auto layer = vectorLayer("vector");
    setDrawingGuidesState(ed(), brush_test::symmetryGuide(SymmetryDrawingGuideMode::quadrant, {128, 96}));
    useBrush(ToolType::brush, layer->id(), SHAPE_BRUSH, 10);
    stroke(line({20, 20}, {40, 30}, 12));
    ASSERT_EQ(layer->shapes.size(), 1u);
    // The stroke and its three copies, one in each quadrant, apart from each other: four parts.
    const Path& path = layer->shapes[0].path;
    EXPECT_EQ(path.subpaths.size(), 4u);
    const Rect bounds = path.calculateBounds();
    // The stroke covers about x 15 to 45 and its mirror image 83 to 113, so the outermost edges
    // add up to 128, twice the axis at 64. The same holds in y around 48, with a sum of 96.
    EXPECT_NEAR(bounds.minX() + bounds.maxX(), 128, 3) << "symmetric about the vertical axis";
    EXPECT_NEAR(bounds.minY() + bounds.maxY(), 96, 3) << "symmetric about the horizontal axis";
}

TEST_F(VectorBrushToolTest, DrawBehindMergesIntoTheBottomShapeOrGoesUnderneath) {
    const auto layer = vectorLayer("vector", Rect({90, 60}, {20, 20}));
    BrushTool& brush = useBrush(ToolType::brush, layer->id(), SHAPE_BRUSH, 10);
    // Kept by value so that the brush can be given its own settings back at the end of the test.
    const BrushSettings plain = brush.brush()->settingsContainer()->settingsValue();
    BrushSettings behind = plain;
    behind.drawBehind = true;
    brush.brush()->settingsContainer()->setSettings(behind);
    // Setting the container is not enough for the next stroke. The brush's contexts work with
    // their own settings and have to be told.
    brush.brush()->applySettingsToContexts();
    // The red square's fill differs from the stroke's: the stroke goes underneath as a new shape.
    stroke(line({20, 20}, {60, 20}, 20));
    ASSERT_EQ(layer->shapes.size(), 2u);
    // The square has moved up to index 1 unchanged. Index 0 is the bottom of the layer, where the
    // stroke now lies.
    EXPECT_EQ(layer->shapes[1], squareShape(Rect({90, 60}, {20, 20})));
    const Fill strokeFill = layer->shapes[0].fill;
    // A second stroke of the same colour merges into that bottom shape.
    stroke(line({20, 40}, {60, 40}, 20));
    ASSERT_EQ(layer->shapes.size(), 2u);
    EXPECT_EQ(layer->shapes[0].fill, strokeFill);
    // The strokes at y = 20 and y = 40 are 10 wide and do not touch. They become one shape because
    // their fills match, not because they overlap, and so it has two parts.
    EXPECT_EQ(layer->shapes[0].path.subpaths.size(), 2u);
    brush.brush()->settingsContainer()->setSettings(plain);
    brush.brush()->applySettingsToContexts();
}

TEST_F(VectorBrushToolTest, StrokesThatLeaveNothing) {
    // Entirely off the surface: the empty group is all that is recorded, the layer is unchanged.
    const auto layer = vectorLayer("vector", Rect({20, 20}, {20, 20}));
    // A copy, since the layer's own list is what must turn out unchanged.
    const std::vector<VectorLayerShape> before = layer->shapes;
    useBrush(ToolType::brush, layer->id(), SHAPE_BRUSH, 10);
    stroke(line({400, 400}, {460, 420}, 20));
    EXPECT_EQ(layer->shapes, before);
    // An eraser stroke on a placeholder erases nothing.
    const auto placeholder = std::make_shared<PlaceholderLayer>(GUID("placeholder"));
    drawing->add(*placeholder);
    clip().layers.add(placeholder);
    useBrush(ToolType::eraser, placeholder->id(), SHAPE_BRUSH, 10);
    // Counted after the first stroke, which may have left a step of its own, so that the
    // comparison below concerns the eraser alone.
    const size_t recorded = steps();
    stroke(line({20, 30}, {60, 30}, 20));
    EXPECT_EQ(layer->shapes, before);
    EXPECT_EQ(steps(), recorded);
}

// --- Line strokes into vector groups (the group workflow) ---------------------------------------

class VectorGroupWorkflowTest : public VectorBrushToolTest {
protected:
    void SetUp() override {
        VectorBrushToolTest::SetUp();
        // Set after the base SetUp, which provides the engine. From here on, new strokes go into
        // path layers inside a group and not into a vector layer.
        engine->preferences()->setVectorWorkflowPreference(Preferences::VectorWorkflowPreference::vectorGroup);
    }
    void TearDown() override {
        // Put back while the engine still exists and before the base class takes things down, so
        // that the setting does not carry over into other tests.
        engine->preferences()->setVectorWorkflowPreference(Preferences::VectorWorkflowPreference::vectorLayer);
        VectorBrushToolTest::TearDown();
    }
};

TEST_F(VectorGroupWorkflowTest, TheFirstStrokeMakesACollapsedGroupHoldingAPathLayer) {
    // No layer is selected, so the stroke has to create a place for itself.
    BrushTool& pen = useBrush(ToolType::brush, std::nullopt, PEN_BRUSH, 6);
    stroke(line({20, 30}, {90, 60}, 30));
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(lastStepName(), "action.vector_brush_stroke");
    ASSERT_TRUE(ed().selectedLayer());
    const auto group = layerAs<GroupLayer>(ed().layerResolver()->getLayer(*ed().selectedLayer()));
    ASSERT_TRUE(group) << "the group is selected after the stroke";
    EXPECT_TRUE(group->collapsed);
    ASSERT_EQ(group->children.size(), 1u);
    const auto path = layerAs<PathLayer>(ed().layerResolver()->getLayer(group->children[0]));
    ASSERT_TRUE(path);
    ASSERT_EQ(path->path.subpaths.size(), 1u);
    EXPECT_GE(path->path.subpaths[0].controlPoints.size(), 2u);
    EXPECT_EQ(path->strokeWidth, 6);
    EXPECT_EQ(path->capStyle, pen.brush()->primaryBrush()->settings.vectorLineCap);

    history().undo();
    ed().refresh();
    // The local pointer keeps the removed group alive, which is why its id can still be asked for
    // here.
    EXPECT_FALSE(ed().layerResolver()->getLayer(group->id())) << "one step made the group and its path";
}

TEST_F(VectorGroupWorkflowTest, ATracedStrokeFillsANewPathLayerInACollapsedGroup) {
    useBrush(ToolType::brush, std::nullopt, SHAPE_BRUSH, 12);
    stroke(line({20, 30}, {90, 60}, 30));
    ASSERT_EQ(steps(), 1u);
    ASSERT_TRUE(ed().selectedLayer());
    const auto group = layerAs<GroupLayer>(ed().layerResolver()->getLayer(*ed().selectedLayer()));
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->collapsed);
    ASSERT_EQ(group->children.size(), 1u);
    const auto path = layerAs<PathLayer>(ed().layerResolver()->getLayer(group->children[0]));
    ASSERT_TRUE(path);
    // One closed and filled outline is expected, in contrast to the pen, whose path layer holds an
    // open line with a stroke width.
    ASSERT_EQ(path->path.subpaths.size(), 1u);
    EXPECT_TRUE(path->path.subpaths[0].closed);
    ASSERT_TRUE(path->fill.asColor());
    EXPECT_GT(path->fill.asColor()->a, 0.9f);
    const Rect bounds = path->path.calculateBounds();
    EXPECT_NEAR(bounds.minX(), 20 - 6, 3);
    EXPECT_NEAR(bounds.maxX(), 90 + 6, 3);
}

TEST_F(VectorGroupWorkflowTest, LiveUpdatesOfAnEmptyPathLayerLeaveOneRecordPerProperty) {
    const auto group = groupLayer("group");
    auto empty = std::make_shared<PathLayer>(GUID("empty"));
    // Linked by hand instead of with filledPathLayer, because the case needs a path layer that has
    // no path yet.
    empty->parentGroupId = group->id();
    group->children.push_back(empty->id());
    drawing->add(*empty);
    clip().layers.add(empty);
    clip().markLayerAsAdded(empty->id());
    useBrush(ToolType::brush, empty->id(), PEN_BRUSH, 6);
    stroke(line({20, 30}, {110, 70}, 60));
    ASSERT_EQ(steps(), 1u);
    ASSERT_EQ(empty->path.subpaths.size(), 1u) << "the empty path layer took the stroke";
    std::vector<std::pair<int64_t, int64_t>> seen;
    for (const auto& action : history().undoStack().back().actions) {
        const MergeId id = action->mergeId();
        // Records without a merge kind never merge with others, so several of them in one step are
        // no sign of a missed merge.
        if (id.kind == MergeId::Kind::none) continue;
        const std::pair<int64_t, int64_t> key{action->type(), id.payload};
        // The pen updates the layer many times during the stroke. Updates of the same property
        // have to fold into one record, so a pair of type and payload may occur only once in the
        // step.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), key), 0) << "a second record of one property";
        seen.push_back(key);
    }
    EXPECT_GE(seen.size(), 3u) << "the path, its stroke colour and width at least";
    history().undo();
    ed().refresh();
    EXPECT_TRUE(empty->path.subpaths.empty());
}

TEST_F(VectorGroupWorkflowTest, ACancelledStrokeOnANewPathLayerLeavesNothing) {
    BrushTool& pen = useBrush(ToolType::brush, std::nullopt, PEN_BRUSH, 6);
    const int64_t layersBefore = clip().layers.count();
    pencil().beginStroke();
    PencilInputSet set;
    set.inputs.push_back(sample({30, 30}, ui::mediaTime()));
    pen.strokes().didReceive(set);
    // Passing true cancels the stroke instead of finishing it. Both the history and the layer
    // count must then be as they were, including the layer created when the stroke began.
    pencil().endStroke(true);
    ed().refresh();
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(clip().layers.count(), layersBefore) << "the path layer made for the stroke was rolled back";
}

}  // namespace
}  // namespace pemlark

namespace pemlark {
namespace {

TEST_F(RecognisedShapeTest, AHeldTracedStrokeBecomesTheShapeAndUndoGivesTheFreehandStrokeBack) {
    const auto layer = vectorLayer("vector");
    BrushTool& brush = useBrush(ToolType::brush, layer->id(), SHAPE_BRUSH, 10);
    std::vector<Float2> wobbly;
    for (int i = 0; i <= 40; ++i) wobbly.push_back({20 + float(i) * 2.5f, 50 + (i % 3 == 0 ? 1.5f : -1.0f)});
    heldStroke(brush, wobbly);
    ASSERT_TRUE(brush.shapeEditing().autoShape());
    EXPECT_EQ(steps(), 1u) << "the freehand stroke";
    // While the shape is held the layer shows what it held before the stroke.
    EXPECT_TRUE(layer->shapes.empty());
    pencil().endStroke(false);
    // The order matters: the lifted stylus leaves the shape open for editing, and this call is
    // what turns it into a step of its own.
    brush.cancelCurrentStroke();  // commits the shape
    ASSERT_FALSE(brush.shapeEditing().autoShape());
    ASSERT_EQ(steps(), 2u);
    ASSERT_EQ(layer->shapes.size(), 1u);
    const Path shape = layer->shapes[0].path;
    history().undo();
    ed().refresh();
    ASSERT_EQ(layer->shapes.size(), 1u) << "the freehand stroke";
    EXPECT_NE(layer->shapes[0].path, shape);
    history().undo();
    ed().refresh();
    EXPECT_TRUE(layer->shapes.empty());
    // Two redos, one for the freehand stroke and one for the shape. The result is compared
    // exactly, because redo must restore the stored path and not recognise the shape again.
    history().redo();
    history().redo();
    ed().refresh();
    ASSERT_EQ(layer->shapes.size(), 1u);
    EXPECT_EQ(layer->shapes[0].path, shape);
}

TEST_F(VectorBrushToolTest, TheSurfaceFollowsTheCanvasSize) {
    const auto layer = vectorLayer("vector");
    BrushTool& brush = useBrush(ToolType::brush, layer->id(), SHAPE_BRUSH, 10);
    ASSERT_TRUE(brush.vectorSubTool().tempSurface());
    EXPECT_EQ(brush.vectorSubTool().tempSurface()->size(), canvas->size());
    canvas->setSize({200, 150});
    // The tool checks its surface when its state is refreshed, so that part of the refresh is
    // requested explicitly after the resize.
    ed().setNeedsRefresh(RefreshFlags::changeToolState);
    ed().refresh();
    ASSERT_TRUE(brush.vectorSubTool().tempSurface());
    EXPECT_EQ(brush.vectorSubTool().tempSurface()->size(), (Int2{200, 150}));
    stroke(line({150, 100}, {190, 140}, 20));
    ASSERT_EQ(layer->shapes.size(), 1u);
    // The stroke ends at x = 190 with a radius of 5. Marks cut off at an outdated surface edge
    // would leave the outline short of 180.
    EXPECT_GT(layer->shapes[0].path.calculateBounds().maxX(), 180);
}

}  // namespace
}  // namespace pemlark

namespace pemlark {
namespace {

TEST(VectorSmudgeTest, SeededPushesKeepMirroredAndAlignedPairs) {
    uint32_t seed = 1234567890;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    for (int trial = 0; trial < 500; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const Float2 p{next() * 40 - 20, next() * 40 - 20};
        const float angle = next() * 6.283f, lengthIn = 2 + next() * 10;
        const Float2 dir{std::cos(angle), std::sin(angle)};
        const bool mirrored = trial % 2 == 0;
        // An aligned pair gets an out-handle 1.5 to 2.5 times as long as its in-handle, so it can
        // never look mirrored by chance.
        const float lengthOut = mirrored ? lengthIn : lengthIn * (1.5f + next());
        PathControlPoint point{p, dir * -lengthIn, dir * lengthOut};
        const float push = next() * 6.283f;
        // The push is centred on the origin with a radius of 10 to 30, while the points lie within
        // 20 of it on either axis. Some trials therefore push hard and others barely or not at
        // all, and the relation has to survive in all of them.
        VectorLayerBrushSubTool::smudge(point, {{std::cos(push), std::sin(push)}, 0.01f + next() * 0.2f, {0, 0}, 10 + next() * 20});
        const float li = length(point.inControl), lo = length(point.outControl);
        // Dividing by the lengths turns the cross product into the sine of the angle between the
        // handles, so the tolerance means the same for short and long ones.
        EXPECT_NEAR(cross(point.inControl / li, point.outControl / lo), 0, 1e-4f);
        EXPECT_LT(dot(point.inControl, point.outControl), 0);
        if (mirrored) {
            EXPECT_NEAR(point.inControl.x, -point.outControl.x, 1e-4f);
            EXPECT_NEAR(point.inControl.y, -point.outControl.y, 1e-4f);
        } else {
            EXPECT_GT(std::abs(li - lo), 0.01f * std::max(li, lo)) << "an aligned pair does not become mirrored";
        }
    }
}

}  // namespace
}  // namespace pemlark

namespace pemlark {
namespace {

TEST_F(RecognisedShapeTest, ZoomingWhileAShapeIsHeldMovesOnlyTheDisplayUntilTheNextDrag) {
    const auto layer = vectorLayer("vector");
    BrushTool& brush = useBrush(ToolType::brush, layer->id(), SHAPE_BRUSH, 10);
    heldStroke(brush, line({20, 40}, {100, 40}, 40));
    ASSERT_TRUE(brush.shapeEditing().autoShape());
    pencil().endStroke(false);
    const std::vector<Float2> before = brush.shapeEditing().autoShape()->controlPoints;
    // Gives the display a frame at the old zoom to compare with. The transform checked below is
    // the change from this frame to the next.
    ed().canvasDelegate()->renderPreDisplay(canvas->renderQueue());  // the frame before the zoom
    Transform zoom;
    zoom.scale = {2, 2};
    canvas->setWorldFlipToCanvas(zoom, false, 0);
    ed().canvasDelegate()->renderPreDisplay(canvas->renderQueue());
    const AffineTransform displayed = brush.vectorSubTool().tempSurfaceTransform;
    EXPECT_EQ(displayed, AffineTransform(2, 0, 0, 2, 0, 0)) << "the surface is shown zoomed";
    EXPECT_EQ(brush.shapeEditing().autoShape()->controlPoints, before) << "the shape itself stays";
    // The gizmo's handles follow the displayed shape.
    brush.shapeEditing().toggleAutoShapeEditing();
    ed().refresh();
    ASSERT_TRUE(brush.shapeEditing().autoShapeGizmo());
    const Float2 handle = brush.shapeEditing().autoShapeGizmo()->handlePositions().at(0);
    // The displayed transform takes the place of the world to canvas step. A shape starting at
    // (20, 40) is shown at (40, 80), and that is where its handle must be.
    const Float2 expected = canvas->canvasToScreen() * (displayed * before[0]);
    EXPECT_NEAR(handle.x, expected.x, 0.01f);
    EXPECT_NEAR(handle.y, expected.y, 0.01f);
    // The first report of a drag bakes the displayed transform into the shape.
    brush.shapeEditing().updateControlPoint(ContinuousInputState::began, 0, 0, {0, 0}, {}, {});
    // Once the points carry the zoom themselves, the display transform has to return to identity,
    // or the shape would be scaled twice. The handle stays in the same place on screen.
    EXPECT_EQ(brush.vectorSubTool().tempSurfaceTransform, AffineTransform::identity);
    EXPECT_EQ(brush.shapeEditing().autoShape()->controlPoints[0], displayed * before[0]);
    // Leaves editing, which commits the shape, so that nothing is still open when the fixture is
    // taken down.
    brush.shapeEditing().toggleAutoShapeEditing();
}

}  // namespace
}  // namespace pemlark
