/*
 * Ties enumerations to their choices and texts at compile time through one trait, SettingsOption,
 * specialised per enumeration. Generic code goes through allCases for the choices and description
 * for the text; description asks the trait for a key and looks that key up at run time. Both
 * accept only enumerations that have a specialisation. CASES and key are maintained separately, so
 * a new case has to be considered in both: the first decides whether it is offered, the second
 * what it is called.
 */
#pragma once
// The enumerated choices of the settings screen and the tool options: for each enumeration its
// cases in the order the segmented rows offer them and the localisation key of each case's
// text. The keys are fixed here, not derived from the case names.
#include "engine/core/EditorState.hpp"
#include "engine/core/EffectRenderQuality.hpp"
#include "engine/core/PSDOptions.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/geometry/VectorFillMode.hpp"
#include "engine/model/project/ProjectEditState.hpp"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace pemlark {

// A forward declaration is enough, since the bundle is only passed on by reference.
class Bundle;

// Specialised for each enumeration the settings offer: CASES in declaration order, key(case).
template <class E>
struct SettingsOption;

// The primary template has no definition, so for an enumeration without a specialisation these
// expressions are invalid and the concept is simply false; the error then shows at the call. It
// checks that CASES exists, not that it lists every case.
template <class E>
concept SettingsEnum = requires(E value) {
    { SettingsOption<E>::CASES };
    { SettingsOption<E>::key(value) } -> std::convertible_to<std::string_view>;
};

// Returns a view, not a copy. It stays valid for the whole run because CASES is a static member.
template <SettingsEnum E>
[[nodiscard]] std::span<const E> allCases() {
    return SettingsOption<E>::CASES;
}

// The case's text: the language in use, then English, then the key itself.
template <SettingsEnum E>
[[nodiscard]] std::string description(E value) {
    return localized(SettingsOption<E>::key(value));
}
// The same key, looked up in the bundle the caller gives, for text that should not depend on the
// overload without one.
template <SettingsEnum E>
[[nodiscard]] std::string description(E value, const Bundle& bundle) {
    return localized(SettingsOption<E>::key(value), bundle);
}

template <>
struct SettingsOption<Preferences::QuickDeleteBehaviour> {
    // The list comes from Preferences, so a case added there is offered here without an edit; key
    // still has to be extended by hand.
    static constexpr auto CASES = Preferences::quickDeleteBehaviourAllCases;
    // Tests for one case and gives the other text to everything else, as the other two-way keys
    // here do. A third case would compile and silently carry the second text. The key says
    // content_layer where the case says drawingLayer, so neither can be worked out from the other.
    static constexpr std::string_view key(Preferences::QuickDeleteBehaviour v) {
        return v == Preferences::QuickDeleteBehaviour::drawingLayer ? "settings.quick_delete.content_layer"
                                                                    : "settings.quick_delete.animation_layer";
    }
};

// onlySelectedLayer gives the "selected" text, any other value the "all" one.
template <>
struct SettingsOption<Preferences::TimelineKeyframeVisibility> {
    static constexpr auto CASES = Preferences::timelineKeyframeVisibilityAllCases;
    static constexpr std::string_view key(Preferences::TimelineKeyframeVisibility v) {
        return v == Preferences::TimelineKeyframeVisibility::onlySelectedLayer ? "settings.keyframe_visibility.selected"
                                                                               : "settings.keyframe_visibility.all";
    }
};

// These keys name the single choices. The label of the row that offers them in the gestures tab is
// a separate key, "settings.text.drag_behaviour".
template <>
struct SettingsOption<Preferences::Gestures::TextLayerDragBehaviour> {
    static constexpr auto CASES = Preferences::Gestures::textLayerDragBehaviourAllCases;
    static constexpr std::string_view key(Preferences::Gestures::TextLayerDragBehaviour v) {
        return v == Preferences::Gestures::TextLayerDragBehaviour::moveTextLayer ? "settings.text_drag.move"
                                                                                 : "settings.text_drag.selection";
    }
};

