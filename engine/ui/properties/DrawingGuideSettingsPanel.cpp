/*
 * Builds the inspector groups for the drawing guides, the ruler and handle snapping from small
 * factories for toggles, dropdowns, colours and buttons. Which controls a group holds is decided
 * once, from the state read while it is built; what a control shows is read again whenever its
 * current callback runs. Guide and ruler edits go through storeGuides, which lets a callback alter
 * a copy of the state and then stores that copy. Turning a switch or choosing another type or mode
 * therefore brings in its controls only when the groups are built again. showDrawingGuideSettings
 * puts the groups in order and titles two of them.
 */
#include "engine/ui/properties/DrawingGuideSettingsPanel.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/model/project/GuidesAndRulerState.hpp"
#include "engine/render/DrawingGuideSettings.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"

#include <algorithm>
#include <any>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace pemlark {
namespace {

using GuideState = GuidesAndRulerState;

// Locks the host for this call only. The returned pointer keeps the editor alive while the caller
// works with it, so callers hold it in a local and test it once.
std::shared_ptr<Editor> guideEditor(const WeakLayerPropertiesHost& host) {
    const auto h = host.lock();
    return h ? h->getEditor() : nullptr;
}

// An empty result stands for two cases, no editor and an editor without a state; the controls'
// current callbacks treat both alike.
std::optional<GuideState> guideState(const WeakLayerPropertiesHost& host) {
    const auto editor = guideEditor(host);
    return editor ? drawingGuidesState(*editor) : std::nullopt;
}

// Reads the state, changes it when there is one and stores it back whole (an absent state is
// stored back absent); nothing without the editor.
void storeGuides(const WeakLayerPropertiesHost& host, const std::function<void(GuideState&)>& change) {
    const auto editor = guideEditor(host);
    if (!editor) return;
    std::optional<GuideState> state = drawingGuidesState(*editor);
    // The change works on a local copy, so nothing reaches the editor before the store below.
    // Callbacks should alter only what they are about, since the rest of the copy is written back
    // as it was read.
    if (state) change(*state);
    setDrawingGuidesState(*editor, std::move(state));
}

// For settings kept per guide type: GuideState picks the settings the change is given. Fields
// shared by the types, such as guidesEnabled or guideType, go through storeGuides directly.
// Without an editor or a state the change is not called.
void storeSelectedGuide(const WeakLayerPropertiesHost& host, const std::function<void(DrawingGuideSettings&)>& change) {
    storeGuides(host, [&](GuideState& s) { s.updateSelectedGuideSettings(change); });
}

// A braced list can't deduce E and N, so callers name both, and N has to follow the list. Six
// cases with N = 5 don't compile; six cases with N = 7 do, but the last element is then
// value-initialized and adds a seventh item holding the enumeration's zero value.
template <class E, size_t N>
std::vector<DropdownControl::Group> guideOptions(const char* titleKey, const std::array<E, N>& cases) {
    DropdownControl::Group group;
    group.title = localized(titleKey);
    for (const E c : cases) {
        DropdownControl::Item item;
        item.title = description(c);
        // The item holds exactly an E. guideDropdown casts to the same type, so storing an integer
        // here instead would make each choice do nothing.
        item.data = c;
        group.items.push_back(std::move(item));
    }
    return {std::move(group)};
}

GUID guideControlId(std::string_view text) { return GUID(std::string(text)); }

// The switch is never disabled, even without a state: it then shows what current returns for that
// case, and storeGuides drops the change.
ToggleControl guideToggle(std::string_view controlId, const char* labelKey, std::function<bool()> current,
                     std::function<void(bool)> onChange) {
    ToggleControl t;
    t.id = guideControlId(controlId);
    t.label = localized(labelKey);
    t.current = std::move(current);
    t.onChange = std::move(onChange);
    t.disabledIf = [] { return false; };
    return t;
}

// E appears only inside a std::function parameter, where a lambda can't deduce it, so callers
// write it out. The current choice is given as text, not as a value: callers return
// description(case), the same call that titles the items in guideOptions, so the two texts agree.
template <class E>
DropdownControl guideDropdown(std::string_view controlId, const char* labelKey,
                         const std::vector<DropdownControl::Group>& options, std::function<std::string()> current,
                         std::function<void(E)> onChange) {
    DropdownControl d;
    d.id = guideControlId(controlId);
    d.label = localized(labelKey);
    d.options = options;
    d.current = std::move(current);
    d.onChange = [onChange = std::move(onChange)](const DropdownControl::Item& item,
                                                  const DropdownControl::DropdownContext&) {
        // The pointer form of any_cast gives null for data of another type instead of throwing, so
        // such an item is ignored.
        if (const E* value = std::any_cast<E>(&item.data)) onChange(*value);
    };
    d.disabledIf = [] { return false; };
    return d;
}

// A guide colour: shown opaque (black without a state), stored without its alpha.
ColorControl guideColorControl(const WeakLayerPropertiesHost& host, std::string_view controlId,
                        RGBColor DrawingGuideSettings::*member) {
    // The pointer to member lets one function serve color, color2 and color3: the same member is
    // read in current and written in onChange, both in the selected guide's settings.
    ColorControl c;
    c.id = guideControlId(controlId);
    c.label = localized("property.color");
    c.canSelectAlpha = false;
    c.canSelectGradient = false;
    c.current = [host, member] {
        const std::optional<GuideState> s = guideState(host);
        const RGBColor color = s ? s->getSelectedGuideSettings().*member : RGBColor::black;
        return Fill::color(RGBAColor(color, 1));
    };
    c.onChange = [host, member](const ContinuousValue<Fill>& v) {
        const RGBAColor* chosen = v.currentValue.asColor();
        // A fill that is not a plain colour gives no pointer here and leaves the stored colour as
        // it is.
        if (!chosen) return;
        storeSelectedGuide(host, [&](DrawingGuideSettings& g) { g.*member = chosen->rgb; });
    };
    return c;
}

ButtonControl guideButton(const char* labelKey, ui::Color background, std::function<void()> onPress) {
    ButtonControl b;
    b.id = guideControlId("done_editing_drawing_guide_settings");
    b.label = localized(labelKey);
    b.backgroundColor = background;
    b.tintColor = theme::colors().foreground_90;
    b.onPress = std::move(onPress);
    return b;
}

// Both buttons sit in one stack control in a group without a background, placed above the titled
// groups.
InspectorControlGroup guideDoneOrCancelGroup(const WeakLayerPropertiesHost& host) {
    ButtonStackControl stack;
    stack.id = guideControlId("done_or_cancel_editing_drawing_guide_settings");
    stack.cellHeight = 34;
    stack.margin = 8;
    stack.buttons.push_back(guideButton("alert.cancel", theme::colors().foreground_20, [host] {
        const auto editor = guideEditor(host);
        if (!editor) return;
        // The copy is stored before the editing is ended. Without a copy the state stays as edited
        // and only the editing ends.
        if (const std::optional<GuideState>& copy = drawingGuidesStateForCancel(*editor))
            setDrawingGuidesState(*editor, copy);
        setEditingGuideAndRulerSettings(*editor, false);
    }));
    // Nothing is stored here: each control has already written its change when it was made, so
    // Done only has to end the editing.
    stack.buttons.push_back(guideButton("alert.done", theme::colors().accent_2, [host] {
        if (const auto editor = guideEditor(host)) setEditingGuideAndRulerSettings(*editor, false);
    }));
    InspectorControlGroup group({AnyInspectorControl(std::move(stack))});
    group.visibleBackground = false;
    group.overrideInspectorTopPadding = 0;
    return group;
}

std::shared_ptr<const ValueFormat<float>> guideSizeFormat() {
    AbsoluteFloatFormatOptions o;
    o.decimals = 1;
    o.suffix = "px";
    return std::make_shared<AbsoluteFloatFormat>(o);
}

}  // namespace

