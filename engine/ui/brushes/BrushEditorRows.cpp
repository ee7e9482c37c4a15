/*
 * Builds the rows of the brush editor's tabs and carries their values to and from the edited
 * brush. Rows store no setting of their own: their closures hold the host weakly with a key, read
 * the brush when asked and write on a change. Writes that go through writeBrushSetting() land in
 * the primary or the secondary settings, whichever the host has selected, and end by telling the
 * host that the brush changed. Which rows exist is settled when a tab is built, from the mode and
 * the selected brush, so a mode change rebuilds the tabs, while changes that only affect what rows
 * show ask for a refresh.
 */
#include "engine/ui/brushes/BrushEditorRows.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "engine/ui/properties/PropertyOptions.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <string>

namespace pemlark {
namespace brusheditorrows {

// The formats are built once, on first use, and shared by all rows, which is why they are handed
// out as const. Percent is also the answer for a value outside the enum, as it is returned after
// the switch.
std::shared_ptr<const ValueFormat<float>> rowFormat(BrushRowFormat format) {
    static const auto percent = [] {
        auto f = std::make_shared<PercentageFloatFormat>(0);
        // The percent rows hold fractions, with 1 as the whole, and not numbers up to 100.
        f->setValueIsNormalized(true);
        return std::shared_ptr<const ValueFormat<float>>(f);
    }();
    static const auto pixels = std::shared_ptr<const ValueFormat<float>>(
        std::make_shared<AbsoluteFloatFormat>(AbsoluteFloatFormatOptions{.decimals = -1, .suffix = "px"}));
    static const auto integer = std::shared_ptr<const ValueFormat<float>>(std::make_shared<IntFloatFormat>());
    static const auto degrees = std::shared_ptr<const ValueFormat<float>>(
        std::make_shared<AngleFloatFormat>(AngleFloatFormat::Unit::degrees, 0));
    switch (format) {
        case BrushRowFormat::pixels: return pixels;
        case BrushRowFormat::integer: return integer;
        case BrushRowFormat::degrees: return degrees;
        case BrushRowFormat::percent: break;
    }
    return percent;
}

// The stroke tab's blend group: the blend mode (pixel brushes) and draw behind.
std::optional<InspectorControlGroup> blendGroup(const BrushRowHost& host, BrushMode mode) {
    return InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
        if (mode == BrushMode::pixel) {
            DropdownControl blend;
            blend.id = GUID("brush_blend_mode");
            blend.label = localized("brush.blend_mode");
            blend.options = layerBlendModeOptions();
            // Reads the primary settings whichever brush is selected, which fits because this
            // group is only added while the primary is selected. The description has to match that
            // of an option for the menu to mark it.
            blend.current = [host] {
                const auto primary = primaryBrushSettings(host);
                return primary ? description(primary->blendMode) : std::string();
            };
            blend.onChange = brushDropdownChange(host, [host](const DropdownControl::Item& item) {
                // The pointer form of any_cast gives null for an item holding another type, where
                // the reference form would throw; such an item writes nothing.
                if (const BlendMode* m = std::any_cast<BlendMode>(&item.data))
                    setBrushSetting(host, PEMLARK_BRUSH_KEY(blendMode), *m);
            });
            b.add(std::move(blend));
        }
        b.add(brushToggle(host, "brush.draw_behind", PEMLARK_BRUSH_KEY(drawBehind), [host] {
            // Runs after the new value is written. The setting decides whether a new stroke goes
            // in front of or behind the others, so the pad's path layers are turned round to
            // match; switching twice restores their order.
            if (const auto h = host.lock()) h->reverseSketchPathLayers();
        }));
    });
}

std::optional<InspectorControlGroup> edgeGroup(const BrushRowHost& host, BrushMode mode) {
    return InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
        // These three concern pixels and are left out for vector brushes, while auto fill is
        // offered in every mode.
        if (mode == BrushMode::pixel) {
            b.add(brushToggle(host, "brush.anti_aliasing", PEMLARK_BRUSH_KEY(antiAliasing)));
            b.add(brushToggle(host, "brush.pixel_perfect", PEMLARK_BRUSH_KEY(pixelPerfect)));
            b.add(brushToggle(host, "brush.gamma_correct", PEMLARK_BRUSH_KEY(linearBlend)));
        }
        b.add(brushToggle(host, "brush.auto_fill", PEMLARK_BRUSH_KEY(autoFill)));
    });
}

