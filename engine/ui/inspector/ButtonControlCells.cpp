/*
 * Inspector rows for a segmented control, a single button and a row of buttons. Segment and
 * single-button rows create their fixed views in build, which has to run before configure;
 * configure then fits the row to a control and may be called again with another one. The segmented
 * control comes from outside and is moved into the row, while the buttons are made and kept by the
 * cells.
 */
#include "engine/ui/inspector/ButtonControlCells.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

namespace pemlark {

// --- Segments -----------------------------------------------------------------------------------

void SegmentControlCell::build() {
    InspectorControlCell::build();
    auto label = std::make_shared<ui::Label>();
    label->setAdjustsFontSizeToFitWidth(true);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(label);
    const auto stack = stackView();
    // Both side constraints are kept because refresh sets their constants again. The label is a
    // subview of the cell but lines up with the stack's edges.
    mLabelLeft = label->leftAnchor().constraint(stack->leftAnchor(), MARGIN);
    mLabelRight = label->rightAnchor().constraint(stack->rightAnchor(), -MARGIN);
    ui::LayoutConstraint::activate({
        mLabelLeft,
        mLabelRight,
        label->topAnchor().constraint(topAnchor(), theme::PANEL_INSET),
        label->heightAnchor().constraintEqualToConstant(theme::FIELD_LABEL_HEIGHT),
    });
    label->setFont(theme::sized(theme::fontPrimary(), LABEL_FONT_SIZE));
    label->setTextColor(theme::colors().formLabelColor);
    label->setNumberOfLines(2);
    mFormLabel = label;
}

void SegmentControlCell::configure(const AnyInspectorControl& any) {
    mControl = expect<SegmentControl>(any);
    mFormLabel->setText(mControl->label);
    mFormLabel->setHidden(mControl->label.empty());
    const auto& segments = mControl->control;
    // A control that already sits in this row keeps its constraints; going on would activate a
    // second set beside them.
    if (!segments || segments->superview().get() == this) return;
    // Walks a copy of the list, since removeFromSuperview changes the cell's subviews during the
    // loop.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(subviews()))
        if (dynamic_cast<AnySegmentedControl*>(sub.get())) sub->removeFromSuperview();
    // A control taken over from another row leaves that row's constraints behind first (moving it
    // with addSubview keeps them, and they pull it off this row).
    if (segments->superview()) segments->removeFromSuperview();
    segments->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(segments);
    const auto stack = stackView();
    // Without a label the segments are centred in the row; with one they start at a fixed distance
    // from the top, leaving room for the label above.
    ui::LayoutConstraint::activate({
        segments->leftAnchor().constraint(stack->leftAnchor(), MARGIN),
        segments->rightAnchor().constraint(stack->rightAnchor(), -MARGIN),
        segments->heightAnchor().constraintEqualToConstant(SEGMENTS_HEIGHT),
        mControl->label.empty() ? segments->centerYAnchor().constraint(centerYAnchor())
                                : segments->topAnchor().constraint(topAnchor(), LABELLED_SEGMENTS_TOP),
    });
}

void SegmentControlCell::refresh() {
    InspectorControlCell::refresh();
    if (mControl && mControl->control) mControl->control->refresh();
    // Puts the label's side margins back to MARGIN at each refresh, whatever they were set to in
    // between.
    mLabelLeft->setConstant(MARGIN);
    mLabelRight->setConstant(-MARGIN);
}

void SegmentControlCell::applyLabelStyle() {
    const auto view = inspectorView();
    // The styling hook is optional: without an inspector view or a styleLabel option the label
    // keeps the font and colour given in build.
    if (view && view->options().styleLabel) view->options().styleLabel(*mFormLabel);
}

// --- One button ---------------------------------------------------------------------------------

void ButtonControlCell::build() {
    InspectorControlCell::build();
    auto button = Button::make(ui::ButtonType::system);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    stackView()->addArrangedSubview(button);
    button->heightAnchor().constraintEqualToConstant(theme::ACTION_BUTTON_HEIGHT)->setActive(true);
    // Styled once here, before configure applies the control, so what apply sets comes on top of
    // this style.
    styleCTAButton(*button);
    button->setAccessibilityIdentifier("inspector.button");
    mButton = button;
}

void ButtonControlCell::configure(const AnyInspectorControl& any) { expect<ButtonControl>(any).apply(*mButton); }

// --- A row of buttons ---------------------------------------------------------------------------

void ButtonStackControlCell::configure(const AnyInspectorControl& any) {
    mControl = expect<ButtonStackControl>(any);
    const auto stack = stackView();
    stack->setAlignment(ui::StackViewAlignment::fill);
    stack->setSpacing(8);
    const size_t wanted = mControl->buttons.size();
    // Buttons of an earlier configure are reused and only the difference is made or removed: going
    // from 3 buttons to 2 takes one off the end.
    while (mButtons.size() < wanted) {
        auto button = Button::make(ui::ButtonType::system);
        stack->addArrangedSubview(button);
        mButtons.push_back(std::move(button));
    }
    while (mButtons.size() > wanted) {
        // Holds the button beyond pop_back, because it still has to be taken out of the stack and
        // its superview.
        const auto surplus = mButtons.back();
        mButtons.pop_back();
        stack->removeArrangedSubview(*surplus);
        surplus->removeFromSuperview();
    }
    // Applies to reused buttons as well, so they take on the new control. Identifiers follow the
    // position, so the second button is "inspector.buttonStack.1".
    for (size_t i = 0; i < wanted; ++i) {
        mControl->buttons[i].apply(*mButtons[i]);
        mButtons[i]->setAccessibilityIdentifier("inspector.buttonStack." + std::to_string(i));
    }
}

// MARGIN stands in until configure has stored a control.
double ButtonStackControlCell::stackSideMargin() const { return mControl ? mControl->margin : MARGIN; }

}  // namespace pemlark