// The case is called frame while its key ends in "frames"; the keys have to match the translation
// tables letter for letter, so renaming a case must not touch them.
template <>
struct SettingsOption<Preferences::ForwardsBackwardsButtonBehaviour> {
    static constexpr auto CASES = Preferences::forwardsBackwardsButtonBehaviourAllCases;
    static constexpr std::string_view key(Preferences::ForwardsBackwardsButtonBehaviour v) {
        return v == Preferences::ForwardsBackwardsButtonBehaviour::frame ? "settings.forward_backward_mode.frames"
                                                                         : "settings.forward_backward_mode.drawings";
    }
};

// vectorLayer maps to the key ending in "layer"; any other value takes the "group" text.
template <>
struct SettingsOption<Preferences::VectorWorkflowPreference> {
    static constexpr auto CASES = Preferences::vectorWorkflowPreferenceAllCases;
    static constexpr std::string_view key(Preferences::VectorWorkflowPreference v) {
        return v == Preferences::VectorWorkflowPreference::vectorLayer ? "settings.vector_workflow_preference.layer"
                                                                       : "settings.vector_workflow_preference.group";
    }
};

template <>
struct SettingsOption<Preferences::AnimationLayerMergeBehaviour> {
    static constexpr auto CASES = Preferences::animationLayerMergeBehaviourAllCases;
    static constexpr std::string_view key(Preferences::AnimationLayerMergeBehaviour v) {
        // There is no default label, so compilers that warn about unhandled enumerators can point
        // out a new case. The last case breaks out to the return below, which also serves values
        // outside the enumeration and gives every path a result.
        switch (v) {
        case Preferences::AnimationLayerMergeBehaviour::keepDrawingLayersSeparateIfPossible:
            return "settings.merge_behaviour.keep_separate";
        case Preferences::AnimationLayerMergeBehaviour::keepOnlyAnimatedLayersSeparateIfPossible:
            return "settings.merge_behaviour.keep_animated_separate";
        case Preferences::AnimationLayerMergeBehaviour::alwaysRasterize: break;
        }
        return "settings.merge_behaviour.always_rasterize";
    }
};

template <>
struct SettingsOption<Theme> {
    static constexpr auto CASES = THEME_ALL_CASES;
    // Hands the choice of key to themeDisplayNameKey, so a new theme gets its text there and not
    // in this specialisation.
    static constexpr std::string_view key(Theme v) { return themeDisplayNameKey(v); }
};

template <>
struct SettingsOption<NewDrawingStartLocation> {
    // Written out here, unlike the lists taken from Preferences, so a new enumerator is not
    // offered until it is added. The count has to match: a third entry with size 2 does not
    // compile, but size 3 with two entries does, and adds a case of value zero.
    static constexpr std::array<NewDrawingStartLocation, 2> CASES{NewDrawingStartLocation::firstFrame,
                                                                  NewDrawingStartLocation::currentFrame};
    static constexpr std::string_view key(NewDrawingStartLocation v) {
        return v == NewDrawingStartLocation::firstFrame ? "settings.new_drawing_start.first"
                                                        : "settings.new_drawing_start.current";
    }
};

// selectedLayer takes the first key and allLayers the second; the order of CASES plays no part in
// the mapping, so the choices can be reordered without changing their texts.
template <>
struct SettingsOption<FillToolState::SamplingMode> {
    static constexpr std::array<FillToolState::SamplingMode, 2> CASES{FillToolState::SamplingMode::selectedLayer,
                                                                      FillToolState::SamplingMode::allLayers};
    static constexpr std::string_view key(FillToolState::SamplingMode v) {
        return v == FillToolState::SamplingMode::selectedLayer ? "settings.fill.source.selected_layer"
                                                               : "settings.fill.source.all_layers";
    }
};

