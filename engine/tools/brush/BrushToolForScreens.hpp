#pragma once
// The brush, eraser and smudge tools as the screens reach them: the selected collection and brush,
// the fallback to an existing brush, a refresh after the brush changed (the brush library), the
// brush's size and strength and the sliders that show them (key commands). BrushTool implements
// it; the editor's tool table hands it out. Main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/core/ToolType.hpp"

#include <cstdint>
#include <memory>

namespace pemlark {

class Brush;
class Editor;
class Tool;

class BrushToolForScreens {
public:
    virtual ~BrushToolForScreens() = default;
    [[nodiscard]] virtual const BrushToolState& state() const = 0;
    virtual void setState(BrushToolState state) = 0;
    virtual void selectExistingBrush() = 0;
    // The tool's refresh with the flags, only while it runs on a canvas.
    virtual void refreshIfOnCanvas(RefreshFlags flags) = 0;
    [[nodiscard]] virtual const std::shared_ptr<Brush>& brush() const = 0;
    // The size and strength the tool draws the selected brush with.
    [[nodiscard]] virtual int64_t brushSize() const = 0;
    [[nodiscard]] virtual float brushStrength() const = 0;
    virtual void setBrushSize(int64_t size) = 0;
    virtual void setBrushStrength(float strength) = 0;
    // The toolbar's size and strength sliders show the brush again.
    virtual void syncSliders() = 0;
};

// The tool of that kind in the editor's table when it is a brush-like tool; none otherwise.
[[nodiscard]] std::shared_ptr<BrushToolForScreens> brushToolOf(const Editor& editor, ToolType type);
// The tool when it is a brush-like tool (the running one, say); none otherwise.
[[nodiscard]] std::shared_ptr<BrushToolForScreens> brushToolOf(const std::shared_ptr<Tool>& tool);

}  // namespace pemlark
