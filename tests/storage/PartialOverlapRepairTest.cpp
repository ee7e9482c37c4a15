/*
 * Checks the pass that gives overlapping fills shared vertices where their outlines meet. The bare
 * steps come first, run on small stroke lists: bounds are computed, cuts are collected from them,
 * and the cuts are applied to the list in place. The whole pass then runs on layers saved in a
 * project, and the tests compare paths, update marks, the editor's recorded calls, the progress
 * screen and the clip read back from disk. Last, random fills are held against crossings worked
 * out separately by the helpers here. The fixture clears the update marks after adding layers, so
 * marks found later come from the pass.
 */
#include "engine/core/ProjectConfig.hpp"
#include "engine/editor/repair/ProjectRepair+PartialOverlaps.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/legacy/LegacyValues.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/json/Json.hpp"
#include "tests/testkit/LibraryScreensTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace pemlark {
namespace {

using testkit::drainUntil;
using librarytest::HeadlessProjectEditor;
using librarytest::HeadlessScreenPresenter;

// --- Outlines -----------------------------------------------------------------------------------

// A closed polygon of control points without handles.
Path::Subpath overlapPolygon(std::initializer_list<Float2> points) {
    // The two empty values beside the position leave the handles unset, so each edge becomes a
    // straight cubic of the form (p, p, q, q). Its parameter does not run evenly along the chord,
    // which overlapLineParameter accounts for.
    Path::Subpath subpath;
    subpath.closed = true;
    for (Float2 p : points) subpath.controlPoints.push_back({p, {}, {}});
    return subpath;
}

Path overlapPathOf(std::vector<Path::Subpath> subpaths) {
    Path path;
    path.subpaths = std::move(subpaths);
    return path;
}

// The corners run from (x, y) along the top or bottom side first, then up the side at x + w. The
// expected vertex lists depend on this start and direction, and with positive w and h the signed
// area comes out positive.
Path overlapRectangle(float x, float y, float w, float h) {
    return overlapPathOf({overlapPolygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}})});
}

// Each subpath turns into one entry of the stroke, in the same order, so subpath indices mean the
// same in both forms. The colour is the same for every stroke, which leaves the outlines as the
// only difference between two of them.
LegacyVectorStroke overlapStrokeOf(const Path& path) {
    LegacyVectorStroke stroke{{}, RGBAColor::black};
    for (const Path::Subpath& s : path.subpaths) stroke.subpaths.push_back({s.getCubicBeziers(s.closed)});
    return stroke;
}

// The three steps over a working list, as the pass runs them for one layer.
std::vector<LegacyVectorStroke> overlapStepsOver(std::vector<LegacyVectorStroke> strokes) {
    // The list needs its full size up front, because the bounds step is handed an index and the
    // list rather than appending to it.
    std::vector<Rect> bounds(strokes.size());
    Atomic<PartialOverlapSplits> splits;
    // This loop must finish before the next one starts: collecting cuts for one stroke is given
    // the bounds of the whole list, including strokes with higher indices.
    for (size_t i = 0; i < strokes.size(); ++i) PartialOverlapRepair::computeStrokeBounds(i, strokes, bounds);
    for (size_t i = 0; i < strokes.size(); ++i)
        PartialOverlapRepair::collectPartialOverlapSplits(i, strokes, bounds, splits, 0.01);
    std::unordered_map<int64_t, LegacyVectorStroke> results;
    // The cuts are applied to the strokes in place, and that list is what the helper returns. The
    // results map is required by the call but not looked at here;
    // CutsAtOnePointMakeNoPieceBetweenThem checks its size.
    PartialOverlapRepair::applyPartialOverlapSplits(splits, results, strokes);
    return strokes;
}

// Taking just the start point of each curve lists a closed outline's vertices once, since the end
// of a curve is the start of the next one. Whether the ends really join is checked apart from
// this.
std::vector<Float2> overlapVertices(const ClosedBezierPath& path) {
    std::vector<Float2> points;
    for (const CubicBezier& c : path.curves) points.push_back(c.p0);
    return points;
}

// The vertices of several subpaths follow one another in a single list, without a mark between
// them, so a count covers the whole path.
std::vector<Float2> overlapVertices(const Path& path) {
    std::vector<Float2> points;
    for (const Path::Subpath& s : path.subpaths)
        for (const PathControlPoint& p : s.controlPoints) points.push_back(p.position);
    return points;
}

size_t overlapVertexCount(const Path& path) { return overlapVertices(path).size(); }

// The vertex within 1e-3 of p, if any.
std::optional<Float2> overlapVertexNear(const std::vector<Float2>& vertices, Double2 p) {
    // Returns the stored vertex, not a yes or no, so that a caller can find the same meeting point
    // in two outlines and then compare the two values exactly. With several vertices in reach the
    // first in outline order wins.
    for (Float2 v : vertices)
        if (length(Double2(v) - p) < 1e-3) return v;
    return std::nullopt;
}

