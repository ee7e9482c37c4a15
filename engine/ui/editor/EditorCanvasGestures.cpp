// EditorCanvasGestures: the undo, redo and page-flip gestures of the canvas, the touch tracker
// and the stylus's barrel buttons.
#include "engine/ui/editor/EditorCanvasGestures.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/PageFlipGesture.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "platform/ui/controls/MetalView.hpp"

namespace pemlark {
namespace {

// One bit of the editor's feature mask, tested with a bitwise and: a raw value of 5 (binary 101)
// has it, 3 (binary 011) does not.
constexpr uint8_t FEATURE_PENCIL_INTERACTIONS = 4;

bool hasPencilInteractions(const Editor& editor) {
    return (editor.options().features.rawValue & FEATURE_PENCIL_INTERACTIONS) != 0;
}

}  // namespace

// The redo tap has to be made before the page flip, which is told to wait for that tap to fail.
// The closures capture the editor and the screen weakly, since the recognizers that store them are
// attached to the canvas of that same editor.
void EditorCanvasGestures::buildCanvasGestures() {
    const auto editor = mScreen.editor();
    if (!editor) return;
    const std::shared_ptr<ui::MetalView>& canvasView = editor->canvas()->view();
    const std::weak_ptr<EditorViewController> weak = mScreen.self();
    const std::weak_ptr<Editor> weakEditor = editor;
    // shared_from_this needs this object to be owned by a shared_ptr already; called on any other
    // instance it throws std::bad_weak_ptr.
    const std::shared_ptr<EditorCanvasGestures> selfDelegate = shared_from_this();
    // Preferences are looked up each time a gesture asks, not captured once, so a changed setting
    // applies without rebuilding the recognizers. Without an editor or preferences the defaults
    // apply.
    const auto gesturesOf = [](const std::shared_ptr<Editor>& e) {
        const auto preferences = e ? e->engine()->preferences() : nullptr;
        return preferences ? preferences->gestures() : Preferences::Gestures::defaultValue;
    };
    auto undoTap = std::make_shared<TapGestureRecognizer>([weakEditor, gesturesOf] {
        const auto e = weakEditor.lock();
        if (e && gesturesOf(e).twoFingerTapToUndoEnabled) pemlark::undo(*e);
    });
    undoTap->numberOfTouchesRequired = 2;
    undoTap->setDelegate(std::weak_ptr<ui::GestureRecognizerDelegate>(selfDelegate));
    canvasView->addGestureRecognizer(undoTap);
    // The screen keeps both taps as weak pointers, so code that reaches them later, such as
    // flip.setFrame and cancelUndoRedoTaps, must lock them and allow for null.
    mScreen.undoTapRec = undoTap;
    auto redoTap = std::make_shared<TapGestureRecognizer>([weakEditor, gesturesOf] {
        const auto e = weakEditor.lock();
        if (e && gesturesOf(e).threeFingerTapToRedoEnabled) pemlark::redo(*e);
    });
    redoTap->numberOfTouchesRequired = 3;
    redoTap->setDelegate(std::weak_ptr<ui::GestureRecognizerDelegate>(selfDelegate));
    canvasView->addGestureRecognizer(redoTap);
    mScreen.redoTapRec = redoTap;

    PageFlipFunctions flip;
    flip.shouldBegin = [weakEditor, gesturesOf] {
        const auto e = weakEditor.lock();
        return e && gesturesOf(e).pageFlipEnabled;
    };
    // The options are asked for through a function, so the flip can get the current preferences.
    // The fixed values serve only when the editor has gone.
    flip.options = [weakEditor, gesturesOf] {
        const auto e = weakEditor.lock();
        if (!e) {
            PageFlipOptions fallback;
            fallback.frameRange = 10;
            fallback.swipeSensitivity = 0.5f;
            return fallback;
        }
        return gesturesOf(e).pageFlipOptions;
    };
    // Without an animation editor the answer is frame 1, so the flip has a number to work from in
    // that case too.
    flip.currentFrame = [weakEditor]() -> int64_t {
        const auto e = weakEditor.lock();
        const auto animationEditor = e ? e->animationEditor() : nullptr;
        return animationEditor ? animationEditor->currentFrame() : 1;
    };
    flip.setFrame = [weak, weakEditor](int64_t frame) {
        const auto e = weakEditor.lock();
        const auto animationEditor = e ? e->animationEditor() : nullptr;
        const auto controller = weak.lock();
        // Once the flip moves to another frame, the same three fingers must not also count as a
        // redo tap, so that tap is failed. On frame 5, a call with 5 leaves the tap alone and a
        // call with 6 fails it. The comparison has to come before setCurrentFrame, after which the
        // two frames would normally match.
        if (!animationEditor || animationEditor->currentFrame() != frame)
            if (const auto redo = controller ? controller->redoTapRec.lock() : nullptr)
                redo->setState(ui::GestureRecognizer::State::failed);
        if (animationEditor) animationEditor->setCurrentFrame(frame);
    };
    // Gives the start frame of each drawing on the selected layer, in the order of getDrawings.
    // The list is empty when no layer is selected or the layer is not a standard one, and an id
    // the clip cannot resolve is skipped.
    flip.drawingFrames = [weakEditor] {
        std::vector<int64_t> frames;
        const auto e = weakEditor.lock();
        const auto animationEditor = e ? e->animationEditor() : nullptr;
        if (!animationEditor) return frames;
        const std::optional<GUID>& selected = animationEditor->editState().selectedAnimationLayer;
        const std::shared_ptr<AnimationClip>& clip = animationEditor->currentClip();
        if (!selected || !clip) return frames;
        const auto layer = layerAs<StandardAnimationLayer>(clip->layers[*selected]);
        if (!layer) return frames;
        for (const GUID& id : layer->getDrawings())
            if (const auto drawing = clip->getDrawing(id)) frames.push_back(drawing->start);
        return frames;
    };
    flip.showIndicator = [weak](const std::shared_ptr<PageFlipIndicatorView>& indicator) {
        const auto controller = weak.lock();
        if (!controller || !indicator) return;
        const Rect visible = controller->visibleCanvasRect(true, false);
        controller->view()->addSubview(indicator);
        double rightEdge = controller->view()->bounds().size.width;
        // In full screen mode the indicator is placed against the edge of the view. Otherwise it
        // is placed against the toolbar on the right-hand side, which in left-handed mode is the
        // left toolbar.
        if (!controller->layout().isInFullScreenMode()) {
            const EditorToolbars& toolbars = controller->toolbars();
            const auto& rightHandSide =
                controller->layout().isInLeftHandedMode() ? toolbars.leftToolbar() : toolbars.rightToolbar();
            rightEdge = rightHandSide ? rightHandSide->view()->frame().origin.x : 0;
        }
        // The indicator takes the middle half of the visible canvas height, 64 points wide and 8
        // from the right edge. With a visible area from y 100 and 800 high it runs from 300 to
        // 700; with a right edge at 1000 it spans x 928 to 992.
        const double height = double(visible.size.y) / 2;
        indicator->setFrame({{rightEdge - 8 - 64, double(visible.origin.y) + double(visible.size.y) / 4}, {64, height}});
    };
    auto pageFlip = makeThreeFingerTouchRecognizer(std::move(flip));
    // The flip begins once the three fingers move past the tap's allowance: begun at touch-down,
    // it holds its edit group open while the tap's redo runs, which the history refuses then.
    pageFlip->requireToFail(redoTap);
    // Without a history the flip is still added to the canvas, just not connected to an edit
    // history.
    if (const auto history = editor->history()) pageFlip->connect(history->editHistory());
    canvasView->addGestureRecognizer(pageFlip);
}

void EditorCanvasGestures::buildStylusAndTouchTracker() {
    const auto editor = mScreen.editor();
    if (!editor) return;
    const std::shared_ptr<ui::MetalView>& canvasView = editor->canvas()->view();
    const std::weak_ptr<EditorViewController> weak = mScreen.self();
    const std::shared_ptr<EditorCanvasGestures> selfDelegate = shared_from_this();
    // The interaction gets this object as a weak delegate while mPencilInteraction holds the
    // interaction strongly, so the two do not keep each other alive.
    auto pencil = std::make_shared<ui::PencilInteraction>(std::weak_ptr<ui::PencilInteractionDelegate>(selfDelegate));
    mScreen.view()->addInteraction(pencil);
    mPencilInteraction = pencil;

    auto tracker = std::make_shared<LongPressGestureRecognizer>([weak](LongPressGestureRecognizer& rec) {
        const auto controller = weak.lock();
        // Movement arrives as changed and leaves the flag as it is. After that, began sets it and
        // every other state clears it, so a cancelled touch does not leave the screen marked as
        // touched.
        if (!controller || rec.state() == ui::GestureRecognizer::State::changed) return;
        controller->gestures().mIsTouchingScreen = rec.state() == ui::GestureRecognizer::State::began;
    });
    // With no minimum duration the press begins at touch-down, which makes a long-press recognizer
    // usable as a finger-down tracker. The settings below keep it a bystander: touches still reach
    // the view, it makes no history edits, and it recognizes alongside other gestures.
    tracker->minimumPressDuration = 0;
    tracker->setCancelsTouchesInView(false);
    tracker->doesNotGenerateHistoryEdits();
    setUniversalDelegate(*tracker,
                         std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options::simultaneous));
    canvasView->addGestureRecognizer(tracker);
    mTouchTracker = tracker;
}

