// The editor view of an open clip: the refresh by flags, the key commands and their priority,
// the brush steps, Ctrl and the wheel over the canvas, the timeline and the straight ruler, the
// top toolbar's width, the project group's compact switch, the side toolbars' conditions and
// frames, full screen, the stylus and dropped files.
#include "engine/canvas/DrawingGuideGizmo.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/views/NotificationView.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbar.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbarItem.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/toolkit/views/NotificationView.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/editor/EditorTopToolbar.hpp"
#include "engine/ui/timeline/TimelineTaps.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/TextField.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/PointerEvents.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace pemlark::editorscreentest {
namespace {

using A = KeyboardShortcutEditorAction;
using F = RefreshFlags;
using Counts = EditorViewController::RefreshCounts;

// The helpers work on the open editor view, so a test calls open() before using them. Without a
// size, open() gives a 1920 by 1080 window at scale 1, and fixed positions in the tests, such as
// 1870 or {960, 540}, hold for that size.
class EditorViewTest : public EditorScreenFixture {
protected:
    // Reads the view's running counters around one refresh and returns the difference, so
    // refreshes already made while the screen opened do not count.
    [[nodiscard]] Counts refreshed(RefreshFlags flags) {
        const Counts before = view().refreshCounts();
        view().refresh(flags);
        const Counts after = view().refreshCounts();
        // Each part is subtracted by name. A counter added to RefreshCounts needs its own
        // subtraction here, or the returned value says nothing about it.
        Counts d;
        d.fullScreen = after.fullScreen - before.fullScreen;
        d.handedness = after.handedness - before.handedness;
        d.rightToolbar = after.rightToolbar - before.rightToolbar;
        d.leftToolbar = after.leftToolbar - before.leftToolbar;
        d.inspector = after.inspector - before.inspector;
        d.topToolbar = after.topToolbar - before.topToolbar;
        d.layersPanelTop = after.layersPanelTop - before.layersPanelTop;
        d.layersPanelBottom = after.layersPanelBottom - before.layersPanelBottom;
        d.drawingGuide = after.drawingGuide - before.drawingGuide;
        d.colorPicker = after.colorPicker - before.colorPicker;
        return d;
    }
    // Null when the active tool is of another kind, so callers select the brush first and check
    // the result.
    [[nodiscard]] std::shared_ptr<BrushTool> brushTool() const {
        return std::dynamic_pointer_cast<BrushTool>(ed().activeTool());
    }
    // A key pressed and released through the window, then a second of settling.
    void press(std::string_view key, uint32_t modifiers = ui::KEY_MODIFIER_NONE) {
        ui::Key k;
        k.characters = std::string(key);
        // Shift types the capital, as a keyboard does.
        if (modifiers & ui::KEY_MODIFIER_SHIFT)
            for (char& ch : k.characters) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        // Keeps the key as passed in, without the capital: press("g") with Shift sends "G" as the
        // characters and "g" here. A key such as "+" has no capital and is the same in both.
        k.charactersIgnoringModifiers = std::string(key);
        k.modifierFlags = modifiers;
        // Press and release go out back to back, before the clock moves, so no key is still held
        // when the next one is sent.
        window->sendKey(ui::PressPhase::began, k, false, 0);
        window->sendKey(ui::PressPhase::ended, k, false, 0);
        // One refresh moves the manual clock by 17 ms. An easing or a sliding panel started by the
        // key is still under way after that, so tests that read its end settle again with a larger
        // count.
        settle(1);
    }
};

TEST_F(EditorViewTest, EachRefreshFlagTouchesOnlyTheChromeItCanChange) {
    open();
    struct Row {
        const char* name;
        RefreshFlags flags;
        // The expected number of refreshes of each part for one call. The counters for full
        // screen, handedness, the lower layers panel and the colour picker are measured by
        // refreshed() but have no column here.
        int64_t right, left, inspector, top, panelTop, guide;
    };
    // Read a row as flag, then right, left, inspector, top, panel top and guide. For example
    // changeTool expects 0, 1, 1, 1, 0, 0: the left toolbar, the inspector and the top toolbar
    // once each, the others not at all. The last row expects 1 everywhere, so a part that several
    // flags ask for is still refreshed a single time.
    const Row rows[] = {
        {"changeSelection", F::changeSelection, 0, 0, 0, 0, 0, 0},
        {"changeDrawingGuideState", F::changeDrawingGuideState, 1, 0, 1, 0, 0, 1},
        {"undoOrRedo", F::undoOrRedo, 1, 1, 1, 0, 0, 0},
        {"changeTool", F::changeTool, 0, 1, 1, 1, 0, 0},
        {"changeFrame", F::changeFrame, 0, 0, 0, 1, 0, 0},
        {"addOrRemoveUndoableAction", F::addOrRemoveUndoableAction, 1, 0, 0, 0, 0, 0},
        {"changeEffect", F::changeEffect, 0, 1, 1, 1, 0, 0},
        {"changeDrawingLayer", F::changeDrawingLayer, 1, 0, 1, 1, 0, 0},
        {"changeToolbarExpansion", F::changeToolbarExpansion, 0, 0, 0, 0, 1, 0},
        {"changedSelectedBrush", F::changedSelectedBrush, 0, 0, 0, 1, 0, 0},
        {"modifyAnimation", F::modifyAnimation, 0, 0, 0, 0, 0, 0},
        {"all", F::all, 1, 1, 1, 1, 1, 1},
    };
    // The rows share one open screen. That works because each row looks at differences and not at
    // totals.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Counts d = refreshed(row.flags);
        EXPECT_EQ(d.rightToolbar, row.right);
        EXPECT_EQ(d.leftToolbar, row.left);
        EXPECT_EQ(d.inspector, row.inspector);
        EXPECT_EQ(d.topToolbar, row.top);
        EXPECT_EQ(d.layersPanelTop, row.panelTop);
        EXPECT_EQ(d.drawingGuide, row.guide);
    }
}

