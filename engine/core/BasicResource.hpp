#pragma once
// The release policy and dates every kind of resource keeps the same way. Atomic: the resource
// manager writes them on its streaming threads without its locks while other threads read them.
#include "engine/core/Resource.hpp"
#include "engine/foundation/Atomic.hpp"

#include <atomic>
#include <optional>

namespace pemlark {

class BasicResource : public Resource {
public:
    // Whether the manager may store the resource: a never-stored kind reports no persisted date
    // and ignores one set.
    enum class Persistence : uint8_t { stored, never };

    BasicResource(const BasicResource&) = delete;
    BasicResource& operator=(const BasicResource&) = delete;

    // Resource
    [[nodiscard]] ResourceReleasePolicy releasePolicy() const final { return mReleasePolicy.load(); }
    void setReleasePolicy(ResourceReleasePolicy policy) final { mReleasePolicy.store(policy); }
    [[nodiscard]] Date lastModifiedDate() const final { return mLastModifiedDate.load(); }
    [[nodiscard]] std::optional<Date> lastPersistedDate() const final { return mLastPersistedDate.value(); }
    void setLastPersistedDate(std::optional<Date> date) final {
        if (mPersistence == Persistence::stored) mLastPersistedDate.set(date);
    }

protected:
    // Modified now, never persisted.
    BasicResource(ResourceReleasePolicy releasePolicy, Persistence persistence)
        : mReleasePolicy(releasePolicy), mLastModifiedDate(Date::now()), mPersistence(persistence) {}

    // Kinds whose contents change say so here (public through a using-declaration).
    void setLastModifiedDate(Date date) { mLastModifiedDate.store(date); }

private:
    std::atomic<ResourceReleasePolicy> mReleasePolicy;
    std::atomic<Date> mLastModifiedDate;
    Atomic<std::optional<Date>> mLastPersistedDate;
    const Persistence mPersistence;
};

}  // namespace pemlark
