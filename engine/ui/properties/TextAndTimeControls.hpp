#pragma once
// The readers and writers of a text layer's keyframed sliders and colours and of a symbol
// layer's time. A reader shows the value at the panel's local frame (the tweened keyframe value,
// else the stored one); a writer ignores the gesture's state and makes one keyframe edit at that
// frame (a keyframe when the channel has keys or keys are added automatically, else the stored
// value), named by the property's action key. Font size and the two spacings change the text's
// extent: the layer's pivot follows inside the same step. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/ui/properties/LayerPropertiesHost.hpp"

#include <cstdint>
#include <string_view>

namespace pemlark {

// Shown and stored: font size as is (at least 0.1); stroke width shown 5 times the stored width
// (at least 0); line spacing at least 0; letter spacing at least -0.2; end trim within 0...1.
enum class TextLayerSlider : uint8_t { fontSize, strokeWidth, lineSpacing, letterSpacing, endTrim };
enum class TextLayerColor : uint8_t { fill, stroke };

// "action.layer_font_size", "action.layer_stroke_width", …
[[nodiscard]] std::string_view editName(TextLayerSlider slider);
[[nodiscard]] std::string_view editName(TextLayerColor color);
inline constexpr std::string_view SYMBOL_TIME_EDIT_NAME = "action.layer_content_retime";

// Fallbacks without the layer: 1 for font size and the spacings, 5 for stroke width, 0 for trim.
[[nodiscard]] float textLayerSliderValue(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                         TextLayerSlider slider, const LocalFrameProvider& localFrame);
void applyTextLayerSlider(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value,
                          const GUID& layerId, TextLayerSlider slider, const LocalFrameProvider& localFrame);
// The colour as a fill; transparent without the layer.
[[nodiscard]] Fill textLayerColorValue(const WeakLayerPropertiesHost& host, const GUID& layerId, TextLayerColor color,
                                       const LocalFrameProvider& localFrame);
// A gradient is ignored.
void applyTextLayerColor(const WeakLayerPropertiesHost& host, const ContinuousValue<Fill>& value, const GUID& layerId,
                         TextLayerColor color, const LocalFrameProvider& localFrame);

// The symbol's time (an integer channel, tweened and truncated); 0 without the layer.
[[nodiscard]] float symbolTimeValue(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                    const LocalFrameProvider& localFrame);
// Truncated toward zero; anything below 1 (not a number too) is stored as 1, values past the
// integer range as its end.
void applySymbolTime(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value, const GUID& layerId,
                     const LocalFrameProvider& localFrame);
// The stored time of a slider value.
[[nodiscard]] int64_t symbolTimeOf(float value);

}  // namespace pemlark
