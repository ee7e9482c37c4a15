// SVG drawings as groups of path layers: the paints, outlines and stroke styles of parsed shapes;
// one layer per shape (two for a filled non-zero shape with a stroke), clip paths as masks
// beneath the runs they clip, the group fitted into the canvas as one undoable step; a cancel, a
// file that cannot be read (a folder among them), an empty one (damaged), one larger than the
// import reads whole and a drawing beyond the limits leave the project as it was.
#include "engine/canvas/Canvas.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/io/import/SVGShapes.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/support/SvgParser.h"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/support/SvgTestSupport.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iomanip>
#include <random>
#include <sstream>

namespace pemlark {
namespace {

// The span looks straight into text's storage, so the string must outlive it. The tests pass a
// temporary string inside the parseSVG call, which is fine for the parse itself because a
// temporary lives to the end of the full expression.
std::span<const std::byte> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

// Attributes are in single quotes so that the bodies can sit in C++ literals without escapes. The
// body is inserted as markup, unescaped. The default 100 × 80 fits inside the 128 × 96 canvas, so
// a drawing made with it is imported unscaled; tests of scaling pass larger sizes.
std::string svgDocument(const std::string& body, int width = 100, int height = 80) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(width) + "' height='" +
           std::to_string(height) + "'>" + body + "</svg>";
}

// Follows paints from markup through the parser to svgshapes::fill: a flat colour, a gradient and
// no paint. It ends with gradient paints built by hand, for placements that markup would not
// easily give.
TEST(SVGShapes, PaintsBecomeFills) {
    const Import::SVGDocument image = Import::parseSVG(bytesOf(svgDocument(
        "<defs><linearGradient id='g' x1='0' y1='0' x2='0' y2='1' gradientUnits='userSpaceOnUse'>"
        "<stop offset='0' stop-color='#00ff00'/><stop offset='1' stop-color='#0000ff' stop-opacity='0'/>"
        "</linearGradient></defs>"
        "<rect width='10' height='10' fill='red' fill-opacity='0.5'/>"
        "<rect width='10' height='10' fill='url(#g)' stroke='none'/>")));
    // The shapes form a linked list in document order: the red rectangle first, the gradient one
    // next. Both links are checked before the lines below dereference them.
    ASSERT_TRUE(image && image->shapes && image->shapes->next);
    const std::optional<Fill> red = svgshapes::fill(image->shapes->fill);
    ASSERT_TRUE(red && red->asColor());
    EXPECT_EQ(red->asColor()->r(), 1.0f);
    EXPECT_EQ(red->asColor()->g(), 0.0f);
    // Half of 255 is 127.5 and the parser keeps the whole part, so the alpha is 127/255, about
    // 0.498, and not 0.5.
    EXPECT_FLOAT_EQ(red->asColor()->a, 127.0f / 255.0f) << "the fill opacity arrives in the alpha byte";
    const std::optional<Fill> gradient = svgshapes::fill(image->shapes->next->fill);
    ASSERT_TRUE(gradient && gradient->asGradient());
    const GradientFill& g = *gradient->asGradient();
    EXPECT_EQ(g.type, GradientType::linear);
    EXPECT_NEAR(g.start.x, 0, 1e-5);
    EXPECT_NEAR(g.start.y, 0, 1e-5);
    EXPECT_NEAR(g.end.x, 0, 1e-5);
    // The gradient is in user space, so its end is the y2 of 1 as written, not the bottom of the
    // 10-unit rectangle.
    EXPECT_NEAR(g.end.y, 1, 1e-5);
    ASSERT_EQ(g.gradient.colors.size(), 2u);
    EXPECT_EQ(g.gradient.colors[0].color.g(), 1.0f);
    // A stop's own opacity has to arrive in that stop's alpha; the first stop names none.
    EXPECT_EQ(g.gradient.colors[1].color.a, 0.0f);
    EXPECT_EQ(g.gradient.colors[1].location, 1.0f);
    EXPECT_FALSE(svgshapes::fill(image->shapes->next->stroke)) << "no paint";
    EXPECT_FALSE(svgshapes::isVisible(Fill::color(RGBAColor(1, 0, 0, 0))));
    // One clear stop does not make a gradient invisible, unlike the flat colour with alpha 0
    // above.
    EXPECT_TRUE(svgshapes::isVisible(gradient));

    // A singular placement is taken as it is.
    NSVGpaint paint{};
    paint.type = NSVG_PAINT_RADIAL_GRADIENT;
    // Zeroed, aligned storage gives a gradient whose fields are all zero until the placement is
    // copied in.
    alignas(NSVGgradientPaint) unsigned char storage[sizeof(NSVGgradientPaint)] = {};
    auto* singular = reinterpret_cast<NSVGgradientPaint*>(storage);
    // The determinant is 1·4 − 2·2 = 0, so this matrix has no inverse. Taken as it is, it sends
    // (0, 0) to its translation (5, 6) and (0, 1) to (2 + 5, 4 + 6) = (7, 10), which are the start
    // and end expected below.
    const float xform[6] = {1, 2, 2, 4, 5, 6};
    std::copy(std::begin(xform), std::end(xform), singular->xform);
    paint.gradient = singular;
    const std::optional<Fill> radial = svgshapes::fill(paint);
    ASSERT_TRUE(radial && radial->asGradient());
    EXPECT_EQ(radial->asGradient()->type, GradientType::radial);
    EXPECT_EQ(radial->asGradient()->start, (Float2{5, 6}));
    EXPECT_EQ(radial->asGradient()->end, (Float2{7, 10}));
    paint.gradient = nullptr;
    // The type still says radial gradient here, so the conversion has to look at the pointer as
    // well as the type, and gives no fill when it is null.
    EXPECT_FALSE(svgshapes::fill(paint));
}

// Checks how the parser's cubic point lists become control points: which points merge, which
// subpaths vanish, and where the handles come from. Handles are offsets from their point, not
// absolute positions.
TEST(SVGShapes, OutlinesBecomeSubpaths) {
    struct Case {
        const char* label;
        const char* d;
        std::vector<std::pair<size_t, bool>> subpaths;  // point count, closed
    };
    // Zero-length segments add no point: a closed outline that already returned to its start still
    // has 3 points, as does a line with a repeated vertex. When all points coincide, a closed
    // subpath disappears, while an open one keeps a single point.
    const Case cases[] = {
        {"a closed triangle", "M0 0 L10 0 L10 10 Z", {{3, true}}},
        {"a closed outline drawn back to its start", "M0 0 L10 0 L10 10 L0 0 Z", {{3, true}}},
        {"an open polyline", "M0 0 L10 0 L10 10", {{3, false}}},
        {"a duplicated point", "M0 0 L10 0 L10 0 L10 10", {{3, false}}},
        {"coincident points, closed", "M5 5 L5 5 L5 5 Z", {}},
        {"coincident points, open", "M5 5 L5 5 L5 5", {{1, false}}},
        {"two subpaths", "M0 0 L10 0 L10 10 Z M20 20 L30 20", {{3, true}, {2, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Import::SVGDocument image =
            Import::parseSVG(bytesOf(svgDocument(std::string("<path d='") + c.d + "'/>")));
        ASSERT_TRUE(image && image->shapes);
        const Path path = svgshapes::path(*image->shapes);
        // In the parser's list order.
        std::vector<std::pair<size_t, bool>> made;
        for (const Path::Subpath& subpath : path.subpaths) made.emplace_back(subpath.controlPoints.size(), subpath.closed);
        std::vector<std::pair<size_t, bool>> expected = c.subpaths;
        // Sorting both sides makes the comparison independent of which subpath the parser lists
        // first. For the last case both become (2, open), (3, closed).
        std::sort(made.begin(), made.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(made, expected);
        EXPECT_TRUE(path.cornerRadius.empty());
    }
    // The triangle's first point takes its incoming handle from the closing segment; an open
    // path's ends have none.
    const Import::SVGDocument triangle = Import::parseSVG(bytesOf(svgDocument("<path d='M0 0 L10 0 L10 10 Z'/>")));
    const Path closed = svgshapes::path(*triangle->shapes);
    const std::vector<PathControlPoint>& points = closed.subpaths[0].controlPoints;
    EXPECT_EQ(points[0].position, (Float2{0, 0}));
    EXPECT_NE(points[0].inControl, (Float2{0, 0}));
    // The parser stores a straight line as a cubic with its handles at the thirds. The closing
    // segment runs from (10, 10) to (0, 0), so its second handle lies at (10/3, 10/3), which is
    // also the offset from the first point.
    EXPECT_NEAR(points[0].inControl.x, 10.0f / 3.0f, 1e-4);
    EXPECT_NEAR(points[0].inControl.y, 10.0f / 3.0f, 1e-4);
    const Import::SVGDocument open = Import::parseSVG(bytesOf(svgDocument("<path d='M0 0 C5 -5 5 5 10 0'/>")));
    const Path curve = svgshapes::path(*open->shapes);
    ASSERT_EQ(curve.subpaths[0].controlPoints.size(), 2u);
    EXPECT_EQ(curve.subpaths[0].controlPoints[0].inControl, (Float2{0, 0}));
    EXPECT_EQ(curve.subpaths[0].controlPoints[0].outControl, (Float2{5, -5}));
    // The second handle is written as the absolute (5, 5); less the end point (10, 0), it becomes
    // the offset (-5, 5).
    EXPECT_EQ(curve.subpaths[0].controlPoints[1].inControl, (Float2{-5, 5}));
    EXPECT_EQ(curve.subpaths[0].controlPoints[1].outControl, (Float2{0, 0}));

    // A point list that is not 1 + 3n long is left out; the next one still converts.
    float bad[10] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    float good[8] = {0, 0, 1, 0, 2, 0, 3, 0};
    // Four points are 1 + 3·1, one cubic segment; the five of the other path fit no whole number
    // of segments. The bad path heads the list, so the conversion has to step over it rather than
    // stop there. This one is declared first because the other links to it.
    NSVGpath second{good, 4, 0, {}, nullptr};
    NSVGpath first{bad, 5, 0, {}, &second};
    NSVGshape shape{};
    shape.paths = &first;
    const Path kept = svgshapes::path(shape);
    ASSERT_EQ(kept.subpaths.size(), 1u);
    EXPECT_EQ(kept.subpaths[0].controlPoints.size(), 2u);
}

// A round trip: random control points are written as path data, parsed, and compared with what
// svgshapes::path returns, point by point and in the same order.
TEST(SVGShapes, RandomOutlinesComeBackAsTheirControlPoints) {
    // Seeded: a subpath of 2 to 6 points with handles, written as SVG cubic segments (closed ones
    // with their closing segment), parsed and converted back.
    std::mt19937 random(20261228);
    // The range goes far beyond the 100 × 80 document, so the round trip also shows that outlines
    // are not cut to the document's box.
    std::uniform_real_distribution<float> coordinate(-400.0f, 400.0f);
    std::uniform_real_distribution<float> handle(-40.0f, 40.0f);
    std::uniform_int_distribution<int> count(2, 6);
    const auto text = [](Float2 p) {
        std::ostringstream out;
        // Nine significant digits are enough to restore a float exactly, so the 1e-3 tolerance
        // below is left for rounding in the parser and in the conversion.
        out << std::setprecision(9) << p.x << ' ' << p.y;
        return out.str();
    };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Even rounds are closed and odd ones open, 100 of each.
        const bool closed = round % 2 == 0;
        std::vector<PathControlPoint> points(size_t(count(random)));
        for (PathControlPoint& p : points) {
            p.position = {coordinate(random), coordinate(random)};
            p.inControl = {handle(random), handle(random)};
            p.outControl = {handle(random), handle(random)};
        }
        // No segment arrives at the first point of an open path or leaves its last one, so these
        // two handles would not be written to the text and could not come back.
        if (!closed) {
            points.front().inControl = {};
            points.back().outControl = {};
        }
        std::string d = "M" + text(points[0].position);
        // A closed subpath of n points has n segments, an open one n − 1. With 4 closed points, k
        // = 3 runs from point 3 to point (3 + 1) % 4 = 0.
        const size_t segments = closed ? points.size() : points.size() - 1;
        for (size_t k = 0; k < segments; ++k) {
            const PathControlPoint& from = points[k];
            const PathControlPoint& to = points[(k + 1) % points.size()];
            d += " C" + text(from.position + from.outControl) + " " + text(to.position + to.inControl) + " " +
                 text(to.position);
        }
        // The last cubic has already returned to the start, so Z only marks the subpath as closed;
        // it must not add a point, which the size check below would catch.
        if (closed) d += " Z";
        const Import::SVGDocument image = Import::parseSVG(bytesOf(svgDocument("<path d='" + d + "'/>")));
        ASSERT_TRUE(image && image->shapes);
        const Path path = svgshapes::path(*image->shapes);
        ASSERT_EQ(path.subpaths.size(), 1u);
        EXPECT_EQ(path.subpaths[0].closed, closed);
        const std::vector<PathControlPoint>& back = path.subpaths[0].controlPoints;
        ASSERT_EQ(back.size(), points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            SCOPED_TRACE("point " + std::to_string(k));
            EXPECT_NEAR(back[k].position.x, points[k].position.x, 1e-3);
            EXPECT_NEAR(back[k].position.y, points[k].position.y, 1e-3);
            EXPECT_NEAR(back[k].inControl.x, points[k].inControl.x, 1e-3);
            EXPECT_NEAR(back[k].inControl.y, points[k].inControl.y, 1e-3);
            EXPECT_NEAR(back[k].outControl.x, points[k].outControl.x, 1e-3);
            EXPECT_NEAR(back[k].outControl.y, points[k].outControl.y, 1e-3);
        }
    }
}

// Gives one layer two hand-made shapes in turn. The first holds values outside their ranges, the
// second valid ones apart from its opacity, so the second pass also shows that earlier settings
// are overwritten.
TEST(SVGShapes, BasicsAndStrokeStyle) {
    PathLayer layer{GUID()};
    NSVGshape shape{};
    shape.flags = 0;
    // Above the range and expected to end at 1. The join and cap numbers below match no known
    // style and fall back to miter and butt.
    shape.opacity = 3;
    shape.strokeWidth = 0;
    shape.strokeLineJoin = 7;
    shape.strokeLineCap = 9;
    svgshapes::applySVGShapeBasics(layer, shape, "");
    EXPECT_FALSE(layer.visible);
    EXPECT_EQ(layer.opacity, 1.0f);
    const std::string defaultName = layer.name;
    svgshapes::applySVGStroke(layer, shape, Fill::color(RGBAColor(1, 0, 0, 1)));
    EXPECT_EQ(layer.strokeColor, Fill::color(RGBAColor(0, 0, 0, 0))) << "a width of 0 strokes nothing";
    EXPECT_EQ(layer.joinStyle, LineJoinStyle::miter);
    EXPECT_EQ(layer.capStyle, LineCapStyle::butt);

    shape.flags = NSVG_FLAGS_VISIBLE;
    // NaN fails every ordered comparison, so an ordinary clamp could let it through; the layer's
    // opacity has to end at 0.
    shape.opacity = std::numeric_limits<float>::quiet_NaN();
    shape.strokeWidth = 2.5f;
    shape.strokeLineJoin = NSVG_JOIN_BEVEL;
    shape.strokeLineCap = NSVG_CAP_SQUARE;
    svgshapes::applySVGShapeBasics(layer, shape, "outline");
    EXPECT_TRUE(layer.visible);
    EXPECT_EQ(layer.opacity, 0.0f);
    EXPECT_EQ(layer.name, "outline");
    svgshapes::applySVGStroke(layer, shape, Fill::color(RGBAColor(1, 0, 0, 1)));
    EXPECT_EQ(layer.strokeColor, Fill::color(RGBAColor(1, 0, 0, 1)));
    EXPECT_EQ(layer.strokeWidth, 2.5f);
    EXPECT_EQ(layer.joinStyle, LineJoinStyle::bevel);
    EXPECT_EQ(layer.capStyle, LineCapStyle::square);
    // The layer still has the red stroke from the call above. Without a paint it has to be
    // cleared, not left in place.
    svgshapes::applySVGStroke(layer, shape, std::nullopt);
    EXPECT_EQ(layer.strokeColor, Fill::color(RGBAColor(0, 0, 0, 0)));
}

// Runs whole imports into an open project. imported() writes the text to a file and hands it to
// importedAt(), which waits for the outcome; the tests then look at the result through
// importedGroup() and pathAt(), or at the history and the stored records.
class SVGImport : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
    }
    std::optional<Error> imported(const std::string& text, bool cancelAfterFirstShape = false) {
        const std::filesystem::path file = temp.path() / "drawing.svg";
        {
            // The inner scope closes the stream, so the bytes are in the file before the import
            // opens it. Each call overwrites the same drawing.svg.
            std::ofstream out(file, std::ios::binary);
            out << text;
        }
        return importedAt(file, cancelAfterFirstShape);
    }
    std::optional<Error> importedAt(const std::filesystem::path& file, bool cancelAfterFirstShape = false) {
        auto progress = std::make_shared<Progress>();
        // The outer optional tells whether the callback has run, the inner one whether it brought
        // an error. A finished import without an error is therefore an outer value holding
        // nullopt.
        std::optional<std::optional<Error>> outcome;
        (void)Import::importSVG(file, std::string("drawing"), screen->editor, progress,
                                [&](std::optional<Error> error) { outcome = error; });
        // The cancel is requested after importSVG has returned but before the main queue is
        // drained, so it meets an import whose outcome has not yet been awaited.
        if (cancelAfterFirstShape) progress->cancel();
        EXPECT_TRUE(testkit::drainUntil([&] { return outcome.has_value(); }));
        // Checked on success, failure and cancel alike: whatever ranges the import pushed onto the
        // progress must be popped again by the time it reports.
        EXPECT_TRUE(progress->localRangeStack().empty());
        // If the callback did not run, an error is returned instead of nullopt, so the wait cannot
        // pass for a successful import.
        return outcome.value_or(Error::general("no outcome"));
    }
    // The group the last import made: the selected layer.
    [[nodiscard]] std::shared_ptr<GroupLayer> importedGroup() {
        // Null when nothing is selected or the selected layer is not a group, so callers assert
        // the result before they use it. A later import or a change of selection changes the
        // answer.
        const std::optional<GUID>& selected = screen->editor->editor()->selectedLayer();
        return selected ? layerAs<GroupLayer>(clip().layers[*selected]) : nullptr;
    }
    // Null for an index past the children and for a child that is not a path layer, such as a
    // group of masks.
    [[nodiscard]] std::shared_ptr<PathLayer> pathAt(const GroupLayer& group, size_t i) {
        return i < group.children.size() ? layerAs<PathLayer>(clip().layers[group.children[i]]) : nullptr;
    }
    testing::TempDirectory temp;
};

TEST_F(SVGImport, ShapesBecomePathLayersOfOneCollapsedGroup) {
    // The undo depth and the stored records are taken before the import, to show at the end that
    // it added exactly one step and that undoing it restores the same records.
    const size_t steps = screen->history->undoStack().size();
    const std::map<std::string, std::string> before = test::storedClipRecords(clip());
    ASSERT_FALSE(imported(svgDocument(
        // filled and stroked, non-zero: a fill layer and a stroke layer
        "<rect id='both' x='10' y='10' width='20' height='20' fill='#ff0000' stroke='#0000ff' stroke-width='2'/>"
        // the same with even-odd: one layer carrying both
        "<rect id='evenodd' x='40' y='10' width='20' height='20' fill='#00ff00' fill-rule='evenodd' stroke='#000' "
        "stroke-width='2' stroke-linejoin='round' stroke-linecap='round'/>"
        // stroke only: the default clear fill
        "<path id='line' d='M0 70 L90 70' fill='none' stroke='#000' stroke-width='3'/>"
        // hidden
        "<circle id='hidden' cx='50' cy='50' r='5' display='none' fill='#000'/>"
        // overlapping subpaths under non-zero: one outline without overlaps
        "<path id='overlap' d='M0 0 H20 V20 H0 Z M10 10 H30 V30 H10 Z' fill='#123456'/>")));
    const auto group = importedGroup();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name, "drawing");
    EXPECT_TRUE(group->collapsed);
    // Five shapes give six children, in document order, because only the first is split: its fill
    // layer comes first and its stroke layer directly after.
    ASSERT_EQ(group->children.size(), 6u);
    const auto fillLayer = pathAt(*group, 0), strokeLayer = pathAt(*group, 1), evenOdd = pathAt(*group, 2),
               line = pathAt(*group, 3), hidden = pathAt(*group, 4), overlap = pathAt(*group, 5);
    ASSERT_TRUE(fillLayer && strokeLayer && evenOdd && line && hidden && overlap);
    EXPECT_EQ(fillLayer->name, "both");
    EXPECT_EQ(fillLayer->fill, Fill::color(RGBAColor(1, 0, 0, 1)));
    EXPECT_EQ(fillLayer->strokeWidth, 0.0f) << "the stroke went to its own layer";
    EXPECT_EQ(strokeLayer->name, "both");
    EXPECT_EQ(strokeLayer->fill, Fill::color(RGBAColor::clear));
    EXPECT_EQ(strokeLayer->strokeColor, Fill::color(RGBAColor(0, 0, 1, 1)));
    EXPECT_EQ(strokeLayer->strokeWidth, 2.0f);
    EXPECT_EQ(evenOdd->strokeWidth, 2.0f);
    EXPECT_EQ(evenOdd->fill, Fill::color(RGBAColor(0, 1, 0, 1)));
    EXPECT_EQ(evenOdd->joinStyle, LineJoinStyle::round);
    EXPECT_EQ(evenOdd->capStyle, LineCapStyle::round);
    EXPECT_EQ(line->fill, Fill::color(RGBAColor::clear));
    EXPECT_EQ(line->strokeWidth, 3.0f);
    EXPECT_FALSE(hidden->visible);
    EXPECT_TRUE(fillLayer->visible);
    EXPECT_EQ(overlap->path.subpaths.size(), 1u) << "two overlapping squares united into one outline";

    // Within the 128 x 96 canvas: centred, not scaled.
    EXPECT_EQ(group->transform.scale, (Float2{1, 1}));
    // The centre of the canvas: 128 / 2 and 96 / 2.
    EXPECT_EQ(group->transform.position, (Float2{64, 48}));

    // One step, which undo takes back whole.
    ASSERT_EQ(screen->history->undoStack().size(), steps + 1);
    EXPECT_EQ(HistoryManager::getEditName(screen->history->undoStack().back()), "action.import_svg");
    screen->history->undo();
    EXPECT_EQ(test::storedClipRecords(clip()), before);
}

// A mask applies to the run of clipped layers after it. Neighbours with the same clip path share
// one mask; an unclipped shape or a different clip path ends the run, and a later use of the same
// clip path needs a new mask.
TEST_F(SVGImport, ClipPathsBecomeMasksBeneathTheRunsTheyClip) {
    ASSERT_FALSE(imported(svgDocument(
        "<defs><clipPath id='one'><rect width='50' height='50'/></clipPath>"
        "<clipPath id='two'><rect width='10' height='10'/><circle cx='30' cy='30' r='5'/></clipPath></defs>"
        "<rect id='a' width='60' height='60' fill='red' clip-path='url(#one)'/>"
        "<rect id='b' width='60' height='60' fill='red' clip-path='url(#one)'/>"
        "<rect id='c' width='60' height='60' fill='red' clip-path='url(#one)'/>"
        "<rect id='free' width='5' height='5' fill='blue'/>"
        "<rect id='d' width='60' height='60' fill='red' clip-path='url(#two)'/>"
        "<rect id='e' width='60' height='60' fill='red' clip-path='url(#one)'/>"
        "<rect id='stray' width='5' height='5' fill='blue' clip-path='url(#nothing)'/>")));
    const auto group = importedGroup();
    ASSERT_TRUE(group);
    // mask, a, b, c, free, mask group, d, mask, e, stray
    ASSERT_EQ(group->children.size(), 10u);
    const auto layer = [&](size_t i) { return clip().layers[group->children[i]]; };
    const auto singleMask = layerAs<PathLayer>(layer(0));
    ASSERT_TRUE(singleMask);
    EXPECT_TRUE(singleMask->maskingData.hideMask);
    EXPECT_EQ(singleMask->fill, Fill::color(RGBAColor(0, 0, 0, 1)));
    // Indices 1 to 3 are a, b and c under the first mask, 6 is d under the mask group, and 8 is e
    // under the repeated mask.
    for (size_t i : {1u, 2u, 3u, 6u, 8u}) EXPECT_TRUE(pathAt(*group, i)->maskingData.clipping) << i;
    EXPECT_FALSE(pathAt(*group, 4)->maskingData.clipping);
    EXPECT_FALSE(pathAt(*group, 9)->maskingData.clipping) << "a reference to no clip path clips nothing";
    const auto maskGroup = layerAs<GroupLayer>(layer(5));
    ASSERT_TRUE(maskGroup) << "a clip path of two shapes is a group of masks";
    EXPECT_TRUE(maskGroup->maskingData.hideMask);
    ASSERT_EQ(maskGroup->children.size(), 2u);
    // Only the group is marked as a hidden mask. Its shapes stay visible and unmarked, since
    // together they make up the mask's area.
    for (const GUID& id : maskGroup->children) {
        const auto shape = layerAs<PathLayer>(clip().layers[id]);
        ASSERT_TRUE(shape);
        EXPECT_TRUE(shape->visible);
        EXPECT_FALSE(shape->maskingData.hideMask);
    }
    EXPECT_TRUE(layerAs<PathLayer>(layer(7))->maskingData.hideMask) << "the second run of 'one' has its own mask";
}

TEST_F(SVGImport, ALargeDrawingIsScaledToFitTheCanvas) {
    ASSERT_FALSE(imported(svgDocument("<rect width='512' height='192' fill='red'/>", 512, 192)));
    const auto group = importedGroup();
    ASSERT_TRUE(group);
    // The width allows 128 / 512 = 0.25 and the height 96 / 192 = 0.5. The smaller factor is used
    // for both axes, which keeps the proportions and lets the whole drawing fit.
    EXPECT_FLOAT_EQ(group->transform.scale.x, 0.25f);
    EXPECT_FLOAT_EQ(group->transform.scale.y, 0.25f);
    EXPECT_EQ(group->transform.position, (Float2{64, 48}));
    // Without shapes: an empty group, fitted by the document's size.
    ASSERT_FALSE(imported(svgDocument("", 256, 96)));
    const auto empty = importedGroup();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->children.empty());
    // 128 / 256 = 0.5 is smaller than 96 / 96 = 1, so the width decides again, this time from the
    // document's size alone.
    EXPECT_FLOAT_EQ(empty->transform.scale.x, 0.5f);
}