TEST_F(EditorViewTest, TheKeyCommandsAreTheDefaultsInActionOrderWithTheUsersOverridesAndUnbindings) {
    open();
    const std::vector<KeyCommand>& commands = view().editorKeyCommands().storedKeyCommands();
    ASSERT_EQ(commands.size(), 58u);
    // A command's index equals its action's number. The lookups below by size_t(A::delete_) and
    // size_t(A::back) depend on this, and so does a new action's place in the list.
    for (size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(int64_t(commands[i].action), int64_t(i));
    EXPECT_EQ(commands[0].input, "z");
    EXPECT_EQ(commands[0].modifierFlags, KeyModifierFlags::command);
    EXPECT_EQ(commands[1].modifierFlags, KeyModifierFlags::command | KeyModifierFlags::shift);
    EXPECT_EQ(commands[size_t(A::delete_)].input, KeyboardShortcut::UIKeyInputDelete);
    EXPECT_EQ(commands[size_t(A::back)].input, KeyboardShortcut::UIKeyInputEscape);

    // Two overrides in one map: the eraser gets a new key and modifier, and the brush loses its
    // command. The 58 commands become 57.
    KeyboardShortcutMap custom;
    custom[A::eraserTool] = KeyboardShortcut{KeyboardModifierKey::option, "x"};
    custom[A::brushTool] = KeyboardShortcut{{}, ""};
    view().makeKeyCommands(custom);
    const std::vector<KeyCommand>& rebound = view().editorKeyCommands().storedKeyCommands();
    ASSERT_EQ(rebound.size(), 57u) << "the empty key unbinds its action";
    for (const KeyCommand& command : rebound) EXPECT_NE(command.action, A::brushTool);
    // With one command gone, the index no longer stands for the action, so the eraser is looked up
    // by its action.
    const auto eraser = std::find_if(rebound.begin(), rebound.end(), [](const auto& c) { return c.action == A::eraserTool; });
    ASSERT_NE(eraser, rebound.end());
    EXPECT_EQ(eraser->input, "x");
    // The option key of a stored shortcut arrives as the alternate flag of the key command.
    EXPECT_EQ(eraser->modifierFlags, KeyModifierFlags::alternate);
}

TEST_F(EditorViewTest, TheCommandsYieldToAFocusedTextFieldAndWinOtherwise) {
    open();
    // Asks the view for its commands afresh, checks that they agree on one priority and returns
    // it. A list in which just some commands yielded to a text field would fail inside the lambda,
    // whichever value came back.
    const auto priority = [&] {
        const std::vector<ui::KeyCommand> commands = view().keyCommands();
        EXPECT_EQ(commands.size(), 58u + EditorKeyCommands::extraKeyCommands().size())
            << "the bindable actions, then the keys of the crop and gradient tools and Ctrl++";
        const bool first = commands.front().wantsPriorityOverSystemBehavior;
        for (const ui::KeyCommand& c : commands) EXPECT_EQ(c.wantsPriorityOverSystemBehavior, first) << c.action;
        return first;
    };
    EXPECT_TRUE(priority());
    auto field = std::make_shared<ui::TextField>(graphics::Rect{{100, 100}, {200, 30}});
    window->addSubview(field);
    // An assertion and not an expectation: if the field did not take the focus, the check after it
    // would say nothing about yielding.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(priority());
    field->resignFirstResponder();
    // The priority comes back once the focus is gone, so it follows the first responder of the
    // moment and is not fixed when the commands are made.
    EXPECT_TRUE(priority());
}

TEST_F(EditorViewTest, KeysSwitchToolsUndoAndStepFramesThroughTheWindow) {
    open();
    // Starts from the brush, so that both the change to the eraser and the change back are real
    // switches.
    ed().setSelectedTool(ToolType::brush);
    press("e");
    EXPECT_EQ(ed().selectedTool(), ToolType::eraser);
    EXPECT_FALSE(view().banner().notificationView()->isHidden()) << "the banner names the tool";
    press("b");
    EXPECT_EQ(ed().selectedTool(), ToolType::brush);

    // Frame 1 is the first frame, so the step back has nowhere to go and the number must stay 1
    // instead of reaching 0.
    animationEditor().setCurrentFrame(1);
    press(",");
    EXPECT_EQ(animationEditor().currentFrame(), 1) << "no frame before the first";
    // Three steps from frame 1 give 4. The clip's length does not limit the frame number here.
    for (int i = 0; i < 3; ++i) press(".");
    EXPECT_EQ(animationEditor().currentFrame(), 4) << "past the clip's end is accepted";

    // Counted before the edit, because the checks compare with this number and not with an empty
    // history.
    const size_t undoSteps = screen->editContext()->history->undoStack().size();
    // Performed directly and not by its key. It supplies the one undoable step that the undo and
    // redo keys then act on: the stack goes from n to n + 1, back to n, and to n + 1 again.
    view().editorKeyCommands().perform(A::addDrawing);
    ASSERT_EQ(screen->editContext()->history->undoStack().size(), undoSteps + 1);
    press("z", ui::KEY_MODIFIER_COMMAND);
    EXPECT_EQ(screen->editContext()->history->undoStack().size(), undoSteps) << "undone";
    press("z", ui::KEY_MODIFIER_COMMAND | ui::KEY_MODIFIER_SHIFT);
    EXPECT_EQ(screen->editContext()->history->undoStack().size(), undoSteps + 1);
}

TEST_F(EditorViewTest, BrushSizeStepsAndStrengthClampFollowTheirTables) {
    struct Step {
        int64_t size;
        bool increase;
        int64_t expected;
    };
    // A size on the edge of a band takes the step of the side it moves into. From 10 the step down
    // is 1 (to 9) but the step up is 5 (to 15); from 300 it is 50 down (to 250) but 100 up (to
    // 400). Just past the edge the larger step applies downwards: 11 goes to 6 and 301 to 201.
    for (const Step& s : {Step{11, false, 6}, Step{10, false, 9}, Step{300, false, 250}, Step{301, false, 201},
                          Step{10, true, 15}, Step{300, true, 400}, Step{1, false, 0}, Step{50, true, 60}}) {
        SCOPED_TRACE(std::to_string(s.size) + (s.increase ? " up" : " down"));
        const int64_t step = EditorKeyCommands::brushSizeStep(s.size, s.increase);
        // brushSizeStep returns the distance without a sign, so the caller adds or subtracts it
        // according to the direction.
        EXPECT_EQ(s.increase ? s.size + step : s.size - step, s.expected);
    }

    open();
    ed().setSelectedTool(ToolType::brush);
    const auto tool = brushTool();
    // The tool has to hold a brush before its size and strength can be set through the controls.
    ASSERT_TRUE(tool && tool->brush());
    // The same case as in the table, 11 - 5 = 6, now through the command, which shows that the
    // command uses the table's step.
    tool->controls().setBrushSize(11);
    view().editorKeyCommands().perform(A::decreaseBrushSize);
    EXPECT_EQ(tool->controls().brushSize(), 6);
    // 0.98 is so close to the top that a step larger than 0.02 would pass 1, so the result shows
    // the clamp. The 0.03 below does the same at 0.
    tool->controls().setBrushStrength(0.98f);
    view().editorKeyCommands().perform(A::increaseBrushStrength);
    EXPECT_FLOAT_EQ(tool->controls().brushStrength(), 1);
    tool->controls().setBrushStrength(0.03f);
    view().editorKeyCommands().perform(A::decreaseBrushStrength);
    EXPECT_FLOAT_EQ(tool->controls().brushStrength(), 0);
}

TEST_F(EditorViewTest, ZoomStepsStopAtTheLimitAndRotationStepsThirtyDegrees) {
    open();
    Canvas& canvas = *ed().canvas();
    Transform t = canvas.worldFlipToCanvasTransform();
    // The limit is read from the canvas and not written as a number, so the test holds for
    // whatever maximum the canvas has.
    const float maxScale = canvas.transformLimits().maxScale;
    t.scale = {maxScale, maxScale};
    // Starts exactly on the limit, where a further step in must change nothing.
    canvas.setWorldFlipToCanvas(t, false, 0);
    view().editorKeyCommands().perform(A::canvasZoomIn);
    // 20 refreshes are 340 ms on the manual clock, enough for the zoom to finish. Without them the
    // unchanged scale would prove nothing, as an animated step starts from the old scale anyway.
    settle(20);
    EXPECT_FLOAT_EQ(canvas.worldFlipToCanvasTransform().scale.x, maxScale) << "zoom in stops at the limit";
    view().editorKeyCommands().perform(A::canvasZoomOut);
    // Read before the clock moves: the step out has been asked for, but the scale has not begun to
    // change.
    EXPECT_FLOAT_EQ(canvas.worldFlipToCanvasTransform().scale.x, maxScale) << "a zoom step animates";
    settle(20);
    // A step out multiplies by 0.8 and a step in by 1.2, so one of each does not lead back to the
    // starting scale.
    EXPECT_FLOAT_EQ(canvas.worldFlipToCanvasTransform().scale.x, maxScale * 0.8f);
    const float rotation = canvas.worldFlipToCanvasTransform().rotation;
    view().editorKeyCommands().perform(A::canvasRotatePositive);
    // 0.52359873 is thirty degrees in radians. The value is read without settling, since rotation
    // is applied at once while zoom is eased.
    EXPECT_FLOAT_EQ(canvas.worldFlipToCanvasTransform().rotation, rotation + 0.52359873f) << "at once";
}

// Keys pressed faster than the zoom eases step from where the view is going, not from where the
// easing has got to: the view ends the same whatever the pace of the keys.
TEST_F(EditorViewTest, ZoomAndRotationStepsPressedDuringAZoomsEasingAddUpToTheirWholeSteps) {
    struct Case {
        const char* name;
        std::vector<KeyboardShortcutEditorAction> keys;
        float scale;     // times the scale before
        float rotation;  // radians added
    };
    using A = KeyboardShortcutEditorAction;
    open();
    Canvas& canvas = *ed().canvas();
    // Both the start of each case and the base that the results are compared with.
    const Transform start = canvas.worldFlipToCanvasTransform();
    // The expected scales are products of whole steps: 1.2 x 1.2 = 1.44, three times 1.2 gives
    // 1.728, and 1.2 x 0.8 = 0.96. The last case mixes an eased step with an immediate one: the
    // turn must neither stop the zoom at its halfway scale nor be lost when the zoom ends.
    for (const Case& c : {Case{"in, in", {A::canvasZoomIn, A::canvasZoomIn}, 1.44f, 0},
                          Case{"in, in, in", {A::canvasZoomIn, A::canvasZoomIn, A::canvasZoomIn}, 1.728f, 0},
                          Case{"in, out", {A::canvasZoomIn, A::canvasZoomOut}, 0.96f, 0},
                          Case{"in, rotate", {A::canvasZoomIn, A::canvasRotatePositive}, 1.2f, 0.52359873f}}) {
        SCOPED_TRACE(c.name);
        // Puts the canvas back before each case, so that no case builds on the zoom or the turn of
        // the one before.
        canvas.setWorldFlipToCanvas(start, false, 0);
        for (const A key : c.keys) {
            view().editorKeyCommands().perform(key);
            // Two refreshes are 34 ms, so the next key arrives in the middle of the easing. If a
            // step counted from the scale on show at that moment, "in, in" would end below 1.44.
            settle(2);  // a fraction of the easing
        }
        // Lets the last easing finish; the comparison is with where the view comes to rest.
        settle(20);
        const Transform t = canvas.worldFlipToCanvasTransform();
        EXPECT_NEAR(t.scale.x / start.scale.x, c.scale, 1e-4);
        EXPECT_NEAR(t.rotation - start.rotation, c.rotation, 1e-5);
    }
}

TEST_F(EditorViewTest, CtrlAndTheWheelOverTheCanvasZoomAboutThePointerAndTheWheelPans) {
    open();
    Canvas& canvas = *ed().canvas();
    ui::View* canvasView = ui::test::findViewByAccessibilityIdentifier(*window, "editor/canvas");
    ASSERT_TRUE(canvasView);
    // Converting to a null view gives window coordinates, which is what sendScroll and sendHover
    // take.
    const graphics::Rect frame = canvasView->convertToView(canvasView->bounds(), nullptr);
    // A point 40% across and 60% down, away from the canvas's centre.
    const graphics::Point at{frame.minX() + frame.width() * 0.4, frame.minY() + frame.height() * 0.6};
    // A positive amount turns the wheel up and a negative one down. The refresh after it lets the
    // canvas take the scroll in before the transform is read.
    const auto scroll = [&](double unitsY, bool control) {
        window->sendScroll(ui::wheelScrollInput(0, unitsY, control, false, at, 0));
        settle(1);
    };
    // The brush under a mouse pointer that rests over the canvas, as in the program.
    ed().setSelectedTool(ToolType::brush);
    // The pointer is placed as an indirect pointer at the same point the wheel uses, so the
    // brush's hover state is present while the scrolls arrive.
    ui::HoverSample hover;
    hover.location = at;
    hover.type = ui::TouchType::indirectPointer;
    window->sendHover(hover);
    settle(1);
    const Transform before = canvas.worldFlipToCanvasTransform();
    scroll(1, true);
    const Transform zoomed = canvas.worldFlipToCanvasTransform();
    EXPECT_GT(zoomed.scale.x, before.scale.x * 1.05f) << "Ctrl and the wheel up zoom in";
    // Two units down cancel the one unit up and go one further, so the scale ends below where it
    // was before the first scroll and not merely below the zoomed one.
    scroll(-2, true);
    EXPECT_LT(canvas.worldFlipToCanvasTransform().scale.x, before.scale.x * 0.95f) << "and down zoom out";
    const Transform out = canvas.worldFlipToCanvasTransform();
    scroll(-1, false);
    // Compared exactly and without a tolerance: panning must leave the scale untouched, not just
    // close.
    EXPECT_EQ(canvas.worldFlipToCanvasTransform().scale.x, out.scale.x) << "the plain wheel does not zoom";
    EXPECT_NE(canvas.worldFlipToCanvasTransform().position.y, out.position.y) << "it pans";
}

// One Ctrl+wheel notch zooms the timeline's frames and the canvas by one step, as each notch of a
// slow series (a gesture each) or of a quick burst (one gesture) does.
TEST_F(EditorViewTest, OneCtrlWheelNotchZoomsTheTimelineAndTheCanvasByOneStepAsEachOfASeriesDoes) {
    open();
    // The view hands the timeline out under a more general type. The cast gives the rows and the
    // tap handling that the test needs.
    const auto timeline = std::dynamic_pointer_cast<TimelineViewController>(view().timeline());
    ASSERT_TRUE(timeline);
    const auto rows = timeline->rows();
    ui::View* canvasView = find("editor/canvas");
    ASSERT_TRUE(rows && canvasView);
    const graphics::Rect rowsFrame = rows->convertToView(rows->bounds(), nullptr);
    const graphics::Rect canvasFrame = canvasView->convertToView(canvasView->bounds(), nullptr);
    // Ties a point in the window to a function that reads the zoom there, so the same cases run
    // over the timeline and the canvas. The value is read at each call, as it changes while the
    // cases run.
    struct Target {
        const char* label;
        graphics::Point at;
        std::function<double()> zoom;
    };
    const Target targets[] = {
        {"the timeline's frame width", {rowsFrame.minX() + 300, rowsFrame.minY() + 25},
         [&] { return animationEditor().perClipEditState().singleFrameWidth; }},
        {"the canvas's scale", {canvasFrame.minX() + canvasFrame.width() * 0.4, canvasFrame.minY() + canvasFrame.height() * 0.4},
         [&] { return double(ed().canvas()->worldFlipToCanvasTransform().scale.x); }},
    };
    struct Case {
        const char* label;
        int notches;
        int refreshesBetween;  // 17 ms each; the wheel's gesture ends 0.2 s after its last notch
    };
    // The pauses fall on either side of the 0.2 s that end a gesture. 30 refreshes are 510 ms, so
    // the three notches of the slow series are three gestures; 2 refreshes are 34 ms, so the six
    // of the burst stay one.
    const Case cases[] = {{"one notch", 1, 0}, {"a slow series", 3, 30}, {"a quick burst", 6, 2}};
    for (const Target& target : targets) {
        SCOPED_TRACE(target.label);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            // Read again for each case, because the zoom is not put back in between and each case
            // starts where the last one ended.
            const double before = target.zoom();
            for (int i = 0; i < c.notches; ++i) {
                // The pause goes between notches and not before the first, so a single notch
                // follows directly on the reading of the old zoom.
                if (i > 0) settle(c.refreshesBetween);
                window->sendScroll(ui::wheelScrollInput(0, -1, true, false, target.at, ui::mediaTime()));
            }
            // 340 ms is longer than the 0.2 s after the last notch, so the gesture has ended and
            // its whole effect is in place.
            settle(20);
            // The notches turn the wheel down, so each divides the zoom by ZOOM_STEP: three of
            // them give ZOOM_STEP to the power of -3, whether they made up three gestures or one.
            EXPECT_NEAR(target.zoom() / before, std::pow(ui::ZOOM_STEP, -c.notches), 1e-5);
        }
    }
    EXPECT_FALSE(timeline->taps().isChangingTimelineZoom()) << "the wheel rests";
}

