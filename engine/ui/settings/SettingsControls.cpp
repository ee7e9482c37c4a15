/*
 * Builds the settings rows by wrapping getters and setters in callbacks that the inspector calls
 * later. Reads fetch the stored value each time, while writes lock the weak screen and pass
 * through its setPreference. Callbacks own their captured functions and copy the weak pointers, so
 * a row may outlive the code that built it and does not keep the screen alive.
 */
#include "engine/ui/settings/SettingsControls.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/ui/ScreensEngine.hpp"

#include <cmath>

namespace pemlark::settings {

InspectorControlGroup settingsGroup(std::optional<std::string_view> titleKey, std::vector<AnyInspectorControl> controls) {
    InspectorControlGroup group(std::move(controls));
    if (titleKey) group.title = localized(*titleKey);
    return group;
}

ToggleControl preferenceToggle(const Screen& screen, std::string_view labelKey, PreferenceGetter<bool> get,
                               PreferenceSetter<bool> set) {
    // The engine is looked up once, while the row is built, and held weakly. Reads then go through
    // the engine and writes through the screen, so a toggle still shows the stored value after the
    // screen has gone, as long as the engine lives. If the screen is already gone here, the toggle
    // reads false.
    std::weak_ptr<ScreensEngine> engine;
    if (const auto s = screen.lock()) engine = s->engine();
    ToggleControl toggle;
    toggle.label = localized(labelKey);
    toggle.current = [engine, get = std::move(get)] {
        const auto e = engine.lock();
        const auto preferences = e ? e->preferences() : nullptr;
        return preferences ? get(*preferences) : false;
    };
    toggle.onChange = [screen, set = std::move(set)](bool value) {
        if (const auto s = screen.lock()) s->setPreference([&](Preferences& p) { set(p, value); });
    };
    toggle.disabledIf = [] { return false; };
    return toggle;
}

InputControl<int64_t> preferenceNumberInput(const Screen& screen, std::optional<std::string> fixedId,
                                            std::string_view labelKey, int64_t floor, int64_t fallback,
                                            PreferenceGetter<int64_t> get, PreferenceSetter<int64_t> set) {
    InputControl<int64_t> input;
    if (fixedId) input.id = GUID(std::move(*fixedId));
    input.label = localized(labelKey);
    input.style = LabelledInputStyle::singleLinePlain();
    input.value = [screen, fallback, get = std::move(get)] {
        const auto s = screen.lock();
        const auto preferences = s ? s->preferences() : nullptr;
        return preferences ? get(*preferences) : fallback;
    };
    input.onValueChange = [screen, floor, set = std::move(set)](const int64_t& value) {
        // The floor applies on writing only: with a floor of 1, typing 0 stores 1, while a smaller
        // value already stored is shown as it is.
        if (const auto s = screen.lock())
            s->setPreference([&](Preferences& p) { set(p, std::max(value, floor)); });
    };
    return input;
}

InputControl<std::string> readOnlyText(const Screen& screen, std::string_view labelKey,
                                       std::function<std::string(SettingsViewController&)> text) {
    InputControl<std::string> input;
    input.label = localized(labelKey);
    input.style = LabelledInputStyle::singleLinePlain();
    input.value = [screen, text = std::move(text)] {
        const auto s = screen.lock();
        return s ? text(*s) : std::string();
    };
    return input;
}

ButtonControl settingsButton(const Screen& screen, std::optional<std::string> fixedId, std::string_view labelKey,
                             std::function<void(SettingsViewController&)> onPress) {
    ButtonControl button;
    if (fixedId) button.id = GUID(std::move(*fixedId));
    button.label = localized(labelKey);
    button.backgroundColor = theme::colors().foreground_20;
    button.tintColor = theme::colors().foreground_90;
    button.onPress = [screen, onPress = std::move(onPress)] {
        // The lock lasts for the whole call, so the screen stays alive until onPress returns, even
        // if the handler dismisses it.
        if (const auto s = screen.lock()) onPress(*s);
    };
    return button;
}

int64_t clampedInteger(double value, int64_t lo, int64_t hi) {
    // The limits are compared as doubles before the cast, because casting a double outside the
    // range of int64_t is undefined. With limits 1 and 10, 2.9 gives 2, 50 gives 10 and not a
    // number gives 1.
    if (std::isnan(value) || value <= double(lo)) return lo;
    if (value >= double(hi)) return hi;
    return int64_t(value);
}

}  // namespace pemlark::settings
