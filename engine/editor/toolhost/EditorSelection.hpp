#pragma once
// The Editor's selection with its mask and marching lines, the fading vector-fill outline and the
// overlay timer that keeps both moving. Main thread only.
#include "engine/editor/Forward.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/editor/toolhost/VectorFillOpenRegionVisualization.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/render/Forward.hpp"

#include <memory>
#include <optional>

namespace pemlark {

// A plain store; a changed area raises changeSelectionArea so that the mask is drawn again.
[[nodiscard]] const std::optional<Selection>& selection(const Editor& editor);
void setSelection(Editor& editor, std::optional<Selection> selection);
// The deselect of every door (the right toolbar, the transform tool's second tap, the selection
// tool's own button): a tool still holding the selected pixels (the transform tool moving them)
// puts them down first, so that they and nothing else move; with the selection tool an outline
// still open goes with its steps, and the deselect is one step back to the finished areas.
void deselect(Editor& editor);
[[nodiscard]] bool selectionMaskNeedsRender(const Editor& editor);
void setSelectionMaskNeedsRender(Editor& editor, bool needs);
// The drawn mask, captured by the Editor until the first refresh without a selection.
[[nodiscard]] const std::optional<TextureHandle>& selectionMask(const Editor& editor);
[[nodiscard]] const std::optional<VectorFillOpenRegionVisualization>& vectorFillRegionVisualization(
    const Editor& editor);
// Stores and re-renders the whole canvas.
void setVectorFillRegionVisualization(Editor& editor, std::optional<VectorFillOpenRegionVisualization> visualization);
[[nodiscard]] const std::shared_ptr<RenderTimer>& editorCanvasOverlayRenderTimer(const Editor& editor);
void setEditorCanvasOverlayRenderTimer(Editor& editor, std::shared_ptr<RenderTimer> timer);
// The overlay timer's tick: a new frame with an empty dirty rectangle while marching lines or
// a fading outline show.
void overlayTick(Editor& editor);
// Marching lines or a fading outline show: the overlay timer ticks only then.
[[nodiscard]] bool overlayAnimates(const Editor& editor);
// The canvas's temporary overlays: the marching lines of the selection's mask (drawn anew when
// stale) and the fading outline.
void renderTemporaryOverlays(Editor& editor, RenderQueue& queue);

}  // namespace pemlark
