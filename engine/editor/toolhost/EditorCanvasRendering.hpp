#pragma once
// The canvas's delegate for the Editor: the running tool's pre-display pass, the frame rendered
// through the Editor's delegate with the running tool's overrides, the selection's overlays, the
// canvas fit and the history a pinch rolls back. Made and owned by its Editor, which outlives it;
// the canvas holds it weakly. Main thread only.
#include "engine/canvas/CanvasDelegate.hpp"
#include "engine/editor/Forward.hpp"

#include <memory>

namespace pemlark {

class EditorCanvasRendering final : public CanvasDelegate {
public:
    explicit EditorCanvasRendering(Editor& editor) : mEditor(editor) {}

    void renderPreDisplay(RenderQueue& queue) override;
    CanvasDelegateRenderResultInfo render(RenderQueue& queue) override;
    void renderTemporaryOverlays(RenderQueue& queue) override;
    void fitCanvasToVisibleArea(Canvas& canvas) override;
    // Off while an edit context of the history is open.
    bool tssaEnabled() override;
    std::shared_ptr<EditHistory> editHistory() override;

private:
    Editor& mEditor;
};

}  // namespace pemlark
