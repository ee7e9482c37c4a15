#pragma once
// The effect commands of the animation editor: adding an effect to a layer and deleting one.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <memory>

namespace pemlark {

// A new effect of the kind at the end of the target's effects, selected; none (with an
// information alert) when the target does not take that kind.
std::shared_ptr<BaseLayer> addEffect(AnimationEditor& editor, LayerType type, BaseLayer& target);
// Detaches the effect from its target and removes it; nothing for an id that is no attached
// effect of the clip.
void deleteEffect(AnimationEditor& editor, const GUID& effectId);

}  // namespace pemlark
