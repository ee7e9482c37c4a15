#pragma once
// The timeline's commands on the animation layers its layer column shows: a new layer placed next
// to the selected one, and a frame-by-frame layer's Booleans (onion skin, alpha lock, sound), each
// one named undo step.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/values/LayerType.hpp"

#include <string>

namespace pemlark {

class StandardAnimationLayer;

// A new layer of the type directly above the selected one in the hierarchy's tree (inside it, on
// top, when it is an open group and fewer than two layers are selected); a group takes two or more
// selected siblings in, and the secondary selection is cleared. One undo step.
void addLayerNextToSelection(AnimationEditor& editor, const FlattenedHierarchy* hierarchy, LayerType type,
                             const GUID& selectedId);
// The frame-by-frame layer's Boolean set to the opposite of the value shown, named actionKey; the
// canvas draws anew.
void toggleStandardLayerFlag(AnimationEditor& editor, const GUID& layerId, bool StandardAnimationLayer::*flag, bool shown,
                             const std::string& actionKey, const std::string& property);
// An audio layer heard or muted.
void setAudioLayerSoundOn(AnimationEditor& editor, const GUID& layerId, bool on);

// Writes the Boolean of the frame-by-frame layer.
void setStandardAnimationLayerFlag(StandardAnimationLayer& layer, bool StandardAnimationLayer::*flag, bool value);

}  // namespace pemlark
