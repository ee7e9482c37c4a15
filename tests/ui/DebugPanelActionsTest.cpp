// The debug panel's actions over a real project's editor screen, headless on the stepped clock
// with standard output captured: duplication, offsets and jitter; synthetic strokes, their spacing
// on the stepped clock and none once the editor has gone, with random undo and redo, the
// auto-shape setting restored however a run ends; identifiers, placeholders, reminder, quick
// guides and history trim; memory with an injected memory query and the file handles of a child
// process under a descriptor limit; undo and redo all stopping when a step is declined; effects on
// a drawing's layers, recovery and test-setup notices; the touched curve, the vector counts, the
// gap-closing notice and the canvas values.
#include "tests/ui/DebugPanelTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/AssertionSwitches.hpp"
#include "engine/model/layers/effects/GaussianBlurEffect.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/ui/debug/DebugContentActions.hpp"
#include "engine/ui/debug/DebugEditorStateActions.hpp"
#include "engine/ui/debug/DebugInspectionActions.hpp"
#include "engine/ui/debug/DebugMemoryActions.hpp"
#include "engine/ui/debug/DebugProjectActions.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "tests/testkit/DefaultBrushes.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using T = DebugTab;
namespace da = debugactions;

// Helpers shared by the action tests. The usual course is to open the project, prepare a
// selection, present the panel, press a control by its label and compare the history, the clip or
// the printed text. Timed actions move on only as the stepped clock is advanced and the main queue
// drained, so a test decides exactly how much of a run has happened.
class DebugPanelActionsTest : public DebugPanelFixture {
protected:
    HistoryManager& history() { return *ed().history(); }
    bool autoShape() { return engine->preferences()->gestures().autoShapeEnabled; }
    // The whole gesture group is read, changed in one field and written back, so the other gesture
    // settings keep their values.
    void setAutoShape(bool enabled) {
        Preferences::Gestures g = engine->preferences()->gestures();
        g.autoShapeEnabled = enabled;
        engine->preferences()->setGestures(g);
    }
    int64_t layerCount() { return animationEditor().currentClip()->layers.count(); }
    // The panel over a project with auto-shape on and 8 × 8 pixel layers, set for a run of six
    // strokes (factor 2, "Factor 2" 3).
    DebugViewController& presentForAStrokeRun() {
        // Auto-shape is turned on first, so that a run switching it off and later putting it back
        // can be seen in both directions.
        setAutoShape(true);
        open();
        setPixelLayerSize(ed(), {8, 8});
        DebugViewController& p = present();
        p.factor = 2;
        p.factor2 = 3;
        return p;
    }
    // A path layer in the current drawing, selected in the editor.
    std::shared_ptr<PathLayer> selectedPath(const std::string& id = "path") {
        // The selection is set in two places, the editor's selected layer and the edit state's
        // drawing layer, because the actions under test may go by either.
        auto layer = addToDrawing(squarePath(id));
        ed().setSelectedLayer(layer->id());
        animationEditor().mutableEditState().selectedDrawingLayer = layer->id();
        return layer;
    }
    // False both when the fixture holds no panel and when it holds one that nothing presents.
    bool presented() { return panel && panel->presentingViewController() != nullptr; }
    // Whether the panel is gone once its animated dismissal has run.
    bool closed() {
        // The settling comes before the check, so this call also advances whatever else is waiting
        // on the clock.
        settle(40);
        return !presented();
    }
    // Steps the clock in the items' own 500 ms spacing, draining the main queue each time.
    void runItemsFor(std::chrono::milliseconds time) {
        // Time passes in whole steps of 500 ms, and a remainder is rounded up: 6,500 ms makes 13
        // steps, and 6,600 ms would make 14.
        for (std::chrono::milliseconds t{0}; t < time; t += std::chrono::milliseconds(500)) {
            testkit::advanceAndDrain(clock, std::chrono::milliseconds(500));
        }
    }
    // Counts the groups on the undo stack with this key. Groups without a key are passed over, and
    // undone groups are not counted as they sit on the redo stack.
    [[nodiscard]] int64_t stepsNamed(std::string_view key) {
        int64_t n = 0;
        for (const UndoActionGroup& g : history().undoStack()) n += g.localizationKey && *g.localizationKey == key;
        return n;
    }
};

// Counts the lines that begin with the prefix. rfind with position 0 can match at the start only,
// so the prefix further along a line does not count.
int64_t countLines(const std::string& text, const std::string& prefix) {
    std::istringstream in(text);
    int64_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
    return n;
}

// --- Duplication, offsets and jitter --------------------------------------------------------

TEST_F(DebugPanelActionsTest, DuplicatingTheSelectedLayerMakesFactorCopiesAndOneMessage) {
    open();
    const auto original = selectedPath();
    std::vector<std::string> messages;
    // The subscription returns a function that ends it. The handler writes to the local list, so
    // the test calls that function before the list goes out of scope.
    const auto remove = ed().notifications().on<std::string>("com.vantorel.pemlark.editor.message",
                                                             [&](std::string m) { messages.push_back(m); });
    DebugViewController& p = present();
    p.factor = 3;
    p.addRandomOffsets = false;
    const int64_t before = layerCount();
    press(T::contentGen, "Duplicate selected layer (x factor)");
    settle(10);
    EXPECT_TRUE(closed()) << "the panel closed itself";
    EXPECT_EQ(layerCount(), before + 3);
    int64_t copies = 0;
    // The clip's layers include the one that was copied, so it is left out by its id. A layer
    // counts as a copy when its path equals that of the source.
    for (const auto& [id, layer] : animationEditor().currentClip()->layers)
        if (const auto path = layerAs<PathLayer>(layer); path && id != original->id())
            copies += path->path == original->path;
    EXPECT_EQ(copies, 3) << "each a copy of the layer selected at the start";
    EXPECT_EQ(messages, std::vector<std::string>{"Finished Duplicating"});
    remove();
}