// After a pick or a repair: the brush tool reads the brush again and the inspector reloads.
void textureChanged(const BrushRowHost& host) {
    if (const auto h = host.lock()) {
        // The tool takes up the new texture before the inspector reloads.
        h->padToolStateChanged();
        h->refresh();
    }
}

// The shape or grain picker: the asset library on brush textures, the texture's thumbnail, the
// pick written, and a texture deleted while the library was open replaced by the built-in one.
AnyInspectorControl texturePicker(const BrushRowHost& host, bool shape) {
    // One flag chooses the key, the fallback, the row's id and the library's tab, so the two
    // pickers differ in nothing else. The closures copy the key and the fallback, since they run
    // long after this function has returned.
    const BrushKeyPath<GUID> key = shape ? PEMLARK_BRUSH_KEY(shapeTexture) : PEMLARK_BRUSH_KEY(grainTexture);
    const std::string_view fallback = shape ? BRUSH_FALLBACK_SHAPE : BRUSH_FALLBACK_GRAIN;
    LibraryControl picker;
    picker.id = GUID(shape ? "brush.shape_selector" : "brush.grain_selector");
    picker.cellHeight = 324;
    picker.resourceType = LibraryItemType::brushTexture;
    picker.libraryTitle = localized("library.textures");
    picker.presentAsSheet = true;
    picker.initLibrary = [shape](LibraryViewController& library) {
        // Changes a copy of the library's options and sets it back whole, so the options not named
        // here stay as they were.
        LibraryViewController::Options options = library.options();
        options.brushTextureTab = shape ? Preferences::LibraryTab::shapeTextures : Preferences::LibraryTab::grainTextures;
        library.setOptions(options);
    };
    picker.brushTextureThumbnailHandle = [host, key]() -> std::optional<BrushTextureThumbnailHandle> {
        if (host.expired()) return std::nullopt;
        const GUID texture = brushSetting(host, key);
        // The thumbnail's id is derived from the texture's: a texture "abc" gets "abc-thumb".
        // Picking another texture therefore changes the id as well, and the two cannot be mixed
        // up.
        return BrushTextureThumbnailHandle(GUID(texture.text() + "-thumb"), texture);
    };
    picker.current = [] { return std::string(); };
    picker.onChange = [host, key](const LibraryResourceHandle& handle) {
        if (host.expired()) return;
        // The write comes first, since textureChanged() makes the tool and the inspector read the
        // brush again.
        setBrushSetting(host, key, handle.id);
        textureChanged(host);
    };
    // Checked on closing, as the brush refers to its texture only by id and a deletion in the
    // library leaves that id behind.
    picker.onDisappeared = [host, key, fallback] {
        const auto h = host.lock();
        if (!h) return;
        const auto engine = h->rowEngine();
        // Without a manager there is no telling whether the texture still exists, so the brush
        // keeps its id.
        if (!engine || !engine->brushManager()) return;
        const GUID texture = brushSetting(host, key);
        // The texture is still there, so the brush is left untouched and no change is reported.
        if (engine->brushManager()->getBrushTexture(texture, std::nullopt)) return;
        setBrushSetting(host, key, GUID(std::string(fallback)));
        textureChanged(host);
    };
    return picker;
}

// Per-stroke grain turns off the rows bound to this check. A host that is gone counts as turned
// off too, so a left-over row cannot be used.
bool grainMovementDisabled(const BrushRowHost& host) {
    if (host.expired()) return true;
    return brushSetting(host, PEMLARK_BRUSH_KEY(grainRenderingMode)) == GrainRenderingMode::perStroke;
}

}  // namespace brusheditorrows

using namespace brusheditorrows;

