#pragma once
// The colour panel, opened over a screen in a popover: it asks its client, always through a
// ColorPickerProxy, for the colour it edits and which choices it offers, and reports every
// colour picked with the phase of the gesture. Only what its clients call is here so far: the
// panel itself (pickers, palettes) grows in place. Main thread only.
#include "platform/ui/ViewController.hpp"

#include <memory>

namespace pemlark {

class ColorPickerProxy;
class Editor;
class ProjectEditContext;
class ScreensEngine;

class ColorPickerViewController final : public ui::ViewController {
public:
    static constexpr graphics::Size PREFERRED_SIZE{320, 420};

    ColorPickerViewController(std::shared_ptr<ColorPickerProxy> delegate, std::weak_ptr<ProjectEditContext> editContext,
                              std::shared_ptr<ScreensEngine> engine);
    ~ColorPickerViewController() override;

    std::weak_ptr<Editor> editor;
    [[nodiscard]] const std::shared_ptr<ColorPickerProxy>& delegate() const { return mDelegate; }
    [[nodiscard]] std::shared_ptr<ProjectEditContext> editContext() const { return mEditContext.lock(); }
    [[nodiscard]] const std::shared_ptr<ScreensEngine>& engine() const { return mEngine; }

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<ColorPickerProxy> mDelegate;
    std::weak_ptr<ProjectEditContext> mEditContext;
    std::shared_ptr<ScreensEngine> mEngine;
};

}  // namespace pemlark
