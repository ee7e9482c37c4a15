/*
 * Edits one colour through three RGB sliders, three hue, saturation and brightness sliders and a
 * hex field. The colour lives with the delegate: an edit reads its current HSV value, changes it
 * and hands the result back, and refresh copies the delegate's colour into sliders, gradients and
 * text. In floating mode a selector shows one slider group at a time; otherwise both are visible.
 * Instances have to come from make, which creates the sliders, and the delegate must be set before
 * an edit or a refresh, as requireDelegate treats a missing one as fatal.
 */
#include "engine/ui/color/ColorPickerValuesView.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/inputs/LabelledInput.hpp"
#include "engine/ui/color/GradientSlider.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/ui/controls/Label.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pemlark {
namespace {

// The whole text as a decimal number; none for anything else.
std::optional<double> decimalNumber(std::string_view text) {
    // strtod skips leading white space by itself, so " 12" has to be refused before the call.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) ||
        std::isspace(static_cast<unsigned char>(text.back())))
        return std::nullopt;
    // A string_view need not end in a null character, which strtod relies on.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // Parsing must use up the whole text: for "12x" it stops at the x, and the result is none.
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

using HexInput = LabelledInput<RGBColor>;

// Same order as formats and ids in make and values in refresh: RGB first, then hue, saturation and
// brightness. Slider values index all of them, so a change of order has to be made everywhere.
const char* const SLIDER_KEYS[6] = {"color_picker.red",  "color_picker.green",      "color_picker.blue",
                                    "color_picker.hue",  "color_picker.saturation", "color_picker.brightness"};

std::shared_ptr<const ValueFormat<float>> percentFormat() {
    static const auto format = std::make_shared<PercentageFloatFormat>(0);
    return format;
}

}  // namespace

std::string ColorUInt8Format::format(const float& value) const {
    // Rounds to the nearest step: 0.5 gives 127.5 and shows 128.
    return std::to_string(std::lround(double(value) * 255));
}

std::optional<float> ColorUInt8Format::parse(std::string_view text) const {
    const std::optional<double> v = decimalNumber(text);
    if (!v) return std::nullopt;
    // No range check here: "300" yields about 1.18. Limiting to 0 to 1 is done in edited.
    return float(*v / 255);
}

std::string HueValueFormat::format(const float& value) const {
    // Cuts the fraction off instead of rounding: 0.999 gives 359.64 and shows 359°, where rounding
    // would show a full turn.
    return std::to_string(int64_t(std::trunc(double(value) * 360))) + "°";
}

std::optional<float> HueValueFormat::parse(std::string_view text) const {
    constexpr std::string_view degree = "°";
    // The sign is optional, so "90" and "90°" both give 0.25. Its size is taken from the view
    // because it may span several bytes.
    if (text.ends_with(degree)) text.remove_suffix(degree.size());
    const std::optional<double> v = decimalNumber(text);
    if (!v) return std::nullopt;
    return float(*v / 360);
}

