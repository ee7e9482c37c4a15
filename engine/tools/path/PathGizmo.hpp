#pragma once
// The on-canvas editor of a path's control points: a transparent view over the canvas view that
// reads the path and its placement from its delegate whenever it refreshes and reports every
// change of a control point back to it. This is the part the brush tool's shape editing calls:
// creation, the owner's links, the placement of one handle position per control point and the
// report of a moved point. Made with make(); main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/IGizmo.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/model/values/Path.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class Canvas;
class HistoryManager;

class PathGizmoDelegate {
public:
    virtual ~PathGizmoDelegate() = default;
    // The path to edit, in its layer's space; none: nothing to edit.
    [[nodiscard]] virtual std::optional<Path> getPath() = 0;
    // Path coordinates to world space.
    [[nodiscard]] virtual AffineTransform getLayerToWorldTransform() = 0;
    // A control point moved (layer space), with the phase of the drag that moved it.
    virtual void updateControlPoint(ContinuousInputState state, int64_t subpathIndex, int64_t pointIndex,
                                    Float2 position, Float2 inControl, Float2 outControl) = 0;
};

class PathGizmo final : public ui::View, public IGizmo {
    struct Passkey {};

public:
    // A frame of zero size becomes 1 × 1 at the same origin.
    static std::shared_ptr<PathGizmo> make(std::weak_ptr<HistoryManager> history, graphics::Rect frame);
    PathGizmo(Passkey, std::weak_ptr<HistoryManager> history, graphics::Rect frame);

    std::weak_ptr<Canvas> canvas;
    std::weak_ptr<PathGizmoDelegate> delegate;

    // Places one handle per control point, subpath by subpath, at the point's screen position
    // (canvas-to-screen · world-to-canvas · layer-to-world); a position that is not finite
    // becomes (0, 0). Nothing without a delegate or a path.
    void refresh() override;
    void render(RenderQueue& queue) override;

    [[nodiscard]] const std::vector<Float2>& handlePositions() const { return mHandlePositions; }
    [[nodiscard]] const std::weak_ptr<HistoryManager>& history() const { return mHistory; }

private:
    std::weak_ptr<HistoryManager> mHistory;
    std::vector<Float2> mHandlePositions;
};

}  // namespace pemlark
