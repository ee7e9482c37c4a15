/*
 * Lays out a title and a text field with a slider below, and keeps field, slider and the owner's
 * model in step. A drag or an accepted edit calls onValueChanged first and refresh after it, so
 * the controls end on what getValue then returns. Writes to the field are skipped while the value
 * and the format object match those of the last write; refreshLabel remembers the pair, and
 * onInputChanged spoils it to force a rewrite.
 */
#include "engine/toolkit/controls/LabelledSlider.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <cmath>

namespace pemlark {

std::shared_ptr<LabelledSlider> LabelledSlider::make(graphics::Rect frame, std::shared_ptr<Slider> slider, bool style) {
    if (!slider) slider = Slider::make();
    auto control = std::make_shared<LabelledSlider>(frame, std::move(slider));
    control->setUp();
    if (style) styleSlider(*control->mSlider);
    // The control owns the slider and the field, which hold these closures; a strong pointer
    // inside them would form a cycle and keep the control alive.
    const std::weak_ptr<LabelledSlider> weak = control;
    control->mSlider->onValueChanged = [weak](const ContinuousValue<float>& value) {
        const auto self = weak.lock();
        if (!self) return;
        // The owner hears first, because refresh then reads the model back: if getValue still
        // gives 10 after a drag to 12, the slider is set to 10 again.
        if (self->onValueChanged) self->onValueChanged(value);
        self->refresh();
    };
    control->mInput->addAction(ui::CONTROL_EVENT_EDITING_DID_END, [weak](ui::Control&) {
        if (const auto self = weak.lock()) self->onInputChanged();
    });
    return control;
}

LabelledSlider::LabelledSlider(graphics::Rect frame, std::shared_ptr<Slider> slider)
    : ui::View(frame), mSlider(std::move(slider)), mLabel(std::make_shared<ui::Label>()), mInput(TextField::make()) {}

// Constraints name the control, so they are made once it is shared.
void LabelledSlider::setUp() {
    const auto& c = theme::colors();
    mSlider->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(mSlider);
    ui::LayoutConstraint::activate({
        mSlider->leftAnchor().constraint(leftAnchor()),
        mSlider->rightAnchor().constraint(rightAnchor()),
        mSlider->bottomAnchor().constraint(bottomAnchor()),
        mSlider->heightAnchor().constraintEqualToConstant(SLIDER_HEIGHT),
    });

    mLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    mLabel->setFont(theme::sized(theme::fontPrimary(), FONT_SIZE));
    mLabel->setTextColor(c.formLabelColor);
    mLabel->setNumberOfLines(2);
    mLabel->setAdjustsFontSizeToFitWidth(true);
    addSubview(mLabel);
    mLabelTop = mLabel->topAnchor().constraint(topAnchor());
    mLabelLeft = mLabel->leftAnchor().constraint(leftAnchor());
    mLabelRight = mLabel->rightAnchor().constraint(rightAnchor());
    ui::LayoutConstraint::activate(
        {mLabelTop, mLabelLeft, mLabelRight, mLabel->heightAnchor().constraintEqualToConstant(LABEL_HEIGHT)});

    // The numbers keyboard is only a wish here: a desktop keyboard types anything.
    mInput->setTranslatesAutoresizingMaskIntoConstraints(false);
    mInput->setFont(theme::sized(theme::fontPrimary(), FONT_SIZE));
    mInput->setTextAlignment(ui::TextAlignment::right);
    mInput->setUserInteractionEnabled(true);
    mInput->selectAllWhenEditingBegins = true;
    mInput->setKeyboardType(ui::KeyboardType::numbersAndPunctuation);
    addSubview(mInput);
    // Stacked from the bottom up: the slider takes 31 and the field 16 above it. In a control 40
    // high the field runs from -7 to 9, partly above the bounds, which pointInside allows for.
    ui::LayoutConstraint::activate({
        mInput->bottomAnchor().constraint(mSlider->topAnchor()),
        mInput->trailingAnchor().constraint(trailingAnchor()),
        mInput->widthAnchor().constraintGreaterThanOrEqualToConstant(INPUT_MIN_WIDTH),
        mInput->heightAnchor().constraintEqualToConstant(INPUT_HEIGHT),
    });
}

LabelledSlider::~LabelledSlider() = default;

const std::shared_ptr<const ValueFormat<float>>& LabelledSlider::defaultFormat() {
    // One object for the whole run, as fieldIsCurrent compares formats by address; a new one per
    // call would look like a changed format each time.
    static const std::shared_ptr<const ValueFormat<float>> format =
        std::make_shared<const AbsoluteFloatFormat>(AbsoluteFloatFormatOptions{.decimals = 1, .minimumDecimals = 0});
    return format;
}

const std::shared_ptr<const ValueFormat<float>>& LabelledSlider::formatInUse() const {
    return valueFormat ? valueFormat : defaultFormat();
}

bool LabelledSlider::fieldIsCurrent(float x) const {
    // Before the first write the weak pointer is empty and locks to null, so even a value of -1,
    // equal to the initial one, gets written. NaN equals nothing, so it is written again each
    // time.
    return x == mLastValueForLabelRefresh && mInput &&
           mLastValueFormatForLabelRefresh.lock().get() == formatInUse().get();
}

void LabelledSlider::refresh() {
    const float x = getValue ? getValue() : mSlider->value();
    mSlider->setValue(x);
    if (fieldIsCurrent(x)) return;
    refreshLabel();
}

void LabelledSlider::refreshLabel() {
    const float x = mSlider->value();
    if (fieldIsCurrent(x)) return;
    if (semanticContentAttribute() == ui::SemanticContentAttribute::forceRightToLeft) {
        mLabel->setTextAlignment(ui::TextAlignment::right);
        mInput->setTextAlignment(ui::TextAlignment::left);
        // The room for the field moves to the label's left. Constants push towards the right, so
        // this one is positive and the right edge's is negative.
        mLabelLeft->setConstant(LABEL_SPACE_FOR_INPUT);
        mLabelRight->setConstant(0);
    } else {
        mLabelRight->setConstant(-LABEL_SPACE_FOR_INPUT);
        mLabelLeft->setConstant(0);
    }
    const auto& format = formatInUse();
    mInput->setText(format->format(x));
    mLastValueForLabelRefresh = x;
    mLastValueFormatForLabelRefresh = format;
}

void LabelledSlider::onInputChanged() {
    // Text that doesn't parse, or gives NaN or infinity, is neither set nor reported; the refresh
    // below replaces it with the current value.
    if (const std::optional<float> v = formatInUse()->parse(mInput->text()); v && std::isfinite(*v)) {
        mSlider->setValue(*v);
        if (onValueChanged) onValueChanged({*v, ContinuousInputState::began | ContinuousInputState::ended});
    }
    // Infinity matches no finite value, so the field is rewritten. With 5 in the model and abc
    // typed, the remembered 5 would otherwise count as current and abc would stay.
    mLastValueForLabelRefresh = std::numeric_limits<float>::infinity();
    refresh();
}

bool LabelledSlider::pointInside(graphics::Point p, const ui::Event* event) const {
    if (ui::View::pointInside(p, event)) return true;
    const graphics::Point q = mInput->convertFromView(p, this);
    return mInput->pointInside(q, event);
}

}  // namespace pemlark
