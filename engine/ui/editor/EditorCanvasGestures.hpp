#pragma once
// The editor canvas's own gestures and the stylus's barrel buttons: the two- and three-finger
// taps that undo and redo, the three-finger page flip, the touch tracker that tells whether a
// finger is down, and the stylus's tap and squeeze (the preferred action: eraser, previous tool
// or colour palette). It is the taps' gesture delegate and the stylus's interaction delegate.
// Owned by its screen, which outlives it; main thread only.
#include "platform/ui/input/GestureRecognizer.hpp"
#include "platform/ui/input/Pencil.hpp"

#include <memory>

namespace pemlark {

class EditorViewController;

class EditorCanvasGestures final : public ui::GestureRecognizerDelegate,
                                   public ui::PencilInteractionDelegate,
                                   public std::enable_shared_from_this<EditorCanvasGestures> {
public:
    explicit EditorCanvasGestures(EditorViewController& screen) : mScreen(screen) {}

    // At load: the taps and the page flip on the canvas; after the canvas takes drops, the
    // stylus's interaction on the view and the touch tracker on the canvas.
    void buildCanvasGestures();
    void buildStylusAndTouchTracker();
    [[nodiscard]] bool isTouchingScreen() const { return mIsTouchingScreen; }
    // A new undoable action ends the taps of an undo or redo being recognised.
    void cancelUndoRedoTaps();

    void didReceiveTap(ui::PencilInteraction& interaction, const ui::PencilTap& tap) override;
    void didReceiveSqueeze(ui::PencilInteraction& interaction, const ui::PencilSqueeze& squeeze) override;
    void performPencilPreferredAction(ui::PencilPreferredAction action);
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                        ui::GestureRecognizer& other) override;
    bool gestureRecognizerShouldRequireFailure(ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) override;

private:
    EditorViewController& mScreen;
    std::shared_ptr<ui::GestureRecognizer> mTouchTracker;
    std::shared_ptr<ui::Interaction> mPencilInteraction;
    bool mIsTouchingScreen = false;
};

}  // namespace pemlark
