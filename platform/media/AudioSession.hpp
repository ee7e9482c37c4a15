#pragma once
// The process's audio session: the preferred output period, the category (play only, or play
// and record), the record permission, and the notices of interruptions and of a reset of the
// sound system. The layer that watches the sound system (device loss, another program taking
// the device) posts the notices; observers are called on the posting thread. Any thread.
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace pemlark::media {

class AudioSession {
public:
    enum class Category : uint8_t { playback, playAndRecord };
    // Interruption types and option bits of InterruptionInfo.
    static constexpr uint64_t INTERRUPTION_TYPE_ENDED = 0;
    static constexpr uint64_t INTERRUPTION_TYPE_BEGAN = 1;
    static constexpr uint64_t INTERRUPTION_OPTION_SHOULD_RESUME = 1;

    // What an interruption notice carries; either may be missing.
    struct InterruptionInfo {
        std::optional<uint64_t> type;
        std::optional<uint64_t> options;
    };
    // Why the output route changed: the old output device went away.
    static constexpr uint64_t ROUTE_CHANGE_REASON_OLD_DEVICE_UNAVAILABLE = 2;
    // What a route-change notice carries. The sound server does not tell headphones from other
    // outputs: the removal of the open output device counts as headphones unplugged.
    struct RouteChangeInfo {
        std::optional<uint64_t> reason;
        bool previousOutputWasHeadphones = false;
    };
    using ObserverId = uint64_t;

    // The process's session, never destroyed.
    static AudioSession& shared();
    AudioSession() = default;
    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    // Seconds per output period; fails for a value that is not positive and finite or above 1 s.
    Status setPreferredIOBufferDuration(double seconds);
    [[nodiscard]] double preferredIOBufferDuration() const;
    // mixWithOthers: other programs keep sounding (always so on this system, where programs
    // share the sound server).
    Status setCategory(Category category, bool mixWithOthers);
    [[nodiscard]] Category category() const;
    // Answers, on the calling thread before returning, whether sound may be recorded: the sound
    // system has a capture device.
    void requestRecordPermission(const std::function<void(bool)>& answer);

    ObserverId addInterruptionObserver(std::function<void(const InterruptionInfo&)> observer);
    ObserverId addMediaServicesResetObserver(std::function<void()> observer);
    // Called on the thread that posts (the window's event thread for device removals).
    ObserverId addRouteChangeObserver(std::function<void(const RouteChangeInfo&)> observer);
    void removeObserver(ObserverId id);
    void postInterruption(const InterruptionInfo& info);
    void postMediaServicesReset();
    void postRouteChange(const RouteChangeInfo& info);

private:
    struct Observer {
        ObserverId id = 0;
        std::function<void(const InterruptionInfo&)> interruption;
        std::function<void()> reset;
        std::function<void(const RouteChangeInfo&)> routeChange;
    };

    mutable std::mutex mMutex;
    double mPreferredIOBufferDuration = 0.01;   // guarded by mMutex
    Category mCategory = Category::playback;    // guarded by mMutex
    bool mMixWithOthers = false;                 // guarded by mMutex
    std::vector<Observer> mObservers;            // guarded by mMutex
    ObserverId mLastObserverId = 0;              // guarded by mMutex
};

}  // namespace pemlark::media
