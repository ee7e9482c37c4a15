// The scatter, size, opacity, rotation, wet-mix, dual-brush and general tabs, the dual-brush
// selection rows, and the tab builder.
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/inputs/LabelledInputStyle.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/brushes/BrushEditorRows.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/properties/PropertyOptions.hpp"
#include "platform/foundation/Date.hpp"

#include <any>
#include <numbers>
#include <string>

namespace pemlark {
namespace brusheditortabs {

// Picks which four settings dynamicsGroup edits: the size ones for the size tab, the flow ones for
// the opacity tab.
enum class DynamicsMember : uint8_t { size, flow };

// Pressure, tilt, speed and barrel roll of the stamp's size or flow.
std::optional<InspectorControlGroup> dynamicsGroup(const BrushRowHost& host, DynamicsMember member) {
    // Only the settings key depends on this choice. Labels and ranges are shared, so a range
    // changed below changes in both the size and the opacity tab.
    const bool size = member == DynamicsMember::size;
    return InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
        b.add(brushFloatSlider(host, "brush.pressure_control",
                               size ? PEMLARK_BRUSH_KEY(sizePressureControl) : PEMLARK_BRUSH_KEY(flowPressureControl), -1, 1));
        b.add(brushFloatSlider(host, "brush.tilt_control",
                               size ? PEMLARK_BRUSH_KEY(sizeTiltControl) : PEMLARK_BRUSH_KEY(flowTiltControl), 0, 1));
        b.add(brushFloatSlider(host, "brush.speed_control",
                               size ? PEMLARK_BRUSH_KEY(sizeSpeedControl) : PEMLARK_BRUSH_KEY(flowSpeedControl), -1, 1));
        b.add(brushFloatSlider(host, "brush.barrel_roll_control",
                               size ? PEMLARK_BRUSH_KEY(sizeRollControl) : PEMLARK_BRUSH_KEY(flowRollControl), -1, 1));
    });
}

// True only while the secondary brush is selected and really exists. The selection alone is not
// enough: switchDualBrush removes the dual settings without itself moving the selection back to
// primary. A host or brush that is gone counts as false.
bool dualSelected(const BrushRowHost& host) {
    const auto h = host.lock();
    const auto brush = h ? h->editedBrush() : nullptr;
    return brush && h->selectedDualBrush() == SelectedDualBrush::secondary && brush->hasDualBrushSettings();
}

// Unlike dualSelected, this ignores which of the two brushes is selected, so it also holds while
// the primary of a dual brush is being edited.
bool hasDual(const BrushRowHost& host) {
    const auto h = host.lock();
    const auto brush = h ? h->editedBrush() : nullptr;
    return brush && brush->hasDualBrushSettings();
}

// A read-only or editable text row in the plain single-line style.
InputControl<std::string> textRow(GUID id, std::string label, std::function<std::string()> value,
                                  std::function<void(const std::string&)> changed) {
    InputControl<std::string> row;
    row.id = std::move(id);
    row.label = std::move(label);
    row.value = std::move(value);
    // May be an empty function: the wet-mix notice passes one, because its row has nothing to
    // write back.
    row.onValueChange = std::move(changed);
    row.style = LabelledInputStyle::singleLinePlain();
    row.valueFormat = nullptr;
    return row;
}

ButtonControl actionButton(std::string_view key, std::function<void()> pressed) {
    ButtonControl button;
    // Any key other than "editor.reset" gets the share id, so a third kind of button needs its own
    // case here to keep ids apart.
    button.id = GUID(std::string(key == "editor.reset" ? "reset_button" : "share_button"));
    button.label = localized(key);
    button.onPress = std::move(pressed);
    button.backgroundColor = theme::colors().foreground_20;
    button.tintColor = theme::colors().foreground_90;
    return button;
}

