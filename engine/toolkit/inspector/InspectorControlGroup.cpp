/*
 * Gathers controls into groups and groups into a screen's list by running a caller's block on a
 * local builder. Each add wraps its argument as a one-element list and appends it to what was
 * collected so far; take then moves the list out, and buildFinalResult decides what is kept. The
 * builder lives only for the call, so a block must not hold on to its reference.
 */
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"

namespace pemlark {

InspectorControlGroupBuilder::Component InspectorControlGroupBuilder::buildPartialBlock(Component accumulated,
                                                                                        Component next) {
    // Both lists are taken by value, so the elements of next can be moved instead of copied.
    accumulated.insert(accumulated.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
    return accumulated;
}

std::optional<InspectorControlGroup> InspectorControlGroupBuilder::buildFinalResult(Component component) {
    if (component.empty()) return std::nullopt;
    return InspectorControlGroup(std::move(component));
}

void InspectorControlGroupBuilder::add(AnyInspectorControl control) {
    // The member is moved out, extended and assigned back, so earlier controls are not copied on
    // each add.
    mControls = buildPartialBlock(std::move(mControls), buildExpression(std::move(control)));
}

NonEmptyInspectorControlGroupsBuilder::Component NonEmptyInspectorControlGroupsBuilder::buildExpression(
    std::optional<InspectorControlGroup> group) {
    Component out;
    // An absent group is kept as an entry here; buildFinalResult drops it. push_back moves the
    // group, where a braced list would copy it.
    out.push_back(std::move(group));
    return out;
}

NonEmptyInspectorControlGroupsBuilder::Component NonEmptyInspectorControlGroupsBuilder::buildOptional(
    std::optional<Component> component) {
    return component ? std::move(*component) : Component{};
}

NonEmptyInspectorControlGroupsBuilder::Component NonEmptyInspectorControlGroupsBuilder::buildPartialBlock(
    Component accumulated, Component next) {
    accumulated.insert(accumulated.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
    return accumulated;
}

std::vector<InspectorControlGroup> NonEmptyInspectorControlGroupsBuilder::buildFinalResult(Component component) {
    std::vector<InspectorControlGroup> out;
    // A group made through a constructor can be present with no controls, so both cases are
    // tested: from an absent, an empty and a filled group only the last comes out.
    for (auto& group : component)
        if (group && !group->controls.empty()) out.push_back(std::move(*group));
    return out;
}

void NonEmptyInspectorControlGroupsBuilder::add(std::optional<InspectorControlGroup> group) {
    mGroups = buildPartialBlock(std::move(mGroups), buildExpression(std::move(group)));
}

InspectorControlGroup::InspectorControlGroup(std::optional<std::string> title, std::shared_ptr<ui::PushButton> titleButton,
                                             double titleButtonPadding, std::function<void(ui::View&)> onTap,
                                             std::vector<AnyInspectorControl> controls)
    : title(std::move(title)),
      titleButton(std::move(titleButton)),
      titleButtonPadding(titleButtonPadding),
      onTap(std::move(onTap)),
      controls(std::move(controls)) {}

std::optional<InspectorControlGroup> InspectorControlGroup::build(
    std::optional<std::string> title, const std::function<void(InspectorControlGroupBuilder&)>& block) {
    InspectorControlGroupBuilder builder;
    block(builder);
    std::optional<InspectorControlGroup> group = InspectorControlGroupBuilder::buildFinalResult(builder.take());
    // A block that added no controls leaves no group to carry the title, so a title alone never
    // produces a section.
    if (group && title) group->title = std::move(title);
    return group;
}

std::vector<InspectorControlGroup> InspectorControlGroup::nonEmptyGroups(
    const std::function<void(NonEmptyInspectorControlGroupsBuilder&)>& block) {
    NonEmptyInspectorControlGroupsBuilder builder;
    block(builder);
    return NonEmptyInspectorControlGroupsBuilder::buildFinalResult(builder.take());
}

// The copy is shallow: it shares the title button and the immutable controls with this group.
// Replacing the button pointer or editing the list in body touches the copy only, but changing the
// button object itself shows in both.
InspectorControlGroup InspectorControlGroup::modify(const std::function<void(InspectorControlGroup&)>& body) const {
    InspectorControlGroup copy = *this;
    body(copy);
    return copy;
}

}  // namespace pemlark
