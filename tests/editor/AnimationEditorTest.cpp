// The animation editor of an open project: which clip it opens, the current frame, the selection
// it keeps in the edit state, and the order in which a refresh reaches the editor, the tool, the
// timeline and the screen.
#include "tests/editor/AnimationEditorTestSupport.hpp"

#include "engine/editor/AnimationEditor+Private.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/AnimationPlaybackController.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "platform/ui/input/GestureRecognizer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using test::AnimationEditorFixture;

// Each test builds content in the open project's clip, sets the edit state by hand, opens an
// AnimationEditor on it and reads back what the editor left in that state. The fixture creates the
// project and the screen but opens no editor, so what is set before open() is the editor's
// starting point and what is set after it plays the part of a user's change. The edit state
// belongs to the project and outlives each editor, which is how a second open() sees what the
// first one stored. Two recording classes, a tool and a timeline, write into one shared log to
// show the order of a refresh.
class AnimationEditorTest : public AnimationEditorFixture {};

// A tool that writes down, at each refresh, how far the timeline and the screen have got.
class RefreshOrderTool final : public Tool {
public:
    // The refresh test selects its tool by this type, so the value has to match the one passed to
    // setSelectedTool there.
    [[nodiscard]] ToolType type() const override { return ToolType::text; }
    void refresh(RefreshFlags flags) override {
        (void)flags;
        log->push_back("tool");
    }
    // Null until the test points it at its own vector, which must happen before the first refresh,
    // as refresh() writes through it unchecked.
    std::vector<std::string>* log = nullptr;
};

// The timeline's counterpart of the tool above. Both append to the same vector, so the position of
// an entry tells which of the two was reached first.
class RefreshOrderTimeline final : public TimelineScreen {
public:
    void refresh(RefreshFlags flags) override {
        (void)flags;
        log->push_back("timeline");
    }
    std::vector<std::string>* log = nullptr;
};

TEST_F(AnimationEditorTest, OpensTheGivenClipElseTheSelectedOneElseTheFirstScene) {
    // A copy of the handle and not a reference, since addScene on the next line adds to the list
    // it comes from.
    const AnimationClipHandle first = project->scenes().front();
    const auto second = project->addScene("Second", SmartSetupWorkflow::traditional, true, clips());
    struct Case {
        const char* name;
        std::optional<GUID> selectedClip;
        std::optional<AnimationClipHandle> option;
        GUID expected;
    };
    // The first row sets both sources to different clips, so that only the precedence of the
    // option can give the second one. The last row has to clear the selected clip, because the
    // rows before it left one in the edit state.
    const Case cases[] = {
        {"the option wins over the selected clip", first.id, AnimationClipHandle{second->id()}, second->id()},
        {"the selected clip", second->id(), std::nullopt, second->id()},
        {"without a selected clip, the first scene", std::nullopt, std::nullopt, first.id},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state().selectedClip = c.selectedClip;
        open(c.option);
        EXPECT_EQ(clip().id(), c.expected);
        EXPECT_EQ(state().selectedClip, c.expected);
        EXPECT_EQ(project->scenes().size(), 2u);
    }
}

// Mend: the scene made for a lost clip becomes the selected clip, so that reopening finds it
// instead of adding one more scene each time.
TEST_F(AnimationEditorTest, ALostSelectedClipIsReplacedByOneNewSceneOnce) {
    // An id that no scene has. open() without a handle leaves this id as the only clue to which
    // clip is meant.
    state().selectedClip = GUID("lost clip");
    open();
    // The project's own scene and the new one, which is added at the end. Asserted, as back() on
    // the next line is taken to be the new scene.
    ASSERT_EQ(project->scenes().size(), 2u);
    const GUID made = project->scenes().back().id;
    EXPECT_EQ(clip().id(), made);
    EXPECT_EQ(state().selectedClip, made);
    // One empty animation layer above the background, and it is selected.
    ASSERT_EQ(clip().data.animationLayerOrder.size(), 2u);
    // The order runs from bottom to top, so its last entry is the layer above the background.
    EXPECT_EQ(state().selectedAnimationLayer, clip().data.animationLayerOrder.back());

    // Two more openings without touching the selection: if each lost its clip again, the count
    // would grow from 2 to 4.
    open();
    open();
    EXPECT_EQ(project->scenes().size(), 2u);
    EXPECT_EQ(clip().id(), made);
}

