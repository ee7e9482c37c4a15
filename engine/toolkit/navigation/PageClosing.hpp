#pragma once
// Closing a page wherever it shows: on a navigation stack (with the pages above it), in a popover,
// or presented. For the owner of a page that has gone stale under it. Main thread only.
#include <memory>

namespace pemlark {

namespace ui {
class ViewController;
}

// Pops it with the pages above it, dismisses its popover or its presentation; nothing when it
// shows nowhere (already closed), is the root of its stack or is a popover torn off into a
// floating panel.
void closePage(ui::ViewController& page, bool animated);
// The same, animated, on the main queue's next turn when the page still lives: for a caller in
// the middle of a reload or a layout pass, which closing would re-enter.
void closePageSoon(const std::weak_ptr<ui::ViewController>& page);

}  // namespace pemlark
