// The import and appearance tabs.
#include "engine/ui/settings/SettingsTabs.hpp"

#include "engine/toolkit/inputs/ValueFormat.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pemlark::settings {
namespace {

using P = Preferences;

// A field of one of the preference's structures, as a getter and a setter.
template <class Struct, class T>
std::pair<PreferenceGetter<T>, PreferenceSetter<T>> structField(Struct (P::*get)() const, void (P::*set)(Struct),
                                                                T Struct::*field) {
    // Both closures hold member pointers and no object, so they stay valid after this call
    // returns. The getter fetches the structure through its accessor on each read and picks the
    // one field from it.
    return {[get, field](const P& p) { return (p.*get)().*field; },
            [get, set, field](P& p, T value) {
                // The preference takes whole structures, so the setter is a read, modify, write.
                // The copy is taken when the change happens and not when the row is built;
                // otherwise a toggle would put back stale neighbours. Changing leftHandMode, for
                // example, writes back the theme that is stored at that moment.
                Struct s = (p.*get)();
                s.*field = value;
                (p.*set)(s);
            }};
}

// Struct is deduced from the getter, the setter and the field together, so pairing the accessors
// of one structure with a field of another does not compile.
template <class Struct>
AnyInspectorControl structToggle(const Screen& screen, std::string_view labelKey, Struct (P::*get)() const,
                                 void (P::*set)(Struct), bool Struct::*field) {
    auto [g, s] = structField(get, set, field);
    return preferenceToggle(screen, labelKey, std::move(g), std::move(s));
}

// E comes from the type of the field, so the segments offered are the cases of that field's own
// enumeration.
template <class Struct, SettingsEnum E>
AnyInspectorControl structSegment(const Screen& screen, std::string_view labelKey, Struct (P::*get)() const,
                                  void (P::*set)(Struct), E Struct::*field) {
    auto [g, s] = structField(get, set, field);
    return preferenceSegment<E>(screen, labelKey, std::move(g), std::move(s));
}

// 0 … 1 shown as whole percentages: 1 once the screen is gone; a change is clamped, not a number
// giving 0.
AnyInspectorControl appearancePercentSlider(const Screen& screen, std::string_view labelKey,
                                            float P::Appearance::*field) {
    // Built at the first call and shared by each later slider. It is const, so one row cannot
    // change the format of another.
    static const std::shared_ptr<const ValueFormat<float>> PERCENT = std::make_shared<PercentageFloatFormat>(0);
    return labelledSlider(
        GUID(), labelKey, 0, 1, PERCENT,
        [screen, field] {
            // Missing preferences take the same path as a missing screen, so both show the slider
            // at 1.
            const auto s = screen.lock();
            const auto preferences = s ? s->preferences() : nullptr;
            return preferences ? preferences->appearance().*field : 1.0f;
        },
        [screen, field](const ContinuousValue<float>& value) {
            // The not-a-number test has to come first: comparisons with it are false, so
            // std::clamp would hand it straight through to the stored preference. Here 1.4 becomes
            // 1, -0.2 becomes 0 and not a number becomes 0.
            const float v = std::isnan(value.currentValue) ? 0.0f : std::clamp(value.currentValue, 0.0f, 1.0f);
            if (const auto s = screen.lock())
                s->setPreference([&](P& p) {
                    // Starts from the stored structure so that the theme, the colours and the
                    // toggles beside this field survive the write.
                    P::Appearance appearance = p.appearance();
                    appearance.*field = v;
                    p.setAppearance(appearance);
                });
        });
}

}  // namespace

