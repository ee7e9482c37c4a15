// Adding, splitting, extending, duplicating, reversing, looping, deleting and clearing drawings
// on a real project, each undone to the clip it started from.
#include "tests/editor/DrawingCommandsTestSupport.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/DrawingMoves.hpp"
#include "engine/editor/commands/Drawings.hpp"
#include "engine/editor/commands/EditProjectAction.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Rasterize.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/ui/timeline/TimelineCollectionLayout.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace pemlark {
namespace {

using test::Ranges;

// Drawings made by the fixture are addressed by layer name, a dot and the frame they first started
// on, so "L.4" started at frame 4 of layer L and keeps that id when a command moves it. A range
// holds its first and last frame, both included: {4, 5} is two frames long.
class DrawingCommandsTest : public test::DrawingCommandsFixture {
protected:
    // Sets every option the add command's placement depends on here, so a test or table row
    // doesn't inherit one from the row before it.
    void settings(bool split, bool magnetic, int64_t defaultDuration,
                  NewDrawingStartLocation start = NewDrawingStartLocation::currentFrame) {
        engine->preferences()->setSplitDrawingsWhenAddingNewDrawings(split);
        state().magneticTimeline = magnetic;
        // The per-clip state is read, changed and set back as a whole, which keeps its other
        // fields as they were.
        PerClipEditState perClip = editor().perClipEditState();
        perClip.defaultDrawingDuration = defaultDuration;
        perClip.newDrawingStartLocation = start;
        editor().setPerClipEditState(perClip);
    }
    // A vector layer in the drawing with opacity keyframes at the local frames.
    std::shared_ptr<VectorLayer> animatedContent(AnimationDrawing& d, const std::string& id,
                                                 std::vector<int64_t> frames) {
        // The keyframe values are their indexes, so frames {0, 10} give a linear ramp from 0 to 1
        // and the expected value at any frame between is easy to work out: 0.4 at local frame 4.
        auto layer = addSquare(clip(), d, id);
        KeyframeChannelData channel;
        for (size_t i = 0; i < frames.size(); ++i)
            channel.insertKeyframe(frames[i], EasingCurve::linear(), KeyframeSingleValue{float(i)}, int64_t(i));
        // Starting from empty keyframe data leaves "op" as the only channel until a test adds
        // more.
        layer->keyframes = KeyframeData{};
        layer->keyframes->set(KeyframeChannel::channel("op"), channel);
        return layer;
    }
    // The one top-level group.
    [[nodiscard]] std::shared_ptr<GroupLayer> loopGroup() const {
        // Only the top-level order is searched, so a group nested in another isn't found. With
        // several groups the first in the order wins, and with none the result is null, which
        // callers assert on.
        for (const GUID& id : clip().data.animationLayerOrder)
            if (auto group = std::dynamic_pointer_cast<GroupLayer>(clip().layers[id])) return group;
        return nullptr;
    }
};

TEST_F(DrawingCommandsTest, AddingAndSplittingPlaceTheNewDrawingByTheFrameArithmetic) {
    using Mode = AddDrawingAction::ContentMode;
    // One row gives the layer's drawings before the command, the options, the requested frame and
    // mode, then the drawings expected after it and the frame the new one starts on, which can
    // differ from the requested one.
    struct Case {
        const char* name;
        Ranges layout;
        bool split;
        bool magnetic;
        int64_t defaultDuration;
        NewDrawingStartLocation start;
        Mode mode;
        int64_t frame;
        Ranges expected;
        int64_t insertion;
    };
    const auto current = NewDrawingStartLocation::currentFrame;
    // In a gap, only a magnetic timeline stretches the drawing before it, and later drawings move
    // by what is missing: 4-6 runs into 6-8, so everything after moves by 1. A split leaves the
    // old drawing at least one frame, so cutting 3-8 at 3 starts the new one at 4. With splitting
    // off, the new drawing goes right after the current one and later ones move by its whole
    // length, even where a gap would hold it: 9-10 sends 12-13 to 14-15. A copy brings its own
    // length, not the default duration.
    const Case cases[] = {
        {"after a gap, magnetic", {{1, 4}}, true, true, 3, current, Mode::empty(), 10, {{1, 9}, {10, 12}}, 10},
        {"after a gap", {{1, 4}}, true, false, 3, current, Mode::empty(), 10, {{1, 4}, {10, 12}}, 10},
        {"empty layer from the first frame", {}, true, false, 2, NewDrawingStartLocation::firstFrame, Mode::empty(), 5,
         {{1, 5}}, 1},
        {"empty layer at the frame", {}, true, false, 2, current, Mode::empty(), 5, {{5, 6}}, 5},
        {"default duration 0", {}, true, false, 0, current, Mode::empty(), 5, {{5, 5}}, 5},
        {"short gap pushes by the missing frames", {{1, 2}, {6, 8}, {9, 9}}, true, false, 3, current, Mode::empty(), 4,
         {{1, 2}, {4, 6}, {7, 9}, {10, 10}}, 4},
        {"long gap moves nothing", {{1, 2}, {9, 10}}, true, false, 3, current, Mode::empty(), 4,
         {{1, 2}, {4, 6}, {9, 10}}, 4},
        {"split at the first frame", {{3, 8}}, true, true, 1, current, Mode::copy(), 3, {{3, 3}, {4, 8}}, 4},
        {"split in the middle", {{3, 8}}, true, true, 1, current, Mode::copy(), 5, {{3, 4}, {5, 8}}, 5},
        {"split at the last frame", {{3, 8}}, true, true, 1, current, Mode::copy(), 8, {{3, 7}, {8, 8}}, 8},
        {"split at the last frame before a drawing", {{3, 8}, {9, 10}}, true, true, 1, current, Mode::copy(), 8,
         {{3, 7}, {8, 8}, {9, 10}}, 8},
        {"split a single frame", {{1, 1}, {3, 3}}, true, true, 1, current, Mode::copy(), 3, {{1, 1}, {3, 3}, {4, 4}}, 4},
        {"split a single frame before a drawing", {{3, 3}, {4, 6}}, true, true, 1, current, Mode::empty(), 3,
         {{3, 3}, {4, 4}, {5, 7}}, 4},
        {"without splitting, after the drawing", {{3, 8}, {12, 13}}, false, true, 2, current, Mode::empty(), 5,
         {{3, 8}, {9, 10}, {14, 15}}, 9},
        {"without splitting, at frame 1", {{1, 2}, {3, 4}}, false, true, 1, current, Mode::placeholder(), 1,
         {{1, 2}, {3, 3}, {4, 5}}, 3},
        {"a copy after the drawing", {{5, 7}, {9, 10}}, false, true, 1, current, Mode::copy(), 6,
         {{5, 7}, {8, 10}, {12, 13}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one clip, so each gets a layer named after it, which also keeps the
        // drawing ids apart.
        const auto layer = timeline(std::string("L ") + c.name, c.layout);
        settings(c.split, c.magnetic, c.defaultDuration, c.start);
        // Taken after the options are set and before the command, so the comparison after undo
        // covers the command alone.
        const auto before = stored();
        AddDrawingAction action(layer->id(), c.frame, c.mode);
        pemlark::addDrawing(editor(), action, false);
        EXPECT_EQ(ranges(*layer), c.expected);
        // The command reports the frame it chose through the action. For a split at the first
        // frame of 3-8 that is 4, although 3 was asked for.
        EXPECT_EQ(action.insertionFrame, c.insertion);
        // The newest step is at the back of the undo stack, and its name has to be the one this
        // particular action asks for.
        EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), action.localizationKey());
        undo();
        EXPECT_EQ(ranges(*layer), c.layout);
        // Equal ranges would miss leftover layers or changed ids, so the whole stored clip is
        // compared too.
        EXPECT_TRUE(stored() == before);
    }
}

// Keyframes are stored in frames local to their drawing, so a copy that starts later needs them
// shifted, and a value of its own on its first frame.
TEST_F(DrawingCommandsTest, ASplitCopyContinuesTheKeyframesOfTheDrawingItWasCutFrom) {
    settings(true, true, 1);
    const auto layer = timeline("L", {{3, 12}});
    // The drawing starts at frame 3, so a cut at frame 7 falls on local frame 4. The keyframe at
    // 10 becomes 10 - 4 = 6 in the copy, and a new one at 0 takes the tweened value 4/10.
    animatedContent(*drawing("L.3"), "content", {0, 10});
    AddDrawingAction action(layer->id(), 7, AddDrawingAction::ContentMode::copy());
    pemlark::addDrawing(editor(), action, false);
    ASSERT_EQ(ranges(*layer), (Ranges{{3, 6}, {7, 12}}));
    const auto created = clip().getDrawing(layer->drawings[1]);
    // Asserted and not just expected, because the next line reads the first element.
    ASSERT_EQ(created->layers.size(), 1u);
    const auto copy = clip().layers[created->layers[0]];
    // Original and copy live in the same layer table of the clip, so the copy must have an id of
    // its own and point at the new drawing.
    EXPECT_NE(copy->id(), GUID("content"));
    EXPECT_EQ(copy->drawingId, created->id());
    const KeyframeChannelData* op = copy->keyframes->get(KeyframeChannel::channel("op"));
    ASSERT_TRUE(op);
    EXPECT_EQ(op->localFrames, (std::vector<int64_t>{0, 6}));
    EXPECT_FLOAT_EQ(op->floatValues()->front(), 0.4f);  // the tweened value at the cut
    // The original keeps its keyframes; undo removes the copy.
    EXPECT_EQ(clip().layers[GUID("content")]->keyframes->get(KeyframeChannel::channel("op"))->localFrames,
              (std::vector<int64_t>{0, 10}));
    undo();
    // The shared pointer still holds the copy, so its id can be read after the undo has taken the
    // layer out of the clip.
    EXPECT_FALSE(clip().layers[copy->id()]);
}

// Calls the keyframe split directly, without a drawing command around it, with the cut at local
// frame 4.
TEST_F(DrawingCommandsTest, SplittingKeyframesRebasesEveryChannelButTheOneLeftOut) {
    const auto layer = timeline("L", {{1, 20}});
    auto content = animatedContent(*drawing("L.1"), "content", {0, 10});
    KeyframeChannelData late;
    late.insertKeyframe(6, EasingCurve::linear(), KeyframeSingleValue{1.0f}, 0);
    late.insertKeyframe(8, EasingCurve::linear(), KeyframeSingleValue{2.0f}, 1);
    // Both channels get the same data, so any difference in the result comes from leaving "ti" out
    // and not from its keyframes.
    content->keyframes->set(KeyframeChannel::channel("late"), late);
    content->keyframes->set(KeyframeChannel::channel("ti"), late);
    splitKeyframes(*editor().editor(), *content, 4, KeyframeChannel::channel("ti"));
    // The cut falls between 0 and 10, so a keyframe is needed at the new frame 0 to hold the
    // tweened value.
    EXPECT_EQ(content->keyframes->get(KeyframeChannel::channel("op"))->localFrames, (std::vector<int64_t>{0, 6}));
    // Both keyframes lie after the cut and just move back by 4, from 6 and 8 to 2 and 4. Nothing
    // is added at frame 0, as there is no earlier keyframe to tween from.
    EXPECT_EQ(content->keyframes->get(KeyframeChannel::channel("late"))->localFrames, (std::vector<int64_t>{2, 4}));
    // The left-out channel keeps its old frames, so a caller that names one has to deal with its
    // timing itself.
    EXPECT_EQ(content->keyframes->get(KeyframeChannel::channel("ti"))->localFrames, (std::vector<int64_t>{6, 8}));
}

TEST_F(DrawingCommandsTest, ALockedOrHiddenLayerRefusesTheAddition) {
    const auto layer = timeline("L", {{1, 2}});
    for (const bool hidden : {false, true}) {
        // Exactly one condition holds per pass: first locked and visible, then unlocked and
        // hidden. That way each is shown to refuse on its own.
        layer->locked = !hidden;
        layer->visible = !hidden;
        // Frame 5 is free and past the last drawing, so a refusal can't come from a lack of room.
        AddDrawingAction action(layer->id(), 5, AddDrawingAction::ContentMode::empty());
        pemlark::addDrawing(editor(), action, false);
        // An insertion frame left empty is how a caller can tell that nothing was added.
        EXPECT_FALSE(action.insertionFrame);
        EXPECT_EQ(ranges(*layer), (Ranges{{1, 2}}));
        EXPECT_EQ(steps(), 0u);
    }
}

// Every command that changes a frame-by-frame layer's drawings or a group's frames, on a locked
// layer and on a hidden one: one alert naming the layer, nothing changed and no undo step; the
// alert's Unlock (or Show) is one step, after which the same command goes ahead.
TEST_F(DrawingCommandsTest, ALockedOrHiddenLayerRefusesEveryDrawingCommandUntilItsAlertFreesIt) {
    settings(true, false, 1);
    struct Case {
        const char* name;
        // False for commands that still work on a hidden layer. Those rows expect no alert and a
        // changed clip when hidden, while the locked pass refuses for every row.
        bool hiddenRefuses;
        // Makes what the command acts on, named n, and gives the layer to lock or hide.
        std::function<GUID(const std::string& n)> make;
        // Runs twice when the command is refused, before and after the layer is freed, so it has
        // to set up any selection it needs itself and must not count on the first run having
        // changed the clip.
        std::function<void(const std::string& n)> run;
    };
    // A layer of drawings over 1-2, 4-5 and 7-8 (content in the middle one), the middle one
    // selected and the play cursor on it.
    const auto drawings = [&](const std::string& n) {
        // The gaps at 3 and 6 and the content in the middle drawing give each command something to
        // change once the layer is free.
        const auto layer = timeline(n, {{1, 2}, {4, 5}, {7, 8}});
        addSquare(clip(), *drawing(n + ".4"), n + " content");
        state().selectedDrawing = GUID(n + ".4");
        // Rows share one editor, and some of them add a secondary selection. Without clearing it,
        // a later row would act on an earlier row's drawings too.
        state().secondarySelectedAnimationDrawings.clear();
        state().secondarySelectedAnimationLayers.clear();
        editor().setCurrentFrame(4);
        return layer->id();
    };
    // Builds the id set that the reverse, loop and delete commands take, from the start frames of
    // a layer's drawings.
    const auto ids = [](const std::string& n, std::initializer_list<int> starts) {
        std::unordered_set<GUID> out;
        for (const int start : starts) out.insert(GUID(n + "." + std::to_string(start)));
        return out;
    };
    const Case cases[] = {
        {"extend", true, drawings, [&](const std::string&) { extendDrawing(editor()); }},
        {"extend beside a free layer", true,
         [&](const std::string& n) {
             const GUID locked = drawings(n);
             // The free layer comes second, since making the first one clears the secondary
             // selection that is then filled in here.
             const auto other = addTimelineLayer(clip(), n + " free", {{4, 5}});
             state().secondarySelectedAnimationLayers = {other->id()};
             // Only this layer gets locked or hidden, yet the clip must stay wholly unchanged: one
             // refusing layer stops the extension of the free one as well.
             return locked;
         },
         [&](const std::string&) { extendDrawing(editor()); }},
        {"add", true, drawings, [&](const std::string&) { pemlark::addDrawing(editor()); }},
        {"split", true, drawings,
         [&](const std::string& n) {
             // Frame 5 is the second frame of the drawing over 4-5, so once the layer is free this
             // cuts it into 4 and 5.
             AddDrawingAction action(GUID(n), 5, AddDrawingAction::ContentMode::copy());
             pemlark::addDrawing(editor(), action, true);
         }},
        {"duplicate", true, drawings, [&](const std::string&) { duplicateDrawing(editor()); }},
        {"duplicate two", false, drawings,
         [&](const std::string& n) {
             // Together with the selected middle drawing this makes two. Unlike duplicating a
             // single drawing, this goes ahead on a hidden layer.
             state().secondarySelectedAnimationDrawings = {GUID(n + ".1")};
             duplicateDrawing(editor());
         }},
        {"retime", true, drawings,
         [&](const std::string& n) {
             tryRetimeDrawings(editor(), {{{GUID(n + ".4"), GUID(n)}}, 0, 1});
         }},
        {"reverse", true, drawings, [&](const std::string& n) { reverseDrawings(editor(), {ids(n, {1, 4})}); }},
        {"loop some", true, drawings, [&](const std::string& n) { loopDrawings(editor(), ids(n, {4, 7})); }},
        {"delete", true, drawings, [&](const std::string& n) { deleteDrawing(editor(), {ids(n, {4})}); }},
        // The content layers go as the layers panel deletes them, which a hidden layer allows.
        {"clear", false, drawings, [&](const std::string&) { clearSelectedDrawingsAndTimelineGroups(editor()); }},
        {"clear beside a free layer", false,
         [&](const std::string& n) {
             const GUID locked = drawings(n);
             const auto other = addTimelineLayer(clip(), n + " free", {{4, 5}});
             addSquare(clip(), *drawing(n + " free.4"), n + " free content");
             // The selection now spans a refusing layer and a free one, and the free layer's
             // content must survive the refusal as well.
             state().secondarySelectedAnimationDrawings = {GUID(n + " free.4")};
             return locked;
         },
         [&](const std::string&) { clearSelectedDrawingsAndTimelineGroups(editor()); }},
        // The layer's row's Clear: one alert for all of its drawings.
        {"clear the layer", false,
         [&](const std::string& n) {
             const GUID locked = drawings(n);
             // The middle drawing already has content, so this fills the other two. With three
             // drawings to clear, a check made once per drawing would raise three alerts where one
             // is expected.
             for (const int start : {1, 7}) addSquare(clip(), *drawing(n + "." + std::to_string(start)), n + " more " + std::to_string(start));
             return locked;
         },
         [&](const std::string&) { clearSelectedAnimationLayers(editor()); }},
        {"extend a group to the end", true,
         [&](const std::string& n) {
             drawings(n + " inside");
             auto group = std::make_shared<GroupLayer>(GUID(n));
             // The group ends at frame 3 while the drawings made above run to frame 8, which
             // leaves the extension something to change.
             group->endFrame = 3;
             clip().layers.add(group);
             clip().markLayerAsAdded(group->id());
             clip().data.animationLayerOrder.push_back(group->id());
             return group->id();
         },
         [&](const std::string& n) { extendToEnd(editor(), GUID(n)); }},
    };
    std::vector<std::shared_ptr<ui::AlertController>> alerts;
    // Alerts arrive here as notifications. Keeping the controllers lets the test count them, read
    // their titles and press their buttons.
    const auto remove = Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
        std::string(Alert::ALERTS_DISABLED_NOTIFICATION),
        [&](std::shared_ptr<ui::AlertController> alert) { alerts.push_back(std::move(alert)); });
    for (const Case& c : cases)
        for (const bool hidden : {false, true}) {
            // Both passes of a row work in the same clip, so the suffix keeps their layer and
            // drawing ids apart.
            const std::string name = std::string(c.name) + (hidden ? " hidden" : " locked");
            SCOPED_TRACE(name);
            const GUID id = c.make(name);
            BaseLayer& layer = *clip().layers[id];
            (hidden ? layer.visible : layer.locked) = !hidden;
            // Drops the steps and alerts left by earlier rows, so the counts below start from
            // zero.
            history().reset();
            alerts.clear();
            const auto before = stored();
            c.run(name);
            // No alert to answer here, so the pass ends once the command is seen to have changed
            // the clip.
            if (hidden && !c.hiddenRefuses) {
                EXPECT_TRUE(alerts.empty());
                EXPECT_FALSE(stored() == before) << "a hidden layer's drawings change";
                continue;
            }
            ASSERT_EQ(alerts.size(), 1u);
            // The title is built from the general "layer.animation" text, the same for every row,
            // the group included, and not from the name the row gave its layer.
            EXPECT_EQ(alerts[0]->title(), formatted(localized(hidden ? "alert.layer.hidden.title" : "alert.layer.locked.title"),
                                                     localized("layer.animation")));
            EXPECT_TRUE(stored() == before);
            EXPECT_EQ(steps(), 0u);
            // Unlock (or Show) is a step of its own; the command then goes ahead.
            ASSERT_EQ(alerts[0]->actions().size(), 2u);
            // The second of the two buttons is the one that frees the layer.
            alerts[0]->performAction(1);
            EXPECT_TRUE(layer.visible && !layer.locked);
            EXPECT_EQ(steps(), 1u);
            // Taken after the layer is freed, since the change of its flag alone would already
            // make the clip differ from the first snapshot.
            const auto freed = stored();
            c.run(name);
            EXPECT_FALSE(stored() == freed);
            EXPECT_EQ(steps(), 2u);
            // Still the alert from the first run: the second run raised none.
            EXPECT_EQ(alerts.size(), 1u);
        }
    remove();
}

