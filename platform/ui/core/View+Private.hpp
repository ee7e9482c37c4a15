#pragma once
// What the compositor asks of views. Read by the ui layer's own files.
#include "platform/ui/core/View.hpp"

namespace pemlark::ui {

// Set by the default draw as it runs: cleared before a view draws, read after, it tells whether
// the view draws anything of its own.
[[nodiscard]] bool& defaultDrawReached();

}  // namespace pemlark::ui
