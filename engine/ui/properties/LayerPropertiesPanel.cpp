/*
 * Turns a layer's id and type into the ordered list of inspector groups. layerPropertyGroups first
 * tries the effects group; if the editor's selected effect targets the layer, that effect's
 * controls stand in for the layer's own, otherwise buildLayerPropertiesPanel picks groups by type.
 * The callbacks made here capture the weak host, the id and often the frame provider, not the
 * layer, and go through the host again when they run. Facts that decide whether a control exists
 * or how far its range goes are read once while building, so they stay as they were until the
 * groups are built again.
 */
#include "engine/ui/properties/LayerPropertiesPanel.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationPlaybackEngine.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/camera/CameraLayer+Properties.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer+Properties.hpp"
#include "engine/model/layers/symbol/SymbolLayer+Properties.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/TextDescriptor.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/toolkit/inspector/LibraryResourceHandle.hpp"
#include "engine/ui/inspector/EffectInspectorControls.hpp"
#include "engine/ui/inspector/EffectsListControlCell.hpp"
#include "engine/ui/inspector/FrameMarkerPickerControlCell.hpp"
#include "engine/ui/properties/BlendingControls.hpp"
#include "engine/ui/properties/CornerRadiusControl.hpp"
#include "engine/ui/properties/FontPickers.hpp"
#include "engine/ui/properties/LayerPropertiesHost+Resolve.hpp"
#include "engine/ui/properties/LayerPropertyPickers.hpp"
#include "engine/ui/properties/PropertyOptions.hpp"
#include "engine/ui/properties/StyleAndMediaControls.hpp"
#include "engine/ui/properties/TextAndTimeControls.hpp"
#include "engine/ui/properties/TransformControls.hpp"
#include "platform/ui/controls/Label.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pemlark {
namespace {

// Three lines of the note's text at the side panel's width, with the cell's insets.
constexpr double GRADIENT_NOTE_HEIGHT = 76;

// The same prefix and layer give the same id at each build, so two controls of one layer need
// different prefixes. Different kinds may share one: fill_color_ serves text, path and background
// layers, which never meet on one layer id.
GUID panelControlId(std::string_view prefix, const GUID& layerId) { return GUID(std::string(prefix) + layerId.text()); }

// Goes with sliders whose range is a fraction, such as 0 to 1 for opacity or 0 to 2 for line
// spacing. Sizes, widths and offsets use panelAbsolute instead.
std::shared_ptr<const ValueFormat<float>> panelPercent() { return std::make_shared<PercentageFloatFormat>(0); }

// Callers ask for one decimal on sizes, widths and symbol time and for none on the audio offset;
// the font size alone passes a suffix, px.
std::shared_ptr<const ValueFormat<float>> panelAbsolute(int decimals, std::string suffix = {}) {
    AbsoluteFloatFormatOptions o;
    o.decimals = decimals;
    o.suffix = std::move(suffix);
    return std::make_shared<AbsoluteFloatFormat>(o);
}

// min and max bound the slider in the units of the stored value, before formatting. labelKey is
// handed on as a key, whereas panelDropdown localizes its label itself.
SliderControl panelSlider(std::string_view prefix, const GUID& layerId, const char* labelKey, float min, float max,
                     std::shared_ptr<const ValueFormat<float>> format, std::function<float()> current,
                     std::function<void(const ContinuousValue<float>&)> onChange) {
    return labelledSlider(panelControlId(prefix, layerId), labelKey, min, max, std::move(format), std::move(current),
                          std::move(onChange));
}

// The string that current returns is what the closed dropdown shows, while onChange gets the whole
// picked item. The two must concern the same property, or the control would show one thing and
// change another.
DropdownControl panelDropdown(std::string_view prefix, const GUID& layerId, const char* labelKey,
                         std::vector<DropdownControl::Group> options, std::function<std::string()> current,
                         std::function<void(const DropdownControl::Item&, const DropdownControl::DropdownContext&)>
                             onChange) {
    DropdownControl d;
    d.id = panelControlId(prefix, layerId);
    d.label = localized(labelKey);
    d.options = std::move(options);
    d.current = std::move(current);
    d.onChange = std::move(onChange);
    // The control stays enabled even if its layer has gone; that case is met inside the callbacks,
    // which then show a fallback or do nothing.
    d.disabledIf = [] { return false; };
    return d;
}

// A toggle of a Boolean of class L, its id the action key and "_" before the layer id.
template <class L>
ToggleControl panelFlagToggle(const WeakLayerPropertiesHost& host, const GUID& layerId, std::string_view action,
                         const char* labelKey, const LayerProperty<L, bool>& property) {
    ToggleControl t;
    // Because the id is made from the action key, two toggles on one layer that shared an action
    // would also share an id.
    t.id = panelControlId(std::string(action) + "_", layerId);
    t.label = localized(labelKey);
    t.current = [host, layerId, property] { return layerFlag<L>(host, layerId, property); };
    // action is a view whose text may not outlive this call, so the closure takes its own string.
    // The property descriptor is captured by copy for the same reason.
    t.onChange = [host, layerId, action = std::string(action), property](bool on) {
        applyLayerFlag<L>(host, on, layerId, action, property);
    };
    t.disabledIf = [] { return false; };
    return t;
}

// Without a key the group has no title at all, which differs from a localized empty one. The
// nullptr, 0 and empty callback fill the places where addLayerEffectsGroup puts its add button,
// its -4 and its actions menu, so groups made here have no such button or menu.
InspectorControlGroup panelGroup(std::optional<std::string> titleKey, std::vector<AnyInspectorControl> controls) {
    return InspectorControlGroup(titleKey ? std::optional<std::string>(localized(*titleKey)) : std::nullopt, nullptr, 0,
                                 {}, std::move(controls));
}

// The kind's keyframed opacity reference, from the layer when it resolves (none: the slider shows
// its fallback and drops changes).
KeyframePropertyRefPtr panelOpacityRef(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    // This lookup runs while the group is being built, unlike the value callbacks, which resolve
    // the layer when they are called.
    const ResolvedLayer<BaseLayer> r = resolveAnyLayer(host, layerId);
    return r ? r.layer->getKeyframePropertyRef(KeyframeChannel::channel("op")) : nullptr;
}

// L must be the exact class of the layer, since the callbacks resolve the layer as that class and
// a mismatch leaves controls that show fallbacks and ignore input. passthrough is handed on to the
// blend mode control: vector, symbol, group and standard layers pass true, pixel, text and path
// layers false.
template <class L>
InspectorControlGroup panelBlendingGroup(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                    const LocalFrameProvider& frame, bool passthrough) {
    return panelGroup("property_group.blending",
                  {makeOpacityControl<L>(host, layerId, panelOpacityRef(host, layerId), frame),
                   makeBlendModeControl(
                       layerId, passthrough, [host, layerId] { return currentBlendModeTitle<L>(host, layerId); },
                       [host, layerId](const DropdownControl::Item& item, const DropdownControl::DropdownContext& c) {
                           // The dropdown context goes on to setBlendMode; the dropdowns made
                           // through panelDropdown in this file drop it.
                           setBlendMode<L>(host, item, c, layerId);
                       })});
}

// L decides which class the transform callbacks require, under the same exact match as in
// panelBlendingGroup; the group around the control is the same for all classes.
template <class L>
InspectorControlGroup panelTransformGroup(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                     const LocalFrameProvider& frame) {
    return makeTransformGroup(layerId, makeTransformControl<L>(host, layerId, frame));
}

// Adds the text-specific groups in the order they are shown: font, style, layout, trim. The caller
// has already added blending and transform, so these come after them.
void appendTextGroups(const WeakLayerPropertiesHost& host, const GUID& id, const LocalFrameProvider& frame,
                      std::vector<InspectorControlGroup>& groups) {
    // The helper captures by reference because it runs only during this call. The two callbacks
    // inside outlive it and therefore copy host, id, which and frame; a reference there would
    // dangle once the panel is built. One value of which drives both reading and writing, so a
    // slider cannot show one property and change another.
    const auto textSlider = [&](std::string_view prefix, const char* label, float min, float max,
                                std::shared_ptr<const ValueFormat<float>> format, TextLayerSlider which) {
        return panelSlider(
            prefix, id, label, min, max, std::move(format),
            [host, id, which, frame] { return textLayerSliderValue(host, id, which, frame); },
            [host, id, which, frame](const ContinuousValue<float>& v) {
                applyTextLayerSlider(host, v, id, which, frame);
            });
    };
    const auto textColor = [&](std::string_view prefix, const char* label, TextLayerColor which) {
        ColorControl c;
        c.id = panelControlId(prefix, id);
        c.label = localized(label);
        // Text colours accept transparency but no gradient. Path colours accept both, and the
        // background colour accepts neither.
        c.canSelectAlpha = true;
        c.canSelectGradient = false;
        c.current = [host, id, which, frame] { return textLayerColorValue(host, id, which, frame); };
        c.onChange = [host, id, which, frame](const ContinuousValue<Fill>& v) {
            applyTextLayerColor(host, v, id, which, frame);
        };
        return c;
    };
    // The size starts at 1, so the slider cannot shrink text to nothing. The two dropdowns come
    // from the public builders below and bring their own callbacks.
    groups.push_back(panelGroup("property_group.font",
                            {makeTypefaceDropdown(host, id), makeFontStyleDropdown(host, id),
                             textSlider("font_size_", "property.font_size", 1, 512, panelAbsolute(1, "px"),
                                        TextLayerSlider::fontSize)}));
    // The stroke width of text is a fraction from 0 to 1 shown as a percentage, whereas a path's
    // stroke width is an absolute length limited by panelPathSizeLimit.
    groups.push_back(panelGroup("property_group.style",
                            {textColor("fill_color_", "property.color", TextLayerColor::fill),
                             textColor("stroke_color_", "property.stroke_color", TextLayerColor::stroke),
                             textSlider("stroke_width_", "property.stroke_width", 0, 1, panelPercent(),
                                        TextLayerSlider::strokeWidth)}));
    // Letter spacing may go below zero, down to -0.2, to draw letters closer together; line
    // spacing runs from 0 to 2, so its middle value is 1.
    groups.push_back(panelGroup("property_group.layout",
                            {makeTextAlignmentDropdown(host, id),
                             textSlider("line_spacing_", "property.line_spacing", 0, 2, panelPercent(),
                                        TextLayerSlider::lineSpacing),
                             textSlider("letter_spacing_", "property.letter_spacing", -0.2f, 1, panelPercent(),
                                        TextLayerSlider::letterSpacing)}));
    // Text can be trimmed at its end only; a path gets both a start and an end slider.
    groups.push_back(panelGroup("property_group.trim", {textSlider("end_trim_", "property.end_trim", 0, 1, panelPercent(),
                                                               TextLayerSlider::endTrim)}));
}

// Whether the clip the symbol shows has frame markers (looked up at every build).
bool symbolClipHasMarkers(const WeakLayerPropertiesHost& host, const GUID& id) {
    const ResolvedLayer<SymbolLayer> r = resolveLayer<SymbolLayer>(host, id);
    const auto animationEditor = r ? r.editor->animationEditor() : nullptr;
    // The clip is found by the layer's clip reference together with the project's id, so both the
    // project and the engine are needed. A gap anywhere in this chain, or an unknown clip, counts
    // as having no markers.
    if (!animationEditor || !animationEditor->project() || !r.editor->engine()) return false;
    const auto& clips = r.editor->engine()->animationClips();
    const auto clip = clips ? clips->get(r.layer->clip, animationEditor->project()->id()) : nullptr;
    return clip && !clip->data.markers.empty();
}

// Order on screen is blending, transform, symbol, time. The time slider needs the local frame to
// read and write, while the clip, loop mode and two toggles are bound by host and id alone.
void appendSymbolGroups(const WeakLayerPropertiesHost& host, const GUID& id, const LocalFrameProvider& frame,
                        std::vector<InspectorControlGroup>& groups) {
    const SymbolLayerProperties& p = symbolLayerProperties();
    // Built first, appended last.
    std::vector<AnyInspectorControl> time{panelSlider(
        "symbol_time_", id, "property.time", 1, 100, panelAbsolute(1), [host, id, frame] { return symbolTimeValue(host, id, frame); },
        [host, id, frame](const ContinuousValue<float>& v) { applySymbolTime(host, v, id, frame); })};
    // The marker picker joins the slider in the same group. Since the test runs at build time, a
    // first marker added to the clip later brings the picker in with the next build.
    if (symbolClipHasMarkers(host, id)) time.emplace_back(FrameMarkerPickerControl{panelControlId("symbol_time_picker_", id), id});
    groups.push_back(panelBlendingGroup<SymbolLayer>(host, id, frame, true));
    groups.push_back(panelTransformGroup<SymbolLayer>(host, id, frame));
    groups.push_back(panelGroup("property_group.symbol",
                            {makeSymbolClipControl(host, id), makeLoopModeDropdown(host, id),
                             panelFlagToggle<SymbolLayer>(host, id, "action.layer_use_own_frame_rate",
                                                     "property.use_own_frame_rate", p.useOwnFrameRate),
                             panelFlagToggle<SymbolLayer>(host, id, "action.layer_toggle_mute", "property.muted", p.muted)}));
    groups.push_back(panelGroup("property.time", std::move(time)));
}

// Takes no frame provider: the opacity here is read and set without a local frame. The group is
// therefore put together by hand, as panelBlendingGroup ties its opacity to a keyframe reference
// and a frame. Standard layers get no transform group.
void appendStandardGroups(const WeakLayerPropertiesHost& host, const GUID& id, std::vector<InspectorControlGroup>& groups) {
    const StandardAnimationLayerProperties& p = standardAnimationLayerProperties();
    SliderControl opacity = panelSlider(
        "opacity_", id, "property.opacity", 0, 1, panelPercent(), [host, id] { return currentStandardLayerOpacity(host, id); },
        [host, id](const ContinuousValue<float>& v) { setStandardLayerOpacity(host, v, id); });
    DropdownControl blend = makeBlendModeControl(
        id, true, [host, id] { return currentBlendModeTitle<StandardAnimationLayer>(host, id); },
        [host, id](const DropdownControl::Item& item, const DropdownControl::DropdownContext& c) {
            setBlendMode<StandardAnimationLayer>(host, item, c, id);
        });
    groups.push_back(panelGroup("property_group.blending", {std::move(opacity), std::move(blend)}));
    // Both toggles name their undo action in the first key and their label in the second; the
    // action key also becomes part of the control's id.
    groups.push_back(panelGroup("property_group.playback",
                            {panelFlagToggle<StandardAnimationLayer>(host, id, "action.layer_toggle_onion_skin",
                                                                "property.onion_skin_enabled", p.onionSkinEnabled),
                             panelFlagToggle<StandardAnimationLayer>(host, id, "action.layer_toggle_mute", "property.muted",
                                                                p.muted)}));
}

// The larger canvas side, at most 500 (500 without the editor).
float panelPathSizeLimit(const WeakLayerPropertiesHost& host) {
    const auto h = host.lock();
    const auto editor = h ? h->getEditor() : nullptr;
    if (!editor) return 500;
    const Int2 size = editor->options().pixelLayerSize;
    // The limit is read at build time. A canvas of 320 by 240 gives max(320, 240) = 320, while
    // 1920 by 1080 gives min(500, 1920) = 500.
    return std::min(500.0f, float(std::max(size.x, size.y)));
}

// Makes the fill and the stroke colour alike, with which choosing the side that both current and
// onChange act on.
ColorControl panelPathColor(const WeakLayerPropertiesHost& host, const GUID& id, const LocalFrameProvider& frame,
                            std::string_view prefix, const char* label, PathColor which) {
    ColorControl c;
    c.id = panelControlId(prefix, id);
    c.label = localized(label);
    c.canSelectAlpha = true;
    c.canSelectGradient = true;
    c.current = [host, id, which, frame] { return currentPathColor(host, id, which, frame); };
    c.onChange = [host, id, which, frame](const ContinuousValue<Fill>& v) { setPathColor(host, v, id, which, frame); };
    // Gives the colour control the path's bounds on request, looked up anew at each call. The text
    // and background colours allow no gradient and leave this callback unset.
    c.getContentBounds = [host, id] { return pathContentBounds(host, id); };
    return c;
}

void appendPathGroups(const WeakLayerPropertiesHost& host, const GUID& id, const LocalFrameProvider& frame,
                      std::vector<InspectorControlGroup>& groups) {
    // As in appendTextGroups, the helper may capture by reference while its inner callbacks must
    // copy, because they run after this function has returned.
    const auto trim = [&](std::string_view prefix, const char* label, PathTrim which) {
        return panelSlider(
            prefix, id, label, 0, 1, panelPercent(), [host, id, which, frame] { return currentPathTrim(host, id, which, frame); },
            [host, id, which, frame](const ContinuousValue<float>& v) { setPathTrim(host, v, id, which, frame); });
    };
    groups.push_back(panelBlendingGroup<PathLayer>(host, id, frame, false));
    groups.push_back(panelTransformGroup<PathLayer>(host, id, frame));
    // The corner radius stands in an untitled group of its own. Its builder is not given frame and
    // makes an equivalent provider itself.
    groups.push_back(panelGroup(std::nullopt, {makeCornerRadiusControl(host, id)}));
    // The stroke width shares its upper bound with the corner radius, both taken from
    // panelPathSizeLimit. The colours and the width follow the local frame; the alignment, cap and
    // join dropdowns are bound by host and id alone.
    groups.push_back(panelGroup(
        "property_group.path_style",
        {panelPathColor(host, id, frame, "fill_color_", "property.fill_color.short", PathColor::fill),
         panelPathColor(host, id, frame, "stroke_color_", "property.stroke_color.short", PathColor::stroke),
         panelSlider(
             "stroke_width_", id, "property.stroke_width", 0, panelPathSizeLimit(host), panelAbsolute(1),
             [host, id, frame] { return currentPathStrokeWidth(host, id, frame); },
             [host, id, frame](const ContinuousValue<float>& v) { setPathStrokeWidth(host, v, id, frame); }),
         makeStrokeAlignmentControl(host, id), makeCapStyleControl(host, id), makeJoinStyleControl(host, id)}));
    groups.push_back(panelGroup("property_group.trim", {trim("start_trim_", "property.start_trim", PathTrim::start),
                                                        trim("end_trim_", "property.end_trim", PathTrim::end)}));
}

// A camera gets a transform but no blending group. Resolution and darkening follow, and the
// parallax group comes last because it is the one that may be left out.
void appendCameraGroups(const WeakLayerPropertiesHost& host, const GUID& id, const LocalFrameProvider& frame,
                        std::vector<InspectorControlGroup>& groups) {
    groups.push_back(panelTransformGroup<CameraLayer>(host, id, frame));
    DualInputControl<int64_t> resolution;
    resolution.id = GUID();  // a new id at every build
    resolution.leftLabel = localized("property.width");
    resolution.rightLabel = localized("property.height");
    // Each side is read and written separately through CameraSide. The values are whole numbers
    // handed over as they are, without the ContinuousValue wrapper that sliders use.
    resolution.leftValue = [host, id] { return currentCameraSide(host, id, CameraSide::width); };
    resolution.rightValue = [host, id] { return currentCameraSide(host, id, CameraSide::height); };
    resolution.onLeftValueChange = [host, id](const int64_t& v) { setCameraSide(host, v, id, CameraSide::width); };
    resolution.onRightValueChange = [host, id](const int64_t& v) { setCameraSide(host, v, id, CameraSide::height); };
    // One range is assigned to both fields, so width and height obey the same limits.
    resolution.leftRange = resolution.rightRange = {Resolution::minValue, Resolution::maxValue};
    groups.push_back(panelGroup("property.resolution", {std::move(resolution)}));
    // Both darkening controls work without a local frame. The toggle uses the general property
    // edit name as its action, so its id is built from that name; a second toggle made with the
    // same name on this layer would clash with it.
    groups.push_back(panelGroup(
        "property.camera_darkening",
        {panelSlider(
             "camera_darkening_", id, "property.camera_darkening_amount", 0, 1, panelPercent(),
             [host, id] { return currentCameraDarkening(host, id); },
             [host, id](const ContinuousValue<float>& v) { setCameraDarkening(host, v, id); }),
         panelFlagToggle<CameraLayer>(host, id, LAYER_PROPERTY_EDIT_NAME, "property.camera_darkening_always",
                                      cameraLayerProperties().alwaysDarkenOutside)}));
    // Only when the current clip holds a parallax effect.
    const auto h = host.lock();
    const auto editor = h ? h->getEditor() : nullptr;
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    // The conditional yields a temporary pointer, and binding it to a const reference keeps that
    // temporary alive until the function ends.
    const auto& clip = animationEditor ? animationEditor->currentClip() : nullptr;
    // typeCounts is indexed by the numeric value of LayerType. Returning here leaves the groups
    // added above in place, so a group that should appear for all cameras has to be added before
    // this line.
    if (!clip || clip->layers.typeCounts()[size_t(LayerType::parallaxEffect)] < 1) return;
    ButtonControl reset;
    reset.id = panelControlId("reset_parallax_offset_", id);
    reset.label = localized("property.camera_parallax_reset");
    reset.backgroundColor = theme::colors().foreground_20;
    reset.tintColor = theme::colors().foreground_90;
    // The press handler resolves the camera by id when pressed, so it holds nothing of the clip
    // examined above.
    reset.onPress = [host, id] { resetParallaxOffset(host, id); };
    groups.push_back(panelGroup("property.camera_parallax", {std::move(reset)}));
}

// Unlike the other builders, this one looks the layer up in the current clip, because it also
// needs the drawing that belongs to it.
void appendAudioGroup(const WeakLayerPropertiesHost& host, const GUID& id, const LocalFrameProvider& frame,
                      std::vector<InspectorControlGroup>& groups) {
    const auto h = host.lock();
    const auto editor = h ? h->getEditor() : nullptr;
    const auto animationEditor = editor ? editor->animationEditor() : nullptr;
    const auto& clip = animationEditor ? animationEditor->currentClip() : nullptr;
    const auto layer = clip ? clip->layers[id] : nullptr;
    // drawingId is optional and must be tested before it is dereferenced; a layer without one is
    // treated like a layer that was not found.
    const auto drawing = layer && layer->drawingId ? clip->getDrawing(*layer->drawingId) : nullptr;
    // Without a drawing there is no length to bound the offset slider, so the whole group is left
    // out, volume included.
    if (!drawing) return;
    // The format gets the same -30 that is the slider's lower end.
    auto volumeFormat = std::make_shared<DecibelFloatFormat>(-30.0f);
    // The offset runs up to the drawing's length with both end frames counted: start 10 and end 33
    // give 33 - 10 + 1 = 24. The length is taken at build time. Volume follows the local frame,
    // the offset does not.
    groups.push_back(panelGroup(
        "property_group.audio",
        {panelSlider(
             "volume_", id, "property.volume", -30, 10, std::move(volumeFormat),
             [host, id, frame] { return currentAudioVolume(host, id, frame); },
             [host, id, frame](const ContinuousValue<float>& v) { setAudioVolume(host, v, id, frame); }),
         panelSlider(
             "audio_offset_", id, "property.audio_offset", 0, float(drawing->end - drawing->start + 1),
             panelAbsolute(0), [host, id] { return currentAudioOffset(host, id); },
             [host, id](const ContinuousValue<float>& v) { setAudioOffset(host, v, id); })}));
}

// A background gets neither blending nor transform, only its colour and two switches in two
// untitled groups. The colour follows the local frame, the switches do not.
void appendBackgroundGroups(const WeakLayerPropertiesHost& host, const GUID& id, const LocalFrameProvider& frame,
                            std::vector<InspectorControlGroup>& groups) {
    ColorControl color;
    color.id = panelControlId("fill_color_", id);
    color.label = localized("property.color");
    color.canSelectAlpha = false;
    color.canSelectGradient = false;
    color.current = [host, id, frame] { return currentBackgroundColor(host, id, frame); };
    color.onChange = [host, id, frame](const ContinuousValue<Fill>& v) { setBackgroundColor(host, v, id, frame); };
    // which is copied into both callbacks, so each switch reads and writes the same flag. The
    // switches call the background functions directly instead of going through panelFlagToggle,
    // and so pass no action key.
    const auto flag = [&](std::string_view prefix, const char* label, BackgroundFlag which) {
        ToggleControl t;
        t.id = panelControlId(prefix, id);
        t.label = localized(label);
        t.current = [host, id, which] { return currentBackgroundFlag(host, id, which); };
        t.onChange = [host, id, which](bool on) { setBackgroundFlag(host, on, id, which); };
        t.disabledIf = [] { return false; };
        return t;
    };
    groups.push_back(panelGroup(std::nullopt, {std::move(color)}));
    groups.push_back(panelGroup(std::nullopt,
                                {flag("infinite_background_", "property.infinite_background", BackgroundFlag::infinite),
                                 flag("include_in_symbols_", "property.include_in_symbols",
                                      BackgroundFlag::includeInSymbols)}));
}

}  // namespace

