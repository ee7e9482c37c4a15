/*
 * Turns taps, gizmo reports and history callbacks into edits of the selected text layer. Control
 * centres on refresh, which decides from the selection and the edit permissions whether the gizmo
 * is on the canvas, and which also attaches the tap recognizer. Reports from the gizmo come back
 * through the delegate methods, where each one opens a history group, edits the layer and closes
 * the group. An undo or redo callback leaves a selection in mSelectionAfterUndoRedo, and the next
 * refresh flagged undoOrRedo consumes it. Rendering reads the highlight rectangles straight from
 * the gizmo's context.
 */
#include "engine/tools/text/TextTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/PinchTransformController.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/commands/Picking.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/ColorPickerDelegateWrapper.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorColorPicker.hpp"
#include "engine/editor/toolhost/EditorContentLayers.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/text/TextLayer+Properties.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/tools/text/TextSelectionEditAction.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pemlark {

namespace {

// Built on the first call and shared afterwards, so position edits don't construct the channel
// again.
const KeyframeChannel& textChannelX() {
    static const KeyframeChannel c = KeyframeChannel::channel("x");
    return c;
}
const KeyframeChannel& textChannelY() {
    static const KeyframeChannel c = KeyframeChannel::channel("y");
    return c;
}

// Frame 0 stands in when there is no animation editor or it has no current local frame, so callers
// need no check of their own.
int64_t textLocalFrame(const Editor& e) {
    const std::shared_ptr<AnimationEditor> ae = e.animationEditor();
    return ae ? ae->currentLocalFrame().value_or(0) : 0;
}

// Channels "x" and "y" of the layer to the position, as edits named name.
void editTextPosition(Editor& e, BaseLayer& layer, Float2 position, std::string_view name) {
    // The frame and the auto-add choice are read once, so both coordinates are edited under the
    // same conditions and can't land on different frames.
    const int64_t frame = textLocalFrame(e);
    const bool autoAdd = shouldAutoAddKeyframes(e);
    editKeyframe(e, name, layer, frame, autoAdd, layer.getKeyframePropertyRef(textChannelX()), KeyframeSingleValue{position.x});
    editKeyframe(e, name, layer, frame, autoAdd, layer.getKeyframePropertyRef(textChannelY()), KeyframeSingleValue{position.y});
}

// The layer's colour of the channel at the current frame: the tweened keyframe, else the stored one.
RGBAColor textColorAt(const TextLayer& layer, bool stroke, int64_t frame) {
    // "sc" is the stroke channel and "co" the fill channel, the same pair the colour panel writes.
    // A channel with no keyframes, or one that yields no value at this frame, falls through to the
    // layer's stored colour.
    const KeyframeChannel channel = KeyframeChannel::channel(stroke ? "sc" : "co");
    if (layer.keyframes && layer.keyframes->hasNonEmptyKeyframes(channel))
        if (const std::optional<RGBAColor> tweened = layer.keyframes->getTweenedKeyframe<RGBAColor>(channel, frame))
            return *tweened;
    return stroke ? layer.strokeColor : layer.color;
}

// Null when the editor has no resolver, the id is no longer found, or the layer isn't a text
// layer; callers test for this single result.
std::shared_ptr<TextLayer> resolveTextLayer(const Editor& e, const GUID& id) {
    return e.layerResolver() ? std::dynamic_pointer_cast<TextLayer>(e.layerResolver()->getLayer(id)) : nullptr;
}

}  // namespace

TextTool::TextTool(std::weak_ptr<Editor> editor) : BaseTool(std::move(editor)) {}

TextTool::~TextTool() = default;

std::vector<ToolControls> TextTool::createControls() { return {ToolControls{}}; }

// shared_from_this needs the editor to be owned by a shared_ptr already. The static cast is
// unchecked and only restores the derived type.
std::shared_ptr<Editor> TextTool::textGizmoEditor() {
    Editor& e = editor();
    return std::static_pointer_cast<Editor>(e.shared_from_this());
}