// The switch that gives the brush a dual brush (fresh defaults, multiply, the built-in round
// shape and solid white grain) or takes it away; switching on also clears the primary wetness.
// The pad's next stroke is drawn with the brush as switched.
void switchDualBrush(const BrushRowHost& host, bool on) {
    // The host is held weakly by the rows, so it is locked for the length of the call. Without a
    // host or an edited brush nothing is changed and nobody is notified.
    const auto h = host.lock();
    const auto brush = h ? h->editedBrush() : nullptr;
    if (!brush) return;
    // Only a real change of state acts. Switching on a brush that already has a dual brush keeps
    // its settings, and switching off one that has none leaves it empty.
    brush->dualBrushSettings()->update([&](std::optional<BrushSettings>& dual) {
        if (!dual && on) {
            dual.emplace(GUID(std::string(BRUSH_FALLBACK_SHAPE)), GUID(std::string(BRUSH_FALLBACK_GRAIN)));
            dual->blendMode = BlendMode::multiply;
        } else if (dual && !on) {
            dual.reset();
        }
    });
    // While a dual brush exists the wet-mix tab shows only a notice and no wetness slider, so a
    // wetness left on the primary could not be turned down there.
    if (on) brush->settings()->update([](BrushSettings& s) { s.wetness = 0; });
    // The pad's brush tool makes its brush again, whose contexts hold the dual brush or none.
    h->padToolStateChanged();
    // Which rows exist is decided when the tabs are built: the dual-brush tab gains or loses its
    // selector and blend mode, and the wet-mix tab swaps its sliders for a notice. The settings
    // must therefore be updated before this call, or the tabs would be built from the old state.
    h->rebuildTabs();
    h->brushDidChange();
    h->refresh();
}

}  // namespace brusheditortabs

using namespace brusheditortabs;

// Lets the user choose whether the primary or the secondary brush is edited. The choice lives in
// the host, not in the control: the first callback reads it from there and the second writes it
// back.
AnyInspectorControl brushSelectedDualBrushRow(const BrushRowHost& host) {
    auto control = SegmentedControl<SelectedDualBrush>::create(
        {{description(SelectedDualBrush::primary), SelectedDualBrush::primary},
         {description(SelectedDualBrush::secondary), SelectedDualBrush::secondary}});
    control->setCallbacks(
        [host]() -> std::optional<SelectedDualBrush> {
            const auto h = host.lock();
            // With the host gone, the control falls back to primary instead of showing no choice.
            return h ? h->selectedDualBrush() : SelectedDualBrush::primary;
        },
        [host](const SelectedDualBrush& chosen) {
            const auto h = host.lock();
            if (!h) return;
            // Stored before the rebuild because dualSelected reads it while the rows are made. In
            // the other order, the relative-size row would appear or vanish one choice too late.
            h->setSelectedDualBrush(chosen);
            h->rebuildTabs();
            h->refresh();
        });
    return SegmentControl{GUID("selected_dual_brush"), std::string(), control};
}

// Used by both the size tab and the dual-brush tab, each adding it only when dualSelected holds.
// The range starts at 0.001, so the slider does not offer a size of zero.
AnyInspectorControl brushRelativeDualBrushSizeRow(const BrushRowHost& host) {
    return brushFloatSlider(host, "brush.dual_brush.relative_size", PEMLARK_BRUSH_KEY(relativeDualBrushSize), 0.001f, 5,
                            std::vector<float>{1});
}

