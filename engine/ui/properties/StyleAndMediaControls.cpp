/*
 * Reads and writes the style, camera, audio and background properties behind the panel's controls.
 * The property functions keep nothing between calls: they turn the weak host and layer id into a
 * ResolvedLayer afresh, and a failed resolve ends the call with a neutral value or no edit.
 * Keyframed properties go through a short channel key, read by keyframedValue and written by
 * editKeyframed; static ones go through edit or the editStatic helper. Path colour and stroke
 * width are also copied into the path tool's default style after the layer edit. The two effects
 * functions at the end only lock the host and open other interface.
 */
#include "engine/ui/properties/StyleAndMediaControls.hpp"

#include "engine/core/EditorState.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/LibraryPresenter.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/audio/AudioClipLayer+Properties.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/background/BackgroundLayer+Properties.hpp"
#include "engine/model/layers/camera/CameraLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/tools/path/PathToolForPanels.hpp"
#include "engine/ui/inspector/EffectActionsPresenter.hpp"
#include "engine/ui/properties/LayerPropertiesHost+Resolve.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace pemlark {
namespace {

// Turns a channel key into the layer's property reference. Both callers check the result for null
// before they use it.
template <class L>
KeyframePropertyRefPtr refOf(const L& layer, const char* channel) {
    return layer.getKeyframePropertyRef(KeyframeChannel::channel(channel));
}

// The tweened value at the frame, else the stored one.
template <class T, class L>
std::optional<T> keyframedValue(const L& layer, const char* channel, int64_t frame) {
    const KeyframePropertyRefPtr ref = refOf(layer, channel);
    if (!ref) return std::nullopt;
    // The reference is dereferenced here, so the null check above has to come first.
    const KeyframeSingleValue v = findKeyframeValue(layer, *ref, frame);
    // The typed read gives a null pointer when the value holds another type, so T must be exactly
    // the stored type: Fill for path colours, RGBColor for a background, float for widths, trims
    // and volume. A mismatch ends in the caller's fallback, not in a conversion.
    const T* typed = v.as<T>();
    return typed ? std::optional<T>(*typed) : std::nullopt;
}

// The write side of keyframedValue. Whether a keyframe may be added is asked of the editor at each
// edit, so a change of that setting takes effect with the next slider value. A layer without the
// channel is left as it is and no step is recorded.
template <class L>
void editKeyframed(const ResolvedLayer<L>& r, std::string_view name, const char* channel, int64_t frame,
                   KeyframeSingleValue value) {
    const KeyframePropertyRefPtr ref = refOf(*r.layer, channel);
    if (!ref) return;
    editKeyframe(*r.editor, name, *r.layer, frame, shouldAutoAddKeyframes(*r.editor), ref, value);
}

// A value a slider reports, clamped; not a number gives the lower end.
float clamped(float v, float lo, float hi) { return v > lo ? std::min(v, hi) : lo; }

// Changes the path tool's default style by copying its state, letting the callback alter the copy
// and setting the whole state back, so the other parts of the state pass through unchanged. The
// refresh is asked for after the new state is in place. Without a path tool the callback does not
// run.
void updatePathTool(Editor& editor, const std::function<void(PathToolState::PathStyle&)>& change) {
    const auto tool = pathToolOf(editor);
    if (!tool) return;
    PathToolState state = tool->state();
    change(state.defaultPathStyle);
    tool->setState(std::move(state));
    editor.setNeedsRefresh(RefreshFlags::changeToolState);
}

// These keys must agree with the channels of the path layer. They are not shared between layer
// kinds: a path's fill is "fc", while a text layer's fill and a background's colour are "co".
const char* channelOf(PathColor color) { return color == PathColor::fill ? "fc" : "sc"; }
const char* channelOf(PathTrim trim) { return trim == PathTrim::start ? "st" : "et"; }

// Static edits through a get and set pair of one layer kind.
template <class L, class V>
void editStatic(const ResolvedLayer<L>& r, std::string_view name, const char* propertyId, V (*get)(const L&),
                void (*set)(L&, const V&), V value) {
    (void)edit<V>(*r.editor,
        name, *r.layer, [get](const BaseLayer& l) { return get(static_cast<const L&>(l)); },
        [set](BaseLayer& l, const V& v) { set(static_cast<L&>(l), v); }, PropertyId(propertyId), std::move(value));
}

}  // namespace

