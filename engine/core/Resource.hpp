#pragma once
// The Resource interface: an object in memory that the resource manager files, captures and
// releases. The types, handles, loaders, pools and path resolvers have headers of their own
// (ResourceType.hpp, ResourceHandle.hpp, ResourceLoader.hpp, MemoryResourcePool.hpp,
// PersistentResourcePathResolver.hpp); the manager is ResourceManager.hpp.
#include "engine/core/ResourceHandle.hpp"
#include "engine/core/ResourceType.hpp"
#include "engine/foundation/GUID.hpp"
#include "platform/foundation/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

// lastPersistedDate of a placeholder: one second before 1970-01-01 00:00:00 UTC.
inline constexpr Date RESOURCE_PLACEHOLDER_DATE{-1.0};

// The manager serialises capture, release and unloading; lastPersistedDate is written on
// streaming threads. A change is known by the modification count, never by the dates: the wall
// clock may go back or jump ahead between an edit and a write.
class Resource {
public:
    virtual ~Resource() = default;
    [[nodiscard]] virtual const GUID& id() const = 0;
    [[nodiscard]] virtual ResourceType type() const = 0;
    [[nodiscard]] virtual ResourceReleasePolicy releasePolicy() const = 0;
    virtual void setReleasePolicy(ResourceReleasePolicy policy) = 0;
    [[nodiscard]] virtual Date lastModifiedDate() const = 0;
    // None when never written or when the last write failed. Setting a date records the resource
    // as written up to its modifications so far.
    [[nodiscard]] virtual std::optional<Date> lastPersistedDate() const = 0;
    virtual void setLastPersistedDate(std::optional<Date> date) = 0;
    // How many modifications the resource has had: each new modification date counts one.
    [[nodiscard]] virtual uint64_t modificationCount() const = 0;
    // The count when the last persisted date was set; none with no persisted date.
    [[nodiscard]] virtual std::optional<uint64_t> persistedModificationCount() const = 0;
    // Bytes counted against the memory budget.
    [[nodiscard]] virtual int64_t sizeInBytes() const = 0;
    // Other resources this one keeps captured while loaded; none by default.
    [[nodiscard]] virtual std::optional<std::vector<std::shared_ptr<const ResourceHandle>>> getCapturedResources() const {
        return std::nullopt;
    }
    // Called once the manager has released getCapturedResources() while unloading.
    virtual void didReleaseCapturedResources() {}
    // The file the resource (or the placeholder standing in for it) was just made from.
    virtual void setLoadedFrom(const std::filesystem::path& persistentPath) { (void)persistentPath; }
    [[nodiscard]] virtual std::shared_ptr<const ResourceHandle> getHandle() const = 0;

    [[nodiscard]] bool isPlaceholder() const {
        const std::optional<Date> persisted = lastPersistedDate();
        return persisted && *persisted == RESOURCE_PLACEHOLDER_DATE;
    }
    // Never persisted, or modified after the last write, whatever the dates say.
    [[nodiscard]] bool hasChangedSincePersisted() const {
        const std::optional<uint64_t> persisted = persistedModificationCount();
        return !persisted || *persisted != modificationCount();
    }
};

}  // namespace pemlark
