// The keyframe commands of the timeline on a real project: adding keyframes to chosen channels,
// deleting selected keyframes or those within a range, keyframe drags, retiming groups with
// their content, and looping a span of keyframes; each undone and redone to the same clip.
#include "tests/editor/EditorEditsTestSupport.hpp"

#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/KeyframeRecords.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/model/project/ProjectEditState.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {
namespace {

using test::EditorEditsFixture;
using Keys = std::vector<std::pair<int64_t, float>>;

// "s" stands for a group of channels: a command given KF_SCALE works on "sX" and "sY", and the
// keyframes are stored under those two.
const KeyframeChannel KF_X = KeyframeChannel::channel("x");
const KeyframeChannel KF_Y = KeyframeChannel::channel("y");
const KeyframeChannel KF_SCALE = KeyframeChannel::channel("s");
const KeyframeChannel KF_SX = KeyframeChannel::channel("sX");
const KeyframeChannel KF_SY = KeyframeChannel::channel("sY");

// What the commands change of the clip: every layer's keyframes, every group's range and every
// drawing's range.
struct KeyframesClipState {
    // Optional, so a layer without keyframe data differs from one whose data is empty; an undo
    // that left empty data behind would be noticed.
    std::map<std::string, std::optional<KeyframeData>> keyframes;
    std::map<std::string, std::pair<std::optional<int64_t>, std::optional<int64_t>>> groups;
    std::map<std::string, std::pair<int64_t, int64_t>> drawings;
    bool operator==(const KeyframesClipState&) const = default;
};

// Sets known preferences and values, and gives the tests short ways to write keyframes, read them
// back and compare the whole clip around an undo and a redo. Keyframes are stored in local frames
// counted from 0, while the timeline counts from 1.
class AnimationEditorKeyframesTest : public EditorEditsFixture {
public:
    void SetUp() override {
        EditorEditsFixture::SetUp();
        // With linear easing a tweened value can be worked out by hand: halfway between 0 and 20
        // is 10.
        engine->preferences()->setDefaultEasingCurve(EasingCurve::linear());
        engine->preferences()->setAddKeyframeOnFirstFrame(false);
        // The value a new keyframe on x takes when the channel has none to tween from.
        path->transform.position.x = 5;
    }