// The list is built on the first call and the same one is returned from then on, so its titles are
// localized and described just once. The order of the cases is the order of the rows; the three
// lists below work the same way.
const std::vector<DropdownControl::Group>& drawingGuideTypeOptions() {
    using T = DrawingGuideType;
    static const auto options = guideOptions<T, 6>(
        "guides.type", {T::grid, T::isometric, T::perspective, T::ellipse, T::rectangle, T::symmetry});
    return options;
}
const std::vector<DropdownControl::Group>& perspectiveModeOptions() {
    using M = PerspectiveDrawingGuideMode;
    static const auto options =
        guideOptions<M, 3>("guides.perspective_mode", {M::onePoint, M::twoPoint, M::threePoint});
    return options;
}
const std::vector<DropdownControl::Group>& symmetryModeOptions() {
    using M = SymmetryDrawingGuideMode;
    static const auto options = guideOptions<M, 3>("guides.symmetry_mode", {M::mirror, M::quadrant, M::octagon});
    return options;
}
const std::vector<DropdownControl::Group>& rulerTypeOptions() {
    using R = RulerType;
    static const auto options = guideOptions<R, 3>("guides.type", {R::line, R::ellipse, R::rectangle});
    return options;
}

// The state read here is a snapshot that only decides which controls are added. Without a state,
// enabled is false and the builder stops after the switch, so the grid and onePoint fallbacks
// never choose a control. The callbacks copy the weak host and no reference to these locals,
// because they run after this function has returned.
std::optional<InspectorControlGroup> drawingGuideControlGroup(const WeakLayerPropertiesHost& host) {
    const std::optional<GuideState> state = guideState(host);
    const bool enabled = state && state->guidesEnabled;
    const DrawingGuideType type = state ? state->guideType : DrawingGuideType::grid;
    const PerspectiveDrawingGuideMode mode =
        state ? state->getSelectedGuideSettings().perspectiveMode : PerspectiveDrawingGuideMode::onePoint;
    // The smaller canvas side bounds the guide size: a canvas of 1920 by 1080 gives 1080. The 0
    // without an editor reaches no slider, as there is no state then either.
    const auto editor = guideEditor(host);
    // Fixed when the group is built; the size's change uses it again.
    const int64_t maxSize = editor ? std::min(editor->options().pixelLayerSize.x, editor->options().pixelLayerSize.y) : 0;

    return InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
        b.add(guideToggle(
            "drawing_guides_enabled", "guides.enabled",
            [host] {
                const std::optional<GuideState> s = guideState(host);
                return s && s->guidesEnabled;
            },
            [host](bool on) { storeGuides(host, [on](GuideState& s) { s.guidesEnabled = on; }); }));
        if (!enabled) return;
        b.add(guideDropdown<DrawingGuideType>(
            "drawing_guide_type", "guides.type", drawingGuideTypeOptions(),
            [host] {
                const std::optional<GuideState> s = guideState(host);
                return s ? description(s->guideType) : std::string();
            },
            [host](DrawingGuideType t) { storeGuides(host, [t](GuideState& s) { s.guideType = t; }); }));
        // The mode is kept in the perspective settings, and it also decides further down how many
        // colour controls are added.
        if (type == DrawingGuideType::perspective)
            b.add(guideDropdown<PerspectiveDrawingGuideMode>(
                "drawing_guide_perspective_type", "guides.perspective_mode", perspectiveModeOptions(),
                [host] {
                    const std::optional<GuideState> s = guideState(host);
                    return s ? description(s->getSelectedGuideSettings().perspectiveMode) : std::string();
                },
                [host](PerspectiveDrawingGuideMode m) {
                    storeSelectedGuide(host, [m](DrawingGuideSettings& g) { g.perspectiveMode = m; });
                }));
        // Only these two types get a size slider; the others skip it, though opacity and the first
        // colour below are added for all types.
        if (type == DrawingGuideType::grid || type == DrawingGuideType::isometric) {
            SliderControl size;
            size.id = guideControlId("drawing_guide_size");
            size.label = localized("guides.size");
            size.min = 1;
            size.max = float(maxSize);
            size.format = guideSizeFormat();
            size.current = [host] {
                const std::optional<GuideState> s = guideState(host);
                return s ? float(s->getSelectedGuideSettings().size) : 0.0f;
            };
            size.onChange = [host, maxSize](const ContinuousValue<float>& v) {
                // Within 1...the smaller canvas side, cut to a whole number (not a number gives 1).
                const float limited = v.currentValue > 1 ? std::min(v.currentValue, float(maxSize)) : 1.0f;
                // With a maximum of 1080, 37.8 is stored as 37, 5000 as 1080 and 0.4 as 1. The
                // outer max still matters when maxSize is 0: a value of 5 is first limited to 0
                // and then lifted back to 1, so a stored size is never below 1.
                const int64_t whole = std::max<int64_t>(1, int64_t(std::trunc(limited)));
                storeSelectedGuide(host, [whole](DrawingGuideSettings& g) { g.size = whole; });
            };
            size.disabledIf = [] { return false; };
            b.add(std::move(size));
        }
        // Both symmetry controls name the symmetry settings outright instead of going through the
        // selected guide, so reading and writing stay on those settings even if the guide type has
        // changed since the group was built.
        if (type == DrawingGuideType::symmetry) {
            b.add(guideDropdown<SymmetryDrawingGuideMode>(
                "drawing_guide_symmetry_mode", "guides.symmetry_mode", symmetryModeOptions(),
                [host] {
                    const std::optional<GuideState> s = guideState(host);
                    return s ? description(s->symmetryGuideSettings().symmetryMode) : std::string();
                },
                [host](SymmetryDrawingGuideMode m) {
                    storeGuides(host, [m](GuideState& s) { s.settingsOf(DrawingGuideType::symmetry).symmetryMode = m; });
                }));
            b.add(guideToggle(
                "guide_rotational_symmetry", "guides.rotational_symmetry",
                [host] {
                    const std::optional<GuideState> s = guideState(host);
                    return s && s->symmetryGuideSettings().rotationSymmetry;
                },
                [host](bool on) {
                    storeGuides(host, [on](GuideState& s) { s.settingsOf(DrawingGuideType::symmetry).rotationSymmetry = on; });
                }));
        }
        SliderControl opacity;
        opacity.id = guideControlId("drawing_guide_opacity");
        opacity.label = localized("property.opacity");
        opacity.min = 0;
        opacity.max = 1;
        opacity.format = std::make_shared<PercentageFloatFormat>(0);
        opacity.current = [host] {
            const std::optional<GuideState> s = guideState(host);
            return s ? s->getSelectedGuideSettings().opacity : 0.0f;
        };
        opacity.onChange = [host](const ContinuousValue<float>& v) {
            // Kept within 0 and 1: 1.3 becomes 1 and -0.2 becomes 0. The comparison is written so
            // that a value that is not a number fails it and gives 0, where std::min alone could
            // pass it on.
            const float o = v.currentValue > 0 ? std::min(v.currentValue, 1.0f) : 0.0f;
            storeSelectedGuide(host, [o](DrawingGuideSettings& g) { g.opacity = o; });
        };
        opacity.disabledIf = [] { return false; };
        b.add(std::move(opacity));
        b.add(guideColorControl(host, "drawing_guide_color", &DrawingGuideSettings::color));
        // One colour control for each vanishing point: onePoint has just the first, twoPoint adds
        // color2, and threePoint passes both tests and adds color2 and color3. Other guide types
        // have the first only.
        if (type == DrawingGuideType::perspective && mode != PerspectiveDrawingGuideMode::onePoint)
            b.add(guideColorControl(host, "drawing_guide_color_2", &DrawingGuideSettings::color2));
        if (type == DrawingGuideType::perspective && mode == PerspectiveDrawingGuideMode::threePoint)
            b.add(guideColorControl(host, "drawing_guide_color_3", &DrawingGuideSettings::color3));
        // assistedDrawing belongs to the state as a whole, not to one guide type, so the switch
        // carries over between types. It is left out for symmetry, where the stored value stays
        // untouched.
        if (type != DrawingGuideType::symmetry)
            b.add(guideToggle(
                "guide_drawing_assist_enabled", "guides.drawing_assist",
                [host] {
                    const std::optional<GuideState> s = guideState(host);
                    return s && s->assistedDrawing;
                },
                [host](bool on) { storeGuides(host, [on](GuideState& s) { s.assistedDrawing = on; }); }));
    });
}