void TextTool::renderCanvasWhole() {
    if (Canvas* c = canvas()) c->setNeedsRender(std::nullopt, true, true);
}

void TextTool::startEditing(Canvas& canvas) {
    BaseTool::startEditing(canvas);
    // The recognizer is built once and kept across endEditing, so a later start reuses it. It is
    // made here rather than in the constructor because weak_from_this is still empty during
    // construction.
    if (!mTapRec) {
        // The tool owns the recognizer and the recognizer owns this callback, so a strong capture
        // would form a cycle that keeps both alive.
        const std::weak_ptr<TextTool> weak = weak_from_this();
        mTapRec = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& rec) {
            const auto self = weak.lock();
            // Only the ended state counts as a tap. The canvas is checked as well because the
            // location is taken relative to its view.
            if (!self || !self->canvas() || rec.state() != ui::GestureRecognizer::State::ended) return;
            const graphics::Point p = rec.location(self->canvas()->view().get());
            self->handleTap({float(p.x), float(p.y)});
        });
        mTapDelegate = std::make_shared<UniversalGestureRecognizerDelegate>(
            UniversalGestureRecognizerDelegate::Options::ignoreSubviews | UniversalGestureRecognizerDelegate::Options::simultaneous);
        setUniversalDelegate(*mTapRec, mTapDelegate);
    }
    // This refresh puts the recognizer made above on the canvas view and shows the gizmo if a text
    // layer is already selected.
    refresh(RefreshFlags::changeToolState);
}

// Undoes what refresh attached: the gizmo, the tap recognizer, the colour panel's delegate and the
// pinch exemption. The gizmo and recognizer objects stay alive, and since they are then off the
// canvas, the next refresh after a new start attaches them again.
void TextTool::endEditing(Canvas& canvas) {
    if (mTextGizmo && mTextGizmo->superview()) {
        canvas.removeGizmo(*mTextGizmo);
        canvas.setNeedsRender(std::nullopt, true, true);
    }
    if (mTapRec && mTapRec->view()) canvas.view()->removeGestureRecognizer(*mTapRec);
    setColorSelectionDelegate(editor(), nullptr);
    if (const std::shared_ptr<PinchTransformController>& pinch = canvas.pinchTransform())
        if (const auto d = pinch->recDelegate()) d->viewToNotIgnore.reset();
    BaseTool::endEditing(canvas);
}

// The panel's proxy holds one fixed layer id, so leaving it bound would let a colour change reach
// the layer that is about to be deselected.
void TextTool::selectedLayerWillChange() { setColorSelectionDelegate(editor(), nullptr); }

// Names the one layer the tool draws through renderSelectedLayer; with no text layer selected
// there is no override at all, rather than an empty set.
std::optional<std::unordered_set<GUID>> TextTool::getLayersForRenderOverride() const {
    const std::shared_ptr<BaseLayer> layer = selectedLayer();
    if (!layer || layer->type() != LayerType::text) return std::nullopt;
    return std::unordered_set<GUID>{layer->id()};
}

// The caret goes to the end of the old range, so a selection of 3 to 7 becomes a caret at 7. The
// affinity described the former selection and is dropped with it.
void TextTool::collapseGizmoSelection() {
    if (!mTextGizmo) return;
    TextEditingContext& c = mTextGizmo->context();
    c.setSelection(TextEditingContext::Selection::caret(c.selection().endIndex));
    c.affinity.reset();
}

// May be called when the gizmo is already hidden or was never made: each step checks for itself,
// and the selection is collapsed either way.
void TextTool::hideGizmo() {
    Canvas* c = canvas();
    if (mTextGizmo && mTextGizmo->superview()) {
        mTextGizmo->setTextLayerId(std::nullopt);
        // Without a canvas the gizmo is detached directly, so it doesn't stay in a view hierarchy
        // the tool can no longer reach.
        if (c) c->removeGizmo(*mTextGizmo);
        else mTextGizmo->removeFromSuperview();
        renderCanvasWhole();
    }
    collapseGizmoSelection();
    if (c)
        if (const std::shared_ptr<PinchTransformController>& pinch = c->pinchTransform())
            if (const auto d = pinch->recDelegate()) d->viewToNotIgnore.reset();
}

