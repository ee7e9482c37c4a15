#pragma once
// The Editor's edits of a smart action's keys. Main thread only.
#include "engine/editor/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"

#include <cstdint>
#include <string_view>

namespace pemlark {

// A keyframe of a smart action's keys for the layer, as one undoable edit.
void editSmartActionKeyframes(Editor& editor, std::string_view name, BaseLayer& layer,
                              const SmartActionHandle& handle, int64_t localFrame, const KeyframeChannel& channel,
                              const KeyframeSingleValue& newValue);

}  // namespace pemlark