// The clear colour serves two cases: no path layer behind the id, and a channel without a Fill
// value.
Fill currentPathColor(const WeakLayerPropertiesHost& host, const GUID& layerId, PathColor color,
                      const LocalFrameProvider& localFrame) {
    const ResolvedLayer<PathLayer> r = resolveLayer<PathLayer>(host, layerId);
    if (!r) return Fill::color(RGBAColor::clear);
    // The local frame is asked for only once the layer is known to exist.
    return keyframedValue<Fill>(*r.layer, channelOf(color), localFrame()).value_or(Fill::color(RGBAColor::clear));
}

void setPathColor(const WeakLayerPropertiesHost& host, const ContinuousValue<Fill>& value, const GUID& layerId,
                  PathColor color, const LocalFrameProvider& localFrame) {
    const ResolvedLayer<PathLayer> r = resolveLayer<PathLayer>(host, layerId);
    if (!r) return;
    // The Fill is written as it came, so a gradient or a transparent colour reaches the layer
    // unchanged; only the tool's switch below depends on the alpha.
    editKeyframed(r, color == PathColor::fill ? PATH_FILL_COLOR_EDIT_NAME : PATH_STROKE_COLOR_EDIT_NAME,
                  channelOf(color), localFrame(), KeyframeSingleValue{value.currentValue});
    // Null here means a gradient, which counts as shown. For example, a fill with alpha byte 0
    // sets the tool's filled to false, while alpha byte 1 or a gradient sets it to true.
    const RGBAColor* c = value.currentValue.asColor();
    const bool shown = !c || c->aI() != 0;
    // The lambda captures by reference, which holds because updatePathTool runs it before
    // returning and does not keep it.
    updatePathTool(*r.editor, [&](PathToolState::PathStyle& style) {
        (color == PathColor::fill ? style.filled : style.stroked) = shown;
    });
}

// A width of 0 stands both for no layer and for a channel without a float.
float currentPathStrokeWidth(const WeakLayerPropertiesHost& host, const GUID& layerId,
                             const LocalFrameProvider& localFrame) {
    const ResolvedLayer<PathLayer> r = resolveLayer<PathLayer>(host, layerId);
    if (!r) return 0;
    return keyframedValue<float>(*r.layer, "sw", localFrame()).value_or(0);
}

void setPathStrokeWidth(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value, const GUID& layerId,
                        const LocalFrameProvider& localFrame) {
    const ResolvedLayer<PathLayer> r = resolveLayer<PathLayer>(host, layerId);
    if (!r) return;
    // The upper end is the largest finite float, so an infinite input is stored as a finite width.
    // For example, -3 and not a number both give 0, and 12.5 stays 12.5.
    const float width = clamped(value.currentValue, 0, std::numeric_limits<float>::max());
    editKeyframed(r, PATH_STROKE_WIDTH_EDIT_NAME, "sw", localFrame(), KeyframeSingleValue{width});
    // The tool gets the clamped width, not the reported one, so the layer and the tool's default
    // agree.
    updatePathTool(*r.editor, [&](PathToolState::PathStyle& style) { style.strokeWidth = width; });
}

// Start and end differ only in the channel key; with no layer both read as 0.
float currentPathTrim(const WeakLayerPropertiesHost& host, const GUID& layerId, PathTrim trim,
                      const LocalFrameProvider& localFrame) {
    const ResolvedLayer<PathLayer> r = resolveLayer<PathLayer>(host, layerId);
    if (!r) return 0;
    return keyframedValue<float>(*r.layer, channelOf(trim), localFrame()).value_or(0);
}

