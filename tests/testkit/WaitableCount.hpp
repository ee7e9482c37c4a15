#pragma once
// A count that threads raise and tests wait on, so a test waits for the event itself rather than
// for a stretch of real time.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pemlark::waiting {

class WaitableCount {
public:
    // Only a lost event or a deadlock takes this long.
    static constexpr std::chrono::seconds LIMIT{60};

    void add(int64_t n = 1) {
        {
            std::lock_guard lock(mMutex);
            mValue += n;
        }
        mChanged.notify_all();
    }
    [[nodiscard]] int64_t value() const {
        std::lock_guard lock(mMutex);
        return mValue;
    }
    // True once the count reaches n; false after LIMIT.
    bool waitForAtLeast(int64_t n) const {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, LIMIT, [&] { return mValue >= n; });
    }
    // True when the count changes within window. For what must not happen: a fault shows as soon
    // as it happens, and a busy machine can only make the check miss, never fail.
    bool changesWithin(std::chrono::milliseconds window) const {
        std::unique_lock lock(mMutex);
        const int64_t start = mValue;
        return mChanged.wait_for(lock, window, [&] { return mValue != start; });
    }

private:
    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    int64_t mValue = 0;
};

}  // namespace pemlark::waiting
