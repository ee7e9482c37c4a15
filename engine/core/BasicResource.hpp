#pragma once
// The release policy and dates every kind of resource keeps the same way. Atomic: the resource
// manager writes them on its streaming threads without its locks while other threads read them.
#include "engine/core/Resource.hpp"
#include "engine/foundation/Atomic.hpp"

#include <atomic>
#include <cstdint>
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
    [[nodiscard]] std::optional<Date> lastPersistedDate() const final {
        return mPersisted.read([](const Persisted& p) { return p.date; });
    }
    void setLastPersistedDate(std::optional<Date> date) final {
        if (mPersistence != Persistence::stored) return;
        const std::optional<uint64_t> count = date ? std::optional<uint64_t>(modificationCount()) : std::nullopt;
        mPersisted.set(Persisted{date, count});
    }
    [[nodiscard]] uint64_t modificationCount() const final { return mModificationCount.load(std::memory_order_acquire); }
    [[nodiscard]] std::optional<uint64_t> persistedModificationCount() const final {
        return mPersisted.read([](const Persisted& p) { return p.count; });
    }

protected:
    // Modified now, never persisted.
    BasicResource(ResourceReleasePolicy releasePolicy, Persistence persistence)
        : mReleasePolicy(releasePolicy), mLastModifiedDate(Date::now()), mPersistence(persistence) {}

    // Kinds whose contents change say so here (public through a using-declaration); every call
    // counts one modification, whatever the date.
    void setLastModifiedDate(Date date) {
        mLastModifiedDate.store(date);
        mModificationCount.fetch_add(1, std::memory_order_acq_rel);
    }

private:
    struct Persisted {
        std::optional<Date> date;
        std::optional<uint64_t> count;  // the modification count when date was set
    };
    std::atomic<ResourceReleasePolicy> mReleasePolicy;
    std::atomic<Date> mLastModifiedDate;
    std::atomic<uint64_t> mModificationCount{0};
    Atomic<Persisted> mPersisted;
    const Persistence mPersistence;
};

}  // namespace pemlark
