// The edit state's selection and view values set by the screens' commands, on a real project:
// drawings joining the secondary selection with their layers, property rows and keyframes,
// hidden rows shown again for a layer.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/commands/TimelineSelection.hpp"
#include "engine/model/keyframes/KeyframeTrack.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"

namespace pemlark::test {
namespace {

// Each test opens a project through the fixture, builds a small clip, calls the commands with the
// editor and compares the edit state's sets with literal ones. The commands take the editor and
// change its state, so state() must be read again after each call.
class EditStateEditsTest : public AnimationEditorFixture {
protected:
    // Builds the key, a layer with one of its channels, that the selection, hidden, keyframe and
    // expanded tables are all looked up by.
    static KeyframeTrack track(const GUID& layer, const std::string& channel) {
        return {layer, KeyframeChannel::channel(channel)};
    }
};

TEST_F(EditStateEditsTest, ADrawingJoinsTheSecondarySelectionWithItsLayersAndLeavesWithItsDrawingLayers) {
    AnimationEditor& e = open();
    const auto selected = addTimelineLayer(clip(), "selected", {{1, 2}});
    const auto other = addTimelineLayer(clip(), "other", {{1, 2}});
    const auto mine = addDrawing(clip(), *selected, "mine", 3, 4);
    // addTimelineLayer names a drawing after its layer and first frame, so the span 1 to 2 of
    // "other" is the drawing "other.1".
    const auto theirs = clip().drawings[GUID("other.1")];
    ASSERT_TRUE(theirs);
    addSquare(clip(), *mine, "mine.content");
    addSquare(clip(), *theirs, "theirs.content");
    // With "selected" as the current layer, the two drawings differ only in whether their layer is
    // the selected one, which is what decides if it joins below.
    selectLayer(e, selected->id(), true);

    EXPECT_TRUE(addToSecondarySelection(e, mine->id()));
    EXPECT_TRUE(addToSecondarySelection(e, theirs->id()));
    // The selected animation layer stays out of its own secondary selection; the other one joins.
    EXPECT_EQ(state().secondarySelectedAnimationLayers, std::unordered_set<GUID>{other->id()});
    EXPECT_EQ(state().secondarySelectedAnimationDrawings, (std::unordered_set<GUID>{mine->id(), theirs->id()}));
    EXPECT_EQ(state().secondarySelectedDrawingLayers,
              (std::unordered_set<GUID>{GUID("mine.content"), GUID("theirs.content")}));

    // The whole state is copied, so an unknown id that returned false but still changed some field
    // would show.
    const ProjectEditState before = state();
    EXPECT_FALSE(addToSecondarySelection(e, GUID("nowhere")));
    EXPECT_EQ(state(), before);

    removeDrawingFromSecondarySelection(e, mine->id());
    EXPECT_EQ(state().secondarySelectedAnimationDrawings, std::unordered_set<GUID>{theirs->id()});
    EXPECT_EQ(state().secondarySelectedDrawingLayers, std::unordered_set<GUID>{GUID("theirs.content")});
    // Unchanged, since the layer of "mine" was never in this set and "theirs" still belongs to
    // "other".
    EXPECT_EQ(state().secondarySelectedAnimationLayers, std::unordered_set<GUID>{other->id()});

    // The result tells whether something was removed: true for the first call, false for the
    // second because the id is gone.
    EXPECT_TRUE(removeFromSecondarySelection(e, SecondarySelectionList::animationLayers, other->id()));
    EXPECT_FALSE(removeFromSecondarySelection(e, SecondarySelectionList::animationLayers, other->id()));
}

TEST_F(EditStateEditsTest, PropertyRowsAndKeyframesAreSelectedHiddenAndShown) {
    AnimationEditor& e = open();
    const GUID layer = addTimelineLayer(clip(), "film")->id();
    const KeyframeTrack x = track(layer, "x"), y = track(layer, "y");

    selectTrack(e, x, true);
    // With false as the last argument y joins x in the selection and does not replace it.
    selectTrack(e, y, false);
    EXPECT_EQ(state().selectedChannelsOrGroups, (ProjectEditState::TrackSet{x, y}));
    // Hiding a row also takes it out of the selection, while y stays selected.
    hideTrack(e, layer, x);
    EXPECT_EQ(state().selectedChannelsOrGroups, ProjectEditState::TrackSet{y});
    EXPECT_EQ(state().hiddenChannelsOrGroupsPerAnimationLayer.at(layer), ProjectEditState::TrackSet{x});
    // y was never hidden, so this also covers unhiding a row that is absent from the set. The
    // layer's entry stays behind as an empty set, and at() would throw if it were erased.
    unhideTracks(e, layer, {x, y});
    EXPECT_TRUE(state().hiddenChannelsOrGroupsPerAnimationLayer.at(layer).empty());
    // A layer without hidden rows gets no entry.
    unhideTracks(e, GUID("elsewhere"), {x});
    EXPECT_FALSE(state().hiddenChannelsOrGroupsPerAnimationLayer.contains(GUID("elsewhere")));

    addSelectedKeyframe(e, x, 0);
    addSelectedKeyframe(e, x, 2);
    removeSelectedKeyframe(e, x, 0);
    EXPECT_EQ(state().selectedKeyframeIndices.at(x), std::unordered_set<int64_t>{2});
    removeSelectedKeyframe(e, x, 2);
    EXPECT_FALSE(state().selectedKeyframeIndices.contains(x)) << "a row without selected keyframes leaves";
    // y has no entry here, and removing from it must not create one.
    removeSelectedKeyframe(e, y, 5);
    EXPECT_TRUE(state().selectedKeyframeIndices.empty());

    // Unlike the keyframe table, which drops an emptied row, this one keeps the layer's entry with
    // an empty set. Collapsing for a layer without an entry creates none.
    expandChannelGroup(e, layer, x);
    collapseChannelGroup(e, layer, x);
    EXPECT_TRUE(state().expandedChannelGroupsPerAnimationLayer.at(layer).empty());
    collapseChannelGroup(e, GUID("elsewhere"), x);
    EXPECT_FALSE(state().expandedChannelGroupsPerAnimationLayer.contains(GUID("elsewhere")));
}

TEST_F(EditStateEditsTest, ShowingAllRowsOfTheSelectedLayerKeepsOnlyOtherLayersRowsHidden) {
    AnimationEditor& e = open();
    const auto film = addTimelineLayer(clip(), "film", {{1, 4}});
    const auto drawing = clip().drawings[GUID("film.1")];
    ASSERT_TRUE(drawing);
    const GUID content = addSquare(clip(), *drawing, "content")->id();
    const GUID other = addSquare(clip(), *drawing, "other")->id();
    auto effect = std::make_shared<VectorLayer>(GUID("effect"));
    // The effect is tied to "content" only by this id, as it is not put in the drawing's own layer
    // list. Its row must still be shown together with that of "content".
    effect->effectTargetId = content;
    clip().layers.add(effect);
    selectLayer(e, film->id(), true);
    e.editor()->setSelectedLayer(content);
    // The first case depends on "content" being found inside "film", so the test stops here if it
    // is not.
    ASSERT_EQ(clip().findAnimationLayerOfAnyLayer(content), film->id());

    struct Case {
        const char* label;
        bool selectedInLayer;
        ProjectEditState::TrackSet expected;  // none: the layer's entry is gone
    };
    // Four hidden rows under one layer's entry. With "content" selected, the rows of the film
    // itself, of "content" and of its effect are shown again and only that of "other" stays
    // hidden; with no selected layer all four are shown.
    const ProjectEditState::TrackSet hidden{track(film->id(), "pos"), track(content, "pos"), track(other, "pos"),
                                            track(effect->id(), "pos")};
    for (const Case& c : {Case{"the selected layer inside", true, {track(other, "pos")}},
                          Case{"the selected layer elsewhere", false, {}}}) {
        SCOPED_TRACE(c.label);
        e.editor()->setSelectedLayer(c.selectedInLayer ? std::optional(content) : std::nullopt);
        // Set again for each case, because the call in the previous pass has already removed rows
        // from it.
        state().hiddenChannelsOrGroupsPerAnimationLayer[film->id()] = hidden;
        // Starts in the other mode, so that the switch to keyframes is seen to come from the call.
        state().perClipState[clip().id()].timelineMode = TimelineMode::frameByFrame;
        showAllProperties(e, film->id());
        EXPECT_EQ(e.perClipEditState().timelineMode, TimelineMode::keyframes);
        const auto& rows = state().hiddenChannelsOrGroupsPerAnimationLayer;
        // When no row stays hidden the entry itself must be gone, where unhideTracks leaves an
        // empty set.
        if (c.expected.empty()) EXPECT_FALSE(rows.contains(film->id()));
        else EXPECT_EQ(rows.at(film->id()), c.expected);
    }
}

}  // namespace
}  // namespace pemlark::test
