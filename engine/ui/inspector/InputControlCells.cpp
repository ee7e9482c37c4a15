/*
 * Puts one or two labelled value fields into an inspector row and connects them to the closures of
 * the row's control. Build creates the fields and wires them once, configure swaps in a control
 * with its labels and ranges, and refresh makes the fields read their values again. A value
 * travels from the control's getter to the field, and an edit travels back through the control's
 * change handler. Build has to run first, as the other methods use the fields without a check.
 */
#include "engine/ui/inspector/InputControlCells.hpp"

#include "engine/core/Theme+Metrics.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

namespace pemlark {

// The callbacks look at mControl when they are called, so a cell given another control by
// configure needs no new wiring. They hold the cell weakly, because the field belongs to the cell.
template <class T>
void InputControlCell<T>::build() {
    InspectorControlCell::build();
    auto input = LabelledInput<T>::make({{0, 0}, {131, 47}});
    // The field leaves its label alone; applyLabelStyle styles it with the inspector's own option.
    input->styleLabel = false;
    input->setTranslatesAutoresizingMaskIntoConstraints(false);
    stackView()->addArrangedSubview(input);
    stackView()->setCustomSpacing(10, *input);
    input->heightAnchor().constraintEqualToConstant(theme::TEXT_FIELD_HEIGHT)->setActive(true);
    const std::weak_ptr<InputControlCell> weak = std::static_pointer_cast<InputControlCell>(shared_from_this());
    input->getValue = [weak]() -> T {
        const auto self = weak.lock();
        // A control without a getter, or a cell that is gone, shows the default value of the type.
        return self && self->mControl.value ? self->mControl.value() : defaultValue<T>();
    };
    input->onValueChanged = [weak](const T& v) {
        const auto self = weak.lock();
        if (self && self->mControl.onValueChange) self->mControl.onValueChange(v);
    };
    mInput = input;
}

template <class T>
void InputControlCell<T>::configure(const AnyInspectorControl& any) {
    mControl = expect<InputControl<T>>(any);
    mInput->setLabel(mControl.label);
    mInput->setStyle(mControl.style);
    mInput->valueFormat = mControl.valueFormat;
    mInput->range = mControl.range;
    // A control without a change handler is read-only, so its field takes no touches.
    mInput->setUserInteractionEnabled(static_cast<bool>(mControl.onValueChange));
}

template <class T>
void InputControlCell<T>::refresh() {
    InspectorControlCell::refresh();
    mInput->refresh();
}

template <class T>
void InputControlCell<T>::applyLabelStyle() {
    const auto view = inspectorView();
    // The label, the inspector view and the style function can each be absent, and then the label
    // keeps its look.
    if (mInput->labelView() && view && view->options().styleLabel) view->options().styleLabel(*mInput->labelView());
}

// Builds two fields that share the row equally, each with its own getter and handler, so editing
// one does not report a change of the other.
template <class T>
void DualInputControlCell<T>::build() {
    InspectorControlCell::build();
    const auto stack = stackView();
    auto left = LabelledInput<T>::make({{0, 0}, {131, 47}});
    left->setTranslatesAutoresizingMaskIntoConstraints(false);
    stack->addArrangedSubview(left);
    stack->setCustomSpacing(10, *left);
    auto right = LabelledInput<T>::make({{140, 0}, {131, 47}});
    right->setTranslatesAutoresizingMaskIntoConstraints(false);
    stack->addArrangedSubview(right);
    const ui::EdgeInsets margins = stack->layoutMargins();
    // Each field is half the stack's width less half of what the margins and the gap of 10 take
    // up. With margins of 16 the constant is -(16 + 10 + 16) / 2 = -21; a stack of 320 gives 160 -
    // 21 = 139 each, and 139 + 10 + 139 + 32 fills the 320.
    const double c = -(margins.left + 10 + margins.right) / 2;
    // Just below required: a cell is made at zero width before the collection places it.
    auto leftWidth = left->widthAnchor().constraint(stack->widthAnchor(), 0.5, c);
    auto rightWidth = right->widthAnchor().constraint(stack->widthAnchor(), 0.5, c);
    leftWidth->setPriority(999);
    rightWidth->setPriority(999);
    ui::LayoutConstraint::activate({
        leftWidth,
        rightWidth,
        left->heightAnchor().constraintEqualToConstant(theme::TEXT_FIELD_HEIGHT),
        right->heightAnchor().constraintEqualToConstant(theme::TEXT_FIELD_HEIGHT),
    });
    const std::weak_ptr<DualInputControlCell> weak = std::static_pointer_cast<DualInputControlCell>(shared_from_this());
    left->getValue = [weak]() -> T {
        const auto self = weak.lock();
        return self && self->mControl.leftValue ? self->mControl.leftValue() : defaultValue<T>();
    };
    right->getValue = [weak]() -> T {
        const auto self = weak.lock();
        return self && self->mControl.rightValue ? self->mControl.rightValue() : defaultValue<T>();
    };
    left->onValueChanged = [weak](const T& v) {
        const auto self = weak.lock();
        if (self && self->mControl.onLeftValueChange) self->mControl.onLeftValueChange(v);
    };
    right->onValueChanged = [weak](const T& v) {
        const auto self = weak.lock();
        if (self && self->mControl.onRightValueChange) self->mControl.onRightValueChange(v);
    };
    mLeftInput = left;
    mRightInput = right;
}

template <class T>
void DualInputControlCell<T>::configure(const AnyInspectorControl& any) {
    mControl = expect<DualInputControl<T>>(any);
    mLeftInput->setLabel(mControl.leftLabel);
    mRightInput->setLabel(mControl.rightLabel);
    if (mControl.leftFormat) mLeftInput->valueFormat = mControl.leftFormat;
    if (mControl.rightFormat) mRightInput->valueFormat = mControl.rightFormat;
    mLeftInput->range = mControl.leftRange;
    mRightInput->range = mControl.rightRange;
}

template <class T>
void DualInputControlCell<T>::refresh() {
    InspectorControlCell::refresh();
    mLeftInput->refresh();
    mRightInput->refresh();
}

// The template bodies are defined in this source file, so a value type used elsewhere needs its
// instantiation here or it will not link. The paired cell exists for the two number types only.
template class InputControlCell<std::string>;
template class InputControlCell<float>;
template class InputControlCell<int64_t>;
template class DualInputControlCell<int64_t>;
template class DualInputControlCell<float>;

}  // namespace pemlark