// A field's position here becomes part of its row's id, so adding a name in the middle shifts the
// ids of those after it. Fields of a nested struct are written with a dot, just as their key names
// them. The views point to string literals, which live as long as the program, and the table is
// built once.
const std::vector<std::string_view>& brushSettingsFieldTable() {
    static const std::vector<std::string_view> table{
        "name", "tiltControlThresholdInRadians", "rollRelativeToStartOfStroke", "brushMode", "spacing", "smoothing",
        "smoothingOptions.showGap", "smoothingOptions.catchUpWhenStrokeEnds", "smoothingOptions.adjustWithSpeed",
        "fallOff", "antiAliasing", "pixelPerfect", "blendMode", "linearBlend", "linearInterpolation", "drawBehind",
        "autoFill", "shapeTexture", "shapeInverted", "shapeFlipX", "shapeFlipY", "grainTexture", "grainInverted",
        "grainRenderingMode", "grainBlendMode", "grainMovement", "grainScale", "grainBrightness", "grainContrast",
        "grainDepth", "grainDepthJitter", "grainDepthPressureControl", "grainDepthTiltControl",
        "grainDepthSpeedControl", "scatter", "scatterAllDirections", "scatterPressureControl", "stampCount",
        "stampCountJitter", "stampCountPressureControl", "sizeJitter", "sizePressureControl", "sizeTiltControl",
        "sizeSpeedControl", "sizeRollControl", "sizeCompression", "sizeTiltControlOnlyHorizontalStretch",
        "sizeTiltControlShift", "minSize", "maxSize", "relativeDefaultSize", "relativeDualBrushSize", "flow",
        "flowPressureControl", "opacityJitter", "opacityPressureControl", "flowTiltControl", "flowSpeedControl",
        "flowRollControl", "flowGradationTiltControl", "bleedPressureControl", "debugA", "debugB", "debugC", "debugD",
        "bleedTiltControl", "minRelativeOpacity", "maxRelativeOpacity", "rotationJitter", "baseRotation",
        "randomBaseRotation", "rotationBehaviour", "rotationRollControl", "wetness", "wetnessPressureControl",
        "wetnessJitter", "load", "attack", "attackPressureControl", "attackTiltControl", "attackRollControl",
        "attackJitter", "cleanAfterStroke", "loadAfterStroke", "primarySecondaryJitter",
        "primarySecondaryPressureControl", "hueJitter", "saturationJitter", "brightnessJitter", "vectorSmoothing",
        "vectorLineCap", "vectorLineJoin"};
    return table;
}

// "name" gives 0 and "spacing" gives 4. The search is linear, which is enough because it runs when
// a row is built and not while a slider moves.
int64_t brushSettingsFieldIndex(std::string_view name) {
    const auto& table = brushSettingsFieldTable();
    const auto found = std::find(table.begin(), table.end(), name);
    // A key used for a slider or toggle but not listed stops the app as soon as its row is built.
    // A new setting with such a row must therefore be added to the table.
    if (found == table.end()) fatalError("brushSettingsFieldIndex: a field missing from the table");
    return found - table.begin();
}

// The one place where this code chooses between the two brushes for a write. Without a brush
// nothing is written and no change is reported.
void writeBrushSetting(BrushEditorRowHost& host, const std::function<void(BrushSettings&)>& write) {
    const auto brush = host.editedBrush();
    if (!brush) return;
    // Both conditions count: with the secondary selected but no dual settings on the brush, the
    // write goes to the primary.
    if (host.selectedDualBrush() == SelectedDualBrush::secondary && brush->hasDualBrushSettings()) {
        brush->dualBrushSettings()->update([&](std::optional<BrushSettings>& dual) {
            // The update hands over an optional, which may be empty; then nothing is written,
            // though the host is still told of a change below.
            if (dual) write(*dual);
        });
    } else {
        brush->settings()->update([&](BrushSettings& primary) { write(primary); });
    }
    // Told after the update has ended, so whoever reacts reads the new value.
    host.brushDidChange();
}

// Gives a copy of the settings, so changing the result does not change the brush. It ignores which
// brush is selected, and gives none when the host or its brush is gone.
std::optional<BrushSettings> primaryBrushSettings(const std::weak_ptr<BrushEditorRowHost>& host) {
    const auto h = host.lock();
    const auto brush = h ? h->editedBrush() : nullptr;
    if (!brush) return std::nullopt;
    return brush->settingsValue();
}

void configureBrushSlider(Slider& slider, std::optional<std::vector<float>> snaps, float min, float max) {
    if (!snaps) {
        if (min < 0 && 0 < max) snaps = std::vector<float>{0};
        else if (0 <= min && min < 1 && max > 1) snaps = std::vector<float>{1};
    }
    slider.snapping.snapValues = snaps;
    // The pull reaches 3% of the range to either side: 0.06 for -1 to 1, and about 0.3 for 0.1 to
    // 10.
    if (snaps) slider.snapping.snapThreshold = (max - min) * 0.03f;
}

