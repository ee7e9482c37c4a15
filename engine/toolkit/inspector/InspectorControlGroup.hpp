#pragma once
// One titled section of the inspector: its controls top to bottom, an optional title row with a
// trailing button and a tap handler, a section background that can be hidden, and a top inset
// for the inspector when it is the first section shown. Screens write their groups with the two
// builders: a group block collects controls in source order (a control under a false condition
// is simply not added) and comes out absent when it collected none; a screen block collects
// groups and keeps the present, non-empty ones. Plain values; main thread only.
#include "engine/toolkit/inspector/InspectorControl.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {

namespace ui {
class PushButton;
class View;
}  // namespace ui

class InspectorControlGroupBuilder;
class NonEmptyInspectorControlGroupsBuilder;

struct InspectorControlGroup {
    std::optional<std::string> title;
    std::shared_ptr<ui::PushButton> titleButton;
    double titleButtonPadding = 0;  // points from the title row's trailing edge
    bool visibleBackground = true;
    // The inspector's top content inset while this group is shown first.
    std::optional<double> overrideInspectorTopPadding;
    std::function<void(ui::View&)> onTap;
    std::vector<AnyInspectorControl> controls;

    // Untitled, background visible, no override.
    explicit InspectorControlGroup(std::vector<AnyInspectorControl> controls) : controls(std::move(controls)) {}
    InspectorControlGroup(std::optional<std::string> title, std::shared_ptr<ui::PushButton> titleButton,
                          double titleButtonPadding, std::function<void(ui::View&)> onTap,
                          std::vector<AnyInspectorControl> controls);

    // Runs the block; a produced group takes the title when one is given.
    [[nodiscard]] static std::optional<InspectorControlGroup> build(
        std::optional<std::string> title, const std::function<void(InspectorControlGroupBuilder&)>& block);
    [[nodiscard]] static std::vector<InspectorControlGroup> nonEmptyGroups(
        const std::function<void(NonEmptyInspectorControlGroupsBuilder&)>& block);
    // A copy changed by body; this group stays as it is.
    [[nodiscard]] InspectorControlGroup modify(const std::function<void(InspectorControlGroup&)>& body) const;
};

// Collects the controls of one group. A block receives a builder and adds its controls; each
// add is one statement of the block (buildExpression, then buildPartialBlock).
class InspectorControlGroupBuilder {
public:
    using Component = std::vector<AnyInspectorControl>;

    [[nodiscard]] static Component buildExpression(AnyInspectorControl control) { return {std::move(control)}; }
    // An excluded part contributes nothing.
    [[nodiscard]] static Component buildOptional(std::optional<Component> component) {
        return component ? std::move(*component) : Component{};
    }
    [[nodiscard]] static Component buildPartialBlock(Component first) { return first; }
    [[nodiscard]] static Component buildPartialBlock(Component accumulated, Component next);
    // Absent for an empty list.
    [[nodiscard]] static std::optional<InspectorControlGroup> buildFinalResult(Component component);

    void add(AnyInspectorControl control);
    [[nodiscard]] const Component& controls() const { return mControls; }
    [[nodiscard]] Component take() { return std::move(mControls); }

private:
    Component mControls;
};

// Collects the groups of a screen.
class NonEmptyInspectorControlGroupsBuilder {
public:
    using Component = std::vector<std::optional<InspectorControlGroup>>;

    [[nodiscard]] static Component buildExpression(std::optional<InspectorControlGroup> group);
    [[nodiscard]] static Component buildOptional(std::optional<Component> component);
    [[nodiscard]] static Component buildPartialBlock(Component first) { return first; }
    [[nodiscard]] static Component buildPartialBlock(Component accumulated, Component next);
    // The present groups with at least one control, in order.
    [[nodiscard]] static std::vector<InspectorControlGroup> buildFinalResult(Component component);

    void add(std::optional<InspectorControlGroup> group);
    [[nodiscard]] Component take() { return std::move(mGroups); }

private:
    Component mGroups;
};


}  // namespace pemlark
