/*
 * Keeps one process-wide list of edge pins and turns each into a frame for its view. fill records
 * a pin and applies it at once; layoutPinnedViews applies the recorded pins again, walking down a
 * tree. The list holds weak references, so a pin keeps neither view alive, and dead entries are
 * swept at the start of both calls.
 */
#include "platform/ui/LayoutConstraint.hpp"

#include <algorithm>
#include <vector>

namespace pemlark::ui {
namespace {

struct EdgePin {
    std::weak_ptr<View> parent;
    std::weak_ptr<View> view;
    EdgeInsets insets;
};

// Main thread only, as the views are.
std::vector<EdgePin>& edgePins() {
    static std::vector<EdgePin> pins;
    return pins;
}

void pruneEdgePins() {
    std::erase_if(edgePins(), [](const EdgePin& p) { return p.parent.expired() || p.view.expired(); });
}

void applyEdgePin(View& parent, View& view, const EdgeInsets& insets) {
    if (view.superview().get() != &parent) return;
    const graphics::Rect b = parent.bounds();
    // Insets larger than the parent collapse the size to 0 rather than turn it negative: width 30
    // with 20 on each side gives 0.
    const double w = std::max(0.0, b.size.width - insets.left - insets.right);
    const double h = std::max(0.0, b.size.height - insets.top - insets.bottom);
    view.setFrame({{b.origin.x + insets.left, b.origin.y + insets.top}, {w, h}});
}

void layoutPinnedViewsBody(View& root) {
    for (const EdgePin& pin : edgePins()) {
        const auto parent = pin.parent.lock();
        const auto view = pin.view.lock();
        if (parent.get() == &root && view) applyEdgePin(root, *view, pin.insets);
    }
    // The recursion comes after root's own pins, since a subview's pins read the bounds just set
    // here.
    for (const std::shared_ptr<View>& sub : root.subviews()) layoutPinnedViewsBody(*sub);
}

}  // namespace

void fill(const std::shared_ptr<View>& parent, const std::shared_ptr<View>& view, EdgeInsets insets) {
    if (!parent || !view) return;
    pruneEdgePins();
    auto& pins = edgePins();
    // Dropping the earlier entry keeps at most one pin for a view, so two pins never compete over
    // its frame.
    std::erase_if(pins, [&](const EdgePin& p) { return p.view.lock() == view; });
    pins.push_back({parent, view, insets});
    applyEdgePin(*parent, *view, insets);
}

void layoutPinnedViews(View& root) {
    pruneEdgePins();
    layoutPinnedViewsBody(root);
}

bool isPinned(const View& view) {
    const auto parent = view.superview();
    return std::any_of(edgePins().begin(), edgePins().end(), [&](const EdgePin& p) {
        // The test of parent matters for a detached view: an expired pin parent also locks to null
        // and would otherwise compare equal.
        return p.view.lock().get() == &view && parent && p.parent.lock() == parent;
    });
}

}  // namespace pemlark::ui
