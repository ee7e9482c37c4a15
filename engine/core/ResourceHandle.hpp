#pragma once
// Handles: values that name a resource by type and id. A kind's handle class derives
// TypedResourceHandle; the type-erased ResourceHandle is for handles of several kinds at once.
#include "engine/core/ResourceType.hpp"
#include "engine/foundation/GUID.hpp"

#include <concepts>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace pemlark {

// Names a resource by its id.
class UntypedResourceHandle {
public:
    virtual ~UntypedResourceHandle() = default;
    [[nodiscard]] virtual const GUID& id() const = 0;
};

// Names a resource by its type and id; handles are values, compared by the manager through their
// id only. Copying one captures nothing.
class ResourceHandle : public UntypedResourceHandle {
public:
    [[nodiscard]] virtual ResourceType type() const = 0;
};

// A handle of resources of class R, every one of type T (R's TYPE). The manager's typed
// get-and-capture takes it and gives an R, so asking for the wrong kind does not compile. T is
// spelled out because the handle is used where R is only declared; the manager checks that the
// two agree where it hands out an R.
template <class R, ResourceType T>
class TypedResourceHandle : public ResourceHandle {
public:
    using ResourceClass = R;
    static constexpr ResourceType TYPE = T;
    [[nodiscard]] ResourceType type() const final { return T; }
};

// A handle class of one resource class: what the manager's typed overloads take.
template <class H>
concept TypedHandle = std::is_base_of_v<ResourceHandle, H> && requires {
    typename H::ResourceClass;
    { H::TYPE } -> std::convertible_to<ResourceType>;
};

// How the manager keeps a handle beyond a call (tasks, notifications), and the type-erased form
// where handles of several kinds meet (captured resources, notifications, loaders, pools).
using ResourceHandlePtr = std::shared_ptr<const ResourceHandle>;

// The handle as H, or null when it is of another type or class. Every handle of a type derives
// the type's handle class, so the type decides; a final H is also compared exactly, so a handle of
// a sibling class (a future texture handle for a TextureHandle) is told apart. A type-erased handle
// reaches its kind's class only through here.
template <TypedHandle H>
[[nodiscard]] const H* handleAs(const ResourceHandle& handle) {
    if (handle.type() != H::TYPE) return nullptr;
    if constexpr (std::is_final_v<H>) {
        if (typeid(handle) != typeid(H)) return nullptr;
    }
    return static_cast<const H*>(&handle);
}

template <TypedHandle H>
[[nodiscard]] std::shared_ptr<const H> handleAs(const ResourceHandlePtr& handle) {
    if (!handle || !handleAs<H>(*handle)) return nullptr;
    return std::static_pointer_cast<const H>(handle);
}

}  // namespace pemlark
