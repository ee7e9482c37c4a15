// Several layers transformed together on a real editor: which layers follow a selected parent,
// the box carrying every layer as if attached to it (half turns, non-uniform parents, seeded
// boxes), keyframes at the current frame or all of them, the flip about the box centre, one undo
// step for a drag of many layers, a cancelled drag, mixed pixel and vector layers merged into one
// step, the restart rules and the outlines drawn with the gizmo.
#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/tools/transform/MultiLayerTransformSubTool.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "engine/tools/transform/TransformableLayerTransformSubTool.hpp"
#include "platform/random/RandomSource.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace pemlark::test {
namespace {

// In radians, as the rotations in this file are; a quarter turn, about 1.571, is the largest angle
// the matrix cases below give back unchanged in sign and scale.
constexpr float HALF_TURN = std::numbers::pi_v<float>;

// The translation gets ten times the tolerance of the linear part, so a call with 1e-3 accepts an
// offset error of 1e-2. Offsets are lengths that add up rounding from larger numbers, while a to d
// stay around one.
void expectNear(const AffineTransform& got, const AffineTransform& want, float tolerance, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.a, want.a, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
    EXPECT_NEAR(got.c, want.c, tolerance);
    EXPECT_NEAR(got.d, want.d, tolerance);
    EXPECT_NEAR(got.tx, want.tx, tolerance * 10);
    EXPECT_NEAR(got.ty, want.ty, tolerance * 10);
}

void expectNear(Float2 got, Float2 want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
}

// Shared steps for the tests below. A test usually builds layers with square, picks them with
// select, takes the multi-layer sub tool from multi, changes the box and calls leave before it
// counts or undoes steps. The sub tool belongs to the tool, so tests hold it by reference.
class MultiLayerFixture : public PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        state().selectedAnimationLayer = GUID("paint");
        // With snapping on, a box could be pulled to a nearby edge and the exact offsets expected
        // by the drag tests would no longer hold.
        setSnappingEnabled(ed(), false);
    }
    // The transform tool on the first layer with the others as the secondary selection.
    TransformTool& select(const std::vector<GUID>& layers) {
        ed().setSelectedTool(ToolType::transform);
        state().selectedDrawingLayer = layers.front();
        // The first layer is the main selection and is left out here, so no layer is listed twice.
        // The list passed in must not be empty, since front() is read without a check.
        state().secondarySelectedDrawingLayers = {layers.begin() + 1, layers.end()};
        ed().setSelectedLayer(layers.front());
        // The flags are set after the selection is complete and before refresh, so the sub tool is
        // chosen for the whole set of layers and not just for the first one.
        ed().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeSecondarySelection);
        ed().refresh();
        return ed().toolOf<TransformTool>(ToolType::transform);
    }
    // Uses EXPECT and not ASSERT because a function that returns a value cannot stop with ASSERT.
    // On a mismatch the test is marked failed but goes on with the reference.
    MultiLayerTransformSubTool& multi(TransformTool& tool) {
        EXPECT_TRUE(tool.currentSubTool());
        if (tool.currentSubTool()) EXPECT_EQ(tool.currentSubTool()->type(), TransformSubToolType::multiLayer);
        return tool.multiLayerTransformSubTool();
    }
    // A vector square on top of the drawing, placed by the transform.
    std::shared_ptr<VectorLayer> square(AnimationDrawing& d, const std::string& id, const Rect& r,
                                        const Transform& t = Transform::identity) {
        auto layer = addSquare(clip(), d, id, r);
        layer->transform = t;
        return layer;
    }
    // The layer's world matrix as the editor now evaluates it.
    AffineTransform world(const BaseLayer& layer) { return layer.getLocalToWorld(editor().currentRenderData()); }
    // One gesture's box change in its own edit group, as the gizmo's drag holds one.
    void change(MultiLayerTransformSubTool& sub, const Transform& box) {
        // The box is the whole change since the box was last reset, not a step added to the
        // previous call: boxes (4, 2) and then (8, 2) leave a layer moved by (8, 2). The edit
        // group is closed before the refresh.
        history().beginEdits();
        sub.setTemporaryTransform(box, ContinuousInputState::began);
        sub.setTemporaryTransform(box, ContinuousInputState::ended);
        history().endEdits();
        ed().refresh();
    }
    // Leaving the selection ends the work on these layers. Step counts are compared after this
    // call, since two gestures on a mixed selection are one step by then.
    void leave(TransformTool& tool) {
        tool.selectedLayerWillChange();
        ed().refresh();
    }
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
    // Each pair is inserted at the next index, starting from 0, so the list has to be in frame
    // order and the channel is meant to be new.
    static void floatKeys(BaseLayer& layer, const std::string& name, const std::vector<std::pair<int64_t, float>>& keys) {
        if (!layer.keyframes) layer.keyframes.emplace();
        auto& d = layer.keyframes->data[KeyframeChannel::channel(name)];
        int64_t at = 0;
        for (const auto& [frame, value] : keys) d.insertKeyframe(frame, EasingCurve::linear(), KeyframeSingleValue{value}, at++);
    }
    // The index counts keyframes, not frames: with keys at frames 0 and 2, index 1 reads the one
    // at frame 2. The layer must have keyframes and the channel must hold floats, as nothing is
    // checked here.
    static float floatKey(const BaseLayer& layer, const std::string& name, size_t index) {
        return (*layer.keyframes->get(KeyframeChannel::channel(name))->floatValues())[index];
    }
};