// Works in a fixed order: filter the flags, decide whether the gizmo may show, take the pending
// selection, then hide or update the gizmo. Refreshes that carry none of the listed flags change
// nothing here.
void TextTool::refresh(RefreshFlags flags) {
    Editor& e = editor();
    const std::shared_ptr<BaseLayer> selected = selectedLayer();
    if (!flags.contains(RefreshFlags::changeFrame | RefreshFlags::undoOrRedo | RefreshFlags::modifyAnimation |
                        RefreshFlags::modifyLayerProperty | RefreshFlags::changeToolState | RefreshFlags::changeTool |
                        RefreshFlags::changeDrawingLayer))
        return;
    // Starts from the selection alone; the permission check below can only turn it off, and is
    // skipped when the editor allows all edits regardless of lock or visibility.
    bool show = selected && selected->type() == LayerType::text;
    if (show && !allowAllEditsRegardlessOfLayerLockedStateOrVisibility(e))
        if (const std::shared_ptr<AnimationEditor> ae = e.animationEditor())
            if (const std::optional<DisallowedLayerEditInfo> reason =
                    disallowedEditInfo(*ae, ae->editState().selectedAnimationLayer, selected->id(), true)) {
                // The alert is tied to choosing the tool. Other refreshes, such as a frame change,
                // hide the gizmo silently, otherwise the alert would return again and again on a
                // locked layer.
                if (flags.contains(RefreshFlags::changeTool) && !flags.needsRefreshAll())
                    showDisallowedLayerEditAlert(*ae, *reason);
                show = false;
            }
    std::optional<std::pair<GUID, IndexRange>> restored;
    if (flags.contains(RefreshFlags::undoOrRedo)) {
        // The old range was measured against the text before the undo or redo and may not fit the
        // text now, so it is collapsed before any recorded range is put back.
        collapseGizmoSelection();
        // Taken and cleared in one step, even if the gizmo ends up hidden, so a stale range can't
        // be applied by a later undo.
        restored = std::exchange(mSelectionAfterUndoRedo, std::nullopt);
    }

    Canvas* c = canvas();
    if (!show) {
        hideGizmo();
    } else {
        bool attached = false;
        // The gizmo is made the first time a text layer can be shown, then reused for every later
        // layer.
        if (!mTextGizmo) {
            mTextGizmo = TextGizmo::make(e.canvasDelegate()->editHistory());
            attached = true;
        }
        // A gizmo that is off the canvas gets its canvas, editor and delegate again before it is
        // added, since the canvas may differ from the one it was last shown on.
        if (attached || !mTextGizmo->superview()) {
            if (c) mTextGizmo->setCanvas(c->weak_from_this());
            mTextGizmo->setEditor(std::static_pointer_cast<Editor>(e.shared_from_this()));
            mTextGizmo->setDelegate(std::static_pointer_cast<TextGizmoDelegate>(shared_from_this()));
            if (c) c->addGizmo(mTextGizmo, false);
            attached = true;
        }
        // The proxy looks up the layer and the frame on each call, so a frame change or property
        // edit needs no new binding; a newly shown gizmo, an undo or redo, or another selected
        // layer does.
        if (attached || flags.contains(RefreshFlags::undoOrRedo | RefreshFlags::changeDrawingLayer))
            setColorSelectionDelegate(e, colorPickerProxy(selected->id(), std::static_pointer_cast<Editor>(e.shared_from_this())));
        // The id is set before the gizmo's own refresh below, so that refresh works on the layer
        // now selected.
        mTextGizmo->setTextLayerId(selected->id());
        if (c)
            if (const std::shared_ptr<PinchTransformController>& pinch = c->pinchTransform())
                if (const auto d = pinch->recDelegate()) d->viewToNotIgnore = mTextGizmo;
        mTextGizmo->refresh();
        // Comes last, after the collapse and the gizmo's refresh. A range recorded for another
        // layer is dropped, because its indices mean nothing in this layer's text.
        if (restored && restored->first == selected->id()) mTextGizmo->restoreSelection(restored->second);
    }
    // Attached whether or not the gizmo shows, since a tap must still be able to select or create
    // a text layer. The view check prevents adding it twice.
    if (c && mTapRec && !mTapRec->view()) c->view()->addGestureRecognizer(mTapRec);
}