// The upper bound is applied last, so it wins if the bounds are ever reversed, a case that
// std::clamp leaves undefined. In a range of 0 to 2, 2.5 becomes 2.
float clampToRow(float value, float min, float max) { return std::min(std::max(value, min), max); }

// Joins label, field index and a number from the host, as in "Spacing 4 17". The label alone would
// not do, because the shape and the grain tab both have an "inverted" row; their field indexes
// differ.
GUID brushRowId(BrushEditorRowHost& host, const std::string& label, int64_t fieldIndex) {
    return GUID(label + " " + std::to_string(fieldIndex) + " " + std::to_string(host.takeControlId()));
}

// The range serves three ends here: the slider's limits, the clamp on writing and the choice of
// default snaps. Widening it for a row changes all of them together.
AnyInspectorControl brushFloatSlider(const BrushRowHost& host, std::string_view labelKey, BrushKeyPath<float> key, float min,
                                     float max, std::optional<std::vector<float>> snaps, std::function<bool()> disabledIf,
                                     BrushRowFormat format) {
    SliderControl row;
    row.label = localized(labelKey);
    // Making an id takes a number from the host, so a row built without one keeps its default id.
    if (const auto h = host.lock()) row.id = brushRowId(*h, row.label, brushSettingsFieldIndex(key.name));
    row.current = [host, key] { return brushSetting(host, key); };
    row.onChange = [host, key, min, max](const ContinuousValue<float>& value) {
        // Clamped again on writing, so the brush gets no value outside the row's range whatever
        // the slider reports.
        setBrushSetting(host, key, clampToRow(value.currentValue, min, max));
    };
    row.format = rowFormat(format);
    row.min = min;
    row.max = max;
    row.disabledIf = std::move(disabledIf);
    // Runs later, when the slider exists, so the snaps are moved into the closure and the bounds
    // are copied.
    row.configure = [snaps = std::move(snaps), min, max](Slider& slider) { configureBrushSlider(slider, snaps, min, max); };
    return row;
}

// The slider works in floats, so the integer is converted both ways. A float holds whole numbers
// exactly up to 16,777,216.
AnyInspectorControl brushIntSlider(const BrushRowHost& host, std::string_view labelKey, BrushKeyPath<int64_t> key, float min,
                                   float max, BrushRowFormat format) {
    SliderControl row;
    row.label = localized(labelKey);
    if (const auto h = host.lock()) row.id = brushRowId(*h, row.label, brushSettingsFieldIndex(key.name));
    row.current = [host, key] { return float(brushSetting(host, key)); };
    row.onChange = [host, key](const ContinuousValue<float>& value) {
        // The cast cuts off the fraction and does not round, so it relies on the rounding set up
        // below: an unrounded 3.7 would be stored as 3 and not 4.
        setBrushSetting(host, key, int64_t(value.currentValue));
    };
    row.format = rowFormat(format);
    row.min = min;
    row.max = max;
    row.configure = [](Slider& slider) {
        // Each whole number is already a step of its own, so snap points would only get in the
        // way.
        slider.snapping.snapValues.reset();
        slider.valueRemapping = [](float v) { return std::round(v); };
    };
    return row;
}

// Wraps what a menu does with a picked item, so that each menu need not repeat the host check and
// the refresh after it. The menu's context is not used.
std::function<void(const DropdownControl::Item&, const DropdownControl::DropdownContext&)> brushDropdownChange(
    const BrushRowHost& host, std::function<void(const DropdownControl::Item&)> pick) {
    return [host, pick = std::move(pick)](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
        // Tested before the pick, so a menu that outlives the editor writes nothing.
        if (host.expired()) return;
        pick(item);
        // The refresh follows even when the pick wrote nothing, for example for an item of another
        // type.
        if (const auto h = host.lock()) h->refresh();
    };
}