// The flag picks the field, the id and the label, so these three must stay in step when a variant
// is added. The ids are fixed strings, which gives each of the two rows the same id on every
// rebuild.
AnyInspectorControl boneColorControl(const Screen& screen, bool selected) {
    RGBColor P::Appearance::*field = selected ? &P::Appearance::boneSelectedColor : &P::Appearance::boneColor;
    ColorControl control;
    control.id = GUID(std::string(selected ? "selected_bone_color" : "default_bone_color"));
    control.label = localized(selected ? "settings.bone.selected_color" : "settings.bone.color");
    control.current = [screen, field] {
        const auto s = screen.lock();
        const auto preferences = s ? s->preferences() : nullptr;
        // The preference holds only red, green and blue, so the alpha of 1 is supplied here.
        // Without preferences the row shows black.
        return Fill::color(preferences ? RGBAColor(preferences->appearance().*field, 1) : RGBAColor::black);
    };
    control.onChange = [screen, field](const ContinuousValue<Fill>& value) {
        const auto s = screen.lock();
        // asColor gives null when the fill is not a plain colour. Such a change is dropped before
        // anything is written.
        const RGBAColor* color = value.currentValue.asColor();
        if (!s || !color) return;
        s->setPreference([&](P& p) {
            P::Appearance appearance = p.appearance();
            // Only the rgb part is kept, which matches the opaque colour that current builds.
            appearance.*field = color->rgb;
            p.setAppearance(appearance);
        });
        // Each change is stored at once, but the refresh waits for the one that ends the
        // interaction, so the screen is not refreshed at every step of a drag.
        if (value.state.isEnded()) s->refresh(false);
    };
    // Alpha and gradients are switched off because the stored RGBColor has no room for either.
    control.canSelectAlpha = false;
    control.canSelectGradient = false;
    control.presentAsNativePopover = true;
    return control;
}

// The two groups write to separate structures, importSettings and psdImportSettings, so a change
// in one group leaves the other structure untouched.
std::vector<InspectorControlGroup> importTabGroups(const Screen& screen) {
    using G = P::GeneralImportSettings;
    return {settingsGroup("settings.import.general",
                   {structToggle(screen, "settings.import.import_images_as_symbols", &P::importSettings,
                                 &P::setImportSettings, &G::importImageAsSymbol),
                    structToggle(screen, "settings.import.insert_images_into_existing_drawing", &P::importSettings,
                                 &P::setImportSettings, &G::insertImagesIntoExistingDrawing)}),
            settingsGroup("settings.import.psd",
                   {structSegment(screen, "settings.import.psd.content_import_mode", &P::psdImportSettings,
                                  &P::setPsdImportSettings, &PSDImportOptions::contentImportMode),
                    structSegment(screen, "settings.import.psd.resolution_limit_behaviour", &P::psdImportSettings,
                                  &P::setPsdImportSettings, &PSDImportOptions::resolutionLimitStrategy),
                    structToggle(screen, "settings.import.psd.import_layer_locked_state", &P::psdImportSettings,
                                 &P::setPsdImportSettings, &PSDImportOptions::importLayerLockedState),
                    structToggle(screen, "settings.import.psd.import_text_as_pixel_layer", &P::psdImportSettings,
                                 &P::setPsdImportSettings, &PSDImportOptions::importTextAsPixelLayer)})};
}

std::vector<InspectorControlGroup> appearanceTabGroups(const Screen& screen) {
    using A = P::Appearance;
    // Captures by reference, which holds because it is only called while this function runs. The
    // controls it returns keep their own copy of the weak screen.
    const auto toggle = [&](std::string_view key, bool A::*field) {
        return structToggle(screen, key, &P::appearance, &P::setAppearance, field);
    };
    std::vector<InspectorControlGroup> groups;
    groups.push_back(settingsGroup(
        "settings.tab.appearance",
        {structSegment(screen, "settings.theme", &P::appearance, &P::setAppearance, &A::theme),
         toggle("settings.left_hand_mode", &A::leftHandMode), toggle("settings.background_grid", &A::backgroundGrid),
         toggle("settings.show_symbol_background", &A::showSymbolContextInBackground),
         appearancePercentSlider(screen, "settings.symbol_context_background_opacity", &A::symbolContextBackgroundOpacity),
         toggle("settings.thumbnail_checker_pattern", &A::thumbnailCheckerPattern),
         appearancePercentSlider(screen, "settings.selection_mask_visibility", &A::selectionMaskVisibility)}));
    // The default colour comes first and the selected one second, following the flag.
    groups.push_back(settingsGroup("settings.bone_appearance", {boneColorControl(screen, false), boneColorControl(screen, true)}));
    groups.push_back(InspectorControlGroup({settingsButton(screen, "appearance_reset", "editor.reset",
                                                           [](SettingsViewController& s) {
                                                               s.setPreference([](P& p) {
                                                                   // Replaces the whole structure in one write, so the
                                                                   // bone colours and the theme are reset along with
                                                                   // the toggles and sliders.
                                                                   p.setAppearance(P::Appearance::defaultValue);
                                                               });
                                                               // Has to follow the write, since the rows read their
                                                               // values from the preferences when they are asked.
                                                               s.refresh(false);
                                                           })}));
    return groups;
}

}  // namespace pemlark::settings
