#pragma once
// Reading inspector control groups in tests: the ids of their controls, a control by place or by id.
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark::inspectortest {

[[nodiscard]] inline std::vector<std::string> controlIds(const InspectorControlGroup& g) {
    std::vector<std::string> out;
    for (const AnyInspectorControl& c : g.controls) out.push_back(c.id().text());
    return out;
}
[[nodiscard]] inline std::vector<std::string> controlIds(const std::vector<InspectorControlGroup>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups)
        for (const AnyInspectorControl& c : g.controls) out.push_back(c.id().text());
    return out;
}

// The control at place i of the group, of kind C (a failure when it is another kind).
template <class C>
[[nodiscard]] const C& controlAt(const InspectorControlGroup& g, size_t i) {
    const C* c = g.controls.at(i).as<C>();
    EXPECT_TRUE(c) << "control " << i;
    return *c;
}

// The first control of kind C with the id in the group, or null.
template <class C>
[[nodiscard]] const C* findControl(const InspectorControlGroup& g, const std::string& id) {
    for (const AnyInspectorControl& c : g.controls)
        if (c.id().text() == id)
            if (const C* typed = c.as<C>()) return typed;
    return nullptr;
}
// The first control of kind C with the id in the groups (a failure and an empty control when none).
template <class C>
[[nodiscard]] const C& controlWithId(const std::vector<InspectorControlGroup>& groups, const std::string& id) {
    for (const auto& g : groups)
        if (const C* c = findControl<C>(g, id)) return *c;
    ADD_FAILURE() << "no control " << id;
    static const C none{};
    return none;
}
template <class C>
[[nodiscard]] const C& controlWithId(const InspectorControlGroup& g, const std::string& id) {
    if (const C* c = findControl<C>(g, id)) return *c;
    ADD_FAILURE() << "no control " << id;
    static const C none{};
    return none;
}

}  // namespace pemlark::inspectortest
