// The colour panel's client of the Editor's brush colours.
#include "engine/editor/toolhost/EditorColorPicker.hpp"

#include "engine/editor/toolhost/Editor.hpp"

namespace pemlark {

namespace {

// Translates between the panel's ColorInfo and the Editor's pair of RGB brush colours. Each write
// copies the current pair, replaces one member and passes the whole pair to setColors, so the
// other colour is kept.
ColorInfo editorSolidColor(const RGBColor& color) { return ColorInfo{RGBAColor(color, 1), std::nullopt}; }

}  // namespace

ColorInfo EditorColorPicker::getPrimaryColor() { return editorSolidColor(mEditor.colors().primary); }

std::optional<ColorInfo> EditorColorPicker::getSecondaryColor() { return editorSolidColor(mEditor.colors().secondary); }

void EditorColorPicker::colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& color) {
    if (!color.currentValue.rgba) return;
    Editor::Colors colors = mEditor.colors();
    colors.primary = color.currentValue.rgba->rgb;
    mEditor.setColors(colors);
}

void EditorColorPicker::colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>& color) {
    if (!color.currentValue.rgba) return;
    Editor::Colors colors = mEditor.colors();
    colors.secondary = color.currentValue.rgba->rgb;
    mEditor.setColors(colors);
}

void EditorColorPicker::setSelectionDelegate(std::shared_ptr<ColorPickerProxy> delegate) {
    // The proxy gets a weak pointer because this object owns the proxy; a strong one would keep
    // both alive forever. weak_from_this is empty until a shared_ptr owns this object, so the
    // constructor is too early for this call.
    if (!delegate) delegate = std::make_shared<ColorPickerProxy>(std::weak_ptr<ColorPickerDelegate>(weak_from_this()));
    mSelectionDelegate = std::move(delegate);
}

const std::shared_ptr<ColorPickerProxy>& colorSelectionDelegate(const Editor& editor) {
    return editor.colorPicker()->selectionDelegate();
}

void setColorSelectionDelegate(Editor& editor, std::shared_ptr<ColorPickerProxy> delegate) {
    editor.colorPicker()->setSelectionDelegate(std::move(delegate));
}

}  // namespace pemlark
