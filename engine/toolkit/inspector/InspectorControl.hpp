#pragma once
// One control of the declarative inspector, as a value: an identity that keeps its cell in place
// across rebuilds, the reuse identifier of its cell class and its cell's height (the width is the
// inspector's). A control type is a plain struct satisfying InspectorControl; lists hold any of
// them as AnyInspectorControl, a shared immutable copy whose cell reads it back as its own type.
// Main thread only.
#include "engine/foundation/GUID.hpp"

#include <concepts>
#include <memory>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace pemlark {

// `cellId` is a static string of the type; `cellHeight` a field, a static constant or a const
// member function.
template <class C>
concept InspectorControl = std::copy_constructible<C> && requires(const C& c) {
    { c.id } -> std::convertible_to<const GUID&>;
    { C::cellId } -> std::convertible_to<std::string_view>;
};

template <class C>
[[nodiscard]] double inspectorCellHeight(const C& control) {
    if constexpr (requires { control.cellHeight(); }) return double(control.cellHeight());
    else return double(control.cellHeight);
}

class AnyInspectorControl {
public:
    // The copy of an AnyInspectorControl is excluded first, so that checking the concept on it
    // never asks whether it can be built from itself.
    template <class C>
        requires(!std::same_as<std::decay_t<C>, AnyInspectorControl> && InspectorControl<C>)
    AnyInspectorControl(C control)  // NOLINT(google-explicit-constructor): any control is one
        : mModel(std::make_shared<const Model<C>>(std::move(control))) {}

    [[nodiscard]] const GUID& id() const { return mModel->id(); }
    [[nodiscard]] std::string_view cellId() const { return mModel->cellId(); }
    [[nodiscard]] double cellHeight() const { return mModel->cellHeight(); }
    [[nodiscard]] const std::type_info& type() const { return mModel->type(); }

    // The control as its own type; null for a control of another type.
    template <InspectorControl C>
    [[nodiscard]] const C* as() const {
        return mModel->type() == typeid(C) ? &static_cast<const Model<C>&>(*mModel).value : nullptr;
    }
    template <InspectorControl C>
    [[nodiscard]] bool is() const {
        return mModel->type() == typeid(C);
    }

private:
    struct Concept {
        virtual ~Concept() = default;
        [[nodiscard]] virtual const GUID& id() const = 0;
        [[nodiscard]] virtual std::string_view cellId() const = 0;
        [[nodiscard]] virtual double cellHeight() const = 0;
        [[nodiscard]] virtual const std::type_info& type() const = 0;
    };
    template <class C>
    struct Model final : Concept {
        explicit Model(C c) : value(std::move(c)) {}
        [[nodiscard]] const GUID& id() const override { return value.id; }
        [[nodiscard]] std::string_view cellId() const override { return C::cellId; }
        [[nodiscard]] double cellHeight() const override { return inspectorCellHeight(value); }
        [[nodiscard]] const std::type_info& type() const override { return typeid(C); }
        C value;
    };
    std::shared_ptr<const Concept> mModel;
};

}  // namespace pemlark