AnyInspectorControl brushToggle(const BrushRowHost& host, std::string_view labelKey, BrushKeyPath<bool> key,
                                std::function<void()> afterChange, bool refreshAfter) {
    ToggleControl row;
    row.label = localized(labelKey);
    if (const auto h = host.lock()) row.id = brushRowId(*h, row.label, brushSettingsFieldIndex(key.name));
    row.current = [host, key] { return brushSetting(host, key); };
    // The order matters: the value is written, then afterChange runs and can count on it, and the
    // refresh comes last and shows the result of both. The first two happen without a refresh when
    // refreshAfter is off.
    row.onChange = [host, key, afterChange = std::move(afterChange), refreshAfter](bool on) {
        if (host.expired()) return;
        setBrushSetting(host, key, on);
        if (afterChange) afterChange();
        if (refreshAfter)
            if (const auto h = host.lock()) h->refresh();
    };
    return row;
}

std::vector<InspectorControlGroup> brushStrokeTabGroups(const BrushRowHost& host, BrushMode mode) {
    const auto h = host.lock();
    // Taken once, when the groups are built, so choosing the other brush shows or hides the blend
    // group only after the tab is built again. A missing host counts as the primary being
    // selected.
    const bool primarySelected = !h || h->selectedDualBrush() == SelectedDualBrush::primary;
    return InspectorControlGroup::nonEmptyGroups([&](NonEmptyInspectorControlGroupsBuilder& groups) {
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            DropdownControl modeRow;
            modeRow.id = GUID("brush_mode");
            modeRow.label = localized("brush.mode");
            modeRow.options = brushModeDropdownOptions();
            modeRow.current = [host] {
                // The mode belongs to the brush as a whole, so it is read from the primary
                // settings even while the secondary is being edited.
                const auto primary = primaryBrushSettings(host);
                return primary ? description(primary->brushMode) : std::string();
            };
            modeRow.onChange = [host](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
                const BrushMode* chosen = std::any_cast<BrushMode>(&item.data);
                const auto h = host.lock();
                const auto brush = h ? h->editedBrush() : nullptr;
                // Checked before anything is touched, so an odd item or a missing brush does not
                // even cancel the stroke.
                if (!chosen || !brush) return;
                // Comes before the mode changes, since a stroke under way was begun in the old
                // mode and must not be finished in the new one.
                h->cancelPadStroke();
                // Written straight into the primary settings and not through setBrushSetting(), so
                // it does not depend on which brush is selected.
                brush->settings()->update([&](BrushSettings& s) { s.brushMode = *chosen; });
                // A vector brush has no dual brush.
                if (*chosen != BrushMode::pixel) brush->setDualBrushSettings(std::nullopt);
                // Reported only now that both the mode and the dual brush are settled, so nobody
                // sees a vector brush that still has a dual brush.
                h->brushDidChange();
                h->padToolStateChanged();
                // The mode decides which rows exist, so a refresh alone would leave the old mode's
                // rows standing.
                h->rebuildTabs();
                h->refresh();
            };
            b.add(std::move(modeRow));
        }));
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            // A spacing of 0 to 2 has 1 inside it, so this slider snaps there, within 0.06.
            // Fall-off, from 0 to 1, has no snap.
            b.add(brushFloatSlider(host, "brush.spacing", PEMLARK_BRUSH_KEY(spacing), 0, 2));
            if (mode == BrushMode::pixel) b.add(brushFloatSlider(host, "brush.fall_off", PEMLARK_BRUSH_KEY(fallOff), 0, 1));
        }));
        groups.add(InspectorControlGroup::build(localized("brush.smoothing"), [&](InspectorControlGroupBuilder& b) {
            b.add(brushFloatSlider(host, "brush.smoothing.intensity", PEMLARK_BRUSH_KEY(smoothing), 0, 1));
            b.add(brushToggle(host, "brush.smoothing.show_gap", PEMLARK_BRUSH_KEY(smoothingOptions.showGap)));
            b.add(brushToggle(host, "brush.smoothing.catch_up_when_stroke_ends",
                              PEMLARK_BRUSH_KEY(smoothingOptions.catchUpWhenStrokeEnds)));
            b.add(brushToggle(host, "brush.smoothing.adjust_with_speed", PEMLARK_BRUSH_KEY(smoothingOptions.adjustWithSpeed)));
        }));
        if (mode != BrushMode::pixel)
            groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
                // Both vector modes have this row. Cap and join below shape the ends and corners
                // of a stroked line, so for vectorShape the group ends here.
                b.add(brushFloatSlider(host, "brush.vector_smoothing", PEMLARK_BRUSH_KEY(vectorSmoothing), 0, 1));
                if (mode != BrushMode::vectorStroke) return;
                DropdownControl cap;
                cap.id = GUID("brush_line_cap");
                cap.label = localized("brush.line_cap");
                cap.options = dropdownOptions<LineCapStyle>();
                // The primary settings are enough for cap and join, since choosing a vector mode
                // removes the dual brush.
                cap.current = [host] {
                    const auto primary = primaryBrushSettings(host);
                    return primary ? description(primary->vectorLineCap) : std::string();
                };
                cap.onChange = brushDropdownChange(host, [host](const DropdownControl::Item& item) {
                    // An item that holds no cap style is passed over and the stored cap stays.
                    if (const auto* v = std::any_cast<LineCapStyle>(&item.data))
                        setBrushSetting(host, PEMLARK_BRUSH_KEY(vectorLineCap), *v);
                });
                b.add(std::move(cap));
                DropdownControl join;
                join.id = GUID("brush_line_join");
                join.label = localized("brush.line_join");
                join.options = dropdownOptions<LineJoinStyle>();
                join.current = [host] {
                    const auto primary = primaryBrushSettings(host);
                    return primary ? description(primary->vectorLineJoin) : std::string();
                };
                join.onChange = brushDropdownChange(host, [host](const DropdownControl::Item& item) {
                    if (const auto* v = std::any_cast<LineJoinStyle>(&item.data))
                        setBrushSetting(host, PEMLARK_BRUSH_KEY(vectorLineJoin), *v);
                });
                b.add(std::move(join));
            }));
        // The secondary brush gets no blend mode or draw-behind row. The edge group is added for
        // either brush.
        if (primarySelected) groups.add(blendGroup(host, mode));
        groups.add(edgeGroup(host, mode));
    });
}