// The same matrix can be written as several pairs of rotation and scale, so this table fixes which
// pair is chosen. A half turn with scale (1, 1) has the matrix −1, 0, 0, −1 and comes back as
// rotation 0 with scale (−1, −1), while 1.2 radians is below a quarter turn and stays a rotation.
TEST(MultiLayerMatrixSplit, AMatrixBecomesRotationAndSignedScale) {
    struct Case {
        const char* label;
        Transform in;
        float rotation;
        Float2 scale;
    };
    // The last two rows are the degenerate ones. With x scale 0 the x axis has no direction left,
    // so the angle has to come from the y axis; with both at 0 no angle can be recovered and 0 is
    // expected.
    const Case cases[] = {
        {"identity", {}, 0, {1, 1}},
        {"a half turn shows as scale (−1, −1)", {{0, 0}, HALF_TURN, {1, 1}}, 0, {-1, -1}},
        {"most of a quarter turn", {{3, 4}, 1.2f, {2, 2}}, 1.2f, {2, 2}},
        {"a horizontal flip", {{0, 0}, 0, {-1, 1}}, 0, {-1, 1}},
        {"a vertical flip", {{0, 0}, 0, {1, -1}}, 0, {1, -1}},
        {"non-uniform scale turned", {{1, 1}, 0.4f, {3, 0.5f}}, 0.4f, {3, 0.5f}},
        {"zero x scale falls back on y", {{0, 0}, 0.3f, {0, 2}}, 0.3f, {0, 2}},
        {"all zero", {{5, 6}, 0.3f, {0, 0}}, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each matrix is split once without a pivot and once with one, because a matrix alone does
        // not tell where the pivot was.
        for (const std::optional<Float2> pivot : {std::optional<Float2>(), std::optional<Float2>(Float2{7, -2})}) {
            Transform source = c.in;
            source.pivot = pivot;
            // The source is passed along for what the matrix cannot hold: its pivot has to come
            // back unchanged.
            const Transform out = transformFromMatrix(source.getAffineTransform(), source);
            EXPECT_NEAR(out.rotation, c.rotation, 1e-5f);
            expectNear(out.scale, c.scale, 1e-5f, "scale");
            EXPECT_EQ(out.pivot, pivot);
            // Rotation and scale are already checked, so one mapped point is enough to pin down
            // the offset as well. Positions are not compared directly.
            expectNear(out.getAffineTransform() * Float2{1, 1}, source.getAffineTransform() * Float2{1, 1}, 1e-4f,
                       "the same matrix");
        }
    }
}

// The danger is a double move: a group's child that took the box change itself and again through
// its group would end at (20, 10) for a box moved by (10, 5).
TEST_F(MultiLayerFixture, ChildrenOfSelectedLayersFollowTheirParentAndMoveOnce) {
    auto arm = addTimelineLayer(clip(), "arm", {{1, 4}});
    auto armDrawing = clip().drawings[GUID("arm.1")];
    auto a = square(*drawing, "a", Rect(0, 0, 10, 10));
    auto b = square(*drawing, "b", Rect(20, 0, 10, 10));
    auto g = group("g", {b->id()});
    auto c = square(*armDrawing, "c", Rect(40, 40, 10, 10));
    // Puts the animation layer arm below paint in the transform hierarchy. That makes c, which
    // lies in arm's drawing, count as a child of a, although the two share no group.
    clip().data.transformHierarchy.roots.push_back(GUID("paint"));
    clip().data.transformHierarchy.children.emplace(GUID("paint"), std::vector<GUID>{arm->id()});
    clip().markLayerAsUpdated(arm->id());

    struct Case {
        const char* label;
        std::vector<GUID> selected;
        std::vector<GUID> children;  // of the selected, those that follow
    };
    const Case cases[] = {
        {"a group and its child", {g->id(), b->id()}, {b->id()}},
        {"a layer whose animation layer is the transform child of another's", {a->id(), c->id()}, {c->id()}},
        {"two unrelated layers of one drawing", {a->id(), g->id()}, {}},
        {"all three", {a->id(), b->id(), g->id(), c->id()}, {b->id(), c->id()}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        TransformTool& tool = select(k.selected);
        MultiLayerTransformSubTool& sub = multi(tool);
        // The per-layer records are read with at() below, which throws for a missing id, so the
        // count is checked first.
        ASSERT_EQ(sub.layerInfoForIdentityTempTransform().size(), k.selected.size());
        std::unordered_map<GUID, AffineTransform> before;
        for (const GUID& id : k.selected) {
            const bool child = std::find(k.children.begin(), k.children.end(), id) != k.children.end();
            EXPECT_EQ(sub.layerInfoForIdentityTempTransform().at(id).isChildOfOtherSelectedLayer, child) << id.text();
            // Taken after select and before the box changes, so it is the state both the move and
            // the undo are measured against.
            before.insert_or_assign(id, world(*clip().layers[id]));
        }
        change(sub, Transform{{10, 5}});
        for (const GUID& id : k.selected) {
            const AffineTransform now = world(*clip().layers[id]);
            EXPECT_NEAR(now.tx - before.at(id).tx, 10, 1e-3f) << id.text() << " moves once";
            EXPECT_NEAR(now.ty - before.at(id).ty, 5, 1e-3f) << id.text() << " moves once";
        }
        // The gesture has to be finished before the undo. The undo also restores the shared
        // layers, so the next row starts from the same placements.
        leave(tool);
        pemlark::undo(ed());
        for (const GUID& id : k.selected) expectNear(world(*clip().layers[id]), before.at(id), 1e-5f, "undone");
    }
}

// For each layer the new world matrix must be the box matrix times the old one. This is compared
// on matrices, so it does not matter how rotation and scale are split between the fields.
TEST_F(MultiLayerFixture, TheBoxCarriesEveryLayerAsIfAttached) {
    // Seeded layers with rotations, flips, non-uniform scales and pivots; one sits in an unselected
    // group scaled non-uniformly, where only its pivot's place can follow exactly.
    MersenneTwisterRandomSource random(20261219);
    // Maps a raw draw to a number from lo to hi by dividing by the largest 32-bit value. The fixed
    // seed makes each run use the same layers and boxes.
    const auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(random.nextBits()) / 4294967295.0f; };
    std::vector<std::shared_ptr<VectorLayer>> layers;
    for (int i = 0; i < 5; ++i) {
        // Values in braces are evaluated from left to right, so the draws land in the same fields
        // with every compiler. Passing them as function arguments would not guarantee that.
        Transform t{{uniform(-20, 60), uniform(-20, 60)}, uniform(-1.4f, 1.4f), {uniform(0.5f, 2), uniform(0.5f, 2)}};
        // Layers 1 and 3 are mirrored, and layer 3 also gets a pivot away from its origin, so both
        // features are tested together once.
        if (i % 2) t.scale.x = -t.scale.x;
        if (i == 3) t.pivot = Float2{5, 5};
        layers.push_back(square(*drawing, "l" + std::to_string(i), Rect(0, 0, 10, 10), t));
    }
    // Position and pivot are both (4, 4), the middle of the 8 by 8 square, so the layer turns in
    // place inside its group.
    auto inner = square(*drawing, "inner", Rect(0, 0, 8, 8), Transform{{4, 4}, 0.2f, {1, 1}, Float2{4, 4}});
    auto skewing = group("skewing", {inner->id()});
    // Turning something inside a group scaled (2, 0.5) gives a sheared matrix in general, and
    // position, rotation and scale cannot express shear. That is why inner is held to one point
    // below and not to the full matrix.
    skewing->transform = Transform{{30, 30}, 0, {2, 0.5f}};
    std::vector<GUID> ids;
    for (const auto& l : layers) ids.push_back(l->id());
    // The group itself stays unselected. If it were in the list, inner would follow it as a child
    // and this case would not be tested.
    ids.push_back(inner->id());
    TransformTool& tool = select(ids);
    MultiLayerTransformSubTool& sub = multi(tool);
    // Every box acts on the placements the layers had when the box was last reset.
    std::vector<AffineTransform> before;
    for (const auto& l : layers) before.push_back(world(*l));
    const AffineTransform innerBefore = world(*inner);

    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // One factor for both axes: a non-uniform box would shear the rotated layers, and the
        // exact matrix comparison could not hold.
        const float s = uniform(0.5f, 2);
        const Transform box{{uniform(-30, 30), uniform(-30, 30)}, uniform(-HALF_TURN, HALF_TURN), {s, s}, Float2{uniform(0, 40), 20}};
        history().beginEdits();
        sub.setTemporaryTransform(box, ContinuousInputState::changed);
        history().endEdits();
        ed().refresh();
        // Compared with the placements from before the first round, not with the previous round's
        // result, so an error that built up from box to box would show here.
        const AffineTransform m = box.getAffineTransform();
        for (size_t i = 0; i < layers.size(); ++i) expectNear(world(*layers[i]), m * before[i], 1e-3f, layers[i]->id().text());
        // (4, 4) is inner's pivot in its own coordinates. Both sides map that point to the world,
        // once through the new placement and once through the old placement and the box.
        expectNear(world(*inner) * Float2{4, 4}, m * (innerBefore * Float2{4, 4}), 1e-2f, "the inner pivot's place");
        // The box must come back exactly as it was set, with its rotation and pivot, and not
        // rebuilt from a matrix.
        EXPECT_EQ(sub.temporaryTransform(), box);
    }
    // An undo starts the box afresh around the layers as they are then.
    leave(tool);
    // As many undos as there were edit groups in the loop above.
    for (int round = 0; round < 6; ++round) pemlark::undo(ed());
    TransformTool& again = select(ids);
    EXPECT_EQ(multi(again).temporaryTransform(), Transform::identity);
    for (size_t i = 0; i < layers.size(); ++i) expectNear(world(*layers[i]), before[i], 1e-5f, "undone");
}