TEST_F(DebugPanelActionsTest, RandomOffsetsStayWithinTheirRangeEachItsOwnNamedStep) {
    open();
    const auto layer = selectedPath();
    const Float2 start = layer->transform.position;
    const size_t steps = history().undoStack().size();
    // Each call moves the layer by at most the range on an axis, so after five the distance can
    // reach five times the range, which is the bound checked below.
    for (int i = 0; i < 5; ++i) da::offsetSelectedLayerPosition(animationEditor(), da::LAYER_OFFSET_RANGE);
    ASSERT_EQ(history().undoStack().size(), steps + 5) << "each offset its own group";
    for (size_t k = steps; k < history().undoStack().size(); ++k)
        EXPECT_EQ(history().undoStack()[k].localizationKey, std::optional<std::string>("action.layer_transform"));
    EXPECT_LE(std::abs(layer->transform.position.x - start.x), 5 * da::LAYER_OFFSET_RANGE);
    // Undoing all five steps has to give back exactly the starting position, not one merely close
    // to it.
    for (int i = 0; i < 5; ++i) history().undo();
    EXPECT_EQ(layer->transform.position, start) << "undone";

    // "Transform Offsets" with factor 5: five steps, within 5 of the start per axis.
    DebugViewController& p = present();
    p.factor = 5;
    press(T::contentGen, "Transform Offsets");
    // The five undos above brought the stack back to its earlier size, so five new steps again
    // make steps + 5.
    EXPECT_EQ(history().undoStack().size(), steps + 5);
    EXPECT_LE(std::abs(layer->transform.position.x - start.x), 5);
    EXPECT_LE(std::abs(layer->transform.position.y - start.y), 5);
    EXPECT_TRUE(presented()) << "the panel stays";

    // A copy moved by at most 500 from the layer it was made from.
    p.factor = 2;
    p.addRandomOffsets = true;
    // Taken just before the press. Both copies are measured against this one position, so an
    // offset that built up from copy to copy could break the bound.
    const Float2 now = layer->transform.position;
    press(T::contentGen, "Duplicate selected layer (x factor)");
    settle(10);
    for (const auto& [id, l] : animationEditor().currentClip()->layers)
        if (const auto path = layerAs<PathLayer>(l); path && id != layer->id()) {
            EXPECT_LE(std::abs(path->transform.position.x - now.x), da::LAYER_OFFSET_RANGE);
            EXPECT_LE(std::abs(path->transform.position.y - now.y), da::LAYER_OFFSET_RANGE);
        }
}