// The picker has a group of its own, apart from the toggles. All rows work on the selected brush,
// so a secondary brush has its own shape.
std::vector<InspectorControlGroup> brushShapeTabGroups(const BrushRowHost& host) {
    return InspectorControlGroup::nonEmptyGroups([&](NonEmptyInspectorControlGroupsBuilder& groups) {
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) { b.add(texturePicker(host, true)); }));
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            b.add(brushToggle(host, "brush.inverted", PEMLARK_BRUSH_KEY(shapeInverted)));
            b.add(brushToggle(host, "brush.flip_x", PEMLARK_BRUSH_KEY(shapeFlipX)));
            b.add(brushToggle(host, "brush.flip_y", PEMLARK_BRUSH_KEY(shapeFlipY)));
        }));
    });
}

std::vector<InspectorControlGroup> brushGrainTabGroups(const BrushRowHost& host) {
    // Shared by the rows that have no effect while the grain is applied once per stroke. It is a
    // function and not a stored value, so each check sees the mode as it is then.
    const auto perStroke = [host] { return grainMovementDisabled(host); };
    return InspectorControlGroup::nonEmptyGroups([&](NonEmptyInspectorControlGroupsBuilder& groups) {
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) { b.add(texturePicker(host, false)); }));
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            // The segments carry the enum values themselves, so no index has to be translated when
            // one is picked.
            auto control = SegmentedControl<GrainRenderingMode>::create(
                {{description(GrainRenderingMode::perStamp), GrainRenderingMode::perStamp},
                 {description(GrainRenderingMode::perStroke), GrainRenderingMode::perStroke}});
            control->setCallbacks(
                [host]() -> std::optional<GrainRenderingMode> {
                    // A control that outlives the host still needs an answer and shows perStamp.
                    if (host.expired()) return GrainRenderingMode::perStamp;
                    return brushSetting(host, PEMLARK_BRUSH_KEY(grainRenderingMode));
                },
                [host](const GrainRenderingMode& mode) {
                    if (host.expired()) return;
                    setBrushSetting(host, PEMLARK_BRUSH_KEY(grainRenderingMode), mode);
                    // The refresh lets the rows tied to perStroke be turned on or off to match the
                    // mode just chosen.
                    if (const auto h = host.lock()) h->refresh();
                });
            b.add(SegmentControl{GUID("grain_rendering_mode"), std::string(), control});
            b.add(brushToggle(host, "brush.inverted", PEMLARK_BRUSH_KEY(grainInverted)));
            b.add(brushFloatSlider(host, "brush.movement", PEMLARK_BRUSH_KEY(grainMovement), 0, 1, std::nullopt, perStroke));
            // Scale starts at 0.1, so it cannot reach 0, and it snaps to the natural size 1 from
            // about 0.7 to 1.3.
            b.add(brushFloatSlider(host, "brush.scale", PEMLARK_BRUSH_KEY(grainScale), 0.1f, 10));
        }));
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            DropdownControl blend;
            blend.id = GUID("grain_blend_mode");
            blend.label = localized("brush.blend_mode");
            blend.options = brushBlendModeOptions();
            // Unlike the stroke tab's blend mode, this one is read from the selected brush, since
            // the primary and the secondary each have a grain of their own.
            blend.current = [host] {
                if (host.expired()) return std::string();
                return description(brushSetting(host, PEMLARK_BRUSH_KEY(grainBlendMode)));
            };
            blend.onChange = brushDropdownChange(host, [host](const DropdownControl::Item& item) {
                // A null cast result means that the item is no blend mode, and the setting is then
                // left alone.
                if (const auto* m = std::any_cast<BlendMode>(&item.data)) setBrushSetting(host, PEMLARK_BRUSH_KEY(grainBlendMode), *m);
            });
            b.add(std::move(blend));
        }));
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            // Both ranges run from -1 to 1, so the sliders snap to 0, where the grain is left
            // unchanged.
            b.add(brushFloatSlider(host, "brush.brightness", PEMLARK_BRUSH_KEY(grainBrightness), -1, 1));
            b.add(brushFloatSlider(host, "brush.contrast", PEMLARK_BRUSH_KEY(grainContrast), -1, 1));
        }));
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            // Depth itself stays usable in both grain modes. The rows after it vary the depth from
            // stamp to stamp, which means nothing for grain applied once per stroke, so they are
            // turned off there.
            b.add(brushFloatSlider(host, "brush.grain_depth", PEMLARK_BRUSH_KEY(grainDepth), 0, 1));
            b.add(brushFloatSlider(host, "brush.jitter", PEMLARK_BRUSH_KEY(grainDepthJitter), 0, 1, std::nullopt, perStroke));
            b.add(brushFloatSlider(host, "brush.pressure_control", PEMLARK_BRUSH_KEY(grainDepthPressureControl), -1, 1,
                                   std::nullopt, perStroke));
            // Tilt runs from 0 to 1 and so has no snap, while pressure and speed may also work in
            // reverse and snap to 0 in the middle.
            b.add(brushFloatSlider(host, "brush.tilt_control", PEMLARK_BRUSH_KEY(grainDepthTiltControl), 0, 1, std::nullopt,
                                   perStroke));
            b.add(brushFloatSlider(host, "brush.speed_control", PEMLARK_BRUSH_KEY(grainDepthSpeedControl), -1, 1,
                                   std::nullopt, perStroke));
        }));
    });
}

// These rows are the same for every mode and are never turned off. With ranges of 0 to 1 none of
// them has a snap point.
std::vector<InspectorControlGroup> brushColorDynamicsTabGroups(const BrushRowHost& host) {
    return InspectorControlGroup::nonEmptyGroups([&](NonEmptyInspectorControlGroupsBuilder& groups) {
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            b.add(brushFloatSlider(host, "brush.color_jitter", PEMLARK_BRUSH_KEY(primarySecondaryJitter), 0, 1));
            b.add(brushFloatSlider(host, "brush.color_pressure_control", PEMLARK_BRUSH_KEY(primarySecondaryPressureControl), 0, 1));
        }));
        groups.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& b) {
            b.add(brushFloatSlider(host, "brush.hue_jitter", PEMLARK_BRUSH_KEY(hueJitter), 0, 1));
            b.add(brushFloatSlider(host, "brush.saturation_jitter", PEMLARK_BRUSH_KEY(saturationJitter), 0, 1));
            b.add(brushFloatSlider(host, "brush.brightness_jitter", PEMLARK_BRUSH_KEY(brightnessJitter), 0, 1));
        }));
    });
}

}  // namespace pemlark
