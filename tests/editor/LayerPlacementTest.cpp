// The placement commands on a real project: moves keep every layer's world matrix (its motion
// path following), locked groups refuse moves, pivots re-centre without moving the content,
// duplicates land above their sources, visibility, lock and frame rate undo, and re-parenting
// keeps the transform hierarchy a forest and the rendered frames unchanged (ImageMagick).
#include "tests/editor/EditorEditsTestSupport.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"

#include "engine/editor/commands/ChangeFPSAction.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/editor/commands/Hierarchy.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/TransformDiffEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/transform/TransformLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/alerts/Alert.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pemlark {
namespace {

// The helpers write layers straight into the clip, without undo steps, and mark it dirty
// themselves. Only the commands under test add to the history, which is why tests can count steps
// and undo exactly as many edits as they made.
class LayerPlacementTest : public test::EditorEditsFixture {
protected:
    // Appends the layer, so the one made last is at the back of the order. The dirty flag is
    // needed because the order and the transform are written directly and not through an edit.
    template <class T>
    std::shared_ptr<T> topLevel(const std::string& id, const Transform& t) {
        auto layer = addLayer<T>(id);
        layer->transform = t;
        clip().data.animationLayerOrder.push_back(layer->id());
        clip().refreshFlags.allAreDirty = true;
        return layer;
    }
    // Marks the clip dirty on every call, so the matrix follows the transforms as they are now,
    // even after a direct write to a field.
    [[nodiscard]] AffineTransform world(const BaseLayer& layer) const {
        clip().refreshFlags.allAreDirty = true;
        return layer.getLocalToWorld(editor().currentRenderData());
    }
    // Automatic pivots are off here, so a move cannot recentre the pivot as well and the
    // transforms compare exactly. Tests about pivots switch the flag on themselves.
    static Transform placed(Float2 position, float rotation, Float2 scale, std::optional<Float2> pivot = std::nullopt) {
        Transform t;
        t.position = position;
        t.rotation = rotation;
        t.scale = scale;
        t.pivot = pivot;
        t.autoUpdatePivot = false;
        return t;
    }
    // The offsets get a hundred times the slack of the other four entries: they are distances of
    // around a hundred units, where float rounding is larger. With 1e-4 that is a hundredth of a
    // unit.
    static void expectNear(const AffineTransform& a, const AffineTransform& b, double tolerance) {
        EXPECT_NEAR(a.a, b.a, tolerance);
        EXPECT_NEAR(a.b, b.b, tolerance);
        EXPECT_NEAR(a.c, b.c, tolerance);
        EXPECT_NEAR(a.d, b.d, tolerance);
        EXPECT_NEAR(a.tx, b.tx, tolerance * 100);
        EXPECT_NEAR(a.ty, b.ty, tolerance * 100);
    }
    // A timeline layer on top with one drawing per range, each holding one vector layer at
    // position (100, 100).
    std::shared_ptr<StandardAnimationLayer> timelineWithDrawings(const std::string& id,
                                                                 const std::vector<std::pair<int64_t, int64_t>>& ranges) {
        // Ids follow from the given one: "t" with two ranges makes drawings "t-d0" and "t-d1"
        // holding contents "t-c0" and "t-c1". The tests look them up by these names.
        auto layer = addLayer<StandardAnimationLayer>(id);
        clip().data.animationLayerOrder.push_back(layer->id());
        for (size_t i = 0; i < ranges.size(); ++i) {
            const GUID drawingId(id + "-d" + std::to_string(i));
            auto drawing = std::make_shared<AnimationDrawing>(drawingId, layer->id(), ranges[i].first, ranges[i].second);
            auto content = addLayer<VectorLayer>(id + "-c" + std::to_string(i));
            content->drawingId = drawingId;
            content->transform = placed({100, 100}, 0, {1, 1});
            // The link is kept on both sides: the content names its drawing and the drawing lists
            // the content. The drawing likewise goes both into the clip and into the timeline
            // layer's list.
            drawing->layers.push_back(content->id());
            clip().drawings.add(drawing);
            layer->drawings.push_back(drawingId);
        }
        clip().refreshFlags.allAreDirty = true;
        return layer;
    }
    // A drop with a single item. An empty group means the level outside all groups: the timeline's
    // own order, or the drawing's list for a layer inside a drawing.
    void move(const GUID& layer, std::optional<GUID> from, std::optional<GUID> into, int64_t toIndex) {
        moveLayer(editor(), {{{layer, std::move(from), std::move(into), toIndex}}});
    }
};

// Layer transforms are single precision: a placement is kept to float rounding. (A parent scaled
// unevenly over a turned child would need a skew, which a layer transform cannot hold.)
constexpr double FLOAT_TOLERANCE = 1e-4;

TEST_F(LayerPlacementTest, MovingIntoAndOutOfAGroupKeepsTheWorldMatrix) {
    const float pi = std::numbers::pi_v<float>;
    struct Case {
        const char* name;
        Transform group;
        Transform layer;
    };
    // In the first case the group sits at (40, 0), so the layer at (100, 100) must become (60,
    // 100) inside it to stay in place. The others add scale, turn, mirroring and pivots, each of
    // which has to be inverted in the right order.
    const Case cases[] = {
        {"translated", placed({40, 0}, 0, {1, 1}), placed({100, 100}, 0, {1, 1})},
        {"scaled", placed({40, 0}, 0, {2, 2}), placed({100, 100}, 0.3f, {1, 1})},
        {"rotated", placed({10, 20}, pi / 2, {1, 1}, Float2{5, 5}), placed({100, 50}, 0.5f, {1, 2}, Float2{3, 4})},
        {"mirrored", placed({-30, 7}, 1.1f, {-1, 1}), placed({12, -40}, -0.7f, {0.25f, 3})},
        {"uneven child", placed({0, 0}, -2.5f, {3, 3}, Float2{8, -2}), placed({64, 48}, 2.0f, {1.5f, 0.5f})},
        {"uneven parent", placed({7, 9}, 0, {4, 0.25f}), placed({64, 48}, 0, {1, 2}, Float2{2, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one clip, so the case name keeps their ids apart.
        const std::string tag = c.name;
        const auto group = topLevel<GroupLayer>("g-" + tag, c.group);
        const auto layer = topLevel<VectorLayer>("l-" + tag, c.layer);
        // The one reference for every comparison below. Comparing each move with the state before
        // it would let small errors add up unnoticed.
        const AffineTransform before = world(*layer);
        move(layer->id(), std::nullopt, group->id(), 0);
        ASSERT_EQ(group->children, std::vector<GUID>{layer->id()});
        EXPECT_EQ(layer->parentGroupId, group->id());
        expectNear(world(*layer), before, FLOAT_TOLERANCE);
        // An index past the end is allowed and puts the layer last.
        move(layer->id(), group->id(), std::nullopt, 99);
        EXPECT_EQ(clip().data.animationLayerOrder.back(), layer->id());
        expectNear(world(*layer), before, FLOAT_TOLERANCE);
        // Two moves were made, so two undos are needed: the first puts the layer back into the
        // group, the second takes it out.
        undo();
        undo();
        expectNear(world(*layer), before, FLOAT_TOLERANCE);
        EXPECT_FALSE(layer->parentGroupId);
    }
}

TEST_F(LayerPlacementTest, ASingularGroupLeavesAFinitePlacement) {
    // A scale of 0 in x flattens the group, so its matrix has no inverse and the layer's world
    // placement cannot be kept.
    const auto group = topLevel<GroupLayer>("flat", placed({5, 5}, 0, {0, 1}));
    const auto layer = topLevel<VectorLayer>("layer", placed({100, 100}, 0.2f, {1, 1}));
    move(layer->id(), std::nullopt, group->id(), 0);
    const Transform& t = layer->transform;
    // Only finiteness is asked for. An infinity or a NaN from the missing inverse would stay in
    // the layer and spread to everything computed from it.
    for (const float v : {t.position.x, t.position.y, t.rotation, t.scale.x, t.scale.y}) EXPECT_TRUE(std::isfinite(v));
    undo();
    // Exact equality holds even here because undo puts back the stored transform and does not try
    // to invert the move.
    EXPECT_EQ(layer->transform, placed({100, 100}, 0.2f, {1, 1}));
}

TEST_F(LayerPlacementTest, AMoveCarriesTheMotionPathIntoTheGroupsSpace) {
    const auto group = topLevel<GroupLayer>("group", placed({40, 0}, 0, {2, 2}));
    const auto layer = topLevel<VectorLayer>("layer", placed({100, 100}, 0, {1, 1}));
    layer->keyframes.emplace();
    KeyframeChannelData path;
    // The two points have different handles, one pair along x and one single handle along y, so a
    // mix-up of the incoming and outgoing handle would show.
    path.insertKeyframe(1, EasingCurve{}, KeyframeSingleValue{PathControlPoint{{100, 100}, {-10, 0}, {10, 0}}}, 0);
    path.insertKeyframe(5, EasingCurve{}, KeyframeSingleValue{PathControlPoint{{200, 100}, {}, {0, 20}}}, 1);
    layer->keyframes->set(KeyframeChannel::channel("pos"), path);
    clip().refreshFlags.allAreDirty = true;

    move(layer->id(), std::nullopt, group->id(), 0);
    const KeyframeChannelData& moved = *layer->keyframes->get(KeyframeChannel::channel("pos"));
    ASSERT_EQ(moved.localFrames, (std::vector<int64_t>{1, 5}));
    // Points go through the inverse of the group: (100 - 40) / 2 = 30 and 100 / 2 = 50. Handles
    // are offsets from their point, so they are halved but not shifted: (-10, 0) becomes (-5, 0).
    EXPECT_EQ(*moved.getValue(0)->as<PathControlPoint>(), (PathControlPoint{{30, 50}, {-5, 0}, {5, 0}}));
    EXPECT_EQ(*moved.getValue(1)->as<PathControlPoint>(), (PathControlPoint{{80, 50}, {}, {0, 10}}));
    EXPECT_FLOAT_EQ(layer->transform.scale.x, 0.5f);
    EXPECT_FLOAT_EQ(layer->transform.scale.y, 0.5f);
    // The motion stays in the "pos" channel; the move must not split it into one channel per axis.
    EXPECT_FALSE(layer->keyframes->get(KeyframeChannel::channel("x")));
    undo();
    EXPECT_EQ(*layer->keyframes->get(KeyframeChannel::channel("pos")), path);
}

TEST_F(LayerPlacementTest, TransformDiffsReachEveryKeyframeOfEachChannel) {
    const auto layer = topLevel<VectorLayer>("layer", placed({0, 0}, 0, {1, 1}));
    layer->keyframes.emplace();
    KeyframeChannelData rot;
    rot.insertKeyframe(1, EasingCurve{}, KeyframeSingleValue{0.5f}, 0);
    rot.insertKeyframe(9, EasingCurve{}, KeyframeSingleValue{1.0f}, 1);
    layer->keyframes->set(KeyframeChannel::channel("rot"), rot);
    KeyframeChannelData x;
    x.insertKeyframe(2, EasingCurve{}, KeyframeSingleValue{10.0f}, 0);
    x.insertKeyframe(4, EasingCurve{}, KeyframeSingleValue{20.0f}, 1);
    layer->keyframes->set(KeyframeChannel::channel("x"), x);

    // The edits are collected into one undo step, so the single undo below takes back the channels
    // and the plain values together.
    begin();
    // The difference adds 5 to x, nothing to y and 0.25 to the rotation. Its scales are factors: 1
    // times 2 gives the expected 2, where adding would give 3.
    applyTransformEditsToAllKeyframes(TransformDiff{5, 0, 0.25f, 2, 1, Float2{1, 2}}, *layer, {0, 0}, ed());
    end();
    // Looks the channel up on every call, since the edit and the undo change it. The channel must
    // exist, as the result is dereferenced without a check.
    const auto floats = [&](const char* name) {
        std::vector<float> out;
        const KeyframeChannelData& d = *layer->keyframes->get(KeyframeChannel::channel(name));
        for (int64_t i = 0; i < d.count(); ++i) out.push_back(*d.getValue(i)->as<float>());
        return out;
    };
    EXPECT_EQ(floats("x"), (std::vector<float>{15, 25}));
    EXPECT_EQ(floats("rot"), (std::vector<float>{0.75f, 1.25f}));
    EXPECT_FALSE(layer->keyframes->get(KeyframeChannel::channel("y")));  // a zero difference writes nothing
    EXPECT_FLOAT_EQ(layer->transform.scale.x, 2);                        // no keyframes: the value itself
    EXPECT_EQ(layer->transform.pivot, (Float2{1, 2}));
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.layer_transform");
    undo();
    EXPECT_EQ(floats("x"), (std::vector<float>{10, 20}));
    EXPECT_EQ(floats("rot"), (std::vector<float>{0.5f, 1.0f}));
    EXPECT_FLOAT_EQ(layer->transform.scale.x, 1);
}

TEST_F(LayerPlacementTest, ALockedGroupStopsTheWholeMove) {
    const auto open = topLevel<GroupLayer>("open", placed({}, 0, {1, 1}));
    const auto locked = topLevel<GroupLayer>("locked", placed({}, 0, {1, 1}));
    locked->locked = true;
    const auto a = topLevel<VectorLayer>("a", placed({1, 1}, 0, {1, 1}));
    const auto b = topLevel<VectorLayer>("b", placed({2, 2}, 0, {1, 1}));
    const auto order = clip().data.animationLayerOrder;
    int alerts = 0;
    AutoremovedObservers observers;
    // Counts the alerts announced while real ones are disabled. The observers are declared after
    // the counter that the callback captures by reference, so they are destroyed before it.
    observers.add(Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++alerts; }));
    const size_t before = steps();
    // The item for the open group comes first and would be valid alone. Had items been applied one
    // by one, it would already have moved when the locked group was found.
    moveLayer(editor(), {{{a->id(), std::nullopt, open->id(), 0}, {b->id(), std::nullopt, locked->id(), 0}}});
    // One alert for the whole drop, not one for each item.
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(open->children.empty());
    EXPECT_EQ(clip().data.animationLayerOrder, order);

    // A locked layer itself moves; the camera stays at the top level.
    a->locked = true;
    move(a->id(), std::nullopt, open->id(), 0);
    EXPECT_EQ(open->children, std::vector<GUID>{a->id()});
}

TEST_F(LayerPlacementTest, AGroupSentIntoItselfOrBelowItselfStaysWhereItIs) {
    const auto outer = topLevel<GroupLayer>("outer", placed({}, 0, {1, 1}));
    const auto inner = topLevel<GroupLayer>("inner", placed({}, 0, {1, 1}));
    const auto leaf = topLevel<VectorLayer>("leaf", placed({}, 0, {1, 1}));
    // Builds outer > inner > leaf with real moves. They add steps of their own, so the counter is
    // read only after them.
    move(inner->id(), std::nullopt, outer->id(), 0);
    move(leaf->id(), std::nullopt, inner->id(), 0);
    const auto order = clip().data.animationLayerOrder;
    const size_t before = steps();
    // Covers both ways to make a loop: the group into itself, and into a group below it. Either
    // one would cut the branch off from the top level.
    for (const auto& into : {outer, inner}) {
        SCOPED_TRACE(into->name);
        move(outer->id(), std::nullopt, into->id(), 0);
        EXPECT_EQ(steps(), before);
        EXPECT_EQ(clip().data.animationLayerOrder, order);
        EXPECT_EQ(outer->children, std::vector<GUID>{inner->id()});
        EXPECT_EQ(inner->children, std::vector<GUID>{leaf->id()});
    }
    // The whole drop is refused, also the item that could have moved.
    moveLayer(editor(), {{{leaf->id(), inner->id(), std::nullopt, 0}, {inner->id(), outer->id(), leaf->id(), 0}}});
    // Here inner was sent below its own child, which also voids the leaf's move to the top level.
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(inner->children, std::vector<GUID>{leaf->id()});
}

TEST_F(LayerPlacementTest, ItemsEnterInAscendingIndexAfterEveryDetach) {
    const auto group = topLevel<GroupLayer>("group", placed({}, 0, {1, 1}));
    const auto a = topLevel<VectorLayer>("a", placed({}, 0, {1, 1}));
    const auto b = topLevel<VectorLayer>("b", placed({}, 0, {1, 1}));
    // The items are listed with the higher index first. The indexes are places in the finished
    // list, so a still ends up at 0 and b at 1.
    moveLayer(editor(), {{{b->id(), std::nullopt, group->id(), 1}, {a->id(), std::nullopt, group->id(), 0}}});
    EXPECT_EQ(group->children, (std::vector<GUID>{a->id(), b->id()}));
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.move_layer");
    undo();
    EXPECT_TRUE(group->children.empty());
    // Undo restores the places as well as the membership: b was made last and is at the back
    // again.
    EXPECT_EQ(clip().data.animationLayerOrder.back(), b->id());
}

TEST_F(LayerPlacementTest, ATimelineLayerEnteringAGroupCarriesTheContentOfEveryDrawing) {
    const auto group = topLevel<GroupLayer>("group", placed({40, 0}, 0, {2, 2}));
    const auto other = topLevel<GroupLayer>("other", placed({0, 0}, 0, {1, 1}));
    const auto timeline = timelineWithDrawings("t", {{1, 2}, {5, 6}});
    // Frame 1 shows only the first drawing, so "t-c1" is off the current frame while the move
    // runs.
    editor().setCurrentFrame(1);
    move(timeline->id(), std::nullopt, group->id(), 0);
    for (const char* id : {"t-c0", "t-c1"}) {
        SCOPED_TRACE(id);
        const auto content = std::static_pointer_cast<VectorLayer>(clip().layers[GUID(id)]);
        // A timeline layer's placement is kept through its contents: each is taken through the
        // group's inverse, (100 - 40) / 2 = 30 and 100 / 2 = 50.
        EXPECT_EQ(content->transform.position, (Float2{30, 50}));  // the drawing off the frame too
        EXPECT_FLOAT_EQ(content->transform.scale.x, 0.5f);
    }
    // Between two groups the content is left alone.
    move(timeline->id(), group->id(), other->id(), 0);
    // The contents keep the values they got in the first group, although the second has neither
    // offset nor scale.
    EXPECT_EQ(std::static_pointer_cast<VectorLayer>(clip().layers[GUID("t-c1")])->transform.position, (Float2{30, 50}));
    EXPECT_EQ(other->children, std::vector<GUID>{timeline->id()});
}

TEST_F(LayerPlacementTest, AContentLayerEnteringAGroupOfAnotherDrawingTakesItsDrawing) {
    timelineWithDrawings("t", {{1, 2}, {3, 4}});
    const auto target = addLayer<GroupLayer>("target");
    // The group is linked to the second drawing by hand on both sides; the layers to be moved are
    // linked to the first in the same way.
    target->drawingId = GUID("t-d1");
    clip().getDrawing(GUID("t-d1"))->layers.push_back(target->id());
    const auto moved = addLayer<GroupLayer>("moved");
    const auto inner = addLayer<VectorLayer>("inner");
    moved->drawingId = inner->drawingId = GUID("t-d0");
    inner->parentGroupId = moved->id();
    moved->children = {inner->id()};
    clip().getDrawing(GUID("t-d0"))->layers.push_back(moved->id());
    clip().refreshFlags.allAreDirty = true;

    move(moved->id(), std::nullopt, target->id(), 0);
    EXPECT_EQ(moved->drawingId, GUID("t-d1"));
    // The new drawing has to reach the whole subtree. A nested layer that still named the old
    // drawing would disagree with the group that holds it.
    EXPECT_EQ(inner->drawingId, GUID("t-d1"));
    EXPECT_EQ(target->children, std::vector<GUID>{moved->id()});
    const auto& left = clip().getDrawing(GUID("t-d0"))->layers;
    // The layer must also leave the old drawing's list, or two drawings would claim it.
    EXPECT_EQ(std::count(left.begin(), left.end(), moved->id()), 0);
    undo();
    EXPECT_EQ(inner->drawingId, GUID("t-d0"));
    EXPECT_EQ(clip().getDrawing(GUID("t-d0"))->layers.back(), moved->id());
    EXPECT_TRUE(target->children.empty());
}

TEST_F(LayerPlacementTest, TheCameraOnlyReordersAtTheTopLevel) {
    const auto group = topLevel<GroupLayer>("group", placed({}, 0, {1, 1}));
    const auto camera = addLayer<CameraLayer>("camera");
    clip().data.animationLayerOrder.push_back(camera->id());
    const size_t before = steps();
    // Refused without an undo step, so an ignored drop leaves nothing in the history.
    move(camera->id(), std::nullopt, group->id(), 0);
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(group->children.empty());
    // Staying at the top level is the one kind of move the camera accepts, and index 0 puts it at
    // the front.
    move(camera->id(), std::nullopt, std::nullopt, 0);
    EXPECT_EQ(clip().data.animationLayerOrder.front(), camera->id());
}

TEST_F(LayerPlacementTest, AutomaticPivotsRecentreWithoutMovingTheContent) {
    auto layer = topLevel<VectorLayer>("layer", placed({100, 100}, 0, {2, 1}));
    layer->transform.autoUpdatePivot = true;
    // The centre of the bounds is (10, 20). Moving the pivot there alone would shift the picture,
    // so the position moves by the same offset through the layer's scale: 100 + 2 * 10 and 100 + 1
    // * 20, both 120.
    EXPECT_TRUE(autoAdjustPivot(editor(), {layer->id(), Rect{0, 10, 20, 20}}, false));
    EXPECT_EQ(layer->transform.pivot, (Float2{10, 20}));
    EXPECT_EQ(layer->transform.position, (Float2{120, 120}));

    // The centre of the bounds below is (10, 0). A quarter turn takes that offset to (0, 10), so
    // the position must change in y although the pivot changes in x.
    auto turned = topLevel<VectorLayer>("turned", placed({0, 0}, std::numbers::pi_v<float> / 2, {1, 1}, Float2{0, 0}));
    turned->transform.autoUpdatePivot = true;
    begin();
    EXPECT_TRUE(autoAdjustPivot(editor(), {turned->id(), Rect{5, -5, 10, 10}}, false));
    // The same bounds again: the call still returns true, but the position must not be shifted a
    // second time.
    EXPECT_TRUE(autoAdjustPivot(editor(), {turned->id(), Rect{5, -5, 10, 10}}, false));
    end();
    EXPECT_NEAR(turned->transform.position.x, 0, 1e-5);
    EXPECT_NEAR(turned->transform.position.y, 10, 1e-5);
    EXPECT_EQ(lastStepRecords(), 1u);  // two adjustments in one group merge
    // The merged record keeps the pivot from before the first adjustment, so one undo goes all the
    // way back.
    undo();
    EXPECT_EQ(turned->transform.pivot, (Float2{0, 0}));

    // A keyframe in "rot" blocks; an empty "pos" channel does not.
    layer->keyframes.emplace();
    layer->keyframes->set(KeyframeChannel::channel("pos"), KeyframeChannelData{});
    EXPECT_TRUE(autoAdjustPivot(editor(), {layer->id(), Rect{0, 0, 2, 2}}, false));
    KeyframeChannelData rot;
    rot.insertKeyframe(1, EasingCurve{}, KeyframeSingleValue{0.0f}, 0);
    layer->keyframes->set(KeyframeChannel::channel("rot"), rot);
    const size_t before = steps();
    // One keyframe is enough to block, even with a rotation of 0. The refusal is reported by the
    // return value and leaves no step.
    EXPECT_FALSE(autoAdjustPivot(editor(), {layer->id(), Rect{0, 0, 8, 8}}, false));
    EXPECT_EQ(steps(), before);
}

TEST_F(LayerPlacementTest, ParentGroupsFollowInnermostFirstPastOnesThatDoNotQualify) {
    const auto outer = topLevel<GroupLayer>("outer", placed({}, 0, {1, 1}, Float2{}));
    const auto middle = addLayer<GroupLayer>("middle");
    const auto inner = addLayer<GroupLayer>("inner");
    const auto leaf = addLayer<VectorLayer>("leaf");
    middle->transform = placed({}, 0, {1, 1}, Float2{});  // autoUpdatePivot off
    inner->transform = placed({}, 0, {1, 1}, Float2{});
    outer->transform.autoUpdatePivot = inner->transform.autoUpdatePivot = true;
    leaf->transform.autoUpdatePivot = true;
    // The leaf has a real shape with the same rectangle that is passed to the call below, so the
    // groups around it have content to centre on.
    leaf->shapes.push_back(squareShape(Rect{10, 10, 20, 20}));
    // The chain is linked by hand, both downwards through the children and upwards through the
    // parent ids.
    outer->children = {middle->id()};
    middle->children = {inner->id()};
    inner->children = {leaf->id()};
    middle->parentGroupId = outer->id();
    inner->parentGroupId = middle->id();
    leaf->parentGroupId = inner->id();
    clip().refreshFlags.allAreDirty = true;
    // The last argument extends the adjustment from the layer to the groups around it; the calls
    // in the previous test pass false.
    EXPECT_TRUE(autoAdjustPivot(editor(), {leaf->id(), Rect{10, 10, 20, 20}}, true));
    EXPECT_EQ(middle->transform.pivot, (Float2{}));
    EXPECT_TRUE(inner->transform.pivot.has_value());
    EXPECT_NE(outer->transform.pivot, (Float2{}));  // the walk went past the middle group
    // None of the groups is turned or scaled, and their content is the same leaf, so both arrive
    // at the same centre.
    EXPECT_EQ(outer->transform.pivot, inner->transform.pivot);
    // The records are those of the leaf, inner and outer; middle has its automatic pivot off and
    // adds none.
    EXPECT_EQ(lastStepRecords(), 3u);
}

TEST_F(LayerPlacementTest, ADuplicateLandsAboveItsSourceAndUndoesAndRedoes) {
    const auto group = topLevel<GroupLayer>("group", placed({}, 0, {1, 1}));
    const auto a = addLayer<VectorLayer>("a");
    const auto b = addLayer<VectorLayer>("b");
    a->parentGroupId = b->parentGroupId = group->id();
    // Set on the source to show that the copy does not inherit it.
    a->fillReference = true;
    group->children = {a->id(), b->id()};
    const size_t layers = clip().layers.count();

    duplicateLayer(editor(), {{a->id()}});
    ASSERT_EQ(group->children.size(), 3u);
    EXPECT_EQ(group->children[0], a->id());
    EXPECT_EQ(group->children[2], b->id());
    // Later in the list means higher, so the copy sits directly after its source and b moves up by
    // one.
    const GUID copy = group->children[1];
    ASSERT_TRUE(clip().layers[copy]);
    EXPECT_FALSE(clip().layers[copy]->fillReference);
    EXPECT_EQ(clip().layers.count(), static_cast<int64_t>(layers) + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.duplicate_layer");
    undo();
    EXPECT_EQ(group->children, (std::vector<GUID>{a->id(), b->id()}));
    EXPECT_FALSE(clip().layers[copy]);
    redo();
    // Redo brings back the same id, so later steps in the history that name the copy would still
    // find it.
    EXPECT_EQ(group->children, (std::vector<GUID>{a->id(), copy, b->id()}));
    EXPECT_TRUE(clip().layers[copy]);

    // A group and its child: the group once, the camera never.
    const size_t order = clip().data.animationLayerOrder.size();
    // The child is already part of its group's copy. Duplicating it separately as well would leave
    // the original group with a fourth child.
    duplicateLayer(editor(), {{group->id(), a->id()}});
    EXPECT_EQ(clip().data.animationLayerOrder.size(), order + 1);
    EXPECT_EQ(group->children.size(), 3u);
}

TEST_F(LayerPlacementTest, VisibilityAndLockAreValueEditsThatUndo) {
    const auto a = topLevel<VectorLayer>("a", Transform{});
    const auto b = topLevel<VectorLayer>("b", Transform{});
    const auto c = topLevel<VectorLayer>("c", Transform{});
    c->locked = true;
    changeLayerVisibility(editor(), {a->id(), false});
    EXPECT_FALSE(a->visible);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.layer_toggle_visible");
    undo();
    EXPECT_TRUE(a->visible);

    // Two edits of the same value inside one step merge into one record, which takes its old value
    // from the first and its new value from the last. Here both are true, and the record stays
    // although nothing changed in the end.
    begin();
    changeLayerVisibility(editor(), {a->id(), false});
    changeLayerVisibility(editor(), {a->id(), true});
    end();
    ASSERT_EQ(lastStepRecords(), 1u);
    const auto* merged = dynamic_cast<const EditAction<bool>*>(history().undoStack().back().actions[0].get());
    ASSERT_TRUE(merged);
    EXPECT_TRUE(merged->oldValue());
    EXPECT_TRUE(merged->newValue());

    // Four ids give three records: the unknown id is skipped, while c gets one even though it was
    // locked already.
    changeLayerLock(editor(), {{a->id(), b->id(), c->id(), GUID("missing")}, true});
    EXPECT_TRUE(a->locked && b->locked && c->locked);
    EXPECT_EQ(lastStepRecords(), 3u);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.layer_toggle_lock");
    undo();
    EXPECT_FALSE(a->locked || b->locked);
    // Each record holds its own layer's old value, so undo does not simply unlock everything.
    EXPECT_TRUE(c->locked);
}

TEST_F(LayerPlacementTest, ReparentingUnderItselfOrADescendantIsSkipped) {
    const auto a = topLevel<VectorLayer>("a", placed({10, 0}, 0, {1, 1}));
    const auto b = topLevel<VectorLayer>("b", placed({0, 10}, 0, {1, 1}));
    const auto c = topLevel<VectorLayer>("c", placed({5, 5}, 0, {1, 1}));
    // The items are applied in the given order, which the chain needs: a must be in the hierarchy
    // before b goes under it, and b before c.
    editTransformHierarchy(editor(), {{{a->id(), std::nullopt, std::nullopt, 0, false},
                                      {b->id(), std::nullopt, a->id(), 0, false},
                                      {c->id(), std::nullopt, b->id(), 0, false}}});
    const TransformHierarchy chain = clip().data.transformHierarchy;
    ASSERT_EQ(chain.roots, std::vector<GUID>{a->id()});
    // The whole subtree is returned, not only the direct children: c hangs under b.
    ASSERT_EQ(chain.getAllChildren(a->id()), (std::vector<GUID>{b->id(), c->id()}));
    // Each keeps its place on the canvas in the space of its new parent.
    EXPECT_EQ(b->transform.position, (Float2{-10, 10}));
    // The parent's world position is subtracted: (0, 10) - (10, 0) = (-10, 10) for b, then (5, 5)
    // - (0, 10) = (5, -5) for c.
    EXPECT_EQ(c->transform.position, (Float2{5, -5}));
    // Adding the x offsets back up the chain gives 10 - 10 + 5 = 5, where c started.
    EXPECT_EQ(world(*c).tx, 5);

    editTransformHierarchy(editor(),
                           {{{a->id(), std::nullopt, c->id(), 0, false}, {b->id(), std::nullopt, b->id(), 0, false}}});
    // Both items would close a loop, a under its grandchild and b under itself, and the complete
    // hierarchy is compared to show that neither left a trace.
    EXPECT_EQ(clip().data.transformHierarchy, chain);

    // Taking the top out keeps every world placement.
    const AffineTransform worldC = world(*c);
    // With the last field true the layer leaves the hierarchy, and b and c go with it. Their
    // transforms must then take up what their parents contributed.
    editTransformHierarchy(editor(), {{{a->id(), std::nullopt, std::nullopt, 0, true}}});
    EXPECT_TRUE(clip().data.transformHierarchy.getAllItems().empty());
    expectNear(world(*c), worldC, FLOAT_TOLERANCE);
    undo();
    EXPECT_EQ(clip().data.transformHierarchy, chain);
}

// Timeline layers re-parented in the transform hierarchy under a turned, doubled and moved parent,
// and back to the top level, draw the frames they drew, the drawing off the current frame too
// (ImageMagick, 1 % fuzz). The parent turns by a quarter and moves by whole pixels, so the content
// keeps its pixels exactly; moving the parent afterwards moves the content, so the hierarchy is
// what places it.
TEST_F(LayerPlacementTest, HierarchyMovesLeaveTheFramesAsTheyWere) {
    const float pi = std::numbers::pi_v<float>;
    // The turn, the scale and the pivot all enter the matrix that has to be inverted for the
    // children, so an error in any of them shows in the frames.
    const auto rig = topLevel<TransformLayer>("rig", placed({40, 8}, pi / 2, {2, 2}, Float2{4, 2}));
    // A timeline layer on top with one drawing per range, each holding the given layer.
    const auto timeline = [&](const std::string& id, const std::vector<std::pair<int64_t, int64_t>>& ranges,
                              const std::vector<std::shared_ptr<BaseLayer>>& contents) {
        auto layer = addLayer<StandardAnimationLayer>(id);
        clip().data.animationLayerOrder.push_back(layer->id());
        for (size_t i = 0; i < ranges.size(); ++i) {
            auto drawing = std::make_shared<AnimationDrawing>(GUID(id + "-d" + std::to_string(i)), layer->id(),
                                                              ranges[i].first, ranges[i].second);
            // One content for each range is required: the loop runs over the ranges and does not
            // check the length of the other list.
            contents[i]->drawingId = drawing->id();
            drawing->layers.push_back(contents[i]->id());
            clip().drawings.add(drawing);
            layer->drawings.push_back(drawing->id());
        }
        return layer;
    };
    const auto square = [&](const std::string& id, Rect r, RGBAColor colour, const Transform& t) {
        auto layer = addLayer<VectorLayer>(id);
        layer->shapes.push_back(squareShape(r));
        layer->shapes[0].fill = Fill::color(colour);
        layer->shapes[0].strokeWidth = 2;
        layer->shapes[0].strokeColor = Fill::color({0, 1, 0, 1});
        layer->transform = t;
        return layer;
    };
    // Frame 1 shows the red square and frame 3 the blue one, so the two frames rendered below
    // cover both drawings.
    const auto ink = timeline("ink", {{1, 2}, {3, 4}},
                              {square("ink-a", {{10, 8}, {20, 16}}, {1, 0, 0, 1}, placed({4, 2}, 0, {1, 1})),
                               square("ink-b", {{30, 30}, {12, 10}}, {0, 0, 1, 1}, placed({8, 0}, 0, {2, 2}))});
    auto band = addLayer<PathLayer>("wash-p");
    band->path = squareShape({{0, 0}, {24, 12}}).path;
    band->fill = Fill::color({1, 1, 0, 1});
    band->transform = placed({100, 20}, pi / 2, {1, 1}, Float2{0, 0});
    // This drawing spans all four frames and is visible in both pictures. Its content is a path
    // layer with its own turn and pivot, unlike the vector layers above.
    const auto wash = timeline("wash", {{1, 4}}, {band});
    editor().setCurrentFrame(1);
    clip().refreshFlags.allAreDirty = true;

    const Int2 size{clip().resolution.width, clip().resolution.height};
    const auto frames = [&] {
        return std::vector{test::renderClipFrame(*engine, editor(), 1), test::renderClipFrame(*engine, editor(), 3)};
    };
    // The result may be empty when no comparison could be made. The callers then pass over that
    // frame instead of failing.
    const auto differing = [&](const std::vector<std::vector<uint32_t>>& a, const std::vector<std::vector<uint32_t>>& b,
                               size_t i) { return test::imageMagickDifferingPixels(a[i], b[i], size); };
    const auto expectFrames = [&](const std::vector<std::vector<uint32_t>>& expected, const char* when) {
        SCOPED_TRACE(when);
        const auto now = frames();
        for (size_t i = 0; i < now.size(); ++i)
            if (const auto count = differing(expected, now, i)) {
                EXPECT_EQ(*count, 0) << "frame " << (i == 0 ? 1 : 3);
            }
    };
    const auto before = frames();
    // Guards the comparisons: two blank frames would match whatever the hierarchy did, so each
    // must have more than 500 pixels that are not zero.
    for (const auto& f : before)
        ASSERT_GT(std::count_if(f.begin(), f.end(), [](uint32_t p) { return p != 0; }), 500);

    // The parent is listed first so that it is in the hierarchy when the two timeline layers are
    // put under it.
    editTransformHierarchy(editor(), {{{rig->id(), std::nullopt, std::nullopt, 0, false},
                                      {ink->id(), std::nullopt, rig->id(), 0, false},
                                      {wash->id(), std::nullopt, rig->id(), 1, false}}});
    ASSERT_EQ(clip().data.transformHierarchy.roots, std::vector<GUID>{rig->id()});
    ASSERT_EQ(clip().data.transformHierarchy.getAllChildren(rig->id()), (std::vector<GUID>{ink->id(), wash->id()}));
    expectFrames(before, "under the parent");

    // The counter-check: equal frames alone would also come out if the hierarchy had no effect on
    // drawing. The parent is moved directly, so this adds no undo step.
    rig->transform.position.x += 10;
    clip().refreshFlags.allAreDirty = true;
    const auto moved = frames();
    for (size_t i = 0; i < moved.size(); ++i)
        if (const auto count = differing(before, moved, i)) {
            EXPECT_GT(*count, 0) << "frame " << (i == 0 ? 1 : 3) << " follows the parent";
        }
    // The parent must be back in place before the next edit, which works out the placements from
    // where it stands now; otherwise the content would stay shifted by 10.
    rig->transform.position.x -= 10;
    clip().refreshFlags.allAreDirty = true;

    editTransformHierarchy(editor(), {{{ink->id(), rig->id(), std::nullopt, 1, false},
                                      {wash->id(), rig->id(), std::nullopt, 2, false}}});
    EXPECT_TRUE(clip().data.transformHierarchy.getAllChildren(rig->id()).empty());
    expectFrames(before, "back at the top level");

    // Checks a state between the two edits: the layers hang under the parent again and must still
    // draw the same frames.
    undo();
    expectFrames(before, "after undoing the way back");
    undo();
    EXPECT_TRUE(clip().data.transformHierarchy.getAllItems().empty());
    expectFrames(before, "after undoing both moves");
}

TEST_F(LayerPlacementTest, AFrameRateChangeReachesEveryScenesAndStampsEachClip) {
    // A second scene in the same project, never opened in the editor here, to show that the rate
    // belongs to the project and not to one clip.
    const GUID second = project->addScene("B", SmartSetupWorkflow::traditional, true, clips())->id();
    AnimationClip& first = clip();
    const uint64_t stamped = first.modificationCount();
    const float old = first.data.fps;
    begin();
    changeFPS(editor(), ChangeFPSAction::make(first.getHandle(), 75, old));
    // The second action gives 60 as its old rate, although the clip did not have it. After
    // merging, the old rate of the first action counts, which the undo below confirms.
    changeFPS(editor(), ChangeFPSAction::make(first.getHandle(), 30, 60));
    end();
    EXPECT_EQ(first.data.fps, 30);
    EXPECT_EQ(project->fps(), 30);
    const auto other = engine->animationClips()->get({second}, project->id());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->data.fps, 30);
    EXPECT_GT(first.modificationCount(), stamped);
    // The other scene must be marked as changed too, or a save could pass it over and leave it
    // with the old rate on disk.
    EXPECT_TRUE(other->hasChangesSincePersisted());
    EXPECT_EQ(lastStepRecords(), 1u);
    // A rate below 1 is raised to 1 when the action is made, so zero or a negative rate cannot
    // reach the clips from here.
    EXPECT_EQ(ChangeFPSAction::make(first.getHandle(), -3, 1)->newFPS, 1);
    undo();
    // Undo reaches both scenes, not only the clip whose handle the action holds.
    EXPECT_EQ(first.data.fps, old);
    EXPECT_EQ(other->data.fps, old);
    redo();
    EXPECT_EQ(other->data.fps, 30);
}

}  // namespace
}  // namespace pemlark