TEST_F(DrawingCommandsTest, AddingOnTheSelectionNamesTheNewPlaceholderAndMovesTheFrame) {
    settings(true, true, 2);
    const auto layer = timeline("L", {{1, 2}});
    // Frame 6 is past the only drawing, so the magnetic timeline stretches 1-2 to 1-5 and the new
    // drawing takes the default two frames, 6-7.
    editor().setCurrentFrame(6);
    // This overload takes no action: layer and frame come from the editor's selection and play
    // cursor, and the new drawing gets a placeholder, not empty content.
    pemlark::addDrawing(editor());
    ASSERT_EQ(ranges(*layer), (Ranges{{1, 5}, {6, 7}}));
    EXPECT_EQ(editor().currentFrame(), 6);
    const auto created = clip().getDrawing(layer->drawings[1]);
    ASSERT_EQ(created->layers.size(), 1u);
    const auto placeholder = clip().layers[created->layers[0]];
    EXPECT_EQ(placeholder->type(), LayerType::placeholder);
    EXPECT_EQ(placeholder->name, localized("layer") + " 1");
    EXPECT_EQ(placeholder->drawingId, created->id());
}

TEST_F(DrawingCommandsTest, ExtendingLengthensTheDrawingUnderTheFrameOrFillsTheGapBeforeIt) {
    struct Case {
        Ranges layout;
        int64_t frame;
        Ranges expected;
    };
    // On a drawing, it grows by one frame and all later ones move by one, even across a gap: 10-12
    // becomes 11-13. In a gap, the drawing before it is stretched up to the frame and nothing
    // later moves. With no drawing before the frame, a new one is made from frame 1 up to it.
    const Case cases[] = {
        {{{3, 5}, {6, 7}, {10, 12}}, 4, {{3, 6}, {7, 8}, {11, 13}}},
        {{{3, 5}}, 8, {{3, 8}}},
        {{{3, 5}, {10, 12}}, 8, {{3, 8}, {10, 12}}},
        {{}, 8, {{1, 8}}},
        {{{10, 12}}, 8, {{1, 8}, {10, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "frame " << c.frame << " over " << c.layout.size() << " drawings");
        const auto layer = timeline("L" + std::to_string(c.frame) + "." + std::to_string(c.layout.size()), c.layout);
        // The command takes no frame, so the play cursor decides which drawing or gap it works on.
        editor().setCurrentFrame(c.frame);
        extendDrawing(editor());
        EXPECT_EQ(ranges(*layer), c.expected);
        EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.extend_drawing");
        undo();
        EXPECT_EQ(ranges(*layer), c.layout);
    }
}

TEST_F(DrawingCommandsTest, DuplicatingSeveralDrawingsPutsCopiesAfterTheLastOne) {
    const auto layer = timeline("L", {{1, 2}, {4, 5}, {7, 8}});
    addSquare(clip(), *drawing("L.1"), "content");
    state().selectedDrawing = GUID("L.1");
    state().secondarySelectedAnimationDrawings = {GUID("L.4")};
    // What the user copied before stays on the clipboard.
    copyDrawings(editor(), {GUID("L.7")});
    const auto copied = editor().editContext()->clipboard.copiedDrawings;
    ASSERT_TRUE(copied);
    duplicateDrawing(editor());
    EXPECT_EQ(editor().editContext()->clipboard.copiedDrawings, copied);
    // The copies are pasted after the last one; the drawing they run into moves back just past them.
    EXPECT_EQ(ranges(*layer), (Ranges{{1, 2}, {4, 5}, {6, 7}, {9, 10}, {11, 12}}));
    // The play cursor goes to the first frame of the first copy.
    EXPECT_EQ(editor().currentFrame(), 6);
    const auto copy = clip().getDrawing(layer->drawings[2]);
    ASSERT_EQ(copy->layers.size(), 1u);
    // The content is copied as a new layer, so painting on the duplicate can't change the
    // original.
    EXPECT_NE(copy->layers[0], GUID("content"));
    // Pasting the copies and moving the later drawing are undone together, and the earlier copy to
    // the clipboard left no step.
    EXPECT_EQ(steps(), 1u);
    undo();
    EXPECT_EQ(ranges(*layer), (Ranges{{1, 2}, {4, 5}, {7, 8}}));
}

TEST_F(DrawingCommandsTest, ReversingMirrorsTheDrawingsAndUndoAndRedoRestoreTheStoredClip) {
    const auto layer = timeline("L", {{1, 2}, {3, 5}, {8, 8}, {10, 11}});
    const auto before = stored();
    reverseDrawings(editor(), {{GUID("L.1"), GUID("L.3"), GUID("L.8")}});
    // The mirror works inside the span of the reversed drawings, 1 to 8, so a frame f goes to 9 -
    // f: 1-2 becomes 7-8, 3-5 becomes 4-6 and 8 becomes 1. The drawing at 10-11 is outside and
    // stays.
    EXPECT_EQ(ranges(*layer), (Ranges{{1, 1}, {4, 6}, {7, 8}, {10, 11}}));
    // The layer's list has to be put back in frame order as well, so the drawing now on frame 1
    // comes first.
    EXPECT_EQ(layer->drawings.front(), GUID("L.8"));
    const auto after = stored();
    undo();
    EXPECT_TRUE(stored() == before);
    redo();
    EXPECT_TRUE(stored() == after);

    // One drawing stays; drawings of two layers change nothing.
    const auto other = timeline("M", {{1, 3}});
    const size_t count = steps();
    reverseDrawings(editor(), {{GUID("L.10"), GUID("M.1")}});
    // Drawings of two layers have no common order to mirror, and the refusal must not leave an
    // empty undo step.
    EXPECT_EQ(steps(), count);
    reverseDrawings(editor(), {{GUID("M.1")}});
    EXPECT_EQ(ranges(*other), (Ranges{{1, 3}}));
}

TEST_F(DrawingCommandsTest, ReversingAroundADrawingLeftOutRefusesWhereTheMirrorWouldOverlapIt) {
    struct Case {
        const char* name;
        Ranges layout;
        std::vector<int64_t> reversed;  // the starts of the reversed drawings
        bool refused;
        Ranges expected;
    };
    // The span's first and last frame add up to the mirror's constant. In the second row that is 1
    // + 8 = 9, so 5-8 lands on 1-4, over frame 3. In the last row it is 1 + 7 = 8, so 1 goes to 7
    // and 6-7 goes to 1-2, which leaves 3-4 free.
    const Case cases[] = {
        // 1...4 mirrored inside 1...9 lands on 6...9, over the drawing left out at 6.
        {"first lands on it", {{1, 4}, {6, 6}, {9, 9}}, {1, 9}, true, {{1, 4}, {6, 6}, {9, 9}}},
        {"last lands on it", {{1, 1}, {3, 3}, {5, 8}}, {1, 5}, true, {{1, 1}, {3, 3}, {5, 8}}},
        // The drawing left out sits where the mirror leaves room: the reverse goes ahead.
        {"swapped around it", {{1, 2}, {5, 5}, {8, 9}}, {1, 8}, false, {{1, 2}, {5, 5}, {8, 9}}},
        {"mirrored beside it", {{1, 1}, {3, 4}, {6, 7}}, {1, 6}, false, {{1, 2}, {3, 4}, {7, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("R ") + c.name;
        const auto layer = timeline(name, c.layout);
        ReverseDrawingsAction action;
        for (const int64_t start : c.reversed) action.drawings.insert(GUID(name + "." + std::to_string(start)));
        const auto before = stored();
        const size_t count = steps();
        reverseDrawings(editor(), action);
        EXPECT_EQ(ranges(*layer), c.expected);
        // A refusal adds no step, while a reverse that goes ahead adds exactly one, even where the
        // ranges look the same afterwards.
        EXPECT_EQ(steps(), count + (c.refused ? 0 : 1));
        if (c.refused) {
            EXPECT_TRUE(stored() == before);
        } else {
            // In the swapped row 1-2 and 8-9 trade places and the ranges come out unchanged, so
            // only the id at the front shows that the reverse took place.
            EXPECT_EQ(layer->drawings.front(), GUID(name + "." + std::to_string(c.reversed.back())));
        }
    }
}

TEST_F(DrawingCommandsTest, LoopingMovesTheDrawingsIntoAGroupThatPlaysThemTwice) {
    const auto layer = timeline("L", {{1, 3}, {5, 7}, {8, 12}});
    const auto before = stored();
    loopDrawings(editor(), {GUID("L.5"), GUID("L.8")});
    const auto group = loopGroup();
    ASSERT_TRUE(group);
    // Right above the layer the drawings came from.
    const auto& order = clip().data.animationLayerOrder;
    const auto at = std::find(order.begin(), order.end(), layer->id());
    // Checked before the next line reads through the iterator, which must not happen at the end of
    // the list.
    ASSERT_NE(at + 1, order.end());
    EXPECT_EQ(*(at + 1), group->id());
    EXPECT_EQ(group->loopMode, LoopMode::normal);
    EXPECT_EQ(group->startFrame, 5);
    // The looped drawings cover 5 to 12, which is 8 frames. Playing them twice takes 16, so the
    // group runs from 5 to 20.
    EXPECT_EQ(group->endFrame, 20);
    // Some drawings of the layer: they move into a copy of it inside the group, at their frames.
    ASSERT_EQ(group->children.size(), 1u);
    const auto copy = std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[group->children[0]]);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->id(), layer->id());
    EXPECT_EQ(ranges(*copy), (Ranges{{5, 7}, {8, 12}}));
    EXPECT_EQ(ranges(*layer), (Ranges{{1, 3}}));
    // The drawing keeps its id and only changes owner, so whatever refers to it by id still finds
    // it.
    EXPECT_EQ(drawing("L.5")->layerId, copy->id());
    const auto after = stored();
    undo();
    EXPECT_TRUE(stored() == before);
    redo();
    EXPECT_TRUE(stored() == after);
}

// Two drawings looped into a group, the group moved to 3-6, a layer added into it with a drawing
// at frame 9, then Extend to End: the group runs to frame 9 and so does the clip, however the
// editor's render data update and the queries of the timeline follow each other.
TEST_F(DrawingCommandsTest, ALoopGroupExtendedToTheEndRunsToItsLastDrawing) {
    settings(true, false, 1);
    timeline("L", {{1, 1}, {2, 2}});
    loopDrawings(editor(), {GUID("L.1"), GUID("L.2")});
    const auto group = loopGroup();
    ASSERT_TRUE(group);
    // Looping frames 1-2 gives a group over 1-4. Moving its start to 3 keeps the four frames,
    // hence 3-6.
    retimeGroupLayer(editor(), group->id(), 3, true);
    ASSERT_EQ(std::pair(group->startFrame, group->endFrame), std::pair(std::optional<int64_t>(3), std::optional<int64_t>(6)));
    AddLayerAction into;
    into.layerType = LayerType::standard;
    into.groupId = group->id();
    // The number of children is the index just past the last one, so the new layer goes at the end
    // of the group.
    into.insertionIndex = int64_t(group->children.size());
    into.selectNewLayer = true;
    const std::optional<GUID> added = pemlark::addLayer(editor(), into);
    ASSERT_TRUE(added);
    // Frame 9 lies beyond the group's end at 6, so this drawing only counts towards the visible
    // length once the group is extended.
    AddDrawingAction at9(*added, 9, AddDrawingAction::ContentMode::empty());
    pemlark::addDrawing(editor(), at9, false);
    ASSERT_EQ(ranges(*layerAs<StandardAnimationLayer>(clip().layers[*added])), (Ranges{{9, 9}}));
    ResourceManager* resources = engine->resourceManager().get();
    const auto shown = [&](const BaseLayer& layer) {
        // The timeline counts columns from 0 and frames start at 1, so a group over frames 3-6
        // shows as columns 2 to 5.
        return TimelineCollectionLayout::frameRange(0, layer, clip(), clip().getLastFrames(resources).lastGloballyVisibleFrame);
    };
    std::shared_ptr<BaseLayer> background;
    // The background fills the whole clip, so its columns show whether the timeline has picked up
    // the new length.
    for (const GUID& id : clip().data.animationLayerOrder)
        if (const auto layer = clip().layers[id]; layer->type() == LayerType::background) background = layer;
    ASSERT_TRUE(background) << "a new project's scene has a background";
    // What the timeline and Jump to End read after the editor has drawn the frame.
    const auto expectLength = [&](const char* when, int64_t last, std::pair<int64_t, int64_t> groupColumns) {
        SCOPED_TRACE(when);
        // Lets the editor run for about a frame first, so a length that its render update left out
        // of date would show up in the checks below.
        wait(1.0 / 30);
        EXPECT_EQ(lastFrame(editor()), last);
        // The first number follows the end of the group. The second stays 9 either way, because
        // the drawing is there whether or not the group still shows it.
        EXPECT_EQ(clip().getLastFrames(resources), (AnimationClip::LastLayerContentFrames{last, 9}));
        EXPECT_EQ(shown(*group), groupColumns);
        EXPECT_EQ(shown(*background), (std::pair<int64_t, int64_t>(0, last - 1)));
    };
    expectLength("before", 6, {2, 5});
    // Tried with the play cursor inside the group's old range and again beyond it, since the
    // result must not depend on where the cursor is.
    for (const int64_t frame : {4, 9}) {
        SCOPED_TRACE(frame);
        editor().setCurrentFrame(frame);
        extendToEnd(editor(), group->id());
        // Extending removes the fixed end, and the group then runs as far as its content, here to
        // frame 9.
        EXPECT_FALSE(group->endFrame);
        expectLength("extended", 9, {2, 8});
        undo();
        expectLength("undone", 6, {2, 5});
        redo();
        expectLength("redone", 9, {2, 8});
        // Going through the brush makes the last call a real change of tool, even if the transform
        // tool was already selected.
        editor().editor()->setSelectedTool(ToolType::transform);
        editor().editor()->setSelectedTool(ToolType::brush);
        editor().editor()->setSelectedTool(ToolType::transform);
        expectLength("the transform tool picked again", 9, {2, 8});
        // Takes back the redone extension, so the next pass starts from the group over 3-6 again.
        undo();
    }
}

TEST_F(DrawingCommandsTest, LoopingEveryDrawingOfALayerMovesTheLayerItself) {
    const auto layer = timeline("L", {{2, 3}, {4, 4}});
    loopDrawings(editor(), {GUID("L.2"), GUID("L.4")});
    const auto group = loopGroup();
    ASSERT_TRUE(group);
    // With no drawing left behind there is no need for a copy: the layer itself leaves the top
    // level, and the group's child list and the layer's parent id must agree on its new place.
    EXPECT_EQ(std::count(clip().data.animationLayerOrder.begin(), clip().data.animationLayerOrder.end(), layer->id()), 0);
    EXPECT_EQ(group->children, std::vector<GUID>{layer->id()});
    EXPECT_EQ(layer->parentGroupId, group->id());
    // Frames 2 to 4 are three frames, so twice that from frame 2 ends at 7.
    EXPECT_EQ(group->endFrame, 7);
    EXPECT_EQ(state().selectedAnimationLayer, group->id());
}

TEST_F(DrawingCommandsTest, DeletingClosesTheGapOnAMagneticTimelineAndRemovesTheContent) {
    for (const bool magnetic : {true, false}) {
        SCOPED_TRACE(magnetic ? "magnetic" : "not magnetic");
        // Both passes use the same clip, so the layer names differ to keep "L.4" and "M.4" apart.
        const auto layer = timeline(magnetic ? "L" : "M", {{1, 3}, {4, 6}, {7, 9}});
        const std::string middle = layer->name + ".4";
        addSquare(clip(), *drawing(middle), middle + " content");
        state().magneticTimeline = magnetic;
        const auto before = stored();
        deleteDrawing(editor(), {{GUID(middle)}});
        // The deleted drawing was three frames long, so on a magnetic timeline 7-9 moves back by
        // three to 4-6. Otherwise the gap stays and 7-9 keeps its place.
        EXPECT_EQ(ranges(*layer), magnetic ? (Ranges{{1, 3}, {4, 6}}) : (Ranges{{1, 3}, {7, 9}}));
        EXPECT_FALSE(drawing(middle));
        // The content layer has to leave the clip's layer table too, or it would remain there
        // without a drawing that owns it.
        EXPECT_FALSE(clip().layers[GUID(middle + " content")]);
        undo();
        EXPECT_TRUE(stored() == before);
    }
    // One unknown drawing cancels everything.
    const size_t count = steps();
    // "L.1" still exists, as the loop above only deleted the middle drawing and undid that. So it
    // is the unknown id that stops the command.
    deleteDrawing(editor(), {{GUID("L.1"), GUID("unknown")}});
    EXPECT_EQ(steps(), count);
    EXPECT_TRUE(drawing("L.1"));
}

TEST_F(DrawingCommandsTest, ClearingEmptiesTheDrawingsUnderASelectedGroupAndKeepsThem) {
    const auto layer = addTimelineLayer(clip(), "L", {{1, 2}, {3, 4}});
    addSquare(clip(), *drawing("L.1"), "a");
    addSquare(clip(), *drawing("L.3"), "b");
    auto group = std::make_shared<GroupLayer>(GUID("G"));
    // Damaged data: the group also lists itself.
    group->children = {layer->id(), GUID("G")};
    layer->parentGroupId = group->id();
    clip().layers.add(group);
    // The layer is taken off the top level, so its drawings can only be reached through the
    // selected group.
    clip().data.animationLayerOrder = {group->id()};
    state().selectedAnimationLayer = group->id();
    clearSelectedDrawingsAndTimelineGroups(editor());
    EXPECT_FALSE(clip().layers[GUID("a")]);
    EXPECT_FALSE(clip().layers[GUID("b")]);
    EXPECT_TRUE(drawing("L.1")->layers.empty());
    // Clearing removes the content but not the timing: both drawings keep their frames, and the
    // group stays as well.
    EXPECT_EQ(ranges(*layer), (Ranges{{1, 2}, {3, 4}}));
    EXPECT_TRUE(clip().layers[GUID("G")]);
    undo();
    EXPECT_TRUE(clip().layers[GUID("a")]);
    // Undo must restore both sides of the link, the layer in the clip's table and its id in the
    // drawing's list.
    EXPECT_EQ(drawing("L.3")->layers, std::vector<GUID>{GUID("b")});
}

TEST_F(DrawingCommandsTest, TwoProjectEditsOfOnePropertyStayTwoRecordsAndUndoTogether) {
    const auto original = project->thumbClip();
    const AnimationClipHandle a{GUID("clip a")}, b{GUID("clip b")};
    // Everything between begin and end becomes one undo step, which holds one record per edit.
    history().beginEdits();
    editProjectBody(editor(), projectThumbClipProperty(), std::optional<AnimationClipHandle>(a));
    editProjectBody(editor(), projectThumbClipProperty(), std::optional<AnimationClipHandle>(b));
    history().endEdits();
    ASSERT_EQ(steps(), 1u);
    // The second edit is not merged into the first, although both change the same property.
    EXPECT_EQ(history().undoStack().back().actions.size(), 2u);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.edit_project");
    EXPECT_EQ(project->thumbClip(), b);
    undo();
    // This holds only if the records are undone last first: b back to a, then a back to the
    // original. In the other order the clip would end up as a.
    EXPECT_EQ(project->thumbClip(), original);
    redo();
    EXPECT_EQ(project->thumbClip(), b);
}

}  // namespace
}  // namespace pemlark
