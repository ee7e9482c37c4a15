#pragma once
// The rows of the brush editor's tabs, bound to fields of the settings it edits. A row holds its
// host (the editor screen's inspector host) weakly: once the host is gone readers give 0, false
// or empty text and writers do nothing. A bound row's id is its label, the field's index in the
// one table of BrushSettings fields and the host's next control id, so a row keeps its id across
// rebuilds while the rows before it stay. Main thread only.
#include "engine/brush/BrushSettings.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/ui/brushes/BrushEditorOptions.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace pemlark {

class BrushSettingsContainer;
class ScreensEngine;
class Slider;

// What the rows ask of the editor screen (BrushEditorInspectorHost answers for it).
class BrushEditorRowHost {
public:
    virtual ~BrushEditorRowHost() = default;
    // The captured brush, edited in place; none before the screen loads.
    [[nodiscard]] virtual std::shared_ptr<BrushSettingsContainer> editedBrush() const = 0;
    [[nodiscard]] virtual SelectedDualBrush selectedDualBrush() const = 0;
    virtual void setSelectedDualBrush(SelectedDualBrush brush) = 0;
    // The dual brush's settings while it is selected and exists, else the primary's (copies).
    [[nodiscard]] virtual BrushSettings currentSettings() const = 0;
    // After a write: the brush's modification date becomes now and the pad replays (throttled).
    virtual void brushDidChange() = 0;
    virtual void rebuildTabs() = 0;
    virtual void refresh() = 0;
    // The row-id counter: its value, then one more.
    [[nodiscard]] virtual int64_t takeControlId() = 0;
    virtual void resetControlIds() = 0;
    // The pad's tool host: a stroke under way is dropped; the brush tool reads the brush again.
    virtual void cancelPadStroke() = 0;
    virtual void padToolStateChanged() = 0;
    // The pad's vector strokes swap their stacking order and the pad redraws.
    virtual void reverseSketchPathLayers() = 0;
    [[nodiscard]] virtual std::shared_ptr<ScreensEngine> rowEngine() const = 0;
    // Offers the brush as its package file ("save a copy").
    virtual void shareEditedBrush() = 0;
};

// One field of BrushSettings: its name in the field table and a way to reach it.
template <class T>
struct BrushKeyPath {
    std::string_view name;
    T& (*field)(BrushSettings&);
};

// The field's position in the table of BrushSettings fields (declaration order); a name the
// table lacks is a fatal error.
[[nodiscard]] int64_t brushSettingsFieldIndex(std::string_view name);
[[nodiscard]] const std::vector<std::string_view>& brushSettingsFieldTable();

#define PEMLARK_BRUSH_KEY(member)                                                                   \
    ::pemlark::BrushKeyPath<std::remove_reference_t<decltype(std::declval<::pemlark::BrushSettings&>().member)>> { \
        #member, [](::pemlark::BrushSettings& s) -> auto& { return s.member; }                       \
    }

// Reads the field from the host's current settings; T{} without a host.
template <class T>
[[nodiscard]] T brushSetting(const std::weak_ptr<BrushEditorRowHost>& host, const BrushKeyPath<T>& key) {
    const auto h = host.lock();
    if (!h || !h->editedBrush()) return T{};
    BrushSettings current = h->currentSettings();
    return key.field(current);
}
// Writes the field into the dual brush's settings while it is selected and exists (nothing
// when its box has just been emptied), else into the primary's; then the host's change.
void writeBrushSetting(BrushEditorRowHost& host, const std::function<void(BrushSettings&)>& write);
template <class T>
void setBrushSetting(const std::weak_ptr<BrushEditorRowHost>& host, const BrushKeyPath<T>& key, T value) {
    const auto h = host.lock();
    if (!h) return;
    writeBrushSetting(*h, [&](BrushSettings& s) { key.field(s) = value; });
}
// The primary settings alone (modes, cap, join, draw behind), read under their lock.
[[nodiscard]] std::optional<BrushSettings> primaryBrushSettings(const std::weak_ptr<BrushEditorRowHost>& host);

