#pragma once
// The constraint helpers every screen lays out with: pinning a view to its parent (ui::fill),
// chaining activation and priority at creation, and MobileConstraintsManager, two alternative
// constraint sets (normal and narrow windows) with views shown by size class, switched by the
// owning screen on each layout pass. Main thread only.
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace pemlark {

using ui::fill;

// Each returns the constraint given, for chaining at creation.
const std::shared_ptr<ui::LayoutConstraint>& activate(const std::shared_ptr<ui::LayoutConstraint>& constraint);
const std::shared_ptr<ui::LayoutConstraint>& setPriority(const std::shared_ptr<ui::LayoutConstraint>& constraint,
                                                         float priority);
void deactivate(const std::shared_ptr<ui::LayoutConstraint>& constraint);

// Held by value in its screen; the screen decides the size class (the manager measures nothing).
struct MobileConstraintsManager {
    enum class SizeClass : uint8_t { default_ = 0, mobile = 1 };
    struct ViewVisibilityEntry {
        std::shared_ptr<ui::View> view;
        SizeClass sizeClass = SizeClass::default_;
        bool inverted = false;  // hidden in sizeClass, shown in the other
    };

    std::vector<std::shared_ptr<ui::LayoutConstraint>> defaultConstraints;
    // Counterparts of defaultConstraints, element by element.
    std::vector<std::shared_ptr<ui::LayoutConstraint>> mobileConstraints;
    // Scratch, emptied (never freed) on each switch so that a switch allocates nothing.
    std::vector<std::shared_ptr<ui::LayoutConstraint>> _constraintsToActivate;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> _constraintsToDeactivate;
    std::vector<ViewVisibilityEntry> viewVisibilityEntries;
    SizeClass currentSizeClass = SizeClass::default_;

    // Activates the default constraint now; the mobile one waits for a switch.
    void add(const std::shared_ptr<ui::LayoutConstraint>& defaultConstraint,
             const std::shared_ptr<ui::LayoutConstraint>& mobileConstraint);
    // Nothing when the class is current; else the constraints' states are read from the platform,
    // the views shown or hidden, and the changes made as one deactivation, then one activation.
    void setSizeClass(SizeClass sizeClass);
};

}  // namespace pemlark
