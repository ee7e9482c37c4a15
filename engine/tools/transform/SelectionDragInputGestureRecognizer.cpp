/*
 * Picks a layer when the touch comes down but selects it when the pan begins, so a touch that does
 * not become a drag leaves the selection alone. touchesBegan keeps its find in
 * mPotentialLayerToSelect or fails the gesture. onChange then selects, refreshes the editor and
 * calls onDrag, in that order, between opening and closing the edit group.
 */
#include "engine/tools/transform/SelectionDragInputGestureRecognizer.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/Picking.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "platform/ui/core/Touch.hpp"
#include "platform/ui/core/View.hpp"

namespace pemlark {

namespace {

bool selectsLayersOnCanvas(const Editor& editor) {
    const std::shared_ptr<Preferences> preferences = editor.engine() ? editor.engine()->preferences() : nullptr;
    return preferences && preferences->gestures().selectLayersOnCanvas;
}

}  // namespace

SelectionDragInputGestureRecognizer::SelectionDragInputGestureRecognizer(OnDrag onDrag) : onDrag(std::move(onDrag)) {
    addTarget([this](ui::GestureRecognizer&) { onChange(); });
}

void SelectionDragInputGestureRecognizer::touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) {
    ui::PanRecognizer::touchesBegan(touches, event);
    // Dropped before the early returns below, so a touch that picks nothing cannot select the
    // layer found by the previous gesture.
    mPotentialLayerToSelect.reset();
    const std::shared_ptr<Editor> ed = editor.lock();
    const std::shared_ptr<AnimationEditor> animationEditor = ed ? ed->animationEditor() : nullptr;
    if (!animationEditor || touches.empty()) return;
    const std::shared_ptr<ui::View> own = view();
    if (!own) return;
    const graphics::Point at = touches.front()->location(own.get());
    firstTouchLocation = at;
    // A touch on a gizmo or one of its handles is theirs.
    if (own->hitTest(at).get() != own.get()) return;
    if (touches.size() > 1) {
        setState(State::failed);
        return;
    }
    // With the preference off the pan goes on without a candidate; with it on, a touch over no
    // layer fails the pan.
    if (!selectsLayersOnCanvas(*ed)) return;
    if (const std::shared_ptr<BaseLayer> layer = pickLayer(*animationEditor, Float2(at), ed->selectedLayer()))
        mPotentialLayerToSelect = layer->id();
    else
        setState(State::failed);
}

void SelectionDragInputGestureRecognizer::onChange() {
    ContinuousGestureHistoryContext& context = continuousGestureHistoryContext;
    context.beginEditsIfNeeded();
    const State s = state();
    if (s == State::began && mPotentialLayerToSelect) {
        const std::shared_ptr<Editor> ed = editor.lock();
        // The preference is read again, as it may have changed since the touch.
        if (ed && selectsLayersOnCanvas(*ed)) {
            if (const std::shared_ptr<AnimationEditor> animationEditor = ed->animationEditor())
                selectDrawingLayer(*animationEditor, *mPotentialLayerToSelect);
            ed->refresh();
        }
    }
    if (onDrag) onDrag(*this);
    // The remaining states, such as ended and cancelled, close the group.
    if (s != State::began && s != State::changed) context.endEditsIfBegun();
}

}  // namespace pemlark
