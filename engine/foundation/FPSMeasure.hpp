#pragma once
// Development timing aids: time a block and print it, time a block into a variable, and a
// frame-rate meter. Each is used on one thread. Times come from a monotonic clock in seconds.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace pemlark {

// Seconds on the monotonic clock the timing aids use.
[[nodiscard]] double timingClockSeconds();
// Prints "<name> took <ms> ms" and a newline on standard output.
void printElapsed(std::string_view name, double milliseconds);

// Runs block, prints how long it took, and returns its result.
template <class F>
auto measure_performance(std::string_view name, F&& block) {
    const double start = timingClockSeconds();
    if constexpr (std::is_void_v<std::invoke_result_t<F&&>>) {
        std::forward<F>(block)();
        printElapsed(name, (timingClockSeconds() - start) * 1000);
    } else {
        auto result = std::forward<F>(block)();
        printElapsed(name, (timingClockSeconds() - start) * 1000);
        return result;
    }
}

// Runs block, stores its duration in seconds in elapsed, and returns its result.
template <class F>
auto measurePerformance(double& elapsed, F&& block) {
    const double start = timingClockSeconds();
    if constexpr (std::is_void_v<std::invoke_result_t<F&&>>) {
        std::forward<F>(block)();
        elapsed = timingClockSeconds() - start;
    } else {
        auto result = std::forward<F>(block)();
        elapsed = timingClockSeconds() - start;
        return result;
    }
}

// Measures the time between ticks and prints it with the frame rate.
struct FPSMeasure {
    std::optional<double> lastTime;  // seconds; none before the first tick
    double lastDurationInMs = 0;
    double lastFPS = 0;
    std::string name;

    // From the second tick on, prints "<name>: <ms> ms - <fps> fps".
    void tick();
    // tick() at a given time in seconds.
    void tick(double now);
};

}  // namespace pemlark