// The layers could also hold a rotation of half a turn with scale (1, 1), which looks the same.
// The test fixes the other form, so rotation values stay at 0 for layers that were not rotated.
TEST_F(MultiLayerFixture, AHalfTurnLeavesUnrotatedLayersAtRotationZeroMirrored) {
    auto a = square(*drawing, "a", Rect(0, 0, 10, 10), Transform{{0, 0}});
    auto b = square(*drawing, "b", Rect(0, 0, 10, 10), Transform{{30, 10}});
    TransformTool& tool = select({a->id(), b->id()});
    MultiLayerTransformSubTool& sub = multi(tool);
    // Square a covers 0 to 10 on both axes and b covers 30 to 40 by 10 to 20, which together give
    // 40 by 20 with the centre at (20, 10).
    EXPECT_EQ(sub.getContentBounds(), Rect(0, 0, 40, 20));
    // Position and pivot are the same point, so the box turns about its centre without moving.
    change(sub, Transform{{20, 10}, HALF_TURN, {1, 1}, Float2{20, 10}});
    struct Case {
        std::shared_ptr<VectorLayer> layer;
        Float2 position;
    };
    // A half turn about (20, 10) takes a point p to (40, 20) − p: a's origin (0, 0) goes to (40,
    // 20) and b's (30, 10) goes to (10, 10).
    for (const Case& c : {Case{a, {40, 20}}, Case{b, {10, 10}}}) {
        SCOPED_TRACE(c.layer->id().text());
        EXPECT_NEAR(c.layer->transform.rotation, 0, 1e-5f);
        expectNear(c.layer->transform.scale, {-1, -1}, 1e-5f, "scale");
        expectNear(c.layer->transform.position, c.position, 1e-3f, "position");
    }
}

