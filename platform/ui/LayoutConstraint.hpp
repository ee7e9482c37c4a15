#pragma once
// Edge pins, the one kind of layout constraint the screens need so far: a view whose four edges
// follow its superview's bounds less insets. A pin is kept while both views live and is applied
// when the superview's tree is laid out (layoutPinnedViews). Main thread only.
#include "platform/ui/View.hpp"

#include <memory>

namespace pemlark::ui {

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// Pins view's edges to parent's bounds with the insets (replacing an earlier pin of view) and
// places view at once. view must be a subview of parent when the pin is applied; a pin whose view
// has moved to another superview is skipped.
void fill(const std::shared_ptr<View>& parent, const std::shared_ptr<View>& view, EdgeInsets insets = {});
// Applies the pins of every view in root's tree, outermost first, so nested pins see their
// superview's new bounds.
void layoutPinnedViews(View& root);
// Whether view is pinned to its superview.
[[nodiscard]] bool isPinned(const View& view);

}  // namespace pemlark::ui