std::vector<InspectorControlGroup> brushScatterTabGroups(const BrushRowHost& host, BrushMode mode) {
    return InspectorControlGroup::nonEmptyGroups([&](NonEmptyInspectorControlGroupsBuilder& groups) {
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            b.add(brushFloatSlider(host, "brush.scatter", PEMLARK_BRUSH_KEY(scatter), 0, 10));
            b.add(brushToggle(host, "brush.all_directions", PEMLARK_BRUSH_KEY(scatterAllDirections)));
            b.add(brushFloatSlider(host, "brush.pressure_control", PEMLARK_BRUSH_KEY(scatterPressureControl), -1, 1));
        }));
        // A vector stroke brush gets only the scatter group above; the stamp-count rows are left
        // out for it. Pixel and vector shape brushes get both groups.
        if (mode != BrushMode::vectorStroke)
            groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
                b.add(brushIntSlider(host, "brush.stamp_count", PEMLARK_BRUSH_KEY(stampCount), 1, 10, BrushRowFormat::integer));
                b.add(brushFloatSlider(host, "brush.stamp_count.jitter", PEMLARK_BRUSH_KEY(stampCountJitter), 0, 1));
                b.add(brushFloatSlider(host, "brush.stamp_count.pressure_control",
                                       PEMLARK_BRUSH_KEY(stampCountPressureControl), -1, 1));
            }));
    });
}

std::vector<InspectorControlGroup> brushSizeTabGroups(const BrushRowHost& host, BrushMode mode) {
    const bool stroke = mode == BrushMode::vectorStroke;
    return InspectorControlGroup::nonEmptyGroups([&](NonEmptyInspectorControlGroupsBuilder& groups) {
        // For a vector stroke brush this whole block is skipped and the tab consists of the
        // size-limits group alone. The other modes get four groups: jitter, dynamics, the three
        // toggles and the limits.
        if (!stroke) {
            groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
                b.add(brushFloatSlider(host, "brush.jitter", PEMLARK_BRUSH_KEY(sizeJitter), 0, 1));
            }));
            groups.add(dynamicsGroup(host, DynamicsMember::size));
            groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
                b.add(brushToggle(host, "brush.size_compression", PEMLARK_BRUSH_KEY(sizeCompression)));
                b.add(brushToggle(host, "brush.size_tilt_control_only_horizontal_stretch",
                                  PEMLARK_BRUSH_KEY(sizeTiltControlOnlyHorizontalStretch)));
                b.add(brushToggle(host, "brush.size_tilt_control_shift", PEMLARK_BRUSH_KEY(sizeTiltControlShift)));
            }));
        }
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            b.add(brushIntSlider(host, "brush.min_size", PEMLARK_BRUSH_KEY(minSize), 1, 5000, BrushRowFormat::pixels));
            b.add(brushIntSlider(host, "brush.max_size", PEMLARK_BRUSH_KEY(maxSize), 1, 5000, BrushRowFormat::pixels));
            b.add(brushFloatSlider(host, "brush.default_size", PEMLARK_BRUSH_KEY(relativeDefaultSize), 0, 1));
            // Checked once, while the group is built. A later change of selection shows or hides
            // the row only through a rebuild, which the selector's own callback asks for.
            if (dualSelected(host)) b.add(brushRelativeDualBrushSizeRow(host));
        }));
    });
}

std::vector<InspectorControlGroup> brushOpacityTabGroups(const BrushRowHost& host, BrushMode mode) {
    const bool pixel = mode == BrushMode::pixel;
    return InspectorControlGroup::nonEmptyGroups([&](NonEmptyInspectorControlGroupsBuilder& groups) {
        // The flow, dynamics, opacity-pressure and tilt groups are for pixel brushes only. Both
        // vector modes skip them and are left with the minimum and maximum opacity.
        if (pixel) {
            groups.add(InspectorControlGroup::build(localized("brush.flow"), [&](InspectorControlGroupBuilder& b) {
                // The range stops at 0.01, so this slider cannot take the flow down to zero.
                b.add(brushFloatSlider(host, "brush.flow", PEMLARK_BRUSH_KEY(flow), 0.01f, 1));
                b.add(brushFloatSlider(host, "brush.jitter", PEMLARK_BRUSH_KEY(opacityJitter), 0, 1));
            }));
            groups.add(dynamicsGroup(host, DynamicsMember::flow));
            groups.add(InspectorControlGroup::build(localized("brush.editor.tab.opacity"), [&](InspectorControlGroupBuilder& b) {
                b.add(brushFloatSlider(host, "brush.pressure_control", PEMLARK_BRUSH_KEY(opacityPressureControl), -1, 1));
            }));
            groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
                b.add(brushFloatSlider(host, "brush.gradation_tilt_control", PEMLARK_BRUSH_KEY(flowGradationTiltControl), 0, 1));
                b.add(brushFloatSlider(host, "brush.bleed_tilt_control", PEMLARK_BRUSH_KEY(bleedTiltControl), 0, 1));
            }));
        }
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            b.add(brushFloatSlider(host, "brush.min_opacity", PEMLARK_BRUSH_KEY(minRelativeOpacity), 0, 1));
            b.add(brushFloatSlider(host, "brush.max_opacity", PEMLARK_BRUSH_KEY(maxRelativeOpacity), 0, 1));
        }));
    });
}