// A turn of 0.3 is added to keys of 0 and 0.2. The first key becomes 0.3 in both cases; the second
// stays 0.2 when just the current frame is edited and becomes 0.5 when all keys are.
TEST_F(MultiLayerFixture, KeyframesAtTheCurrentFrameOrAllOfThemWhenALayerIsElsewhere) {
    struct Case {
        const char* label;
        bool otherFrame;
        float laterKeyAfter;  // the rotation keyframe at the drawing's third frame
    };
    const Case cases[] = {
        {"all at the current frame: only its keyframe", false, 0.2f},
        {"one layer at another frame: every keyframe", true, 0.5f},
    };
    auto late = addTimelineLayer(clip(), "late", {{6, 9}});
    auto lateDrawing = clip().drawings[GUID("late.6")];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both cases run in the same clip, so each one needs layer ids of its own.
        const std::string suffix = c.otherFrame ? "-elsewhere" : "-here";
        auto keyed = square(*drawing, "keyed" + suffix, Rect(0, 0, 10, 10));
        floatKeys(*keyed, "rot", {{0, 0}, {2, 0.2f}});
        // Placing this one layer in the late drawing is the whole difference between the two
        // cases, yet it changes how keyed is edited.
        auto other = square(c.otherFrame ? *lateDrawing : *drawing, "other" + suffix, Rect(20, 0, 10, 10));
        TransformTool& tool = select({keyed->id(), other->id()});
        MultiLayerTransformSubTool& sub = multi(tool);
        // The mode has to agree across all members. A cast to a reference throws if a member is of
        // another type, so that also fails the test.
        for (const auto& [id, member] : sub.subTools())
            EXPECT_EQ(dynamic_cast<TransformableLayerTransformSubTool&>(*member).applyEditToAllTransformKeyframes,
                      c.otherFrame);
        const Rect box = sub.getContentBounds();
        // The box centre is both position and pivot, so this is a turn in place by 0.3.
        change(sub, Transform{box.origin + box.size * 0.5f, 0.3f, {1, 1}, box.origin + box.size * 0.5f});
        EXPECT_NEAR(floatKey(*keyed, "rot", 0), 0.3f, 1e-4f);
        EXPECT_NEAR(floatKey(*keyed, "rot", 1), c.laterKeyAfter, 1e-4f);
        leave(tool);
        pemlark::undo(ed());
        EXPECT_NEAR(floatKey(*keyed, "rot", 0), 0, 1e-6f);
        EXPECT_NEAR(floatKey(*keyed, "rot", 1), 0.2f, 1e-6f);
    }
}