InspectorControlGroup gradientToolNoteGroup() {
    NoteControl note;
    // The note belongs to no layer, so its id is fixed; two of these groups in one panel would
    // share it.
    note.id = GUID("gradient_tool_note");
    note.text = localized("tool.gradient.no_gradient");
    note.cellHeight = GRADIENT_NOTE_HEIGHT;
    return panelGroup("tool.gradient", {std::move(note)});
}

SliderControl makeCornerRadiusControl(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    const auto h = host.lock();
    // Only a weak reference to the editor goes into the provider, so the control does not keep a
    // closed editor alive; with no editor now, the provider answers 0 at each later call.
    const LocalFrameProvider frame = currentLocalFrameOrZero(h ? h->getEditor() : nullptr);
    return panelSlider(
        "corner_radius_", layerId, "property.corner_radius", 0, panelPathSizeLimit(host), panelAbsolute(1),
        [host, layerId, frame] { return cornerRadiusValue(host, layerId, frame); },
        [host, layerId, frame](const ContinuousValue<float>& v) {
            // Just the current value is passed on, while the other slider handlers in this file
            // hand over the whole ContinuousValue.
            applyCornerRadius(host, v.currentValue, layerId, frame);
        });
}

// This control and the cap and join controls after it differ in the enum that fills the options,
// the id prefix, and the pair of text and apply functions. A copy made for a new property must
// change all of these together.
DropdownControl makeStrokeAlignmentControl(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    return panelDropdown(
        "stroke_alignment_", layerId, "property.stroke_alignment", dropdownOptions<StrokeAlignment>(),
        [host, layerId] { return strokeAlignmentText(host, layerId); },
        [host, layerId](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
            applyStrokeAlignment(host, item, layerId);
        });
}

