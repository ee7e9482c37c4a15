#pragma once
// The protocol of on-canvas gizmo views: the canvas refreshes them when the view transform
// changed and has them push their render nodes every frame, in the order of its list.
namespace pemlark {

class RenderQueue;

class IGizmo {
public:
    virtual ~IGizmo() = default;
    // Re-places the handles from the model.
    virtual void refresh() = 0;
    virtual void render(RenderQueue& queue) = 0;
};

}  // namespace pemlark