// Nothing is kept when the gizmo is off the canvas, and then refresh leaves just the collapsed
// caret. A second call before the refresh replaces the first, so the last step undone or redone
// decides.
void TextTool::restoreAfterUndoRedo(const GUID& layerId, IndexRange range) {
    if (mTextGizmo && mTextGizmo->superview()) mSelectionAfterUndoRedo = std::make_pair(layerId, range);
}

void TextTool::registerUndoCallbacks(HistoryManager& history) {
    const std::weak_ptr<TextTool> weak = weak_from_this();
    const auto type = int64_t(EditorActionType::textSelectionEdit);
    using Record = std::shared_ptr<TextSelectionEditAction>;
    // Returns the same record as the redo entry, after rewriting its redo selection. If the tool
    // is gone the record passes through unchanged, so the history can still step over it.
    const auto undone = [weak](const Record& edit) -> std::shared_ptr<RedoableAction> {
        const auto self = weak.lock();
        if (!self) return edit;
        // A redo gives back the selection the undo found: one an earlier undo of the same
        // refresh left, else the gizmo's own.
        if (self->mSelectionAfterUndoRedo && self->mSelectionAfterUndoRedo->first == edit->layerId)
            edit->after = self->mSelectionAfterUndoRedo->second;
        else if (self->mTextGizmo && self->mTextGizmo->superview() && self->mTextGizmo->textLayerId() == edit->layerId) {
            // Reached only when no selection is pending for this layer, so the gizmo still shows
            // what the user last saw, which may differ from what the edit recorded if the caret
            // was moved since.
            const TextEditingContext::Selection& s = self->mTextGizmo->context().selection();
            edit->after = {s.startIndex, s.endIndex};
        }
        // Must follow the update of after, which reads the pending value this call replaces.
        // Example with two undos before one refresh: the caret is at 8, and the later edit went
        // from 5 to 8, the earlier from 0 to 5. The first undo stores after 8 and leaves 5
        // pending; the second stores after 5 and leaves 0, which the refresh then shows.
        self->restoreAfterUndoRedo(edit->layerId, edit->before);
        return edit;
    };
    // Leaves both ranges of the record as they are; the next undo sets after again from what it
    // finds.
    const auto redone = [weak](const Record& edit) -> std::shared_ptr<UndoableAction> {
        if (const auto self = weak.lock()) self->restoreAfterUndoRedo(edit->layerId, edit->after);
        return edit;
    };
    history.register_(type, HistoryManager::wrapU<TextSelectionEditAction>(undone));
    history.register_(type, HistoryManager::wrapR<TextSelectionEditAction>(redone));
}

// Taps.

void TextTool::handleTap(Float2 location) {
    Editor& e = editor();
    const std::shared_ptr<AnimationEditor> ae = e.animationEditor();
    if (!ae) return;
    // Remembered before picking, so that a tap that changed the selection can be told from a tap
    // on the layer that was already selected.
    const std::optional<GUID> before = e.selectedLayer();
    bool selectedNow = false;
    if (const std::shared_ptr<BaseLayer> picked = pickLayer(*ae, location, e.selectedLayer());
        picked && picked->type() == LayerType::text) {
        selectDrawingLayer(*ae, picked->id());
        selectedNow = true;
    }
    // Read again because selectDrawingLayer may just have changed it.
    const std::shared_ptr<BaseLayer> selected = selectedLayer();
    if (selected && selected->type() == LayerType::text) {
        // The tap that selects a different text layer does only that; a further tap on it reaches
        // the gizmo. With a text layer selected, a tap that hits no text also goes to the gizmo,
        // so it never creates a second layer.
        if (selectedNow && e.selectedLayer() != before) return;
        if (mTextGizmo) mTextGizmo->tapped(location);
        return;
    }
    nonTextLayerTapped(location);
}

