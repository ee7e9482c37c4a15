// The Editor's keyframe edits: the record of one channel change and its merging, the decision
// between the plain value, the keyframe at a frame and a new keyframe, removal and pasting, and
// the keyframes of smart bone actions.
#include "tests/editor/EditorEditsTestSupport.hpp"

#include "engine/editor/toolhost/EditKeyframeAction.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorSmartActions.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using test::EditorEditsFixture;

// When the path has no keyframes, edits of this channel go to path->transform.position.x, the
// field the tests below read as the plain value.
const KeyframeChannel KEYFRAME_X = KeyframeChannel::channel("x");

// Gives the keyframe tests known preferences, a property ref for x, and two helpers: one writes
// keyframes straight into a channel, the other reads a channel back as plain pairs that compare
// and print easily.
class EditorKeyframeEditsTest : public EditorEditsFixture {
public:
    void SetUp() override {
        EditorEditsFixture::SetUp();
        // Hold as the default lets a test tell an easing taken from the preferences from the
        // linear ones it passes itself.
        engine->preferences()->setDefaultEasingCurve(EasingCurve::hold());
        engine->preferences()->setAddKeyframeOnFirstFrame(true);
        x = path->getKeyframePropertyRef(KEYFRAME_X);
        ASSERT_TRUE(x);
    }
    // The layer's keyframes of x as (frame, value) pairs.
    [[nodiscard]] std::vector<std::pair<int64_t, float>> keys(const BaseLayer& layer) const {
        std::vector<std::pair<int64_t, float>> out;
        // A layer without keyframes and one without this channel both give an empty list. Tests
        // that care whether the keyframe container itself is gone check layer.keyframes as well.
        const KeyframeChannelData* d = layer.keyframes ? layer.keyframes->get(KEYFRAME_X) : nullptr;
        if (!d) return out;
        // Frames and values are parallel arrays with one index per keyframe. The channel must hold
        // floats, as floatValues() is dereferenced directly.
        for (int64_t i = 0; i < d->count(); ++i)
            out.emplace_back(d->localFrames[size_t(i)], (*d->floatValues())[size_t(i)]);
        return out;
    }
    void keyframe(BaseLayer& layer, int64_t frame, float value) {
        // No property ref is passed, so the frame-0 rule adds nothing even while the preference is
        // on: keyframe(*path, 25, 1) on an empty layer leaves just frame 25.
        editOnlyKeyframes(ed(), "", layer, frame, KEYFRAME_X, nullptr, {value});
    }
    KeyframePropertyRefPtr x;
};

using Keys = std::vector<std::pair<int64_t, float>>;

