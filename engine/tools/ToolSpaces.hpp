#pragma once
// The spaces the editing tools map between alike.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/model/Forward.hpp"

#include <optional>

namespace pemlark {

// From the layer space of the effect's target to the tool's canvas view, at the editor's current
// frame; none without a canvas, an animation editor, a resolver or the target.
[[nodiscard]] std::optional<AffineTransform> effectTargetToScreen(BaseTool& tool, const BaseLayer& effect);

}  // namespace pemlark