// The expected result is a reflection in world space, which also has to hold for a layer that is
// already rotated.
TEST_F(MultiLayerFixture, AFlipMirrorsEveryLayerAboutTheBoxCentreInOneStep) {
    auto a = square(*drawing, "a", Rect(0, 0, 10, 10), Transform{{0, 0}, 0.3f});
    auto b = square(*drawing, "b", Rect(0, 0, 10, 10), Transform{{40, 20}});
    TransformTool& tool = select({a->id(), b->id()});
    MultiLayerTransformSubTool& sub = multi(tool);
    const Rect box = sub.getContentBounds();
    const float centreX = box.midX();
    const AffineTransform beforeA = world(*a), beforeB = world(*b);
    const size_t stepsBefore = steps();
    // Called through the current sub tool's common interface and without an edit group around it,
    // unlike the drags. The single step counted below therefore has to come from the flip itself.
    tool.currentSubTool()->flip({-1, 1});
    EXPECT_NEAR(sub.temporaryTransform().scale.x, -1, 1e-6f) << "the box is mirrored too";
    ed().refresh();
    // Maps x to 2 · centreX − x and leaves y alone, so a point on the centre line stays where it
    // is.
    const AffineTransform mirror{-1, 0, 0, 1, 2 * centreX, 0};
    expectNear(world(*a), mirror * beforeA, 1e-3f, "a mirrored");
    expectNear(world(*b), mirror * beforeB, 1e-3f, "b mirrored");
    // Mirroring reverses the sense of a turn: 0.3 becomes −0.3 together with a negative x scale.
    EXPECT_NEAR(a->transform.rotation, -0.3f, 1e-5f) << "the rotation is negated";
    leave(tool);
    EXPECT_EQ(steps(), stepsBefore + 1);
    pemlark::undo(ed());
    expectNear(world(*a), beforeA, 1e-6f, "a undone");
    expectNear(world(*b), beforeB, 1e-6f, "b undone");
}