// Goes through importFile rather than importSVG. The upper-case extension must still be
// recognised, and the group takes the file's name without it.
TEST_F(SVGImport, TheEntryPointRunsItAsATaskNamedAfterTheFile) {
    const std::filesystem::path file = temp.path() / "Badge.SVG";
    {
        std::ofstream out(file, std::ios::binary);
        out << svgDocument("<rect width='10' height='10' fill='red'/>");
    }
    std::optional<std::pair<std::optional<ImportResult>, std::optional<Error>>> outcome;
    Import::importFile(file, engine, screen->editor, nullptr, {}, std::make_shared<Progress>(),
                       [&](std::optional<ImportResult> result, std::optional<Error> error) {
                           outcome.emplace(std::move(result), error);
                       });
    EXPECT_FALSE(outcome) << "the task starts from the main queue";
    ASSERT_TRUE(testkit::drainUntil([&] { return outcome.has_value(); }));
    // Success brings neither a result nor an error: the drawing has gone into the open project,
    // where the selected group is looked up below.
    EXPECT_FALSE(outcome->first);
    EXPECT_FALSE(outcome->second);
    const auto group = importedGroup();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name, "Badge");
    EXPECT_EQ(group->children.size(), 1u);
}

TEST_F(SVGImport, FailuresAndACancelLeaveTheProjectAsItWas) {
    std::string many;
    // One shape more than the limit of 50,000.
    for (int i = 0; i < 50'001; ++i) many += "<rect width='1' height='1'/>";
    // 8^9 rectangles from a few lines.
    const std::string uses = svgtest::nestedUses(9, 8, "<rect width='1' height='1'/>");
    // Each line segment is three points.
    std::string longPath = "<path d='M0 0";
    // With the starting point this makes 1 + 3 · 1,333,335 = 4,000,006 points. 1,333,333 segments
    // would give exactly 4,000,000, which is not more than the limit.
    for (int i = 0; i < 1'333'335; ++i) longPath += " L1 1";
    longPath += "'/>";
    const std::string twoShapes = svgDocument("<rect width='5' height='5'/><rect width='6' height='6'/>");
    std::vector<std::string> shown;
    // Declared after shown, so it is destroyed first, and the observer cannot write to a list that
    // is already gone.
    AutoremovedObservers observers;
    observers.add(Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
        std::string(Alert::ALERTS_DISABLED_NOTIFICATION),
        [&](const std::shared_ptr<ui::AlertController>& a) { shown.push_back(a->message().value_or("")); }));
    struct Case {
        const char* label;
        std::string text;
        bool cancel;
        ErrorCode error;
        // Searching for an empty text succeeds at position 0, so a case that leaves this out
        // checks only the error code.
        const char* says = "";
        // A file not written from the text.
        std::function<std::filesystem::path()> file = nullptr;
        const char* alert = nullptr;  // the message key its alert shows, when checked
    };
    // These three are functions so that each path is prepared only when its case runs. This one
    // creates nothing: the missing file is the case.
    const auto gone = [&] { return temp.path() / "gone.svg"; };
    const auto folder = [&] {
        std::filesystem::create_directories(temp.path() / "folder.svg");
        return temp.path() / "folder.svg";
    };
    // 200 GB of zeros, left sparse: more than any machine's memory.
    const auto huge = [&] {
        std::ofstream(temp.path() / "huge.svg").close();
        // resize_file needs an existing file, hence the empty one made first. The cast matters
        // too: 200 << 30 does not fit in a 32-bit int.
        std::filesystem::resize_file(temp.path() / "huge.svg", uint64_t(200) << 30);
        return temp.path() / "huge.svg";
    };
    const char* damaged = "alert.error.failed_import.unsupported_or_corrupted";
    const char* unreadable = "alert.error.failed_import.read_failed";
    // The expected texts tell the refusals apart: the flat drawing is refused with its count of
    // 50001 shapes, the nested uses and the long path as past the limits.
    const Case cases[] = {
        {"an empty file, damaged", "", false, ErrorCode::unsupportedFileType, "is empty", nullptr, damaged},
        {"a file that is gone", "", false, ErrorCode::io, "cannot be read", gone, unreadable},
        {"a folder in the file's place", "", false, ErrorCode::io, "cannot be read", folder, unreadable},
        {"a file larger than the import reads whole", "", false, ErrorCode::pastLimit, "than the import reads", huge},
        {"more than 50,000 shapes", svgDocument(many), false, ErrorCode::pastLimit, "has 50001 shapes and"},
        {"uses expanding past 50,000 shapes", svgDocument(uses), false, ErrorCode::pastLimit, "past the limits"},
        {"a path of more than 4,000,000 points", svgDocument(longPath), false, ErrorCode::pastLimit, "past the limits"},
        {"cancelled after the first shape", twoShapes, true, ErrorCode::cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Taken anew for each case, so that a change left by one case is not blamed on the next.
        const size_t steps = screen->history->undoStack().size();
        const std::map<std::string, std::string> before = test::storedClipRecords(clip());
        const std::optional<Error> error = c.file ? importedAt(c.file(), c.cancel) : imported(c.text, c.cancel);
        EXPECT_EQ(codeOf(error), c.error);
        if (error) {
            EXPECT_NE(error->message.find(c.says), std::string::npos) << error->message;
        }
        if (error && c.alert) {
            // Emptied first, so the comparison below sees only the alert raised by this call and
            // also fails if more than one is raised.
            shown.clear();
            Import::handleImportError(*error, nullptr);
            EXPECT_EQ(shown, std::vector<std::string>{localized(c.alert)});
        }
        EXPECT_EQ(screen->history->undoStack().size(), steps);
        EXPECT_EQ(test::storedClipRecords(clip()), before);
        // A stopped render timer would leave the editor frozen after a failed import, so it is
        // checked after every case, provided that a canvas and its timer exist.
        if (const auto& canvas = screen->editor->canvas(); canvas && canvas->renderTimer()) {
            EXPECT_TRUE(canvas->renderTimer()->enabled()) << "the canvas renders again";
        }
    }
}

}  // namespace
}  // namespace pemlark