DropdownControl makeCapStyleControl(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    return panelDropdown(
        "cap_style_", layerId, "property.cap_style", dropdownOptions<LineCapStyle>(),
        [host, layerId] { return capStyleText(host, layerId); },
        [host, layerId](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
            applyCapStyle(host, item, layerId);
        });
}

DropdownControl makeJoinStyleControl(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    return panelDropdown(
        "join_style_", layerId, "property.join_style", dropdownOptions<LineJoinStyle>(),
        [host, layerId] { return joinStyleText(host, layerId); },
        [host, layerId](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
            applyJoinStyle(host, item, layerId);
        });
}

InspectorControlGroup makeTransformGroup(const GUID& layerId, TransformControl control) {
    (void)layerId;
    return panelGroup("property_group.transform", {std::move(control)});
}

// Serves symbol layers and groups alike, so loopModeText and applyLoopMode have to cope with both
// classes.
DropdownControl makeLoopModeDropdown(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    return panelDropdown(
        "loop_mode_", layerId, "property.loop_mode", dropdownOptions<DummyLoopMode>(),
        [host, layerId] { return loopModeText(host, layerId); },
        [host, layerId](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
            applyLoopMode(host, item, layerId);
        });
}

LibraryControl makeSymbolClipControl(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    LibraryControl c;
    c.id = panelControlId("clip_selection_", layerId);
    c.label = localized("property.clip");
    c.cellHeight = 47;
    // The library is asked for animation clips. The field shows the clip's name, but a pick
    // arrives as a resource handle, which applySymbolClip turns into a change of the layer.
    c.resourceType = LibraryItemType::animationClip;
    c.current = [host, layerId] { return symbolClipName(host, layerId); };
    c.onChange = [host, layerId](const LibraryResourceHandle& picked) { applySymbolClip(host, picked, layerId); };
    return c;
}

