#pragma once
// The resolution of constraints behind LayoutConstraint and the layout pass of a tree. Read by
// the ui layer's own files.
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/LayoutGroups.hpp"

#include <cstdint>
#include <unordered_map>

namespace pemlark::ui {

using LayoutFrames = std::unordered_map<const View*, graphics::Rect>;

// The layout of one tree, held by its root (a window, or a view laid out on its own).
struct LayoutState {
    uint64_t generation = 1;  // of what the resolution reads
    uint64_t requests = 1;    // layout requests in the tree
    uint64_t solvedGeneration = 0;
    LayoutFrames frames;      // of the views the constraints place, in their superviews
    std::vector<std::pair<std::weak_ptr<View>, graphics::Rect>> inputs;  // the frames the solve read
    LayoutGroups axes[2];     // x, y
};

class LayoutEngine {
public:
    LayoutEngine() = delete;
    // Something the resolution of view's tree reads changed (constraints, intrinsic sizes,
    // priorities).
    static void invalidate(const View& view);
    // A view asked for layout; its window lays out at its next update.
    static void layoutRequested(const View& view);
    [[nodiscard]] static uint64_t requestCount(const View& root);
    // Lays out root's tree: constraints resolved, then layoutSubviews top down, at most
    // MAX_LAYOUT_PASSES times while it keeps invalidating itself.
    static void layout(View& root);
    // Whether the tree holding view is being laid out now.
    [[nodiscard]] static bool isLayingOut(const View& view);
    // The default layoutSubviews: places view's subviews and guides laid out by constraints.
    static void applyFrames(View& view);
    // The smallest size of view's constraints near target.
    [[nodiscard]] static graphics::Size fittingSize(const View& view, graphics::Size target);
    // The constraints that name the object (a view or a guide), in activation order.
    [[nodiscard]] static std::vector<std::shared_ptr<LayoutConstraint>> constraintsOf(const void* object);
    // The constraints between view's tree (its subviews and their guides) and the rest, in
    // activation order.
    [[nodiscard]] static std::vector<std::shared_ptr<LayoutConstraint>> constraintsLeavingTree(const View& view);

    // The frames of the last layout of root's tree.
    [[nodiscard]] static LayoutFrames solvedFrames(const View& root);
    // The frames one solver per axis over every row of root's tree gives now.
    [[nodiscard]] static LayoutFrames framesSolvedTogether(View& root);
    // The frames the groups of root's tree give now, axes keeping them (x, y).
    [[nodiscard]] static LayoutFrames framesSolvedInGroups(View& root, LayoutGroups (&axes)[2]);
    // Groups of rows root's tree solved (not kept) so far.
    [[nodiscard]] static uint64_t groupSolves(const View& root);

private:
    class Resolution;
    friend class LayoutConstraint;
    // Off the active list and the index.
    static void forget(LayoutConstraint& constraint);
    // The view and the guides it owns, whose constraints belong to its tree.
    static std::vector<const void*> itemsOf(const View& view);
    // Without repeats, in activation order.
    static std::vector<std::shared_ptr<LayoutConstraint>> inActivationOrder(std::vector<LayoutConstraint*> list);
    static LayoutState& stateOf(const View& view);
    static void resolve(View& root);
    static void clearLayoutFlags(View& view);
};

}  // namespace pemlark::ui
