// Transform edits of transformable layers: where a change at one frame goes per channel (static
// value, the keyframe at the frame, a new keyframe; "pos" or "x" and "y"), the pivot, undo of a
// whole call as one step, the diff over every keyframe about its anchor, and the dispatcher.
#include "tests/editor/EditorEditsTestSupport.hpp"

#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/TimelineState.hpp"
#include "engine/editor/toolhost/TransformDiffEdits.hpp"
#include "engine/editor/toolhost/TransformEdits.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/project/ProjectEditState.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace pemlark {
namespace {

using test::EditorEditsFixture;

// Checks where a transform change lands: in the layer's static transform, in an existing keyframe
// or in a new one, decided channel by channel. The tests seed keyframes straight into the layer,
// apply a change through the single-frame edit, the all-keyframes diff or the dispatcher that
// picks between them, and then read the transform, the channels and the undo steps. The
// preferences and the history belong to the shared fixture state, so SetUp gives them known values
// and tables of cases reset what the case before left behind. The last tests cover the automatic
// pivot, alone and as part of a gesture.
class TransformEditsTest : public EditorEditsFixture {
public:
    void SetUp() override {
        EditorEditsFixture::SetUp();
        // Seeded keyframes are linear by default, so a hold easing marks a keyframe that the edit
        // itself inserted.
        engine->preferences()->setDefaultEasingCurve(EasingCurve::hold());
        engine->preferences()->setAddKeyframeOnFirstFrame(true);
        setAutoKeyframes(false);
        path->transform = Transform::newLayer;
        // Two different non-zero coordinates make it visible when only one of them, or neither,
        // was changed.
        path->transform.position = {1, 2};
        // Comes last, so that steps() counts only what the test does.
        history().reset();
    }
    void setAutoKeyframes(bool on) {
        engine->preferences()->setAutoAddKeyframes(on);
        // The timeline is put in keyframes mode for both values, so the preference is the only
        // difference between on and off.
        setTimelineMode(editor(), TimelineMode::keyframes);
    }
    // Null both when the layer has no keyframe data and when it lacks this channel. The pointer
    // leads into path->keyframes, so fetch it again after an edit or an undo instead of keeping
    // it.
    [[nodiscard]] const KeyframeChannelData* channel(std::string_view name) const {
        return path->keyframes ? path->keyframes->get(KeyframeChannel::channel(std::string(name))) : nullptr;
    }
    // An absent channel and an empty one both give an empty list; where the difference matters,
    // the tests compare channel() with null.
    [[nodiscard]] std::vector<int64_t> frames(std::string_view name) const {
        const KeyframeChannelData* d = channel(name);
        return d ? d->localFrames : std::vector<int64_t>{};
    }
    // Dereferences without checks: the channel must exist, hold control points and have a keyframe
    // at the index, which counts keyframes and is not a frame number.
    [[nodiscard]] PathControlPoint point(int64_t index) const {
        return *channel("pos")->getValue(index)->as<PathControlPoint>();
    }
    [[nodiscard]] float floatAt(std::string_view name, int64_t index) const {
        return (*channel(name)->floatValues())[size_t(index)];
    }
    // Keyframes written directly, outside the history.
    template <class V>
    void addKeyframe(std::string_view name, int64_t frame, V value, EasingCurve easing = EasingCurve::linear()) {
        // Created only when absent, since emplace() on existing data would throw away the
        // keyframes added before.
        if (!path->keyframes) path->keyframes.emplace();
        auto& d = path->keyframes->data[KeyframeChannel::channel(std::string(name))];
        // Finds the first entry that is not before the frame, which keeps localFrames ascending:
        // 10 added to {0, 20} goes in at index 1. There is no check for a frame that is already
        // keyed, so give each frame once.
        int64_t at = 0;
        while (at < d.count() && d.localFrames[size_t(at)] < frame) ++at;
        d.insertKeyframe(frame, easing, KeyframeSingleValue{value}, at);
    }
    // Fills the position and both single coordinates, because the routes read different ones:
    // static x and y take the single coordinates, while the "pos" channel needs newPosition. The
    // cases of the first test show both.
    static TransformChange moveTo(Float2 p) { return {p, p.x, p.y, std::nullopt, {}, {}, {}, {}}; }
};

TEST_F(TransformEditsTest, APositionChangeGoesToTheStaticValueXAndYOrThePositionChannel) {
    struct Case {
        const char* name;
        bool autoAdd;
        bool firstFrameRule;
        int64_t frame;
        TransformChange change;
        // Each entry is made as a channel without keyframes; its mere presence is what picks the x
        // and y route.
        std::vector<const char*> xyChannelsBefore;  // empty channels the layer already has
        Float2 staticAfter;
        // An empty list here also means that no "pos" channel may exist, not even an empty one.
        std::vector<int64_t> posFrames;
        std::vector<int64_t> xFrames;
    };
    TransformChange xOnly;
    xOnly.newPosition = Float2{10, 2};
    xOnly.newPositionX = 10;
    TransformChange noCoordinates;
    noCoordinates.newPosition = Float2{10, 20};
    TransformChange coordinatesWithoutPosition;
    coordinatesWithoutPosition.newPositionX = 10;
    coordinatesWithoutPosition.newPositionY = 20;
    // The frame-0 rule shows at frame 12: with it, the old static value (1, 2) is first keyed at
    // frame 0 and (10, 20) at 12; without it, only 12 is keyed. A change at frame 0 itself gives
    // one keyframe, not two.
    const Case cases[] = {
        {"no auto keyframes: static x and y", false, true, 12, moveTo({10, 20}), {}, {10, 20}, {}, {}},
        {"no auto keyframes, the x field: only x", false, true, 12, xOnly, {}, {10, 2}, {}, {}},
        {"x/y route without coordinates: untouched", false, true, 12, noCoordinates, {}, {1, 2}, {}, {}},
        {"no newPosition: untouched", true, true, 12, coordinatesWithoutPosition, {}, {1, 2}, {}, {}},
        {"auto keyframes: one pos keyframe at frame 0", true, true, 0, moveTo({10, 20}), {}, {1, 2}, {0}, {}},
        {"auto keyframes, frame-0 rule", true, true, 12, moveTo({10, 20}), {}, {1, 2}, {0, 12}, {}},
        {"auto keyframes without the rule", true, false, 12, moveTo({10, 20}), {}, {1, 2}, {12}, {}},
        {"auto keyframes, an x channel entry: x keyframes", true, false, 12, moveTo({10, 20}), {"x"}, {1, 2}, {}, {12}},
        {"auto keyframes, a y channel entry: x keyframes", true, false, 12, moveTo({10, 20}), {"y"}, {1, 2}, {}, {12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        path->keyframes.reset();
        path->transform.position = {1, 2};
        for (const char* ch : c.xyChannelsBefore) {
            // Replaces the keyframe data on every pass, which is enough because a case lists at
            // most one channel.
            path->keyframes.emplace();
            path->keyframes->data[KeyframeChannel::channel(ch)] = KeyframeChannelData{};
        }
        setAutoKeyframes(c.autoAdd);
        engine->preferences()->setAddKeyframeOnFirstFrame(c.firstFrameRule);
        history().reset();
        applyTransformEdits(c.change, *path, ed(), c.frame);
        // When the change goes to keyframes, the static position keeps its (1, 2).
        EXPECT_EQ(path->transform.position, c.staticAfter);
        EXPECT_EQ(frames("pos"), c.posFrames);
        EXPECT_EQ(frames("x"), c.xFrames);
        if (c.posFrames.empty()) {
            EXPECT_EQ(channel("pos"), nullptr) << "no position channel is made";
        } else {
            // The changed frame is the last keyframe in each of these cases, so it holds the new
            // position; a second, earlier one holds the old static value.
            EXPECT_EQ(point(int64_t(c.posFrames.size()) - 1), (PathControlPoint{{10, 20}, {}, {}}));
            if (c.posFrames.size() == 2) {
                EXPECT_EQ(point(0), (PathControlPoint{{1, 2}, {}, {}}));
            }
        }
    }
}

TEST_F(TransformEditsTest, PositionKeyframesAreEditedOrInsertedWhateverAutoKeyframingSays) {
    // Non-zero handles, so that keeping them differs from resetting them to zero.
    const Float2 in{-1, 0}, out{1, 0};
    addKeyframe("pos", 0, PathControlPoint{{0, 0}, in, out}, EasingCurve::linear());
    addKeyframe("pos", 20, PathControlPoint{{20, 0}, in, out}, EasingCurve::linear());

    // On a keyframe: its value replaced, its easing and its handles kept.
    applyTransformEdits(moveTo({5, 5}), *path, ed(), 20);
    EXPECT_EQ(frames("pos"), (std::vector<int64_t>{0, 20}));
    EXPECT_EQ(point(1), (PathControlPoint{{5, 5}, in, out}));
    EXPECT_EQ(channel("pos")->easingCurves[1], EasingCurve::linear());
    // Replacing a value must not raise this flag, while inserting a keyframe does. The check has
    // to stand before the insertion below, as nothing in between clears the flags.
    EXPECT_FALSE(ed().needsRefreshFlags().contains(RefreshFlags::modifyAnimation));

    // Between keyframes with auto keyframing off: inserted at index 1 with the default easing.
    applyTransformEdits(moveTo({7, 7}), *path, ed(), 10);
    EXPECT_EQ(frames("pos"), (std::vector<int64_t>{0, 10, 20}));
    // Both neighbours carry the same handles, and the inserted keyframe has them too, although the
    // change named none.
    EXPECT_EQ(point(1), (PathControlPoint{{7, 7}, in, out}));
    EXPECT_EQ(channel("pos")->easingCurves[1], EasingCurve::hold());
    EXPECT_TRUE(ed().needsRefreshFlags().contains(RefreshFlags::modifyAnimation));
    EXPECT_TRUE(ed().needsRefreshFlags().contains(RefreshFlags::modifyLayerProperty));
    EXPECT_EQ(frames("x"), std::vector<int64_t>{});

    // A motion-path handle drag writes its controls.
    TransformChange handles = moveTo({7, 7});
    handles.newPositionInOutControls = TransformChange::InOutControls{{0, -3}, {0, 3}};
    applyTransformEdits(handles, *path, ed(), 10);
    EXPECT_EQ(point(1), (PathControlPoint{{7, 7}, {0, -3}, {0, 3}}));
    // Three calls make three steps; calls are not merged even when two of them edit the same
    // frame.
    EXPECT_EQ(steps(), 3u);
}

TEST_F(TransformEditsTest, AHandleDragMakesAPositionKeyframeEvenWithAutoKeyframingOff) {
    TransformChange handles = moveTo({3, 4});
    // Without the controls this change would go to the static position, as auto keyframing is off
    // and no "pos" channel exists. The controls alone send it to a keyframe.
    handles.newPositionInOutControls = TransformChange::InOutControls{{-2, 0}, {2, 0}};
    applyTransformEdits(handles, *path, ed(), 0);
    EXPECT_EQ(frames("pos"), std::vector<int64_t>{0});
    EXPECT_EQ(point(0), (PathControlPoint{{3, 4}, {-2, 0}, {2, 0}}));
    EXPECT_EQ(path->transform.position, (Float2{1, 2}));
}

TEST_F(TransformEditsTest, RotationAndScaleFollowTheirOwnChannelsAndThePivotTurnsAutoUpdateOff) {
    // Only rotation has keyframes, so this one change splits: rotation is keyed at frame 5, while
    // scale goes to the static transform.
    addKeyframe("rot", 0, 0.0f);
    addKeyframe("rot", 10, 1.0f);
    TransformChange change;
    change.newRotation = 0.5f;
    change.newScaleX = 2;
    change.newScaleY = 3;
    change.newPivot = Float2{4, 5};
    applyTransformEdits(change, *path, ed(), 5);
    EXPECT_EQ(frames("rot"), (std::vector<int64_t>{0, 5, 10}));
    EXPECT_EQ(floatAt("rot", 1), 0.5f);
    // The static rotation stays as it was, since the keyed channel took the new value.
    EXPECT_EQ(path->transform.rotation, 0);
    EXPECT_EQ(path->transform.scale, (Float2{2, 3}));
    EXPECT_EQ(channel("sX"), nullptr);
    EXPECT_EQ(path->transform.pivot, (Float2{4, 5}));
    // Setting a pivot explicitly ends the automatic updates; autoAdjustPivot() refuses a layer
    // with this flag off.
    EXPECT_FALSE(path->transform.autoUpdatePivot);
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.layer_transform");
}

TEST_F(TransformEditsTest, OneCallIsOneUndoStepThatRestoresTransformAndKeyframesWhole) {
    // The two passes take different routes, static values in the first and new keyframes in the
    // second, but each must give exactly one step. Rotation is keyed in both.
    for (const bool autoAdd : {false, true}) {
        SCOPED_TRACE(autoAdd);
        path->keyframes.reset();
        addKeyframe("rot", 0, 0.25f);
        path->transform = Transform::newLayer;
        path->transform.position = {1, 2};
        // Copies of the state before the call, as the edit and its undo write to the same layer
        // members.
        const Transform transformBefore = path->transform;
        const std::optional<KeyframeData> keyframesBefore = path->keyframes;
        setAutoKeyframes(autoAdd);
        history().reset();
        TransformChange change = moveTo({10, 20});
        change.newRotation = 1;
        change.newScaleY = 4;
        change.newPivot = Float2{3, 3};
        applyTransformEdits(change, *path, ed(), 8);
        const Transform transformAfter = path->transform;
        const std::optional<KeyframeData> keyframesAfter = path->keyframes;
        ASSERT_EQ(steps(), 1u);
        EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.layer_transform");
        undo();
        EXPECT_EQ(path->transform, transformBefore);
        EXPECT_EQ(path->transform.pivot, transformBefore.pivot);
        EXPECT_TRUE(path->transform.autoUpdatePivot);
        EXPECT_EQ(path->keyframes, keyframesBefore);
        redo();
        EXPECT_EQ(path->transform, transformAfter);
        EXPECT_EQ(path->transform.pivot, (Float2{3, 3}));
        EXPECT_EQ(path->keyframes, keyframesAfter);
    }
}

TEST_F(TransformEditsTest, TheDiffScalesRotatesAndMovesEveryPositionKeyframeAboutTheAnchor) {
    addKeyframe("pos", 0, PathControlPoint{{1, 0}, {0, 0}, {1, 0}});
    addKeyframe("pos", 10, PathControlPoint{{0, 1}, {-1, 0}, {0, 0}});
    addKeyframe("rot", 0, 0.0f);
    addKeyframe("rot", 10, 1.0f);
    TransformDiff diff;
    diff.dPositionX = 5;
    diff.dRotation = std::numbers::pi_v<float> / 2;
    diff.dScaleX = 2;
    // This pivot is only stored on the layer. The scaling and turning go about the anchor (0, 0)
    // passed to the call, as the positions worked out below show.
    diff.pivot = Float2{9, 9};
    path->transform.autoUpdatePivot = true;
    applyTransformEditsToAllKeyframes(diff, *path, Float2{0, 0}, ed());
    // A tolerance is needed because the float value of a quarter turn is rounded, so its cosine is
    // not exactly 0.
    const auto near = [](Float2 a, Float2 b) { return std::abs(a.x - b.x) < 1e-5f && std::abs(a.y - b.y) < 1e-5f; };
    // (1, 0): scaled to (2, 0), turned to (0, 2), moved to (5, 2); its out handle (1, 0) becomes (0, 2).
    EXPECT_TRUE(near(point(0).position, {5, 2}));
    EXPECT_TRUE(near(point(0).outControl, {0, 2}));
    EXPECT_TRUE(near(point(0).inControl, {0, 0}));
    // (0, 1): unscaled, turned to (−1, 0), moved to (4, 0); its in handle (−1, 0) becomes (0, −2).
    EXPECT_TRUE(near(point(1).position, {4, 0}));
    EXPECT_TRUE(near(point(1).inControl, {0, -2}));
    EXPECT_EQ(frames("pos"), (std::vector<int64_t>{0, 10}));
    EXPECT_EQ(channel("x"), nullptr);
    // The rotation is added to each keyframe, so 0 and 1 become a quarter turn and 1 plus a
    // quarter turn.
    EXPECT_FLOAT_EQ(floatAt("rot", 0), diff.dRotation);
    EXPECT_FLOAT_EQ(floatAt("rot", 1), 1 + diff.dRotation);
    // Scale has no keyframes here, so the static value is multiplied: 1 times 2 for x, with y left
    // at 1.
    EXPECT_EQ(path->transform.scale, (Float2{2, 1}));
    EXPECT_EQ(path->transform.pivot, (Float2{9, 9}));
    EXPECT_TRUE(path->transform.autoUpdatePivot) << "the diff leaves autoUpdatePivot alone";
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.layer_transform");
    undo();
    EXPECT_EQ(point(0), (PathControlPoint{{1, 0}, {0, 0}, {1, 0}}));
    EXPECT_EQ(floatAt("rot", 1), 1);
    EXPECT_EQ(path->transform.scale, (Float2{1, 1}));
    EXPECT_EQ(path->transform.pivot, (Float2{0, 0}));
}

TEST_F(TransformEditsTest, TheDiffTouchesOnlyTheChannelsItChanges) {
    struct Case {
        const char* name;
        TransformDiff diff;
        Float2 position;  // static afterwards, from (1, 2)
        Float2 scale;     // static afterwards, from (1, 1)
        PathControlPoint firstPos;
    };
    TransformDiff rotateOnly;
    rotateOnly.dRotation = 0.5f;
    TransformDiff scaleY;
    scaleY.dScaleY = 2;
    // Keyed at a point away from the anchor (0, 0), which a turn or a scaling would move. It stays
    // in both cases, as neither diff has a translation; in the test before, the diff had one and
    // the keyframes were scaled and turned too.
    const PathControlPoint keyed{{3, 3}, {}, {}};
    const Case cases[] = {
        {"a rotation leaves position keyframes alone", rotateOnly, {1, 2}, {1, 1}, keyed},
        {"scale y doubles the static scale y only", scaleY, {1, 2}, {1, 2}, keyed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        path->keyframes.reset();
        path->transform = Transform::newLayer;
        path->transform.position = {1, 2};
        addKeyframe("pos", 0, keyed);
        addKeyframe("rot", 0, 0.0f);
        addKeyframe("rot", 10, 1.0f);
        applyTransformEditsToAllKeyframes(c.diff, *path, Float2{0, 0}, ed());
        EXPECT_EQ(path->transform.position, c.position);
        EXPECT_EQ(path->transform.scale, c.scale);
        EXPECT_EQ(point(0), c.firstPos);
        EXPECT_EQ(channel("sX"), nullptr);
        EXPECT_EQ(channel("sY"), nullptr);
        // For the rotation case this is 1 + 0.5 = 1.5, so later keyframes are shifted as well as
        // the first.
        EXPECT_FLOAT_EQ(floatAt("rot", 1), 1 + c.diff.dRotation);
    }
    // Without position keyframes the translation goes to x and y.
    path->keyframes.reset();
    path->transform.position = {1, 2};
    TransformDiff move;
    move.dPositionX = 3;
    move.dPositionY = -1;
    applyTransformEditsToAllKeyframes(move, *path, Float2{0, 0}, ed());
    // The diff is added to the static value: 1 + 3 = 4 and 2 - 1 = 1. No keyframe data is made for
    // it.
    EXPECT_EQ(path->transform.position, (Float2{4, 1}));
    EXPECT_FALSE(path->keyframes);
}

TEST_F(TransformEditsTest, TheDispatcherPicksTheDiffOnlyWithBothDiffAndOldTransform) {
    TransformDiff diff;
    // The result tells which route ran: the diff adds, giving 1 + 100 = 101 with y still 2, while
    // the change sets (10, 20) outright.
    diff.dPositionX = 100;
    const TransformChange change = moveTo({10, 20});
    const Transform old = path->transform;
    struct Case {
        const char* name;
        std::optional<TransformDiff> diff;
        std::optional<Transform> oldTransform;
        bool allKeyframes;
        Float2 position;
    };
    const Case cases[] = {
        {"all keyframes with diff and old transform: the diff", diff, old, true, {101, 2}},
        {"all keyframes without an old transform: the change", diff, std::nullopt, true, {10, 20}},
        {"all keyframes without a diff: the change", std::nullopt, old, true, {10, 20}},
        {"one frame: the change", diff, old, false, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        path->transform.position = {1, 2};
        // Clears the step of the previous case, so that each case can expect exactly one.
        history().reset();
        applyToTransformableLayer(change, *path, ed(),
                                  {.localFrame = 0,
                                   .diff = c.diff,
                                   .oldTransform = c.oldTransform,
                                   .applyEditToAllTransformKeyframes = c.allKeyframes});
        EXPECT_EQ(path->transform.position, c.position);
        EXPECT_EQ(steps(), 1u);
    }
}

TEST_F(TransformEditsTest, TheDispatcherEditsEveryTransformableKindThroughItsOwnTransform) {
    const auto group = addLayer<GroupLayer>("group");
    const auto vector = addLayer<VectorLayer>("vector");
    // The kinds share the base class but keep their transforms in their own members, so the test
    // must reach each through its concrete type.
    for (BaseLayer* layer : std::vector<BaseLayer*>{group.get(), vector.get(), text.get()}) {
        SCOPED_TRACE(layer->id().text());
        history().reset();
        TransformChange change = moveTo({6, 7});
        change.newPivot = Float2{2, 3};
        change.newRotation = 0.75f;
        applyToTransformableLayer(change, *layer, ed(),
                                  {.inputState = ContinuousInputState::ended, .autoAdjustParentPivots = true});
        // A reference, not a copy: after the undo below it reads the restored values from the same
        // layer object.
        const Transform& t = layer == group.get() ? group->transform
                             : layer == vector.get() ? vector->transform
                                                     : text->transform;
        EXPECT_EQ(t.position, (Float2{6, 7}));
        EXPECT_EQ(t.rotation, 0.75f);
        // The given pivot stands although pivot adjustment was asked for, since that option
        // concerns the parents and not the edited layer.
        EXPECT_EQ(t.pivot, (Float2{2, 3}));
        EXPECT_FALSE(t.autoUpdatePivot);
        ASSERT_EQ(steps(), 1u);
        undo();
        EXPECT_EQ(t.position, (Float2{}));
        EXPECT_EQ(t.rotation, 0);
        EXPECT_TRUE(t.autoUpdatePivot);
    }
}

TEST_F(TransformEditsTest, TheDispatcherTakesTheCurrentLocalFrameWhenAsked) {
    // With auto keyframing off, this keyframe is what makes each rotation change insert a keyframe
    // instead of going to the static value.
    addKeyframe("rot", 20, 0.0f);
    editor().setCurrentFrame(13);  // none without a selected drawing layer: frame 0
    const int64_t current = editor().currentLocalFrame().value_or(0);
    // If the current frame were 4, both changes would hit one keyframe and the two calls could not
    // be told apart.
    ASSERT_NE(current, 4);
    TransformChange change;
    change.newRotation = 1;
    applyToTransformableLayer(change, *path, ed());  // no frame given: the current one
    change.newRotation = 2;
    applyToTransformableLayer(change, *path, ed(), {.localFrame = 4});
    std::vector<int64_t> expected{current, 4, 20};
    // The current frame may lie before or after 4, so the expected list is sorted to match the
    // ascending order of the channel.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(frames("rot"), expected);
}

TEST_F(TransformEditsTest, AutoAdjustPivotMovesThePivotToTheContentCentreWithoutMovingTheContent) {
    const auto group = addLayer<GroupLayer>("group");
    // The quarter turn and the uneven scale make the pivot shift differ from the position shift,
    // so a plain copy of one to the other would fail.
    group->transform = {{10, 10}, std::numbers::pi_v<float> / 2, {2, 1}, std::nullopt, true};
    const AutoAdjustPivotAction action{GUID("group"), Rect{0, 0, 4, 2}};
    EXPECT_TRUE(autoAdjustPivot(editor(), action, false));
    // Centre (2, 1); the shift (2, 1) through [[0, −1], [2, 0]] moves the position by (−1, 4).
    EXPECT_EQ(group->transform.pivot, (Float2{2, 1}));
    // The position goes from (10, 10) by (-1, 4) to (9, 14), which cancels the effect of the new
    // pivot.
    EXPECT_NEAR(group->transform.position.x, 9, 1e-5);
    EXPECT_NEAR(group->transform.position.y, 14, 1e-5);
    EXPECT_EQ(group->transform.scale, (Float2{2, 1}));

    struct Case {
        const char* name;
        bool autoUpdatePivot;
        const char* keyedChannel;  // a channel with one keyframe, or empty
    };
    // The correction is a single shift of the static position, worked out for one rotation. With
    // keyframes on rotation or position it could not hold at every frame, so those layers are
    // refused, like one whose automatic pivot is off.
    const Case refused[] = {
        {"autoUpdatePivot off", false, ""},
        {"a rotation keyframe", true, "rot"},
        {"a position keyframe", true, "pos"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        group->keyframes.reset();
        group->transform.autoUpdatePivot = c.autoUpdatePivot;
        if (*c.keyedChannel) {
            group->keyframes.emplace();
            // The value must have the type of its channel, a control point for "pos" and a float
            // for "rot". The name is compared as a string_view because == on two char pointers
            // would compare addresses.
            group->keyframes->data[KeyframeChannel::channel(c.keyedChannel)].insertKeyframe(
                0, EasingCurve::linear(), c.keyedChannel == std::string_view("pos")
                                              ? KeyframeSingleValue{PathControlPoint{}}
                                              : KeyframeSingleValue{0.0f},
                0);
        }
        const size_t before = steps();
        // The centre of this rectangle is (4, 4), away from the current pivot (2, 1), so a call
        // that was wrongly accepted would show in the pivot.
        EXPECT_FALSE(autoAdjustPivot(editor(), {GUID("group"), Rect{0, 0, 8, 8}}, false));
        EXPECT_EQ(group->transform.pivot, (Float2{2, 1}));
        EXPECT_EQ(steps(), before) << "nothing is recorded";
    }
    // An id that no layer has is refused with false as well.
    EXPECT_FALSE(autoAdjustPivot(editor(), {GUID("nowhere"), Rect{0, 0, 8, 8}}, false));
}

TEST_F(TransformEditsTest, TheParentGroupsPivotFollowsOnceWhenTheGestureEnds) {
    const auto group = addLayer<GroupLayer>("group");
    // The relation is stored on both sides, in the group's children and in the layer's
    // parentGroupId, so both must be set.
    group->children = {path->id()};
    path->parentGroupId = group->id();
    path->transform.position = {0, 0};
    // Turned and scaled with no pivot yet, so setting a pivot without correcting the position
    // would visibly move the content.
    group->transform = {{3, 4}, 0.3f, {2, 2}, std::nullopt, true};
    struct Case {
        const char* name;
        std::optional<ContinuousInputState> state;
        bool autoAdjust;
        bool adjusted;
    };
    // Only a change that nothing follows moves the parent's pivot: a one-shot change, or the end
    // of a gesture, where a cancel counts as an end. While began or changed is reported, more
    // input is due and the pivot waits.
    const Case cases[] = {
        {"a one-shot change", std::nullopt, true, true},
        {"the gesture ended", ContinuousInputState::ended, true, true},
        {"the gesture was cancelled", ContinuousInputState::cancelled, true, true},
        {"the gesture began", ContinuousInputState::began, true, false},
        {"a drag step", ContinuousInputState::changed, true, false},
        {"not asked for", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        group->transform.pivot.reset();
        group->transform.position = {3, 4};
        // Taken while the pivot is still unset, as the reference for where the content was drawn.
        const AffineTransform placedBefore = group->transform.getAffineTransform();
        history().reset();
        TransformChange change;
        change.newRotation = 0.1f;
        // The outer group joins the rotation of the child and the pivot of the parent into one
        // step. It has to be closed before the steps are counted.
        begin();  // the gesture's group
        applyToTransformableLayer(change, *path, ed(),
                                  {.localFrame = 0, .inputState = c.state, .autoAdjustParentPivots = c.autoAdjust});
        end();
        EXPECT_EQ(group->transform.pivot.has_value(), c.adjusted);
        if (c.adjusted) {
            // The content stays in place: the new pivot lands where it was drawn before.
            const Float2 pivot = *group->transform.pivot;
            // One point is enough: the group's rotation and scale do not change, so if the old and
            // new maps agree at the pivot they agree everywhere.
            const Float2 was = placedBefore * pivot;
            const Float2 now = group->transform.getAffineTransform() * pivot;
            EXPECT_NEAR(was.x, now.x, 1e-4);
            EXPECT_NEAR(was.y, now.y, 1e-4);
        }
        ASSERT_EQ(steps(), 1u) << "the pivot is part of the gesture's step";
        EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.layer_transform");
        undo();
        // Undo returns the pivot to unset, not to (0, 0), and the position to the value it had
        // before the correction.
        EXPECT_FALSE(group->transform.pivot.has_value());
        EXPECT_EQ(group->transform.position, (Float2{3, 4}));
    }
}

}  // namespace
}  // namespace pemlark
