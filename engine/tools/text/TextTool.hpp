#pragma once
// The text tool: a tap selects a text layer, reaches the selected text layer's on-canvas editor
// (the text gizmo), or creates a new text layer where it fell and starts typing. The tool shows
// the gizmo for the selected text layer while editing it is allowed, turns the gizmo's reports
// into named undoable edits (text, line-break width, position), binds the colour panel to the
// layer's fill and stroke colours, and draws the selected text layer itself so that selection
// and composition highlights lie under the glyphs. Effects are hidden while it runs. Main thread
// only.
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/tools/text/TextGizmo.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pemlark {

class ColorPickerProxy;
class TapGestureRecognizer;
class UniversalGestureRecognizerDelegate;

class TextTool final : public BaseTool,
                       public TextGizmoDelegate,
                       public std::enable_shared_from_this<TextTool> {
public:
    explicit TextTool(std::weak_ptr<Editor> editor);
    ~TextTool() override;
    [[nodiscard]] ToolType type() const override { return ToolType::text; }
    [[nodiscard]] bool supportsEffects() const override { return false; }
    // One entry without buttons: the tool has no controls of its own.
    [[nodiscard]] std::vector<ToolControls> createControls() override;

    void startEditing(Canvas& canvas) override;
    void endEditing(Canvas& canvas) override;
    // Unbinds the colour panel from the text layer until the next refresh binds it again.
    void selectedLayerWillChange() override;
    // Shows the gizmo for the selected text layer while editing it is allowed, else hides it.
    // After an undo or redo, the gizmo's caret or selection is the one the step gives back, else
    // a caret at the selection's end.
    void refresh(RefreshFlags flags) override;
    [[nodiscard]] std::optional<std::unordered_set<GUID>> getLayersForRenderOverride() const override;
    // The highlights of the gizmo's selection (alpha 0.7) and composition (0.4), then the layer.
    void renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                             const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) override;

    [[nodiscard]] const std::shared_ptr<TextGizmo>& textGizmo() const { return mTextGizmo; }
    [[nodiscard]] const std::shared_ptr<TapGestureRecognizer>& tapRec() const { return mTapRec; }
    // A tap at a point of the canvas view: selects a text layer under it, hands the tap to the
    // gizmo of the selected text layer, or creates a text layer there.
    void handleTap(Float2 location);
    // A new text layer at the point of the canvas view (in the selected layer's parent space),
    // selected, with the gizmo typing into it; nothing on an audio layer.
    void nonTextLayerTapped(Float2 location);

    // TextGizmoDelegate.
    [[nodiscard]] std::shared_ptr<Editor> textGizmoEditor() override;
    // One "action.layer_transform" step: channels "x" and "y" to the position.
    void textGizmoDragged(ContinuousInputState state, Float2 position) override;
    // One "action.layer_text_width" step: automatic line breaks at the width, the position, and
    // the pivot when it follows the content.
    void textGizmoWidthChanged(ContinuousInputState state, float width, Float2 position) override;
    // One "action.layer_text" step: the text, keeping centre- or right-aligned manual-break text
    // anchored where it stood, and the gizmo's selection before and after it, so that an undo
    // leaves the caret or selection where the edit found it and a redo where the undo found it.
    void textGizmoTextChanged(const std::string& text, IndexRange selectedBefore, IndexRange selectedAfter) override;
    // The selection records' callbacks: while the gizmo is shown, the refresh after the undo or
    // redo gives their selection back; otherwise it collapses to a caret as before.
    void registerUndoCallbacks(HistoryManager& history) override;

    // The colour panel's client for a text layer: fill colour ("co") in the primary slot and
    // stroke colour ("sc") in the secondary, read at the current frame; transparency yes,
    // gradients no. Looks the layer up again on every call.
    [[nodiscard]] static std::shared_ptr<ColorPickerProxy> colorPickerProxy(const GUID& layerId,
                                                                           const std::weak_ptr<Editor>& editor);

private:
    void hideGizmo();
    void renderCanvasWhole();
    void drawHighlights(const BaseLayer* layer, LayerRenderContext& context, const std::vector<Rect>* rects, float alpha,
                        RenderQueue& queue) const;
    void collapseGizmoSelection();
    // The selection a selection record gives back to the layer, on the next refresh.
    void restoreAfterUndoRedo(const GUID& layerId, IndexRange range);

    std::shared_ptr<TextGizmo> mTextGizmo;
    std::shared_ptr<TapGestureRecognizer> mTapRec;
    std::shared_ptr<UniversalGestureRecognizerDelegate> mTapDelegate;
    std::optional<std::pair<GUID, IndexRange>> mSelectionAfterUndoRedo;
};

}  // namespace pemlark