TEST_F(MultiLayerFixture, ADragOfTwentyLayersAtMixedFramesIsOneStep) {
    auto late = addTimelineLayer(clip(), "late", {{6, 9}});
    auto lateDrawing = clip().drawings[GUID("late.6")];
    std::vector<std::shared_ptr<VectorLayer>> layers;
    // Five columns and four rows, 12 apart, with odd numbers in the late drawing. Layer 7, for
    // example, starts at (24, 12): 7 % 5 is 2 and the integer division 7 / 5 is 1.
    for (int i = 0; i < 20; ++i)
        layers.push_back(square(i % 2 ? *lateDrawing : *drawing, "m" + std::to_string(i),
                                Rect(float(i % 5) * 12, float(i / 5) * 12, 10, 10)));
    std::vector<GUID> ids;
    for (const auto& l : layers) ids.push_back(l->id());
    TransformTool& tool = select(ids);
    MultiLayerTransformSubTool& sub = multi(tool);
    ASSERT_EQ(sub.subTools().size(), 20u);
    TransformGizmo& gizmo = *tool.transformGizmo();
    // The drag goes through the real gizmo, so it must be attached to a view first.
    ASSERT_TRUE(gizmo.superview());
    std::vector<Float2> before;
    for (const auto& l : layers) before.push_back(l->transform.position);
    // World to canvas is applied first and canvas to screen second; the inverse brings pointer
    // positions back to the world.
    const AffineTransform screenToWorld = (canvas->canvasToScreen() * canvas->worldToCanvas()).inverted();
    const Float2 from = screenPointOf(sub.getContentBounds().origin + sub.getContentBounds().size * 0.5f);
    const size_t stepsBefore = steps();
    // One edit group spans the drag from began to ended. The pointer positions are absolute, so
    // the total is (6, 2) and not the sum of the moves.
    history().beginEdits();
    gizmo.dragBody(ContinuousInputState::began, from);
    gizmo.dragBody(ContinuousInputState::changed, from + Float2{3, 1});
    gizmo.dragBody(ContinuousInputState::changed, from + Float2{6, 2});
    gizmo.dragBody(ContinuousInputState::ended, from + Float2{6, 2});
    history().endEdits();
    ed().refresh();
    // Subtracting two mapped points cancels the offset of the mapping and leaves the drag as a
    // world distance, whatever the zoom.
    const Float2 moved = screenToWorld * (from + Float2{6, 2}) - screenToWorld * from;
    for (size_t i = 0; i < layers.size(); ++i)
        expectNear(layers[i]->transform.position, before[i] + moved, 1e-2f, layers[i]->id().text());
    leave(tool);
    EXPECT_EQ(steps(), stepsBefore + 1) << "one undo step for the drag of all";
    pemlark::undo(ed());
    // The undo is held to a much tighter tolerance than the drag, since it has to bring back
    // stored values and not compute new ones.
    for (size_t i = 0; i < layers.size(); ++i) expectNear(layers[i]->transform.position, before[i], 1e-6f, "undone");
    pemlark::redo(ed());
    for (size_t i = 0; i < layers.size(); ++i) expectNear(layers[i]->transform.position, before[i] + moved, 1e-2f, "redone");
}