template <>
struct SettingsOption<FillToolState::BlendMode> {
    // The order of this list is the order of the choices, independent of the enumerators' numbers.
    static constexpr std::array<FillToolState::BlendMode, 4> CASES{
        FillToolState::BlendMode::automatic, FillToolState::BlendMode::inFront, FillToolState::BlendMode::behind,
        FillToolState::BlendMode::erase};
    static constexpr std::string_view key(FillToolState::BlendMode v) {
        switch (v) {
        case FillToolState::BlendMode::automatic: return "settings.fill.blend_mode.automatic";
        case FillToolState::BlendMode::inFront: return "settings.fill.blend_mode.in_front";
        case FillToolState::BlendMode::behind: return "settings.fill.blend_mode.behind";
        case FillToolState::BlendMode::erase: break;
        }
        // Reached by erase through its break: behind, for example, returns inside the switch,
        // while erase leaves it and ends here.
        return "settings.fill.blend_mode.erase";
    }
};

template <>
struct SettingsOption<VectorFillMode> {
    // Three choices, with addFillShapes last; it is also the case that key answers after its
    // switch.
    static constexpr std::array<VectorFillMode, 3> CASES{VectorFillMode::recolorConnectedShapes,
                                                         VectorFillMode::recolorOnlyTappedShape, VectorFillMode::addFillShapes};
    static constexpr std::string_view key(VectorFillMode v) {
        switch (v) {
        case VectorFillMode::recolorConnectedShapes: return "settings.fill.vector_fill_mode.recolor_connected_shapes";
        case VectorFillMode::recolorOnlyTappedShape: return "settings.fill.vector_fill_mode.recolor_only_tapped_shape";
        case VectorFillMode::addFillShapes: break;
        }
        return "settings.fill.vector_fill_mode.add_fill_shapes";
    }
};

template <>
struct SettingsOption<EffectRenderQuality> {
    // Listed from the lowest quality to the highest, so the choices read as a scale; a new level
    // belongs at its place in that scale, not at the end.
    static constexpr std::array<EffectRenderQuality, 4> CASES{EffectRenderQuality::low, EffectRenderQuality::medium,
                                                              EffectRenderQuality::high, EffectRenderQuality::ultra};
    static constexpr std::string_view key(EffectRenderQuality v) {
        switch (v) {
        case EffectRenderQuality::low: return "settings.effect_render_quality.low";
        case EffectRenderQuality::medium: return "settings.effect_render_quality.medium";
        case EffectRenderQuality::high: return "settings.effect_render_quality.high";
        case EffectRenderQuality::ultra: break;
        }
        // An unknown value reads as ultra, because the final return serves both that case and
        // anything the switch does not name.
        return "settings.effect_render_quality.ultra";
    }
};

template <>
struct SettingsOption<PSDImportOptions::ContentImportMode> {
    // The enumeration is nested in PSDImportOptions, so the specialisation names it in full; an
    // enumeration of the same name elsewhere would need its own.
    static constexpr std::array<PSDImportOptions::ContentImportMode, 2> CASES{PSDImportOptions::ContentImportMode::layers,
                                                                             PSDImportOptions::ContentImportMode::image};
    static constexpr std::string_view key(PSDImportOptions::ContentImportMode v) {
        return v == PSDImportOptions::ContentImportMode::layers ? "settings.import.psd.content_import_mode.layers"
                                                                : "settings.import.psd.content_import_mode.image";
    }
};

template <>
struct SettingsOption<PSDImportOptions::ResolutionLimitStrategy> {
    // downscale is offered first and clip second; only downscale is tested for in key, so clip is
    // also the text for any other value.
    static constexpr std::array<PSDImportOptions::ResolutionLimitStrategy, 2> CASES{
        PSDImportOptions::ResolutionLimitStrategy::downscale, PSDImportOptions::ResolutionLimitStrategy::clip};
    static constexpr std::string_view key(PSDImportOptions::ResolutionLimitStrategy v) {
        return v == PSDImportOptions::ResolutionLimitStrategy::downscale
                   ? "settings.import.psd.resolution_limit_behaviour.downscale"
                   : "settings.import.psd.resolution_limit_behaviour.clip";
    }
};

}  // namespace pemlark
