#pragma once
// The colour picker the editor opens from its swatch, its key command and the stylus: the
// colours of a delegate (the editor's colour proxy), with the project's palettes. This is the
// least of it: the screen that holds the picker and what the editor sets on it; its wheels,
// palettes and pipette tab build on it. Main thread only.
#include "engine/editor/Forward.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>

namespace pemlark {

class ColorPickerDelegate;
class EditorEngine;

class ColorPickerViewController final : public ui::ViewController {
public:
    ColorPickerViewController(std::weak_ptr<ColorPickerDelegate> delegate, std::shared_ptr<ProjectEditContext> editContext,
                              std::shared_ptr<EditorEngine> engine);

    std::weak_ptr<ColorPickerDelegate> delegate;
    std::weak_ptr<Editor> editor;
    bool pipetteTabEnabled = true;
    [[nodiscard]] const std::shared_ptr<ProjectEditContext>& editContext() const { return mEditContext; }

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    std::shared_ptr<ProjectEditContext> mEditContext;
    std::shared_ptr<EditorEngine> mEngine;
};

}  // namespace pemlark
