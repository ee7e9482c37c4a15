#pragma once
// The media clock: seconds of the process clock (`dispatch::now()`), the time base of display
// refreshes and animation. Under a `dispatch::ManualClock` it moves only when the test steps it.

namespace pemlark::ui {

[[nodiscard]] double mediaTime();

}  // namespace pemlark::ui