TEST_F(MultiLayerFixture, ACancelledDragLeavesLayersAndBoxWhereTheyWere) {
    auto a = square(*drawing, "a", Rect(0, 0, 10, 10));
    auto b = square(*drawing, "b", Rect(30, 20, 10, 10));
    TransformTool& tool = select({a->id(), b->id()});
    MultiLayerTransformSubTool& sub = multi(tool);
    const Rect box = sub.getContentBounds();
    const size_t stepsBefore = steps();
    const Float2 from = screenPointOf(box.origin + box.size * 0.5f);
    history().beginEdits();
    tool.transformGizmo()->dragBody(ContinuousInputState::began, from);
    tool.transformGizmo()->dragBody(ContinuousInputState::changed, from + Float2{8, 8});
    // Shows that the drag really moved the layer. Without this the checks after the cancel would
    // also pass for a drag that did nothing.
    EXPECT_NE(a->transform.position, (Float2{0, 0}));
    // A pinch takes over: the drag is cancelled and its edits rolled back, as the tool's canvas drag does.
    tool.transformGizmo()->dragBody(ContinuousInputState::cancelled, from + Float2{8, 8});
    // The rollback has to happen while the edit group is still open, so it comes before endEdits
    // and nothing is left to record.
    EXPECT_TRUE(history().rollbackCurrentEdits(0, true));
    history().endEdits();
    ed().refresh();
    EXPECT_EQ(a->transform.position, (Float2{0, 0}));
    EXPECT_EQ(b->transform.position, (Float2{0, 0}));
    // Restoring the layers is not enough: a box that kept its (8, 8) offset would no longer
    // surround them.
    EXPECT_EQ(sub.temporaryTransform(), Transform::identity) << "the box is back around the layers";
    EXPECT_EQ(sub.getContentBounds(), box);
    leave(tool);
    EXPECT_EQ(steps(), stepsBefore) << "no half step";
}

// Pixel layers go through temporary edits during a gesture, while the vector layer's transform is
// changed as it goes. Both have to end up in a single step that one undo takes back.
TEST_F(MultiLayerFixture, PixelAndVectorLayersTogetherCommitAsOneNamedStep) {
    auto pix = painted(*drawing, "pix", 3, IntRect(0, 0, 16, 16));
    auto vec = square(*drawing, "vec", Rect(20, 20, 10, 10));
    TransformTool& tool = select({pix->id(), vec->id()});
    MultiLayerTransformSubTool& sub = multi(tool);
    EXPECT_TRUE(sub.hasPixelAndNonPixelSubTools());
    EXPECT_EQ(sub.subTools().at(pix->id())->type(), TransformSubToolType::pixelLayer);
    const LayerImage before = imageOf(pix->id());
    const size_t stepsBefore = steps();
    // The second drag's box goes on from the first's.
    change(sub, Transform{{4, 2}});
    // The second box replaces the first, so the layers end at (8, 2) and not at (12, 4).
    change(sub, Transform{{8, 2}});
    leave(tool);
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.layer_transform");
    // Searches the whole undo stack and not just its last entry, so a temporary edit left behind
    // in an earlier group is found too.
    for (const auto& group : history().undoStack())
        for (const auto& action : group.actions)
            EXPECT_NE(action->type(), int64_t(EditorActionType::temporaryPixelLayerTransformEdit));
    // A shift by whole pixels keeps the image at 16 by 16; just its origin changes.
    EXPECT_EQ(imageOf(pix->id()).area, IntRect(8, 2, 16, 16));
    expectNear(vec->transform.position, {8, 2}, 1e-3f, "the vector layer");
    pemlark::undo(ed());
    EXPECT_EQ(imageOf(pix->id()), before);
    expectNear(vec->transform.position, {0, 0}, 1e-6f, "the vector layer undone");
}