// The straight ruler takes the two-finger touches that begin on it, to move and turn itself, and
// ignores their scale; the canvas zooms by those that begin beside it. One Ctrl+wheel notch, a
// pinch of scale alone, acts as such a touch pinch does in each place: over a turned ruler it
// neither zooms the canvas nor turns the ruler.
TEST_F(EditorViewTest, CtrlAndTheWheelOverTheStraightRulerActAsATouchPinchThereDoes) {
    open();
    toggleRuler(ed());
    settle(10);
    // The gizmo is found by its identifier, but its own type is needed for the coordinate
    // conversion and the hit test below.
    auto* gizmo = dynamic_cast<DrawingGuideGizmo*>(find("editor/guides"));
    ASSERT_TRUE(gizmo);
    // A copy of the state, changed here and set again before each case. The ruler's angle and
    // origin in it are also what the results are compared with.
    GuidesAndRulerState turned = *drawingGuidesState(ed());
    ASSERT_EQ(turned.rulerType, RulerType::line);
    // Along (0.8, 0.6), so that fingers on whole points along it meet the line exactly.
    const Float2 along{0.8f, 0.6f};
    // The vector has length 1 (0.64 + 0.36), so it serves both as the ruler's direction and as a
    // unit of distance along it. A finger 30 points out lies at (24, 18), and every further 5
    // points add (4, 3), again whole numbers.
    turned.rulerRotation = std::atan2(along.y, along.x);
    Canvas& canvas = *ed().canvas();
    const Transform start = canvas.worldFlipToCanvasTransform();
    // In the window: the ruler's middle, or 150 points off it across the line.
    const auto point = [&](bool onRuler) {
        // The ruler's origin is in world coordinates: first world to canvas, then canvas to
        // screen, and last the gizmo's conversion to the window.
        const Float2 middle = canvas.canvasToScreen() * canvas.worldToCanvas() * turned.rulerOrigin;
        // (-y, x) is the direction at right angles to the line. Times 150 it is an offset of (-90,
        // 120), which keeps the distance to the line at 150 points.
        const Float2 p = onRuler ? middle : middle + Float2{-along.y, along.x} * 150;
        const graphics::Point q = gizmo->convertToView(graphics::Point{p.x, p.y}, nullptr);
        // Rounded, so that adding the fingers' whole offsets gives whole window points.
        return graphics::Point{std::round(q.x), std::round(q.y)};
    };
    // One running time for all the touch pinches, moved on by 0.02 s per sample, so the stamps
    // keep rising from one case to the next.
    double time = ui::mediaTime();
    // Two fingers along the ruler's line, 60 points apart, opening to 120 about the point.
    const auto touchPinch = [&](graphics::Point at) {
        // Sends both fingers in one batch, each at the same distance from the point on opposite
        // sides. The middle of the pinch therefore stays put and its angle stays that of the
        // ruler; just the spread changes.
        const auto send = [&](ui::TouchPhase phase, float half) {
            std::vector<ui::TouchInput> inputs;
            for (const auto& [id, side] : {std::pair{1, -1.0f}, std::pair{2, 1.0f}}) {
                const graphics::Point p{at.x + along.x * half * side, at.y + along.y * half * side};
                inputs.push_back({uint64_t(id), phase, {ui::test::touchSample(p, time)}, std::nullopt});
            }
            window->sendTouches(time, inputs);
            time += 0.02;
            settle(1);
        };
        // Half the distance runs from 30 to 60 in steps of 5, so the fingers go from 60 to 120
        // points apart over seven samples.
        for (int i = 0; i <= 6; ++i) send(i == 0 ? ui::TouchPhase::began : ui::TouchPhase::moved, 30 + 5.0f * float(i));
        // Lifted at the distance of the last move, so the release adds no movement of its own.
        send(ui::TouchPhase::ended, 60);
    };
    const auto notch = [&](graphics::Point at) { window->sendScroll(ui::wheelScrollInput(0, 1, true, false, at, ui::mediaTime())); };
    struct Case {
        const char* label;
        bool onRuler;
        bool wheel;
    };
    // The notch first, on a ruler no pinch has turned since the project opened.
    for (const Case& c : {Case{"a notch on the ruler", true, true}, Case{"fingers on the ruler", true, false},
                          Case{"a notch beside it", false, true}, Case{"fingers beside it", false, false}}) {
        SCOPED_TRACE(c.label);
        // Canvas and ruler are both reset before each case, as the cases beside the ruler zoom the
        // canvas and would otherwise shift the next case's starting scale.
        canvas.setWorldFlipToCanvas(start, false, 0);
        setDrawingGuidesState(ed(), turned);
        settle(2);
        // Worked out after the reset has settled, since the ruler's place in the window depends on
        // the canvas's transform.
        const graphics::Point at = point(c.onRuler);
        // Confirms that the point means what the case says: the gizmo takes touches on the ruler
        // and lets those beside it through. Without this, a misplaced point could pass for a ruler
        // that ignores zooming.
        ASSERT_EQ(window->hitTest(at, nullptr).get() == gizmo, c.onRuler);
        c.wheel ? notch(at) : touchPinch(at);
        settle(20);
        const double zoom = canvas.worldFlipToCanvasTransform().scale.x / start.scale.x;
        if (c.onRuler)
            EXPECT_EQ(zoom, 1) << "the canvas stays";
        else if (c.wheel)
            EXPECT_NEAR(zoom, ui::ZOOM_STEP, 1e-5) << "one step";
        else
            EXPECT_GT(zoom, 1.2);
        // Checked in all four cases. Beside the ruler this shows that zooming the canvas does not
        // change the ruler's stored angle or origin, which are kept in the world's coordinates.
        const GuidesAndRulerState after = *drawingGuidesState(ed());
        EXPECT_FLOAT_EQ(after.rulerRotation, turned.rulerRotation) << "the ruler keeps its angle";
        EXPECT_NEAR(after.rulerOrigin.x, turned.rulerOrigin.x, 1e-3f) << "and its place";
        EXPECT_NEAR(after.rulerOrigin.y, turned.rulerOrigin.y, 1e-3f);
    }
}

