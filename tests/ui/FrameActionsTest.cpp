// The actions popovers of the timeline's frames: which entries the frame, transform-row and group
// popovers offer for each selection, that an entry runs its command as one undoable step, and that
// the frame popover is found by its accessibility identifier once shown.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/ui/timeline/TimelineFrameActions.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "tests/ui/TimelinePanelFixture.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// Builds the popovers' menus without showing them and compares their entry titles, which are
// localization keys, group by group or as one set. Selection and current frame are written
// straight into the editor before each menu is built, because the menu depends on both. Entries
// are run by calling their onPress, after which the clip's records and the undo stack are checked.
// Menus are shown only at the end of two tests, where the popover is looked up by its identifier.
std::vector<std::vector<std::string>> titlesOf(const std::shared_ptr<ActionsPopover>& menu) {
    std::vector<std::vector<std::string>> out;
    // A null menu reads as one without groups, so a "does not contain" check passes for it too.
    // Tests that need a menu check the pointer themselves.
    if (!menu) return out;
    for (const auto& g : menu->actions) {
        out.emplace_back();
        for (const auto& a : g.actions) out.back().push_back(a.title);
    }
    return out;
}

// Forgets groups, order and repeats. It suits checks on whether an entry is offered, not on where
// it stands.
std::set<std::string> entriesOf(const std::shared_ptr<ActionsPopover>& menu) {
    std::set<std::string> out;
    for (const auto& g : titlesOf(menu)) out.insert(g.begin(), g.end());
    return out;
}

class FrameActionsTest : public test::TimelinePanelFixture {
protected:
    // Overwrites all four selection fields on each call. The defaults empty the two secondary
    // sets, so a case inherits nothing from the one before it.
    void select(std::optional<GUID> layer, std::optional<GUID> drawing, std::unordered_set<GUID> moreDrawings = {},
                std::unordered_set<GUID> moreLayers = {}) {
        ProjectEditState& s = editor().mutableEditState();
        s.selectedAnimationLayer = layer;
        s.selectedDrawing = drawing;
        s.secondarySelectedAnimationDrawings = std::move(moreDrawings);
        s.secondarySelectedAnimationLayers = std::move(moreLayers);
    }
};

