#include "engine/ui/color/ColorPickerViewController.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "platform/ui/View.hpp"

namespace pemlark {

ColorPickerViewController::ColorPickerViewController(std::weak_ptr<ColorPickerDelegate> delegate,
                                                     std::shared_ptr<ProjectEditContext> editContext,
                                                     std::shared_ptr<EditorEngine> engine)
    : delegate(std::move(delegate)), mEditContext(std::move(editContext)), mEngine(std::move(engine)) {
    setPreferredContentSize({320, 420});
}

std::shared_ptr<ui::View> ColorPickerViewController::loadView() {
    auto view = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {320, 420}});
    view->setAccessibilityIdentifier("colorPicker");
    view->setBackgroundColor(theme::colors().panelBackground);
    return view;
}

}  // namespace pemlark