TEST_F(EditorViewTest, TheTopToolbarsWidthIsItsBaseThePreferredWidthsAndTheGaps) {
    auto toolbar = EditorTopToolbar::make({{0, 0}, {1200, 50}});
    // Expansion is switched off and the spacing fixed, so the width depends on the buttons, their
    // gaps and the compact threshold alone.
    toolbar->expandingToolbar()->expandable = false;
    toolbar->expandingToolbar()->preferredDefaultSpacing = 10;
    const auto button = [](double width) {
        auto item = ExpandingToolbarItem::make(graphics::Rect{{0, 0}, {width, 40}});
        item->preferredWidth = width;
        item->compactWidthFactor = 0.8;
        return item;
    };
    // The width constraint is brought up to date by refresh(), so the frame and the threshold are
    // set before it and the constant is read after it.
    const auto width = [&](double frameWidth, std::optional<double> threshold) {
        toolbar->setFrame({{0, 0}, {frameWidth, 50}});
        toolbar->compactModeWidthThreshold = threshold;
        toolbar->refresh();
        return toolbar->expandingToolbarWidth()->constant();
    };
    toolbar->configure({}, {{[] { return true; }, {button(40), button(40), button(40)}, std::nullopt}});
    // The base of 69, three buttons of 40 and the two gaps of 10 between them: 69 + 120 + 20 =
    // 209.
    EXPECT_DOUBLE_EQ(width(1200, 1000), 209);
    EXPECT_DOUBLE_EQ(width(999.5, 1000), 177) << "compact below the threshold";
    // A width equal to the threshold still gets the full layout; compact mode starts strictly
    // below it, as 999.5 shows.
    EXPECT_DOUBLE_EQ(width(1000, 1000), 209);
    EXPECT_DOUBLE_EQ(width(10, std::nullopt), 209) << "never compact without a threshold";
    EXPECT_FALSE(toolbar->expandingToolbar()->isHidden());

    // Two items of two: the gap after the first item's last button counts; a custom spacing on
    // the very last button is ignored, on an earlier item's last button it applies.
    toolbar->setExpandingToolbarItems({{[] { return true; }, {button(40), button(40)}, std::unordered_map<int64_t, double>{{1, 30}}},
                                       {[] { return true; }, {button(40), button(40)}, std::unordered_map<int64_t, double>{{1, 99}}},
                                       {[] { return false; }, {button(500)}, std::nullopt}});
    // The base, four buttons of 40, the gap of 10 inside the first item, its custom 30 after
    // button 1, and the gap of 10 inside the second. The custom 99 follows the last button on
    // show, and the item with the false condition adds none of its 500.
    EXPECT_DOUBLE_EQ(width(1200, std::nullopt), 69 + 160 + 10 + 30 + 10);

    toolbar->setExpandingToolbarItems({{[] { return false; }, {button(40)}, std::nullopt}});
    // Called for its refresh and not for its result: the toolbar decides there whether anything is
    // left to show.
    width(1200, std::nullopt);
    EXPECT_TRUE(toolbar->expandingToolbar()->isHidden());
    // The two constraints take turns. If both were active, the main toolbar would be tied to the
    // edge and to the hidden toolbar at once.
    EXPECT_TRUE(toolbar->constraintForHiddenExpandingToolbar()->isActive()) << "the main toolbar reaches the edge";
    EXPECT_FALSE(toolbar->constraintForVisibleExpandingToolbar()->isActive());
}

