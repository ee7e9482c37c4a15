#pragma once
// What a canvas shows: its delegate (the editor, the playback controller, a preview) pushes the
// frame's render nodes once per anti-aliasing pass. The canvas holds it weakly. Main thread only.
#include <memory>

namespace pemlark {

class Canvas;
class EditHistory;
class RenderQueue;

struct CanvasDelegateRenderResultInfo {
    // The content just pushed has edges that need anti-aliasing.
    bool needsScreenSpaceAA = false;
    bool operator==(const CanvasDelegateRenderResultInfo&) const = default;
};

class CanvasDelegate {
public:
    virtual ~CanvasDelegate() = default;
    // Once per frame, before anything of the frame is pushed.
    virtual void renderPreDisplay(RenderQueue&) {}
    // Once per anti-aliasing pass, after the pass's target is set and cleared.
    virtual CanvasDelegateRenderResultInfo render(RenderQueue& queue) = 0;
    // Once per frame after the blit into the drawable (only with a drawable): drawn into the
    // drawable alone, not anti-aliased, not kept.
    virtual void renderTemporaryOverlays(RenderQueue&) {}
    // A quick pinch-in asks for the artwork to be fitted to the visible area.
    virtual void fitCanvasToVisibleArea(Canvas&) {}
    // False stops the temporal anti-aliasing from advancing.
    virtual bool tssaEnabled() { return true; }
    // The editor's undo history, whose open edit group a beginning pinch rolls back; none for
    // delegates that are not an editor.
    virtual std::shared_ptr<EditHistory> editHistory() { return nullptr; }
};

}  // namespace pemlark