std::vector<InspectorControlGroup> brushRotationTabGroups(const BrushRowHost& host) {
    constexpr float pi = std::numbers::pi_v<float>;
    // The primary's toggle decides, also while the dual brush is edited.
    const auto baseRotationDisabled = [host] {
        // Looked up on each call and not captured as a value, so the answer follows the
        // random-rotation toggle without new rows. With no primary settings the result is false
        // and the slider is not disabled.
        const auto primary = primaryBrushSettings(host);
        return primary && primary->randomBaseRotation;
    };
    return InspectorControlGroup::nonEmptyGroups([&](NonEmptyInspectorControlGroupsBuilder& groups) {
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            b.add(brushFloatSlider(host, "brush.jitter", PEMLARK_BRUSH_KEY(rotationJitter), 0, 1));
            b.add(brushToggle(host, "brush.random_base_rotation", PEMLARK_BRUSH_KEY(randomBaseRotation), {}, true));
            // The range and the listed values are in radians and shown as degrees: 2 * pi is 360,
            // and the three values between are 90, 180 and 270.
            b.add(brushFloatSlider(host, "brush.base_rotation", PEMLARK_BRUSH_KEY(baseRotation), 0, 2 * pi,
                                   std::vector<float>{pi / 2, pi, 3 * pi / 2}, baseRotationDisabled, BrushRowFormat::degrees));
        }));
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            b.add(brushFloatSlider(host, "brush.rotation_behaviour", PEMLARK_BRUSH_KEY(rotationBehaviour), -1, 1));
            b.add(brushFloatSlider(host, "brush.barrel_roll_control", PEMLARK_BRUSH_KEY(rotationRollControl), 0, 1));
        }));
    });
}

std::vector<InspectorControlGroup> brushWetMixTabGroups(const BrushRowHost& host) {
    // Any dual brush replaces the whole tab with one notice, whichever of the two brushes is
    // selected. The text is in the label; the value is an empty string. This is decided at build
    // time, so switchDualBrush has to rebuild the tabs for the sliders to return.
    if (hasDual(host))
        return {InspectorControlGroup({textRow(GUID("no_wetness_for_dual_brushes_info"),
                                               localized("brush.wetness_disabled_for_dual_brushes"),
                                               [] { return std::string(); }, {})})};
    return InspectorControlGroup::nonEmptyGroups([&](NonEmptyInspectorControlGroupsBuilder& groups) {
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            b.add(brushFloatSlider(host, "brush.wetness", PEMLARK_BRUSH_KEY(wetness), 0, 1));
            b.add(brushFloatSlider(host, "brush.wetness_pressure_control", PEMLARK_BRUSH_KEY(wetnessPressureControl), -1, 1));
            b.add(brushFloatSlider(host, "brush.wetness_jitter", PEMLARK_BRUSH_KEY(wetnessJitter), 0, 1));
        }));
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            b.add(brushFloatSlider(host, "brush.attack", PEMLARK_BRUSH_KEY(attack), 0, 1));
            b.add(brushFloatSlider(host, "brush.attack_pressure_control", PEMLARK_BRUSH_KEY(attackPressureControl), -1, 1));
            b.add(brushFloatSlider(host, "brush.attack_tilt_control", PEMLARK_BRUSH_KEY(attackTiltControl), 0, 1));
            b.add(brushFloatSlider(host, "brush.attack_barrel_roll_control", PEMLARK_BRUSH_KEY(attackRollControl), -1, 1));
            b.add(brushFloatSlider(host, "brush.attack_jitter", PEMLARK_BRUSH_KEY(attackJitter), 0, 1));
        }));
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            b.add(brushFloatSlider(host, "brush.load", PEMLARK_BRUSH_KEY(load), 0, 1));
        }));
    });
}