// Laid out like the guide's group: the switch comes first, and the type and colour only while the
// ruler was on at the time of building.
std::optional<InspectorControlGroup> rulerControlGroup(const WeakLayerPropertiesHost& host) {
    const std::optional<GuideState> state = guideState(host);
    const bool on = state && state->rulerEnabled;
    return InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
        b.add(guideToggle(
            "ruler_enabled", "guides.enabled",
            [host] {
                const std::optional<GuideState> s = guideState(host);
                return s && s->rulerEnabled;
            },
            [host](bool enabled) { storeGuides(host, [enabled](GuideState& s) { s.rulerEnabled = enabled; }); }));
        if (!on) return;
        b.add(guideDropdown<RulerType>(
            "ruler_type", "guides.type", rulerTypeOptions(),
            [host] {
                const std::optional<GuideState> s = guideState(host);
                return s ? description(s->rulerType) : std::string();
            },
            [host](RulerType t) {
                const auto editor = guideEditor(host);
                // The canvas size is needed for the new origin, so the editor is fetched here and
                // not only inside storeGuides; without it none of the three stores runs.
                if (!editor) return;
                const Int2 canvas = editor->options().pixelLayerSize;
                // Three stores, each refreshed: the type, then the ruler recentred and straightened.
                storeGuides(host, [t](GuideState& s) { s.rulerType = t; });
                // A canvas of 1000 by 600 puts the origin at (500, 300). Each store reads the
                // state anew, so this one builds on the type stored just before.
                storeGuides(host, [canvas](GuideState& s) { s.rulerOrigin = {0.5f * float(canvas.x), 0.5f * float(canvas.y)}; });
                storeGuides(host, [](GuideState& s) { s.rulerRotation = 0; });
            }));
        ColorControl color;
        color.id = guideControlId("ruler_color");
        color.label = localized("property.color");
        // Unlike the guide colours, the ruler's colour is stored as RGBA, so the chosen alpha is
        // kept.
        color.canSelectAlpha = true;
        color.canSelectGradient = false;
        color.current = [host] {
            const std::optional<GuideState> s = guideState(host);
            return Fill::color(s ? s->rulerColor : RGBAColor::black);
        };
        color.onChange = [host](const ContinuousValue<Fill>& v) {
            const RGBAColor* chosen = v.currentValue.asColor();
            if (!chosen) return;
            storeGuides(host, [c = *chosen](GuideState& s) { s.rulerColor = c; });
        };
        b.add(std::move(color));
    });
}

