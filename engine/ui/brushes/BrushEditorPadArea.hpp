#pragma once
// The brush editor's pad area, right of its columns: the preview pad with its tool host's screen
// as a child of the editor screen (an empty view when no brush was captured); the pad's replay
// after a settings change, spaced by a throttle; its Clear and what the rows ask of its tool; and,
// when the Settings-app switch is on as the screen loads, the pencil-calibration overlay over it.
// Owned by its screen, which outlives it; main thread only.
#include "engine/ui/brushes/BrushEditorPencilDebug.hpp"

#include <functional>
#include <memory>

namespace pemlark {

namespace ui {
class TextView;
class View;
}
class BrushEditorPad;
class BrushEditorReplayThrottle;
class BrushEditorViewController;
class Editor;

class BrushEditorPadArea {
public:
    explicit BrushEditorPadArea(BrushEditorViewController& screen) : mScreen(screen) {}

    // None before the screen's view loads or when no brush was captured.
    [[nodiscard]] const std::shared_ptr<BrushEditorPad>& pad() const { return mPad; }
    [[nodiscard]] std::shared_ptr<Editor> editor() const;
    // The pad's view, or the empty one; none before the view loads.
    [[nodiscard]] const std::shared_ptr<ui::View>& view() const { return mView; }
    // The overlay's text and the extremes it read; none, and reset extremes, without an overlay.
    [[nodiscard]] std::shared_ptr<ui::TextView> debugInfoTextField() const;
    [[nodiscard]] const PencilDebugInfo& pencilDebugInfo() const;
    // Made on first use.
    [[nodiscard]] std::shared_ptr<BrushEditorReplayThrottle> replayThrottle();

    // The pad (or the empty view) right of the columns, in the screen's view.
    void install();
    void installPencilDebugOverlay();

    // The pad draws its strokes again with the brush as it is now, throttled.
    void scheduleReplay();
    void redraw();
    // A fresh sketch texture for a new canvas size.
    void fitSketchTexture();
    void clear();
    // A stroke under way is dropped; the brush tool reads the brush again.
    void cancelStroke();
    void toolStateChanged();
    void reverseSketchPathLayers();

private:
    // The replay run by the throttle; calls completion once.
    void replay(std::function<void()> completion);

    BrushEditorViewController& mScreen;
    std::shared_ptr<ui::View> mView;
    std::shared_ptr<BrushEditorPad> mPad;
    std::shared_ptr<PencilDebugOverlay> mPencilDebug;
    std::shared_ptr<BrushEditorReplayThrottle> mThrottle;
};

}  // namespace pemlark