std::shared_ptr<ColorPickerValuesView> ColorPickerValuesView::make(const std::shared_ptr<EditHistory>& history) {
    auto view = std::make_shared<ColorPickerValuesView>();
    // Subviews are added once the view is shared: a constructor has no weak self to give them.
    view->addSubview(view->mRGBGroup);
    view->addSubview(view->mHSVGroup);
    // The callbacks below are stored inside the view's own children, so they hold it weakly to
    // avoid a reference cycle.
    std::weak_ptr<ColorPickerValuesView> weak = view;
    const std::shared_ptr<const ValueFormat<float>> formats[6] = {
        std::make_shared<ColorUInt8Format>(), std::make_shared<ColorUInt8Format>(), std::make_shared<ColorUInt8Format>(),
        std::make_shared<HueValueFormat>(),   percentFormat(),                     percentFormat()};
    const char* const ids[6] = {"red", "green", "blue", "hue", "saturation", "brightness"};
    for (size_t i = 0; i < 6; ++i) {
        auto slider = GradientSlider::make();
        if (history) slider->connect(history);
        auto labelled = LabelledSlider::make({}, slider, false);
        labelled->setAccessibilityIdentifier(std::string("colorPicker/values/") + ids[i]);
        labelled->label()->setText(localized(SLIDER_KEYS[i]));
        labelled->label()->setAlpha(0.7);
        labelled->valueFormat = formats[i];
        // This capture is the slider's own weak pointer and hides the outer one to the view.
        labelled->getValue = [weak = std::weak_ptr<GradientSlider>(slider)] {
            const auto s = weak.lock();
            return s ? s->value() : 0.0f;
        };
        labelled->onValueChanged = [weak, which = Slider(i)](const ContinuousValue<float>& v) {
            if (const auto self = weak.lock()) self->edited(which, v);
        };
        view->mSliders[i] = labelled;
        (i < 3 ? view->mRGBGroup : view->mHSVGroup)->addSubview(labelled);
    }
    // These two gradients do not depend on the current colour and are set just once; refresh
    // recomputes the other four.
    std::static_pointer_cast<GradientSlider>(view->mSliders[size_t(Slider::hue)]->slider())
        ->setGradient(GradientSlider::Gradient::hue());
    std::static_pointer_cast<GradientSlider>(view->mSliders[size_t(Slider::brightness)]->slider())
        ->setGradient(GradientSlider::Gradient::blackWhite());

    auto hex = HexInput::make(LabelledInputStyle::singleLine());
    // Placed by frame in layoutSubviews: its own constraints then lay its label and field out.
    hex->setTranslatesAutoresizingMaskIntoConstraints(true);
    hex->setAccessibilityIdentifier("colorPicker/values/hex");
    hex->setLabel(localized("color_picker.hexadecimal"));
    hex->labelView()->setTextColor(theme::colors().foreground_80);
    hex->valueFormat = std::make_shared<HexColorFormat>();
    hex->getValue = [weak] {
        const auto self = weak.lock();
        return self ? self->requireDelegate()->getCurrentHSVColor().toRGB() : RGBColor::black;
    };
    // A committed hex value is a complete change in one call, so it carries both the began and
    // ended states.
    hex->onValueChanged = [weak](const RGBColor& color) {
        if (const auto self = weak.lock())
            self->requireDelegate()->colorPickerViewDidChange(color.toHSV(),
                                                              ContinuousInputState::began | ContinuousInputState::ended);
    };
    // The same object is held twice: mHexView is used for layout, mHexInput is cast back to
    // HexInput where its text is handled.
    view->mHexView = hex;
    view->mHexInput = hex;
    view->addSubview(hex);

    view->mSelector = SegmentedControl<ColorPickerValuesSliderGroup>::create(
        {{localized("color_picker.hsb"), ColorPickerValuesSliderGroup::hsb},
         {localized("color_picker.rgb"), ColorPickerValuesSliderGroup::rgb}});
    view->mSelector->setTranslatesAutoresizingMaskIntoConstraints(true);
    view->mSelector->setAccessibilityIdentifier("colorPicker/values/groups");
    view->mSelector->getValue = [weak]() -> std::optional<ColorPickerValuesSliderGroup> {
        const auto self = weak.lock();
        if (!self) return std::nullopt;
        return self->visibleSliderGroupInCompactMode;
    };
    view->mSelector->onValueChanged = [weak](const ColorPickerValuesSliderGroup& group) {
        const auto self = weak.lock();
        if (!self) return;
        // Stored before the refresh, which decides from this value which group to show.
        self->visibleSliderGroupInCompactMode = group;
        self->refresh();
    };
    view->mSelectorView = view->mSelector;
    view->mSelector->setHidden(true);
    view->addSubview(view->mSelector);
    return view;
}

ColorPickerValuesView::ColorPickerValuesView()
    : ui::View(graphics::Rect{}), mRGBGroup(std::make_shared<ui::View>()), mHSVGroup(std::make_shared<ui::View>()) {
    setAccessibilityIdentifier("colorPicker/values");
}

ColorPickerValuesView::~ColorPickerValuesView() = default;

// Returns a strong pointer, so the delegate stays alive for the length of the caller's work.
std::shared_ptr<ColorPickerViewDelegate> ColorPickerValuesView::requireDelegate() const {
    auto owner = delegate.lock();
    if (!owner) fatalError("ColorPickerValuesView: no delegate");
    return owner;
}

void ColorPickerValuesView::edited(Slider which, const ContinuousValue<float>& value) {
    const auto owner = requireDelegate();
    // Limits the value to 0 to 1. Because the comparison is written as "greater than 0", a NaN
    // fails it and becomes 0 too.
    const float x = value.currentValue > 0 ? std::min(value.currentValue, 1.0f) : 0.0f;
    HSVColor hsv = owner->getCurrentHSVColor();
    if (which <= Slider::blue) {
        RGBColor rgb = hsv.toRGB();
        // Red, green and blue are indices 0 to 2. For pure red, moving green to 1 gives (1, 1, 0),
        // which goes back to the delegate as yellow in HSV.
        rgb.rgb[int(which)] = x;
        owner->colorPickerViewDidChange(rgb.toHSV(), value.state);
        return;
    }
    // Hue, saturation and brightness are 3 to 5, hence the offset. The component is written
    // without a trip through RGB, which would lose the hue of a grey and the saturation of black.
    hsv.hsv[int(which) - 3] = x;
    owner->colorPickerViewDidChange(hsv, value.state);
}

