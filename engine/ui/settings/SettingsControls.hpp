#pragma once
// The rows every settings tab is made of, bound to a preference: the toggle, the segmented row
// of an enumeration, the number input raised to a floor. Each reads the value anew whenever the
// inspector asks, holds the screen weakly and does nothing once it is gone; ids are random
// unless a fixed one is given, so a rebuild replaces the row. Main thread only.
#include "engine/core/Preferences.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/settings/SettingsOptions.hpp"
#include "engine/ui/settings/SettingsViewController.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pemlark::settings {

using Screen = std::weak_ptr<SettingsViewController>;
template <class T>
using PreferenceGetter = std::function<T(const Preferences&)>;
template <class T>
using PreferenceSetter = std::function<void(Preferences&, T)>;

// A group of the settings: titled with the key's text when given, background visible.
[[nodiscard]] InspectorControlGroup settingsGroup(std::optional<std::string_view> titleKey,
                                                  std::vector<AnyInspectorControl> controls);

// A toggle of a preference: false once the engine is gone; a change goes through setPreference.
[[nodiscard]] ToggleControl preferenceToggle(const Screen& screen, std::string_view labelKey,
                                             PreferenceGetter<bool> get, PreferenceSetter<bool> set);

// A number input of a preference that stores max(value, floor) and shows fallback once the
// screen is gone.
[[nodiscard]] InputControl<int64_t> preferenceNumberInput(const Screen& screen, std::optional<std::string> fixedId,
                                                          std::string_view labelKey, int64_t floor, int64_t fallback,
                                                          PreferenceGetter<int64_t> get, PreferenceSetter<int64_t> set);

// A read-only text row whose text is asked at every refresh; empty once the screen is gone.
[[nodiscard]] InputControl<std::string> readOnlyText(const Screen& screen, std::string_view labelKey,
                                                     std::function<std::string(SettingsViewController&)> text);

// A plain button of the settings ("Foreground" at 0.2 behind, 0.9 tint); a press without the
// screen does nothing.
[[nodiscard]] ButtonControl settingsButton(const Screen& screen, std::optional<std::string> fixedId,
                                           std::string_view labelKey,
                                           std::function<void(SettingsViewController&)> onPress);

// One segment per case in declaration order, titled with its description and carrying the case;
// a random id.
template <SettingsEnum E>
[[nodiscard]] SegmentControl makeEnumSegmentControl(std::string label, std::function<std::optional<E>()> current,
                                                    std::function<void(E)> onChange) {
    std::vector<typename SegmentedControl<E>::Segment> segments;
    for (const E value : allCases<E>()) segments.push_back({description(value), value});
    auto control = SegmentedControl<E>::create(std::move(segments));
    control->setCallbacks(std::move(current), [onChange = std::move(onChange)](const E& value) {
        if (onChange) onChange(value);
    });
    control->refresh();
    return SegmentControl{GUID(), std::move(label), std::move(control)};
}

// The segmented row of an enumeration preference: nothing selected once the screen is gone; a
// choice goes through setPreference.
template <SettingsEnum E>
[[nodiscard]] SegmentControl preferenceSegment(const Screen& screen, std::string_view labelKey, PreferenceGetter<E> get,
                                               PreferenceSetter<E> set) {
    return makeEnumSegmentControl<E>(
        localized(labelKey),
        [screen, get = std::move(get)]() -> std::optional<E> {
            const auto s = screen.lock();
            const auto preferences = s ? s->preferences() : nullptr;
            if (!preferences) return std::nullopt;
            return get(*preferences);
        },
        [screen, set = std::move(set)](E value) {
            if (const auto s = screen.lock()) s->setPreference([&](Preferences& p) { set(p, value); });
        });
}

// A count or size typed by the user, as the integer the setting stores: clamped to [lo, hi]
// first (not a number gives lo), then truncated towards zero.
[[nodiscard]] int64_t clampedInteger(double value, int64_t lo, int64_t hi);

}  // namespace pemlark::settings
