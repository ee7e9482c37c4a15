/*
 * Connects inspector controls to live input views: a switch, and a grid of numeric fields for a
 * transform. Values come in through the control's getters and go out through its change callback,
 * with TransformControlView turning an edited field into a TransformChange. The views are made
 * once in build, configure puts another control behind them, and refresh pulls the values again.
 * The rows hold their views weakly and configure fills the transform view directly, so build has
 * to come first.
 */
#include "engine/ui/inspector/ToggleControlCells.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/Toggle.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

namespace pemlark {

namespace {

// A toggle's row in a group of toggles.
constexpr double TOGGLE_ROW_HEIGHT = 32;
}  // namespace

void ToggleControlCell::build() {
    InspectorControlCell::build();
    auto toggle = Toggle::make();
    toggle->setTranslatesAutoresizingMaskIntoConstraints(false);
    stackView()->addArrangedSubview(toggle);
    ui::LayoutConstraint::activate({
        toggle->widthAnchor().constraintEqualToConstant(TOGGLE_WIDTH),
        toggle->centerYAnchor().constraint(stackView()->centerYAnchor()),
    });
    toggle->setOnTintColor(theme::colors().accent);
    const std::weak_ptr<ToggleControlCell> weak = std::static_pointer_cast<ToggleControlCell>(shared_from_this());
    // The control is looked up when the switch moves rather than captured, so a row configured
    // again reports to its new control. The weak pointer avoids a cycle from the row through the
    // switch back to the row.
    toggle->onValueChanged = [weak](bool on) {
        const auto self = weak.lock();
        if (self && self->mControl && self->mControl->onChange) self->mControl->onChange(on);
    };
    toggle->setAccessibilityIdentifier("inspector.toggle");
    mToggle = toggle;
}

void ToggleControlCell::configure(const AnyInspectorControl& any) {
    mControl = expect<ToggleControl>(any);
    if (const auto l = label()) l->setText(mControl->label);
    // A control without a current getter shows as off.
    if (const auto t = toggle()) t->setOn(mControl->current ? mControl->current() : false, false, false);
}

void ToggleControlCell::refresh() {
    InspectorControlCell::refresh();
    const auto t = toggle();
    if (!t || !mControl) return;
    t->setOn(mControl->current ? mControl->current() : false, false, false);
    // Without an inspector the switch still gets its value, but its enabled state and alpha stay
    // as they were.
    if (inspector.expired()) return;
    // A control without disabledIf counts as enabled.
    const bool disabled = mControl->disabledIf && mControl->disabledIf();
    t->setUserInteractionEnabled(!disabled);
    t->setAlpha(disabled ? disabledAlpha() : 1.0);
    // The label takes the switch's alpha, so the two dim and recover together.
    if (const auto l = label()) l->setAlpha(t->alpha());
}

// --- Transform ----------------------------------------------------------------------------------

std::shared_ptr<TransformControlView> TransformControlView::make() {
    auto view = std::make_shared<TransformControlView>();
    // Kept out of the constructor because build calls shared_from_this, which needs a shared_ptr
    // to own the view already.
    view->build();
    return view;
}

TransformControlView::TransformControlView(graphics::Rect frame) : ui::View(frame) {}

TransformControlView::~TransformControlView() = default;

void TransformControlView::build() {
    const std::weak_ptr<TransformControlView> weak = std::static_pointer_cast<TransformControlView>(shared_from_this());
    // A row is 32 high, so the tops 7 and 54 used below give bands from 7 to 39 and from 54 to 86,
    // leaving 8 free under the second within HEIGHT.
    const auto makeRow = [&](double top) {
        auto row = std::make_shared<ui::StackView>();
        row->setDistribution(ui::StackViewDistribution::fillEqually);
        row->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(row);
        ui::LayoutConstraint::activate({
            row->leftAnchor().constraint(leftAnchor()),
            row->rightAnchor().constraint(rightAnchor()),
            row->topAnchor().constraint(topAnchor(), top),
            row->heightAnchor().constraintEqualToConstant(TOGGLE_ROW_HEIGHT),
        });
        return row;
    };
    const auto makeInput = [&](ui::StackView& row, graphics::Rect frame, std::string label, Field field,
                               const char* identifier) {
        auto input = LabelledInput<float>::make(frame);
        input->setLabel(std::move(label));
        input->applyStyle();
        input->getValue = [weak, field] {
            const auto self = weak.lock();
            // Neutral values for an input that outlives the view: a scale of 1, and 0 for position
            // and rotation.
            if (!self) return field == Field::width || field == Field::height ? 1.0f : 0.0f;
            return self->shownValue(field);
        };
        input->onValueChanged = [weak, field](const float& v) {
            const auto self = weak.lock();
            // The typed number goes through change first, so the listener receives model units,
            // radians included, and not what the field displays.
            if (self && self->onChange) self->onChange(self->change(field, v));
        };
        input->setAccessibilityIdentifier(std::string("inspector.transform.") + identifier);
        row.addArrangedSubview(input);
        return input;
    };
    auto first = makeRow(7);
    auto x = makeInput(*first, {{0, 7}, {84, 32}}, "X", Field::x, "x");
    // The rows share their width equally, less the gaps of 10. At MIN_WIDTH the three upper fields
    // get (264 - 20) / 3, about 81, and the two lower ones (264 - 10) / 2 = 127.
    first->setCustomSpacing(10, *x);
    auto y = makeInput(*first, {{94, 7}, {84, 32}}, "Y", Field::y, "y");
    first->setCustomSpacing(10, *y);
    auto rotation = makeInput(*first, {{188, 7}, {84, 32}}, "°", Field::rotation, "rotation");
    auto second = makeRow(54);
    auto width = makeInput(*second, {{0, 54}, {110, 32}}, localized("property.scale_x"), Field::width, "scaleX");
    second->setCustomSpacing(10, *width);
    auto height = makeInput(*second, {{162, 54}, {110, 32}}, localized("property.scale_y"), Field::height, "scaleY");
    mX = x;
    mY = y;
    mRotation = rotation;
    mWidth = width;
    mHeight = height;
}

float TransformControlView::shownValue(Field field) const {
    // The getters are called unchecked, and an empty std::function throws when called, so they
    // must be set before a value is read.
    switch (field) {
        case Field::x: return currentX();
        case Field::y: return currentY();
        // The model's angle is in radians: 1.5707963 is shown as 90.
        case Field::rotation: return currentRotation() * 180.0f / PI;
        case Field::width: return currentScaleX();
        case Field::height: return currentScaleY();
    }
    // Reached only by a value outside the enumerators, since the cases above all return.
    return 0;
}

TransformChange TransformControlView::change(Field field, float v) const {
    TransformChange c;
    switch (field) {
        case Field::x:
            // An edit of one axis reports the full point as well as the axis alone. With currentY
            // at 20, setting X to 5 gives newPosition (5, 20) and newPositionX 5, and newPositionY
            // is not assigned.
            c.newPosition = Float2{v, currentY()};
            c.newPositionX = v;
            break;
        case Field::y:
            c.newPosition = Float2{currentX(), v};
            c.newPositionY = v;
            break;
        // The inverse of shownValue: 90 typed in becomes about 1.5708.
        case Field::rotation: c.newRotation = v * PI / 180.0f; break;
        case Field::width: c.newScaleX = v; break;
        case Field::height: c.newScaleY = v; break;
    }
    return c;
}

void TransformControlView::refreshInputs() {
    // Inputs that no longer exist are skipped.
    for (const auto& weak : {mX, mY, mRotation, mWidth, mHeight})
        if (const auto input = weak.lock()) input->refresh();
}

void TransformControlCell::build() {
    InspectorControlCell::build();
    auto view = TransformControlView::make();
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    stackView()->addArrangedSubview(view);
    // Just below required: a cell is made at zero width before the collection places it.
    auto minWidth = view->widthAnchor().constraintGreaterThanOrEqualToConstant(TransformControlView::MIN_WIDTH);
    minWidth->setPriority(999);
    ui::LayoutConstraint::activate({
        minWidth,
        view->heightAnchor().constraintEqualToConstant(TransformControlView::HEIGHT),
        view->centerYAnchor().constraint(centerYAnchor()),
    });
    mView = view;
}

void TransformControlCell::configure(const AnyInspectorControl& any) {
    mControl = expect<TransformControl>(any);
    const auto view = transformControlView();
    if (!view) return;
    // The view gets its own copies of the functions, so its inputs work without reaching back to
    // this row. The fields are not redrawn here; that is left to refresh.
    view->currentX = mControl->currentX;
    view->currentY = mControl->currentY;
    view->currentRotation = mControl->currentRotation;
    view->currentScaleX = mControl->currentScaleX;
    view->currentScaleY = mControl->currentScaleY;
    view->onChange = mControl->onChange;
}

void TransformControlCell::refresh() {
    InspectorControlCell::refresh();
    if (const auto view = transformControlView()) view->refreshInputs();
}

}  // namespace pemlark
