#pragma once
// The brush tool's vector sub-tool, in its least form: it names vector strokes and follows the
// edited layer, but has no surface yet, so the brush tool discards every stroke it would take.
// The vector stroke itself builds on this class. Main thread only.
#include "engine/foundation/AffineTransform.hpp"
#include "engine/tools/brush/BrushSubTool.hpp"

namespace pemlark {

class BrushTool;

class VectorLayerBrushSubTool final : public BrushSubTool {
public:
    // Owned by the brush tool, which outlives it.
    explicit VectorLayerBrushSubTool(BrushTool& brushTool) : mBrushTool(brushTool) {}

    // The transform a recognised shape is drawn under; the identity between shapes.
    AffineTransform tempSurfaceTransform;
    // Set while a layer deletion must not flush the editor first.
    bool avoidEditorFlushWhenDeletingLayer = false;

    [[nodiscard]] BrushSubToolType type() const override { return BrushSubToolType::vector; }
    // brush "action.vector_brush_stroke", eraser "action.vector_eraser_stroke", smudge
    // "action.smudge_stroke".
    [[nodiscard]] std::string_view localizationKey() const override;
    [[nodiscard]] const std::optional<GUID>& currentLayer() const override { return mCurrentLayer; }
    void startEditing(const std::optional<GUID>& layerId) override { mCurrentLayer = layerId; }
    void endEditing() override;
    void refresh(RefreshFlags flags) override { (void)flags; }
    void preDisplayRender(RenderQueue& queue) override { (void)queue; }
    // The layer renders itself.
    void renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                             const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) override;
    [[nodiscard]] Brush::SurfaceTransform getSurfaceTransform() const override;
    void beginStroke(bool forAutoShape) override { (void)forAutoShape; }
    void didAddInputs(const Rect& dirtyRect) override { setNeedsRender(dirtyRect); }
    void setNeedsRender(const Rect& surfaceRect) override;
    void endStroke(bool discard, bool forAutoShape) override;
    void restoreSurface(RenderQueue& queue) override { (void)queue; }
    [[nodiscard]] bool hasTempSurface() const override { return false; }

private:
    BrushTool& mBrushTool;
    std::optional<GUID> mCurrentLayer;
};

}  // namespace pemlark
