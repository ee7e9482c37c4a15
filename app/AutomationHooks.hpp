#pragma once
// What scripted runs read of a running app, each only when its environment variable names a
// file: FLICKMOTH_UI_MAP gets every view with an accessibility identifier and the part of its frame
// the window shows, in window pixels ("<identifier> <x> <y> <width> <height>" a line), for
// xdotool: the frame cut to the bounds of every ancestor that clips and of the window, zero-sized
// where it would be when nothing of it shows. The views are looked at twenty times a second: the
// file is rewritten whole when they changed, and its time is set when they did not, no animation
// runs and no scroll's gesture is under way, so a reader can tell when they are at rest.
// FLICKMOTH_FIRST_FRAME_FILE gets the milliseconds from the program's start to the window's first
// shown frame, once. Without the variables nothing runs. Main thread only.
#include <memory>
#include <string>

namespace pemlark {

namespace ui {
class InteractiveWindow;
class Window;
}

// The map's text for the window at that many pixels per point; hidden views (and theirs) are left
// out.
[[nodiscard]] std::string uiMapText(ui::Window& window, double scale);

// CLOCK_MONOTONIC in milliseconds.
[[nodiscard]] double monotonicMilliseconds();

// Starts what the environment asks for; it holds the window weakly and ends with it.
void startAutomationHooks(const std::shared_ptr<ui::InteractiveWindow>& window, double millisecondsAtStart);

}  // namespace pemlark
