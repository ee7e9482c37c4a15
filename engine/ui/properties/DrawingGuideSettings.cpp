/*
 * Builds the inspector groups for the drawing guides, the ruler and snapping, and carries out
 * their buttons. Which rows exist is decided from the state at build time, while the callbacks
 * read the state again whenever they run, so the groups have to be built anew after a change of
 * type or mode for the right rows to appear. Guide and ruler changes go through store, which reads
 * the whole state from the editor, alters it and sets it again. Changes therefore take effect at
 * once: done merely leaves editing, and cancel puts an earlier copy back.
 */
#include "engine/ui/properties/DrawingGuideSettings.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/project/GuidesAndRulerState.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"

#include <algorithm>
#include <any>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace pemlark {
namespace {

// Makes one titled group whose items keep the order of the array. The value is stored as type E,
// and the dropdown made for these options must use the same E, or its cast will not recognise the
// items.
template <class E, size_t N>
std::vector<DropdownControl::Group> optionsOf(const char* titleKey, const std::array<E, N>& cases) {
    DropdownControl::Group group{localized(titleKey), {}};
    for (const E value : cases) {
        DropdownControl::Item item;
        item.title = description(value);
        item.data = value;
        group.items.push_back(std::move(item));
    }
    return {std::move(group)};
}

// Null when the host is gone or has no editor. The callbacks hold the host weakly, so they do not
// keep the panel alive.
std::shared_ptr<Editor> editorOf(const WeakLayerPropertiesHost& host) {
    const auto h = host.lock();
    return h ? h->getEditor() : nullptr;
}

// Returns a snapshot by value; altering it does not reach the editor, which is what store is for.
std::optional<GuidesAndRulerState> stateOf(const WeakLayerPropertiesHost& host) {
    const auto editor = editorOf(host);
    return editor ? editor->drawingGuidesState() : std::nullopt;
}

// Reads the state, changes it when there is one, and stores it back (an absent state too).
void store(const WeakLayerPropertiesHost& host, const std::function<void(GuidesAndRulerState&)>& change) {
    const auto editor = editorOf(host);
    if (!editor) return;
    // The state is read at the time of the change and not captured when the control was built, so
    // two controls used in turn do not overwrite each other's fields.
    std::optional<GuidesAndRulerState> state = editor->drawingGuidesState();
    if (state) change(*state);
    editor->setDrawingGuidesState(std::move(state));
}

// Capturing by reference is fine here because store calls the function before it returns and does
// not keep it.
void storeSelected(const WeakLayerPropertiesHost& host, const std::function<void(DrawingGuideSettings&)>& change) {
    store(host, [&](GuidesAndRulerState& s) { s.updateSelectedGuideSettings(change); });
}

// Converted to float so that half of an odd size keeps its fraction: a width of 1081 has its
// centre at 540.5.
Float2 canvasSize(const Editor& editor) {
    const Int2 size = editor.options().pixelLayerSize;
    return {float(size.x), float(size.y)};
}

// E has to be named by the caller, since it cannot be deduced from a lambda passed as
// std::function.
template <class E>
DropdownControl dropdown(const char* id, const char* labelKey, const std::vector<DropdownControl::Group>& options,
                         std::function<std::string()> current, std::function<void(E)> choose) {
    return DropdownControl{.id = GUID(id), .label = localized(labelKey), .current = std::move(current),
                           .onChange = [choose = std::move(choose)](const DropdownControl::Item& item,
                                                                    const DropdownControl::DropdownContext&) {
                               // An item that carries another type is ignored, and choose is not
                               // called.
                               if (const E* value = std::any_cast<E>(&item.data)) choose(*value);
                           },
                           .options = options};
}

// The pointer to member lets one function serve color, color2 and color3; it is applied to
// whichever guide is selected when the callback runs. Guide colours have no alpha of their own, so
// the swatch is shown with alpha 1 and the alpha choice is turned off; transparency comes from the
// opacity slider.
ColorControl guideColor(const WeakLayerPropertiesHost& host, const char* id, RGBColor DrawingGuideSettings::*member) {
    return ColorControl{
        .id = GUID(id), .label = localized("property.color"),
        .current = [host, member] {
            const auto s = stateOf(host);
            // Black stands in when there is no state to read.
            return Fill::color(RGBAColor(s ? s->getSelectedGuideSettings().*member : RGBColor::black, 1));
        },
        .onChange = [host, member](const ContinuousValue<Fill>& v) {
            const RGBAColor* c = v.currentValue.asColor();
            // A fill that is not a plain colour has no RGB value to store, so the change is
            // dropped.
            if (!c) return;
            const RGBColor rgb = c->rgb;
            storeSelected(host, [&](DrawingGuideSettings& g) { g.*member = rgb; });
        },
        .canSelectAlpha = false, .canSelectGradient = false, .presentAsNativePopover = false};
}

// The enable switch is added in every case, so the guides can be turned on again; the other rows
// follow only while they are on.
std::optional<InspectorControlGroup> drawingGuideControlGroup(const WeakLayerPropertiesHost& host) {
    const std::optional<GuidesAndRulerState> state = stateOf(host);
    const auto editor = editorOf(host);
    InspectorControlGroupBuilder b;
    b.add(ToggleControl{.id = GUID("drawing_guides_enabled"), .label = localized("guides.enabled"),
                        .current = [host] { const auto s = stateOf(host); return s && s->guidesEnabled; },
                        .onChange = [host](bool on) { store(host, [on](GuidesAndRulerState& s) { s.guidesEnabled = on; }); }});
    if (state && state->guidesEnabled) {
        const DrawingGuideType type = state->guideType;
        // Used only to decide how many colour rows to add. The controls themselves read the
        // settings again, so they never show this copy.
        const DrawingGuideSettings selected = state->getSelectedGuideSettings();
        b.add(dropdown<DrawingGuideType>(
            "drawing_guide_type", "guides.type", drawingGuideTypeOptions(),
            [host] { const auto s = stateOf(host); return s ? description(s->guideType) : std::string(); },
            [host](DrawingGuideType t) { store(host, [t](GuidesAndRulerState& s) { s.guideType = t; }); }));
        if (type == DrawingGuideType::perspective)
            b.add(dropdown<PerspectiveDrawingGuideMode>(
                "drawing_guide_perspective_type", "guides.perspective_mode", perspectiveModeOptions(),
                [host] {
                    const auto s = stateOf(host);
                    return s ? description(s->getSelectedGuideSettings().perspectiveMode) : std::string();
                },
                [host](PerspectiveDrawingGuideMode m) {
                    storeSelected(host, [m](DrawingGuideSettings& g) { g.perspectiveMode = m; });
                }));
        // The size row is offered for the grid and isometric guides alone.
        if (type == DrawingGuideType::grid || type == DrawingGuideType::isometric) {
            const Int2 size = editor ? editor->options().pixelLayerSize : Int2{0, 0};
            // The shorter side of the canvas is the limit: 1920 by 1080 allows up to 1080. The
            // change callback captures this number, so it keeps the limit of the canvas as it was
            // when the row was built.
            const float maximum = float(std::min(size.x, size.y));
            b.add(SliderControl{
                .id = GUID("drawing_guide_size"), .label = localized("guides.size"),
                .current = [host] { const auto s = stateOf(host); return s ? float(s->getSelectedGuideSettings().size) : 0.0f; },
                .onChange = [host, maximum](const ContinuousValue<float>& v) {
                    // The slider moves in fractions but the stored size is a whole number, so 12.7
                    // is stored as 12 and the slider then reads 12.
                    const int64_t stored = drawingGuideSizeOf(v.currentValue, maximum);
                    storeSelected(host, [stored](DrawingGuideSettings& g) { g.size = stored; });
                },
                .format = std::make_shared<AbsoluteFloatFormat>(AbsoluteFloatFormatOptions{.decimals = 1, .suffix = "px"}),
                .min = 1, .max = maximum});
        }
        // These two rows address the symmetry settings by type, both when reading and when
        // writing, instead of going through the selected guide as the size, opacity and colour
        // rows do.
        if (type == DrawingGuideType::symmetry) {
            b.add(dropdown<SymmetryDrawingGuideMode>(
                "drawing_guide_symmetry_mode", "guides.symmetry_mode", symmetryModeOptions(),
                [host] { const auto s = stateOf(host); return s ? description(s->symmetryGuideSettings().symmetryMode) : std::string(); },
                [host](SymmetryDrawingGuideMode m) {
                    store(host, [m](GuidesAndRulerState& s) { s.settingsOf(DrawingGuideType::symmetry).symmetryMode = m; });
                }));
            b.add(ToggleControl{
                .id = GUID("guide_rotational_symmetry"), .label = localized("guides.rotational_symmetry"),
                .current = [host] { const auto s = stateOf(host); return s && s->symmetryGuideSettings().rotationSymmetry; },
                .onChange = [host](bool on) {
                    store(host, [on](GuidesAndRulerState& s) { s.settingsOf(DrawingGuideType::symmetry).rotationSymmetry = on; });
                }});
        }
        b.add(SliderControl{
            .id = GUID("drawing_guide_opacity"), .label = localized("property.opacity"),
            .current = [host] { const auto s = stateOf(host); return s ? s->getSelectedGuideSettings().opacity : 0.0f; },
            .onChange = [host](const ContinuousValue<float>& v) {
                // The comparison is written so that a value that is not a number fails it and
                // gives 0; std::min then caps the rest at 1.
                const float opacity = v.currentValue > 0 ? std::min(v.currentValue, 1.0f) : 0.0f;
                storeSelected(host, [opacity](DrawingGuideSettings& g) { g.opacity = opacity; });
            },
            .format = std::make_shared<PercentageFloatFormat>(0), .min = 0, .max = 1});
        b.add(guideColor(host, "drawing_guide_color", &DrawingGuideSettings::color));
        // The number of colours follows the perspective mode: onePoint shows only the first,
        // twoPoint passes this test but not the next and shows two, threePoint passes both and
        // shows three.
        if (type == DrawingGuideType::perspective && selected.perspectiveMode != PerspectiveDrawingGuideMode::onePoint)
            b.add(guideColor(host, "drawing_guide_color_2", &DrawingGuideSettings::color2));
        if (type == DrawingGuideType::perspective && selected.perspectiveMode == PerspectiveDrawingGuideMode::threePoint)
            b.add(guideColor(host, "drawing_guide_color_3", &DrawingGuideSettings::color3));
        // Assisted drawing is one flag for the whole state, not a setting of each guide, so it
        // keeps its value when the guide type changes. The symmetry guide does not offer it.
        if (type != DrawingGuideType::symmetry)
            b.add(ToggleControl{
                .id = GUID("guide_drawing_assist_enabled"), .label = localized("guides.drawing_assist"),
                .current = [host] { const auto s = stateOf(host); return s && s->assistedDrawing; },
                .onChange = [host](bool on) { store(host, [on](GuidesAndRulerState& s) { s.assistedDrawing = on; }); }});
    }
    return InspectorControlGroupBuilder::buildFinalResult(b.take());
}

// Built like the guide group: the switch is there in every case, and type and colour are added
// only while the ruler is on. All fields belong to the state itself, so store is used directly and
// no selected guide is involved.
std::optional<InspectorControlGroup> rulerControlGroup(const WeakLayerPropertiesHost& host) {
    const std::optional<GuidesAndRulerState> state = stateOf(host);
    InspectorControlGroupBuilder b;
    b.add(ToggleControl{.id = GUID("ruler_enabled"), .label = localized("guides.enabled"),
                        .current = [host] { const auto s = stateOf(host); return s && s->rulerEnabled; },
                        .onChange = [host](bool on) { store(host, [on](GuidesAndRulerState& s) { s.rulerEnabled = on; }); }});
    if (state && state->rulerEnabled) {
        b.add(dropdown<RulerType>(
            "ruler_type", "guides.type", rulerTypeOptions(),
            [host] { const auto s = stateOf(host); return s ? description(s->rulerType) : std::string(); },
            [host](RulerType t) {
                const auto editor = editorOf(host);
                if (!editor) return;
                // Computed before the stores from the canvas size at the time of the choice: 1920
                // by 1080 gives (960, 540). A new ruler type thus starts in the middle of the
                // canvas, wherever the old one lay.
                const Float2 centre = canvasSize(*editor) * 0.5f;
                // Three stores, each with its refresh: the type, then the ruler recentred, then straightened.
                store(host, [t](GuidesAndRulerState& s) { s.rulerType = t; });
                store(host, [centre](GuidesAndRulerState& s) { s.rulerOrigin = centre; });
                store(host, [](GuidesAndRulerState& s) { s.rulerRotation = 0; });
            }));
        // Unlike a guide colour, the ruler's colour keeps its alpha, so the whole RGBA value is
        // stored and the alpha choice is on.
        b.add(ColorControl{
            .id = GUID("ruler_color"), .label = localized("property.color"),
            .current = [host] {
                const auto s = stateOf(host);
                return Fill::color(s ? s->rulerColor : RGBAColor(RGBColor::black, 1));
            },
            .onChange = [host](const ContinuousValue<Fill>& v) {
                const RGBAColor* c = v.currentValue.asColor();
                if (!c) return;
                const RGBAColor color = *c;
                store(host, [color](GuidesAndRulerState& s) { s.rulerColor = color; });
            },
            .canSelectAlpha = true, .canSelectGradient = false, .presentAsNativePopover = false});
    }
    return InspectorControlGroupBuilder::buildFinalResult(b.take());
}

// Snapping is a field of the editor, not of the guide state, so it is read and written without
// store. The group does not depend on any state and has the same two controls each time.
std::optional<InspectorControlGroup> snappingControlGroup(const WeakLayerPropertiesHost& host) {
    const auto& c = theme::colors();
    InspectorControlGroupBuilder b;
    b.add(ToggleControl{.id = GUID("editor_snapping_enabled"), .label = localized("editor.handle_snapping_enabled"),
                        .current = [host] { const auto e = editorOf(host); return e && e->snappingEnabled; },
                        .onChange = [host](bool on) {
                            if (const auto e = editorOf(host)) e->snappingEnabled = on;
                        }});
    b.add(ButtonControl{.id = GUID("reset_editing_drawing_guide_settings"), .label = localized("editor.reset"),
                        .onPress = [host] { resetDrawingGuideSettings(host); },
                        .backgroundColor = c.foreground_20, .tintColor = c.foreground_90});
    return InspectorControlGroupBuilder::buildFinalResult(b.take());
}

}  // namespace

