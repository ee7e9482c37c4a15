#pragma once
// The brush, eraser and smudge tools as the brush library screen reaches them: the selected
// collection and brush, the fallback to an existing brush, and a refresh after the brush changed.
// BrushTool implements it; the editor's tool table hands it out. Main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/core/ToolType.hpp"

#include <memory>

namespace pemlark {

class Editor;

class BrushToolForScreens {
public:
    virtual ~BrushToolForScreens() = default;
    [[nodiscard]] virtual const BrushToolState& state() const = 0;
    virtual void setState(BrushToolState state) = 0;
    virtual void selectExistingBrush() = 0;
    // The tool's refresh with the flags, only while it runs on a canvas.
    virtual void refreshIfOnCanvas(RefreshFlags flags) = 0;
};

// The tool of that kind in the editor's table when it is a brush-like tool; none otherwise.
[[nodiscard]] std::shared_ptr<BrushToolForScreens> brushToolOf(const Editor& editor, ToolType type);

}  // namespace pemlark
