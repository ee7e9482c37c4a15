/*
 * Fills a slider record from plain arguments, and puts a button record's look and action onto a
 * live button.
 */
#include "engine/toolkit/inspector/InspectorControls.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "platform/ui/controls/Label.hpp"

#include <string>
#include <utility>

namespace pemlark {

// The label is looked up now, so the record holds finished text, not the key. labelFont and
// configure stay empty for the caller to set afterwards.
SliderControl labelledSlider(GUID id, std::string_view labelKey, float min, float max,
                             std::shared_ptr<const ValueFormat<float>> format, std::function<float()> current,
                             std::function<void(const ContinuousValue<float>&)> onChange) {
    SliderControl s;
    s.id = std::move(id);
    s.label = localized(labelKey);
    s.min = min;
    s.max = max;
    s.format = std::move(format);
    s.current = std::move(current);
    s.onChange = std::move(onChange);
    s.disabledIf = [] { return false; };
    return s;
}

// Colours, image and corner radius go both to the button itself and into its configuration, so a
// change to one of them belongs in both places.
void ButtonControl::apply(Button& b) const {
    b.onPress = onPress;
    b.setBackgroundColor(backgroundColor);
    b.setTintColor(tintColor);
    b.layer().setCornerRadius(8);
    b.setImage(icon);
    b.setTitleColor(tintColor);
    b.setTitleColor(tintColor.withAlphaComponent(0.5), ui::CONTROL_STATE_HIGHLIGHTED);
    ui::ButtonConfiguration configuration = ui::ButtonConfiguration::plain();
    // The font travels inside the attributed title; without one the plain title is set instead.
    if (font) configuration.attributedTitle = ui::AttributedString{label, font};
    else configuration.title = label;
    configuration.image = icon;
    configuration.imagePadding = iconTitleSpacing;
    configuration.baseForegroundColor = tintColor;
    configuration.baseBackgroundColor = backgroundColor;
    configuration.cornerRadius = 8;
    if (alignment) {
        b.setContentHorizontalAlignment(*alignment);
        // A centred button keeps the insets that plain() came with; other alignments replace them.
        if (*alignment != ui::ControlContentHorizontalAlignment::center) configuration.contentInsets = {};
    }
    // Handed over last, once the local configuration is complete.
    b.setConfiguration(configuration);
}

}  // namespace pemlark
