#pragma once
// What the compositor asks of views. Read by the ui layer's own files.
#include "platform/ui/View.hpp"

namespace pemlark::ui {

// Whether the view draws anything of its own: its draw is not the default one.
[[nodiscard]] bool viewDrawsContent(View& view);

}  // namespace pemlark::ui
