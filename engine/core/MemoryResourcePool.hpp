#pragma once
// A per-type reservoir of reusable memory for the resource manager.
#include "engine/core/ResourceHandle.hpp"
#include "engine/core/ResourceType.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

// Pool handles are opaque to the manager: it passes them unchanged to the loader's creation
// calls. Called under the manager's locks from any thread; the pool serialises itself.
class MemoryResourcePool {
public:
    virtual ~MemoryResourcePool() = default;
    // The type under whose usage pooled memory is counted.
    [[nodiscard]] virtual ResourceType resourceType() const = 0;
    // Pooled memory fit for the handle; reused memory needs no new reservation.
    virtual std::optional<int64_t> tryReuseMemory(const ResourceHandle& handle) = 0;
    // Newly made memory for the handle.
    virtual std::optional<int64_t> tryReserve(const ResourceHandle& handle) = 0;
    // Frees pooled memory, asked for bytes; returns the bytes actually freed.
    virtual int64_t deallocate(int64_t bytes) = 0;
    virtual int64_t deallocateAll() = 0;
    // For inspection only.
    [[nodiscard]] virtual int64_t debug_getPooledSize() const = 0;
};

// The pool of the resources named by handles of class H: a handle of another type or class gets
// nothing, and the pool's overrides receive an H.
template <TypedHandle H>
class TypedMemoryResourcePool : public MemoryResourcePool {
public:
    virtual std::optional<int64_t> tryReuseMemory(const H& handle) = 0;
    virtual std::optional<int64_t> tryReserve(const H& handle) = 0;

    // MemoryResourcePool
    std::optional<int64_t> tryReuseMemory(const ResourceHandle& handle) final {
        const H* typed = handleAs<H>(handle);
        return typed ? tryReuseMemory(*typed) : std::nullopt;
    }
    std::optional<int64_t> tryReserve(const ResourceHandle& handle) final {
        const H* typed = handleAs<H>(handle);
        return typed ? tryReserve(*typed) : std::nullopt;
    }
};

}  // namespace pemlark