void setPathTrim(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value, const GUID& layerId,
                 PathTrim trim, const LocalFrameProvider& localFrame) {
    const ResolvedLayer<PathLayer> r = resolveLayer<PathLayer>(host, layerId);
    if (!r) return;
    // A reported 1.4 is stored as 1 and -0.2 as 0. Start and end are clamped separately, so
    // nothing here keeps the start below the end. The path tool's default style is not touched,
    // unlike for colour and width.
    editKeyframed(r, PATH_TRIM_EDIT_NAME, channelOf(trim), localFrame(),
                  KeyframeSingleValue{clamped(value.currentValue, 0, 1)});
}

// Measures the layer as part of the clip now open in the animation editor. The layer, the
// animation editor, its current clip and its project are all needed to build the query; if one is
// absent the result is an empty rectangle.
Rect pathContentBounds(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    const ResolvedLayer<PathLayer> r = resolveLayer<PathLayer>(host, layerId);
    const auto animationEditor = r ? r.editor->animationEditor() : nullptr;
    if (!animationEditor || !animationEditor->currentClip() || !animationEditor->project()) return {};
    BoundsQueryContext context(*animationEditor->currentClip(), animationEditor->currentRenderData(),
                               animationEditor->project()->id());
    context.parentClipIds = {animationEditor->currentClip()->id()};
    // The context takes only a raw pointer to the resources, so this local must stay alive until
    // calculateBounds has returned.
    const auto resources = animationEditor->projectResources();
    context.projectResources = resources.get();
    context.services = &animationEditor->renderDataServices();
    return r.layer->calculateBounds(context);
}

// Reads the stored resolution directly. It has no channel, so no frame is needed; 0 lies outside
// the settable range and therefore marks a camera that could not be resolved.
int64_t currentCameraSide(const WeakLayerPropertiesHost& host, const GUID& layerId, CameraSide side) {
    const ResolvedLayer<CameraLayer> r = resolveLayer<CameraLayer>(host, layerId);
    if (!r) return 0;
    return side == CameraSide::width ? r.layer->resolution.width : r.layer->resolution.height;
}

void setCameraSide(const WeakLayerPropertiesHost& host, int64_t value, const GUID& layerId, CameraSide side) {
    const ResolvedLayer<CameraLayer> r = resolveLayer<CameraLayer>(host, layerId);
    if (!r) return;
    // The side and the pivot are two edits, and the group opened here makes them one undo step.
    // The early return stands before beginEdits, so that an opened group reaches endEdits below.
    // Without a history both edits still run, only ungrouped.
    const auto history = r.editor->history();
    if (history) (void)history->beginEdits();
    // An entered 0 becomes 1 and 5000 becomes 4096.
    const int64_t v = std::clamp(value, Resolution::minValue, Resolution::maxValue);
    // The template arguments are spelled out because a lambda does not convert to a function
    // pointer while they are being deduced. The lambdas must capture nothing for the same
    // conversion to work. Each side has its own property id.
    if (side == CameraSide::width)
        editStatic<CameraLayer, int64_t>(
            r, LAYER_PROPERTY_EDIT_NAME, "CameraLayer.resolution.width",
            [](const CameraLayer& l) { return l.resolution.width; },
            [](CameraLayer& l, const int64_t& w) { l.resolution.width = w; }, v);
    else
        editStatic<CameraLayer, int64_t>(
            r, LAYER_PROPERTY_EDIT_NAME, "CameraLayer.resolution.height",
            [](const CameraLayer& l) { return l.resolution.height; },
            [](CameraLayer& l, const int64_t& h) { l.resolution.height = h; }, v);
    // Runs after the new side is written, so that the pivot is adjusted to the new resolution, and
    // before endEdits, so that it joins the same step.
    if (const auto animationEditor = r.editor->animationEditor())
        (void)autoAdjustPivot(*animationEditor, AutoAdjustPivotAction{r.layer->id(), std::nullopt}, true, nullptr);
    if (history) history->endEdits();
}

