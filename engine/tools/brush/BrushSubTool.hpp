#pragma once
// What the brush tool hands to the part of it that knows the target layer's kind: the pixel
// sub-tool for raster strokes and the vector sub-tool for vector strokes. The brush tool owns
// both and keeps one of them in use; it opens the undo group of a stroke and reads its name from
// the sub-tool, calls beginStroke once per stroke after the brush is prepared, didAddInputs only
// with a non-empty rectangle, endStroke exactly once for every stroke begun, and restoreSurface
// only while a recognised shape is drawn again. Main thread only.
#include "engine/brush/Brush.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Rect.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace pemlark {

class BaseLayer;
class Canvas;
class Editor;
class RenderQueue;
struct LayerRenderContext;
struct LayerRenderOverrideContext;

enum class BrushSubToolType : uint8_t { pixel, vector };

class BrushSubTool {
public:
    virtual ~BrushSubTool() = default;

    [[nodiscard]] virtual BrushSubToolType type() const = 0;
    // The undo-group name of a stroke, from the brush tool's kind; empty for another kind.
    [[nodiscard]] virtual std::string_view localizationKey() const = 0;
    // The layer being edited; none when no layer is selected.
    [[nodiscard]] virtual const std::optional<GUID>& currentLayer() const = 0;
    virtual void startEditing(const std::optional<GUID>& layerId) = 0;
    // Drops every temporary state; the current layer becomes none.
    virtual void endEditing() = 0;
    // At the end of every brush-tool refresh, with its reasons.
    virtual void refresh(RefreshFlags flags) = 0;
    // Renders the stroke's pending marks into the surface, before the canvas frame.
    virtual void preDisplayRender(RenderQueue& queue) = 0;
    // Draws the edited layer with the stroke in progress in place of its own render.
    virtual void renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                     const LayerRenderOverrideContext* overrides, RenderQueue& queue,
                                     Editor& editor) = 0;
    // How the brush draws into the surface.
    [[nodiscard]] virtual Brush::SurfaceTransform getSurfaceTransform() const = 0;
    // What the target layer's kind adds to the setup of a stroke (a mask, the alpha lock, a size
    // in the layer's units), at the stroke's start and at each redraw of a recognised shape.
    virtual void completeStrokeSetup(BrushStrokeSetup& setup) const = 0;
    // Starts the brush on the surface; forAutoShape when the stroke restarts as a recognised shape.
    virtual void beginStroke(bool forAutoShape) = 0;
    // The brush added samples touching this surface rectangle.
    virtual void didAddInputs(const Rect& dirtyRect) = 0;
    // Invalidates a surface rectangle on the canvas.
    virtual void setNeedsRender(const Rect& surfaceRect) = 0;
    // Commits the stroke as one undo step named localizationKey(), or wipes it when discard;
    // forAutoShape when a recognised shape replaces the freehand stroke.
    virtual void endStroke(bool discard, bool forAutoShape) = 0;
    // The surface as before the current stroke, recorded into the queue.
    virtual void restoreSurface(RenderQueue& queue) = 0;
    [[nodiscard]] virtual bool hasTempSurface() const = 0;
};

// Marks the world rectangle for the next display update; one too far out to convert to canvas
// pixels (a stroke placed by a damaged transform) marks the whole canvas.
void setNeedsRenderOfWorldRect(Canvas& canvas, const Rect& worldRect);

}  // namespace pemlark