// The list is built on the first call and lives for the rest of the program, so the reference
// stays valid. The order of the array is the order in the dropdown. A new guide type has to be
// added here to be selectable.
const std::vector<DropdownControl::Group>& drawingGuideTypeOptions() {
    static const std::vector<DropdownControl::Group> options = optionsOf(
        "guides.type", std::array{DrawingGuideType::grid, DrawingGuideType::isometric, DrawingGuideType::perspective,
                                  DrawingGuideType::ellipse, DrawingGuideType::rectangle, DrawingGuideType::symmetry});
    return options;
}

// The modes run from one to three vanishing points, matching the one to three colour rows that
// drawingGuideControlGroup adds for them.
const std::vector<DropdownControl::Group>& perspectiveModeOptions() {
    static const std::vector<DropdownControl::Group> options =
        optionsOf("guides.perspective_mode", std::array{PerspectiveDrawingGuideMode::onePoint,
                                                        PerspectiveDrawingGuideMode::twoPoint,
                                                        PerspectiveDrawingGuideMode::threePoint});
    return options;
}

// Items carry SymmetryDrawingGuideMode, the type the symmetry dropdown casts back to.
const std::vector<DropdownControl::Group>& symmetryModeOptions() {
    static const std::vector<DropdownControl::Group> options = optionsOf(
        "guides.symmetry_mode", std::array{SymmetryDrawingGuideMode::mirror, SymmetryDrawingGuideMode::quadrant,
                                           SymmetryDrawingGuideMode::octagon});
    return options;
}