TEST_F(EditorViewTest, TheBottomConstraintsFollowTheExpansion) {
    open();
    const EditorTopToolbar& top = *view().toolbars().topToolbar();
    ASSERT_EQ(top.expandingBottomConstraints().size(), 1u) << "the banner's";
    // Keeps hold of the constraint itself, so the later checks see its constant change in place.
    const auto& constraint = top.expandingBottomConstraints().front().constraint;
    EXPECT_DOUBLE_EQ(constraint->constant(), 15);
    view().toolbars().topToolbar()->expandingToolbar()->setExpanded(true);
    // Expanding adds 50 points, from 15 to 65, and collapsing takes the same 50 off again.
    EXPECT_DOUBLE_EQ(constraint->constant(), 65);
    // Expanding also leaves a flag with the editor. In the table of the refresh flags, this one
    // refreshes the top of the layers panel.
    EXPECT_TRUE(ed().needsRefreshFlags().contains(F::changeToolbarExpansion));
    view().toolbars().topToolbar()->expandingToolbar()->setExpanded(false);
    EXPECT_DOUBLE_EQ(constraint->constant(), 15);
}

TEST_F(EditorViewTest, AtMostSevenHundredFortyFourPointsOnlyTheMenuButtonShows) {
    // The two widths on either side of the switch: 744 is still compact, 745 is not.
    for (const double w : {744.0, 745.0}) {
        SCOPED_TRACE(w);
        open({w, 900});
        const auto& items = view().toolbars().customToolbarGroup()->items;
        ASSERT_EQ(items.size(), 7u);
        const bool compact = w <= 744;
        EXPECT_EQ(items[0]->hiddenCondition(), !compact) << "the menu button";
        // Items sit at the even places and spaces at the odd ones. The menu button at 0 and the
        // buttons at 2, 4 and 6 have opposite conditions, so either the menu or the separate
        // buttons show.
        for (const size_t i : {2u, 4u, 6u}) EXPECT_EQ(items[i]->hiddenCondition(), compact) << i;
        for (const size_t i : {1u, 3u, 5u}) EXPECT_FALSE(items[i]->hiddenCondition()) << "spaces";
        const auto menu = items[0]->popover();
        ASSERT_TRUE(menu);
        const auto withNavigation = std::dynamic_pointer_cast<ActionsPopover>(menu->popover);
        ASSERT_TRUE(withNavigation);
        // The menu button stands in for the hidden ones, so its popover begins with the
        // navigation. The popover of the last button begins with the export instead.
        EXPECT_EQ(withNavigation->actions.front().actions.front().title, "Projects");
        const auto actions = std::dynamic_pointer_cast<ActionsPopover>(items[6]->popover()->popover);
        EXPECT_EQ(actions->actions.front().actions.front().title, "export");
        EXPECT_EQ(actions->options.accessibilityId, "editor/actionsPopover");
        EXPECT_EQ(actions->actions.back().actions[0].title, "guides.enable_guides") << "no guides state";
        EXPECT_EQ(actions->actions.back().actions[1].title, "guides.enable_ruler");
    }
}

TEST_F(EditorViewTest, TheActionsPopoverOutlivingItsScreenDoesNothing) {
    open();
    // The test holds the popover itself, so it stays alive when the screen is closed and its
    // actions can still be pressed.
    const auto popover = screen->projectActions().makeActionsPopover(true);
    const std::weak_ptr<ui::ViewController> shown = screen;
    close();
    // close() lets go of the fixture's reference. If one of the actions held the screen strongly,
    // the weak pointer would still find it here, and pressing the actions would no longer test the
    // case after its end.
    ASSERT_TRUE(shown.expired()) << "the menu's actions hold their screen weakly";
    size_t pressed = 0;
    for (const ActionsPopover::Group& group : popover->actions)
        for (const ActionsPopover::Action& action : group.actions) {
            SCOPED_TRACE(action.title);
            action.onPress();
            // An action may put its work on the main queue instead of doing it at once, so the
            // queue is emptied before looking for effects.
            dispatch::drainMainQueue();
            ++pressed;
            EXPECT_TRUE(shown.expired()) << "nothing brings the screen back";
        }
    // Without a lower bound, an empty popover would pass the loop without pressing anything.
    EXPECT_GE(pressed, 4u) << "export, the guides and the project's actions were all pressed";
}

TEST_F(EditorViewTest, ExportPreselectsTheEditedClipAndFlippingTwiceRestoresTheCanvas) {
    open();
    screen->openExportDialog();
    EXPECT_EQ(screen->projectActions().exportRequests(), 1);
    EXPECT_EQ(screen->projectActions().lastExportClip(), animationEditor().currentClip()->id());
    // The presentation needs a few refreshes before the export screen can be read as the presented
    // controller.
    settle();
    const auto exportScreen = std::dynamic_pointer_cast<ExportViewController>(screen->presentedViewController());
    ASSERT_TRUE(exportScreen) << "the export screen covers the editor";
    EXPECT_EQ(exportScreen->currentClipId, animationEditor().currentClip()->id());
    // The export screen refers to the editor weakly, hence the lock before comparing.
    EXPECT_EQ(exportScreen->animationEditor.lock(), screen->editor());
    EXPECT_EQ(exportScreen->modalPresentationStyle, ui::ModalPresentationStyle::fullScreen);
    // Opened from the editor, the clip is named through currentClipId and the list of chosen
    // resources stays empty. The library's way in below fills the list instead.
    EXPECT_TRUE(exportScreen->selectedResources.empty());
    // From the library: a chosen clip stays a clip; the screen shown is replaced.
    const GUID other = animationEditor().currentClip()->id();
    screen->libraryClient()->exportItems(*std::make_shared<LibraryViewController>(), {LibraryResourceHandle::animation(other)}, {GUID()});
    settle();
    const auto second = std::dynamic_pointer_cast<ExportViewController>(screen->presentedViewController());
    ASSERT_TRUE(second);
    // The second request must show a new controller with the library's choice, not the first one
    // with its old settings.
    EXPECT_NE(second, exportScreen);
    ASSERT_EQ(second->selectedResources.size(), 1u);
    EXPECT_EQ(second->selectedResources[0].id(), other);
    EXPECT_EQ(second->selectedFolders.size(), 1u);
    second->dismiss(false);
    settle();
    const auto popover = screen->projectActions().makeActionsPopover(false);
    const auto& flipX = popover->actions[1].actions[0];
    // The action is picked by its position, so its title is asserted first. A reordered menu then
    // fails here and not in the flip checks.
    ASSERT_EQ(flipX.title, "editor.flip_canvas_x");
    flipX.onPress();
    settle();
    EXPECT_TRUE(ed().canvas()->flipX());
    flipX.onPress();
    settle();
    EXPECT_FALSE(ed().canvas()->flipX());
}

