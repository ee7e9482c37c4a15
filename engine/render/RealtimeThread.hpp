#pragma once
// Playback ticks: a detached thread, on the real-time scheduling policy where the system allows
// it, that calls a frame callback on a fixed grid of start + k × period of the process clock and
// reports each grid point it had to skip because a callback overran. The thread keeps the object
// alive until its loop ends; the callbacks run on it and synchronise with other threads
// themselves.
#include <functional>
#include <memory>
#include <mutex>

namespace pemlark {

class RealtimeThread : public std::enable_shared_from_this<RealtimeThread> {
    struct Passkey {};

public:
    // fps must be positive and finite. The first callback runs at once.
    static std::shared_ptr<RealtimeThread> start(double fps, std::function<void()> frame,
                                                 std::function<void()> onSkippedFrame = {});
    explicit RealtimeThread(Passkey) {}
    RealtimeThread(const RealtimeThread&) = delete;
    RealtimeThread& operator=(const RealtimeThread&) = delete;

    // The loop ends at its next check, after the wait for the next grid point; at most one more
    // callback starts.
    void cancel();

private:
    [[nodiscard]] bool cancelled();
    void run(double fps, const std::function<void()>& frame, const std::function<void()>& onSkippedFrame);

    std::mutex mMutex;
    bool mCancelled = false;
};

}  // namespace pemlark