void TextTool::nonTextLayerTapped(Float2 location) {
    Editor& e = editor();
    Canvas* c = canvas();
    const std::shared_ptr<AnimationEditor> ae = e.animationEditor();
    if (!c) fatalError("TextTool: a tap without a canvas");
    if (!ae) return;
    // Undoes the two view transforms in reverse order: screen to canvas first, then canvas to
    // world.
    const Float2 world = c->worldToCanvas().inverted() * (c->canvasToScreen().inverted() * location);
    const std::shared_ptr<BaseLayer> selected = selectedLayer();
    if (const auto* standard = dynamic_cast<const StandardAnimationLayer*>(selected.get());
        standard && standard->type() == LayerType::standard && standard->isAudioLayer)
        return;
    // Stays the identity when nothing is selected or the parent transform is unknown, so the world
    // point is used as it is. With a parent shifted by (100, 0), a tap at world (150, 40) gives
    // position (50, 40).
    AffineTransform worldToParent;
    if (selected)
        if (const std::optional<AffineTransform> toWorld = selected->getParentToWorld(ae->currentRenderData()))
            worldToParent = toWorld->inverted();
    const Float2 position = worldToParent * world;
    const Int2 pixelSize = e.options().pixelLayerSize;
    const std::optional<GUID> added = addContentLayer(e, LayerType::text, {}, [&](BaseLayer& layer) {
        auto& text = dynamic_cast<TextLayer&>(layer);
        text.transform.position = position;
        // Caps the default size at 12% of the shorter side, so text isn't oversized on a small
        // canvas: at 1920 by 1080 the cap is 129.6, and a smaller default is kept.
        text.fontSize = std::min(text.fontSize, 0.12f * float(std::min(pixelSize.x, pixelSize.y)));
        // New text takes the colour the panel shows, as a new stroke does.
        text.color = RGBAColor(e.colors().primary, 1);
    });
    if (!added) return;
    renderCanvasWhole();
    // Has to run before beginEditing: it creates the gizmo if needed and points it at the new
    // layer. If the layer can't be edited, a gizmo made earlier is hidden instead.
    refresh(RefreshFlags::changeToolState);
    if (mTextGizmo) mTextGizmo->beginEditing(true);
}

// The gizmo's reports.

void TextTool::textGizmoDragged(ContinuousInputState, Float2 position) {
    Editor& e = editor();
    const std::shared_ptr<TextLayer> layer = std::dynamic_pointer_cast<TextLayer>(selectedLayer());
    if (!layer) return;
    // The early return sits before beginEdits, so every opened group is closed. Without a history
    // the edits still apply, just ungrouped.
    const std::shared_ptr<HistoryManager> history = e.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.layer_transform");
    }
    // The inner edits carry an empty name because the group has been named above.
    editTextPosition(e, *layer, position, "");
    renderCanvasWhole();
    if (history) history->endEdits();
}

void TextTool::textGizmoWidthChanged(ContinuousInputState, float width, Float2 position) {
    Editor& e = editor();
    const std::shared_ptr<TextLayer> layer = std::dynamic_pointer_cast<TextLayer>(selectedLayer());
    if (!layer) return;
    const std::shared_ptr<HistoryManager> history = e.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.layer_text_width");
    }
    // Dragging the width switches the layer to automatic breaking, since a width matters only in
    // that mode. The pivot is adjusted last, once mode, width and position are in place.
    const TextLayerProperties& p = textLayerProperties();
    (void)edit(e, "", *layer, p.lineBreakMode, TextLayer::LineBreakMode::autoBreak);
    (void)edit(e, "", *layer, p.lineBreakWidth, width);
    editTextPosition(e, *layer, position, "");
    if (layer->transform.autoUpdatePivot)
        if (const std::shared_ptr<AnimationEditor> ae = e.animationEditor())
            (void)autoAdjustPivot(*ae, AutoAdjustPivotAction{layer->id(), std::nullopt}, true, nullptr);
    renderCanvasWhole();
    if (history) history->endEdits();
}