    // Gives an empty list both for a channel that is absent and for one without keyframes;
    // clipState tells the two apart.
    static Keys keys(const BaseLayer& layer, const KeyframeChannel& channel = KF_X) {
        Keys out;
        const KeyframeChannelData* d = layer.keyframes ? layer.keyframes->get(channel) : nullptr;
        if (!d) return out;
        for (int64_t i = 0; i < d->count(); ++i) out.emplace_back(d->localFrames[size_t(i)], (*d->floatValues())[size_t(i)]);
        return out;
    }
    // Replaces this one channel and leaves the layer's others. Each keyframe is inserted at the
    // end, so the list has to be in ascending frame order. It writes past the history, which is
    // why tests set keyframes before they take their state.
    static void setKeys(BaseLayer& layer, const Keys& keys, const KeyframeChannel& channel = KF_X) {
        if (!layer.keyframes) layer.keyframes = KeyframeData{};
        KeyframeChannelData data;
        for (const auto& [f, v] : keys) data.insertKeyframe(f, EasingCurve::linear(), KeyframeSingleValue{v}, data.count());
        layer.keyframes->set(channel, std::move(data));
    }
    [[nodiscard]] KeyframesClipState clipState() const {
        KeyframesClipState s;
        for (const auto& [id, layer] : clip().layers) {
            s.keyframes[layer->id().text()] = layer->keyframes;
            if (const auto* group = dynamic_cast<const GroupLayer*>(layer.get()))
                s.groups[layer->id().text()] = {group->startFrame, group->endFrame};
        }
        for (const auto& [id, drawing] : clip().drawings) s.drawings[drawing->id().text()] = {drawing->start, drawing->end};
        return s;
    }
    // The last step undone gives back before, redone gives back after.
    void expectUndoRedo(const KeyframesClipState& before) {
        // Taken before the undo, while the clip still shows the result of the step. The clip is
        // left redone, so a test that needs the earlier state has to undo once more.
        const KeyframesClipState after = clipState();
        undo();
        EXPECT_EQ(clipState(), before) << "undone";
        redo();
        EXPECT_EQ(clipState(), after) << "redone";
    }
    // Needs at least one step in the history, as it reads the last without checking; callers
    // assert the count first.
    [[nodiscard]] std::string lastStepName() const {
        return history().undoStack().back().localizationKey.value_or("");
    }
    // A path layer in a drawing of a frame-by-frame layer over the frames.
    std::shared_ptr<PathLayer> contentLayer(const std::string& id, int64_t start, int64_t end) {
        // The drawing's start sets the layer's local frame 0: with a start of 10, frame 12 is
        // local frame 2.
        const auto timeline = addTimelineLayer(clip(), id + ".timeline", {{start, end}});
        auto layer = std::make_shared<PathLayer>(GUID(id));
        // The drawing lists the layer and the clip holds it; both are needed for the layer to be
        // found from its drawing.
        clip().getDrawing(timeline->drawings.front())->add(*layer);
        clip().layers.add(layer);
        clip().markLayerAsAdded(layer->id());
        return layer;
    }
    // The handler refers to a local counter, so it is removed before the function returns.
    int countAlerts(const std::function<void()>& body) {
        int alerts = 0;
        const auto remove = Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++alerts; });
        body();
        remove();
        return alerts;
    }
    static KeyframesMoveData::DragItemData item(const BaseLayer& layer, int64_t localFrame,
                                                const KeyframeChannel& channel = KF_X) {
        return {channel, {layer.id(), localFrame, 0}};
    }
    // One step of a drag: the frame is the timeline's, counted from 1. The same data has to be
    // passed for all hovers of a drag, since it carries what the drag started from.
    void hover(const std::shared_ptr<KeyframesMoveData>& data, int64_t frame) {
        moveKeyframesAndUpdateMoveData(editor(), {frame, data});
    }
};

