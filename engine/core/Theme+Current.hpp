#pragma once
// The theme in force for the whole app: dark until the stored preference is applied at start-up
// or the user picks another in the settings. Written on the main thread; any thread may read it.
#include "engine/core/Theme.hpp"

namespace pemlark {

[[nodiscard]] Theme currentTheme();
void setCurrentTheme(Theme theme);

}  // namespace pemlark
