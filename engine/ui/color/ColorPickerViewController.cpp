#include "engine/ui/color/ColorPickerViewController.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/ui/ScreensEngine.hpp"

namespace pemlark {

ColorPickerViewController::ColorPickerViewController(std::shared_ptr<ColorPickerProxy> delegate,
                                                     std::weak_ptr<ProjectEditContext> editContext,
                                                     std::shared_ptr<ScreensEngine> engine)
    : mDelegate(std::move(delegate)), mEditContext(std::move(editContext)), mEngine(std::move(engine)) {
    setPreferredContentSize(PREFERRED_SIZE);
}

ColorPickerViewController::~ColorPickerViewController() = default;

void ColorPickerViewController::viewDidLoad() {
    view()->setBackgroundColor(theme::colors().panelBackground);
    view()->setAccessibilityIdentifier("colorPicker");
}

}  // namespace pemlark
