#pragma once
// The colour panel's client of the Editor's brush colours, solid and opaque: a solid colour picked
// replaces the colour's RGB (its alpha is dropped) and posts DID_CHANGE_COLORS; a gradient is
// ignored; nothing is recorded for undo. It also keeps the proxy the panel reaches its client
// through (colorSelectionDelegate). Made and owned by its Editor, which outlives it. Main thread
// only.
#include "engine/editor/Forward.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class EditorColorPicker final : public ColorPickerDelegate, public std::enable_shared_from_this<EditorColorPicker> {
public:
    explicit EditorColorPicker(Editor& editor) : mEditor(editor) {}

    [[nodiscard]] ColorInfo getPrimaryColor() override;
    [[nodiscard]] std::optional<ColorInfo> getSecondaryColor() override;
    void colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& color) override;
    void colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>& color) override;
    [[nodiscard]] bool colorPickerCanSelectTransparency() override { return false; }
    [[nodiscard]] bool colorPickerCanSelectGradient() override { return false; }
    [[nodiscard]] bool colorPickerShouldSelectInitialColorSlotBasedOnTransparency() override { return false; }

    // The colour panel's client: never none. None installs a proxy to this client again.
    [[nodiscard]] const std::shared_ptr<ColorPickerProxy>& selectionDelegate() const { return mSelectionDelegate; }
    void setSelectionDelegate(std::shared_ptr<ColorPickerProxy> delegate);

private:
    Editor& mEditor;
    std::shared_ptr<ColorPickerProxy> mSelectionDelegate;
};

// The colour panel's client of the Editor (its colorPicker()'s proxy): never none.
[[nodiscard]] const std::shared_ptr<ColorPickerProxy>& colorSelectionDelegate(const Editor& editor);
// None installs a proxy to the Editor's own colours again.
void setColorSelectionDelegate(Editor& editor, std::shared_ptr<ColorPickerProxy> delegate);

}  // namespace pemlark
