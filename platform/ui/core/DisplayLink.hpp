#pragma once
// Display links: a callback at every refresh of the display, run by the main run loop. There is
// one stand-in display whose refreshes fall on a fixed grid of the process clock
// (`dispatch::now()`), so a test that steps a `dispatch::ManualClock` by one refresh interval and
// drains the main queue sees exactly one refresh. A refresh the main thread was too busy to take is
// not made up: the next one is the next grid point after the late one ran.
#include <functional>
#include <memory>

namespace pemlark::ui {

// Refreshes per second of the display (60 unless set). Links pick up a new rate at their next
// refresh. A rate that is not positive and finite is a fatal error.
[[nodiscard]] double displayRefreshRate();
void setDisplayRefreshRate(double refreshesPerSecond);

// Main thread only. A link holds its callback, and whatever the callback captures, strongly until
// it is invalidated; owners that the callback must not keep alive hand it a proxy that holds them
// weakly. Dropping the link invalidates it.
class DisplayLink {
    struct Passkey {};

public:
    static std::shared_ptr<DisplayLink> make(std::function<void()> callback);
    DisplayLink(Passkey, std::function<void()> callback);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Starts calling back at every refresh on the main run loop, in every run-loop mode. Adding a
    // link that is already added, or invalidated, does nothing.
    void addToMainRunLoop();
    // Stops the refreshes; the link can be added again.
    void removeFromMainRunLoop();
    // Removes the link for good and drops its callback.
    void invalidate();

    [[nodiscard]] bool isAdded() const;
    // A paused link stays added but calls back no more, and keeps no refresh waiting: the run
    // loop may sleep. Unpausing calls back from the next refresh on.
    void setPaused(bool paused);
    [[nodiscard]] bool isPaused() const;

private:
    struct State;
    static void scheduleRefresh(const std::shared_ptr<State>& s);

    std::shared_ptr<State> mState;
};

}  // namespace pemlark::ui