// Here the frame is given and taken as a local one: 5 is written at 5. The first-frame rule adds a
// keyframe at 0 with the same value when the channel has none; for frame 0 the two fall together
// and one is written.
TEST_F(AnimationEditorKeyframesTest, AddChannelKeyframesWritesTheValueAtTheFrame) {
    struct Case {
        const char* name;
        Keys before;
        bool firstFrameRule;
        int64_t frame;
        Keys after;
    };
    const Case cases[] = {
        {"between two keyframes: the tweened value", {{0, 0}, {10, 20}}, false, 5, {{0, 0}, {5, 10}, {10, 20}}},
        {"on a keyframe: its own value again", {{0, 0}, {10, 20}}, false, 10, {{0, 0}, {10, 20}}},
        {"no keyframes with the first-frame rule", {}, true, 7, {{0, 5}, {7, 5}}},
        {"no keyframes at frame 0", {}, true, 0, {{0, 5}}},
        {"no keyframes without the rule", {}, false, 7, {{7, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that no case sees the keyframes of the one before it. The history is cleared
        // too, which lets the count below be exactly 1.
        path->keyframes.reset();
        setKeys(*path, c.before);
        history().reset();
        engine->preferences()->setAddKeyframeOnFirstFrame(c.firstFrameRule);
        const KeyframesClipState before = clipState();
        addChannelKeyframes(editor(), {KeyframeTrack{path->id(), KF_X}}, c.frame);
        EXPECT_EQ(keys(*path), c.after);
        ASSERT_EQ(steps(), 1u) << "recorded also when the keyframe was only rewritten";
        EXPECT_EQ(lastStepName(), "action.add_keyframe");
        expectUndoRedo(before);
    }
}

TEST_F(AnimationEditorKeyframesTest, AddChannelKeyframesAtTheCurrentFrameOfTheLayersDrawingAndIntoGroups) {
    const auto content = contentLayer("content", 10, 20);
    editor().setCurrentFrame(12);
    history().reset();
    // Without a given frame the current one, 12, is turned into a local frame for each layer
    // separately: 2 in the drawing that starts at 10, and 11 for the top-level path.
    addChannelKeyframes(editor(), {KeyframeTrack{content->id(), KF_X}, KeyframeTrack{path->id(), KF_SCALE}},
                        std::nullopt);
    EXPECT_EQ(keys(*content), (Keys{{2, 0}})) << "frame 12 of a drawing starting at 10";
    EXPECT_EQ(keys(*path, KF_SX).size(), 1u);
    EXPECT_EQ(keys(*path, KF_SY).size(), 1u) << "a channel group adds to each member";
    EXPECT_EQ(keys(*path, KF_SX).front().first, 11) << "a top-level layer counts from frame 1";
    EXPECT_EQ(steps(), 1u);
}

// One locked layer among those asked for stops the command for the unlocked ones too, so the path
// keeps its keyframes although nothing is wrong with it. Each command is tried on the same two
// layers.
TEST_F(AnimationEditorKeyframesTest, LockedLayersRefuseTheWholeCommandWithOneAlert) {
    setKeys(*path, {{0, 1}, {4, 2}});
    setKeys(*text, {{0, 1}, {6, 3}});
    // Copied before the lock: the paste below finds matching tracks on both layers.
    copyKeyframes(editor(), {{path->id(), KF_X}}, std::nullopt);
    text->locked = true;
    history().reset();
    const KeyframesClipState before = clipState();
    // Two tracks of the locked layer, so the count of 1 also shows that the alert is raised for
    // the command, not for each track.
    const std::unordered_set<KeyframeTrack> tracks{{text->id(), KF_X}, {text->id(), KF_Y}, {path->id(), KF_X}};
    EXPECT_EQ(countAlerts([&] { addChannelKeyframes(editor(), tracks, 2); }), 1);
    EXPECT_EQ(countAlerts([&] { deleteChannelKeyframes(editor(), tracks, {1, 9}, std::nullopt); }), 1);
    // Both channels have two selected keyframes, a real span, so the loop is refused for the lock
    // and not for lack of a selection.
    state().selectedKeyframeIndices = {{{text->id(), KF_X}, {0, 1}}, {{path->id(), KF_X}, {0, 1}}};
    EXPECT_EQ(countAlerts([&] { loopKeyframes(editor(), tracks); }), 1) << "a loop's ends and easing";
    state().selectedChannelsOrGroups = {{path->id(), KF_X}, {text->id(), KF_X}};
    ASSERT_TRUE(canPasteKeyframes(editor())) << "the paste is offered, and refused when chosen";
    EXPECT_EQ(countAlerts([&] { pasteKeyframes(editor(), 3); }), 1);
    EXPECT_EQ(countAlerts([&] { pasteKeyframes(editor(), std::nullopt); }), 1);
    // The dragged reference is on the unlocked path, the locked text only comes along. The first
    // hover stores the refusal in the data, and the second finds it there and raises no further
    // alert.
    const auto data = std::make_shared<KeyframesMoveData>(std::vector{item(*path, 4), item(*text, 0)}, 0);
    EXPECT_EQ(countAlerts([&] {
                  hover(data, 3);
                  hover(data, 4);
              }),
              1)
        << "a drag asks once";
    EXPECT_FALSE(data->layersAreEditable);
    EXPECT_TRUE(data->moves.empty());
    EXPECT_EQ(clipState(), before);
    EXPECT_EQ(steps(), 0u);
}

TEST_F(AnimationEditorKeyframesTest, DeleteChannelKeyframesBySelectionOrRange) {
    const auto content = contentLayer("content", 10, 20);
    using Indices = KeyframeIndicesPerTrack;
    // When valid positions are given the range is ignored: 1-100 covers all three keyframes, yet
    // only the selected ones go. An empty set of positions falls back to the range.
    struct Case {
        const char* name;
        bool onContent;
        std::pair<int64_t, int64_t> frames;
        std::optional<Indices> indices;
        Keys after;
        bool removes;  // whether anything was asked to go (the selection is then cleared)
    };
    const KeyframeTrack onPath{path->id(), KF_X};
    // Ranges are timeline frames: 5-7 is local 4-6 on the path and takes the keyframe at 5, while
    // 10-15 is local 0-5 in the drawing that starts at 10 and takes those at 0 and 5.
    const Case cases[] = {
        {"selected positions", false, {1, 100}, Indices{{onPath, {0, 2}}}, {{5, 5}}, true},
        {"positions outside the channel", false, {1, 100}, Indices{{onPath, {7, -1}}}, {{0, 0}, {5, 5}, {9, 9}}, false},
        {"an empty selection: the range", false, {5, 7}, Indices{{onPath, {}}}, {{0, 0}, {9, 9}}, true},
        {"no selection: frame 1 is local frame 0", false, {1, 1}, std::nullopt, {{5, 5}, {9, 9}}, true},
        {"a content layer counts from its drawing", true, {10, 15}, std::nullopt, {{9, 9}}, true},
        {"a range without keyframes", false, {20, 30}, std::nullopt, {{0, 0}, {5, 5}, {9, 9}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaseLayer& layer = c.onContent ? *content : static_cast<BaseLayer&>(*path);
        setKeys(layer, {{0, 0}, {5, 5}, {9, 9}});
        history().reset();
        // Something is selected beforehand, so that clearing it can be seen. A range that finds no
        // keyframe clears it too, but positions outside the channel do not.
        state().selectedKeyframeIndices = {{onPath, {1}}};
        const KeyframesClipState before = clipState();
        deleteChannelKeyframes(editor(), {KeyframeTrack{layer.id(), KF_X}}, c.frames, c.indices);
        EXPECT_EQ(keys(layer), c.after);
        EXPECT_EQ(state().selectedKeyframeIndices.empty(), c.removes);
        // All three still there means the case removed nothing, so there is no step to undo and
        // the rest is skipped.
        if (keys(layer).size() == 3) {
            EXPECT_EQ(steps(), 0u) << "nothing removed, nothing recorded";
            continue;
        }
        ASSERT_EQ(steps(), 1u);
        EXPECT_EQ(lastStepName(), "action.delete_keyframe");
        expectUndoRedo(before);
    }
}

TEST_F(AnimationEditorKeyframesTest, DeleteAppliesAGroupsSelectionToEachMember) {
    setKeys(*path, {{0, 1}, {3, 2}, {6, 3}}, KF_SX);
    setKeys(*path, {{1, 1}, {2, 2}}, KF_SY);
    history().reset();
    const KeyframeTrack scale{path->id(), KF_SCALE};
    // The position is applied to each member's own list: index 1 is frame 3 in sX but frame 2 in
    // sY. The range 1-1 plays no part, or the keyframe at 0 in sX would go as well.
    deleteChannelKeyframes(editor(), {scale}, {1, 1}, KeyframeIndicesPerTrack{{scale, {1}}});
    EXPECT_EQ(keys(*path, KF_SX), (Keys{{0, 1}, {6, 3}}));
    EXPECT_EQ(keys(*path, KF_SY), (Keys{{1, 1}}));
}

// Every hover is worked out from the channels as they were when the drag began, not from the last
// hover's result. That is how a keyframe covered on the way comes back once the drag moves on.
TEST_F(AnimationEditorKeyframesTest, KeyframeDragsAgainstTheStoredChannel) {
    const auto content = contentLayer("content", 10, 14);
    const auto other = contentLayer("other", 20, 24);
    struct Case {
        const char* name;
        bool onContent;
        Keys before;
        std::vector<int64_t> dragged;  // local frames of the dragged keyframes
        int64_t reference;             // index among them
        std::vector<int64_t> hovers;
        Keys after;
        bool reordered;
        bool moved;  // the last hover's moves are kept
    };
    // The reference keyframe follows the pointer and the others keep their distance. In the first
    // case frame 9 is local 8, so 6 moves by 2 and 4 lands on 6; moved in the other order it would
    // land on a keyframe still there. In the second, local 2 asks for -3, but the keyframe at 2
    // can go back only 2, so both move by -2.
    const Case cases[] = {
        {"later: the last moves first", false, {{4, 4}, {6, 6}}, {4, 6}, 1, {9}, {{6, 4}, {8, 6}}, false, true},
        {"held at frame 0", false, {{2, 2}, {5, 5}}, {2, 5}, 1, {3}, {{0, 2}, {3, 5}}, false, true},
        {"onto an undragged keyframe: replaced", false, {{0, 0}, {3, 3}, {6, 6}}, {3}, 0, {7}, {{0, 0}, {6, 3}}, false, true},
        {"moving on restores it", false, {{0, 0}, {3, 3}, {6, 6}}, {3}, 0, {7, 9}, {{0, 0}, {6, 6}, {8, 3}}, true, true},
        {"back to the start restores all", false, {{0, 0}, {3, 3}, {6, 6}}, {3}, 0, {9, 4}, {{0, 0}, {3, 3}, {6, 6}}, true, true},
        {"held at the drawing's end", true, {{1, 1}, {3, 3}}, {1, 3}, 1, {20}, {{2, 1}, {4, 3}}, false, true},
        {"pressing on against the end", true, {{1, 1}, {3, 3}}, {1, 3}, 1, {20, 21}, {{2, 1}, {4, 3}}, false, true},
    };
    // The drawing of content runs from 10 to 14, so its last local frame is 4. Hovering at 20 asks
    // for 7 frames more, and the keyframe at 3 allows 1: {1, 3} becomes {2, 4}, and stays so at
    // 21.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaseLayer& layer = c.onContent ? *content : static_cast<BaseLayer&>(*path);
        layer.keyframes.reset();
        setKeys(layer, c.before);
        history().reset();
        std::vector<KeyframesMoveData::DragItemData> items;
        for (const int64_t f : c.dragged) items.push_back(item(layer, f));
        const auto data = std::make_shared<KeyframesMoveData>(items, c.reference);
        for (const int64_t frame : c.hovers) hover(data, frame);
        EXPECT_EQ(keys(layer), c.after);
        // Set when a dragged keyframe passes another one, and kept after it returns: the case that
        // ends at its start still reports true. Landing exactly on another does not count.
        EXPECT_EQ(data->movesDidReorderKeyframes, c.reordered);
        EXPECT_EQ(data->moves.size(), c.moved ? c.dragged.size() : 0u);
        // The stored copy keeps its full count even when the layer has one keyframe fewer because
        // another was replaced.
        EXPECT_EQ(data->initialKeyframeChannelData.at(KeyframeTrack{layer.id(), KF_X}).count(),
                  int64_t(c.before.size()));
    }

    // Opposite limits in two drawings: nothing moves at that place.
    setKeys(*content, {{4, 1}});
    setKeys(*other, {{0, 2}});
    history().reset();
    const auto data = std::make_shared<KeyframesMoveData>(std::vector{item(*content, 4), item(*other, 0)}, 0);
    // Frame 15 lies after the last frame of content, 14, and before the first of other, 20, so no
    // shift suits both drawings.
    hover(data, 15);
    EXPECT_TRUE(data->moves.empty());
    EXPECT_EQ(keys(*content), (Keys{{4, 1}}));
    EXPECT_EQ(keys(*other), (Keys{{0, 2}}));
    EXPECT_EQ(steps(), 0u);
}

// The same drag recorded in two ways: outside a group each hover that changes something is a step,
// inside begin and end the hovers merge.
TEST_F(AnimationEditorKeyframesTest, EachHoverIsAStepAndADragInAnOpenGroupIsOneMergedStep) {
    setKeys(*path, {{0, 0}, {3, 3}});
    setKeys(*path, {{3, 1}}, KF_SX);
    history().reset();
    const KeyframesClipState before = clipState();
    // The second item names the scale group, but only sX has a keyframe at 3. So two channels
    // change, x and sX, which is the number of records expected below.
    const std::vector items{item(*path, 3), item(*path, 3, KF_SCALE)};

    auto data = std::make_shared<KeyframesMoveData>(items, 0);
    hover(data, 5);
    hover(data, 5);
    EXPECT_EQ(steps(), 1u) << "the same frame again does nothing";
    hover(data, 7);
    EXPECT_EQ(steps(), 2u);
    EXPECT_EQ(lastStepName(), "action.move_keyframes");
    EXPECT_EQ(lastStepRecords(), 2u) << "one record per channel";
    undo();
    undo();
    EXPECT_EQ(clipState(), before);
    history().reset();

    // A new drag needs new data: the old one still holds the first drag's moves, which the undos
    // have taken back from the clip.
    data = std::make_shared<KeyframesMoveData>(items, 0);
    begin();
    // Eight hovers, the last at frame 12, which is local 11. Both channels started at 3 and end
    // there together.
    for (int64_t frame = 5; frame <= 12; ++frame) hover(data, frame);
    end();
    EXPECT_EQ(keys(*path), (Keys{{0, 0}, {11, 3}}));
    EXPECT_EQ(keys(*path, KF_SX), (Keys{{11, 1}}));
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(lastStepRecords(), 2u) << "the hovers merged into one record per channel";
    expectUndoRedo(before);
    // The hovers have already written the result, so ending the drag must not add a step.
    finalizeKeyframesMove(editor(), *data);
    EXPECT_EQ(steps(), 1u) << "the drop records nothing";
}

// Builds a group at 10-20 that holds a nested group and a timeline layer, and below the nested
// group a path with an effect. Each kind of content sits at a different depth, so a retiming that
// misses one of them shows up in its keyframes or range.
class GroupRetimingTest : public AnimationEditorKeyframesTest {
public:
    void SetUp() override {
        AnimationEditorKeyframesTest::SetUp();
        group = addChild<GroupLayer>("group", std::nullopt);
        group->startFrame = 10;
        group->endFrame = 20;
        clip().data.animationLayerOrder.push_back(group->id());
        nested = addChild<GroupLayer>("nested", group->id());
        nested->startFrame = 12;
        nested->endFrame = 15;
        timeline = addTimelineLayer(clip(), "frames", {{3, 5}, {8, 9}});
        // Taken out of the top-level order, where addTimelineLayer has put it, so that it belongs
        // to the group alone.
        std::erase(clip().data.animationLayerOrder, timeline->id());
        group->children.push_back(timeline->id());
        timeline->parentGroupId = group->id();
        moved = addChild<PathLayer>("moved", nested->id());
        effect = addLayer<BoneEffect>("effect");
        // The effect is no child of any group. It is reached only through this list of the path,
        // so retiming has to follow it as well as the children.
        moved->effects = std::vector{effect->id()};
        setKeys(*moved, {{0, 0}, {7, 7}, {9, 9}});
        setKeys(*effect, {{1, 1}});
        setKeys(*timeline, {{2, 2}});
        setKeys(*group, {{6, 6}});
        // Last, so that nothing of the setup counts as a step in the tests.
        history().reset();
    }
    // Links both ways, the parent's list of children and the child's parent id, since either may
    // be followed. The parent has to be a group: the cast is used without a check.
    template <class T>
    std::shared_ptr<T> addChild(const std::string& id, std::optional<GUID> parent) {
        auto layer = addLayer<T>(id);
        if (parent) {
            std::dynamic_pointer_cast<GroupLayer>(clip().layers[*parent])->children.push_back(layer->id());
            layer->parentGroupId = parent;
        }
        return layer;
    }
    std::shared_ptr<GroupLayer> group, nested;
    std::shared_ptr<StandardAnimationLayer> timeline;
    std::shared_ptr<PathLayer> moved;
    std::shared_ptr<BoneEffect> effect;
};

TEST_F(GroupRetimingTest, RetimingEarlierHoldsDrawingsAtFrame1AndDropsKeyframesBefore0) {
    const KeyframesClipState before = clipState();
    // From 10 to 4 is a shift of -6. It takes the nested range from 12-15 to 6-9, and on the path
    // the keyframe at 0 would come to -6 and goes, while 7 and 9 become 1 and 3.
    retimeGroupLayer(editor(), group->id(), 4, false);
    EXPECT_EQ(group->startFrame, 4);
    EXPECT_EQ(group->endFrame, 20) << "the end stays without retimeEnd";
    EXPECT_EQ(nested->startFrame, 6);
    EXPECT_EQ(nested->endFrame, 9);
    const auto d1 = clip().getDrawing(timeline->drawings[0]);
    const auto d2 = clip().getDrawing(timeline->drawings[1]);
    EXPECT_EQ(d1->start, 1) << "held back to frame 1";
    EXPECT_EQ(d1->end, 3);
    // The drawings move together. The first would start at -3 and can go back only 2 frames, so
    // the second also moves by 2, from 8 to 6, and the gap between them stays.
    EXPECT_EQ(d2->start, 6);
    EXPECT_EQ(d2->end, 7);
    EXPECT_EQ(keys(*moved), (Keys{{1, 7}, {3, 9}}));
    // The keyframe at 2 shifts by -6 to -4 and is dropped; with the drawings' shift of -2 it would
    // have stayed, at 0.
    EXPECT_EQ(keys(*timeline), (Keys{})) << "keyframes shift by the group's offset, not the drawings'";
    EXPECT_EQ(keys(*effect), (Keys{})) << "effects of descendants shift too";
    EXPECT_EQ(keys(*group), (Keys{{0, 6}}));
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(lastStepName(), "action.retime_group");
    expectUndoRedo(before);
}

TEST_F(GroupRetimingTest, RefusalsAndTheEnd) {
    const KeyframesClipState before = clipState();
    // Four refusals, none recorded: the start it already has, a frame before 1, a start past the
    // end at 20 when the end is to stay, and a layer that is no group.
    retimeGroupLayer(editor(), group->id(), 10, true);
    retimeGroupLayer(editor(), group->id(), 0, true);
    retimeGroupLayer(editor(), group->id(), 25, false);
    retimeGroupLayer(editor(), moved->id(), 3, true);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(clipState(), before);

    // The same start of 25 is accepted once the end moves too: all shifts by 15, so the length of
    // the group is kept and no keyframe is lost.
    retimeGroupLayer(editor(), group->id(), 25, true);
    EXPECT_EQ(std::pair(group->startFrame, group->endFrame), std::pair(std::optional<int64_t>(25), std::optional<int64_t>(35)));
    EXPECT_EQ(std::pair(nested->startFrame, nested->endFrame), std::pair(std::optional<int64_t>(27), std::optional<int64_t>(30)));
    EXPECT_EQ(keys(*moved), (Keys{{15, 0}, {22, 7}, {24, 9}}));
    expectUndoRedo(before);

    // Without a start the group stands at 1: moving it to 1 shifts nothing but is recorded.
    undo();
    // Starts are cleared directly, after the undo has brought the ranges back to 10-20 and 12-15.
    // The nested group has none either, and the retiming writes 1 into both.
    group->startFrame.reset();
    nested->startFrame.reset();
    history().reset();
    const KeyframesClipState unset = clipState();
    retimeGroupLayer(editor(), group->id(), 1, false);
    EXPECT_EQ(group->startFrame, 1);
    EXPECT_EQ(nested->startFrame, 1);
    EXPECT_EQ(keys(*moved), (Keys{{0, 0}, {7, 7}, {9, 9}}));
    EXPECT_EQ(steps(), 1u);
    expectUndoRedo(unset);

    history().reset();
    const KeyframesClipState bounded = clipState();
    // Removes the end instead of setting it to a frame: a group without an end runs on to the end
    // of the clip. For a layer that is no group nothing happens.
    extendToEnd(editor(), group->id());
    EXPECT_FALSE(group->endFrame);
    EXPECT_EQ(steps(), 1u);
    expectUndoRedo(bounded);
    history().reset();
    extendToEnd(editor(), moved->id());
    EXPECT_EQ(steps(), 0u);
}

TEST_F(AnimationEditorKeyframesTest, RetimeGroupLayerBodyShiftsEveryChannel) {
    setKeys(*path, {{0, 0}, {2, 2}, {5, 5}});
    setKeys(*path, {{4, 1}}, KF_Y);
    // By -3 the keyframes at 0 and 2 fall before 0 and are dropped, and 5 becomes 2; on y, 4
    // becomes 1. Both channels are part of one step.
    retimeGroupLayerBody(*path, -3, ed());
    EXPECT_EQ(keys(*path), (Keys{{2, 5}}));
    EXPECT_EQ(keys(*path, KF_Y), (Keys{{1, 1}}));
    retimeGroupLayerBody(*path, 0, ed());
    EXPECT_EQ(steps(), 2u) << "recorded also for the offset 0";

    // A damaged file's keyframe at the largest Int is dropped as it would pass the Int range.
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
    setKeys(*path, {{1, 1}, {MAX - 1, 2}, {MAX, 3}});
    // MAX - 1 moves to MAX and is kept. MAX + 1 would overflow a signed integer, which is
    // undefined in C++, so the range has to be checked before adding.
    retimeGroupLayerBody(*path, 1, ed());
    EXPECT_EQ(keys(*path), (Keys{{2, 1}, {MAX, 2}}));
}

TEST_F(AnimationEditorKeyframesTest, LoopKeyframesOverTheSelectedSpan) {
    setKeys(*path, {{0, 0}, {10, 10}, {20, 20}});
    setKeys(*path, {{5, 1}}, KF_Y);
    const KeyframeTrack onX{path->id(), KF_X};
    const KeyframeTrack onY{path->id(), KF_Y};
    const KeyframeTrack onText{text->id(), KF_X};  // no keyframe data: left alone
    // Reads the channel without a check, so it is only for channels that have keyframes.
    const auto easingAt = [&](const KeyframeChannel& channel, int64_t index) {
        return path->keyframes->get(channel)->easingCurves[size_t(index)];
    };

    history().reset();
    // A span needs two selected keyframes. The selection is read from the editor's state, while
    // the tracks passed in say where the loop is applied.
    state().selectedKeyframeIndices = {{onX, {1}}};
    loopKeyframes(editor(), {onX, onY});
    state().selectedKeyframeIndices = {};
    loopKeyframes(editor(), {onX, onY});
    EXPECT_EQ(steps(), 0u) << "one keyframe, or none, makes no span";

    const KeyframesClipState before = clipState();
    // The selection is on x alone and gives the span 0-20, which is then applied to y as well.
    // There the only keyframe is at 5, so keyframes with its value 1 are added at both ends, and
    // the last of the three carries the loop.
    state().selectedKeyframeIndices = {{onX, {0, 1, 2}}};
    loopKeyframes(editor(), {onX, onY, onText});
    EXPECT_EQ(easingAt(KF_X, 2), EasingCurve::loop(2));
    EXPECT_EQ(keys(*path, KF_Y), (Keys{{0, 1}, {5, 1}, {20, 1}})) << "ends added";
    EXPECT_EQ(easingAt(KF_Y, 2), EasingCurve::loop(2));
    // The track without keyframe data must not be given any, not even an empty set.
    EXPECT_FALSE(text->keyframes);
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(lastStepName(), "action.loop_keyframes");
    expectUndoRedo(before);
}

}  // namespace
}  // namespace pemlark
