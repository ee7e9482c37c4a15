#pragma once
// What the Editor's tools may do: snap, and edit locked or hidden layers (a command that converts
// or repairs layers allows it for the time it runs). Main thread only.
#include "engine/editor/Forward.hpp"

namespace pemlark {

[[nodiscard]] bool snappingEnabled(const Editor& editor);
void setSnappingEnabled(Editor& editor, bool enabled);
[[nodiscard]] bool allowAllEditsRegardlessOfLayerLockedStateOrVisibility(const Editor& editor);
void setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(Editor& editor, bool allowed);

}  // namespace pemlark