DropdownControl makeTypefaceDropdown(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    // The family list is computed here, once per build, whereas the style dropdown asks for its
    // faces through dynamicOptions.
    DropdownControl d = panelDropdown(
        "typeface_dropdown_", layerId, "property.typeface", typefaceOptions(),
        [host, layerId] { return typefaceText(host, layerId); },
        [host, layerId](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
            applyTypeface(host, item, layerId);
        });
    // A family name too long for the field is cut off at the edge without an ellipsis.
    d.lineBreakMode = ui::LineBreakMode::byClipping;
    auto button = Button::make(ui::ButtonType::system);
    button->setTitleText(localized("editor.import_font"));
    // Importing fonts concerns no particular layer, so this callback holds the host and no layer
    // id.
    button->setOnPress([host] { presentFontImportPicker(host); });
    d.button = std::move(button);
    return d;
}

DropdownControl makeFontStyleDropdown(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    DropdownControl d = panelDropdown(
        "font_styleWeight_", layerId, "property.font_style", {}, [host, layerId] { return fontWeightText(host, layerId); },
        [host, layerId](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
            applyFontWeight(host, item, layerId);
        });
    // panelDropdown has just stored an empty option list; the reset makes it absent, so that
    // dynamicOptions is the one source. The faces depend on the layer's family, and a list fixed
    // at build time would still name the old family's faces after a new typeface is chosen.
    d.options.reset();
    d.dynamicOptions = [host, layerId] { return fontWeightOptions(host, layerId); };
    return d;
}

