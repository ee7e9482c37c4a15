#pragma once
// What the editor asks of a tool: its kind, the start and end of its run, its refresh, the work
// it holds uncommitted, the layers it draws itself and its hit test of them, and whether effects
// stay visible while it runs. Every request has a default that does nothing, so a tool answers
// only what it cares about. Tools are owned by the editor's tool table. Main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/editor/RefreshFlags.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Simd.hpp"

#include <optional>
#include <unordered_set>

namespace pemlark {

class BaseLayer;
class Canvas;
class RenderQueue;
struct LayerRenderContext;
struct LayerRenderOverrideContext;

class Tool {
public:
    virtual ~Tool() = default;

    [[nodiscard]] virtual ToolType type() const = 0;
    virtual void refresh(RefreshFlags flags) { (void)flags; }
    virtual void startEditing(Canvas& canvas) { (void)canvas; }
    virtual void endEditing(Canvas& canvas) { (void)canvas; }
    // Commits what the tool still holds uncommitted (a recognised shape, a pending transform).
    virtual void flushTemporaryEdits() {}
    virtual void selectedLayerWillChange() {}
    // Before the playhead moves.
    virtual void currentFrameWillChange() {}
    virtual void preDisplayRender(RenderQueue& queue) { (void)queue; }
    // Draws a layer the tool renders itself (one of getLayersForRenderOverride()).
    virtual void renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                     const LayerRenderOverrideContext* overrides, RenderQueue& queue) {
        (void)layer, (void)context, (void)overrides, (void)queue;
    }
    // The layers the tool currently draws in place of their own render; none when it draws none.
    [[nodiscard]] virtual std::optional<std::unordered_set<GUID>> getLayersForRenderOverride() const {
        return std::nullopt;
    }
    // Whether a screen point hits a layer the tool draws itself.
    [[nodiscard]] virtual bool isPointInsideLayerWithRenderOverride(const GUID& layerId, Float2 pointInScreenSpace) const {
        (void)layerId, (void)pointInScreenSpace;
        return false;
    }
    [[nodiscard]] virtual bool supportsEffects() const { return true; }
    [[nodiscard]] virtual bool shouldEditorVisualizeSelection() const { return true; }
};

}  // namespace pemlark