// A scene whose file is gone, or its whole clips folder: the editor opens it as a placeholder that
// tells it, no scene stands in, and unedited it writes no file.
TEST_F(AnimationEditorTest, ASceneWhoseFileIsGoneOpensAsAPlaceholderThatTellsIt) {
    // Kept as a copy, since reopen() lets go of the project this handle belongs to.
    const GUID scene = project->scenes().front().id;
    // reopen() saves through the editor shown, so one has to be open before the loop starts. In
    // the second round it is the editor opened at the end of the first.
    open();
    for (const bool wholeFolder : {false, true}) {
        SCOPED_TRACE(wholeFolder ? "no clips folder" : "no file");
        // Saving first puts the clip's file on disk, and the fresh Engine then has to load the
        // clip from there; an Engine that had already loaded it could hide the loss.
        reopen();
        const std::filesystem::path file = ProjectPaths::pathForAnimation(scene, project->id());
        // In the second round the file is already gone: the first round removed it and the
        // placeholder wrote none. Only its folder is left to remove.
        ASSERT_TRUE(std::filesystem::exists(file) || wholeFolder);
        if (wholeFolder) std::filesystem::remove_all(file.parent_path());
        else std::filesystem::remove(file);
        open();
        EXPECT_EQ(clip().id(), scene);
        EXPECT_EQ(clip().name(), "Clip failed to load");
        EXPECT_EQ(clip().damageFoundOnLoad, std::vector<std::string>{"clip database: the file is missing"});
        EXPECT_EQ(project->scenes().size(), 1u);
        // The save has to succeed even though the clip could not be loaded, and the next check
        // shows that it did so without putting a placeholder where the clip was.
        ASSERT_TRUE(editor().saveUnsavedChanges());
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

TEST_F(AnimationEditorTest, AMissingSelectedAnimationLayerBecomesTheTopLayer) {
    state().selectedAnimationLayer = GUID("gone");
    open();
    EXPECT_EQ(state().selectedAnimationLayer, clip().data.animationLayerOrder.back());
}

TEST_F(AnimationEditorTest, SetsTheFrameToAtLeastOne) {
    AnimationEditor& e = open();
    struct Case {
        int64_t set;
        int64_t stored;
    };
    // Frames count from 1, so 0 and below are raised to 1 while 7 stays 7. INT64_MIN is there for
    // arithmetic done ahead of the limit, where subtracting even 1 would overflow. The closing 3
    // shows that a normal frame is taken again after the limit applied.
    for (const Case c : {Case{7, 7}, Case{0, 1}, Case{-5, 1}, Case{INT64_MIN, 1}, Case{3, 3}}) {
        SCOPED_TRACE(c.set);
        e.setCurrentFrame(c.set);
        EXPECT_EQ(e.currentFrame(), c.stored);
        EXPECT_EQ(e.renderDataSet().frame(), c.stored);
    }
}

TEST_F(AnimationEditorTest, SettingTheSameFrameReselectsTheLayerAndRefreshesNothingElse) {
    AnimationEditor& e = open();
    e.setCurrentFrame(4);
    // Clears the changeFrame flag raised by moving to frame 4. Left pending, it would look as if
    // the repeated call below had raised it.
    e.editor()->refresh();
    state().secondarySelectedAnimationLayers = {GUID("other")};
    state().secondarySelectedDrawingLayers = {GUID("other")};

    e.setCurrentFrame(4);
    EXPECT_TRUE(state().secondarySelectedAnimationLayers.empty());
    EXPECT_TRUE(state().secondarySelectedDrawingLayers.empty());
    EXPECT_FALSE(e.editor()->needsRefreshFlags().contains(RefreshFlags::changeFrame));

    // The counterpart: a frame that differs does raise the flag, and the render data hold frame 5
    // at once, before any refresh.
    e.setCurrentFrame(5);
    EXPECT_TRUE(e.editor()->needsRefreshFlags().contains(RefreshFlags::changeFrame));
    EXPECT_EQ(e.renderDataSet().frame(), 5);
}

TEST_F(AnimationEditorTest, TheDrawingLayerSelectedInADrawingComesBackWithTheDrawing) {
    AnimationClip& c = *clips().get(project->scenes().front(), project->id());
    const auto layer = addTimelineLayer(c, "L");
    const auto d1 = addDrawing(c, *layer, "d1", 1, 3);
    const auto d2 = addDrawing(c, *layer, "d2", 4, 6);
    const auto empty = addDrawing(c, *layer, "empty", 7, 8);
    // Each layer goes on top of the one before, so b is the top layer of d1 and a the lower one.
    // No square is given, so the layers are without shapes; the test needs only their ids.
    const auto a = addSquare(c, *d1, "a");
    const auto b = addSquare(c, *d1, "b");
    const auto top2 = addSquare(c, *d2, "top2");
    state().selectedAnimationLayer = layer->id();
    AnimationEditor& e = open();

    struct Step {
        const char* name;
        int64_t frame;
        std::optional<GUID> select;  // a drawing layer picked at that frame
        std::optional<GUID> drawing;
        std::optional<GUID> drawingLayer;
    };
    // The steps build on each other and can't be reordered. Frames 1 and 3 both lie in d1, yet
    // frame 1 gives b, the top layer, and frame 3 gives a, because a was picked at frame 2 in
    // between. Frame 20 lies past the last drawing, which ends at 8.
    const Step steps[] = {
        {"a drawing never visited selects its top layer", 1, std::nullopt, d1->id(), b->id()},
        {"the user picks the lower layer", 2, a->id(), d1->id(), a->id()},
        {"the next drawing selects its top layer", 4, std::nullopt, d2->id(), top2->id()},
        {"an empty drawing selects no layer", 7, std::nullopt, empty->id(), std::nullopt},
        {"past the drawings nothing is selected", 20, std::nullopt, std::nullopt, std::nullopt},
        {"back in the first drawing the picked layer returns", 3, std::nullopt, d1->id(), a->id()},
        {"and in the second its top layer", 5, std::nullopt, d2->id(), top2->id()},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        e.setCurrentFrame(s.frame);
        if (s.select) {
            selectDrawingLayer(e, *s.select);
            // A refresh is what remembers a changed drawing layer for its drawing, so it has to
            // run before the next step leaves the drawing.
            e.editor()->refresh();
        }
        EXPECT_EQ(state().selectedAnimationLayer, layer->id());
        EXPECT_EQ(state().selectedDrawing, s.drawing);
        EXPECT_EQ(state().selectedDrawingLayer, s.drawingLayer);
        // The inner editor keeps a selected layer of its own, which has to agree with the edit
        // state at each step.
        EXPECT_EQ(e.editor()->selectedLayer(), s.drawingLayer);
    }
}

TEST_F(AnimationEditorTest, TheMemoryOfDrawingLayersDropsItsOldestEntryOverItsBound) {
    AnimationClip& c = *clips().get(project->scenes().front(), project->id());
    const auto layer = addTimelineLayer(c, "L");
    // The memory may hold one entry more than the constant, so two more drawings than the constant
    // are the fewest that force a drop, and they force exactly one.
    const int64_t count = MAX_PREVIOUSLY_SELECTED_DRAWING_LAYER_ENTRIES + 2;
    std::vector<GUID> drawings;
    for (int64_t f = 1; f <= count; ++f) {
        // Each drawing lasts a single frame, so frame f shows drawings[f - 1] and each step of the
        // loop below visits a new drawing.
        const auto d = addDrawing(c, *layer, "d" + std::to_string(f), f, f);
        addSquare(c, *d, "c" + std::to_string(f));
        drawings.push_back(d->id());
    }
    state().selectedAnimationLayer = layer->id();
    AnimationEditor& e = open();
    for (int64_t f = 1; f <= count; ++f) {
        e.setCurrentFrame(f);
        ASSERT_TRUE(rememberSelectedDrawingLayer(e));
    }
    const auto& memory = selectedDrawingLayersPerDrawing(e);
    EXPECT_EQ(int64_t(memory.size()), MAX_PREVIOUSLY_SELECTED_DRAWING_LAYER_ENTRIES + 1);
    EXPECT_FALSE(memory.contains(drawings[0]));
    EXPECT_TRUE(memory.contains(drawings[1]));
    EXPECT_TRUE(memory.contains(drawings.back()));
    // Remembering a drawing again updates its entry and drops nothing.
    e.setCurrentFrame(2);
    EXPECT_TRUE(rememberSelectedDrawingLayer(e));
    EXPECT_EQ(int64_t(memory.size()), MAX_PREVIOUSLY_SELECTED_DRAWING_LAYER_ENTRIES + 1);
    // Frame 2 shows drawings[1], the oldest entry left. Were it counted as a new entry, the full
    // memory would have to drop one, and drawings[2] is next in line after it.
    EXPECT_TRUE(memory.contains(drawings[2]));
}

TEST_F(AnimationEditorTest, ATimelineLayerOtherThanFrameByFrameIsEditedDirectly) {
    AnimationClip& c = *clips().get(project->scenes().front(), project->id());
    auto vector = std::make_shared<VectorLayer>(GUID("vector timeline layer"));
    c.layers.add(vector);
    // The layer stands in the timeline itself and not inside a drawing, so it is animation layer
    // and drawing layer in one.
    c.data.animationLayerOrder.push_back(vector->id());
    const auto standard = addTimelineLayer(c, "frame by frame");
    AnimationEditor& e = open();

    selectLayer(e, vector->id(), true);
    EXPECT_EQ(state().selectedDrawing, std::nullopt);
    EXPECT_EQ(state().selectedDrawingLayer, vector->id());
    EXPECT_EQ(e.editor()->selectedLayer(), vector->id());
    // With no drawing to count from, the local frame counts from the clip's start: frame 1 gives
    // 0.
    EXPECT_EQ(e.currentLocalFrame(), e.currentFrame() - 1);

    // This layer has no drawings, so nothing can take the place of the vector layer selected
    // before; that selection has to be cleared, not carried over.
    selectLayer(e, standard->id(), true);
    EXPECT_EQ(state().selectedDrawingLayer, std::nullopt);
    EXPECT_EQ(e.editor()->selectedLayer(), std::nullopt);
}

TEST_F(AnimationEditorTest, TheLocalFrameCountsFromTheSelectedDrawing) {
    AnimationClip& c = *clips().get(project->scenes().front(), project->id());
    const auto layer = addTimelineLayer(c, "L");
    const auto d = addDrawing(c, *layer, "d", 3, 9);
    const auto content = addSquare(c, *d, "content");
    state().selectedAnimationLayer = layer->id();
    AnimationEditor& e = open();

    e.setCurrentFrame(5);
    // The drawing starts at frame 3, so frame 5 is 5 - 3 = 2 frames into it, and its first frame
    // would be 0.
    EXPECT_EQ(e.currentLocalFrame(), 2);
    // A drawing layer other than the animation layer without a drawing: none.
    e.setCurrentFrame(20);
    // Moving past the drawing's end at 9 clears the drawing layer along with the drawing, so this
    // state has to be set by hand.
    state().selectedDrawingLayer = content->id();
    EXPECT_EQ(e.currentLocalFrame(), std::nullopt);
    state().selectedDrawingLayer.reset();
    state().selectedAnimationLayer.reset();
    // With neither layer selected the count is from the clip's start again: 20 - 1 = 19.
    EXPECT_EQ(e.currentLocalFrame(), 19);
}

TEST_F(AnimationEditorTest, AnEffectOfAnotherLayerIsDeselected) {
    AnimationClip& c = *clips().get(project->scenes().front(), project->id());
    const auto layer = addTimelineLayer(c, "L");
    const auto d = addDrawing(c, *layer, "d", 1, 5);
    const auto content = addSquare(c, *d, "content");
    const auto other = addTimelineLayer(c, "other");
    const auto effectOf = [&c](const char* id, std::optional<GUID> target) {
        auto effect = std::make_shared<SpinEffect>(GUID(id));
        effect->effectTargetId = std::move(target);
        c.layers.add(effect);
        return effect->id();
    };
    struct Case {
        const char* name;
        GUID effect;
        bool kept;
    };
    // An effect is dropped only when the clip has it, it names a target, and that target is
    // neither the selected drawing layer nor the selected animation layer. An untargeted or
    // unknown effect gives no ground for dropping it and stays.
    const Case cases[] = {
        {"of the drawing layer", effectOf("on content", content->id()), true},
        {"of the animation layer", effectOf("on layer", layer->id()), true},
        {"of another layer", effectOf("on other", other->id()), false},
        {"without a target", effectOf("untargeted", std::nullopt), true},
        {"not in the clip", GUID("missing effect"), true},
    };
    state().selectedAnimationLayer = layer->id();
    AnimationEditor& e = open();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Set anew in each round, since a round that drops the effect leaves none for the next.
        state().selectedEffect = k.effect;
        updateEditorSelectedLayer(e);
        EXPECT_EQ(state().selectedEffect.has_value(), k.kept);
    }
}

TEST_F(AnimationEditorTest, SelectingADrawingLayerSelectsItsTimelineLayer) {
    AnimationClip& c = *clips().get(project->scenes().front(), project->id());
    const auto first = addTimelineLayer(c, "first");
    const auto second = addTimelineLayer(c, "second");
    const auto d = addDrawing(c, *first, "d", 1, 5);
    const auto content = addSquare(c, *d, "content");
    auto effect = std::make_shared<SpinEffect>(GUID("effect"));
    c.layers.add(effect);
    state().selectedAnimationLayer = second->id();
    AnimationEditor& e = open();
    // A made-up id that shows whether a selection went through: an accepted one empties this set,
    // a refused one leaves it as it is.
    state().secondarySelectedDrawingLayers = {GUID("x")};

    selectDrawingLayer(e, effect->id());  // effects are not drawing layers
    EXPECT_EQ(state().selectedAnimationLayer, second->id());
    EXPECT_FALSE(state().secondarySelectedDrawingLayers.empty());

    // The content lies in a drawing of the first layer while the second is selected, so the
    // timeline selection has to move across.
    selectDrawingLayer(e, content->id());
    EXPECT_EQ(state().selectedAnimationLayer, first->id());
    EXPECT_EQ(state().selectedDrawingLayer, content->id());
    EXPECT_TRUE(state().secondarySelectedDrawingLayers.empty());
}

TEST_F(AnimationEditorTest, SelectingAllLayersOfADrawingMovesOntoIt) {
    AnimationClip& c = *clips().get(project->scenes().front(), project->id());
    const auto layer = addTimelineLayer(c, "L");
    const auto d = addDrawing(c, *layer, "d", 4, 6);
    const auto a = addSquare(c, *d, "a");
    const auto b = addSquare(c, *d, "b");
    const auto top = addSquare(c, *d, "top");
    AnimationEditor& e = open();
    selectAllLayers(e, *d);
    EXPECT_EQ(e.currentFrame(), 4);
    EXPECT_EQ(state().selectedAnimationLayer, layer->id());
    // The bottom layer becomes the main selection and the others the secondary one, so a is not
    // listed in both. The frame has to move before the secondary set is filled, because setting
    // the frame empties that set.
    EXPECT_EQ(state().selectedDrawingLayer, a->id());
    EXPECT_EQ(state().secondarySelectedDrawingLayers, (std::unordered_set<GUID>{b->id(), top->id()}));
}

TEST_F(AnimationEditorTest, AClipWithoutAPerClipStateGetsTheTraditionalDefaultStored) {
    const auto second = project->addScene("Second", SmartSetupWorkflow::keyframing, true, clips());
    // The scene was made for keyframing and its entry is then erased, so the default found below
    // can't have come from the scene's workflow.
    state().perClipState.erase(second->id());
    state().onionSkin.before = 3;
    AnimationEditor& e = open(AnimationClipHandle{second->id()});
    // The frame's render data were made without onion skin, as the default has it off.
    EXPECT_FALSE(e.renderDataSet().onionSkin().has_value());
    PerClipEditState stored = e.perClipEditState();
    EXPECT_EQ(stored, PerClipEditState{});
    EXPECT_EQ(stored.defaultDrawingDuration, 1);
    // Reading the state also wrote it: at() would throw if the default had only been returned and
    // not stored.
    EXPECT_EQ(state().perClipState.at(second->id()), PerClipEditState{});
    // Later reads give the stored state.
    stored.defaultDrawingDuration = 3;
    e.setPerClipEditState(stored);
    EXPECT_EQ(e.perClipEditState().defaultDrawingDuration, 3);
}

TEST_F(AnimationEditorTest, ARefreshReachesTheEditorTheToolTheTimelineAndTheScreenInThatOrder) {
    engine->timelineFactory = nullptr;  // the recording timeline below is the screen's first
    AnimationEditor& e = open();
    std::vector<std::string> log;
    auto tool = std::make_shared<RefreshOrderTool>();
    tool->log = &log;
    e.editor()->setTool(tool);
    e.editor()->setSelectedTool(ToolType::text);
    ASSERT_EQ(e.editor()->activeTool(), tool);
    auto timeline = std::make_shared<RefreshOrderTimeline>();
    timeline->log = &log;
    const auto screenView = std::dynamic_pointer_cast<EditorViewController>(e.editor()->viewController());
    ASSERT_TRUE(screenView);
    // Set after the editor is opened and before the first refresh, which is the one that asks for
    // a timeline.
    screenView->timelineFactory = [timeline](AnimationEditor&) { return timeline; };

    // Without a timeline the first refresh installs it, the next one refreshes it.
    e.editor()->setNeedsRefresh(RefreshFlags::changeSelection);
    e.editor()->refresh();
    EXPECT_EQ(e.timeline(), timeline);
    // The timeline is installed during this refresh but not refreshed by it, so the tool stands
    // alone in the log.
    EXPECT_EQ(log, (std::vector<std::string>{"tool"}));

    log.clear();
    const int64_t before = screenView->refreshCounts().total;
    e.editor()->setNeedsRefresh(RefreshFlags::changeSelection);
    e.editor()->refresh();
    EXPECT_EQ(log, (std::vector<std::string>{"tool", "timeline"}));
    // The screen writes nothing to the log; its own counter shows that one refresh reached it
    // exactly once.
    EXPECT_EQ(screenView->refreshCounts().total, before + 1);

    // Nothing to refresh reaches nobody.
    log.clear();
    e.editor()->refresh();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(screenView->refreshCounts().total, before + 1);
}

TEST_F(AnimationEditorTest, AChangeOfDrawingLayerIsRememberedByTheRefresh) {
    AnimationClip& c = *clips().get(project->scenes().front(), project->id());
    const auto layer = addTimelineLayer(c, "L");
    const auto d = addDrawing(c, *layer, "d", 1, 5);
    const auto a = addSquare(c, *d, "a");
    // A second layer on top makes b the one selected on opening, so that choosing a below is a
    // real change.
    addSquare(c, *d, "b");
    state().selectedAnimationLayer = layer->id();
    AnimationEditor& e = open();
    e.editor()->setSelectedLayer(a->id());
    // Selecting alone does not touch the memory; the entry appears with the refresh that follows.
    EXPECT_FALSE(selectedDrawingLayersPerDrawing(e).contains(d->id()));
    e.editor()->refresh();
    EXPECT_EQ(selectedDrawingLayersPerDrawing(e).at(d->id()), a->id());
}

TEST_F(AnimationEditorTest, TheEditorFillsTheHostAndJoinsIt) {
    AnimationEditor& e = open();
    // This is the inner editor's own screen type, not the fixture's class of the same name in the
    // test namespace, which is what the member screen holds.
    const std::shared_ptr<EditorScreen>& controller = e.editor()->viewController();
    EXPECT_EQ(controller->parent(), screen->host);
    EXPECT_EQ(controller->view()->superview(), screen->host->view());
    EXPECT_EQ(controller->view()->frame(), screen->host->view()->bounds());
    // The cast brings the editor's delegate to the type the canvas holds, so that the two pointers
    // can be compared.
    EXPECT_EQ(canvas->delegate(), std::static_pointer_cast<CanvasDelegate>(e.editor()->canvasDelegate()));
    EXPECT_EQ(e.editor()->animationEditor().get(), &e);
    EXPECT_EQ(e.playbackController()->delegate(), internalsOf(e).playbackDelegate);
    EXPECT_EQ(e.editor()->delegate(), internalsOf(e).renderDelegate);
}

TEST_F(AnimationEditorTest, AnAddedStepMarksTheClipModifiedAndCancelsTheUndoTaps) {
    AnimationEditor& e = open();
    auto undoTap = std::make_shared<ui::GestureRecognizer>();
    std::vector<ui::GestureRecognizer::State> seen;
    undoTap->addTarget([&seen](ui::GestureRecognizer& r) { seen.push_back(r.state()); });
    e.editor()->viewController()->undoTapRec = undoTap;
    undoTap->setState(ui::GestureRecognizer::State::began);  // a tap under way
    // Forgets the began state just set, so that the record holds only what the added step causes.
    seen.clear();
    // A date of zero and a filled cache are the marks to watch: a new stamp has to be above zero,
    // and the cache has to be emptied.
    clip().setLastModifiedDate(Date(0));
    clip().cachedData.emplace();

    // Hiding a layer is a step that can be undone. The history tells its delegate, the fixture's
    // screen, which passes it on to onDidAddUndoableAction of the editor.
    changeLayerVisibility(e, {clip().data.animationLayerOrder.back(), false});
    EXPECT_GT(clip().lastModifiedDate().timeIntervalSince1970, 0);
    EXPECT_FALSE(clip().cachedData.has_value());
    // Comparing the whole list also shows that the tap was cancelled once and went through no
    // other state.
    EXPECT_EQ(seen, (std::vector{ui::GestureRecognizer::State::cancelled}));
    EXPECT_TRUE(e.editor()->needsRefreshFlags().contains(RefreshFlags::addOrRemoveUndoableAction));
}

}  // namespace
}  // namespace pemlark
