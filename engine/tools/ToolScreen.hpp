#pragma once
// What a tool asks of the screen that shows its editor: whether the colour picker is on screen.
// The screen hosting the editor's view controller implements it; a tool finds it by walking up
// from that controller. Main thread only.
#include <cstdint>

namespace pemlark {

class Editor;

class ToolScreen {
public:
    virtual ~ToolScreen() = default;
    [[nodiscard]] virtual bool isColorPickerShown() const = 0;
    // Shows the pages of one quick guide (a Preferences::QuickGuideOptions raw value); nothing
    // on a screen without guides.
    virtual void showQuickGuide(int64_t guide) { (void)guide; }
    // Slides the layer list away and the tool's inspector in, animated, where they are not so
    // already, and refreshes the toolbars; nothing on a screen without side panels.
    virtual void showToolInspector() {}
};

// The editor's view controller or its nearest ancestor that is a ToolScreen; none when the
// editor is shown by no such screen (headless, the brush editor).
[[nodiscard]] ToolScreen* toolScreenOf(Editor& editor);

}  // namespace pemlark