// Compares position by position, so the start vertex and the direction of the outline have to
// match too, not just the set of points.
void expectOverlapVertices(const std::vector<Float2>& actual, const std::vector<Float2>& expected) {
    // A differing size has to end the helper here, as the loop indexes both lists by the expected
    // size. The assertion returns from this helper alone; the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-4) << "vertex " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-4) << "vertex " << i;
    }
}

// The signed area a path's closed outline encloses: ½∮(x dy − y dx), exact per cubic with
// three-point Gauss-Legendre (the integrand has degree 5).
double overlapArea(const Path& path) {
    // The nodes are given for the interval from -1 to 1 and have to be mapped to the cubic's
    // parameter range from 0 to 1 below.
    static constexpr double NODES[3] = {-0.7745966692414834, 0.0, 0.7745966692414834};
    static constexpr double WEIGHTS[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
    double area = 0;
    // For the rectangle from (0, 0) to (10, 10) the sides on the axes add 0, while the sides at x
    // = 10 and y = 10 add 50 each, giving 100. The opposite direction would give -100. Curves are
    // requested as closed whatever the subpath's own flag says.
    for (const Path::Subpath& s : path.subpaths)
        for (const CubicBezier& c : s.getCubicBeziers(true)) {
            const Bezier64 b = Bezier64::fromBezier32(c);
            for (int i = 0; i < 3; ++i) {
                // Maps the three nodes to about 0.113, 0.5 and 0.887.
                const double t = 0.5 * (NODES[i] + 1);
                const Double2 p = b.point(t), d = b.tangent(t);
                // Of the two factors 0.5, one belongs to the area formula and the other to halving
                // the interval's length from 2 to 1. Dropping either would double the area.
                area += 0.5 * WEIGHTS[i] * 0.5 * (p.x * d.y - p.y * d.x);
            }
        }
    return area;
}

// --- The steps ----------------------------------------------------------------------------------

TEST(PartialOverlapStepsTest, MeetingPointsCutTheCurvesTheyLieInside) {
    // Vertices are expected in outline order after the cut. A meeting point adds a vertex just to
    // the outline that has it inside a curve; where it already is an end point, nothing is added.
    struct Case {
        const char* label;
        Path a, b;
        std::vector<Float2> verticesA, verticesB;
        std::vector<Float2> crossings;  // inside a curve of both: one value in both outlines
    };
    // In the crossing case the edge from (15, -5) to (5, 3) climbs 8 units and reaches y = 0 after
    // 5 of them, at x = 15 - 10 * 5/8 = 8.75. The edge back down at x = 5 gives (5, 0). In the
    // shared stretch the sides at x = 10 cover y from 0 to 10 and from 3 to 15, so the first
    // outline gains (10, 3) and the second (10, 10).
    const Case cases[] = {
        {"corners meeting at end points only", overlapRectangle(0, 0, 10, 10), overlapRectangle(10, 10, 5, 5),
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
         {{10, 10}, {15, 10}, {15, 15}, {10, 15}},
         {}},
        {"outlines crossing inside one curve of each", overlapPathOf({overlapPolygon({{0, 0}, {10, 0}, {10, 10}})}),
         overlapPathOf({overlapPolygon({{5, -5}, {15, -5}, {5, 3}})}),
         {{0, 0}, {5, 0}, {8.75f, 0}, {10, 0}, {10, 10}},
         {{5, -5}, {15, -5}, {8.75f, 0}, {5, 3}, {5, 0}},
         {{5, 0}, {8.75f, 0}}},
        {"a shared stretch of boundary", overlapRectangle(0, 0, 10, 10), overlapRectangle(10, 3, 10, 12),
         {{0, 0}, {10, 0}, {10, 3}, {10, 10}, {0, 10}},
         {{10, 3}, {20, 3}, {20, 15}, {10, 15}, {10, 10}},
         {}},
        {"a stretch covering a whole curve of one", overlapRectangle(0, 0, 10, 10), overlapRectangle(10, -2, 4, 14),
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
         {{10, -2}, {14, -2}, {14, 12}, {10, 12}, {10, 10}, {10, 0}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<LegacyVectorStroke> out = overlapStepsOver({overlapStrokeOf(c.a), overlapStrokeOf(c.b)});
        const std::vector<Float2> inA = overlapVertices(out[0].subpaths[0]), inB = overlapVertices(out[1].subpaths[0]);
        expectOverlapVertices(inA, c.verticesA);
        expectOverlapVertices(inB, c.verticesB);
        for (Float2 crossing : c.crossings) {
            // Both searches allow a small distance, but the two vertices found must then be equal
            // to the last bit. Nearly equal values would leave a hairline gap or overlap between
            // the two fills.
            const auto a = overlapVertexNear(inA, Double2(crossing)), b = overlapVertexNear(inB, Double2(crossing));
            ASSERT_TRUE(a && b);
            EXPECT_EQ(*a, *b);
        }
        // The pieces join: each curve ends where the next begins, within the intersection's accuracy.
        for (const LegacyVectorStroke& stroke : out) {
            // The index wraps round, so the last curve is also checked against the first and the
            // outline is known to close.
            const std::vector<CubicBezier>& curves = stroke.subpaths[0].curves;
            for (size_t i = 0; i < curves.size(); ++i)
                EXPECT_LT(length(curves[i].p3 - curves[(i + 1) % curves.size()].p0), 1e-3f) << i;
        }
    }
}

// The bow tie's diagonals cross at (5, 5), yet no cut may appear there, because meeting points are
// sought between different shapes. The distant rectangle is there so that the list holds more than
// one stroke, and the whole list has to come back equal.
TEST(PartialOverlapStepsTest, OneShapeNeverMeetsItself) {
    // A bow tie crossing itself, and a shape far from it.
    const Path bowTie = overlapPathOf({overlapPolygon({{0, 0}, {10, 10}, {10, 0}, {0, 10}})});
    const std::vector<LegacyVectorStroke> in{overlapStrokeOf(bowTie), overlapStrokeOf(overlapRectangle(50, 50, 1, 1))};
    EXPECT_EQ(overlapStepsOver(in), in);
}

TEST(PartialOverlapStepsTest, CutsAtOnePointMakeNoPieceBetweenThem) {
    // The handles are deliberately uneven: at t = 0.5 this cubic lies at x = 46.25, while the cuts
    // below record (50, 0). The expected piece ends are the recorded points, so applying a cut
    // must use its point and not the curve's own value at t.
    const CubicBezier line{{0, 0}, {30, 0}, {60, 0}, {100, 0}};
    const CubicBezier back{{100, 0}, {60, 10}, {30, 10}, {0, 0}};
    struct Case {
        const char* label;
        std::vector<CurveModificationSplit> cuts;  // on curve 0, in any order
        std::vector<std::pair<Float2, Float2>> pieces;  // end points of the curves replacing it
    };
    // Cuts are dropped together by the distance between their points, not by their parameters.
    // Points 0.005 apart leave no piece between them, so one piece ends at x = 50 and the next
    // starts at 50.005. Points 1 apart keep a piece of their own, as does the last half unit
    // before the end. The first case lists its cuts backwards and still expects pieces in curve
    // order.
    const Case cases[] = {
        {"two cuts", {{0.7f, {70, 0}}, {0.3f, {30, 0}}}, {{{0, 0}, {30, 0}}, {{30, 0}, {70, 0}}, {{70, 0}, {100, 0}}}},
        // One meeting point reached from two curves of the other outline.
        {"cuts 0.005 apart", {{0.5f, {50, 0}}, {0.50005f, {50.005f, 0}}}, {{{0, 0}, {50, 0}}, {{50.005f, 0}, {100, 0}}}},
        // Crossings a unit apart on a long curve are two, however close their parameters.
        {"cuts 0.01 apart in t", {{0.5f, {50, 0}}, {0.51f, {51, 0}}},
         {{{0, 0}, {50, 0}}, {{50, 0}, {51, 0}}, {{51, 0}, {100, 0}}}},
        {"a last cut half a unit from the end", {{0.5f, {50, 0}}, {0.995f, {99.5f, 0}}},
         {{{0, 0}, {50, 0}}, {{50, 0}, {99.5f, 0}}, {{99.5f, 0}, {100, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // One stroke with one closed outline of two curves: the line out and the bent curve back.
        std::vector<LegacyVectorStroke> strokes{{{ClosedBezierPath{{line, back}}}, RGBAColor::black}};
        Atomic<PartialOverlapSplits> splits;
        splits.update([&](PartialOverlapSplits& map) {
            map[{0, 0, 0}] = c.cuts;
            // Once curve 0 is replaced by two or three pieces, position 1 in the new list no
            // longer holds the returning curve. This cut shows that indices refer to the outline
            // before cutting, and that the pieces of the first curve do not shift it.
            map[{0, 0, 1}] = {{0.5f, back.point(0.5f)}};  // the later curve is cut too
        });
        std::unordered_map<int64_t, LegacyVectorStroke> results;
        PartialOverlapRepair::applyPartialOverlapSplits(splits, results, strokes);

        const std::vector<CubicBezier>& curves = strokes[0].subpaths[0].curves;
        // The 2 stands for the returning curve, which its single cut divides into two pieces. The
        // size has to be settled before the indexing below.
        ASSERT_EQ(curves.size(), c.pieces.size() + 2);
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(curves[i].p0, c.pieces[i].first) << i;
            EXPECT_EQ(curves[i].p3, c.pieces[i].second) << i;
            // Pieces keep to the curve: the line's handles stay on it.
            EXPECT_EQ(curves[i].p1.y, 0.0f) << i;
        }
        // The halves of the returning curve must follow directly after the line's pieces, meet at
        // its middle and lead back to the start.
        EXPECT_EQ(curves[c.pieces.size()].p0, Float2(100, 0));
        EXPECT_EQ(curves[c.pieces.size()].p3, back.point(0.5f));
        EXPECT_EQ(curves.back().p3, Float2(0, 0));
        // Cuts on two curves of the same stroke still make one result, as both belong to the one
        // stroke that changed.
        EXPECT_EQ(results.size(), 1u);
    }
}

// --- The pass over a project -----------------------------------------------------------------------

class PartialOverlapRepairTest : public librarytest::LibraryFixture {
public:  // the cases' makers build with it
    void SetUp() override {
        LibraryFixture::SetUp();
        presenter = std::make_shared<HeadlessScreenPresenter>();
        editor = std::make_shared<HeadlessProjectEditor>(presenter);
        project = library().createProject(ProjectConfig{"Fills", {64, 48}, 12, SmartSetupWorkflow::traditional,
                                                        TexturePixelFormat::bgra8},
                                          std::nullopt, true, services());
        clip = clips().get(project->scenes()[0], project->id());
        // The new clip's layer order is searched for a standard layer, and its id is kept as the
        // home of the drawings that addToClip makes. If there were several, the last one would be
        // used.
        for (const GUID& id : clip->data.animationLayerOrder)
            if (clip->layers[id]->type() == LayerType::standard) animation = id;
        // A failed assertion in the set-up keeps the test body from running, so addToClip can use
        // the id without checking it.
        ASSERT_TRUE(animation);
        ASSERT_TRUE(ProjectSaves::save(*project, services()));
    }

    // The layer as the content of a new drawing of the animation layer (or in no drawing), and the
    // given layers beside it in the clip.
    void addToClip(const std::shared_ptr<BaseLayer>& layer, bool inDrawing = true,
                   std::vector<std::shared_ptr<BaseLayer>> alsoInClip = {}) {
        // The drawing takes the layer in before the children are linked below, since they copy the
        // layer's drawing id. Without a drawing the layer goes into the clip with the id it
        // already had.
        if (inDrawing) {
            auto drawing = std::make_shared<AnimationDrawing>(GUID(), *animation, 1, 4);
            drawing->add(*layer);
            static_cast<StandardAnimationLayer&>(*clip->layers[*animation]).drawings.push_back(drawing->id());
            clip->drawings.add(drawing);
            clip->markDrawingAsAdded(drawing->id());
        }
        // Children of a group are not added to the drawing directly. They belong to it through the
        // copied drawing id and the id of their parent group. Companions of a layer that is not a
        // group get no such links.
        if (layer->type() == LayerType::group)
            for (const std::shared_ptr<BaseLayer>& child : alsoInClip) {
                child->drawingId = layer->drawingId;
                child->parentGroupId = layer->id();
            }
        // The layer joins the list last, so the children are in the clip before the group that
        // refers to them.
        alsoInClip.push_back(layer);
        for (const std::shared_ptr<BaseLayer>& l : alsoInClip) {
            clip->layers.add(l);
            clip->markLayerAsAdded(l->id());
        }
        clip->markLayerAsUpdated(*animation);
        ASSERT_TRUE(clips().saveAllChanges(project->id()));
        // Adding and marking layers may set the same marks that updated() reads. Clearing them
        // after the save means that a mark found after repair() was set by the pass.
        clip->refreshFlags = {};
    }
    // Shapes keep the order of the paths, so shape i can be compared with path i. They get a plain
    // fill and no stroke of their own, the form the pass accepts; the tests for excluded layers
    // start from here and change one thing. An empty list gives a layer without shapes.
    std::shared_ptr<VectorLayer> vectorLayerOf(std::vector<Path> paths) {
        auto layer = std::make_shared<VectorLayer>(GUID());
        for (Path& p : paths) layer->shapes.push_back(VectorLayerShape{.path = std::move(p), .fill = Fill::color(RGBAColor::black)});
        return layer;
    }
    std::shared_ptr<PathLayer> pathLayerOf(Path path) {
        auto layer = std::make_shared<PathLayer>(GUID());
        layer->path = std::move(path);
        return layer;
    }
    // Runs the pass to its end.
    void repair() {
        // The task stays in a local variable while the main queue is drained, since its state is
        // what tells that the pass has ended.
        const dispatch::MainTask task = removePartialOverlaps(manager(), project, editor, presenter);
        ASSERT_TRUE(drainUntil([&] { return task.isDone(); }));
    }
    // Tells whether the layer was marked since the last addToClip, so it also covers layers whose
    // outline came out the same as before.
    [[nodiscard]] bool updated(const GUID& layer) const {
        return clip->refreshFlags.layersUpdatedSinceLastRefresh.contains(layer);
    }

    std::shared_ptr<HeadlessScreenPresenter> presenter;
    std::shared_ptr<HeadlessProjectEditor> editor;
    std::shared_ptr<Project> project;
    std::shared_ptr<AnimationClip> clip;
    std::optional<GUID> animation;
};

// Two triangles whose outlines cross twice, on one curve of the first.
std::vector<Path> overlapCrossingPair() {
    return {overlapPathOf({overlapPolygon({{0, 0}, {10, 0}, {10, 10}})}),
            overlapPathOf({overlapPolygon({{5, -5}, {15, -5}, {5, 3}})})};
}

// The same pair of fills is put in twice, once as two shapes of a vector layer and once as two
// path layers in a group, and both forms must gain the same vertices.
TEST_F(PartialOverlapRepairTest, RewritesQualifyingLayersSavesAndRestoresTheEditor) {
    const auto vector = vectorLayerOf(overlapCrossingPair());
    addToClip(vector);
    const std::vector<Path> pair = overlapCrossingPair();
    auto groupA = pathLayerOf(pair[0]);
    auto groupB = pathLayerOf(pair[1]);
    auto group = std::make_shared<GroupLayer>(GUID());
    group->children = {groupA->id(), groupB->id()};
    addToClip(group, true, {groupA, groupB});
    // Drops whatever was recorded during the set-up, because the calls are compared below as one
    // exact list.
    editor->calls.clear();

    repair();

    for (const Path& path : {vector->shapes[0].path, groupA->path}) {
        SCOPED_TRACE("first fill");
        expectOverlapVertices(overlapVertices(path), {{0, 0}, {5, 0}, {8.75f, 0}, {10, 0}, {10, 10}});
        EXPECT_TRUE(path.subpaths[0].closed);
    }
    for (const Path& path : {vector->shapes[1].path, groupB->path}) {
        SCOPED_TRACE("second fill");
        expectOverlapVertices(overlapVertices(path), {{5, -5}, {15, -5}, {8.75f, 0}, {5, 3}, {5, 0}});
    }
    EXPECT_TRUE(updated(vector->id()));
    EXPECT_TRUE(updated(groupA->id()));
    EXPECT_TRUE(updated(groupB->id()));
    // The new vertices lie in the children's paths, and the group itself holds just their ids, so
    // it must not be marked.
    EXPECT_FALSE(updated(group->id()));

    // Saving goes off first and comes back last, with the editor inactive in between. The history
    // is reset before the editor is active again, so no undo step can bring back outlines from
    // before the pass.
    EXPECT_EQ(editor->calls,
              (std::vector<std::string>{"saving false", "active false", "history reset", "active true", "saving true"}));
    // Two layers were repaired, but the whole pass shares a single screen.
    ASSERT_EQ(presenter->screens.size(), 1u);
    const librarytest::PresentedProgress& screen = *presenter->screens[0];
    EXPECT_EQ(screen.options.taskName, "Repairing overlapping fills");
    EXPECT_FALSE(screen.options.autoDismiss);
    EXPECT_FALSE(screen.options.onCancel);
    EXPECT_FALSE(screen.animated);
    // The screen came up without animation but leaves with it. The optional also tells apart a
    // screen that was not dismissed at all.
    EXPECT_EQ(screen.dismissedAnimated, std::optional<bool>(true));
    EXPECT_FLOAT_EQ(screen.published.back(), 1.0f);

    // On disk: the clip as repaired, in a sound database.
    const std::filesystem::path file = ProjectPaths::pathForAnimation(clip->id(), project->id());
    EXPECT_TRUE(librarytest::passesIntegrityCheck(file));
    const std::shared_ptr<AnimationClip> stored = AnimationClipLoader::load(file);
    ASSERT_TRUE(stored);
    // Comparing the loaded clip with the one in memory would reveal a path that was changed and
    // marked but not written.
    EXPECT_EQ(librarytest::storedFormOf(*stored), librarytest::storedFormOf(*clip));
}

TEST_F(PartialOverlapRepairTest, LayersThatDoNotQualifyStayAsTheyAre) {
    struct Case {
        const char* label;
        // Builds the layers of one case and hands back those to watch. The fixture comes in as a
        // parameter because the makers are set up apart from the test object they later act on.
        std::function<void(PartialOverlapRepairTest&, std::vector<std::shared_ptr<BaseLayer>>&)> make;
        bool rewritten = false;  // eligible, only never meeting: marked updated, unchanged
    };
    // The inner function copies the change to make, as it is called long after this outer call has
    // returned. Just the second shape is altered, while the whole layer is watched: one unfit
    // shape must keep the first from being cut as well.
    const auto vectorWith = [](std::function<void(VectorLayerShape&)> spoil) {
        return [spoil](PartialOverlapRepairTest& t, std::vector<std::shared_ptr<BaseLayer>>& watched) {
            auto layer = t.vectorLayerOf(overlapCrossingPair());
            spoil(layer->shapes[1]);
            t.addToClip(layer);
            watched.push_back(layer);
        };
    };
    const auto groupWith = [](std::function<void(PathLayer&)> spoil) {
        return [spoil](PartialOverlapRepairTest& t, std::vector<std::shared_ptr<BaseLayer>>& watched) {
            const std::vector<Path> pair = overlapCrossingPair();
            auto a = t.pathLayerOf(pair[0]);
            auto b = t.pathLayerOf(pair[1]);
            // The change is made before the layer is added, so it is part of the saved clip. The
            // intact sibling is watched too, since one unfit child rules out the whole group.
            spoil(*b);
            auto group = std::make_shared<GroupLayer>(GUID());
            group->children = {a->id(), b->id()};
            t.addToClip(group, true, {a, b});
            watched.insert(watched.end(), {a, b});
        };
    };
    // Except for the last, each case departs from an accepted layer in one respect.
    // Default-constructed keyframe data is enough to exclude a group, and so is a stroke gradient
    // that starts clear and reaches half opacity.
    const Case cases[] = {
        {"a shape with a visible stroke", vectorWith([](VectorLayerShape& s) {
             s.strokeWidth = 1;
             s.strokeColor = Fill::color(RGBAColor::black);
         })},
        {"a shape with a gradient stroke", vectorWith([](VectorLayerShape& s) {
             s.strokeWidth = 1;
             GradientFill gradient;
             gradient.gradient.colors = {{RGBAColor::clear, 0}, {RGBAColor{{1, 0, 0}, 0.5f}, 1}};
             s.strokeColor = Fill::gradient(gradient);
         })},
        {"a shape with an open subpath", vectorWith([](VectorLayerShape& s) { s.path.subpaths[0].closed = false; })},
        {"a shape with a rounded corner", vectorWith([](VectorLayerShape& s) { s.path.cornerRadius[{0, 1}] = 2; })},
        {"a group child with keyframe data", groupWith([](PathLayer& l) { l.keyframes = KeyframeData(); })},
        {"a group child with a visible stroke", groupWith([](PathLayer& l) {
             l.strokeWidth = 2;
             l.strokeColor = Fill::color(RGBAColor::black);
         })},
        {"a group holding a text layer",
         [](PartialOverlapRepairTest& t, std::vector<std::shared_ptr<BaseLayer>>& watched) {
             auto a = t.pathLayerOf(overlapCrossingPair()[0]);
             auto b = t.pathLayerOf(overlapCrossingPair()[1]);
             auto text = std::make_shared<TextLayer>(GUID());
             auto group = std::make_shared<GroupLayer>(GUID());
             // The text layer sits between two paths that would otherwise be cut, so its presence
             // alone has to hold the group back.
             group->children = {a->id(), text->id(), b->id()};
             t.addToClip(group, true, {a, b, text});
             watched.insert(watched.end(), {a, b});
         }},
        {"a layer in no drawing",
         [](PartialOverlapRepairTest& t, std::vector<std::shared_ptr<BaseLayer>>& watched) {
             auto layer = t.vectorLayerOf(overlapCrossingPair());
             t.addToClip(layer, false);
             watched.push_back(layer);
         }},
        {"fills of two layers",
         [](PartialOverlapRepairTest& t, std::vector<std::shared_ptr<BaseLayer>>& watched) {
             // Each fill gets a layer and a drawing of its own. Both layers qualify and are
             // marked, but fills are compared within one layer, so the crossing between these two
             // leaves no vertex.
             auto first = t.vectorLayerOf({overlapCrossingPair()[0]});
             auto second = t.vectorLayerOf({overlapCrossingPair()[1]});
             t.addToClip(first);
             t.addToClip(second);
             watched.insert(watched.end(), {first, second});
         },
         true},
    };
    // The clip is shared by the cases and keeps their layers, so later passes also run over
    // earlier ones. Adding a case's layers clears the marks, and just the watched layers are
    // compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::shared_ptr<BaseLayer>> watched;
        c.make(*this, watched);
        std::vector<std::string> before;
        // The snapshot follows the adding of the layers, which sets their drawing and parent ids,
        // so that any difference is due to the pass.
        for (const auto& layer : watched) before.push_back(layer->toJson().dump());
        repair();
        for (size_t i = 0; i < watched.size(); ++i) {
            EXPECT_EQ(watched[i]->toJson().dump(), before[i]);
            EXPECT_EQ(updated(watched[i]->id()), c.rewritten);
        }
    }
}

TEST_F(PartialOverlapRepairTest, EligibleLayersAreRewrittenEvenWithoutMeetingPoints) {
    Path single = overlapRectangle(40, 40, 5, 5);
    single.subpaths.push_back(overlapPolygon({{1, 1}}));  // one point: no curves
    auto layer = vectorLayerOf({overlapRectangle(0, 0, 5, 5), single});
    auto empty = vectorLayerOf({});
    auto emptyGroup = std::make_shared<GroupLayer>(GUID());
    addToClip(layer);
    addToClip(empty);
    // A group without children has no path to check; it is there to take the pass through an empty
    // list of children.
    addToClip(emptyGroup);

    repair();
    EXPECT_TRUE(updated(layer->id()));
    EXPECT_TRUE(updated(empty->id()));
    expectOverlapVertices(overlapVertices(layer->shapes[0].path), {{0, 0}, {5, 0}, {5, 5}, {0, 5}});
    // Outlines are rebuilt from their curves. A single point yields none, so its subpath comes
    // back closed but without control points. It still keeps its place, which leaves the positions
    // of other subpaths unchanged.
    ASSERT_EQ(layer->shapes[1].path.subpaths.size(), 2u);
    EXPECT_TRUE(layer->shapes[1].path.subpaths[1].controlPoints.empty());
    EXPECT_TRUE(layer->shapes[1].path.subpaths[1].closed);
}

TEST_F(PartialOverlapRepairTest, WithoutClipsTheScreenComesAndGoesAndSavingReturns) {
    // Emptying the project's list of animations leaves the pass no clip to work on.
    project->resources()->animations.update([](auto& set) { set.clear(); });
    editor->active = false;
    editor->calls.clear();
    repair();
    // An editor that was inactive beforehand gets no call to change that and must not be activated
    // at the end. Saving is still switched off and on, and the history is reset even though
    // nothing was cut.
    EXPECT_EQ(editor->calls, (std::vector<std::string>{"saving false", "history reset", "saving true"}));
    EXPECT_FALSE(editor->active);
    EXPECT_EQ(presenter->screensOnScreen(), 0u);
    EXPECT_EQ(presenter->screens.size(), 1u);
}

// --- Random fills --------------------------------------------------------------------------------

// A star-shaped polygon around a centre.
Path overlapRandomStar(std::mt19937& random) {
    std::uniform_real_distribution<float> centre(20, 80), radius(5, 25);
    std::uniform_int_distribution<int> corners(3, 8);
    // Braces fix the order of evaluation from left to right, so x is drawn before y. With a seeded
    // generator the order of the draws decides the shapes.
    const Float2 c{centre(random), centre(random)};
    const int n = corners(random);
    Path::Subpath subpath;
    subpath.closed = true;
    for (int i = 0; i < n; ++i) {
        // Each corner gets its own slice of the circle and stays clear of the slice's borders, so
        // the corners go round in order and no two share a direction. With four corners the first
        // lies between 9 and 81 degrees, the second between 99 and 171.
        const double angle = 2 * M_PI * (i + std::uniform_real_distribution<double>(0.1, 0.9)(random)) / n;
        const float r = radius(random);
        subpath.controlPoints.push_back(
            {c + Float2(float(std::cos(angle)) * r, float(std::sin(angle)) * r), {}, {}});
    }
    return overlapPathOf({subpath});
}

// The parameter t of the straight cubic (p, p, q, q) at the fraction u of its chord: u = 3t² − 2t³.
double overlapLineParameter(double u) {
    // Halves the range until it is down to the precision of a double. This works because u rises
    // steadily with t from 0 to 1. At u = 0.15625 it closes in on t = 0.25, as 3 * 0.0625 - 2 *
    // 0.015625 gives that value.
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (3 * mid * mid - 2 * mid * mid * mid < u ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// One edge of one polygon at the parameter t of its straight cubic.
struct OverlapEdgePoint {
    // Edge i runs from control point i to the next one, and the last edge leads back to point 0.
    size_t shape, edge;
    double t;
};

// Side a belongs to the shape passed first, which in the random test is the one with the lower
// index.
struct OverlapCrossing {
    Double2 point;
    OverlapEdgePoint a, b;
};

// Proper crossings of the straight edges of two polygons.
void overlapCrossingsOf(size_t shapeA, const Path::Subpath& a, size_t shapeB, const Path::Subpath& b,
                        std::vector<OverlapCrossing>& crossings) {
    const size_t na = a.controlPoints.size(), nb = b.controlPoints.size();
    for (size_t i = 0; i < na; ++i)
        for (size_t j = 0; j < nb; ++j) {
            const Double2 p(a.controlPoints[i].position), p2(a.controlPoints[(i + 1) % na].position);
            const Double2 q(b.controlPoints[j].position), q2(b.controlPoints[(j + 1) % nb].position);
            // Solves p + r * u = q + s * v. For the edges (0, 0) to (10, 0) and (15, -5) to (5, 3)
            // the denominator is 80, which gives u = 70/80 = 0.875 and v = 50/80 = 0.625, so the
            // crossing lies at (8.75, 0).
            const Double2 r = p2 - p, s = q2 - q;
            const double den = r.x * s.y - r.y * s.x;
            // Parallel edges have no single crossing and would divide by nearly zero. Edges that
            // share a stretch are skipped here as well, so the random test checks its touching
            // rectangles separately.
            if (std::abs(den) < 1e-12) continue;
            const double u = ((q.x - p.x) * s.y - (q.y - p.y) * s.x) / den;
            const double v = ((q.x - p.x) * r.y - (q.y - p.y) * r.x) / den;
            // Strict limits leave out meetings at a corner, where at least one outline already has
            // its vertex.
            if (u <= 0 || u >= 1 || v <= 0 || v >= 1) continue;
            crossings.push_back(
                {p + r * u, {shapeA, i, overlapLineParameter(u)}, {shapeB, j, overlapLineParameter(v)}});
        }
}

// Whether the crossing lies clear of its edges' ends and of every other crossing on them, in the
// cubics' parameters: there the pass must place a vertex.
bool overlapIsClear(const std::vector<OverlapCrossing>& all, const OverlapCrossing& x) {
    // A straight cubic moves slowly near its ends: t = 0.03 is just 0.0026 of the chord. The
    // margin therefore excludes a much shorter piece of the edge than it seems to.
    constexpr double MARGIN = 0.03;
    const auto near = [](const OverlapEdgePoint& p, const OverlapEdgePoint& q) {
        return p.shape == q.shape && p.edge == q.edge && std::abs(p.t - q.t) < MARGIN;
    };
    for (const OverlapEdgePoint& side : {x.a, x.b}) {
        if (side.t < MARGIN || side.t > 1 - MARGIN) return false;
        // The crossing itself is recognised by its address, so x has to be an element of the list.
        // A copy would find its original right beside it and never count as clear.
        for (const OverlapCrossing& other : all)
            if (&other != &x && (near(side, other.a) || near(side, other.b))) return false;
    }
    return true;
}

TEST_F(PartialOverlapRepairTest, RandomFillsGainSharedVerticesKeepTheirAreasAndASecondPassAddsNone) {
    std::mt19937 random(20240611);
    // Layers of earlier rounds stay in the clip, but their fills do not cut those of the new
    // layer, because the pass compares fills within one layer.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Path> paths;
        for (int i = 0; i < 7; ++i) paths.push_back(overlapRandomStar(random));
        // Rectangles touching along part of an edge: the shared stretch's ends become vertices.
        std::uniform_real_distribution<float> offset(2, 8);
        // The two rectangles share the line at x + 10 from y + dy to y + 10, which is 2 to 8 units
        // long. With x = 40, y = 50 and dy = 3 the left one must gain (50, 53) and the right one
        // (50, 60).
        const float x = offset(random) * 10, y = offset(random) * 10, dy = offset(random);
        paths.push_back(overlapRectangle(x, y, 10, 10));
        paths.push_back(overlapRectangle(x + 10, y + dy, 10, 10));
        const std::vector<Path> original = paths;
        auto layer = vectorLayerOf(paths);
        addToClip(layer);

        repair();
        std::vector<size_t> counts;
        for (size_t i = 0; i < original.size(); ++i) {
            const Path& repaired = layer->shapes[i].path;
            // Cutting an outline must not change what it encloses. The relative part of the
            // tolerance follows the size of the fill, and the fixed part keeps it from vanishing
            // for thin ones.
            EXPECT_NEAR(overlapArea(repaired), overlapArea(original[i]), 1e-3 * std::abs(overlapArea(original[i])) + 1e-3)
                << "shape " << i;
            counts.push_back(overlapVertexCount(repaired));
        }
        std::vector<OverlapCrossing> crossings;
        // Pairs each shape with the later ones, so a pair is seen once and no shape is paired with
        // itself. The original outlines are used, which keeps the expected crossings independent
        // of the pass.
        for (size_t a = 0; a < original.size(); ++a)
            for (size_t b = a + 1; b < original.size(); ++b)
                overlapCrossingsOf(a, original[a].subpaths[0], b, original[b].subpaths[0], crossings);
        size_t checked = 0;
        for (const OverlapCrossing& crossing : crossings) {
            if (!overlapIsClear(crossings, crossing)) continue;
            ++checked;
            const auto inA = overlapVertexNear(overlapVertices(layer->shapes[crossing.a.shape].path), crossing.point);
            const auto inB = overlapVertexNear(overlapVertices(layer->shapes[crossing.b.shape].path), crossing.point);
            ASSERT_TRUE(inA && inB) << "shapes " << crossing.a.shape << " and " << crossing.b.shape << " at "
                                    << crossing.point.x << ", " << crossing.point.y;
            EXPECT_EQ(*inA, *inB);
        }
        // If the margins excluded nearly every crossing, the loop above would pass without testing
        // much. At least four checked crossings are required per round.
        EXPECT_GT(checked, 3u);
        const size_t left = original.size() - 2, right = original.size() - 1;
        EXPECT_TRUE(overlapVertexNear(overlapVertices(layer->shapes[left].path), Double2(x + 10, y + dy)));
        EXPECT_TRUE(overlapVertexNear(overlapVertices(layer->shapes[right].path), Double2(x + 10, y + 10)));

        // The new vertices now lie at curve ends, where a meeting point cuts nothing, so running
        // the pass again must leave each shape's vertex count alone.
        repair();
        for (size_t i = 0; i < original.size(); ++i) EXPECT_EQ(overlapVertexCount(layer->shapes[i].path), counts[i]) << i;
    }
}

}  // namespace
}  // namespace pemlark
