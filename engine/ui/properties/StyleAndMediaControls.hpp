#pragma once
// The value sources and change handlers of a path layer's style and trim, a camera's resolution,
// darkening and parallax, an audio layer's volume and offset and a background's colour and
// switches, and the actions of the effects group. Keyframed properties read the tweened value at
// the panel's local frame (else the stored one) and write a keyframe there or the stored value
// (editKeyframe); static ones write the stored value as one named step (edit of EditAction.hpp),
// recorded even when unchanged. Values are clamped as each handler says. Without the host, its
// editor or a layer of exactly the kind, sources give their neutral value and handlers do
// nothing. Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/ui/properties/LayerPropertiesHost.hpp"

#include <cstdint>
#include <memory>
#include <string_view>

namespace pemlark {

namespace ui {
class View;
class ViewController;
}  // namespace ui

inline constexpr std::string_view LAYER_PROPERTY_EDIT_NAME = "action.layer_property";
inline constexpr std::string_view PATH_FILL_COLOR_EDIT_NAME = "action.layer_fill_color";
inline constexpr std::string_view PATH_STROKE_COLOR_EDIT_NAME = "action.layer_stroke_color";
inline constexpr std::string_view PATH_STROKE_WIDTH_EDIT_NAME = "action.layer_stroke_width";
inline constexpr std::string_view PATH_TRIM_EDIT_NAME = "action.layer_trim";
inline constexpr std::string_view AUDIO_VOLUME_EDIT_NAME = "action.layer_volume";
inline constexpr std::string_view AUDIO_OFFSET_EDIT_NAME = "action.layer_content_retime";
inline constexpr std::string_view BACKGROUND_COLOR_EDIT_NAME = "action.layer_background_color";
inline constexpr float AUDIO_VOLUME_MIN = -60, AUDIO_VOLUME_MAX = 10;  // decibels

enum class PathColor : uint8_t { fill, stroke };
enum class PathTrim : uint8_t { start, end };
enum class CameraSide : uint8_t { width, height };
enum class BackgroundFlag : uint8_t { infinite, includeInSymbols };

// Path colours: neutral a clear colour. After a write the path tool's default style is filled
// (stroked) for any gradient and for a colour whose alpha byte is not 0.
[[nodiscard]] Fill currentPathColor(const WeakLayerPropertiesHost& host, const GUID& layerId, PathColor color,
                                    const LocalFrameProvider& localFrame);
void setPathColor(const WeakLayerPropertiesHost& host, const ContinuousValue<Fill>& value, const GUID& layerId,
                  PathColor color, const LocalFrameProvider& localFrame);
// Not below 0; the path tool's default stroke width follows.
[[nodiscard]] float currentPathStrokeWidth(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                           const LocalFrameProvider& localFrame);
void setPathStrokeWidth(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value, const GUID& layerId,
                        const LocalFrameProvider& localFrame);
// Within 0...1.
[[nodiscard]] float currentPathTrim(const WeakLayerPropertiesHost& host, const GUID& layerId, PathTrim trim,
                                    const LocalFrameProvider& localFrame);
void setPathTrim(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value, const GUID& layerId,
                 PathTrim trim, const LocalFrameProvider& localFrame);
// The path's local bounds with stroke and corner radius (the span of a new gradient); zero
// without the layer.
[[nodiscard]] Rect pathContentBounds(const WeakLayerPropertiesHost& host, const GUID& layerId);

// The resolution's side, 1...4096; the camera's pivot follows inside the same step.
[[nodiscard]] int64_t currentCameraSide(const WeakLayerPropertiesHost& host, const GUID& layerId, CameraSide side);
void setCameraSide(const WeakLayerPropertiesHost& host, int64_t value, const GUID& layerId, CameraSide side);
// 0...1; not a number gives 0.
[[nodiscard]] float currentCameraDarkening(const WeakLayerPropertiesHost& host, const GUID& layerId);
void setCameraDarkening(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value,
                        const GUID& layerId);
// The base parallax offset becomes the translation of the camera's evaluated transform.
void resetParallaxOffset(const WeakLayerPropertiesHost& host, const GUID& layerId);

// Decibels, -60...10 (keyframed).
[[nodiscard]] float currentAudioVolume(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                       const LocalFrameProvider& localFrame);
void setAudioVolume(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value, const GUID& layerId,
                    const LocalFrameProvider& localFrame);
// Frames, truncated toward zero and not below 0 (values past the integer range: its end).
[[nodiscard]] float currentAudioOffset(const WeakLayerPropertiesHost& host, const GUID& layerId);
void setAudioOffset(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value, const GUID& layerId);

// Shown with alpha 1; neutral black. A gradient is ignored; a colour's alpha is dropped; the end of
// a drag (ended or cancelled) also asks for the modifyAnimation refresh.
[[nodiscard]] Fill currentBackgroundColor(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                          const LocalFrameProvider& localFrame);
void setBackgroundColor(const WeakLayerPropertiesHost& host, const ContinuousValue<Fill>& value, const GUID& layerId,
                        const LocalFrameProvider& localFrame);
[[nodiscard]] bool currentBackgroundFlag(const WeakLayerPropertiesHost& host, const GUID& layerId, BackgroundFlag flag);
void setBackgroundFlag(const WeakLayerPropertiesHost& host, bool value, const GUID& layerId, BackgroundFlag flag);

// The effects group's add button: the library offering effects for the selected layers' kinds,
// pushed on the inspector when given.
void presentEffectsLibrary(const WeakLayerPropertiesHost& host, const std::shared_ptr<ui::ViewController>& inspector);
// The group's tap: the actions of the layer's effects section, anchored at the view.
void presentLayerEffectActions(const WeakLayerPropertiesHost& host, const std::shared_ptr<ui::View>& from,
                               const GUID& layerId);

}  // namespace pemlark