// A tap has no phases to wait for, so it acts at once, provided the editor's feature bit is set.
void EditorCanvasGestures::didReceiveTap(ui::PencilInteraction&, const ui::PencilTap&) {
    const auto editor = mScreen.editor();
    if (!editor || !hasPencilInteractions(*editor)) return;
    performPencilPreferredAction(ui::PencilInteraction::preferredTapAction());
}

void EditorCanvasGestures::didReceiveSqueeze(ui::PencilInteraction&, const ui::PencilSqueeze& squeeze) {
    const auto editor = mScreen.editor();
    if (!editor || !hasPencilInteractions(*editor)) return;
    // A squeeze is reported in phases. Acting on the last one alone gives one action per squeeze;
    // acting on several would let switchEraser turn the eraser on and straight off again.
    if (squeeze.phase != ui::PencilInteractionPhase::ended) return;
    performPencilPreferredAction(ui::PencilInteraction::preferredSqueezeAction());
}

// Shared by the tap and the squeeze, which differ only in the system preference they read. It does
// not test the feature bit itself, so a new caller has to do that first.
void EditorCanvasGestures::performPencilPreferredAction(ui::PencilPreferredAction action) {
    const auto editor = mScreen.editor();
    if (!editor) return;
    EditorKeyCommands& commands = mScreen.editorKeyCommands();
    switch (action) {
    case ui::PencilPreferredAction::switchEraser:
        // Works as a toggle: from a brush the first action selects the eraser, and the next one
        // returns to the tool the editor remembers as previous.
        if (editor->selectedTool() != ToolType::eraser)
            commands.selectTool(ToolType::eraser);
        else
            commands.selectTool(editor->previouslySelectedTool());
        return;
    case ui::PencilPreferredAction::switchPrevious: commands.selectTool(editor->previouslySelectedTool()); return;
    case ui::PencilPreferredAction::showColorPalette: mScreen.panels().toggleColorPicker(); return;
    // Any other preferred action is deliberately without effect here.
    default: return;
    }
}

bool EditorCanvasGestures::gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&, ui::GestureRecognizer&) {
    return true;
}

// True only for a tap against a pinch: the tap then waits for the pinch to fail, so two fingers
// that start to zoom are not taken for an undo. The pointer casts give null for other recognizer
// types, and such pairs have no dependency.
bool EditorCanvasGestures::gestureRecognizerShouldRequireFailure(ui::GestureRecognizer& recognizer,
                                                                 ui::GestureRecognizer& other) {
    return dynamic_cast<TapGestureRecognizer*>(&recognizer) && dynamic_cast<ui::PinchRecognizer*>(&other);
}

void EditorCanvasGestures::cancelUndoRedoTaps() {
    // The list holds the locked pointers, so a tap stays alive for the whole loop; one that is
    // already gone locks to null and is skipped.
    for (const auto& tap : {mScreen.undoTapRec.lock(), mScreen.redoTapRec.lock()})
        if (tap) tap->setState(ui::GestureRecognizer::State::cancelled);
}

}  // namespace pemlark