TEST_F(FrameActionsTest, TheFrameActionsFollowTheSelectionAndTheSpot) {
    open();
    // The spans are first and last frames, both included. The drawings are found later by layer
    // name and first frame, here "walk.1" and "walk.5".
    auto walk = addTimelineLayer(clip(), "walk", {{1, 4}, {5, 8}});
    addTimelineLayer(clip(), "run", {{1, 6}});
    auto sound = addTimelineLayer(clip(), "sound", {{1, 10}});
    sound->isAudioLayer = true;
    TimelineViewController& t = show();
    const auto drawing = [&](const std::string& id) { return clip().drawings[GUID(id)]; };
    // The two lists need not cover the whole menu. An entry named in neither is not checked, apart
    // from its English text.
    struct Case {
        std::string name;
        std::optional<std::string> layer, drawing;
        std::unordered_set<GUID> more;
        int64_t currentFrame;
        std::vector<std::string> present, absent;
    };
    // Walk ends at frame 8, so 12 is an empty spot. Frame 5 is where walk.5 starts, and nothing
    // can be split off there, while 7 lies inside 5 to 8 and offers a split. Reversing needs the
    // selected drawings on one layer, looping does not.
    const Case cases[] = {
        {"an empty frame of a layer with drawings", "walk", std::nullopt, {}, 12,
         {"editor.start_multiselection", "editor.add_drawing", "editor.duplicate_drawing"}, {"editor.copy", "editor.delete"}},
        {"an empty frame without a selected layer", std::nullopt, std::nullopt, {}, 12,
         {"editor.start_multiselection"}, {"editor.add_drawing"}},
        {"the first frame of a drawing", "walk", "walk.5", {}, 5,
         {"editor.copy", "layer.action.create_symbol", "layer.action.clear", "editor.delete"},
         {"editor.add_drawing", "editor.split_drawing"}},
        {"a later frame of the drawing", "walk", "walk.5", {}, 7, {"editor.add_drawing", "editor.split_drawing"}, {}},
        {"two drawings of one layer", "walk", "walk.5", {GUID("walk.1")}, 5,
         {"editor.reverse_drawings", "editor.loop_drawings"}, {"layer.action.create_symbol"}},
        {"two drawings on different layers", "walk", "walk.5", {GUID("run.1")}, 5,
         {"editor.loop_drawings"}, {"editor.reverse_drawings", "layer.action.create_symbol"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor().setCurrentFrame(c.currentFrame);
        select(c.layer ? std::optional<GUID>(GUID(*c.layer)) : std::nullopt,
               c.drawing ? std::optional<GUID>(GUID(*c.drawing)) : std::nullopt, c.more);
        // A null drawing stands for an empty frame, so the menu must then be built from the
        // selected layer alone.
        const auto entries = entriesOf(t.frameActions().makeFrameActions(c.drawing ? drawing(*c.drawing) : nullptr));
        for (const auto& e : c.present) EXPECT_TRUE(entries.contains(e)) << e;
        for (const auto& e : c.absent) EXPECT_FALSE(entries.contains(e)) << e;
        for (const auto& e : entries) EXPECT_TRUE(localizedString(e, "en")) << e << " is shown as its bare key";
    }
    // An audio drawing: the first group, then only clear and delete.
    editor().setCurrentFrame(4);
    select(GUID("sound"), GUID("sound.1"));
    const auto audio = titlesOf(t.frameActions().makeFrameActions(drawing("sound.1")));
    // ASSERT keeps back() from being called on an empty list. The exact number of groups is
    // checked after the contents of the last one.
    ASSERT_GE(audio.size(), 2u);
    EXPECT_EQ(audio.back(), (std::vector<std::string>{"layer.action.clear", "editor.delete"}));
    EXPECT_EQ(audio.size(), 2u);
    (void)walk;
}

TEST_F(FrameActionsTest, GroupBarsOfferExtendOnlyWhenTheyEndBeforeTheContent) {
    open();
    addTimelineLayer(clip(), "walk", {{1, 30}});
    auto group = addGroup("G");
    TimelineViewController& t = show();
    // Walk runs to frame 30. A group ending at 12 can still be extended, one ending at 30 cannot,
    // and one without an end frame has nothing to extend.
    group->endFrame = 12;
    EXPECT_TRUE(entriesOf(t.frameActions().makeLayerFrameActions(GUID("G"))).contains("editor.extend_to_end"));
    group->endFrame = 30;
    // The end frame was changed directly in the model, so the cached data is dropped and the next
    // menu cannot rest on what was cached while the group ended at 12.
    clip().cachedData.reset();
    EXPECT_FALSE(entriesOf(t.frameActions().makeLayerFrameActions(GUID("G"))).contains("editor.extend_to_end"));
    group->endFrame.reset();
    EXPECT_FALSE(entriesOf(t.frameActions().makeLayerFrameActions(GUID("G"))).contains("editor.extend_to_end"));
    EXPECT_FALSE(t.frameActions().makeLayerFrameActions(GUID("walk"))) << "not a group: nothing";
    EXPECT_EQ(titlesOf(t.frameActions().makeTransformLayerActions()), (std::vector<std::vector<std::string>>{{"editor.edit_transform_hierarchy"}}));
}

TEST_F(FrameActionsTest, DeleteRemovesTheSelectedDrawingsAndGroupsInOneStep) {
    open();
    addTimelineLayer(clip(), "walk", {{1, 4}, {5, 8}});
    addGroup("G");
    TimelineViewController& t = show();
    // Covers three ways of being selected at once: walk.1 as the main drawing, walk.5 as a further
    // drawing and G as a further layer.
    select(GUID("walk"), GUID("walk.1"), {GUID("walk.5")}, {GUID("G")});
    // A snapshot of the stored records, so that the comparison after undo covers the whole clip
    // and not just the three deleted objects.
    const auto before = test::storedClipRecords(clip());
    const size_t steps = history().undoStack().size();
    const auto menu = t.frameActions().makeFrameActions(clip().drawings[GUID("walk.1")]);
    ASSERT_TRUE(menu);
    const auto& last = menu->actions.back().actions;
    // Delete is looked up by position, last entry of the last group, so its title is confirmed
    // before it is pressed.
    ASSERT_EQ(last.back().title, "editor.delete");
    last.back().onPress();
    EXPECT_FALSE(clip().drawings.contains(GUID("walk.1")));
    EXPECT_FALSE(clip().drawings.contains(GUID("walk.5")));
    EXPECT_FALSE(clip().layers.contains(GUID("G")));
    // Two drawings and a group are gone for one added step, which is why a single undo must
    // restore the full snapshot.
    EXPECT_EQ(history().undoStack().size(), steps + 1);
    history().undo();
    EXPECT_EQ(test::storedClipRecords(clip()), before);

    // Shown from a cell, the popover is found by its identifier.
    select(GUID("walk"), std::nullopt);
    // Neither a drawing nor a sized cell is needed: the popover points at an empty rectangle at
    // (40, 25) in the scroll view of the rows.
    t.frameActions().showFrameActions(nullptr, t.rows()->scrollView(), {{40, 25}, {0, 0}});
    settle();
    EXPECT_TRUE(find("timeline/frameActions"));
}

TEST_F(FrameActionsTest, KeyframeActionsFollowTheTapAndTheSelectedKeyframes) {
    open();
    auto a = addGroup("A");
    setKeyframes(*a, "pos", {0, 4, 9});
    setKeyframes(*a, "rot", {4});
    TimelineViewController& t = show();
    const KeyframeTrack pos{GUID("A"), KeyframeChannel::channel("pos")};
    ProjectEditState& state = editor().mutableEditState();
    using Groups = std::vector<std::vector<std::string>>;
    state.selectedKeyframeIndices.clear();
    // The first flag tells whether the tap hit a keyframe. Timeline frames count from 1 and local
    // frames from 0, so the range {5, 5} means the keyframe at local frame 4.
    EXPECT_EQ(titlesOf(t.frameActions().makeKeyframeActions({pos}, false, {5, 5}, false)), (Groups{{"editor.start_multiselection"}}))
        << "beside the keyframes, nothing copied";
    // Indices count along the track's keyframes and are not frames: in {0, 4, 9}, index 1 is the
    // keyframe at 4. Looping needs at least two of them.
    state.selectedKeyframeIndices[pos] = {1};
    EXPECT_FALSE(entriesOf(t.frameActions().makeKeyframeActions({pos}, true, {5, 5}, false)).contains("editor.loop")) << "one selected";
    state.selectedKeyframeIndices[pos] = {0, 1};
    EXPECT_EQ(titlesOf(t.frameActions().makeKeyframeActions({pos}, false, {5, 5}, false)),
              (Groups{{"editor.start_multiselection"}, {"editor.loop"}}));
    // The selection is the same as above. The tap on a keyframe alone adds copy in the first group
    // and a group for delete.
    const auto onKeyframe = titlesOf(t.frameActions().makeKeyframeActions({pos}, true, {5, 5}, false));
    ASSERT_EQ(onKeyframe.size(), 3u);
    EXPECT_EQ(onKeyframe.front().front(), "editor.copy");
    EXPECT_EQ(onKeyframe.back(), std::vector<std::string>{"editor.delete"});

    // Copy, then paste is offered; delete takes the keyframes of the range as one step. (Rotation:
    // float keyframes like these; position keyframes hold points.)
    const KeyframeTrack rot{GUID("A"), KeyframeChannel::channel("rot")};
    // Replaces the single rotation keyframe by two, so that deleting one leaves another to show
    // that only the range was touched.
    setKeyframes(*a, "rot", {4, 8});
    auto menu = t.frameActions().makeKeyframeActions({rot}, true, {5, 5}, false);
    // Runs copy, the first entry of the first group. The same menu is kept, and its last group is
    // used below for delete.
    menu->actions.front().actions.front().onPress();
    state.selectedChannelsOrGroups = {rot};  // the rows the copied keyframes go to
    EXPECT_TRUE(entriesOf(t.frameActions().makeKeyframeActions({rot}, false, {5, 5}, false)).contains("editor.paste"));
    const auto before = test::storedClipRecords(clip());
    const size_t steps = history().undoStack().size();
    menu->actions.back().actions.front().onPress();
    // Frame 5 is local frame 4, so that keyframe goes and the one at local frame 8 stays.
    EXPECT_EQ(a->keyframes->data.at(KeyframeChannel::channel("rot")).localFrames, (std::vector<int64_t>{8}));
    EXPECT_EQ(history().undoStack().size(), steps + 1);
    history().undo();
    EXPECT_EQ(test::storedClipRecords(clip()), before);

    // Shown, the popover is found by its identifier.
    t.frameActions().showKeyframeActions({pos}, true, {5, 5}, false, t.rows()->scrollView(), graphics::Rect{{80, 60}, {0, 0}});
    settle();
    EXPECT_TRUE(find("timeline/keyframe/actions"));
}

}  // namespace
}  // namespace pemlark