// Shares its title key with the guide types but holds RulerType values, so the two lists cannot be
// exchanged.
const std::vector<DropdownControl::Group>& rulerTypeOptions() {
    static const std::vector<DropdownControl::Group> options =
        optionsOf("guides.type", std::array{RulerType::line, RulerType::ellipse, RulerType::rectangle});
    return options;
}

// With a maximum of 1080, 37.9 gives 37, 0.4 gives 1 and 5000 gives 1080. A value that is not a
// number fails the comparison and gives 1.
int64_t drawingGuideSizeOf(float value, float maximum) {
    const float bounded = value > 1 ? std::min(value, maximum) : 1.0f;
    // The limits are applied before the conversion, because turning a float that is too large for
    // int64_t into one is undefined.
    return int64_t(std::trunc(bounded));
}

// Puts the groups in their display order: the cancel and done buttons, the guides, the ruler, then
// snapping and reset. The button callbacks capture the host weakly by copy, so they can be pressed
// after this call's arguments are gone and simply do nothing once the host has ended.
std::vector<InspectorControlGroup> showDrawingGuideSettings(const WeakLayerPropertiesHost& host) {
    const auto& c = theme::colors();
    const ButtonControl cancel{.id = GUID("done_editing_drawing_guide_settings"), .label = localized("alert.cancel"),
                               .onPress = [host] { cancelEditingDrawingGuideSettings(host); },
                               .backgroundColor = c.foreground_20, .tintColor = c.foreground_90};
    const ButtonControl done{.id = GUID("done_editing_drawing_guide_settings"), .label = localized("alert.done"),
                             .onPress = [host] { finishEditingDrawingGuideSettings(host); },
                             .backgroundColor = c.accent_2, .tintColor = c.foreground_90};
    InspectorControlGroup doneOrCancel(std::vector<AnyInspectorControl>{ButtonStackControl{
        .cellHeight = 34, .margin = 8, .id = GUID("done_or_cancel_editing_drawing_guide_settings"),
        .buttons = {cancel, done}}});
    // The buttons are to sit at the top without a panel behind them, so both the background and
    // the top padding are removed.
    doneOrCancel.visibleBackground = false;
    doneOrCancel.overrideInspectorTopPadding = 0;

    std::optional<InspectorControlGroup> guide = drawingGuideControlGroup(host);
    // The builder may return no group, so the title is set only when there is one.
    if (guide) guide->title = localized("guides.drawing_guides");
    std::optional<InspectorControlGroup> ruler = rulerControlGroup(host);
    if (ruler) ruler->title = localized("guides.ruler");

    NonEmptyInspectorControlGroupsBuilder groups;
    groups.add(std::move(doneOrCancel));
    groups.add(std::move(guide));
    groups.add(std::move(ruler));
    groups.add(snappingControlGroup(host));
    return NonEmptyInspectorControlGroupsBuilder::buildFinalResult(groups.take());
}

