/*
 * Builds the common frame of an inspector row and keeps it in step with the owning inspector's
 * options. The build step makes the stack and, where a subclass's hooks ask for them, a background
 * and a label; the cell holds these weakly because its view tree keeps them alive. Later refreshes
 * correct margins and insets, and layout passes set the label's wrapping width. Options, delegate
 * and editor are reached through weak links from cell to controller to view, so a lookup can come
 * back empty and callers must handle that.
 */
#include "engine/ui/inspector/InspectorControlCell.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

#include <algorithm>
#include <string>

namespace pemlark {

InspectorControlCell::InspectorControlCell(graphics::Rect frame) : CollectionViewProCell(frame) {}

InspectorControlCell::~InspectorControlCell() = default;

// Runs after construction because hasLabel and hasContentBackground are virtual: called from the
// constructor they would give this class's false, and a subclass would get neither view.
void InspectorControlCell::build() {
    auto stack = std::make_shared<ui::StackView>();
    stack->setAlignment(ui::StackViewAlignment::center);
    // Without this the stack would ignore its layout margins and place the controls at the row's
    // edges.
    stack->setLayoutMarginsRelativeArrangement(true);
    // Its margins only: a row under a window's menu bar would otherwise take the bar's safe-area
    // share into them, and its centre would leave the controls centred on the row.
    stack->setInsetsLayoutMarginsFromSafeArea(false);
    stack->setLayoutMargins({0, MARGIN, 0, MARGIN});
    stack->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(stack);
    ui::LayoutConstraint::activate({
        stack->leftAnchor().constraint(leftAnchor()),
        stack->rightAnchor().constraint(rightAnchor()),
        stack->topAnchor().constraint(topAnchor()),
        stack->bottomAnchor().constraint(bottomAnchor()),
    });
    mStackView = stack;

    if (hasContentBackground()) {
        auto background = std::make_shared<ui::View>();
        background->setTranslatesAutoresizingMaskIntoConstraints(false);
        background->setUserInteractionEnabled(false);
        // Index 0 puts the background behind the stack, which is already a subview at this point.
        insertSubview(background, 0);
        // Both constraints are kept because refresh replaces their constants with the section
        // inset. The right one is negative since it moves the edge inwards from the row's right
        // side.
        mContentBackgroundLeft = background->leftAnchor().constraint(leftAnchor(), MARGIN);
        mContentBackgroundRight = background->rightAnchor().constraint(rightAnchor(), -MARGIN);
        ui::LayoutConstraint::activate({
            mContentBackgroundLeft,
            mContentBackgroundRight,
            background->topAnchor().constraint(topAnchor()),
            background->bottomAnchor().constraint(bottomAnchor()),
        });
        mContentBackground = background;
    }
    if (hasLabel()) {
        auto label = std::make_shared<ui::Label>();
        label->setFont(theme::sized(theme::fontPrimary(), LABEL_FONT_SIZE));
        label->setTextColor(theme::colors().formLabelColor);
        label->setNumberOfLines(2);
        // The label comes first in the row only because subclasses call this build before adding
        // their own views.
        stack->addArrangedSubview(label);
        stack->setCustomSpacing(10, *label);
        mLabel = label;
    }
}

void InspectorControlCell::configure(const AnyInspectorControl&) {}

// The controller calls this before configure, so whatever configure sets on the label wins over
// the shared style. Without a label, an owning view or a styleLabel callback the label keeps the
// look from build.
void InspectorControlCell::applyLabelStyle() {
    const auto l = label();
    const auto view = inspectorView();
    if (l && view && view->options().styleLabel) view->options().styleLabel(*l);
}

// Values are written only when they differ, so a refresh that changes nothing does not touch the
// layout. An inset of 7 gives the background constants 7 and -7; without an owning view both
// become 0.
void InspectorControlCell::refresh() {
    CollectionViewProCell::refresh();
    if (const auto stack = stackView()) {
        ui::EdgeInsets margins = stack->layoutMargins();
        const double side = stackSideMargin();
        if (margins.left != side || margins.right != side) {
            margins.left = margins.right = side;
            stack->setLayoutMargins(margins);
        }
    }
    if (mContentBackgroundLeft && mContentBackgroundRight) {
        const auto view = inspectorView();
        const double inset = view ? view->options().sectionBackgroundInset : 0;
        if (mContentBackgroundLeft->constant() != inset) mContentBackgroundLeft->setConstant(inset);
        if (mContentBackgroundRight->constant() != -inset) mContentBackgroundRight->setConstant(-inset);
    }
}

void InspectorControlCell::layoutSubviews() {
    CollectionViewProCell::layoutSubviews();
    const auto l = label();
    const auto stack = stackView();
    // A row not yet given a width is skipped, as its label would otherwise be told to wrap at 0.
    if (!l || !stack || bounds().width() <= 0) return;
    // A two-line label otherwise takes its own width as the measure: a row shown again for a
    // longer label (a pooled row) wrapped it, or broke a word, at the width of the earlier one.
    const ui::EdgeInsets margins = stack->layoutMargins();
    // A row 320 wide with margins of 18 lets the label measure at 284. The lower bound of 0 covers
    // rows narrower than their margins.
    l->setPreferredMaxLayoutWidth(std::max(0.0, bounds().width() - margins.left - margins.right));
}

// The returned pointer keeps the view alive for the caller's use, while the cell itself holds no
// strong link up to its controller.
std::shared_ptr<PropertyInspectorView> InspectorControlCell::inspectorView() const {
    const auto owner = inspector.lock();
    return owner ? owner->inspectorView.lock() : nullptr;
}

std::shared_ptr<PropertyInspectorDelegate> InspectorControlCell::inspectorDelegate() const {
    const auto view = inspectorView();
    return view ? view->delegate.lock() : nullptr;
}

std::shared_ptr<Editor> InspectorControlCell::editor() const {
    const auto d = inspectorDelegate();
    return d ? d->getEditor() : nullptr;
}

double InspectorControlCell::disabledAlpha() const {
    const auto view = inspectorView();
    return view ? view->options().disabledAlpha : 0.3;
}

// Must not return: expect dereferences the typed pointer right after calling this for a mismatch.
void InspectorControlCell::wrongControlType(const AnyInspectorControl& control) {
    fatalError("InspectorControlCell::configure: a control of cell id \"" + std::string(control.cellId()) +
               "\" given to a cell of another type");
}

// Does nothing for a cell class whose hasContentBackground is false, since there is no view to
// tint.
void InspectorControlCell::setHighlighted(bool highlighted) {
    if (const auto background = contentBackground())
        background->setBackgroundColor(highlighted ? theme::colors().foreground_5 : ui::Color::clear());
}

std::shared_ptr<ui::ImageView> addDisclosureArrow(ui::StackView& stack) {
    auto container = std::make_shared<ui::View>();
    container->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The container has to be in the stack before the constraints below are activated, because its
    // height is tied to the stack's and the two views need a common ancestor.
    stack.addArrangedSubview(container);
    auto arrow = std::make_shared<ui::ImageView>();
    arrow->setImage(Icon::layer_properties_dropdown_disclosure_arrow.image());
    arrow->setTintColor(theme::colors().foreground_90);
    arrow->setContentMode(ui::ContentMode::scaleAspectFit);
    arrow->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(arrow);
    ui::LayoutConstraint::activate({
        container->widthAnchor().constraintEqualToConstant(theme::DISCLOSURE_ARROW_SIZE),
        container->heightAnchor().constraint(stack.heightAnchor()),
        arrow->leftAnchor().constraint(container->leftAnchor()),
        arrow->rightAnchor().constraint(container->rightAnchor()),
        arrow->heightAnchor().constraintEqualToConstant(theme::DISCLOSURE_ARROW_SIZE),
        arrow->centerYAnchor().constraint(container->centerYAnchor()),
    });
    return arrow;
}

}  // namespace pemlark
