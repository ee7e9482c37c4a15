#pragma once
// What a tool asks of the screen that shows its editor: whether the colour picker is on screen.
// The screen hosting the editor's view controller implements it; a tool finds it by walking up
// from that controller. Main thread only.
namespace pemlark {

class Editor;

class ToolScreen {
public:
    virtual ~ToolScreen() = default;
    [[nodiscard]] virtual bool isColorPickerShown() const = 0;
};

// The editor's view controller or its nearest ancestor that is a ToolScreen; none when the
// editor is shown by no such screen (headless, the brush editor).
[[nodiscard]] ToolScreen* toolScreenOf(Editor& editor);

}  // namespace pemlark
