// The path gizmo: its handles per control point and the selected point's tangent handles, drags
// with the inferred point type (and a second finger breaking it), the point types and the
// point-type actions, the popovers' contents, and the overlay's batches on the editor's canvas.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/tools/path/PathGizmo.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace pemlark::test {
namespace {

// The gizmo's owner: a path, a selection and what the gizmo reported.
class GizmoOwner final : public PathGizmoDelegate {
public:
    // Both source and sink: the gizmo reads it through getPath, and updateControlPoint writes
    // drags back into it, so a later read sees the moved point. Tests that change it directly call
    // refresh() before they look at the handles.
    std::optional<Path> path;
    PathControlPointIndexSet selected;
    bool interactive = true;
    bool consumeTaps = false;
    struct Update {
        ContinuousInputState state;
        int64_t i, j;
        Float2 position, in, out;
    };
    // Kept in arrival order, so back() is the latest report and the growth of size() counts the
    // reports between two steps.
    std::vector<Update> updates;

    std::optional<Path> getPath() override { return path; }
    PathControlPointIndexSet getSelectedControlPointIndices() override { return selected; }
    AffineTransform getLayerToWorldTransform() override { return AffineTransform::identity; }
    bool isControlPointInteractive(int64_t, int64_t) override { return interactive; }
    bool canDeleteControlPoint(int64_t, int64_t) override { return true; }
    bool canClosePath(int64_t i, int64_t j) override {
        // Closing is offered only at the two ends of an open subpath: with three points, j = 0 and
        // j = 2 qualify and j = 1 does not. The index i is used unchecked, so it has to name an
        // existing subpath.
        return path && !path->subpaths[size_t(i)].closed && (j == 0 || j == int64_t(path->subpaths[size_t(i)].controlPoints.size()) - 1);
    }
    // The tapped point replaces the whole selection before the result is returned, even when the
    // tap is consumed. The popover test relies on this: the second tap on a handle finds its point
    // already selected.
    bool didTapControlPoint(GizmoHandle& handle) override {
        selected = {{handle.idI, handle.idJ}};
        return consumeTaps;
    }
    // The call is recorded first, then applied to the path. The path must be set and i and j must
    // be in range, since nothing here checks them.
    void updateControlPoint(ContinuousInputState state, int64_t i, int64_t j, Float2 position, Float2 in, Float2 out) override {
        updates.push_back({state, i, j, position, in, out});
        PathControlPoint& p = path->subpaths[size_t(i)].controlPoints[size_t(j)];
        p = {position, in, out};
    }
};

// Points are written as {position, in tangent, out tangent}. Tangents are offsets from the
// position, so {} stands for a zero tangent and moving a point needs no change to them.
Path::Subpath subpathOf(std::vector<PathControlPoint> points, bool closed = false) {
    Path::Subpath s;
    s.controlPoints = std::move(points);
    s.closed = closed;
    return s;
}

// The owner starts with no path and an empty selection, and the gizmo is not refreshed here. Each
// test fills in the owner and then calls refresh().
struct GizmoFixture {
    std::shared_ptr<GizmoOwner> owner = std::make_shared<GizmoOwner>();
    std::shared_ptr<PathGizmo> gizmo = PathGizmo::make({}, graphics::Rect{});
    GizmoFixture() { gizmo->delegate = owner; }
};

TEST(PathGizmo, AZeroFrameBecomesOneByOne) {
    const auto gizmo = PathGizmo::make({}, graphics::Rect{{3, 4}, {0, 0}});
    EXPECT_EQ(gizmo->frame().size.width, 1);
    EXPECT_EQ(gizmo->frame().origin.x, 3);
}

TEST(PathGizmo, HandlesFollowThePointsAcrossSubpaths) {
    GizmoFixture f;
    Path path;
    // The handles form one flat list over subpaths of 2, 0 and 3 points: entries 0 and 1 belong to
    // subpath 0, entries 2 to 4 to subpath 2. Entry 2 is therefore (2, 0), keeping the real
    // subpath index although subpath 1 adds nothing.
    path.subpaths = {subpathOf({{{0, 0}, {}, {}}, {{10, 0}, {}, {}}}), subpathOf({}),
                     subpathOf({{{20, 5}, {}, {}}, {{30, 5}, {}, {}}, {{40, 5}, {}, {}}})};
    f.owner->path = path;
    f.gizmo->refresh();
    ASSERT_EQ(f.gizmo->handles().size(), 5u);
    EXPECT_EQ(f.gizmo->handles()[2]->idI, 2) << "the empty subpath gets no handles";
    EXPECT_EQ(f.gizmo->handles()[2]->idJ, 0);
    EXPECT_EQ(f.gizmo->handlePositions()[4], (Float2{40, 5}));
    // The address is kept only to compare identity after the next refresh; it is not dereferenced.
    const GizmoHandle* kept = f.gizmo->handles()[0].get();

    path.subpaths.pop_back();
    f.owner->path = path;
    f.gizmo->refresh();
    EXPECT_EQ(f.gizmo->handles().size(), 2u) << "surplus handles go";
    EXPECT_EQ(f.gizmo->handles()[0].get(), kept) << "handles are reused";
    // The empty subpath is still in place, so the new one lands at index 2 again and the list
    // grows from 2 handles to 5. The added handles must carry ids equal to their place in the
    // list, 3 and 4, following on from the reused ones.
    path.subpaths.push_back(subpathOf({{{1, 1}, {}, {}}, {{2, 2}, {}, {}}, {{3, 3}, {}, {}}}));
    f.owner->path = path;
    f.gizmo->refresh();
    ASSERT_EQ(f.gizmo->handles().size(), 5u);
    EXPECT_EQ(f.gizmo->handles()[3]->id, 3);
    EXPECT_EQ(f.gizmo->handles()[4]->id, 4);
}

TEST(PathGizmo, TangentHandlesShowForOneSelectedPointWithNonZeroTangents) {
    GizmoFixture f;
    Path path;
    path.subpaths = {subpathOf({{{0, 0}, {}, {5, 0}}, {{10, 0}, {-3, 0}, {3, 0}}})};
    f.owner->path = path;
    f.owner->selected = {{0, 0}};
    f.gizmo->refresh();
    ASSERT_TRUE(f.gizmo->selectedControlHandles());
    EXPECT_FALSE(f.gizmo->selectedControlHandles()->inControlHandle) << "a zero in-tangent has no handle";
    ASSERT_TRUE(f.gizmo->selectedControlHandles()->outControlHandle);
    EXPECT_TRUE(f.gizmo->selectedControlHandles()->outControlHandle->superview());

    f.owner->selected = {{0, 0}, {0, 1}};
    f.gizmo->refresh();
    EXPECT_FALSE(f.gizmo->selectedControlHandles()) << "two selected points: no tangent handles";

    // Point 1 has non-zero tangents on both sides, (-3, 0) and (3, 0), so a missing handle here
    // can only come from the interactive flag. The selectedControlHandles object itself must still
    // exist, as it is dereferenced without a check.
    f.owner->selected = {{0, 1}};
    f.owner->interactive = false;
    f.gizmo->refresh();
    EXPECT_FALSE(f.gizmo->selectedControlHandles()->inControlHandle) << "points that take no touches get none";
    EXPECT_FALSE(f.gizmo->handles()[1]->isUserInteractionEnabled());
}

TEST(PathGizmo, PointTypesFromTheTangents) {
    struct Case {
        const char* label;
        Float2 in, out;
        PathControlPointType type;
    };
    // The out tangent is compared with the mirror of the in tangent. In the first row (-10, 0.3)
    // is off by about 0.03 rad and 0.05 % in length, within both limits; the bent row is off by
    // about 0.29 rad. In the last row the angles to compare lie near +pi and -pi: plain
    // subtraction would give almost a full turn, while the real difference is about 0.002 rad.
    const Case cases[] = {
        {"mirrored within 0.05 rad and 1 %", {10, 0}, {-10, 0.3f}, PathControlPointType::symmetric},
        {"2 % longer", {10, 0}, {-10.2f, 0}, PathControlPointType::asymmetric},
        {"a zero tangent", {10, 0}, {0, 0}, PathControlPointType::disconnected},
        {"bent", {10, 0}, {-10, 3}, PathControlPointType::disconnected},
        {"across the half turn", {-10, 0.01f}, {10, 0.01f}, PathControlPointType::symmetric},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(PathGizmo::pointType(c.in, c.out), c.type);
    }
}

TEST(PathGizmo, DraggingATangentMovesTheOtherAsThePointTypeSays) {
    struct Case {
        const char* label;
        Float2 in, out;
        bool secondFinger;
        Float2 expectedIn;
    };
    // Each row drags the out tangent from (5, 0) to (0, 8). A symmetric point answers with (0,
    // -8), an asymmetric one keeps its length of 2 and gives (0, -2). In the disconnected row,
    // (-5, 2) is about 0.38 rad away from the mirror of (5, 0), so the in tangent does not move.
    const Case cases[] = {
        {"symmetric: the exact mirror", {-5, 0}, {5, 0}, false, {0, -8}},
        {"symmetric with a second finger: left alone", {-5, 0}, {5, 0}, true, {-5, 0}},
        {"asymmetric: its own length, mirrored direction", {-2, 0}, {5, 0}, false, {0, -2}},
        {"disconnected: left alone", {-5, 2}, {5, 0}, false, {-5, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GizmoFixture f;
        Path path;
        path.subpaths = {subpathOf({{{10, 10}, c.in, c.out}, {{40, 10}, {}, {}}})};
        f.owner->path = path;
        f.owner->selected = {{0, 0}};
        f.gizmo->refresh();
        ASSERT_TRUE(f.gizmo->selectedControlHandles() && f.gizmo->selectedControlHandles()->outControlHandle);
        // The same handle is passed to all three drag calls, so it has to outlive the updates that
        // those calls cause.
        GizmoHandle& out = *f.gizmo->selectedControlHandles()->outControlHandle;
        // The drag starts where the handle already sits: the point (10, 10) plus its out tangent
        // (5, 0).
        f.gizmo->dragHandle(out, ContinuousInputState::began, {15, 10});
        // The second finger comes down after the drag has begun and before it moves, so the link
        // between the tangents has to be broken in mid-drag, not just at its start.
        if (c.secondFinger) f.gizmo->secondTouchRec()->setState(ui::GestureRecognizer::State::began);
        // Drag locations are in the path's space, not relative to the point: (10, 18) minus the
        // point (10, 10) gives the tangent (0, 8).
        f.gizmo->dragHandle(out, ContinuousInputState::changed, {10, 18});
        ASSERT_FALSE(f.owner->updates.empty());
        const GizmoOwner::Update& last = f.owner->updates.back();
        EXPECT_EQ(last.out, (Float2{0, 8}));
        EXPECT_NEAR(last.in.x, c.expectedIn.x, 1e-5f);
        EXPECT_NEAR(last.in.y, c.expectedIn.y, 1e-5f);
        EXPECT_EQ(last.position, (Float2{10, 10})) << "the point stays";
        // The recognizer is put back to ended before the drag finishes, so the second finger lifts
        // first.
        if (c.secondFinger) f.gizmo->secondTouchRec()->setState(ui::GestureRecognizer::State::ended);
        f.gizmo->dragHandle(out, ContinuousInputState::ended, {10, 18});
        EXPECT_FALSE(f.gizmo->handleBeingDragged());
    }
}

TEST(PathGizmo, ADragEndsAndTheNextHandleTakesOver) {
    GizmoFixture f;
    Path path;
    path.subpaths = {subpathOf({{{0, 0}, {}, {}}, {{10, 0}, {}, {}}})};
    f.owner->path = path;
    f.gizmo->refresh();
    GizmoHandle& a = *f.gizmo->handles()[0];
    GizmoHandle& b = *f.gizmo->handles()[1];
    f.gizmo->dragHandle(a, ContinuousInputState::began, {1, 1});
    f.gizmo->dragHandle(a, ContinuousInputState::changed, {2, 2});
    // Counting starts after the move, so the expected two further updates are the end of the drag
    // on a and the start of the one on b. The last of them must name point 1, which shows that
    // nothing of the first drag is carried over.
    const size_t updates = f.owner->updates.size();
    EXPECT_EQ(f.owner->updates.back().position, (Float2{2, 2}));
    f.gizmo->dragHandle(a, ContinuousInputState::ended, {3, 3});
    f.gizmo->dragHandle(b, ContinuousInputState::began, {12, 0});
    EXPECT_EQ(f.owner->updates.size(), updates + 2);
    EXPECT_EQ(f.owner->updates.back().j, 1);
}

TEST(PathGizmo, PointTypeActions) {
    using A = PathGizmo::PointAction;
    // A corner point of a closed subpath between (0, 0) and (20, 0): automatic tangents run along
    // the neighbours' span, a quarter of it each way.
    const std::vector<PathControlPoint> closed{{{0, 0}, {}, {}}, {{10, 10}, {}, {}}, {{20, 0}, {}, {}}};
    // The neighbours are 20 apart, so a quarter is 5 and the in tangent is (-5, 0). The out
    // tangent is made 3 % longer, 5.15, which is beyond the 1 % limit of pointType; at equal
    // lengths the result would read back as symmetric.
    const auto asym = PathGizmo::applyPointAction(A::asymmetric, closed, 1, true);
    ASSERT_TRUE(asym);
    EXPECT_EQ(asym->first, (Float2{-5, 0}));
    EXPECT_NEAR(std::hypot(asym->second.x, asym->second.y), 1.03f * 5, 1e-5f);
    EXPECT_EQ(PathGizmo::pointType(asym->first, asym->second), PathControlPointType::asymmetric);

    // The uneven tangents (-7, 1) and (3, 2) must leave no trace: the corner result is written
    // back into the point, and the symmetric action then has to arrive at the plain quarter-span
    // values.
    std::vector<PathControlPoint> points = closed;
    points[1] = {{10, 10}, {-7, 1}, {3, 2}};
    const auto corner = PathGizmo::applyPointAction(A::corner, points, 1, true);
    points[1].inControl = corner->first;
    points[1].outControl = corner->second;
    const auto symmetric = PathGizmo::applyPointAction(A::symmetric, points, 1, true);
    EXPECT_EQ(symmetric->first, (Float2{-5, 0})) << "the corner then symmetric gives the automatic tangents";
    EXPECT_EQ(symmetric->second, (Float2{5, 0}));

    // With no neighbour there is no span to measure, so a fixed horizontal pair of 25 each way is
    // expected in its place.
    const std::vector<PathControlPoint> lone{{{3, 3}, {}, {}}};
    const auto automatic = PathGizmo::automaticControls(lone, 0, false);
    EXPECT_EQ(automatic.first, (Float2{-25, 0}));
    EXPECT_EQ(automatic.second, (Float2{25, 0}));

    // Both tangents have length 5, so only the direction makes this point disconnected. The empty
    // result means there is nothing to change, whereas the point with two zero tangents below does
    // get new ones.
    std::vector<PathControlPoint> bent = closed;
    bent[1] = {{10, 10}, {-5, 0}, {3, 4}};
    EXPECT_FALSE(PathGizmo::applyPointAction(A::disconnected, bent, 1, true)) << "already disconnected";
    const auto turned = PathGizmo::applyPointAction(A::disconnected, closed, 1, true);
    ASSERT_TRUE(turned);
    EXPECT_EQ(PathGizmo::pointType(turned->first, turned->second), PathControlPointType::disconnected);
}

// ---- on the editor's canvas ---------------------------------------------------------------------

class PathGizmoEditorFixture : public AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
    }
    // The batched composites' opacities and counts, in order.
    std::vector<std::pair<float, size_t>> batches(PathGizmo& gizmo) {
        // A fresh queue for each call keeps the nodes of an earlier render out of the result.
        RenderQueue queue;
        gizmo.render(queue);
        std::vector<std::pair<float, size_t>> out;
        // Nodes of other kinds are skipped. A batch holds one matrix per drawn point, so the size
        // of mvp is the number of points in it.
        for (const AnyRenderNode& node : queue.nodes)
            if (const auto* batch = node.tryAs<BatchedCompositeNode>()) out.push_back({batch->opacity, batch->mvp.size()});
        return out;
    }
};

TEST_F(PathGizmoEditorFixture, RenderModesDrawThePointsInAtMostTwoBatches) {
    auto owner = std::make_shared<GizmoOwner>();
    Path path;
    path.subpaths = {subpathOf({{{0, 0}, {}, {}}, {{10, 0}, {}, {}}, {{20, 0}, {}, {}}})};
    owner->path = path;
    const auto gizmo = PathGizmo::make({}, graphics::Rect{});
    gizmo->canvas = canvas;
    gizmo->delegate = owner;
    gizmo->refresh();
    using Batches = std::vector<std::pair<float, size_t>>;
    EXPECT_EQ(batches(*gizmo), (Batches{{1.0f, 3}})) << "nothing selected: all alike";
    owner->selected = {{0, 1}};
    gizmo->refresh();
    // The order counts as well: the two unselected points come first at 0.6, then the selected one
    // at full opacity.
    EXPECT_EQ(batches(*gizmo), (Batches{{0.6f, 2}, {1.0f, 1}}));
    // Only the mode changes from here on, with no refresh in between, so rendering has to pick it
    // up by itself.
    gizmo->renderMode = PathGizmoRenderMode::selection;
    EXPECT_EQ(batches(*gizmo), (Batches{{0.6f, 2}, {1.0f, 1}}));
    gizmo->renderMode = PathGizmoRenderMode::transform;
    EXPECT_EQ(batches(*gizmo), (Batches{{1.0f, 1}})) << "unselected points are not drawn";
}

// The icons come from the bundle the editor's fixture loads.
TEST_F(PathGizmoEditorFixture, ThePointPopoverIsBuiltFromTheSelectionBeforeTheTap) {
    GizmoFixture f;
    Path path;
    path.subpaths = {subpathOf({{{0, 0}, {}, {}}, {{10, 0}, {}, {}}, {{20, 0}, {}, {}}})};
    f.owner->path = path;
    f.gizmo->refresh();
    // The last point of an open subpath, so canClosePath allows closing and the popover can offer
    // it.
    GizmoHandle& last = *f.gizmo->handles()[2];
    const auto first = f.gizmo->makePointPopover(last);
    // An empty popover and no popover are different results: this one exists but has no actions,
    // while a tap consumed by the owner returns null.
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->actions.empty()) << "the tap selected the point only now";
    const auto second = f.gizmo->makePointPopover(last);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->actions.size(), 3u) << "point types, close, delete";
    EXPECT_EQ(second->actions[0].actions.size(), 4u);
    EXPECT_EQ(second->actions[1].actions[0].title, "tools.path.close_path");
    EXPECT_EQ(second->options.accessibilityId, "editor/path/actions");
    f.owner->consumeTaps = true;
    EXPECT_FALSE(f.gizmo->makePointPopover(last)) << "the owner took the tap";

    // The action comes from the popover built earlier and still works after the consumed tap. The
    // last point has only one neighbour, 10 away, and a quarter of that gives the out tangent
    // (2.5, 0). One update carries both began and ended, so the edit is complete in a single
    // report.
    second->actions[0].actions[1].onPress();  // symmetric
    ASSERT_FALSE(f.owner->updates.empty());
    EXPECT_EQ(f.owner->updates.back().state, ContinuousInputState::began | ContinuousInputState::ended);
    EXPECT_EQ(f.owner->updates.back().out, (Float2{2.5f, 0}));
}

}  // namespace
}  // namespace pemlark::test