void TextTool::textGizmoTextChanged(const std::string& text, IndexRange selectedBefore, IndexRange selectedAfter) {
    Editor& e = editor();
    const std::shared_ptr<TextLayer> layer = std::dynamic_pointer_cast<TextLayer>(selectedLayer());
    const std::shared_ptr<AnimationEditor> ae = e.animationEditor();
    if (!layer || !ae) return;
    const std::shared_ptr<HistoryManager> history = e.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.layer_text");
    }
    // Copied out before the text edit, because the shift below needs the width the old text had.
    const std::optional<TextLayoutData> oldLayout = ae->renderDataSet().withRenderData<TextLayer::RenderData>(
        layer->id(), [](TextLayer::RenderData& d) { return d.layoutData; });
    (void)edit(e, "action.layer_text", *layer, textLayerProperties().text, text);
    const TextAlignment alignment = layer->alignment;
    // Manual-break text gets its width from its content, so a longer line would move a centred or
    // right-aligned anchor. Left-aligned text grows away from its anchor and needs no correction,
    // and without an old layout there is nothing to compare.
    if (layer->lineBreakMode == TextLayer::LineBreakMode::manualBreak && alignment != TextAlignment::left && oldLayout) {
        const auto [newLayout, transform] = ae->currentRenderData().withRenderData<TextLayer::RenderData>(
            layer->id(), [](TextLayer::RenderData& d) { return std::make_pair(d.layoutData, d.transform); });
        if (newLayout) {
            const float gained = newLayout->textBounds.size.x - oldLayout->textBounds.size.x;
            // If the text grows by 40, centred text shifts by -20 and right-aligned text by -40; a
            // shrinking text gives a negative gain and shifts the other way.
            const float shift = (alignment == TextAlignment::center ? -0.5f : -1.0f) * gained;
            // The shift is along the layer's own x axis. Transforming it as a vector applies the
            // layer's rotation and scale but no translation: at scale 2, a shift of -20 moves the
            // position by -40.
            const Float2 position = transform.position + transform.getAffineTransform().transformVector({shift, 0});
            editTextPosition(e, *layer, position, "action.layer_text");
        }
    }
    if (layer->transform.autoUpdatePivot)
        (void)autoAdjustPivot(*ae, AutoAdjustPivotAction{layer->id(), std::nullopt}, true, nullptr);
    if (history) {
        // Added before endEdits, so the selection record belongs to the same undo step as the
        // text, position and pivot changes.
        history->appendAction(std::make_shared<TextSelectionEditAction>(layer->id(), selectedBefore, selectedAfter));
        history->endEdits();
    }
}

// Rendering.

void TextTool::drawHighlights(const BaseLayer* layer, LayerRenderContext& context, const std::vector<Rect>* rects,
                              float alpha, RenderQueue& queue) const {
    // Draws nothing for a layer that isn't text, for a null list, or without render data, so
    // callers can pass on absent highlights directly.
    const auto* text = dynamic_cast<const TextLayer*>(layer);
    if (!text || !rects || !context.renderData) return;
    const AffineTransform transform = context.renderData->withRenderData<TextLayer::RenderData>(
        text->id(), [](TextLayer::RenderData& d) { return d.transform.getAffineTransform(); });
    // The rectangles are in the layer's own space: its transform applies first, then the parent's,
    // with the identity standing in when there is no parent transform.
    const AffineTransform layerToWorld = text->getParentToWorld(*context.renderData).value_or(AffineTransform{}) * transform;
    for (const Rect& r : *rects) {
        // A rectangle without area, such as one for an empty range, would only add a node that
        // covers nothing.
        if (!(r.size.x > 0 && r.size.y > 0)) continue;
        ClearCompositeNode node;
        // Scales by the rectangle's size, then moves to its origin: for origin (10, 4) and size
        // (30, 12), the corner (0, 0) goes to (10, 4) and (1, 1) to (40, 16).
        node.mvp = context.viewProjection * layerToWorld * AffineTransform{r.size.x, 0, 0, r.size.y, r.origin.x, r.origin.y};
        node.color = theme::textHighlightColor;
        node.alpha = alpha;
        node.antialias = true;
        queue.push(node);
    }
}