std::vector<InspectorControlGroup> brushDualBrushTabGroups(const BrushRowHost& host) {
    // Taken once for this build, and it decides which groups the tab has. The toggle below asks
    // hasDual again each time it is read, so it shows the present state.
    const bool dual = hasDual(host);
    return InspectorControlGroup::nonEmptyGroups([&](NonEmptyInspectorControlGroupsBuilder& groups) {
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            ToggleControl enabled;
            enabled.id = GUID("dual_brush_enabled");
            enabled.label = localized("brush.dual_brush_enabled");
            enabled.current = [host] { return hasDual(host); };
            enabled.onChange = [host](bool on) { switchDualBrush(host, on); };
            b.add(std::move(enabled));
        }));
        // Leaves only the builder callback. The group with the switch has already been added, so a
        // brush without a dual brush still gets the row that can create one.
        if (!dual) return;
        groups.add(InspectorControlGroup::build(localized("brush.dual_brush_selected"), [&](InspectorControlGroupBuilder& b) {
            b.add(brushSelectedDualBrushRow(host));
        }));
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            DropdownControl blend;
            blend.id = GUID("dual_brush_blend_mode");
            blend.label = localized("brush.dual_brush.blend_mode");
            blend.options = dualBrushBlendModeOptions();
            blend.current = [host] {
                const auto h = host.lock();
                const auto brush = h ? h->editedBrush() : nullptr;
                // A local optional that hides the outer bool of the same name. It is empty when
                // the host, the brush or its dual settings are gone, and the dropdown then gets an
                // empty string as its current item.
                const auto dual = brush ? brush->dualBrushSettingsValue() : std::nullopt;
                return dual ? description(dual->blendMode) : std::string();
            };
            blend.onChange = brushDropdownChange(host, [host](const DropdownControl::Item& item) {
                // The pointer form of any_cast gives null instead of throwing when the item holds
                // another type, so such an item is ignored by the check below.
                const BlendMode* mode = std::any_cast<BlendMode>(&item.data);
                const auto h = host.lock();
                const auto brush = h ? h->editedBrush() : nullptr;
                if (!mode || !brush) return;
                brush->dualBrushSettings()->update([&](std::optional<BrushSettings>& d) {
                    // The dual brush may have been switched off since the row was built. Its
                    // settings are then left empty; choosing a blend mode never creates a dual
                    // brush.
                    if (d) d->blendMode = *mode;
                });
                // No rebuild is requested here, unlike in switchDualBrush, because no tab chooses
                // its rows by the blend mode.
                h->brushDidChange();
            });
            b.add(std::move(blend));
            if (dualSelected(host)) b.add(brushRelativeDualBrushSizeRow(host));
        }));
    });
}

