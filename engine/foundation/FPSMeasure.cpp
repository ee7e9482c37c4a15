/*
 * Reads a steady clock in seconds and reports in milliseconds; the meter keeps the last tick's
 * time and derives both figures from the gap.
 */
#include "engine/foundation/FPSMeasure.hpp"
#include "engine/foundation/PrintLine.hpp"

#include "platform/foundation/NumberText.hpp"

#include <chrono>
#include <cstdio>

namespace pemlark {
namespace {

}  // namespace

double timingClockSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void printElapsed(std::string_view name, double milliseconds) {
    std::string line(name);
    line += " took ";
    line += shortestText(milliseconds);
    line += " ms";
    printLine(line);
}

void FPSMeasure::tick() { tick(timingClockSeconds()); }

void FPSMeasure::tick(double now) {
    // The first tick has no predecessor and only stores its time. After that, a gap of 0.02 s
    // prints as 20 ms and 50 fps.
    if (lastTime) {
        const double seconds = now - *lastTime;
        lastDurationInMs = seconds * 1000;
        lastFPS = 1 / seconds;
        printLine(name + ": " + shortestText(lastDurationInMs) + " ms - " + shortestText(lastFPS) + " fps");
    }
    lastTime = now;
}

}  // namespace pemlark