TEST_F(EditorViewTest, CropAndGradientHaveTheirToolbarItemsKeysAndTooltips) {
    open();
    ed().setSelectedTool(ToolType::brush);
    Canvas& canvas = *ed().canvas();
    settle(20);  // the opening fit's easing is over
    const float before = canvas.worldFlipToCanvasTransform().scale.x;
    press("+", ui::KEY_MODIFIER_COMMAND | ui::KEY_MODIFIER_SHIFT);
    settle(20);
    EXPECT_NEAR(canvas.worldFlipToCanvasTransform().scale.x, before * 1.2f, before * 1e-3) << "Ctrl++ zooms in";

    // A reference to the live items, so highlights read through it later reflect the tool selected
    // at that time.
    const auto& tools = view().toolbars().leftToolbar()->groups()[0]->items;
    ASSERT_EQ(tools.size(), 11u) << "the nine tools, then crop and gradient";
    EXPECT_EQ(*tools[9]->accessibilityId, "editor/tool/crop");
    EXPECT_EQ(*tools[10]->accessibilityId, "editor/tool/gradient");
    struct Tip {
        size_t item;
        const char* expected;
    };
    for (const Tip& t : {Tip{2, "Brush (B)"}, Tip{5, "Fill (G)"}, Tip{9, "Crop (C)"}}) {
        SCOPED_TRACE(t.expected);
        EXPECT_EQ(tools[t.item]->type.button->toolTip(), t.expected);
    }
    EXPECT_EQ(tools[10]->type.button->toolTip(), "Gradient (Shift+G)\n" + localized("tool.gradient.help"))
        << "the gradient tool is entered through the colour panel, and its tip says so";

    // Calls the item's action with its own button, as a tap does, and so does not depend on where
    // the button lies.
    tools[9]->action(*tools[9]->type.button);
    EXPECT_EQ(ed().selectedTool(), ToolType::crop);
    EXPECT_TRUE(tools[9]->highlightedCondition().highlighted);
    EXPECT_EQ(view().banner().notificationView()->label()->text(), "Crop") << "named, though its description is empty";
    // Leaves the crop tool first; otherwise the key could do nothing and the check would still
    // pass.
    press("b");
    press("c");
    EXPECT_EQ(ed().selectedTool(), ToolType::crop) << "C selects it too";

    // No gradient is being edited, whether the colour panel is closed or open on a plain colour:
    // the gradient tool comes on without one (a drag paints nothing) and the banner says where
    // gradients are made; an open panel closes, as its plain colour would take the tool back.
    for (const bool panelOpen : {false, true}) {
        SCOPED_TRACE(panelOpen ? "the colour panel open" : "the colour panel closed");
        // Each round starts from another tool, so the key has to bring the gradient tool on and
        // does not find it already selected.
        ed().setSelectedTool(ToolType::crop);
        // Toggles just when the panel is not yet in the wanted state, as a toggle without the
        // check would open it in the round that needs it closed.
        if (panelOpen != bool(view().panels().colorPicker())) view().panels().toggleColorPicker();
        settle(20);
        ASSERT_EQ(bool(view().panels().colorPicker()), panelOpen);
        press("g", ui::KEY_MODIFIER_SHIFT);
        settle(20);
        EXPECT_EQ(ed().selectedTool(), ToolType::gradient);
        EXPECT_EQ(view().banner().notificationView()->label()->text(), localized("tool.gradient.no_gradient"));
        EXPECT_FALSE(view().panels().colorPicker());
        EXPECT_TRUE(tools[10]->highlightedCondition().highlighted);
    }
    // The plain key and the same key with Shift lead to different tools: "g" to the fill and
    // Shift+"g" to the gradient.
    press("g");
    EXPECT_EQ(ed().selectedTool(), ToolType::fill) << "a bindable action keeps its key";

}

TEST_F(EditorViewTest, SideToolbarItemsFollowTheSelectionAndTheHistory) {
    open();
    const Toolbar& right = *view().toolbars().rightToolbar();
    ASSERT_EQ(right.groups().size(), 2u);
    const auto& main = right.groups()[0]->items;
    const auto& history = right.groups()[1]->items;
    ed().setSelectedLayer(std::nullopt);
    // The selection was changed directly on the editor, so the toolbar's context is brought up to
    // date by hand before its conditions are read.
    right.refreshContext();
    EXPECT_TRUE(view().toolbars().rightToolbarContext().hideDeleteButton) << "no selected layer";
    EXPECT_TRUE(main[3]->hiddenCondition()) << "delete";
    EXPECT_FALSE(main[5]->hiddenCondition()) << "the 50-point space shows instead";
    EXPECT_TRUE(main[4]->hiddenCondition()) << "no selection: no clear-selection button";
    // Two spaces of different height stand at the top of the history group, and exactly one of
    // them shows in this state.
    EXPECT_FALSE(history[0]->hiddenCondition()) << "142 shows";
    EXPECT_TRUE(history[1]->hiddenCondition()) << "92 hides";
    EXPECT_FALSE(history[2]->enabledCondition()) << "undo on a fresh history";
    EXPECT_FALSE(history[3]->enabledCondition());
    view().editorKeyCommands().perform(A::addDrawing);
    EXPECT_TRUE(history[2]->enabledCondition()) << "after the first edit";

    const Toolbar& left = *view().toolbars().leftToolbar();
    ASSERT_EQ(left.groups().size(), 4u);
    EXPECT_TRUE(left.groups()[0]->condition()) << "the tools";
    EXPECT_FALSE(left.groups()[1]->condition()) << "the toolbox group never shows";
    EXPECT_FALSE(left.groups()[2]->condition()) << "no bone effect";
    EXPECT_FALSE(left.groups()[3]->condition()) << "no mesh effect";
    ed().setSelectedTool(ToolType::eraser);
    const auto& tools = left.groups()[0]->items;
    EXPECT_TRUE(tools[3]->highlightedCondition().highlighted) << "the eraser";
    EXPECT_FALSE(tools[2]->highlightedCondition().highlighted);
    // Taps the brush's item while the eraser is active, which shows that the item changes the tool
    // and not just its own highlight.
    tools[2]->action(*tools[2]->type.button);
    EXPECT_EQ(ed().selectedTool(), ToolType::brush);
}

TEST_F(EditorViewTest, LeftHandedModeSwapsTheSideToolbarsAndFullScreenMovesThemOut) {
    open();
    ASSERT_EQ(view().toolbars().leftToolbar()->view()->frame().origin.x, 0);
    // The window is 1920 wide, so 1870 leaves 50 points for the toolbar at the right edge.
    ASSERT_EQ(view().toolbars().rightToolbar()->view()->frame().origin.x, 1870);
    auto appearance = engine->preferences()->appearance();
    appearance.leftHandMode = true;
    // The preferences are changed as a whole: the copy is edited and stored back, and the refresh
    // after it makes the layout read them.
    engine->preferences()->setAppearance(appearance);
    view().refresh(F::changeTimelineLayout);
    EXPECT_TRUE(view().layout().isInLeftHandedMode());
    EXPECT_EQ(view().toolbars().rightToolbar()->view()->frame().origin.x, 0);
    EXPECT_EQ(view().toolbars().leftToolbar()->view()->frame().origin.x, 1870);
    EXPECT_EQ(view().toolbars().leftToolbar()->view()->frame().origin.y, 50);
    view().layout().toggleFullscreen();
    // The toggle takes effect on the layout with the editor's refresh, so the frames are read
    // after it.
    ed().refresh();
    EXPECT_TRUE(view().layout().isInFullScreenMode());
    // Left-handed mode still counts in full screen: the right toolbar leaves over the left edge to
    // -100, and the left one over the right edge to 1970, 50 points past the window.
    EXPECT_EQ(view().toolbars().rightToolbar()->view()->frame().origin.x, -100);
    EXPECT_EQ(view().toolbars().leftToolbar()->view()->frame().origin.x, 1970);
    EXPECT_TRUE(view().toolbars().topToolbar()->isHidden());
    const Rect visible = view().visibleCanvasRect(true, false);
    EXPECT_EQ(visible.size, (Float2{1920, 1080})) << "no insets in full screen";
    // The setting belongs to the engine's preferences and not to the screen, so it is put back
    // before the test ends.
    appearance.leftHandMode = false;
    engine->preferences()->setAppearance(appearance);
}

TEST_F(EditorViewTest, ASmallViewIsForcedIntoFullScreenUntilItGrows) {
    // 480 points high is too small for the normal layout. The later size keeps the width of 900
    // and grows just the height to 600, so here the height decides.
    open({900, 480});
    EXPECT_TRUE(view().layout().needsForcedFullscreenMode());
    EXPECT_TRUE(view().layout().isInFullScreenMode());
    // The toggle must not be stored as the user's wish. If it were, the view would stay in full
    // screen after growing and the last check would fail.
    view().layout().toggleFullscreen();
    ed().refresh();
    EXPECT_FALSE(view().layout().userRequestedFullscreenMode()) << "the forced-full-screen alert instead";
    EXPECT_TRUE(view().layout().isInFullScreenMode());

    window->setFrame({{0, 0}, {900, 600}});
    // The window and the screen's own view are both given the new size before the layout is asked
    // again.
    screen->view()->setFrame({{0, 0}, {900, 600}});
    settle();
    ed().refresh();
    EXPECT_FALSE(view().layout().needsForcedFullscreenMode());
    EXPECT_FALSE(view().layout().isInFullScreenMode());
}

