#include "engine/toolkit/inspector/InspectorControls.hpp"

#include "engine/toolkit/controls/Button.hpp"
#include "platform/ui/Label.hpp"

namespace pemlark {

void ButtonControl::apply(Button& b) const {
    b.onPress = onPress;
    b.setBackgroundColor(backgroundColor);
    b.setTintColor(tintColor);
    b.layer().setCornerRadius(8);
    b.setImage(icon);
    b.setTitleColor(tintColor);
    b.setTitleColor(tintColor.withAlphaComponent(0.5), ui::CONTROL_STATE_HIGHLIGHTED);
    ui::ButtonConfiguration configuration = ui::ButtonConfiguration::plain();
    if (font) configuration.attributedTitle = ui::AttributedString{label, font};
    else configuration.title = label;
    configuration.image = icon;
    configuration.imagePadding = iconTitleSpacing;
    configuration.baseForegroundColor = tintColor;
    configuration.baseBackgroundColor = backgroundColor;
    configuration.cornerRadius = 8;
    if (alignment) {
        b.setContentHorizontalAlignment(*alignment);
        if (*alignment != ui::ControlContentHorizontalAlignment::center) configuration.contentInsets = {};
    }
    b.setConfiguration(configuration);
}

}  // namespace pemlark
