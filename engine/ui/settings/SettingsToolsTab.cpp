// The tools tab: the tool groups in their order and the selection, path and bone options.
#include "engine/ui/settings/SettingsTabs.hpp"

#include "engine/editor/toolhost/Editor.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/settings/BrushPressureCurveSubInspector.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <utility>

namespace pemlark::settings {
namespace {

// Where a toggle of the editor state reads and writes: the live tools of the open editor only
// (off, or on, without one; a change then does nothing), or the stored state as well.
enum class EditorStateReach : uint8_t { liveToolOnly, storedToo };

// The live editor's state comes first because it can hold tool options newer than the stored copy.
// With storedToo the copy in the preferences stands in when no editor is open; with liveToolOnly
// the result is then empty and the caller shows its fallback. The result is a copy, so writing to
// it changes neither source.
std::optional<EditorState> readableState(const SettingsViewController& screen, EditorStateReach reach) {
    // getEditor is not const, hence the cast; it locks the weak animation editor and leaves the
    // sheet unchanged.
    if (const std::shared_ptr<Editor> editor = const_cast<SettingsViewController&>(screen).getEditor())
        return editor->getState();
    if (reach == EditorStateReach::storedToo)
        if (const auto preferences = screen.preferences()) return preferences->editorState();
    return std::nullopt;
}

// A toggle of one tool option of the editor state; a change goes through setEditorState.
ToggleControl editorStateToggle(const Screen& screen, std::optional<std::string> id, std::string_view labelKey,
                                EditorStateReach reach, bool fallback, std::function<bool&(EditorState&)> field) {
    ToggleControl toggle;
    if (id) toggle.id = GUID(std::move(*id));
    toggle.label = localized(labelKey);
    // The closures capture the weak screen and lock it on each call, so a control that outlives
    // the sheet shows its fallback and does not keep the sheet alive.
    toggle.current = [screen, reach, fallback, field] {
        const auto s = screen.lock();
        std::optional<EditorState> state = s ? readableState(*s, reach) : std::nullopt;
        // One accessor serves both directions: here it reads from the local copy, in onChange it
        // assigns through the reference it returns. It must therefore return a reference into the
        // state it is given and never into something else.
        return state ? field(*state) : fallback;
    };
    toggle.onChange = [screen, reach, field](bool value) {
        const auto s = screen.lock();
        // Without this test a live-only toggle would still write when no editor is open, because
        // setEditorState falls back to the state stored in the preferences.
        if (!s || (reach == EditorStateReach::liveToolOnly && !s->getEditor())) return;
        s->setEditorState([&](EditorState& state) { field(state) = value; });
    };
    // The toggle stays enabled without an editor; a live-only one then ignores the tap in
    // onChange.
    toggle.disabledIf = [] { return false; };
    return toggle;
}

// The fallback is what the row shows while no editor is open: off unless given. The three
// transform options pass true and so appear on, the selection, path, bone and fill toggles appear
// off.
AnyInspectorControl toolStateToggle(const Screen& screen, std::string id, std::string_view labelKey,
                                    std::function<bool&(EditorState&)> field, bool fallback = false) {
    return editorStateToggle(screen, std::move(id), labelKey, EditorStateReach::liveToolOnly, fallback, std::move(field));
}

// The fill tool's state, read live (none without an editor) and changed through setEditorState.
std::optional<FillToolState> fillState(const Screen& screen) {
    const auto s = screen.lock();
    const auto editor = s ? s->getEditor() : nullptr;
    if (!editor) return std::nullopt;
    // Hands out a copy, so a caller that wants to change the tool goes through changeFillState
    // instead of writing to this value.
    return editor->getState().fillToolState;
}

// Needs an open editor, as fillState does, so a row never reads one state and writes another. The
// change runs before this function returns, which is why callers may capture their locals by
// reference. setEditorState takes the whole editor state, and only its fill part is handed on.
void changeFillState(const Screen& screen, const std::function<void(FillToolState&)>& change) {
    const auto s = screen.lock();
    if (!s || !s->getEditor()) return;
    s->setEditorState([&](EditorState& state) { change(state.fillToolState); });
}

AnyInspectorControl fillToggle(const Screen& screen, std::string id, std::string_view labelKey,
                               bool FillToolState::*field) {
    // The explicit bool& return type matters: without it the lambda would return a plain bool,
    // which cannot serve as the reference that editorStateToggle assigns through.
    return toolStateToggle(screen, std::move(id), labelKey,
                           [field](EditorState& state) -> bool& { return state.fillToolState.*field; });
}

const std::shared_ptr<const ValueFormat<float>>& pixelFormat() {
    // Built once at the first call and shared by all pixel sliders, however often the groups are
    // rebuilt.
    static const std::shared_ptr<const ValueFormat<float>> format =
        std::make_shared<AbsoluteFloatFormat>(AbsoluteFloatFormatOptions{0, 0, false, "px", true});
    return format;
}

// A slider over a whole-number field: the slider works in floats from 0 to max, the field is an
// int64_t. Without an editor it shows 0 and a drag changes nothing.
AnyInspectorControl fillPixelSlider(const Screen& screen, std::string id, std::string_view labelKey, float max,
                                    int64_t FillToolState::*field) {
    return labelledSlider(
        GUID(std::move(id)), labelKey, 0, max, pixelFormat(),
        [screen, field] {
            const auto state = fillState(screen);
            return state ? float((*state).*field) : 0.0f;
        },
        [screen, field, max](const ContinuousValue<float>& value) {
            // The value is limited again before it is stored, so the field keeps to 0..max even if
            // the control reports more: with max 20, a reported 34 is stored as 20.
            const int64_t stored = clampedInteger(value.currentValue, 0, int64_t(max));
            changeFillState(screen, [&](FillToolState& state) { state.*field = stored; });
        });
}

// A dropdown over all cases of an enum field of the fill state, in the order allCases gives them.
// The row shows the description of the current case, but a choice is carried by the typed value in
// the item's data, so two cases with the same description would still be stored correctly.
template <SettingsEnum E>
AnyInspectorControl fillDropdown(const Screen& screen, std::string id, std::string_view labelKey, E FillToolState::*field) {
    DropdownControl dropdown;
    dropdown.id = GUID(std::move(id));
    dropdown.label = localized(labelKey);
    dropdown.current = [screen, field] {
        const auto state = fillState(screen);
        // Without an editor the first case is shown, so allCases must not be empty.
        return description(state ? (*state).*field : allCases<E>().front());
    };
    DropdownControl::Group options;
    for (const E value : allCases<E>()) options.items.push_back({description(value), nullptr, nullptr, value});
    dropdown.options = std::vector<DropdownControl::Group>{std::move(options)};
    dropdown.onChange = [screen, field](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
        // The pointer form of any_cast gives null instead of throwing when the item holds another
        // type, and such an item is then ignored. The data must be stored as exactly E for a
        // choice to count.
        const E* value = std::any_cast<E>(&item.data);
        if (!value) return;
        changeFillState(screen, [&](FillToolState& state) { state.*field = *value; });
        // The groups stay as they are, since no row depends on the chosen case; refresh(false) is
        // enough for the row to read its current description again.
        if (const auto s = screen.lock()) s->refresh(false);
    };
    return dropdown;
}

// Divides the rows of a single group under a heading, as the fill group does for its pixel and
// vector options, without starting a group of its own.
AnyInspectorControl separator(std::string id, std::string_view titleKey) {
    return SectionSeparatorControl{GUID(std::move(id)), localized(titleKey), true};
}

// The transform, brush and fill groups are built without a title and get it here just before they
// are added. An empty optional passes through unchanged.
std::optional<InspectorControlGroup> retitled(std::optional<InspectorControlGroup> group, std::string title) {
    if (group) group->title = std::move(title);
    return group;
}

InspectorControlGroup transformToolGroup(const Screen& screen) {
    using P = Preferences;
    // Two kinds of rows share this group. The pivot rows use getters and setters of the
    // preferences, while the other three belong to the transform tool's live state and show as on
    // when no editor is open.
    return InspectorControlGroup(
        {preferenceToggle(screen, "settings.pivot_editing_enabled", &P::pivotEditingEnabled, &P::setPivotEditingEnabled),
         preferenceToggle(screen, "settings.temporary_pivot_enabled", &P::showTemporaryPivotsInTransformTool,
                          &P::setShowTemporaryPivotsInTransformTool),
         toolStateToggle(
             screen, "transform_tool_show_motion_path", "settings.transform.show_motion_path",
             [](EditorState& s) -> bool& { return s.transformToolState.showMotionPath; }, true),
         toolStateToggle(
             screen, "transform_tool_create_selection_with_second_tap", "settings.transform.create_selection_with_second_tap",
             [](EditorState& s) -> bool& { return s.transformToolState.createSelectionWithSecondToolTap; }, true),
         toolStateToggle(
             screen, "transform_tool_smart_pixel_edit_mode_switching", "settings.transform.smart_pixel_edit_mode_switching",
             [](EditorState& s) -> bool& { return s.transformToolState.smartPixelEditModeSwitching; }, true)});
}

// The smoothing override flags: false without overrides; a change without them does nothing.
AnyInspectorControl smoothingFlagToggle(const Screen& screen, std::string_view labelKey,
                                        bool BrushSmoothingSettings::*field) {
    return preferenceToggle(
        screen, labelKey,
        [field](const Preferences& p) {
            const auto overrides = p.brushSmoothingOverrides();
            return overrides ? (*overrides).*field : false;
        },
        [field](Preferences& p, bool value) {
            // The overrides are stored as one value, so the flag is changed in a copy and the
            // whole copy written back; the other flags keep their values.
            std::optional<BrushSmoothingSettings> overrides = p.brushSmoothingOverrides();
            // Writing here without overrides would create them, and so switch on the override that
            // the toggle above these rows controls.
            if (!overrides) return;
            (*overrides).*field = value;
            p.setBrushSmoothingOverrides(overrides);
        });
}

// The row that pushes the pressure-curve page over the stored curve: the identity curve when none
// is stored; storing the identity removes the custom curve.
AnyInspectorControl pressureCurveRow(const Screen& screen) {
    SubInspectorControl row;
    row.id = GUID(std::string("brush_tool_pressure_curve_subinspector"));
    row.label = localized("settings.brush.pressure_curve");
    // Runs each time the page is opened and makes a new one. The page and its two callbacks hold
    // the weak screen, so an open page does not keep the sheet alive.
    row.createSubInspector = [screen]() -> std::shared_ptr<ui::ViewController> {
        auto page = std::make_shared<BrushPressureCurveSubInspector>();
        page->settings = screen;
        page->getCurve = [screen]() -> std::optional<BrushPressureCurveSubInspector::CurveAndData> {
            const auto s = screen.lock();
            const auto preferences = s ? s->preferences() : nullptr;
            // No curve at all, as opposed to the identity curve, tells the page that the
            // preferences are gone.
            if (!preferences) return std::nullopt;
            CubicSplineControlCurve curve = preferences->customBrushPressureCurve().value_or(CubicSplineControlCurve{});
            std::optional<CubicSplitControlCurveEvaluationData> data = preferences->customBrushPressureCurveEvaluationData();
            // Evaluation data is computed from the curve when the preferences hold none, as the
            // page expects both together. The buffer is sized before makeEvaluationData fills it,
            // with two floats more than there are control points: a curve of 3 points gets 5.
            if (!data) {
                data = CubicSplitControlCurveEvaluationData{std::vector<float>(curve.controlPoints.size() + 2, 0.0f)};
                curve.makeEvaluationData(*data);
            }
            // The curve is moved out last, because the evaluation data above is still computed
            // from it.
            return std::pair{std::move(curve), std::move(*data)};
        };
        page->setCurve = [screen](const CubicSplineControlCurve& curve, ContinuousInputState state) {
            const auto s = screen.lock();
            const auto preferences = s ? s->preferences() : nullptr;
            if (!preferences) return;
            // A default-constructed curve is the identity, and it is stored as no curve, so
            // getCurve gives the same identity back through value_or.
            const bool identity = curve == CubicSplineControlCurve{};
            // Goes straight to the preferences and not through setPreference, which would mark the
            // editor and its canvas for redrawing at every step of a drag. Each step is stored,
            // and the editor is refreshed once, when the input has ended.
            preferences->setCustomBrushPressureCurve(identity ? std::nullopt : std::optional(curve));
            if (state.isEnded())
                if (const auto editor = s->getEditor()) editor->setNeedsRefresh(RefreshFlags::all);
        };
        return page;
    };
    return row;
}

// Joins rows from three sources: tool options of the editor state, plain preferences and the
// smoothing overrides. The number of rows depends on the preferences at the time of the call, so a
// change of the override needs the groups rebuilt.
InspectorControlGroup brushToolGroup(const Screen& screen) {
    using P = Preferences;
    // These toggles reach the stored state too, so they can be read and changed with no editor
    // open, unlike the other tool options of this tab. They have no id of their own. The lambda
    // borrows the screen by reference and is used within this call only; the toggles keep their
    // own copies.
    const auto stored = [&](std::string_view labelKey, std::function<bool&(EditorState&)> field) {
        return editorStateToggle(screen, std::nullopt, labelKey, EditorStateReach::storedToo, false, std::move(field));
    };
    std::vector<AnyInspectorControl> controls{
        stored("settings.brush.cursor_enabled_brush", [](EditorState& s) -> bool& { return s.brushToolState.showCursor; }),
        stored("settings.brush.cursor_enabled_eraser", [](EditorState& s) -> bool& { return s.eraserToolState.showCursor; }),
        stored("settings.brush.cursor_enabled_smudge", [](EditorState& s) -> bool& { return s.smudgeToolState.showCursor; }),
        preferenceToggle(screen, "settings.brush.show_hover_preview", &P::showBrushHoverPreview, &P::setShowBrushHoverPreview),
        stored("settings.brush.only_erase_selected_path_layers",
               [](EditorState& s) -> bool& { return s.eraserToolState.eraseOnlySelectedPathLayers; }),
        stored("settings.brush.only_smudge_selected_path_layers",
               [](EditorState& s) -> bool& { return s.smudgeToolState.smudgeOnlySelectedPathLayers; }),
        preferenceToggle(screen, "settings.brush.merge_vector_brush_strokes", &P::mergeVectorBrushStrokes,
                         &P::setMergeVectorBrushStrokes),
        pressureCurveRow(screen),
    };
    static const std::shared_ptr<const ValueFormat<float>> PERCENT = std::make_shared<PercentageFloatFormat>(0);
    controls.push_back(labelledSlider(
        GUID(std::string("brush_min_smoothing")), "settings.brush.min_smoothing", 0, 1, PERCENT,
        [screen] {
            const auto s = screen.lock();
            const auto preferences = s ? s->preferences() : nullptr;
            return preferences ? preferences->minimumBrushSmoothing() : 0.0f;
        },
        [screen](const ContinuousValue<float>& value) {
            // NaN is tested first because std::clamp would pass it through: its comparisons with
            // NaN are false. So 1.3 is stored as 1, -0.2 as 0 and NaN as 0.
            const float v = std::isnan(value.currentValue) ? 0.0f : std::clamp(value.currentValue, 0.0f, 1.0f);
            if (const auto s = screen.lock()) s->setPreference([v](Preferences& p) { p.setMinimumBrushSmoothing(v); });
        }));
    // The setter does nothing because onChange is replaced below. Switching the override also has
    // to add or remove rows, which a plain preference write would not do.
    ToggleControl override = preferenceToggle(
        screen, "settings.brush.override_smoothing_settings",
        [](const Preferences& p) { return p.brushSmoothingOverrides().has_value(); }, [](Preferences&, bool) {});
    override.id = GUID(std::string("brush_override_smoothing_settings"));
    override.onChange = [screen](bool on) {
        const auto s = screen.lock();
        const auto preferences = s ? s->preferences() : nullptr;
        // Stops when the stored value already matches the toggle. Otherwise a repeated "on" would
        // replace the flags the user has set with the starting values below.
        if (!preferences || preferences->brushSmoothingOverrides().has_value() == on) return;
        s->setPreference([on](Preferences& p) {
            // Switching on starts from fixed flags; switching off drops the overrides as a whole,
            // so flags set earlier do not come back when it is switched on again.
            p.setBrushSmoothingOverrides(on ? std::optional(BrushSmoothingSettings{false, true, true}) : std::nullopt);
        });
        // Rebuilds the groups, so that the rows added further down appear or vanish with the
        // override. A refresh without rebuilding would keep the old list of rows.
        s->refresh(true);
    };
    controls.push_back(override);
    // Decided while the group is built, not while it is shown. The flag rows exist only together
    // with overrides they can write to.
    if (const auto s = screen.lock(); s && s->preferences() && s->preferences()->brushSmoothingOverrides()) {
        controls.push_back(smoothingFlagToggle(screen, "settings.brush.smoothing_show_gap", &BrushSmoothingSettings::showGap));
        controls.push_back(smoothingFlagToggle(screen, "brush.smoothing.catch_up_when_stroke_ends",
                                               &BrushSmoothingSettings::catchUpWhenStrokeEnds));
        controls.push_back(
            smoothingFlagToggle(screen, "brush.smoothing.adjust_with_speed", &BrushSmoothingSettings::adjustWithSpeed));
    }
    return InspectorControlGroup(std::move(controls));
}

InspectorControlGroup fillToolGroup(const Screen& screen) {
    using F = FillToolState;
    return InspectorControlGroup(
        {makeEnumSegmentControl<F::SamplingMode>(
             localized("settings.fill.source"),
             [screen]() -> std::optional<F::SamplingMode> {
                 // Without an editor the selected layer is shown as the source, since the segments
                 // need a value to mark.
                 const auto state = fillState(screen);
                 return state ? state->samplingMode : F::SamplingMode::selectedLayer;
             },
             [screen](F::SamplingMode mode) { changeFillState(screen, [&](F& state) { state.samplingMode = mode; }); }),
         separator("fill_tool_pixel_fill_separator", "settings.fill.pixel_fill"),
         fillPixelSlider(screen, "fill_tool_expand_fill", "settings.fill.expand", 20, &F::expandRadius),
         fillDropdown<F::BlendMode>(screen, "fill_tool_blend_mode", "settings.fill.blend_mode", &F::blendMode),
         fillToggle(screen, "fill_tool_antialias", "settings.fill.anti_aliasing", &F::antialias),
         fillPixelSlider(screen, "fill_tool_blur_radius", "settings.fill.blur", 20, &F::blurRadius),
         fillToggle(screen, "fill_tool_smooth_edges", "settings.fill.smart_recolor", &F::smartRecolor),
         fillToggle(screen, "fill_tool_gap_closing", "settings.fill.gap_closing", &F::closeGaps),
         fillPixelSlider(screen, "fill_tool_gap_size", "settings.fill.gap_size", 50, &F::maxGapSize),
         separator("fill_tool_vector_fill_separator", "settings.fill.vector_fill"),
         fillDropdown<VectorFillMode>(screen, "fill_tool_vector_fill_mode", "settings.fill.vector_fill_mode",
                                      &F::vectorFillMode),
         fillToggle(screen, "fill_tool_merge_vector_fill_shapes", "settings.fill.merge_vector_fill_shapes",
                    &F::mergeVectorFillShapes)});
}

}  // namespace

std::vector<InspectorControlGroup> toolsTabGroups(const Screen& screen) {
    // Held as optionals because retitled takes and returns one. The other three groups get their
    // titles directly.
    std::optional<InspectorControlGroup> transform = transformToolGroup(screen), brush = brushToolGroup(screen),
                                         fill = fillToolGroup(screen);

    // Manual closing is the only option here, read from the live selection tool and shown as off
    // without an editor.
    InspectorControlGroup selection({toolStateToggle(screen, "settings.group.selection.manual_close",
                                                     "settings.group.selection.manual_close",
                                                     [](EditorState& s) -> bool& {
                                                         return s.selectionToolState.manuallyCloseSelection;
                                                     })});
    selection.title = localized("settings.group.selection");
    InspectorControlGroup path(
        {toolStateToggle(screen, "settings.path.freehand_add_subpaths", "settings.path.freehand_add_subpaths",
                         [](EditorState& s) -> bool& { return s.pathToolState.addSubpathsInFreehandMode; }),
         toolStateToggle(screen, "settings.path.create_vector_groups", "settings.path.create_vector_groups",
                         [](EditorState& s) -> bool& { return s.pathToolState.createVectorGroups; })});
    path.title = localized("settings.group.path");
    // The last two rows are the same control in two roles: false edits the bone colour of the
    // appearance, true that of the selected bone.
    InspectorControlGroup bones(
        {toolStateToggle(screen, "bone_tool_select_closest_bone_when_dragging",
                         "settings.bones.select_closest_bone_when_dragging",
                         [](EditorState& s) -> bool& { return s.boneToolState.selectClosestBoneWhenDragging; }),
         boneColorControl(screen, false),
         boneColorControl(screen, true)});
    bones.title = localized("settings.group.bones");

    // The order of the calls is the order of the sections. The groups are moved into the builder,
    // so none of them may be used after this.
    return InspectorControlGroup::nonEmptyGroups([&](NonEmptyInspectorControlGroupsBuilder& b) {
        b.add(retitled(std::move(transform), localized("settings.group.transform")));
        b.add(std::move(selection));
        b.add(retitled(std::move(brush), localized("settings.group.brush")));
        // The title comes from the shared function so that it equals the one used to focus on this
        // section: rebuildTabs compares titles as text, and any difference would leave the whole
        // tab in place.
        b.add(retitled(std::move(fill), SettingsViewController::fillToolSectionTitle()));
        b.add(std::move(path));
        b.add(std::move(bones));
    });
}

}  // namespace pemlark::settings