// Guides and the ruler switched on by their keys are drawn over the page by a gizmo in front of
// the tools' gizmos; Edit Guides slides the properties in with the guide's settings and shows the
// handles; both switched off, the gizmo leaves the canvas. A project opened with guides on draws
// them at once.
TEST_F(EditorViewTest, GuidesAndTheRulerAreDrawnOverThePageAndEditGuidesOpensTheirSettings) {
    open();
    settle(10);
    // Counts the pixels in which at least one of the first three bytes differs by more than 8. The
    // fourth byte is left out, and the break keeps a pixel that differs in several bytes from
    // counting more than once.
    const auto changedPixels = [](const image::Image& a, const image::Image& b) {
        int64_t changed = 0;
        for (size_t i = 0; i + 3 < std::min(a.pixels.size(), b.pixels.size()); i += 4)
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(int(uint8_t(a.pixels[i + c])) - int(uint8_t(b.pixels[i + c]))) > 8) {
                    ++changed;
                    break;
                }
        return changed;
    };
    const image::Image plain = window->snapshot();
    Canvas& canvas = *ed().canvas();
    press("i");  // the pipette's loupe: a tool's gizmo on the canvas before the guides come
    ASSERT_FALSE(canvas.gizmos().empty());
    // Taken with the loupe already showing, so the comparison with the grid does not count the
    // loupe's own pixels.
    const image::Image loupe = window->snapshot();

    press("g", ui::KEY_MODIFIER_ALTERNATE);
    settle(10);
    const auto* gizmo = dynamic_cast<DrawingGuideGizmo*>(find("editor/guides"));
    ASSERT_TRUE(gizmo) << "the guides' gizmo over the canvas";
    const image::Image grid = window->snapshot();
    EXPECT_GT(changedPixels(loupe, grid), 2000) << "the grid over the page";
    press("r", ui::KEY_MODIFIER_ALTERNATE);
    settle(10);
    EXPECT_GT(changedPixels(grid, window->snapshot()), 2000) << "the ruler over the page";
    const auto& subviews = canvas.view()->subviews();
    // The position among the canvas's subviews. A later subview is drawn over an earlier one, so a
    // larger number means further in front.
    const auto place = [&](const ui::View* v) {
        return std::find_if(subviews.begin(), subviews.end(), [&](const auto& s) { return s.get() == v; }) - subviews.begin();
    };
    // At least one other gizmo has to be there, or the loop below would compare nothing.
    ASSERT_GE(canvas.gizmos().size(), 2u);
    for (const Canvas::GizmoEntry& other : canvas.gizmos())
        if (other.view.get() != gizmo) EXPECT_LT(place(other.view.get()), place(gizmo)) << "in front of the tools' gizmos";
    press("b");
    for (const DrawingGuideGizmo::HandleId id : {DrawingGuideGizmo::origin, DrawingGuideGizmo::rulerRotation})
        EXPECT_TRUE(gizmo->handle(id)->isHidden()) << "no handles outside editing: " << id;

    EXPECT_FALSE(view().panels().propertiesContainerExpanded());
    press("g", ui::KEY_MODIFIER_ALTERNATE | ui::KEY_MODIFIER_SHIFT);
    // 30 refreshes are 510 ms, time for the properties to finish sliding in before they are
    // searched.
    settle(30);
    EXPECT_TRUE(view().panels().propertiesContainerExpanded()) << "Edit Guides slides the properties in";
    EXPECT_TRUE(find("inspector.done_or_cancel_editing_drawing_guide_settings")) << "with the guide's settings";
    for (const DrawingGuideGizmo::HandleId id : {DrawingGuideGizmo::origin, DrawingGuideGizmo::rulerRotation})
        EXPECT_FALSE(gizmo->handle(id)->isHidden()) << "the handles while editing: " << id;

    // The guides and the ruler share one gizmo, so switching off the ruler alone must leave it on
    // the canvas.
    press("r", ui::KEY_MODIFIER_ALTERNATE);
    settle(10);
    EXPECT_TRUE(find("editor/guides")) << "the guides are still on";
    press("g", ui::KEY_MODIFIER_ALTERNATE);
    settle(10);
    EXPECT_FALSE(find("editor/guides")) << "both off";
    // The pointer is compared as an address and not followed, since the canvas may have let go of
    // the gizmo by now.
    EXPECT_TRUE(std::none_of(canvas.gizmos().begin(), canvas.gizmos().end(),
                             [&](const Canvas::GizmoEntry& g) { return g.view.get() == gizmo; }));

    // Switched on again just before closing, so that the project carries the setting into the next
    // screen.
    toggleDrawingGuides(ed());
    close();
    // This makes a new window and a new screen. The canvas, subviews and gizmo taken above belong
    // to the old ones and are not used from here on; the picture in plain is a copy and still
    // serves.
    open();
    settle(10);
    EXPECT_TRUE(find("editor/guides")) << "opened with the guides on";
    EXPECT_GT(changedPixels(plain, window->snapshot()), 2000) << "the grid drawn at once";
}