TEST_F(MultiLayerFixture, TheSubToolRestartsOnlyWhenItsLayersNoLongerFit) {
    auto a = square(*drawing, "a", Rect(0, 0, 10, 10));
    auto b = square(*drawing, "b", Rect(20, 0, 10, 10));
    TransformTool& tool = select({a->id(), b->id()});
    MultiLayerTransformSubTool& sub = multi(tool);
    // The layers are asked from the tool, as canKeepEditing compares against such a list.
    const auto [layers, refused] = tool.getLayersToTransform();
    EXPECT_TRUE(sub.canKeepEditing(layers)) << "vector layers only";
    Selection area;
    area.areas.push_back(SelectionRect{true, Rect(0, 0, 4, 4)});
    setSelection(ed(), area);
    EXPECT_TRUE(sub.canKeepEditing(layers)) << "no path layer: a selection changes nothing";
    // The area is cleared again so the part with the path layer starts without a selection.
    setSelection(ed(), std::nullopt);

    auto path = contentLayer<PathLayer>("path");
    TransformTool& again = select({a->id(), path->id()});
    MultiLayerTransformSubTool& withPath = multi(again);
    const auto [pathLayers, none] = again.getLayersToTransform();
    EXPECT_TRUE(withPath.canKeepEditing(pathLayers));
    // A weak pointer, so the test does not keep the member alive itself. That lets it tell a kept
    // member from a destroyed one.
    const std::weak_ptr<TransformSubTool> kept = withPath.subTools().at(a->id());
    // Asks for a refresh although the selection is the same. The member must survive it, or work
    // in progress would be lost on a harmless refresh.
    ed().setNeedsRefresh(RefreshFlags::changeSecondarySelection);
    ed().refresh();
    EXPECT_EQ(withPath.subTools().at(a->id()), kept.lock()) << "kept while nothing changed";
    setSelection(ed(), area);
    // The answer changes as soon as the area is set; the members are replaced by the refresh that
    // follows.
    EXPECT_FALSE(withPath.canKeepEditing(pathLayers));
    ed().setNeedsRefresh(RefreshFlags::changeSelectionArea);
    ed().refresh();
    // The member must be there again under the same id, and the old object must be gone, which
    // together make it a restart and not a removal.
    ASSERT_TRUE(withPath.subTools().contains(a->id()));
    EXPECT_TRUE(kept.expired()) << "a selection restarts the members";
}

TEST_F(MultiLayerFixture, TheGizmoShowsEveryLayerOutlineOneCanvasPixelWide) {
    auto a = square(*drawing, "a", Rect(0, 0, 30, 20), Transform{{10, 10}});
    auto b = square(*drawing, "b", Rect(0, 0, 20, 20), Transform{{80, 50}, 0.5f, {1, 1}, Float2{10, 10}});
    TransformTool& tool = select({a->id(), b->id()});
    MultiLayerTransformSubTool& sub = multi(tool);
    EXPECT_EQ(sub.getScalingMode(), ScalingMode::uniform);
    tool.scalingMode = ScalingMode::warp;
    // The tool's mode is set to warp just for this check and put back right after it.
    EXPECT_EQ(sub.getScalingMode(), ScalingMode::uniform) << "whatever the tool's mode";
    tool.scalingMode = ScalingMode::uniform;
    const Float2 startCorner = world(*a) * Float2{0, 0};
    // The edit group stays open to the end of the test, so the outlines and the picture show the
    // state in the middle of a drag.
    history().beginEdits();
    sub.setTemporaryTransform(Transform{{0, 4}}, ContinuousInputState::changed);

    RenderQueue queue;
    sub.renderOverlay(queue);
    ASSERT_EQ(queue.nodes.size(), 1u);
    const LineNode* node = queue.nodes.front().tryAs<LineNode>();
    ASSERT_TRUE(node);
    // Two squares with four edges each, all in one node.
    ASSERT_EQ(node->lines.size(), 8u);
    EXPECT_FLOAT_EQ(node->alpha, 0.3f);
    const AffineTransform worldToCanvas = canvas->worldToCanvas();
    // The width is stored in the units of the node's view, so it is measured after that transform.
    // The outline then stays one pixel wide at other zoom levels.
    for (const LineNode::Line& line : node->lines)
        EXPECT_NEAR(node->view.transformedLength(line.width), 1, 1e-4f) << "one canvas pixel";
    // The outlines follow the box live: a's corner moved by (0, 4).
    const Float2 corner = worldToCanvas * (startCorner + Float2{0, 4});
    // Corner a starts at (10, 10) in the world and moves to (10, 14). Any line may start there, as
    // the order of the edges is not fixed by this test.
    EXPECT_TRUE(std::any_of(node->lines.begin(), node->lines.end(), [&](const LineNode::Line& line) {
        return length(node->view * line.start - corner) < 1e-3f;
    })) << "a's corner";

    // The canvas as drawn, the editor's controls out of the way.
    screen->host->view()->setHidden(true);
    // A new render has to be requested after the controls are hidden, and the wait of 0.05
    // seconds, three frames at 60 per second, gives it time before the picture is written.
    canvas->setNeedsRender(std::nullopt, true, true);
    wait(3.0 / 60);
    const testing::TempDirectory pictures;
    writeWindowPicture(*window, pictureFolder(pictures.path()), "transform-several-layers");
    history().endEdits();
}

}  // namespace
}  // namespace pemlark::test
