#pragma once
// The brush tool's hover preview: the tip's mark under a stylus hovering over the canvas, made
// from a synthetic sample and drawn over the edited layer, fading out near the farthest height.
// Keeps the canvas's hover recogniser while the tool edits. A part of its BrushTool, made and
// owned by it (the tool outlives it). Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/PencilInput.hpp"
#include "engine/foundation/Rect.hpp"

#include <memory>
#include <optional>

namespace pemlark {

namespace ui {
class HoverRecognizer;
class View;
}  // namespace ui

class BrushTool;
class HoverGestureRecognizer;
class RenderQueue;
struct LayerRenderContext;

class BrushToolHover {
public:
    // The mark a hovering stylus shows: the synthetic sample, the surface area of its mark and
    // the stylus's height (0 touching to 1 farthest).
    struct HoverPreviewState {
        PencilInput input;
        Rect dirtyRect;
        float hoverDistance = 0;
    };

    explicit BrushToolHover(BrushTool& tool) : mTool(tool) {}
    BrushToolHover(const BrushToolHover&) = delete;
    BrushToolHover& operator=(const BrushToolHover&) = delete;

    // The hover recogniser on the canvas's view, made once.
    void attach(ui::View& view);
    // The recogniser off the view and no preview.
    void detach(ui::View& view);
    // A stroke begins: the running hover is cancelled.
    void cancelHover();
    // The hover recogniser's change, as the phase and the stylus's angles, height and location.
    void updateHoverPreview(ContinuousInputState phase, float azimuth, float altitude, float roll, float distance,
                            Float2 location);
    // The hover mark over the edited layer, between strokes.
    void drawHoverMark(LayerRenderContext& context, RenderQueue& queue);
    [[nodiscard]] const std::optional<HoverPreviewState>& hoverPreview() const { return mHoverPreview; }

    // (1 − distance)·9 clamped to 0 to 1.
    [[nodiscard]] static float hoverOpacity(float hoverDistance);

private:
    void hoverDidChange(ui::HoverRecognizer& recognizer);

    BrushTool& mTool;
    std::optional<HoverPreviewState> mHoverPreview;
    std::weak_ptr<HoverGestureRecognizer> mHoverRec;
};

}  // namespace pemlark