void TextTool::renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                   const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor&) {
    if (mTextGizmo) {
        TextEditingContext& c = mTextGizmo->context();
        const auto& rects = c.selection().selectionHighlightRects;
        drawHighlights(layer, context, rects ? &*rects : nullptr, 0.7f, queue);
        drawHighlights(layer, context, c.markedRangeHighlights ? &*c.markedRangeHighlights : nullptr, 0.4f, queue);
    }
    // Queued after both sets of highlights, and also when no gizmo exists yet, since the layer is
    // drawn by this override.
    if (layer) layer->render(context, overrides, queue);
}

// The colour panel.

std::shared_ptr<ColorPickerProxy> TextTool::colorPickerProxy(const GUID& layerId, const std::weak_ptr<Editor>& editor) {
    // The callbacks hold the layer id and a weak editor, not the layer itself, so a panel that
    // outlives either one keeps nothing alive.
    auto wrapper = std::make_shared<ColorPickerDelegateWrapper>();
    wrapper->editor = editor;
    // Returns a ColorInfo with no colour set when the editor or the layer is gone.
    const auto read = [layerId, editor](bool stroke) {
        ColorInfo info;
        const std::shared_ptr<Editor> e = editor.lock();
        if (!e) return info;
        if (const std::shared_ptr<TextLayer> layer = resolveTextLayer(*e, layerId)) info.rgba = textColorAt(*layer, stroke, textLocalFrame(*e));
        return info;
    };
    const auto change = [layerId, editor](bool stroke, const ContinuousValue<ColorInfo>& value) {
        const std::shared_ptr<Editor> e = editor.lock();
        if (!e) return;
        const std::shared_ptr<TextLayer> layer = resolveTextLayer(*e, layerId);
        // A value without a plain colour is ignored, leaving both the layer and the editor's
        // colours unchanged.
        if (!layer || !value.currentValue.rgba) return;
        const RGBAColor color = *value.currentValue.rgba;
        editKeyframe(*e, stroke ? "action.layer_stroke_color" : "action.layer_fill_color", *layer, textLocalFrame(*e),
                        shouldAutoAddKeyframes(*e), layer->getKeyframePropertyRef(KeyframeChannel::channel(stroke ? "sc" : "co")),
                        KeyframeSingleValue{color});
        // The editor's colours follow the layer's, so the next new text layer starts with the fill
        // last chosen here. Only the rgb part is carried over; alpha stays with the layer's
        // keyframe value.
        Editor::Colors colors = e->colors();
        (stroke ? colors.secondary : colors.primary) = color.rgb;
        e->setColors(colors);
    };
    wrapper->primaryColor = [read] { return read(false); };
    wrapper->secondaryColor = [read] { return read(true); };
    wrapper->onPrimaryColorChange = [change](const ContinuousValue<ColorInfo>& v) { change(false, v); };
    wrapper->onSecondaryColorChange = [change](const ContinuousValue<ColorInfo>& v) { change(true, v); };
    wrapper->allowsTransparency = true;
    wrapper->allowsGradients = false;
    wrapper->selectInitialSlotBasedOnTransparency = false;
    return std::make_shared<ColorPickerProxy>(std::shared_ptr<ColorPickerDelegate>(std::move(wrapper)));
}

}  // namespace pemlark