// The darkening is a static property, so this reads the same at every frame.
float currentCameraDarkening(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    const ResolvedLayer<CameraLayer> r = resolveLayer<CameraLayer>(host, layerId);
    return r ? r.layer->outsideDarkening : 0;
}

void setCameraDarkening(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value,
                        const GUID& layerId) {
    // A reported 1.5 is stored as 1. The write goes through the camera's property record and needs
    // no local frame.
    const ResolvedLayer<CameraLayer> r = resolveLayer<CameraLayer>(host, layerId);
    if (!r) return;
    (void)edit(*r.editor, LAYER_PROPERTY_EDIT_NAME, *r.layer, cameraLayerProperties().outsideDarkening,
                         clamped(value.currentValue, 0, 1));
}

void resetParallaxOffset(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    const ResolvedLayer<CameraLayer> r = resolveLayer<CameraLayer>(host, layerId);
    // The transform is evaluated against the animation editor's current render data, so without
    // that editor there is nothing to read and the offset stays as it was.
    const auto animationEditor = r ? r.editor->animationEditor() : nullptr;
    if (!animationEditor) return;
    // The evaluated transform; a camera not yet in the set gets its default render data there.
    const AffineTransform m = r.layer->getCurrentTransform(animationEditor->currentRenderData()).getAffineTransform();
    // Only the translation is taken; rotation and scale of the transform do not enter the offset.
    // A transform with tx 12.5 and ty -4 stores the offset (12.5, -4).
    editStatic<CameraLayer, Float2>(
        r, LAYER_PROPERTY_EDIT_NAME, "CameraLayer.baseParallaxOffset",
        [](const CameraLayer& l) { return l.baseParallaxOffset; },
        [](CameraLayer& l, const Float2& o) { l.baseParallaxOffset = o; }, Float2{float(m.tx), float(m.ty)});
}

// The fallback 0 is in decibels, so it means unchanged loudness, not silence.
float currentAudioVolume(const WeakLayerPropertiesHost& host, const GUID& layerId,
                         const LocalFrameProvider& localFrame) {
    const ResolvedLayer<AudioClipLayer> r = resolveLayer<AudioClipLayer>(host, layerId);
    if (!r) return 0;
    return keyframedValue<float>(*r.layer, "v", localFrame()).value_or(0);
}

void setAudioVolume(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value, const GUID& layerId,
                    const LocalFrameProvider& localFrame) {
    const ResolvedLayer<AudioClipLayer> r = resolveLayer<AudioClipLayer>(host, layerId);
    if (!r) return;
    // A reported 25 is stored as 10. Not a number gives the lower end, which is -60 here and not
    // 0.
    editKeyframed(r, AUDIO_VOLUME_EDIT_NAME, "v", localFrame(),
                  KeyframeSingleValue{clamped(value.currentValue, AUDIO_VOLUME_MIN, AUDIO_VOLUME_MAX)});
}

// The offset is a whole number of frames shown as a float, which is exact up to 16777216; larger
// counts may be rounded in the display while the stored value keeps its precision.
float currentAudioOffset(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    const ResolvedLayer<AudioClipLayer> r = resolveLayer<AudioClipLayer>(host, layerId);
    return r ? float(r.layer->startOffset) : 0;
}

void setAudioOffset(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value, const GUID& layerId) {
    const ResolvedLayer<AudioClipLayer> r = resolveLayer<AudioClipLayer>(host, layerId);
    if (!r) return;
    const float v = value.currentValue;
    // Truncated toward zero; what no frame count holds stops at the ends.
    int64_t frames = 0;
    // Converting a float outside the integer range is undefined in C++, so the bound, slightly
    // below 2^63, is tested before the cast. For example, 12.9 gives 12 and 0.7 gives 0; -3 and
    // not a number fail both tests and keep the initial 0.
    if (v >= 9.2e18f) frames = std::numeric_limits<int64_t>::max();
    else if (v > 0) frames = int64_t(std::trunc(v));
    (void)edit(*r.editor, AUDIO_OFFSET_EDIT_NAME, *r.layer, audioClipLayerProperties().startOffset, frames);
}

