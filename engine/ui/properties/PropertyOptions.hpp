#pragma once
// The option lists of the enumerated dropdowns of the layer properties panel and the brush
// editor, and the user-visible text and icon of each enumeration they offer. Every list is built
// once, on first use from any thread, with its titles localised then, and shared afterwards:
// a later change of language does not reach lists already built.
#include "engine/toolkit/controls/DropdownControl.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

enum class BlendMode : uint8_t;
enum class LineCapStyle : int64_t;
enum class LineJoinStyle : int64_t;
enum class StrokeAlignment : uint8_t;
enum class TextAlignment : int64_t;
enum class LoopMode : uint8_t;
namespace ui {
class Image;
}

using DropdownOptions = std::vector<DropdownControl::Group>;

// The looping choices as the user sees them: no looping beside the two loop modes. Its raw value
// is the case's localisation key.
enum class DummyLoopMode : uint8_t { none, normal, boomerang };
// "editor.enum.loop_modes.none", "….normal", "….boomerang".
[[nodiscard]] std::string_view rawValue(DummyLoopMode mode);
// Exactly the three keys; none for any other text.
[[nodiscard]] std::optional<DummyLoopMode> dummyLoopModeFromRaw(std::string_view raw);
// none gives no loop mode.
[[nodiscard]] std::optional<LoopMode> loopMode(DummyLoopMode mode);
[[nodiscard]] DummyLoopMode dummyLoopMode(std::optional<LoopMode> mode);

// The localised texts of the cases.
[[nodiscard]] std::string description(DummyLoopMode mode);
[[nodiscard]] std::string description(StrokeAlignment alignment);
[[nodiscard]] std::string description(LineCapStyle style);
[[nodiscard]] std::string description(LineJoinStyle style);
[[nodiscard]] std::string description(TextAlignment alignment);

// The cases' pictures, each made once and shared.
[[nodiscard]] std::shared_ptr<const ui::Image> icon(StrokeAlignment alignment);
[[nodiscard]] std::shared_ptr<const ui::Image> icon(LineCapStyle style);
[[nodiscard]] std::shared_ptr<const ui::Image> icon(LineJoinStyle style);

// The blend modes a layer offers, in six titled groups; pass-through is not among them.
[[nodiscard]] const DropdownOptions& layerBlendModeOptions();
// The ten modes of a brush's stroke, one group.
[[nodiscard]] const DropdownOptions& brushBlendModeOptions();
// The thirteen modes of the dual brush, one group.
[[nodiscard]] const DropdownOptions& dualBrushBlendModeOptions();

// One titled group of every case in order, each item carrying its case (and its icon where the
// enumeration has one). Given for DummyLoopMode, StrokeAlignment, LineJoinStyle and LineCapStyle.
template <class E>
[[nodiscard]] const DropdownOptions& dropdownOptions();
template <>
const DropdownOptions& dropdownOptions<DummyLoopMode>();
template <>
const DropdownOptions& dropdownOptions<StrokeAlignment>();
template <>
const DropdownOptions& dropdownOptions<LineJoinStyle>();
template <>
const DropdownOptions& dropdownOptions<LineCapStyle>();

}  // namespace pemlark
