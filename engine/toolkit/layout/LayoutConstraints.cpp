/*
 * Wraps single constraint changes so that a null constraint is passed over, and swaps a screen
 * between its two constraint sets. add fills both lists in step and activates the default side;
 * setSizeClass compares each constraint's live state with the one the new class wants, collects
 * the differences in the scratch lists and applies them in two batches.
 */
#include "engine/toolkit/layout/LayoutConstraints.hpp"

namespace pemlark {

const std::shared_ptr<ui::LayoutConstraint>& activate(const std::shared_ptr<ui::LayoutConstraint>& constraint) {
    if (constraint) constraint->setActive(true);
    return constraint;
}

const std::shared_ptr<ui::LayoutConstraint>& setPriority(const std::shared_ptr<ui::LayoutConstraint>& constraint,
                                                         float priority) {
    if (constraint) constraint->setPriority(priority);
    return constraint;
}

void deactivate(const std::shared_ptr<ui::LayoutConstraint>& constraint) {
    if (constraint) constraint->setActive(false);
}

void MobileConstraintsManager::add(const std::shared_ptr<ui::LayoutConstraint>& defaultConstraint,
                                   const std::shared_ptr<ui::LayoutConstraint>& mobileConstraint) {
    activate(defaultConstraint);
    defaultConstraints.push_back(defaultConstraint);
    mobileConstraints.push_back(mobileConstraint);
}

void MobileConstraintsManager::setSizeClass(SizeClass sizeClass) {
    if (sizeClass == currentSizeClass) return;
    currentSizeClass = sizeClass;
    _constraintsToActivate.clear();
    _constraintsToDeactivate.clear();
    const bool mobile = sizeClass == SizeClass::mobile;
    const auto sort = [&](const std::vector<std::shared_ptr<ui::LayoutConstraint>>& list, bool wanted) {
        for (const auto& c : list) {
            if (!c) continue;
            // A constraint already in the wanted state goes in neither list, so a switch touches
            // only what differs, even when some were changed elsewhere.
            if (c->isActive() && !wanted) _constraintsToDeactivate.push_back(c);
            else if (!c->isActive() && wanted) _constraintsToActivate.push_back(c);
        }
    };
    sort(defaultConstraints, !mobile);
    sort(mobileConstraints, mobile);
    // With inverted false a view shows in its own class: for a mobile entry, switching to mobile
    // gives false != false, so not hidden; inverted turns the result round.
    for (const auto& entry : viewVisibilityEntries)
        if (entry.view) entry.view->setHidden((sizeClass != entry.sizeClass) != entry.inverted);
    // Deactivation first: the two sets never conflict while both are partly active.
    if (!_constraintsToDeactivate.empty()) ui::LayoutConstraint::deactivate(_constraintsToDeactivate);
    if (!_constraintsToActivate.empty()) ui::LayoutConstraint::activate(_constraintsToActivate);
}

}  // namespace pemlark