DropdownControl makeTextAlignmentDropdown(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    DropdownControl::Group group;
    // The options are written out by hand, which fixes both their order and the choice to these
    // three alignments.
    for (const TextAlignment a : {TextAlignment::left, TextAlignment::center, TextAlignment::right}) {
        DropdownControl::Item item;
        item.title = description(a);
        // The enum value itself travels with the item, while the title is just its description.
        item.data = a;
        group.items.push_back(std::move(item));
    }
    return panelDropdown(
        "text_alignment_", layerId, "property.text_alignment", {std::move(group)},
        [host, layerId] { return textAlignmentText(host, layerId); },
        [host, layerId](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
            applyTextAlignment(host, item, layerId);
        });
}

// True means that the selected effect's controls were added and the caller should leave out the
// layer's own. False does not mean that nothing was added: the effects group is there whenever the
// layer resolves.
bool addLayerEffectsGroup(const WeakLayerPropertiesHost& host, const GUID& layerId,
                          std::vector<InspectorControlGroup>& groups) {
    const ResolvedLayer<BaseLayer> r = resolveAnyLayer(host, layerId);
    if (!r) return false;
    auto add = Button::make(ui::ButtonType::system, {{0, 0}, {38, 38}});
    add->setImage(Icon::general_add.image());
    add->setTintColor(theme::colors().foreground_90);
    add->setAccessibilityIdentifier("inspector.effects.add");
    // The host is locked at the press, not now, and a missing anchor is passed on as null. The
    // button thus holds no strong reference to the screen it sits on.
    add->setOnPress([host] {
        const auto h = host.lock();
        presentEffectsLibrary(host, h ? h->effectsLibraryAnchor() : nullptr);
    });
    std::vector<AnyInspectorControl> controls;
    // A layer without effects still gets the group, with the add button and no list, so that a
    // first effect can be added.
    if (r.layer->effects && !r.layer->effects->empty())
        controls.emplace_back(EffectsListControl{panelControlId("effects_", layerId), layerId, r.editor});
    // The actions callback hands over shared ownership of the view it was called from, so that
    // view has to be owned by a shared pointer already; otherwise shared_from_this throws.
    groups.emplace_back(localized("effects"), std::move(add), -4,
                        [host, layerId](ui::View& from) {
                            presentLayerEffectActions(host, from.shared_from_this(), layerId);
                        },
                        std::move(controls));

    const auto animationEditor = r.editor->animationEditor();
    // No animation editor is treated as no selection, which ends in false below.
    const std::optional<GUID> selected =
        animationEditor ? animationEditor->editState().selectedEffect : std::optional<GUID>{};
    const auto effect = selected && r.editor->layerResolver() ? r.editor->layerResolver()->getLayer(*selected) : nullptr;
    // The selection belongs to the whole editor, so it may be an effect of another layer, or one
    // that no longer exists; neither may replace this layer's controls.
    if (!effect || effect->effectTargetId != layerId) return false;
    // The effect's own id and type go in here, not the layer's. Calling this function and not
    // layerPropertyGroups keeps the effect from getting an effects group of its own.
    buildLayerPropertiesPanel(host, effect->id(), effect->type(), groups);
    return true;
}