void ColorPickerValuesView::commitHexText(std::string_view text) {
    auto hex = std::static_pointer_cast<HexInput>(mHexInput);
    // Opens an editing session with the text now shown, so that the commit runs as it would after
    // typing.
    hex->editingBegan(hex->shownText());
    (void)hex->commit(text);
}

void ColorPickerValuesView::refresh() {
    const auto owner = requireDelegate();
    const HSVColor hsv = owner->getCurrentHSVColor();
    const RGBColor rgb = hsv.toRGB();
    const auto gradientOf = [&](Slider which) { return std::static_pointer_cast<GradientSlider>(slider(which)->slider()); };
    // Each RGB track shows what dragging it would give, with the other two components held. For
    // (0.2, 0.4, 0.6) the red track runs from (0, 0.4, 0.6) to (1, 0.4, 0.6).
    gradientOf(Slider::red)->setGradient(GradientSlider::Gradient::between(RGBColor(0, rgb.g(), rgb.b()), RGBColor(1, rgb.g(), rgb.b())));
    gradientOf(Slider::green)->setGradient(GradientSlider::Gradient::between(RGBColor(rgb.r(), 0, rgb.b()), RGBColor(rgb.r(), 1, rgb.b())));
    gradientOf(Slider::blue)->setGradient(GradientSlider::Gradient::between(RGBColor(rgb.r(), rgb.g(), 0), RGBColor(rgb.r(), rgb.g(), 1)));
    gradientOf(Slider::saturation)->setGradient(GradientSlider::Gradient::saturation(hsv));
    const float values[6] = {rgb.r(), rgb.g(), rgb.b(), hsv.h(), hsv.s(), hsv.v()};
    for (size_t i = 0; i < 6; ++i) {
        mSliders[i]->slider()->setValue(values[i]);
        mSliders[i]->slider()->setNeedsLayout();
    }
    // layoutSubviews reads the stored copy and not floatingPanelMode, so a new mode takes effect
    // on the arrangement here, together with the visibility below.
    if (floatingPanelMode != mArrangedForFloatingPanel) {
        mArrangedForFloatingPanel = floatingPanelMode;
        setNeedsLayout();
    }
    if (floatingPanelMode) {
        mRGBGroup->setHidden(visibleSliderGroupInCompactMode != ColorPickerValuesSliderGroup::rgb);
        mHSVGroup->setHidden(visibleSliderGroupInCompactMode != ColorPickerValuesSliderGroup::hsb);
        mSelector->setHidden(false);
        mSelector->refresh();
    } else {
        mRGBGroup->setHidden(false);
        mHSVGroup->setHidden(false);
        mSelector->setHidden(true);
    }
    // Comes after the setValue calls, since each label's getValue reads its slider.
    for (const auto& s : mSliders) s->refreshLabel();
    std::static_pointer_cast<HexInput>(mHexInput)->refresh();
    setNeedsLayout();
}

// Order from top to bottom. Floating, the hex field follows both groups; docked, it sits between
// them.
std::vector<std::shared_ptr<ui::View>> ColorPickerValuesView::arrangedViews() const {
    if (mArrangedForFloatingPanel) return {mSelectorView, mRGBGroup, mHSVGroup, mHexView};
    return {mSelectorView, mRGBGroup, mHexView, mHSVGroup};
}

void ColorPickerValuesView::layoutSubviews() {
    ui::View::layoutSubviews();
    const double w = bounds().width();
    double y = mArrangedForFloatingPanel ? 8 : 0;
    for (const auto& view : arrangedViews()) {
        // A hidden view takes no height and no spacing, so the views after it move up.
        if (view->isHidden()) continue;
        const double h = view == mSelectorView ? SELECTOR_HEIGHT : view == mHexView ? HEX_HEIGHT : GROUP_HEIGHT;
        view->setFrame({{0, y}, {w, h}});
        // Docked with the selector hidden, the RGB group starts at 0, the hex field at
        // GROUP_HEIGHT + SPACING, and the HSV group a further HEX_HEIGHT + SPACING below.
        y += h + SPACING;
    }
    // Rows are placed in their group's own coordinates, so both groups start at 0. Hidden groups
    // are laid out as well and are ready when the selector shows them.
    for (const auto* group : {&mRGBGroup, &mHSVGroup}) {
        const size_t first = group == &mRGBGroup ? 0 : 3;
        const double rowHeight = GROUP_HEIGHT / 3;
        for (size_t i = 0; i < 3; ++i) mSliders[first + i]->setFrame({{0, double(i) * rowHeight}, {w, rowHeight}});
    }
}

}  // namespace pemlark