// The path under test lies two levels down, in a group within the selected group, beside a pixel
// layer that has no control points. This shows that the action walks nested groups and copes with
// members that are not paths.
TEST_F(DebugPanelActionsTest, JitterMovesEveryPathBelowAGroupWithinItsRangeAndIsNotUndoable) {
    open();
    auto group = addToDrawing(std::make_shared<GroupLayer>(GUID("group")));
    auto inner = std::make_shared<GroupLayer>(GUID("inner"));
    auto deep = squarePath("deep");
    auto pixels = std::make_shared<PixelLayer>(GUID("pixels"));
    AnimationClip& clip = *animationEditor().currentClip();
    // The three layers join the clip directly, and the nesting comes from the children ids set on
    // the next lines.
    for (const std::shared_ptr<BaseLayer>& l : std::vector<std::shared_ptr<BaseLayer>>{inner, deep, pixels}) clip.layers.add(l);
    group->children = {inner->id(), pixels->id()};
    inner->children = {deep->id()};
    // A copy of the path, since the action changes the layer's own path in place.
    const Path before = deep->path;
    const size_t steps = history().undoStack().size();
    bool finished = false;
    // The coroutine takes its values as parameters and captures nothing. Parameters are copied
    // into the coroutine's frame, while captures would live in the temporary lambda, which is gone
    // after this statement although the coroutine may still be waiting. The flag is passed by
    // reference and outlives the run, which settle() drives to its end.
    [](GUID id, std::shared_ptr<Editor> e, bool& done) -> dispatch::MainTask {
        co_await da::jitterControlPoints(id, std::move(e));
        done = true;
    }(group->id(), screen->editor()->editor(), finished);
    settle();
    ASSERT_TRUE(finished);
    ASSERT_EQ(deep->path.subpaths.size(), 1u);
    // An unchanged path would also satisfy every range check, so at least one of the four points
    // has to differ.
    bool moved = false;
    for (size_t k = 0; k < 4; ++k) {
        const PathControlPoint& a = before.subpaths[0].controlPoints[k];
        const PathControlPoint& b = deep->path.subpaths[0].controlPoints[k];
        EXPECT_LE(std::abs(b.position.x - a.position.x), da::POINT_JITTER);
        EXPECT_LE(std::abs(b.position.y - a.position.y), da::POINT_JITTER);
        EXPECT_LE(std::abs(b.inControl.x - a.inControl.x), da::CONTROL_JITTER);
        EXPECT_LE(std::abs(b.outControl.y - a.outControl.y), da::CONTROL_JITTER);
        moved = moved || !(a == b);
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(history().undoStack().size(), steps) << "no step: undo cannot revert it";
}

TEST_F(DebugPanelActionsTest, RandomPathOffsetsVisitFactorFramesFromTheCurrentOne) {
    open();
    selectedPath();
    // With factor 4 and a start at 10, the visited frames are 10, 11, 12 and 13. The current frame
    // counts as the first, so the playhead ends on 13 rather than 14.
    animationEditor().setCurrentFrame(10);
    DebugViewController& p = present();
    p.factor = 4;
    press(T::contentGen, "Add Random Path Offsets to drawings");
    settle(4);
    EXPECT_EQ(animationEditor().currentFrame(), 13) << "frames 10 to 13";
    EXPECT_TRUE(presented());
}

// --- Synthetic strokes -----------------------------------------------------------------------

TEST_F(DebugPanelActionsTest, SyntheticSamplesAreStylusSamplesInThePixelLayerSquare) {
    open();
    // Kept so that the layer size can be put back at the end of the test.
    const Int2 size = ed().options().pixelLayerSize;
    // The height stays at 480 while the width changes, so y values up to 640 are allowed: the
    // square takes its side from the width alone. A width of 0 shrinks it to the single point (0,
    // 0).
    for (const int width : {0, 640}) {
        setPixelLayerSize(ed(), {width, 480});
        // The samples are random, so twenty strokes for each width make a value out of range more
        // likely to show up.
        for (int round = 0; round < 20; ++round)
            for (const PencilInput& s : da::randomStrokeSamples(ed())) {
                EXPECT_GE(s.force, 0.1f);
                EXPECT_LE(s.force, 1.0f);
                EXPECT_EQ(s.altitude, 1);
                EXPECT_EQ(s.azimuth, 1);
                EXPECT_EQ(s.roll, 0);
                EXPECT_EQ(s.timestamp, 0);
                EXPECT_EQ(s.type, ui::TouchType::pencil);
                EXPECT_EQ(s.position, s.screenPosition);
                EXPECT_GE(s.position.x, 0);
                EXPECT_LE(s.position.x, float(width));
                EXPECT_LE(s.position.y, float(width)) << "a w by w square";
                if (width == 0) EXPECT_EQ(s.position, (Float2{0, 0}));
            }
    }
    setPixelLayerSize(ed(), size);
}

TEST_F(DebugPanelActionsTest, StrokePassesDuplicateTheSelectionAndTheLaterItemsOnlyUndoOrRedo) {
    open();
    selectedPath();
    DebugViewController& p = present();
    p.factor = 4;
    // Duplications are counted by their key, because the brush strokes of the same action add
    // steps of their own to the stack.
    const int64_t before = stepsNamed("action.duplicate_layer");
    press(T::contentGen, "Duplicate x factor + brush strokes");
    EXPECT_EQ(stepsNamed("action.duplicate_layer"), before + 4) << "four duplications";
    EXPECT_EQ(ed().selectedTool(), std::optional<ToolType>(ToolType::brush));

    // Small strokes and no layer to copy keep the 200 items quick; what they do is the same.
    animationEditor().mutableEditState().selectedDrawingLayer.reset();
    animationEditor().mutableEditState().secondarySelectedDrawingLayers.clear();
    setPixelLayerSize(ed(), {8, 8});
    press(T::contentGen, "100 brush strokes & undo / redo");
    EXPECT_TRUE(closed());
    // The first hundred items take 100 x 0.5 s = 50 s of clock time. The second hundred run in the
    // 51 s waited further down, which leaves a second to spare.
    runItemsFor(std::chrono::milliseconds(50'000));
    // An undo or a redo moves one group from one stack to the other, so the sum of both sizes
    // stays the same, whereas a new edit would change it. Comparing the sum therefore holds for
    // any random order of undo and redo.
    const size_t groups = history().undoStack().size() + history().redoStack().size();
    const int64_t layers = layerCount();
    runItemsFor(std::chrono::milliseconds(51'000));
    EXPECT_EQ(history().undoStack().size() + history().redoStack().size(), groups) << "undo and redo only";
    EXPECT_GT(history().redoStack().size(), 0u) << "some undone";
    EXPECT_LE(layerCount(), layers);
}

TEST_F(DebugPanelActionsTest, TimedStrokeItemsRunHalfASecondApartAfterThePanelCloses) {
    open();
    selectedPath();
    setPixelLayerSize(ed(), {8, 8});
    DebugViewController& p = present();
    // Twelve items half a second apart need 6 s; the 6.5 s given below are one step more.
    p.factor = 12;
    press(T::contentGen, "Duplicate Async x factor + random brush strokes");
    EXPECT_TRUE(closed());
    // Read after closed() has let the clock run, so this is the frame reached by then and the
    // later check asks just that it does not go back.
    const int64_t frame = animationEditor().currentFrame();
    runItemsFor(std::chrono::milliseconds(6'500));
    const std::optional<ToolType> tool = ed().selectedTool();
    ASSERT_TRUE(tool);
    EXPECT_TRUE(*tool == ToolType::brush || *tool == ToolType::eraser || *tool == ToolType::transform)
        << "the last item's tool, or the transform tool of its gizmo drag";
    EXPECT_GE(animationEditor().currentFrame(), frame) << "copies step the playhead forward";
}

TEST_F(DebugPanelActionsTest, TheStrokeRunPutsAutoShapeBackHoweverItEnds) {
    Preferences& preferences = *engine->preferences();
    Preferences::Gestures g = preferences.gestures();
    // Turned on beforehand; if it were off already, the checks at the end could not tell a
    // restored setting from one left off.
    g.autoShapeEnabled = true;
    preferences.setGestures(g);
    open();
    DebugViewController& p = present();
    p.factor = 2;
    p.factor2 = 3;
    const int64_t frame = animationEditor().currentFrame();
    press(T::contentGen, "Async: (random brush stroke x factor + go to next frame) x factor 2");
    // Six strokes at 0.5 s each take 3 s, so 4 s carry the run past its end and its last frame
    // advance.
    runItemsFor(std::chrono::milliseconds(4'000));
    EXPECT_EQ(animationEditor().currentFrame(), frame + 3) << "three frame advances";
    EXPECT_TRUE(preferences.gestures().autoShapeEnabled) << "back at the end";

    // The project closed before the run's end: the setting still comes back.
    present();
    press(T::contentGen, "Async: (random brush stroke x factor + go to next frame) x factor 2");
    // The fixture lets go of the panel before the project closes, while the run still has strokes
    // ahead of it. The preferences belong to the engine, so they can still be read afterwards.
    panel.reset();
    close();
    runItemsFor(std::chrono::milliseconds(1'000));
    EXPECT_TRUE(preferences.gestures().autoShapeEnabled);
}

// Factor 2 and "Factor 2" 3: six strokes 0.5 s apart on the stepped clock, each its own history
// step, a frame advance after every second one; auto-shape off from the first stroke to the end.
TEST_F(DebugPanelActionsTest, TheStrokeRunDrawsItsStrokesHalfASecondApartOnTheSteppedClock) {
    DebugViewController& p = presentForAStrokeRun();
    const int64_t frame = animationEditor().currentFrame();
    const size_t before = history().undoStack().size();
    // Strokes are counted as the growth of the undo stack since the press, which works because
    // each stroke is one history step.
    const auto strokes = [&] { return history().undoStack().size() - before; };
    press(T::contentGen, "Async: (random brush stroke x factor + go to next frame) x factor 2");
    // The queue is drained without moving the clock, so whatever is drawn here was due at time
    // zero.
    dispatch::drainMainQueue();
    EXPECT_EQ(strokes(), 1u) << "the first stroke at once";
    // Each round stops 1 ms before the next stroke is due and then completes the half second. The
    // frame advance comes with the stroke that follows a pair: at k = 1 the frame has not moved,
    // at k = 2 it is one further, and at k = 5 it is two further. The third advance falls at 3 s,
    // after this loop.
    for (size_t k = 1; k < 6; ++k) {
        SCOPED_TRACE(k);
        testkit::advanceAndDrain(clock, std::chrono::milliseconds(499));
        EXPECT_EQ(strokes(), k) << "none before half a second";
        testkit::advanceAndDrain(clock, std::chrono::milliseconds(1));
        EXPECT_EQ(strokes(), k + 1);
        EXPECT_EQ(animationEditor().currentFrame(), frame + int64_t(k / 2)) << "a frame after every second stroke";
        EXPECT_EQ(ed().selectedTool(), std::optional<ToolType>(ToolType::brush));
        EXPECT_FALSE(autoShape());
    }
    testkit::advanceAndDrain(clock, std::chrono::milliseconds(500));
    EXPECT_EQ(animationEditor().currentFrame(), frame + 3) << "three frame advances, 3 s in all";
    EXPECT_TRUE(autoShape()) << "back at the end";
    // Long enough for ten more items, so a run that failed to stop would add strokes here.
    runItemsFor(std::chrono::milliseconds(5'000));
    EXPECT_EQ(strokes(), 6u);
}

TEST_F(DebugPanelActionsTest, NothingIsDrawnOnceTheEditorGoesMidRun) {
    // Stands in for the tool that goes with the editor: hears any stroke the run still plays.
    struct Heard final : PencilInputGestureRecognizerDelegate {
        // One counter serves all three callbacks, since a begin, a sample or an end would each
        // show that a stroke was still played.
        int calls = 0;
        void didReceive(const PencilInputSet&) override { ++calls; }
        void pencilInputsDidBegin() override { ++calls; }
        void pencilInputsDidEnd(bool) override { ++calls; }
    };
    DebugViewController& p = presentForAStrokeRun();
    // Held by a shared pointer, so the recogniser can still be listened to and inspected after the
    // editor has gone.
    const std::shared_ptr<PencilInputGestureRecognizer> recognizer = ed().canvas()->pencilInputRecognizer();
    ASSERT_TRUE(recognizer);
    const size_t before = history().undoStack().size();
    press(T::contentGen, "Async: (random brush stroke x factor + go to next frame) x factor 2");
    dispatch::drainMainQueue();
    testkit::advanceAndDrain(clock, std::chrono::milliseconds(500));
    // One stroke at once and one after half a second: the run is under way, with four of its six
    // strokes left.
    EXPECT_EQ(history().undoStack().size() - before, 2u);
    EXPECT_FALSE(autoShape());

    panel.reset();
    close();
    auto heard = std::make_shared<Heard>();
    // The listener is attached after the project has closed, so anything it counts was played
    // without an editor.
    recognizer->pencilDelegate = heard;
    // The four strokes left would take 2 s, so 3 s cover every point at which one could have been
    // drawn.
    runItemsFor(std::chrono::milliseconds(3'000));
    EXPECT_EQ(heard->calls, 0) << "the run ended at its next stroke step";
    EXPECT_FALSE(recognizer->duringStroke());
    EXPECT_TRUE(autoShape()) << "back though the run did not reach its end";
}

// --- Identifiers, placeholders, reminder, guides and trim ------------------------------------

TEST_F(DebugPanelActionsTest, PrintIdsWritesFiveLinesWithTheQuotedSpacing) {
    open();
    // Every selection is cleared, so the four lines after the project's have to print a label with
    // nothing behind it rather than fail or be dropped.
    ed().setSelectedLayer(std::nullopt);
    ProjectEditState& s = animationEditor().mutableEditState();
    s.selectedDrawing.reset();
    s.selectedAnimationLayer.reset();
    s.selectedEffect.reset();
    present();
    EXPECT_EQ(printed(T::general, "Print IDs"), "project: " + project->id().text() +
                                                    "\ndrawing layer: \ndrawing: \nanimation layer : \neffect : \n");
    // The reference still points at the live edit state, so a change made after the panel was
    // presented has to show in the control's value.
    s.selectedEffect = GUID("fx");
    EXPECT_EQ(control<InputControl<std::string>>(T::general, "Effect").value(), "fx");
    EXPECT_EQ(control<InputControl<std::string>>(T::general, "Clip").value(), animationEditor().currentClip()->id().text());
}

TEST_F(DebugPanelActionsTest, PlaceholdersOfTheDrawingBecomeBlackSquaresEachItsOwnStep) {
    open();
    const auto a = addToDrawing(std::make_shared<PlaceholderLayer>(GUID("ph-a")));
    const auto b = addToDrawing(std::make_shared<PlaceholderLayer>(GUID("ph-b")));
    // A name of its own on one placeholder, to check below that the replacement takes it over.
    a->name = "Lost A";
    ed().setSelectedLayer(a->id());
    const size_t steps = history().undoStack().size();
    present();
    press(T::contentGen, "Replace All Placeholders in Current Drawing");
    EXPECT_TRUE(closed());
    AnimationClip& clip = *animationEditor().currentClip();
    // The squares are looked up by the placeholders' ids, so each replacement has to keep the id
    // of the layer it stands in for. References to those layers then stay valid.
    for (const GUID& id : {a->id(), b->id()}) {
        const auto square = layerAs<PathLayer>(clip.layers[id]);
        ASSERT_TRUE(square) << id.text();
        EXPECT_EQ(square->path, da::squareReplacement(id)->path);
        EXPECT_EQ(square->fill, Fill::color(RGBAColor::black));
    }
    EXPECT_EQ(clip.layers[a->id()]->name, "Lost A") << "the placeholder's base properties";
    // Two placeholders give two steps, so each replacement can be undone separately.
    EXPECT_EQ(history().undoStack().size(), steps + 2);
    EXPECT_FALSE(ASSERT_UNDO_GROUP_HAS_NAME) << "cleared for good";
}

TEST_F(DebugPanelActionsTest, AllDrawingsAreVisitedByStartEndingOnTheLast) {
    open();
    AnimationEditor& ae = animationEditor();
    AnimationClip& clip = *ae.currentClip();
    const auto track = std::dynamic_pointer_cast<StandardAnimationLayer>(clip.layers[*ae.editState().selectedAnimationLayer]);
    std::vector<GUID> placeholders;
    std::vector<GUID> drawings;
    // The drawings are created with starts 12, 1 and 5, so the order of creation differs from the
    // order in time. Each spans two frames and holds one placeholder.
    for (const int64_t start : {12, 1, 5}) {
        auto drawing = std::make_shared<AnimationDrawing>(GUID(), track->id(), start, start + 2);
        clip.drawings.add(drawing);
        drawings.push_back(drawing->id());
        placeholders.push_back(addToDrawing(std::make_shared<PlaceholderLayer>(GUID()), drawing)->id());
    }
    // Indices 1, 2 and 0 of the creation order are the drawings starting at 1, 5 and 12.
    track->drawings = {drawings[1], drawings[2], drawings[0]};
    std::vector<int64_t> frames;
    present();
    press(T::contentGen, "Replace All Placeholders in All Drawings");
    EXPECT_TRUE(closed());
    // Samples the playhead after each short settle and drops repeats. The list then holds the
    // frames seen in turn, which may be few of them but must not run backwards.
    for (int i = 0; i < 8; ++i) {
        settle(1);
        if (frames.empty() || frames.back() != ae.currentFrame()) frames.push_back(ae.currentFrame());
    }
    for (const GUID& id : placeholders) EXPECT_TRUE(layerAs<PathLayer>(clip.layers[id])) << id.text();
    EXPECT_EQ(ae.currentFrame(), 12);
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end())) << "by start";
}

TEST_F(DebugPanelActionsTest, ReminderGuidesAndTrimChangeWhatTheySay) {
    Preferences& preferences = *engine->preferences();
    Preferences::BackupSettings backup = preferences.backup();
    // The reminder is switched off in the preferences, and the button still has to set the
    // counter, to one minute past the short interval.
    backup.notificationEnabled = false;
    preferences.setBackup(backup);
    Preferences::QuickGuideOptions shown;
    // Any value other than zero would do, so that the reset to 0 is visible.
    shown.rawValue = 7;
    preferences.setAlreadyShownQuickGuides(shown);
    open();
    selectedPath();
    present();
    press(T::general, "Show Backup Reminder");
    EXPECT_EQ(project->minutesOpenSinceLastBackupNotification(), backup.shortBackupInterval + 1);
    press(T::general, "Reset All Onboardings");
    EXPECT_EQ(preferences.alreadyShownQuickGuides().rawValue, 0);

    history().reset();
    // Of 28 steps three are undone, leaving 25 to undo and 3 to redo. The trim then cuts the undo
    // side to 10 and leaves the redo side as it is.
    for (int i = 0; i < 28; ++i) da::offsetSelectedLayerPosition(animationEditor(), 1);
    for (int i = 0; i < 3; ++i) history().undo();
    ASSERT_EQ(history().undoStack().size(), 25u);
    press(T::memory, "Try to release history memory");
    EXPECT_EQ(history().undoStack().size(), 10u);
    EXPECT_EQ(history().redoStack().size(), 3u);
}

// --- Memory and history ----------------------------------------------------------------------

TEST_F(DebugPanelActionsTest, AllocationsAreKeptUntilDeallocatedAndTheQuickRunPrintsAThousandLines) {
    std::vector<DebugAllocation> list;
    // Releasing an empty list, even twice in a row, has to do nothing.
    da::deallocate(list);
    da::deallocate(list);
    EXPECT_TRUE(list.empty());
    for (int i = 0; i < 3; ++i) da::allocateMegabytes(list, 1);
    ASSERT_EQ(list.size(), 3u);
    for (const DebugAllocation& a : list) {
        ASSERT_TRUE(a.start);
        EXPECT_EQ(a.byteCount, 1'048'576u);
        // Reads the last byte of the megabyte, which shows that the block was written to its end
        // and not merely reserved.
        EXPECT_EQ(std::to_integer<int>(a.start[a.byteCount - 1]), 66);
    }
    da::deallocate(list);
    EXPECT_TRUE(list.empty());

    // An injected memory query: 1000 small buffers, one line each; a zero one reads nothing.
    for (const uint64_t available : {uint64_t(4096), uint64_t(5)}) {
        ::testing::internal::CaptureStdout();
        da::startQuickAllocationRun([available] { return available; });
        // Two steps of 16 ms for each of the 1000 buffers and four to spare, 2004 steps or about
        // 32 s on the stepped clock.
        for (int i = 0; i < 1000 * 2 + 4; ++i) testkit::advanceAndDrain(clock, std::chrono::milliseconds(16));
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(countLines(out, "First byte: "), available > 10 ? 1000 : 0) << available;
    }
}

TEST_F(DebugPanelActionsTest, HoggingFileHandlesWritesTheFilesAndKeepsEveryHandleOpen) {
    // Counted without opening anything: at the limit no directory can be opened.
    const auto openDescriptors = [] {
        int64_t n = 0;
        // F_GETFD reads a descriptor's flags and returns -1 for a number that is not open, so
        // counting the other answers needs no descriptor of its own.
        for (int fd = 0; fd < 65536; ++fd) n += fcntl(fd, F_GETFD) != -1;
        return n;
    };
    // In a child under a descriptor limit: the handles beyond it are skipped quietly.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The limit and the held handles belong to a process, so they stay in the child and end with
    // it. The child reports through its exit code: 0 for success, 1 for a failed check, 2 for an
    // exception.
    if (child == 0) {
        // If the child hangs, the alarm signal ends it after 120 s. The parent's wait then
        // returns, and WIFEXITED is false, which fails the test.
        alarm(120);
        int code = 1;
        try {
            const int64_t before = openDescriptors();
            // The limit is set relative to what is open already, leaving room for about 200 more.
            // Both the soft and the hard value are lowered.
            const rlimit limit{rlim_t(before + 200), rlim_t(before + 200)};
            setrlimit(RLIMIT_NOFILE, &limit);
            da::hogFileHandles();
            const int64_t after = openDescriptors();
            std::error_code error;
            // The form with an error code reports a failure instead of throwing, which matters
            // when descriptors have run out.
            const bool files = std::filesystem::exists(FileIO::documentsDir() / "Test" / "0", error);
            // At least 100 new descriptors have to be open after the call has returned; handles
            // closed on the way would not be counted.
            code = after >= before + 100 && files ? 0 : 1;
        } catch (...) {
            code = 2;
        }
        // Leaves without running destructors or exit handlers, so the child does not tear down its
        // copy of the test program's state or flush its buffered output a second time.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "descriptors grew and the files stayed";
}

TEST_F(DebugPanelActionsTest, UndoAndRedoAllEmptyTheirStackOrStopWhenAStepIsDeclined) {
    open();
    selectedPath();
    present();
    EXPECT_EQ(printed(T::history, "Print History Size"),
              std::to_string(history().undoStack().size()) + " undo actions | 0 redo actions\n");
    history().reset();
    EXPECT_EQ(printed(T::history, "Print History Size"), "0 undo actions | 0 redo actions\n");
    // Pressed on an empty stack, where the loop has to end without doing a step.
    press(T::history, "Undo all");
    for (int i = 0; i < 4; ++i) da::offsetSelectedLayerPosition(animationEditor(), 1);
    // Playback declines every step: both end at once.
    startPlayback(animationEditor());
    ASSERT_TRUE(isPlaying(animationEditor()));
    press(T::history, "Undo all");
    // A declined undo leaves the stack as it was. A loop that waited just for the stack to become
    // empty would therefore not end while playback runs.
    EXPECT_EQ(history().undoStack().size(), 4u) << "declined, and the loop ended";
    stopPlayback(animationEditor());
    press(T::history, "Undo all");
    EXPECT_TRUE(history().undoStack().empty());
    // With playback stopped the same button undoes all four steps, and they wait on the redo stack
    // for the next press.
    EXPECT_EQ(history().redoStack().size(), 4u);
    press(T::history, "Redo all");
    EXPECT_TRUE(history().redoStack().empty());
    press(T::history, "Clear History");
    EXPECT_TRUE(history().undoStack().empty());

    // The resource limit reads and writes the manager's.
    const auto limit = control<InputControl<int64_t>>(T::memory, "ResourceManager memory limit");
    // 512 shifted by 20 bits is 536,870,912 bytes, or 512 MiB. The value goes in through the
    // control and is read back from both the manager and the control.
    limit.onValueChange(int64_t(512) << 20);
    EXPECT_EQ(engine->resourceManager()->memoryLimitInBytes(), int64_t(512) << 20);
    EXPECT_EQ(limit.value(), int64_t(512) << 20);
}

// --- Effects, recovery, test setup ----------------------------------------------------------

TEST_F(DebugPanelActionsTest, AnEffectGoesOnEveryLayerOfTheSelectedDrawingEachItsOwnStep) {
    open();
    const auto path = addToDrawing(squarePath("p"));
    const auto group = addToDrawing(std::make_shared<GroupLayer>(GUID("g")));
    auto member = squarePath("m");
    // The member belongs to the clip and to the group's children but is not added to the drawing
    // itself, so the action has to reach it through the group.
    animationEditor().currentClip()->layers.add(member);
    group->children = {member->id()};
    animationEditor().mutableEditState().selectedDrawing = currentDrawing()->id();
    present();
    const size_t steps = history().undoStack().size();
    press(T::contentGen, "Add Effect To All Drawing Layers");
    // The pointers are cast to the common base because a braced list in a range-based loop needs
    // elements of one type.
    for (const auto& layer : {std::static_pointer_cast<BaseLayer>(path), std::static_pointer_cast<BaseLayer>(group),
                              std::static_pointer_cast<BaseLayer>(member)}) {
        ASSERT_TRUE(layer->effects && layer->effects->size() == 1u) << layer->id().text();
        EXPECT_TRUE(layerAs<GaussianBlurEffect>(animationEditor().currentClip()->layers[layer->effects->front()]));
    }
    // One step each for the path, the group and the group's member.
    ASSERT_EQ(history().undoStack().size(), steps + 3);
    EXPECT_EQ(history().undoStack().back().localizationKey, std::optional<std::string>("action.add_effect"));
    // Without a selected drawing: nothing.
    animationEditor().mutableEditState().selectedDrawing.reset();
    press(T::contentGen, "Add Effect To All Drawing Layers");
    EXPECT_EQ(history().undoStack().size(), steps + 3);
}

TEST_F(DebugPanelActionsTest, TheSymbolStressTestsAdvanceTheFrameByTheirRounds) {
    open();
    AnimationEditor& ae = animationEditor();
    present();
    // Without a selected drawing "Create Many Symbols and Frames" changes nothing.
    ae.mutableEditState().selectedDrawing.reset();
    // Both readings serve as the baseline for the press that does nothing and for the stress test
    // after it.
    const int64_t frame = ae.currentFrame();
    const size_t steps = history().undoStack().size();
    press(T::symbols, "Create Many Symbols and Frames");
    EXPECT_EQ(ae.currentFrame(), frame);
    EXPECT_EQ(history().undoStack().size(), steps);

    ::testing::internal::CaptureStdout();
    press(T::symbols, "Create Symbol-Heavy Stress Test");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ae.currentFrame(), frame + 10);
    // Each of the 10 x 20 steps prints either a text line or a brush line. How the two kinds are
    // shared out is not fixed, so their sum is compared.
    EXPECT_EQ(countLines(out, "DBG: Text") + countLines(out, "DBG: Brush"), 200) << "ten rounds of twenty steps";
    EXPECT_GT(history().undoStack().size(), steps + 10) << "every change an ordinary step";
}

TEST_F(DebugPanelActionsTest, DuplicatingTheDrawingCopiesTheCurrentOneFactorTimes) {
    open();
    selectedPath();
    AnimationEditor& ae = animationEditor();
    // Counted over the whole clip, so that the copies are found wherever on the timeline they are
    // placed.
    const int64_t drawings = ae.currentClip()->drawings.count();
    DebugViewController& p = present();
    p.factor = 3;
    press(T::contentGen, "Duplicate selected drawing (x factor)");
    EXPECT_TRUE(closed());
    EXPECT_EQ(ae.currentClip()->drawings.count(), drawings + 3);
    // Without a selected animation layer: nothing, and the panel stays.
    ae.mutableEditState().selectedAnimationLayer.reset();
    present();
    press(T::contentGen, "Duplicate selected drawing (x factor)");
    // Gives a dismissal time to run. Without it the panel could still count as presented while on
    // its way out.
    settle(10);
    EXPECT_TRUE(presented());
    EXPECT_EQ(ae.currentClip()->drawings.count(), drawings + 3);
}

TEST_F(DebugPanelActionsTest, RecoveryAndTestSetupPrintOnlyWhatTheySay) {
    open();
    present();
    EXPECT_EQ(printed(T::recovery, "Scan Project Resources"), "") << "a consistent project";
    EXPECT_EQ(printed(T::recovery, "Fix Project Resource Warnings"), "") << "nothing to repair";
    EXPECT_EQ(printed(T::recovery, "Print project folder URL"),
              "file://" + (ProjectPaths::rootProjectsDir() / (project->id().text() + "/")).string() + "\n");
    // Compared again at the end: none of the actions pressed in between may add a history step.
    const size_t steps = history().undoStack().size();
    for (const char* label : {"Setup Vector Trimming Handbook Screenshot", "Setup Vector Stroke Brush Handbook Screenshot",
                              "Setup Vector Shape Brush Handbook Screenshot", "Draw Squiggle Line",
                              "Hide Layers Other Than Lion in Cloudscapes", "Setup Bone Screenshot"})
        EXPECT_EQ(printed(T::testSetup, label), "") << label;
    for (const char* label : {"Convert Textures to PNGs", "Verify parentGroupId consistency"})
        EXPECT_EQ(printed(T::recovery, label), "") << label;
    EXPECT_EQ(printed(T::testSetup, "testCropWithLotsOfLayersDoesNotCrash"),
              "testCropWithLotsOfLayersDoesNotCrash is only supported if the DEVELOP define is set.\n");
    EXPECT_EQ(printed(T::canvas, "Record Pencil Inputs"),
              "Recording pencil inputs is only supported if the DEVELOP define is set.\n");
    EXPECT_EQ(history().undoStack().size(), steps);
    EXPECT_TRUE(presented());
}

// A stroke's layer deleted is the history's still, which the recovery check counts: the scan
// reports no missing owner and the fix keeps its texture, whose file the undo of the deletion
// finds after two saves. The check was run without the history, reported the layer gone, and
// the fix let its texture go, so that the saves deleted its file.
TEST_F(DebugPanelActionsTest, TheRecoveryCheckCountsTheLayersTheHistoryHolds) {
    test::loadDefaultBrushes(*engine->brushManager());
    open();
    setPixelLayerSize(ed(), {200, 200});
    ed().setSelectedTool(ToolType::brush);
    ed().refresh();
    const ProjectResources& resources = *project->resources();
    // A stroke that reached the layer area: a pixel layer with a texture.
    std::shared_ptr<PixelLayer> stroked;
    // A random stroke can miss the layer and leave no texture, so up to twenty are tried until a
    // pixel layer has one.
    for (int attempt = 0; attempt < 20 && !stroked; ++attempt) {
        da::drawRandomStroke(ed(), ed().canvas()->pencilInputRecognizer().get());
        flush(ed());  // the tool's surfaces written back to the layer
        settle(2);
        for (const auto& [id, layer] : animationEditor().currentClip()->layers)
            if (const auto pixel = std::dynamic_pointer_cast<PixelLayer>(layer); pixel && pixel->getTexture(resources))
                stroked = pixel;
    }
    ASSERT_TRUE(stroked) << "a stroke drew";
    // The id and the texture are copied out because the layer's pointer is dropped next. After the
    // deletion, the test itself then no longer holds the layer.
    const GUID id = stroked->id();
    const SharedTexture texture = *stroked->getTexture(resources);
    stroked.reset();
    // The first save writes the texture's file, and the check that it exists gives the later
    // checks their starting point.
    ASSERT_TRUE(ProjectSaves::save(*project, services()));
    const std::filesystem::path file = ProjectPaths::projectFolderPath(project->id()) / "Textures" / texture.id().text();
    ASSERT_TRUE(std::filesystem::exists(file));
    deleteLayer(animationEditor(), DeleteLayerAction{{id}});
    ASSERT_FALSE(animationEditor().currentClip()->layers[id]) << "the layer is deleted";

    present();
    // The check's warnings go to the log.
    for (const char* label : {"Scan Project Resources", "Fix Project Resource Warnings"}) {
        ::testing::internal::CaptureStderr();
        press(T::recovery, label);
        const std::string warned = ::testing::internal::GetCapturedStderr();
        // The captured log is searched for this one message, so other warnings do not fail the
        // test.
        EXPECT_EQ(warned.find("doesn't exist in the project any more"), std::string::npos) << label << ": " << warned;
    }
    panel->dismiss(false);
    settle(10);
    // The first save makes a texture let go safe to delete, the next one's clean-up deletes it.
    for (int save = 0; save < 2; ++save) ASSERT_TRUE(ProjectSaves::save(*project, services()));
    // The undo comes after both saves, when a texture that had been let go would already have lost
    // its file.
    pemlark::undo(ed());
    const auto back = std::dynamic_pointer_cast<PixelLayer>(animationEditor().currentClip()->layers[id]);
    ASSERT_TRUE(back) << "the undo brings the layer back";
    const std::optional<SharedTexture> kept = back->getTexture(resources);
    ASSERT_TRUE(kept) << "with its texture";
    EXPECT_EQ(kept->id(), texture.id());
    // One more save with the layer back in the clip, after which the file still has to be there.
    ASSERT_TRUE(ProjectSaves::save(*project, services()));
    EXPECT_TRUE(std::filesystem::exists(file)) << "whose file the saves kept";
}

// --- Vector, canvas ------------------------------------------------------------------------

TEST_F(DebugPanelActionsTest, ATapOnTheCanvasPrintsTheCurveOfTheSelectedPathNearestToIt) {
    open();
    const auto path = selectedPath();
    ed().setSelectedTool(ToolType::transform);
    settle();
    present();
    Canvas& canvas = *ed().canvas();
    // The number of recognisers before arming; the action is expected to add one and to take it
    // away after the tap.
    const size_t count = canvas.view()->gestureRecognizers().size();
    press(T::vector, "Print touched Bezier Curve");
    ASSERT_EQ(canvas.view()->gestureRecognizers().size(), count + 1) << "armed";
    // The panel goes before the tap is sent, so that the touch reaches the canvas and not the
    // panel.
    panel->dismiss(false);
    settle();
    // The path's corner (100, 0) on screen, in window points.
    RenderDataSet& set = animationEditor().currentRenderData();
    const AffineTransform layerToWorld =
        path->getParentToWorld(set).value_or(AffineTransform::identity) * path->getLocalToParent(set);
    // Applied from right to left: the corner goes from layer to world, from world to canvas and
    // from canvas to screen.
    const Float2 inView = canvas.canvasToScreen() * canvas.worldToCanvas() * layerToWorld * Float2{100, 0};
    const graphics::Point at = canvas.view()->convertToView(graphics::Point{inView.x, inView.y}, nullptr);
    ::testing::internal::CaptureStdout();
    // The touches carry times from the stepped clock, not the system's. Both use the id 77, so
    // they count as one finger, lifted 0.05 s after it came down.
    const double now = std::chrono::duration<double>(clock.now()).count();
    ui::test::sendTouch(*window, 77, ui::TouchPhase::began, at, now);
    ui::test::sendTouch(*window, 77, ui::TouchPhase::ended, at, now + 0.05);
    settle();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Closest curve:\n", 0), 0u) << out;
    EXPECT_EQ(canvas.view()->gestureRecognizers().size(), count) << "one tap served, the recogniser gone";
}

TEST(DebugCurveSearch, TheNearestSampledCurveWithinTheGrownBoxes) {
    // Three points joined by straight edges. A point's controls are offsets from it, so zero
    // offsets put the control points of each expected curve on its ends.
    Path path;
    Path::Subpath open;
    for (const Float2 p : {Float2{0, 0}, Float2{100, 0}, Float2{100, 100}})
        open.controlPoints.push_back(PathControlPoint{p, {0, 0}, {0, 0}});
    open.closed = false;
    path.subpaths = {open};
    struct Case {
        const char* what;
        Float2 tap;
        std::optional<CubicBezier> expected;
    };
    // The first edge lies on y = 0 and its box grows by 20, so a tap at y = -20 still counts and
    // one at -20.5 does not. The tap at (40, 45) is about 3.5 from the diagonal between the last
    // and the first point and 45 from the first edge. The pair that would close the subpath is
    // thus searched even when it is open.
    const Case cases[] = {
        {"far from every box", {300, 300}, std::nullopt},
        {"just outside the margin", {50, -20.5f}, std::nullopt},
        {"on the box's grown edge", {50, -20}, CubicBezier({0, 0}, {0, 0}, {100, 0}, {100, 0})},
        {"on a control point: the earlier curve ending there", {100, 0},
         CubicBezier({0, 0}, {0, 0}, {100, 0}, {100, 0})},
        {"near the closing pair of an open subpath", {40, 45}, CubicBezier({100, 100}, {100, 100}, {0, 0}, {0, 0})},
    };
    for (const Case& c : cases) EXPECT_EQ(da::closestCurve(path, c.tap), c.expected) << c.what;
}

TEST_F(DebugPanelActionsTest, VectorCountsTheGapNoticeTheTouchedCurveAndTheCanvasTexts) {
    open();
    AnimationClip& clip = *animationEditor().currentClip();
    // The fixture's clip holds no vector content of its own.
    {
        // Checked to be zero first, because the exact totals expected below count the added square
        // alone.
        da::VectorCounts none;
        for (const auto& [id, layer] : clip.layers) da::countVectorContent(*layer, none);
        ASSERT_EQ(none, da::VectorCounts{});
    }
    const auto path = selectedPath();
    present();
    EXPECT_EQ(printed(T::vector, "Count Vector Shapes, Subpaths & Curves in Clip"),
              "\nTotal Counts in Clip:\nShapes: 1\nSubpaths: 1\nBézier Curves: 4\n"
              "\nSelected layer:\nShapes: 1\nSubpaths: 1\nBézier Curves: 4\n");
    // The closed square has four curves. Opening it drops the one from the last point back to the
    // first, which leaves three in the same single subpath.
    path->path.subpaths[0].closed = false;
    da::VectorCounts counts;
    da::countVectorContent(*path, counts);
    EXPECT_EQ(counts, (da::VectorCounts{1, 1, 3}));
    const auto pixels = addToDrawing(std::make_shared<PixelLayer>(GUID("pix")));
    ed().setSelectedLayer(pixels->id());
    EXPECT_NE(printed(T::vector, "Count Vector Shapes, Subpaths & Curves in Clip")
                  .find("\nSelected layer:\nShapes: 0\nSubpaths: 0\nBézier Curves: 0\n"),
              std::string::npos);

    // The gap-closing notice: ungrouped, then inside a group.
    EXPECT_EQ(printed(T::vector, "Visualize Gap Closing Lines"), "no vector group selected\n");
    const auto group = addToDrawing(std::make_shared<GroupLayer>(GUID("vg")));
    // The parent id alone puts the layer in the group for this action; the group's list of
    // children is not filled in.
    pixels->parentGroupId = group->id();
    EXPECT_EQ(printed(T::vector, "Visualize Gap Closing Lines"),
              "Querying the vector gap closing lines is only supported if the DEVELOP define is set.\n");

    // The touched curve: one recogniser per use, none once it has served; a pixel layer gives the notice.
    const auto& recognizers = ed().canvas()->view()->gestureRecognizers();
    // The list is held by reference, so its size is read afresh after the press.
    const size_t count = recognizers.size();
    press(T::vector, "Print touched Bezier Curve");
    EXPECT_EQ(recognizers.size(), count + 1);
    ::testing::internal::CaptureStdout();
    da::printTouchedCurve(animationEditor(), {1, 1});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "A path layer must be selected\n");

    // The canvas's transform texts.
    EXPECT_EQ(da::shortestFloatText(1), "1.0");
    // The text is the shortest that names the float, so 0.1f gives 0.1 without further digits,
    // while a whole number keeps one decimal as in 1.0.
    EXPECT_EQ(da::shortestFloatText(0.1f), "0.1");
    EXPECT_EQ(da::shortestFloatText(-2.5f), "-2.5");
    const Transform& t = ed().canvas()->worldFlipToCanvasTransform();
    EXPECT_EQ(control<InputControl<std::string>>(T::canvas, "Position").value(), da::positionText(t));
    EXPECT_EQ(control<InputControl<std::string>>(T::canvas, "Rotation").value(), da::shortestFloatText(t.rotation));
}

}  // namespace
}  // namespace pemlark::editorscreentest