// Appends to groups and leaves what is there untouched, so the effects group added earlier stays
// on top. The type comes from the caller and is not checked against the layer; a wrong one gives
// controls whose callbacks fail the exact class match.
void buildLayerPropertiesPanel(const WeakLayerPropertiesHost& host, const GUID& layerId, LayerType type,
                               std::vector<InspectorControlGroup>& groups) {
    const auto h = host.lock();
    const auto editor = h ? h->getEditor() : nullptr;
    // One provider is shared by the frame-dependent controls below, so they agree on the frame
    // they read and write.
    const LocalFrameProvider frame = currentLocalFrameOrZero(editor);
    switch (type) {
    case LayerType::pixel:
        groups.push_back(panelBlendingGroup<PixelLayer>(host, layerId, frame, false));
        groups.push_back(panelTransformGroup<PixelLayer>(host, layerId, frame));
        return;
    case LayerType::vector:
        groups.push_back(panelBlendingGroup<VectorLayer>(host, layerId, frame, true));
        groups.push_back(panelTransformGroup<VectorLayer>(host, layerId, frame));
        return;
    case LayerType::text:
        groups.push_back(panelBlendingGroup<TextLayer>(host, layerId, frame, false));
        groups.push_back(panelTransformGroup<TextLayer>(host, layerId, frame));
        appendTextGroups(host, layerId, frame, groups);
        return;
    case LayerType::symbol: appendSymbolGroups(host, layerId, frame, groups); return;
    case LayerType::group: {
        groups.push_back(panelBlendingGroup<GroupLayer>(host, layerId, frame, true));
        groups.push_back(panelTransformGroup<GroupLayer>(host, layerId, frame));
        const ResolvedLayer<GroupLayer> r = resolveLayer<GroupLayer>(host, layerId);
        // The loop mode is offered unless the group is known to have a drawing. A group that does
        // not resolve also gets the dropdown, which then shows its fallback.
        if (!r || !r.layer->drawingId)
            groups.push_back(panelGroup("layer.group.short", {makeLoopModeDropdown(host, layerId)}));
        return;
    }
    case LayerType::path: appendPathGroups(host, layerId, frame, groups); return;
    case LayerType::camera: appendCameraGroups(host, layerId, frame, groups); return;
    case LayerType::transform: groups.push_back(panelTransformGroup<TransformLayer>(host, layerId, frame)); return;
    case LayerType::audioClip: appendAudioGroup(host, layerId, frame, groups); return;
    case LayerType::background: appendBackgroundGroups(host, layerId, frame, groups); return;
    case LayerType::standard: appendStandardGroups(host, layerId, groups); return;
    // These two kinds have no property groups; a video layer may still show the effects group
    // added by layerPropertyGroups.
    case LayerType::placeholder:
    case LayerType::video: return;
    default:
        // Effects get their controls from the inspector's own builder, which is handed the editor
        // itself, so without an editor nothing is added. Other unlisted types add nothing either.
        if (isEffect(type) && editor) addEffectInspectorControls(type, layerId, editor, groups);
        return;
    }
}

std::vector<InspectorControlGroup> layerPropertyGroups(const WeakLayerPropertiesHost& host, const GUID& layerId,
                                                       LayerType type) {
    std::vector<InspectorControlGroup> groups;
    // The order of the tests matters, because addLayerEffectsGroup also appends to groups:
    // placeholders and effects must be ruled out before it runs. A text layer with no effect
    // selected makes it return false and ends with seven groups: effects, blending, transform,
    // font, style, layout and trim. With one of its effects selected, the effects group is
    // followed by that effect's controls alone.
    if (type == LayerType::placeholder || isEffect(type) || !addLayerEffectsGroup(host, layerId, groups))
        buildLayerPropertiesPanel(host, layerId, type, groups);
    return groups;
}

}  // namespace pemlark