Fill currentBackgroundColor(const WeakLayerPropertiesHost& host, const GUID& layerId,
                            const LocalFrameProvider& localFrame) {
    const ResolvedLayer<BackgroundLayer> r = resolveLayer<BackgroundLayer>(host, layerId);
    if (!r) return Fill::color(RGBAColor(RGBColor::black, 1));
    // The fallback is the layer's own stored colour; black is used only when there is no layer.
    // The channel holds RGB without alpha, so alpha 1 is added for the colour control.
    const RGBColor c = keyframedValue<RGBColor>(*r.layer, "co", localFrame()).value_or(r.layer->color);
    return Fill::color(RGBAColor(c, 1));
}

void setBackgroundColor(const WeakLayerPropertiesHost& host, const ContinuousValue<Fill>& value, const GUID& layerId,
                        const LocalFrameProvider& localFrame) {
    const ResolvedLayer<BackgroundLayer> r = resolveLayer<BackgroundLayer>(host, layerId);
    const RGBAColor* c = value.currentValue.asColor();
    // A gradient has no single colour, so it leaves here before a step is recorded or a refresh is
    // asked for.
    if (!r || !c) return;
    editKeyframed(r, BACKGROUND_COLOR_EDIT_NAME, "co", localFrame(), KeyframeSingleValue{c->rgb});
    // During a drag each value is only written as an edit; this further refresh is asked for once,
    // after the last value is in place.
    if (value.state.isEnded()) r.editor->setNeedsRefresh(RefreshFlags::modifyAnimation);
}

bool currentBackgroundFlag(const WeakLayerPropertiesHost& host, const GUID& layerId, BackgroundFlag flag) {
    const ResolvedLayer<BackgroundLayer> r = resolveLayer<BackgroundLayer>(host, layerId);
    if (!r) return false;
    // Every flag other than infinite reads includeInSymbols; the setter below chooses in the same
    // way, so a new flag needs a branch in both.
    return flag == BackgroundFlag::infinite ? r.layer->infinite : r.layer->includeInSymbols;
}

void setBackgroundFlag(const WeakLayerPropertiesHost& host, bool value, const GUID& layerId, BackgroundFlag flag) {
    const ResolvedLayer<BackgroundLayer> r = resolveLayer<BackgroundLayer>(host, layerId);
    if (!r) return;
    // The chosen property record tells edit which of the two switches to write; there is no frame,
    // so the switch holds for the whole layer.
    const BackgroundLayerProperties& p = backgroundLayerProperties();
    (void)edit(*r.editor, LAYER_PROPERTY_EDIT_NAME, *r.layer,
                         flag == BackgroundFlag::infinite ? p.infinite : p.includeInSymbols, value);
}

void presentEffectsLibrary(const WeakLayerPropertiesHost& host, const std::shared_ptr<ui::ViewController>& inspector) {
    // The locked pointer keeps the host alive while its editor is in use. No layer is resolved
    // here.
    const auto h = host.lock();
    const auto editor = h ? h->getEditor() : nullptr;
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    if (!animationEditor) return;
    presentLibrary(*animationEditor, LibraryPresentation{false, false, true, inspector});
}

void presentLayerEffectActions(const WeakLayerPropertiesHost& host, const std::shared_ptr<ui::View>& from,
                               const GUID& layerId) {
    const auto h = host.lock();
    const auto editor = h ? h->getEditor() : nullptr;
    // The popover is offered only where the editor's view controller also implements
    // EffectActionsPresenter. The cast gives null for another controller or for none, and the tap
    // then does nothing. The layer id is passed on without being resolved here.
    auto* presenter = editor ? dynamic_cast<EffectActionsPresenter*>(editor->viewController().get()) : nullptr;
    if (presenter) presenter->presentEffectActionsPopover(nullptr, layerId, from, nullptr);
}

}  // namespace pemlark
