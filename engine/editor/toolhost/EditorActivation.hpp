#pragma once
// The steps of the Editor's activation for owners that run them themselves, and the flushes that
// end the running tool's work. Main thread only.
#include "engine/editor/Forward.hpp"

namespace pemlark {

// Ends the running tool, waits for the GPU and starts it again.
void flush(Editor& editor);
// The running tool's pending edits are committed and the GPU waited for; the tool keeps running.
void flushWithoutLeavingTools(Editor& editor);
// flush() without waiting for the GPU.
void flushWithoutRendering(Editor& editor);
// The raw state of the activation, for owners that run the steps of setActive themselves.
void setActiveFlag(Editor& editor, bool active);
[[nodiscard]] bool isChangingActiveState(const Editor& editor);
void setChangingActiveState(Editor& editor, bool changing);

}  // namespace pemlark