// Each case starts with a plain x of 5, writes 9 at one frame, and checks where the 9 landed. With
// auto-add and the frame-0 rule, writing at frame 12 keeps the old 5 at frame 0 and puts 9 at
// frame 12, while the plain value stays 5.
TEST_F(EditorKeyframeEditsTest, EditKeyframeDecidesBetweenThePlainValueTheKeyframeAndANewOne) {
    struct Case {
        const char* name;
        Keys before;
        bool autoAdd;
        bool firstFrameRule;
        int64_t frame;
        Keys after;
        float plain;  // the x of the transform afterwards (5 before)
    };
    const Case cases[] = {
        {"between two keyframes: inserted", {{0, 1}, {10, 2}}, false, true, 5, {{0, 1}, {5, 9}, {10, 2}}, 5},
        {"on a keyframe: its value", {{0, 1}, {10, 2}}, false, true, 10, {{0, 1}, {10, 9}}, 5},
        {"no keyframes, no auto-add: the plain value", {}, false, true, 12, {}, 9},
        {"auto-add with the frame-0 rule", {}, true, true, 12, {{0, 5}, {12, 9}}, 5},
        {"auto-add without the rule", {}, true, false, 12, {{12, 9}}, 5},
        {"auto-add at frame 0", {}, true, true, 0, {{0, 9}}, 5},
        {"after the last keyframe", {{0, 1}}, false, true, 3, {{0, 1}, {3, 9}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        history().reset();
        path->keyframes.reset();
        path->transform.position.x = 5;
        for (const auto& [f, v] : c.before) keyframe(*path, f, v);
        // Building the starting keyframes made steps of its own; dropping them lets the test
        // expect exactly one step and undo only the edit under test.
        history().reset();
        engine->preferences()->setAddKeyframeOnFirstFrame(c.firstFrameRule);
        editKeyframe(ed(), "action.x", *path, c.frame, c.autoAdd, x, {9.0f});
        engine->preferences()->setAddKeyframeOnFirstFrame(true);
        EXPECT_EQ(keys(*path), c.after);
        EXPECT_EQ(path->transform.position.x, c.plain);
        ASSERT_EQ(steps(), 1u);
        undo();
        EXPECT_EQ(keys(*path), c.before);
        EXPECT_EQ(path->transform.position.x, 5);
        // keys() gives an empty list for a missing container and an empty channel alike, so the
        // container is checked directly here.
        if (c.before.empty()) {
            EXPECT_FALSE(path->keyframes) << "the channel made by the edit goes again";
        }
        redo();
        EXPECT_EQ(keys(*path), c.after);
    }
}

TEST_F(EditorKeyframeEditsTest, InsertedKeyframesTakeTheDefaultEasing) {
    keyframe(*path, 0, 1);
    keyframe(*path, 10, 2);
    editKeyframe(ed(), "", *path, 5, false, x, {3.0f});
    // Index 1 is the new keyframe, as frame 5 lands between frames 0 and 10.
    EXPECT_EQ(path->keyframes->get(KEYFRAME_X)->easingCurves[1], EasingCurve::hold());
}

// Merging depends on both the keyframe index and the kind of change. An insert ends it because
// indices shift: after inserting frame -5 at index 0, index 1 means frame 0 and no longer frame
// 10, so joining the edits around it would restore the wrong keyframe.
TEST_F(EditorKeyframeEditsTest, ValueEditsOfOneKeyframeMergeUntilAnInsertOrRemove) {
    for (int64_t f : {0, 10, 20, 30}) keyframe(*path, f, float(f));
    history().reset();
    struct Case {
        const char* name;
        std::vector<KeyframeOperation> ops;
        size_t records;
    };
    const Case cases[] = {
        {"three value edits of keyframe 3", {KeyframeOperation::edit(3, {1.0f}), KeyframeOperation::edit(3, {2.0f}),
                                              KeyframeOperation::edit(3, {3.0f})}, 1},
        {"an easing and a value edit", {KeyframeOperation::editEasing(3, EasingCurve::linear()),
                                        KeyframeOperation::edit(3, {2.0f})}, 2},
        {"value edits of two keyframes", {KeyframeOperation::edit(2, {1.0f}), KeyframeOperation::edit(3, {2.0f})}, 2},
        {"an insert between two value edits",
         {KeyframeOperation::edit(1, {1.0f}), KeyframeOperation::insert(0, -5, EasingCurve::linear(), {7.0f}),
          KeyframeOperation::edit(1, {2.0f})},
         3},
    };
    const Keys start = keys(*path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        // The operations go in directly, without the decision that editKeyframe makes, so the
        // record count reflects merging alone.
        for (const auto& op : c.ops) EditKeyframeAction::edit("", *path, KEYFRAME_X, op, ed());
        end();
        EXPECT_EQ(lastStepRecords(), c.records);
        undo();
        // Undo has to take the group's records back in reverse, or the index shift of the insert
        // would make the first edit's old value land on another keyframe.
        EXPECT_EQ(keys(*path), start);
        history().reset();
    }
}

TEST_F(EditorKeyframeEditsTest, UndoingARemovalPutsFrameEasingAndValueBack) {
    keyframe(*path, 4, 1);
    keyframe(*path, 8, 2);
    // Set to something other than the hold default, so that an undo can't get the easing right by
    // taking it from the preferences.
    path->keyframes->get(KEYFRAME_X)->easingCurves[0] = EasingCurve::linear();
    // This must be a copy, since the removal changes the channel in place.
    const KeyframeChannelData before = *path->keyframes->get(KEYFRAME_X);
    EditKeyframeAction::edit("", *path, KEYFRAME_X, KeyframeOperation::remove(0), ed());
    EXPECT_EQ(keys(*path), (Keys{{8, 2}}));
    undo();
    EXPECT_EQ(*path->keyframes->get(KEYFRAME_X), before);
}

// With the rule on, the first call answers 0 although the keyframe ends at index 1, because frame
// 0 is added in front afterwards. The second call finds frame 6 already there and answers its
// present index, 1. Callers must not use the first answer as a lasting position.
TEST_F(EditorKeyframeEditsTest, EditOnlyKeyframesAnswersTheIndexBeforeAnyFrameZeroKeyframe) {
    for (bool rule : {true, false}) {
        SCOPED_TRACE(rule);
        path->keyframes.reset();
        engine->preferences()->setAddKeyframeOnFirstFrame(rule);
        EXPECT_EQ(editOnlyKeyframes(ed(), "", *path, 6, KEYFRAME_X, x, {2.0f}), 0);
        EXPECT_EQ(keys(*path).size(), rule ? 2u : 1u);
        EXPECT_EQ(editOnlyKeyframes(ed(), "", *path, 6, KEYFRAME_X, x, {3.0f}), rule ? 1 : 0);
    }
}

TEST_F(EditorKeyframeEditsTest, EditAllKeyframesMapsEveryValueAndKeepsFramesAndEasings) {
    keyframe(*path, 0, 1);
    keyframe(*path, 7, 2);
    const auto easings = path->keyframes->get(KEYFRAME_X)->easingCurves;
    history().reset();
    const auto add10 = [](const KeyframeSingleValue& v) { return KeyframeSingleValue{*v.as<float>() + 10}; };
    // The current frame 3 plays no part while keyframes exist: values 1 and 2 become 11 and 12,
    // and no keyframe appears at 3.
    editAllKeyframes(ed(), "", *path, 3, false, x, add10);
    EXPECT_EQ(keys(*path), (Keys{{0, 11}, {7, 12}}));
    EXPECT_EQ(path->keyframes->get(KEYFRAME_X)->easingCurves, easings);
    EXPECT_EQ(steps(), 1u);
    // Without keyframes: the plain value at the current frame.
    path->keyframes.reset();
    path->transform.position.x = 1;
    editAllKeyframes(ed(), "", *path, 3, false, x, add10);
    EXPECT_EQ(path->transform.position.x, 11);
}

// Frames 20, 30 and 40 lie in the range, at indices 2 to 4, and go from the highest index down so
// that the lower ones stay valid. Going up instead, removing 2 would shift frame 40 to index 3, so
// frame 30 would be skipped and index 4 would end up past the end.
TEST_F(EditorKeyframeEditsTest, RemoveKeyframesRemovesTheRangeFromTheLast) {
    for (int64_t f : {0, 1, 2, 3, 4, 5}) keyframe(*path, f * 10, float(f));
    history().reset();
    removeKeyframes(ed(), *path, KEYFRAME_X, 15, 45);  // indices 2 to 4
    EXPECT_EQ(keys(*path), (Keys{{0, 0}, {10, 1}, {50, 5}}));
    ASSERT_EQ(steps(), 1u);
    std::vector<int64_t> removed;
    for (const auto& r : history().undoStack().back().actions)
        removed.push_back(dynamic_cast<const EditKeyframeAction&>(*r).operation().index);
    EXPECT_EQ(removed, (std::vector<int64_t>{4, 3, 2}));
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.delete_keyframe");
    // A range without keyframes records nothing, yet reports the layer.
    removeKeyframes(ed(), *path, KEYFRAME_X, 60, 90);
    EXPECT_EQ(steps(), 1u);
    EXPECT_TRUE(ed().needsRefreshFlags().contains(RefreshFlags::modifyLayerProperty));
}

TEST_F(EditorKeyframeEditsTest, PastingReplacesOrInsertsWithTheCopiedEasingsAndNeverAddsFrameZero) {
    keyframe(*path, 25, 1);
    history().reset();
    KeyframeChannelData copied;
    copied.insertKeyframe(0, EasingCurve::linear(), {5.0f}, 0);
    copied.insertKeyframe(5, EasingCurve::hold(), {6.0f}, 1);
    // Copied frames are offsets from the target frame 20: offset 0 inserts frame 20, and offset 5
    // meets the existing keyframe at 25 and replaces its value 1 with 6.
    pasteKeyframeValues(ed(), *path, KEYFRAME_X, copied, 20);
    EXPECT_EQ(keys(*path), (Keys{{20, 5}, {25, 6}}));
    EXPECT_EQ(path->keyframes->get(KEYFRAME_X)->easingCurves,
              (std::vector<EasingCurve>{EasingCurve::linear(), EasingCurve::hold()}));
    // The preference is still on after pasting, yet no keyframe was added at frame 0, even though
    // the channel began at 25.
    EXPECT_TRUE(engine->preferences()->addKeyframeOnFirstFrame());
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.paste_keyframes");

    // Float keyframes onto a colour channel change nothing.
    text->keyframes.reset();
    pasteKeyframeValues(ed(), *text, KeyframeChannel::channel("co"), copied, 0);
    EXPECT_FALSE(text->keyframes);
    EXPECT_EQ(steps(), 1u);
}

TEST_F(EditorKeyframeEditsTest, PlainEditsOfOneChannelMergeInOneGroup) {
    path->transform.position.x = 1;
    begin();
    editKeyframe(ed(), "", *path, 0, false, x, {2.0f});
    editKeyframe(ed(), "", *path, 0, false, x, {3.0f});
    end();
    EXPECT_EQ(lastStepRecords(), 1u);
    undo();
    // The merged record keeps the value from before the first edit, so a single undo gives 1 and
    // not the intermediate 2.
    EXPECT_EQ(path->transform.position.x, 1);
}

// --- Smart actions -----------------------------------------------------------------------------

TEST_F(EditorKeyframeEditsTest, SmartActionKeyframesFollowTheirOwnDecisionTable) {
    // A smart action is addressed by the id of the layer that owns it and its index there; the
    // layer being animated is passed separately.
    const SmartActionHandle handle{bones->id(), 0};
    struct Case {
        const char* name;
        Keys before;
        int64_t frame;
        Keys after;
    };
    const Case cases[] = {
        {"the first keyframe away from 0 also keys frame 0 with the new value", {}, 8, {{0, 9}, {8, 9}}},
        {"the first keyframe at 0", {}, 0, {{0, 9}}},
        {"on a keyframe", {{0, 1}, {8, 2}}, 8, {{0, 1}, {8, 9}}},
        {"between keyframes", {{0, 1}, {8, 2}}, 4, {{0, 1}, {4, 9}, {8, 2}}},
    };
    // An action stores its keyframes by the id of the animated layer. They are put on a throwaway
    // layer so that keys() can read them, and an absent entry reads as no keyframes.
    const auto actionKeys = [&]() -> Keys {
        const auto& k = bones->actions[0].keyframes;
        const auto found = k.find(path->id());
        if (found == k.end()) return {};
        PathLayer probe(GUID("probe"));
        probe.keyframes = found->second;
        return keys(probe);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bones->actions[0].keyframes.clear();
        // The starting keyframes must be written from frame 0 upwards: a first keyframe at 8 would
        // also create one at frame 0.
        for (const auto& [f, v] : c.before) editSmartActionKeyframes(ed(), "", *path, handle, f, KEYFRAME_X, {v});
        history().reset();
        // Cleared after the setup edits, which mark layers too, so the flags read below come from
        // the tested edit alone.
        clip().changeFlags.set({});
        editSmartActionKeyframes(ed(), "action.smart", *path, handle, c.frame, KEYFRAME_X, {9.0f});
        EXPECT_EQ(actionKeys(), c.after);
        EXPECT_FALSE(path->keyframes) << "the target's own keyframes stay";
        // The changed data lives in the bone layer, so that is the layer to save; the path it
        // animates is unchanged.
        EXPECT_TRUE(markedForSaving(bones->id()));
        EXPECT_FALSE(markedForSaving(path->id()));
        ASSERT_EQ(steps(), 1u);
        undo();
        EXPECT_EQ(actionKeys(), c.before);
        if (c.before.empty()) {
            // Undoing the first keyframes removes the path's whole entry from the action and does
            // not leave an empty one behind.
            EXPECT_FALSE(bones->actions[0].keyframes.contains(path->id()));
        }
        redo();
        EXPECT_EQ(actionKeys(), c.after);
    }
}

TEST_F(EditorKeyframeEditsTest, SmartActionValueEditsMergeAndBadHandlesDoNothing) {
    const SmartActionHandle handle{bones->id(), 0};
    // On an empty action this also keys frame 0, so the keyframe at frame 4 sits at index 1, the
    // one read after the undo.
    editSmartActionKeyframes(ed(), "", *path, handle, 4, KEYFRAME_X, {1.0f});
    begin();
    for (float v : {2.0f, 3.0f, 4.0f}) editSmartActionKeyframes(ed(), "", *path, handle, 4, KEYFRAME_X, {v});
    end();
    EXPECT_EQ(lastStepRecords(), 1u);
    undo();
    EXPECT_EQ(*bones->actions[0].keyframes.at(path->id()).get(KEYFRAME_X)->getValue(1), (KeyframeSingleValue{1.0f}));

    const size_t before = steps();
    // The cases are an index past the single action, a negative index, a layer that is no bone
    // effect, and an id that is not in the clip.
    for (const SmartActionHandle& bad :
         {SmartActionHandle{bones->id(), 1}, SmartActionHandle{bones->id(), -1}, SmartActionHandle{path->id(), 0},
          SmartActionHandle{GUID("missing"), 0}})
        editSmartActionKeyframes(ed(), "", *path, bad, 4, KEYFRAME_X, {1.0f});
    EXPECT_EQ(steps(), before);
    // A rejected handle must not leave an edit group open, or later edits would be gathered into
    // it.
    EXPECT_FALSE(history().currentEditContext());
}

TEST(EditorKeyframeEditsDeathTest, AnEasingEditOutsideTheChannelEndsTheProgram) {
    // This style runs the test binary again for the child process instead of only forking, so
    // threads already running in the parent can't disturb the check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            KeyframeChannelData channel;
            channel.insertKeyframe(0, EasingCurve::linear(), {1.0f}, 0);
            KeyframeOperationData data;
            data.kind = KeyframeOperation::Kind::editEasing;
            data.index = 3;
            data.easing = EasingCurve::hold();
            data.apply(channel);
        },
        "easing change outside the channel");
    // Past the end, the other operations change nothing.
    KeyframeChannelData channel;
    // With one keyframe, index 5 is out of range even for an insert, which could use 0 or 1 at
    // most.
    channel.insertKeyframe(0, EasingCurve::linear(), {1.0f}, 0);
    const KeyframeChannelData before = channel;
    for (const auto& op : {KeyframeOperation::edit(5, {2.0f}), KeyframeOperation::remove(5),
                           KeyframeOperation::insert(5, 9, EasingCurve::linear(), {2.0f})}) {
        // The data is filled in by hand, old value and easing included, so that apply() is tested
        // on its own without an editor, a layer or a history.
        KeyframeOperationData data;
        data.kind = op.kind;
        data.index = op.index;
        data.value = op.value;
        data.oldValue = op.value;
        data.easing = op.easing;
        data.oldEasing = EasingCurve::linear();
        data.apply(channel);
        EXPECT_EQ(channel, before);
    }
}

}  // namespace
}  // namespace pemlark
