#pragma once
// The resolution of constraints behind LayoutConstraint and the layout pass of a tree. Read by
// the ui layer's own files.
#include "platform/ui/LayoutConstraint.hpp"

#include <cstdint>

namespace pemlark::ui {

class LayoutEngine {
public:
    LayoutEngine() = delete;
    // Something the resolution reads changed (constraints, intrinsic sizes, priorities).
    static void invalidate();
    // A view asked for layout; the windows lay out at their next update.
    static void layoutRequested();
    [[nodiscard]] static uint64_t requestCount();
    // Lays out root's tree: constraints resolved, then layoutSubviews top down, at most
    // MAX_LAYOUT_PASSES times while it keeps invalidating itself.
    static void layout(View& root);
    // The default layoutSubviews: places view's subviews and guides laid out by constraints.
    static void applyFrames(View& view);
    // The smallest size of view's constraints near target.
    [[nodiscard]] static graphics::Size fittingSize(const View& view, graphics::Size target);
    // The constraints that name the object (a view or a guide).
    [[nodiscard]] static std::vector<std::shared_ptr<LayoutConstraint>> constraintsOf(const void* object);

private:
    class Resolution;
    static void resolve(View& root);
    static void clearLayoutFlags(View& view);
};

}  // namespace pemlark::ui
