// Pasting copied keyframes and easing through the animation editor on a real project: which
// selected channels receive which copied tracks, where the keyframes land with and without a
// paste frame, undo and redo restoring the stored clip, and the paste command choosing what to
// paste from the clipboard and the selection.
#include "tests/editor/AnimationEditorTestSupport.hpp"

#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"

#include <algorithm>
#include <map>

namespace pemlark {
namespace {

using Frames = std::vector<int64_t>;

// The channel name goes in as given, so it can also name a group: in the matching cases "s" stands
// for the two rows sX and sY.
KeyframeTrack pasteTrack(const char* layer, const char* channel) {
    return KeyframeTrack{GUID(layer), KeyframeChannel::channel(channel)};
}

class PasteKeyframesTest : public test::AnimationEditorFixture {
protected:
    // The project has to be open before layers are added, because every helper works on clip().
    // Resetting the history comes last, so that each test starts with an empty undo stack and can
    // compare steps() with plain numbers such as 1.
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
        for (const char* id : {"A", "B", "C"}) looseLayer(std::make_shared<VectorLayer>(GUID(id)));
        looseLayer(std::make_shared<AudioClipLayer>(GUID("audio")));
        // The drawing starts at frame 11, so D counts its local frames from there: clip frame 20
        // is local frame 9 in D, but 19 in the loose layers.
        addTimelineLayer(clip(), "film", {{11, 30}});
        addSquare(clip(), *clip().drawings[GUID("film.11")], "D");
        history().reset();
    }