// Nothing has to be saved here, since each control stored its change as it was made; only the
// editing flag is cleared.
void finishEditingDrawingGuideSettings(const WeakLayerPropertiesHost& host) {
    if (const auto editor = editorOf(host)) editor->setEditingGuideAndRulerSettings(false);
}

void cancelEditingDrawingGuideSettings(const WeakLayerPropertiesHost& host) {
    const auto editor = editorOf(host);
    if (!editor) return;
    // Without a copy the present state is left as it is, but editing still ends. The copy is put
    // back first and the flag cleared afterwards.
    if (const std::optional<GuidesAndRulerState> copy = editor->drawingGuidesStateForCancel())
        editor->setDrawingGuidesState(copy);
    editor->setEditingGuideAndRulerSettings(false);
}

// Resets the guide type in use and the ruler; the settings of the other guide types are kept. With
// the grid selected, for example, changed perspective colours survive. Without a guide state
// nothing is reset, the ruler included.
void resetDrawingGuideSettings(const WeakLayerPropertiesHost& host) {
    const auto editor = editorOf(host);
    if (!editor || !editor->drawingGuidesState()) return;
    // The defaults depend on the canvas, so its current size is passed along.
    const Float2 size = canvasSize(*editor);
    // The type is taken from the state being changed, so the defaults and the entry they replace
    // belong to the same guide.
    store(host, [size](GuidesAndRulerState& s) { s.settingsOf(s.guideType) = getDefaultSettings(s.guideType, size); });
    editor->resetRuler();
}

}  // namespace pemlark