// Snapping is read and set through its own editor functions and not through storeGuides, so this
// switch works without a drawing-guides state. It is the one group that always has the same two
// controls.
std::optional<InspectorControlGroup> snappingControlGroup(const WeakLayerPropertiesHost& host) {
    return InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
        b.add(guideToggle(
            "editor_snapping_enabled", "editor.handle_snapping_enabled",
            [host] {
                const auto editor = guideEditor(host);
                return editor && snappingEnabled(*editor);
            },
            [host](bool on) {
                if (const auto editor = guideEditor(host)) setSnappingEnabled(*editor, on);
            }));
        ButtonControl reset;
        reset.id = guideControlId("reset_editing_drawing_guide_settings");
        reset.label = localized("editor.reset");
        reset.backgroundColor = theme::colors().foreground_20;
        reset.tintColor = theme::colors().foreground_90;
        reset.onPress = [host] {
            const auto editor = guideEditor(host);
            // Checked before either step, so that without a state the ruler is not reset on its
            // own.
            if (!editor || !drawingGuidesState(*editor)) return;
            const Int2 canvas = editor->options().pixelLayerSize;
            storeGuides(host, [canvas](GuideState& s) {
                // Only the current type's entry is replaced, with defaults worked out for the
                // canvas size. The settings of the other types, the chosen type and the switches
                // keep their values here.
                s.settingsOf(s.guideType) = getDefaultSettings(s.guideType, Float2{float(canvas.x), float(canvas.y)});
            });
            resetRuler(*editor);
        };
        b.add(std::move(reset));
    });
}

std::vector<InspectorControlGroup> showDrawingGuideSettings(const WeakLayerPropertiesHost& host) {
    // The group functions return untitled groups, and the title is added here; an absent group
    // passes through unchanged. The buttons and the snapping group are added without one.
    const auto titled = [](std::optional<InspectorControlGroup> group, const char* key) {
        if (group) group->title = localized(key);
        return group;
    };
    return InspectorControlGroup::nonEmptyGroups([&](NonEmptyInspectorControlGroupsBuilder& b) {
        b.add(guideDoneOrCancelGroup(host));
        b.add(titled(drawingGuideControlGroup(host), "guides.drawing_guides"));
        b.add(titled(rulerControlGroup(host), "guides.ruler"));
        b.add(snappingControlGroup(host));
    });
}

}  // namespace pemlark