// The look chosen in the settings while a project is open reaches the canvas around the page
// through the window's change of style alone, as when the project's screen is presented over the
// start screen and the walk from the window's root does not reach it.
TEST_F(EditorViewTest, TheCanvasAroundThePageTakesTheLookChosenWhileTheProjectIsOpen) {
    open();
    // The window in the look in force, as the start screen sets it.
    window->setOverrideUserInterfaceStyle(uiStyle(currentTheme()));
    // Settles and then reads the pixel at (70, 300). At scale 1 this is also the window point, 20
    // points clear of the 50-point toolbar at the left edge and beside the page.
    const auto around = [&] {
        settle();
        const image::Image shot = window->snapshot();
        const auto* p = reinterpret_cast<const uint8_t*>(shot.pixels.data()) + (300 * shot.width + 70) * 4;
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    EXPECT_EQ(around(), (std::array<int, 3>{20, 20, 20})) << "dark";
    // Light comes first because the window starts dark; going back to dark then shows that the
    // change works in both directions.
    for (const Theme theme : {Theme::light, Theme::dark}) {
        setCurrentTheme(theme);
        // This is the sole notice the screen gets. The fixture's setTheme would also walk the
        // screen and apply the theme to it, which would hide a canvas that does not follow the
        // window's style.
        window->setOverrideUserInterfaceStyle(uiStyle(theme));
        const int grey = theme == Theme::light ? 180 : 20;
        EXPECT_EQ(around(), (std::array<int, 3>{grey, grey, grey})) << (theme == Theme::light ? "light" : "dark again");
    }
}

TEST_F(EditorViewTest, TheCanvasIsRefittedOnlyNearTheFit) {
    open();
    Canvas& canvas = *ed().canvas();
    const Transform fit = canvas.worldFlipToCanvasTransform();
    Transform away = fit;
    away.scale = fit.scale * 3.0f;
    canvas.setWorldFlipToCanvas(away, false, 0);
    view().layout().updateCanvasLayout(false);
    // At three times the fitted scale the layout must leave the view exactly as it was, hence the
    // comparison of the whole transform.
    EXPECT_EQ(canvas.worldFlipToCanvasTransform(), away) << "zoomed away by the user";
    Transform near = fit;
    near.scale = fit.scale * 0.95f;
    // 5% smaller than the fit and (30, 40) off, which is 50 points away: close enough to count as
    // fitted, so the layout moves it back.
    near.position = fit.position + Float2{30, 40};
    canvas.setWorldFlipToCanvas(near, false, 0);
    view().layout().updateCanvasLayout(false);
    // Compared with the fit as the editor works it out now, and not with the transform read at the
    // start.
    EXPECT_EQ(canvas.worldFlipToCanvasTransform().position, transformToFit(ed()).position);
    EXPECT_EQ(canvas.worldFlipToCanvasTransform().scale, transformToFit(ed()).scale);
}

TEST_F(EditorViewTest, TheStylusSwitchesToTheEraserAndBackAndACancelledSqueezeDoesNothing) {
    open();
    ed().setSelectedTool(ToolType::brush);
    // The lambda returns the first interaction that really is a pencil interaction, so the static
    // cast around it holds. The gesture methods take it as their sender.
    ui::PencilInteraction& pencil = *std::static_pointer_cast<ui::PencilInteraction>(
        [&] {
            for (const auto& interaction : view().viewIfLoaded()->interactions())
                if (std::dynamic_pointer_cast<ui::PencilInteraction>(interaction)) return interaction;
            return std::shared_ptr<ui::Interaction>{};
        }());
    view().gestures().didReceiveTap(pencil, {});
    EXPECT_EQ(ed().selectedTool(), ToolType::eraser);
    view().gestures().didReceiveTap(pencil, {});
    EXPECT_EQ(ed().selectedTool(), ToolType::brush);
    ui::PencilSqueeze squeeze;
    // A squeeze acts at its end. The phases began and changed must not switch the tool early, and
    // a cancelled one leaves the brush in place.
    for (const auto phase : {ui::PencilInteractionPhase::began, ui::PencilInteractionPhase::changed,
                             ui::PencilInteractionPhase::cancelled}) {
        squeeze.phase = phase;
        view().gestures().didReceiveSqueeze(pencil, squeeze);
        EXPECT_EQ(ed().selectedTool(), ToolType::brush);
    }
    // The same squeeze object, now ended, makes the switch. This shows that the earlier phases
    // were ignored because of their phase and not because squeezes have no effect.
    squeeze.phase = ui::PencilInteractionPhase::ended;
    view().gestures().didReceiveSqueeze(pencil, squeeze);
    EXPECT_EQ(ed().selectedTool(), ToolType::eraser);

    view().gestures().performPencilPreferredAction(ui::PencilPreferredAction::showColorPalette);
    EXPECT_TRUE(view().panels().colorPicker());
    view().gestures().performPencilPreferredAction(ui::PencilPreferredAction::showColorPalette);
    // The panel leaves with an animation, so its controller may still be among the children until
    // some refreshes have passed.
    settle();
    for (const auto& child : view().children()) EXPECT_FALSE(std::dynamic_pointer_cast<ColorPickerViewController>(child));
}

TEST_F(EditorViewTest, ADroppedPngBecomesALayerEqualToTheFileAndPlainTextIsRefused) {
    std::filesystem::path png;
    // Both candidates are tried without stopping, so when both exist the later one is used.
    for (const char* candidate : {"/usr/share/icons/Adwaita/48x48/legacy/document-new.png",
                                  "/usr/share/icons/Adwaita/48x48/places/folder.png"})
        if (std::filesystem::exists(candidate)) png = candidate;
    // Falls back to the first 48x48 picture found in the theme. The order of a directory walk is
    // not fixed, so the test must work with whichever file turns up.
    if (png.empty())
        for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/share/icons/Adwaita"))
            if (entry.path().extension() == ".png" && entry.path().string().find("48x48") != std::string::npos) {
                png = entry.path();
                break;
            }
    if (png.empty()) PEMLARK_MISSING() << "no PNG of the icon theme";
    open();
    const graphics::Point onCanvas{960, 540};
    const ui::DropOutcome refused =
        window->sendDrop({ui::DragItem{ui::ItemProvider::forText("just words"), nullptr}}, onCanvas);
    EXPECT_NE(refused, ui::DropOutcome::performed) << "plain text is no importable kind";

    const auto clip = animationEditor().currentClip();
    const size_t layersBefore = clip->layers.count();
    // Remembers the layers there before the drop, so that the new ones can be told apart by their
    // identifiers afterwards.
    std::set<GUID> idsBefore;
    for (const auto& [id, layer] : clip->layers) idsBefore.insert(id);
    EXPECT_EQ(window->sendDrop({ui::DragItem{ui::ItemProvider::forFile(png), nullptr}}, onCanvas),
              ui::DropOutcome::performed);
    // The import runs behind the progress screen; it is done when the screen has gone.
    ASSERT_TRUE(testkit::drainUntil([&] {
        // Each try moves the manual clock by 0.05 s. Waiting without it would leave the progress
        // screen's animations standing still.
        testkit::advanceAndDrainSeconds(clock, 0.05);
        window->update();
        // Both conditions are needed: the layer can be in the clip while the progress screen is
        // still going away.
        return clip->layers.count() > layersBefore && !view().presentedViewController();
    }));
    // Pictures import as symbols by default: a new drawing-sequence layer whose drawing shows the
    // picture's own clip.
    ASSERT_EQ(clip->layers.count(), layersBefore + 2);
    EXPECT_FALSE(view().banner().notificationView()->isHidden()) << "the success banner";
    // Saving runs in the background, so the clip's state is read after the save tasks have ended.
    engine->resourceManager()->waitForAllResourceSaveTasks();
    EXPECT_FALSE(clip->hasChangesSincePersisted()) << "saved after the import";

    std::shared_ptr<SymbolLayer> symbol;
    for (const auto& [id, candidate] : clip->layers)
        if (!idsBefore.contains(id))
            if (auto shown = layerAs<SymbolLayer>(candidate)) symbol = shown;
    ASSERT_TRUE(symbol);
    // The symbol layer holds just the identifier of the picture's clip; the clip is looked up with
    // it and the project's identifier.
    const auto pictureClip = engine->animationClips()->get(symbol->clip, project->id());
    ASSERT_TRUE(pictureClip);
    std::shared_ptr<PixelLayer> layer;
    for (const auto& [id, candidate] : pictureClip->layers)
        if (auto pixels = layerAs<PixelLayer>(candidate)) layer = pixels;
    ASSERT_TRUE(layer);
    const auto resources = std::dynamic_pointer_cast<ProjectResources>(project->resources());
    const auto shared = layer->getTexture(*resources);
    ASSERT_TRUE(shared);
    // Finishes the canvas's pending work before the texture is read back.
    ed().canvas()->flush();
    // Captures the texture for the time of the reading. The release after getPixelData is its
    // counterpart and has to come after the pixels are copied out.
    const auto texture = engine->resourceManager()->tryGetAndCapture(std::make_shared<TextureHandle>(shared->texture), false);
    ASSERT_TRUE(texture);
    const Int2 size = texture->size();
    // Four bytes per pixel, so a 48 by 48 picture takes 48 x 48 x 4 = 9216 bytes.
    std::vector<std::byte> texels(size_t(size.x * size.y * 4));
    Texture::getPixelData(*texture, std::nullopt, 0, texels);
    engine->resourceManager()->release(*texture);
    // Takes the bytes over from texels, which is not used after this. The order is given as bgra,
    // so the PNG encoder puts the colours in their right places.
    image::Image shown{size.x, size.y, image::PixelOrder::bgra, image::Orientation::up, std::move(texels)};
    const auto encoded = image::encodePNG(shown);
    ASSERT_TRUE(encoded.ok());
    test::TempDir temp;
    const std::filesystem::path layerFile = temp.path() / "layer.png";
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before compare opens it.
    std::ofstream(layerFile, std::ios::binary).write(reinterpret_cast<const char*>(encoded->data()), std::streamsize(encoded->size()));
    if (test::runShell("command -v compare") != 0) PEMLARK_MISSING() << "no ImageMagick compare";
    std::string out;
    // AE counts the pixels that differ. ImageMagick prints the count on the error stream, so it is
    // redirected to reach the failure message, and null: discards the difference picture. Exit
    // status 0 means the two files match.
    const int differing = test::runShell("compare -metric AE " + test::shellQuoted(png.string()) + " " +
                                             test::shellQuoted(layerFile.string()) + " null: 2>&1",
                                         &out);
    EXPECT_EQ(differing, 0) << "pixels differing: " << out;
}

TEST_F(EditorViewTest, ArrowKeysNudgeOnlyWithTheTransformToolAndTheTransformItemSelectsAllThenClears) {
    open();
    const auto& history = *screen->editContext()->history;
    ed().setSelectedTool(ToolType::brush);
    // The length of the history serves as the measure: a nudge would add a step, so an unchanged
    // length means the arrow did nothing.
    const size_t before = history.undoStack().size();
    view().editorKeyCommands().perform(A::moveLeft1Px);
    EXPECT_EQ(history.undoStack().size(), before) << "the brush ignores arrow keys";

    const auto& tools = view().toolbars().leftToolbar()->groups()[0]->items;
    ASSERT_TRUE(tools[0]->type.button);
    // One item with three results for three taps in a row: the first just switches to the
    // transform tool, which is why no selection is expected yet, and the next two switch the
    // selection on and off.
    tools[0]->action(*tools[0]->type.button);
    EXPECT_EQ(ed().selectedTool(), ToolType::transform);
    EXPECT_FALSE(selection(ed()));
    tools[0]->action(*tools[0]->type.button);
    EXPECT_TRUE(selection(ed())) << "the second tap selects everything";
    tools[0]->action(*tools[0]->type.button);
    EXPECT_FALSE(selection(ed())) << "the third clears it";
}

}  // namespace
}  // namespace pemlark::editorscreentest