// The snap points of a float slider: the given ones, else 0 inside a range across 0, else 1
// inside a range from [0, 1) past 1; the threshold 3 % of the range.
void configureBrushSlider(Slider& slider, std::optional<std::vector<float>> snaps, float min, float max);
// A float slider's write: the value clamped to the range.
[[nodiscard]] float clampToRow(float value, float min, float max);

using BrushRowHost = std::weak_ptr<BrushEditorRowHost>;

// "label hash id", taking the host's next control id.
[[nodiscard]] GUID brushRowId(BrushEditorRowHost& host, const std::string& label, int64_t fieldIndex);

// Row kinds. Formats: a whole-number percentage unless given.
enum class BrushRowFormat : uint8_t { percent, pixels, integer, degrees };
AnyInspectorControl brushFloatSlider(const BrushRowHost& host, std::string_view labelKey, BrushKeyPath<float> key, float min,
                                     float max, std::optional<std::vector<float>> snaps = std::nullopt,
                                     std::function<bool()> disabledIf = {}, BrushRowFormat format = BrushRowFormat::percent);
AnyInspectorControl brushIntSlider(const BrushRowHost& host, std::string_view labelKey, BrushKeyPath<int64_t> key, float min,
                                   float max, BrushRowFormat format);
// The toggle writes, then runs afterChange, then refreshes the screen when asked.
AnyInspectorControl brushToggle(const BrushRowHost& host, std::string_view labelKey, BrushKeyPath<bool> key,
                                std::function<void()> afterChange = {}, bool refreshAfter = false);
// A dropdown row's change action: pick writes the item's value, then the screen refreshes, so
// that the row shows the value picked when its list closes.
[[nodiscard]] std::function<void(const DropdownControl::Item&, const DropdownControl::DropdownContext&)> brushDropdownChange(
    const BrushRowHost& host, std::function<void(const DropdownControl::Item&)> pick);

// The groups of one tab, built from the host's state now; resets the row-id counter first.
[[nodiscard]] std::vector<InspectorControlGroup> brushEditorTabGroups(Preferences::BrushEditorTab tab,
                                                                      const std::shared_ptr<BrushEditorRowHost>& host);

// Section builders (each tab's source file).
[[nodiscard]] std::vector<InspectorControlGroup> brushStrokeTabGroups(const BrushRowHost& host, BrushMode mode);
[[nodiscard]] std::vector<InspectorControlGroup> brushShapeTabGroups(const BrushRowHost& host);
[[nodiscard]] std::vector<InspectorControlGroup> brushGrainTabGroups(const BrushRowHost& host);
[[nodiscard]] std::vector<InspectorControlGroup> brushColorDynamicsTabGroups(const BrushRowHost& host);
[[nodiscard]] std::vector<InspectorControlGroup> brushScatterTabGroups(const BrushRowHost& host, BrushMode mode);
[[nodiscard]] std::vector<InspectorControlGroup> brushSizeTabGroups(const BrushRowHost& host, BrushMode mode);
[[nodiscard]] std::vector<InspectorControlGroup> brushOpacityTabGroups(const BrushRowHost& host, BrushMode mode);
[[nodiscard]] std::vector<InspectorControlGroup> brushRotationTabGroups(const BrushRowHost& host);
[[nodiscard]] std::vector<InspectorControlGroup> brushWetMixTabGroups(const BrushRowHost& host);
[[nodiscard]] std::vector<InspectorControlGroup> brushDualBrushTabGroups(const BrushRowHost& host);
[[nodiscard]] std::vector<InspectorControlGroup> brushGeneralTabGroups(const BrushRowHost& host, BrushMode mode);
// The primary/dual choice and the dual brush's relative size.
[[nodiscard]] AnyInspectorControl brushSelectedDualBrushRow(const BrushRowHost& host);
[[nodiscard]] AnyInspectorControl brushRelativeDualBrushSizeRow(const BrushRowHost& host);

// Built-in textures a vanished texture falls back to.
inline constexpr std::string_view BRUSH_FALLBACK_SHAPE = "pemlark.brush_texture.shape.round";
inline constexpr std::string_view BRUSH_FALLBACK_GRAIN = "pemlark.brush_texture.solid_white";

}  // namespace pemlark