    // A layer of the clip in no drawing: its local frames count from frame 1.
    void looseLayer(std::shared_ptr<BaseLayer> layer) {
        // The id is read first, because the shared pointer is null once it has been moved into the
        // clip.
        const GUID id = layer->id();
        clip().layers.add(std::move(layer));
        clip().markLayerAsAdded(id);
    }
    // Float keyframes at the local frames, valued 10 × their place, linear.
    void keyed(const char* layer, const char* channel, const Frames& frames) {
        BaseLayer& l = *clip().layers[GUID(layer)];
        KeyframeChannelData data;
        // Frames {5, 8, 12} get the values 10, 20 and 30, so a keyframe's value tells its place in
        // the list.
        for (size_t i = 0; i < frames.size(); ++i)
            data.insertKeyframe(frames[i], EasingCurve::linear(), {10.0f * float(i + 1)}, int64_t(i));
        // Created only when absent, so that keying a second channel of the same layer keeps the
        // first.
        if (!l.keyframes) l.keyframes = KeyframeData{};
        // The assignment replaces the whole channel. Keying it again leaves no frames from an
        // earlier call.
        l.keyframes->data[KeyframeChannel::channel(channel)] = std::move(data);
    }
    // The layer itself must exist. A layer without keyframes and one that merely lacks this
    // channel both give an empty list, so tests can expect Frames{} for either.
    [[nodiscard]] Frames framesOf(const char* layer, const char* channel) const {
        const auto l = clip().layers[GUID(layer)];
        const KeyframeChannelData* data = l->keyframes ? l->keyframes->get(KeyframeChannel::channel(channel)) : nullptr;
        return data ? data->localFrames : Frames{};
    }
    // Each match as "target layer.target channel<-copied channel", sorted.
    [[nodiscard]] std::vector<std::string> matches() const {
        // A missing result and a result without matches both come out as an empty list. A test
        // that needs to tell them apart calls matchKeyframePasteTracks itself.
        std::vector<std::string> out;
        if (const auto result = matchKeyframePasteTracks(editor()))
            for (const auto& m : result->matchingCopiedKeyframes)
                out.push_back(m.targetLayerId.text() + "." + m.targetChannel.name + "<-" +
                              m.keyframeData.track.channel.name);
        // Sorting keeps the expectations independent of the order in which the matcher walks the
        // unordered selection.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Snapshots the clip in its stored form, so that comparing two of them covers everything that
    // would be saved and not only the channel a test looks at.
    [[nodiscard]] std::map<std::string, std::string> record() const { return test::storedClipRecords(clip()); }
    [[nodiscard]] Clipboard& clipboard() const { return screen->editContext->clipboard; }
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
};

// Two rules are at work. Normally a copied channel goes to selected rows of the same channel. When
// exactly one channel is copied and exactly one row is selected, the channel names may differ.
TEST_F(PasteKeyframesTest, CopiedTracksMatchTheSelectedChannelsTheirTargetsHave) {
    keyed("A", "x", {1, 4});
    keyed("A", "y", {2});
    keyed("A", "rot", {3});
    keyed("A", "sX", {5});
    keyed("A", "sY", {6});
    struct Case {
        const char* name;
        std::unordered_set<KeyframeTrack> copied;
        ProjectEditState::TrackSet selected;
        std::vector<std::string> expected;
    };
    // The group cases show how rows are counted. Selecting B's "s" gives the rows sX and sY, so a
    // lone "rot" no longer has a single target and matches nothing, while a copied "s" pairs sX
    // with sX and sY with sY. With rot copied onto B.x and C.rot, only C.rot fits by name.
    const std::vector<Case> cases{
        {"one track onto two layers, the source unselected",
         {pasteTrack("A", "x")},
         {pasteTrack("B", "x"), pasteTrack("C", "x")},
         {"B.x<-x", "C.x<-x"}},
        {"two tracks, only one selected", {pasteTrack("A", "x"), pasteTrack("A", "y")}, {pasteTrack("B", "y")}, {"B.y<-y"}},
        {"two tracks onto another channel", {pasteTrack("A", "x"), pasteTrack("A", "y")}, {pasteTrack("B", "rot")}, {}},
        {"one channel onto the one selected row", {pasteTrack("A", "rot")}, {pasteTrack("B", "x")}, {"B.x<-rot"}},
        {"one channel onto a row whose layer lacks it", {pasteTrack("A", "rot")}, {pasteTrack("audio", "v")}, {}},
        {"a selected group is two rows", {pasteTrack("A", "rot")}, {pasteTrack("B", "s")}, {}},
        {"a copied group onto a selected group", {pasteTrack("A", "s")}, {pasteTrack("B", "s")}, {"B.sX<-sX", "B.sY<-sY"}},
        {"one channel onto two rows", {pasteTrack("A", "rot")}, {pasteTrack("B", "x"), pasteTrack("C", "rot")}, {"C.rot<-rot"}},
        {"a row of a layer that is gone", {pasteTrack("A", "x")}, {pasteTrack("gone", "x")}, {}},
        {"nothing selected", {pasteTrack("A", "x")}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copyKeyframes(editor(), c.copied, std::nullopt);
        // Assigned as a whole, so nothing selected by the previous case remains.
        state().selectedChannelsOrGroups = c.selected;
        EXPECT_EQ(matches(), c.expected);
        // Both checks have to agree with the matcher. The general one can be compared here too,
        // because the clipboard holds nothing but keyframes.
        EXPECT_EQ(canPasteKeyframes(editor()), !c.expected.empty());
        EXPECT_EQ(canPaste(editor()), !c.expected.empty());
    }
    // The one selected row is reported with its layer.
    copyKeyframes(editor(), {pasteTrack("A", "x")}, std::nullopt);
    state().selectedChannelsOrGroups = {pasteTrack("B", "x")};
    const auto single = matchKeyframePasteTracks(editor());
    ASSERT_TRUE(single);
    EXPECT_EQ(single->singleSelectedProperty, GUID("B"));
    EXPECT_EQ(single->singleSelectedChannel, KeyframeChannel::channel("x"));

    // An empty clipboard matches nothing.
    clearClipboard(editor());
    // B.x is still selected at this point, so the missing result comes from the clipboard alone.
    EXPECT_FALSE(matchKeyframePasteTracks(editor()));
}

// Without a paste frame the copied local frames are kept. With one, the earliest keyframe of all
// copied tracks lands on it, counted in the target's local frames, and the others keep their
// distance.
TEST_F(PasteKeyframesTest, KeyframesLandOnTheirFramesOrFromThePasteFrameOnInEachTargetLayer) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Frames>> copied;  // channels of A
        ProjectEditState::TrackSet selected;
        std::optional<int64_t> frame;
        std::vector<std::tuple<const char*, const char*, Frames>> expected;
    };
    // For {5, 8, 12} at frame 20, B starts at 20 - 1 = 19 and gets 19, 22, 26, while D starts at
    // 20 - 11 = 9 and gets 9, 12, 16. For two channels the earliest frame is shared: x {3, 6} and
    // y {7} at frame 10 shift by 9 - 3 = 6, giving {9, 12} and {13}.
    const std::vector<Case> cases{
        {"back to the copied frames", {{"x", {5, 8, 12}}}, {pasteTrack("B", "x")}, std::nullopt, {{"B", "x", {5, 8, 12}}}},
        {"at frame 20 of a layer in no drawing", {{"x", {5, 8, 12}}}, {pasteTrack("B", "x")}, 20, {{"B", "x", {19, 22, 26}}}},
        {"at frame 20 of a layer in a drawing from 11", {{"x", {5, 8, 12}}}, {pasteTrack("D", "x")}, 20, {{"D", "x", {9, 12, 16}}}},
        {"two channels keep their distance",
         {{"x", {3, 6}}, {"y", {7}}},
         {pasteTrack("B", "x"), pasteTrack("B", "y")},
         10,
         {{"B", "x", {9, 12}}, {"B", "y", {13}}}},
        {"one copy onto layers of different drawings",
         {{"rot", {2, 4}}},
         {pasteTrack("B", "rot"), pasteTrack("D", "rot")},
         15,
         {{"B", "rot", {14, 16}}, {"D", "rot", {4, 6}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pastes merge with what a channel already has, so frames left by the previous case would
        // show up in this one.
        for (const char* id : {"A", "B", "D"}) clip().layers[GUID(id)]->keyframes.reset();
        std::unordered_set<KeyframeTrack> tracks;
        for (const auto& [channel, frames] : c.copied) {
            keyed("A", channel, frames);
            tracks.insert(pasteTrack("A", channel));
        }
        copyKeyframes(editor(), tracks, std::nullopt);
        state().selectedChannelsOrGroups = c.selected;
        // The undo stack grows from case to case, hence the comparison with the count just before
        // the paste. Pasting onto several layers or channels still adds one step.
        const size_t before = steps();
        pasteKeyframes(editor(), c.frame);
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(history().undoStack().back().localizationKey, "action.paste_keyframes");
        for (const auto& [layer, channel, frames] : c.expected) EXPECT_EQ(framesOf(layer, channel), frames) << layer;
    }
}

TEST_F(PasteKeyframesTest, APasteIsOneStepThatUndoAndRedoRestoreAsStoredAndCanBeRepeated) {
    keyed("A", "x", {0, 4});
    keyed("B", "x", {4, 9});  // frame 4 is replaced, 9 stays
    copyKeyframes(editor(), {pasteTrack("A", "x")}, std::nullopt);
    state().selectedChannelsOrGroups = {pasteTrack("B", "x"), pasteTrack("C", "x")};
    // Taken after the keyframes are set up and before the paste, so it is exactly the state the
    // undo must return to.
    const auto before = record();
    pasteKeyframes(editor(), std::nullopt);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(framesOf("B", "x"), (Frames{0, 4, 9}));
    EXPECT_EQ(framesOf("C", "x"), (Frames{0, 4}));
    const auto* pasted = clip().layers[GUID("C")]->keyframes->get(KeyframeChannel::channel("x"));
    // C had no keyframes, so its channel must equal the source in full, values and easing
    // included, not just in its frames.
    EXPECT_EQ(*pasted, *clip().layers[GUID("A")]->keyframes->get(KeyframeChannel::channel("x")));
    const auto after = record();
    pemlark::undo(*editor().editor());
    EXPECT_EQ(record(), before);
    pemlark::redo(*editor().editor());
    EXPECT_EQ(record(), after);

    // The clipboard is not used up: a second paste at a frame moves the copies there.
    pasteKeyframes(editor(), 31);
    // Frame 31 is local frame 30 in C. The first copied frame is 0, so the copies land on 30 and
    // 34 beside the 0 and 4 from the first paste.
    EXPECT_EQ(framesOf("C", "x"), (Frames{0, 4, 30, 34}));
    EXPECT_EQ(steps(), 2u);
}

TEST_F(PasteKeyframesTest, NothingToPasteOpensNoStep) {
    keyed("A", "x", {2});
    copyKeyframes(editor(), {pasteTrack("A", "x")}, std::nullopt);
    // Two rows: the one copied channel goes to equal channels only.
    state().selectedChannelsOrGroups = {pasteTrack("B", "y"), pasteTrack("C", "y")};
    const auto before = record();
    pasteKeyframes(editor(), 5);
    // The general command reaches the same keyframe paste, so it must leave the clip and the
    // history alone as well.
    paste(editor());
    EXPECT_EQ(record(), before);
    EXPECT_EQ(steps(), 0u);
    // No edit group may stay open, or later edits would end up inside it.
    EXPECT_FALSE(history().currentEditContext());

    // A copied track without keyframes closes its group with nothing in it.
    auto empty = std::make_shared<CopiedKeyframes>();
    // This track does match, since y is selected in B and C, so the paste gets past the check that
    // stopped the one above and has to cope with having no keyframes to insert.
    empty->keyframes.push_back({pasteTrack("A", "y"), KeyframeChannelData{}, 0});
    clipboard().copiedKeyframes = empty;
    ASSERT_TRUE(canPasteKeyframes(editor()));
    pasteKeyframes(editor(), std::nullopt);
    EXPECT_EQ(record(), before);
    EXPECT_FALSE(history().currentEditContext());
}

TEST_F(PasteKeyframesTest, AnEasingIsHandedOverOnlyWhenCopied) {
    int calls = 0;
    std::optional<EasingCurve> received;
    // The easing goes to the caller through this callback. The count shows whether it ran at all,
    // which the received value alone could not show for repeated calls.
    const auto apply = [&](const EasingCurve& curve) {
        ++calls;
        received = curve;
    };
    EXPECT_FALSE(canPasteEasing(editor()));
    pasteEasing(editor(), apply);
    EXPECT_EQ(calls, 0);

    copyEasing(editor(), EasingCurve::hold());
    EXPECT_TRUE(canPasteEasing(editor()));
    // Neither the paste command nor keyframe paste takes an easing.
    EXPECT_FALSE(canPaste(editor()));
    pasteEasing(editor(), apply);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, EasingCurve::hold());
    // Pasting an easing adds no undo step itself; what happens to the curve is up to the callback.
    EXPECT_EQ(steps(), 0u);
}

TEST_F(PasteKeyframesTest, ThePasteCommandTakesLayersAndDrawingsBeforeKeyframes) {
    keyed("A", "x", {3});
    copyKeyframes(editor(), {pasteTrack("A", "x")}, std::nullopt);
    // Holding the shared pointer keeps the copied keyframes alive through clearClipboard, so each
    // case can put them back.
    const auto keyframes = clipboard().copiedKeyframes;
    state().selectedChannelsOrGroups = {pasteTrack("B", "x")};

    // Copied keyframes that match: pasted where they were copied from.
    EXPECT_TRUE(canPaste(editor()));
    paste(editor());
    EXPECT_EQ(framesOf("B", "x"), (Frames{3}));
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.paste_keyframes");
    // Removed directly on the layer, so that B.x is empty and any keyframe found there later must
    // come from one of the pastes below.
    clip().layers[GUID("B")]->keyframes.reset();

    // Animation layers, drawings or content layers on the clipboard go first.
    struct Case {
        const char* name;
        std::function<void()> copy;
    };
    const std::vector<Case> cases{
        {"animation layers", [&] { copyAnimationLayers(editor(), {GUID("film")}); }},
        {"drawings", [&] { copyDrawings(editor(), {GUID("film.11")}); }},
        {"content layers",
         [&] {
             // Frame 12 lies in the drawing that starts at 11, the one that holds D, so the
             // content layer is copied with its own drawing current.
             selectLayer(editor(), GUID("film"), true);
             editor().setCurrentFrame(12);
             copyContentLayers(editor(), {GUID("D")});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearClipboard(editor());
        c.copy();
        // Checked before the keyframes are put back; afterwards the clipboard would be filled even
        // if the copy had done nothing.
        ASSERT_FALSE(clipboard().isEmpty());
        clipboard().copiedKeyframes = keyframes;
        EXPECT_TRUE(canPaste(editor()));
        const int64_t layersBefore = clip().layers.count();
        paste(editor());
        // The keyframes would have matched the selected B.x, so its staying empty shows that the
        // other entry was chosen instead of them, not along with them.
        EXPECT_EQ(framesOf("B", "x"), Frames{});
        EXPECT_GT(clip().layers.count(), layersBefore);  // the entry itself was pasted
        // Takes the pasted layers out again before the next case copies and counts.
        pemlark::undo(*editor().editor());
    }

    // Copied effects are no reason to paste.
    clearClipboard(editor());
    auto effects = std::make_shared<CopiedEffects>();
    effects->effects.push_back({LayerType::gaussianBlurEffect, DuplicationResult(GUID("blur"))});
    clipboard().copiedEffects = effects;
    EXPECT_FALSE(canPaste(editor()));
}

}  // namespace
}  // namespace pemlark