std::vector<InspectorControlGroup> brushGeneralTabGroups(const BrushRowHost& host, BrushMode mode) {
    return InspectorControlGroup::nonEmptyGroups([&](NonEmptyInspectorControlGroupsBuilder& groups) {
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            // The name row reads from the brush that was edited when the row was built, so it does
            // not jump to another brush before a rebuild. The weak pointer keeps the row from
            // prolonging the brush's life; once the brush is gone the text is empty.
            std::weak_ptr<BrushSettingsContainer> shown;
            if (const auto h = host.lock()) shown = h->editedBrush();
            b.add(textRow(
                GUID("brush_name"), localized("name"),
                [shown] {
                    const auto brush = shown.lock();
                    return brush ? brush->localizedName() : std::string();
                },
                [host](const std::string& name) { setBrushSetting(host, PEMLARK_BRUSH_KEY(name), name); }));
        }));
        // The tilt threshold and barrel-roll rows are left out for vector stroke brushes, which go
        // straight from the name to the actions.
        if (mode != BrushMode::vectorStroke)
            groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
                // Radians shown as degrees: the range is 0 to 90, and the listed value of 1 is
                // about 57.3 degrees.
                b.add(brushFloatSlider(host, "brush.tilt_control_threshold", PEMLARK_BRUSH_KEY(tiltControlThresholdInRadians), 0,
                                       std::numbers::pi_v<float> / 2, std::vector<float>{1}, {}, BrushRowFormat::degrees));
                b.add(brushToggle(host, "brush.barrel_roll_relative_to_beginning", PEMLARK_BRUSH_KEY(rollRelativeToStartOfStroke)));
            }));
        groups.add(InspectorControlGroup::build(localized("actions"), [&](InspectorControlGroupBuilder& b) {
            b.add(actionButton("editor.reset", [host] {
                const auto h = host.lock();
                const auto brush = h ? h->editedBrush() : nullptr;
                const auto engine = h ? h->rowEngine() : nullptr;
                // Everything the reset needs is checked before the first change, so a missing
                // engine or manager leaves the brush, its modification date and the tabs as they
                // were.
                if (!brush || !engine || !engine->brushManager() || !engine->resourceManager()) return;
                engine->brushManager()->resetBrush(brush->id(), *engine->resourceManager());
                brush->setLastModifiedDate(Date::now());
                h->brushDidChange();
                h->padToolStateChanged();
                // A reset copy of another mode or dual presence needs other tabs first.
                h->rebuildTabs();
                h->refresh();
            }));
            b.add(actionButton("share", [host] {
                // Locked at the time of the press; if the host has gone by then, the button does
                // nothing.
                if (const auto h = host.lock()) h->shareEditedBrush();
            }));
        }));
    });
}

// Builds the rows of one tab for the brush as it is now. The host must not be null, since it is
// used at once without a check. Conditions tested during the build stay fixed in the returned
// groups, so a change of mode, selection or dual presence calls for a new build.
std::vector<InspectorControlGroup> brushEditorTabGroups(Preferences::BrushEditorTab tab,
                                                        const std::shared_ptr<BrushEditorRowHost>& host) {
    using T = Preferences::BrushEditorTab;
    host->resetControlIds();
    // The rows' callbacks capture this weak pointer. Capturing the shared one would keep the host
    // alive for as long as any row exists.
    const BrushRowHost weak = host;
    const auto primary = primaryBrushSettings(weak);
    // The mode comes from the primary settings even while the secondary brush is edited, so both
    // selections get the same mode-dependent groups. Without primary settings the tabs are built
    // as for a pixel brush.
    const BrushMode mode = primary ? primary->brushMode : BrushMode::pixel;
    switch (tab) {
        case T::stroke: return brushStrokeTabGroups(weak, mode);
        case T::shape: return brushShapeTabGroups(weak);
        case T::grain: return brushGrainTabGroups(weak);
        case T::scatter: return brushScatterTabGroups(weak, mode);
        case T::size: return brushSizeTabGroups(weak, mode);
        case T::opacity: return brushOpacityTabGroups(weak, mode);
        case T::rotation: return brushRotationTabGroups(weak);
        case T::dualBrush: return brushDualBrushTabGroups(weak);
        case T::wetMix: return brushWetMixTabGroups(weak);
        case T::colorDynamics: return brushColorDynamicsTabGroups(weak);
        case T::general: return brushGeneralTabGroups(weak, mode);
    }
    // Reached only by a value that matches no case. A tab added to the enum without a case here
    // would come out with no rows.
    return {};
}

}  // namespace pemlark
