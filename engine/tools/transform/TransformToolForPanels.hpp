#pragma once
// The transform tool as the screens reach it (toolbar, key commands, onion-skin panel): its
// state, the nudge, the onion-skin drawing it edits out of its peg and its gizmo. TransformTool implements
// it; the editor's tool table hands it out. Main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/foundation/Simd.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

class Editor;
class TransformGizmo;

class TransformToolForPanels {
public:
    virtual ~TransformToolForPanels() = default;
    [[nodiscard]] virtual const TransformToolState& state() const = 0;
    // Moves the edited content by a parent-space offset as one undo step.
    virtual void nudge(Float2 offset) = 0;
    // The onion-skin drawing (its offset from the current frame) to edit out of its peg; none:
    // the drawings stay in their pegs.
    virtual void setEditOutOfPegTransformAtIndex(std::optional<int64_t> offset) = 0;
    // The gizmo the tool drags with (the debug panel's synthetic drags); none before it is made.
    [[nodiscard]] virtual std::shared_ptr<TransformGizmo> gizmoForPanels() const = 0;
};

// The transform tool of the editor's table; none when the table has none.
[[nodiscard]] std::shared_ptr<TransformToolForPanels> transformToolOf(const Editor& editor);

}  // namespace pemlark
