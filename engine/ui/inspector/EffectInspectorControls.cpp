/*
 * Builds the inspector controls for one effect, picking the builder from a table by layer type and
 * appending the result to the caller's list of groups. The controls built here hold no effect:
 * their closures keep a weak editor and the effect's id, and look both up again on each read and
 * write. Values that can have keyframes are read at the effect's local frame and go back as
 * keyframe edits, while plain parameters are read from the effect's fields and go back as layer
 * edits. Once the editor or the effect is gone, reads give a fallback and writes do nothing.
 */
#include "engine/ui/inspector/EffectInspectorControls.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/effects/EffectLayers+Properties.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/BoneInspectorControls.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace pemlark {
namespace {

// Keyframe edits and plain layer edits from this panel carry the same action name.
constexpr std::string_view EDIT_NAME = "action.layer_property";

using WeakEditor = std::weak_ptr<Editor>;

// The editor and the effect of the id, or none.
template <class E>
struct Resolved {
    // Strong pointers, so both objects stay alive while the caller keeps the result in scope, even
    // if an edit drops other references to them.
    std::shared_ptr<Editor> editor;
    std::shared_ptr<E> effect;
    // True only with both parts present. An editor without a matching effect counts as unresolved,
    // so one test is enough before using either pointer.
    explicit operator bool() const { return editor && effect; }
};

// Looks the effect up by id at the time of the call, so a control never works on a pointer left
// over from an earlier state of the document. E must be named by the caller, since it can't be
// deduced from the arguments.
template <class E>
Resolved<E> resolve(const WeakEditor& weak, const GUID& id) {
    Resolved<E> r;
    r.editor = weak.lock();
    // The editor can be gone, or have no layer resolver. The empty result drops the editor too, so
    // nobody gets half an answer here.
    if (!r.editor || !r.editor->layerResolver()) return {};
    r.effect = layerAs<E>(r.editor->layerResolver()->getLayer(id));
    return r;
}

// The effect's local frame at the editor's current frame.
int64_t localFrame(const Editor& editor, const BaseLayer& layer) {
    // Without an animation editor or a current clip there is no frame to convert, and 0 stands in
    // for it.
    const auto animationEditor = editor.animationEditor();
    if (!animationEditor || !animationEditor->currentClip()) return 0;
    return animationEditor->currentClip()->findLocalFrameOfLayer(animationEditor->currentFrame(), layer);
}

// Gives null when the layer has no such channel; both callers test for that before they use the
// reference.
KeyframePropertyRefPtr channelRef(const BaseLayer& layer, const char* channel) {
    return layer.getKeyframePropertyRef(KeyframeChannel::channel(channel));
}

// The channel's value at the effect's local frame (the stored property without keyframes).
template <class E, class V>
std::optional<V> channelValue(const WeakEditor& weak, const GUID& id, const char* channel) {
    // V must be the type the channel really holds, because as<V>() is tested and not converted:
    // the pixelate cell size is asked for as int64_t and turned into a float afterwards. An
    // unresolved effect, an unknown channel and a different type all give no value, and the caller
    // chooses the fallback.
    const Resolved<E> r = resolve<E>(weak, id);
    if (!r) return std::nullopt;
    const KeyframePropertyRefPtr ref = channelRef(*r.effect, channel);
    if (!ref) return std::nullopt;
    const KeyframeSingleValue v = findKeyframeValue(*r.effect, *ref, localFrame(*r.editor, *r.effect));
    if (const V* typed = v.as<V>()) return *typed;
    return std::nullopt;
}

// A keyframe edit of the channel at the effect's local frame, or the stored value.
template <class E>
void editChannel(const WeakEditor& weak, const GUID& id, const char* channel, KeyframeSingleValue value) {
    const Resolved<E> r = resolve<E>(weak, id);
    if (!r) return;
    const KeyframePropertyRefPtr ref = channelRef(*r.effect, channel);
    if (!ref) return;
    // The local frame is worked out at the moment of the edit, so the change lands where the
    // playhead is then, not where it was when the controls were built. Whether a new keyframe may
    // be added is asked of the editor each time as well.
    editKeyframe(*r.editor, EDIT_NAME, *r.effect, localFrame(*r.editor, *r.effect), shouldAutoAddKeyframes(*r.editor), ref,
                           value);
}

// A plain parameter written as a layer edit, merged per layer and property.
template <class E, class V>
void editPlain(const WeakEditor& weak, const GUID& id, const LayerProperty<E, V>& property, V value) {
    const Resolved<E> r = resolve<E>(weak, id);
    if (!r) return;
    // The namespace is spelled out to name the free function that takes the editor, the layer and
    // one of its properties.
    pemlark::edit(*r.editor, EDIT_NAME, *r.effect, property, std::move(value));
}

// Prefix plus the layer's id, so the same control of the same effect gets the same id each time
// the inspector is built, and two effects of one kind get different ids.
GUID controlId(std::string_view prefix, const GUID& layerId) { return GUID(std::string(prefix) + layerId.text()); }

// Keeps v within lo and hi, and gives lo for anything not above it. With lo -1 and hi 1, a 5
// becomes 1 and a -3 becomes -1. NaN fails the comparison and also ends at lo, so it is never
// stored; the order of the test matters for that.
float clampedOrZero(float v, float lo, float hi) { return v > lo ? std::min(v, hi) : lo; }

std::shared_ptr<const ValueFormat<float>> absolute(int decimals, std::string suffix) {
    AbsoluteFloatFormatOptions options;
    options.decimals = decimals;
    options.suffix = std::move(suffix);
    return std::make_shared<AbsoluteFloatFormat>(options);
}

std::shared_ptr<const ValueFormat<float>> percentage() { return std::make_shared<PercentageFloatFormat>(0); }

// A slider of an animatable float channel: shows its value (0 unresolved), writes the value the
// limit makes of the change.
template <class E>
SliderControl channelSlider(const WeakEditor& weak, const GUID& layerId, std::string_view prefix, const char* channel,
                            const char* labelKey, float min, float max, std::shared_ptr<const ValueFormat<float>> format,
                            std::function<float(float)> limit) {
    // The slider's range and the limit are separate on purpose of the parameters: min and max go
    // to the control, limit alone decides what is stored. The closures copy the channel pointer
    // and not its text, so the string must outlive the control; callers pass string literals or
    // entries of a static table.
    return labelledSlider(
        controlId(prefix, layerId), labelKey, min, max, std::move(format),
        [weak, layerId, channel] { return channelValue<E, float>(weak, layerId, channel).value_or(0.0f); },
        [weak, layerId, channel, limit = std::move(limit)](const ContinuousValue<float>& v) {
            // The limit runs before the value is wrapped, so what reaches the keyframe edit is
            // already in range.
            editChannel<E>(weak, layerId, channel, KeyframeSingleValue{limit(v.currentValue)});
        });
}

// Puts a toggle together from its two callbacks. The label is localized once, here, while the
// state is asked for through current.
ToggleControl toggle(const GUID& layerId, std::string_view prefix, const char* labelKey, std::function<bool()> current,
                     std::function<void(bool)> onChange) {
    ToggleControl t;
    t.id = controlId(prefix, layerId);
    t.label = localized(labelKey);
    t.current = std::move(current);
    t.onChange = std::move(onChange);
    t.disabledIf = [] { return false; };
    return t;
}

// A toggle of a plain flag of the effect, written as a layer edit.
template <class E>
ToggleControl flagToggle(const WeakEditor& weak, const GUID& id, std::string_view prefix, const char* labelKey,
                         bool E::*flag, const LayerProperty<E, bool>& property) {
    // The property is captured by reference and the flag as a pointer to member, so the property
    // must outlive the toggle. Callers pass members of effectLayerProperties(), not a temporary.
    return toggle(
        id, prefix, labelKey,
        [weak, id, flag] {
            const auto r = resolve<E>(weak, id);
            // The test comes first, so the effect is only dereferenced when found; an unresolved
            // effect reads as off.
            return r && (*r.effect).*flag;
        },
        [weak, id, &property](bool on) { editPlain(weak, id, property, on); });
}

// The controls are taken by value and moved on, so a caller can pass a braced list of different
// control types or hand over a vector it has filled.
InspectorControlGroup group(const char* nameKey, std::vector<AnyInspectorControl> controls) {
    return InspectorControlGroup(localized(nameKey), nullptr, 0, {}, std::move(controls));
}

// ---- the kinds --------------------------------------------------------------------------------

void gaussianBlur(const GUID& id, const WeakEditor& weak, std::vector<InspectorControlGroup>& groups) {
    using E = GaussianBlurEffect;
    // The radius slider spans 0 to 256, but the limit lets up to 1000 through: 300 is stored as
    // 300, and 2000 as 1000.
    groups.push_back(group(
        "layer.gaussian",
        {channelSlider<E>(weak, id, "gaussian.radius_", "ra", "channel.gaussian_blur.radius", 0, 256, absolute(0, "px"),
                          [](float v) { return clampedOrZero(v, 0, 1000); }),
         flagToggle<E>(weak, id, "gaussian.clipToBounds_", "property.gaussian_blur.clip_to_bounds", &E::clipToBounds,
                       effectLayerProperties().gaussianBlur.clipToBounds)}));
}

// One colour control stands for two channels here, "co" for the RGB part and "op" for the opacity,
// so reading joins them and writing splits them again.
void dropShadow(const GUID& id, const WeakEditor& weak, std::vector<InspectorControlGroup>& groups) {
    using E = DropShadowEffect;
    // Far wider than the sliders' -64 to 64. An offset of 500 is kept as it is, and only values
    // beyond 100000 in either direction are cut.
    const auto offsetLimit = [](float v) { return clampedOrZero(v, -100000, 100000); };
    ColorControl color;
    color.id = controlId("dropshadow.color_", id);
    color.label = localized("channel.drop_shadow.color");
    color.canSelectAlpha = true;
    color.canSelectGradient = false;
    color.presentAsNativePopover = false;
    color.current = [weak, id] {
        const auto rgb = channelValue<E, RGBColor>(weak, id, "co");
        const auto opacity = channelValue<E, float>(weak, id, "op");
        // Both channels are needed to make the colour. If either can't be read the control shows
        // black rather than a mix of a real and an invented part.
        if (!rgb || !opacity) return Fill::color(RGBAColor::black);
        return Fill::color(RGBAColor(rgb->r(), rgb->g(), rgb->b(), *opacity));
    };
    // asColor gives null for a fill that is not a plain colour, and such a change is ignored.
    color.onChange = [weak, id](const ContinuousValue<Fill>& v) {
        const RGBAColor* c = v.currentValue.asColor();
        const auto r = resolve<E>(weak, id);
        // These checks come before the history group is opened, so leaving early can't leave a
        // group without its end.
        if (!c || !r) return;
        // Colour and opacity in one undo step.
        const std::shared_ptr<HistoryManager> history = r.editor->history();
        // Nothing between here and endEdits may return, or the group would stay open. The local
        // history pointer makes sure the begin and the end reach the same object. Without a
        // history the two edits still run, just ungrouped.
        if (history) (void)history->beginEdits();
        editChannel<E>(weak, id, "co", KeyframeSingleValue{c->rgb});
        editChannel<E>(weak, id, "op", KeyframeSingleValue{c->a});
        if (history) history->endEdits();
    };
    // The radius is limited only from below: negative values and NaN become 0, and values over the
    // slider's 256 are stored unchanged. The order in the list is the order in which the controls
    // are handed to the group.
    groups.push_back(group(
        "layer.dropshadow",
        {channelSlider<E>(weak, id, "dropshadow.radius_", "ra", "channel.drop_shadow.radius", 0, 256, absolute(0, "px"),
                          [](float v) { return v > 0 ? v : 0.0f; }),
         color,
         channelSlider<E>(weak, id, "dropshadow.offset_x_", "os.x", "channel.drop_shadow.offset.x", -64, 64,
                          absolute(0, "px"), offsetLimit),
         channelSlider<E>(weak, id, "dropshadow.offset_y_", "os.y", "channel.drop_shadow.offset.y", -64, 64,
                          absolute(0, "px"), offsetLimit),
         flagToggle<E>(weak, id, "dropshadow.in_global_space_", "property.dropshadow_global", &E::inGlobalSpace,
                       effectLayerProperties().dropShadow.inGlobalSpace)}));
}

// The cell size is a whole-number channel with keyframes, while the pivot is a plain property, so
// the two take different routes back into the effect.
void pixelate(const GUID& id, const WeakEditor& weak, std::vector<InspectorControlGroup>& groups) {
    using E = PixelateEffect;
    // The tweened cell size, without the update's clamp at 0.
    const SliderControl cell = labelledSlider(
        controlId("pixelate.cell_size_", id), "channel.pixelate.cell_size", 1, 256, absolute(0, "px"),
        [weak, id] { return float(channelValue<E, int64_t>(weak, id, "cs").value_or(0)); },
        [weak, id](const ContinuousValue<float>& v) {
            // Cuts the fraction off towards zero, so 12.9 gives 12 cells and 0.7 gives 0, which
            // the next step lifts to 1.
            const float t = std::trunc(v.currentValue);
            // Converting a float outside the range of int64_t is undefined in C++, so the size is
            // tested first and 9.0e18 or more gives INT64_MAX. NaN fails t >= 1 and gives 1, like
            // any value below it.
            const int64_t cells = t >= 1 ? (t < 9.0e18f ? int64_t(t) : INT64_MAX) : 1;
            editChannel<E>(weak, id, "cs", KeyframeSingleValue{cells});
        });
    // Called only inside this function, so capturing by reference is fine for the outer lambda.
    // The inner ones live on in the control and therefore copy the editor, the id and the axis.
    const auto pivotSlider = [&](std::string_view prefix, const char* labelKey, bool x) {
        return labelledSlider(
            controlId(prefix, id), labelKey, 0, 1, percentage(),
            [weak, id, x] {
                const auto r = resolve<E>(weak, id);
                return r ? (x ? r.effect->pivot.x : r.effect->pivot.y) : 0.0f;
            },
            [weak, id, x](const ContinuousValue<float>& v) {
                const auto r = resolve<E>(weak, id);
                if (!r) return;
                // Both axes form one property, so the whole pivot is copied, one axis is changed
                // and the pair is written back. Moving the x slider to 0.8 on a pivot of (0.25,
                // 0.5) writes (0.8, 0.5). Copying at the time of the change keeps what the other
                // slider has written since.
                Float2 pivot = r.effect->pivot;
                (x ? pivot.x : pivot.y) = clampedOrZero(v.currentValue, 0, 1);
                editPlain(weak, id, effectLayerProperties().pixelate.pivot, pivot);
            });
    };
    groups.push_back(group("layer.pixelate", {cell, pivotSlider("pixelate.pivot_x_", "property.pixelate.pivot_x", true),
                                              pivotSlider("pixelate.pivot_y_", "property.pixelate.pivot_y", false)}));
}

// The key colour has no opacity: it is shown with alpha 1 and only its RGB part is written back.
void chromaKey(const GUID& id, const WeakEditor& weak, std::vector<InspectorControlGroup>& groups) {
    using E = ChromaKeyEffect;
    // Shared by tolerance and feathering, whose sliders have the same 0 to 1 range, so nothing
    // they show is cut when stored.
    const auto unit = [](float v) { return clampedOrZero(v, 0, 1); };
    ColorControl key;
    key.id = controlId("chroma_key.key_color_", id);
    key.label = localized("channel.chroma_key.key_color");
    key.canSelectAlpha = false;
    key.canSelectGradient = false;
    key.presentAsNativePopover = false;
    key.current = [weak, id] {
        // Shows the effect's default key colour when the channel can't be read, where the other
        // colour controls fall back to black.
        const RGBColor c = channelValue<E, RGBColor>(weak, id, "co").value_or(ChromaKeyEffect::DEFAULT_KEY_COLOR);
        return Fill::color(RGBAColor(c.r(), c.g(), c.b(), 1));
    };
    key.onChange = [weak, id](const ContinuousValue<Fill>& v) {
        const RGBAColor* c = v.currentValue.asColor();
        const auto r = resolve<E>(weak, id);
        if (!c || !r) return;
        const std::shared_ptr<HistoryManager> history = r.editor->history();
        // Opened only after the fill and the effect have been checked, so each begin is followed
        // by its end.
        if (history) (void)history->beginEdits();
        editChannel<E>(weak, id, "co", KeyframeSingleValue{c->rgb});
        if (history) history->endEdits();
    };
    groups.push_back(group("layer.chroma_key",
                           {key,
                            channelSlider<E>(weak, id, "chroma_key.tolerance_", "t", "channel.chroma_key.threshold", 0,
                                             1, percentage(), unit),
                            channelSlider<E>(weak, id, "chroma_key.feathering_", "f", "channel.chroma_key.feathering", 0,
                                             1, percentage(), unit)}));
}

// The four sliders differ only in channel, label and lower end, so they come from one table and a
// loop.
void adjustments(const GUID& id, const WeakEditor& weak, std::vector<InspectorControlGroup>& groups) {
    using E = AdjustmentsEffect;
    // min serves twice, as the slider's left end and as the lower bound of the stored value. The
    // upper end is 1 for all rows.
    struct Channel {
        const char* channel;
        const char* labelKey;
        float min;
    };
    // Static, because the closures of the sliders keep the channel pointers after this function
    // has returned. The channel also becomes part of the control's id: "h" gives "adjustments.h_"
    // followed by the layer's id.
    static constexpr Channel CHANNELS[] = {{"h", "channel.adjustments.hue", 0},
                                           {"sa", "channel.adjustments.saturation", -1},
                                           {"b", "channel.adjustments.brightness", -1},
                                           {"c", "channel.adjustments.contrast", -1}};
    std::vector<AnyInspectorControl> controls;
    for (const Channel& c : CHANNELS) {
        // A copy the limit can capture by value, as the limit is called long after the loop has
        // ended.
        const float min = c.min;
        SliderControl s = channelSlider<E>(weak, id, std::string("adjustments.") + c.channel + "_", c.channel, c.labelKey,
                                           min, 1, percentage(), [min](float v) { return clampedOrZero(v, min, 1); });
        // Sliders that reach below 0 snap to the neutral 0.
        s.configure = [](Slider& slider) {
            // Hue starts at 0, its end stop, so it gets no snap value; the three sliders from -1
            // to 1 do, because 0 lies in their middle and is hard to hit by hand.
            if (slider.minimumValue != 0) slider.snapping.snapValues = std::vector<float>{0};
        };
        s.disabledIf = nullptr;
        controls.push_back(s);
    }
    groups.push_back(group("layer.adjustments", std::move(controls)));
}

// A single channel whose slider range and stored range are both 0 to 1.
void sharpness(const GUID& id, const WeakEditor& weak, std::vector<InspectorControlGroup>& groups) {
    using E = SharpnessEffect;
    groups.push_back(group("layer.sharpness", {channelSlider<E>(weak, id, "sharpness.sharpness_", "sh",
                                                                "channel.sharpness.sharpness", 0, 1, percentage(),
                                                                [](float v) { return clampedOrZero(v, 0, 1); })}));
}

void halftone(const GUID& id, const WeakEditor& weak, std::vector<InspectorControlGroup>& groups) {
    using E = HalftoneEffect;
    // The cell size slider begins at 4, yet the limit accepts anything above 1 and sets no upper
    // end: 2 is stored as 2, and 0.5 as 1. Rotation is held in radians and shown in degrees, so
    // its slider ends at a quarter turn, 90 degrees; its limit passes the value through unchanged.
    groups.push_back(group(
        "layer.halftone",
        {channelSlider<E>(weak, id, "halftone.cell_size_", "cs", "channel.halftone.cell_size", 4, 256, absolute(0, "px"),
                          [](float v) { return v > 1 ? v : 1.0f; }),
         channelSlider<E>(weak, id, "halftone.rotation_", "ro", "channel.halftone.rotation", 0, 1.5707962f,
                          std::make_shared<AngleFloatFormat>(AngleFloatFormat::Unit::degrees, 0), [](float v) { return v; }),
         channelSlider<E>(weak, id, "halftone.bleed_", "bl", "channel.halftone.bleed", 0, 1, percentage(),
                          [](float v) { return clampedOrZero(v, 0, 1); })}));
}

// The alignments offered, built once and shared.
const std::vector<DropdownControl::Group>& strokeAlignments() {
    // Filled on the first call, which also fixes the language of the titles for later calls. The
    // order counts: the first item, outside, is the one the stroke control falls back to.
    static const std::vector<DropdownControl::Group> groups = [] {
        DropdownControl::Group g;
        g.title = localized("editor.enum.stroke_alignments");
        for (const auto& [key, alignment] :
             {std::pair{"editor.enum.stroke_alignments.outside", StrokeAlignment::outside},
              std::pair{"editor.enum.stroke_alignments.center", StrokeAlignment::center},
              std::pair{"editor.enum.stroke_alignments.inside", StrokeAlignment::inside}})
            g.items.push_back(DropdownControl::Item{localized(key), nullptr, nullptr, alignment});
        // A dropdown takes a list of groups, so the single group is wrapped in a vector.
        return std::vector<DropdownControl::Group>{g};
    }();
    return groups;
}

// Mixes both kinds of value: width and colour are channels, alignment and antialias are plain
// properties.
void stroke(const GUID& id, const WeakEditor& weak, std::vector<InspectorControlGroup>& groups) {
    using E = StrokeEffect;
    SliderControl width = channelSlider<E>(weak, id, "stroke.width_", "sw", "channel.stroke.width", 0, 100,
                                           absolute(1, "px"), [](float v) { return clampedOrZero(v, 0, 100); });
    width.disabledIf = nullptr;
    DropdownControl alignment;
    alignment.id = controlId("stroke.alignment_", id);
    alignment.label = localized("property.stroke.alignment");
    alignment.options = strokeAlignments();
    alignment.current = [weak, id] {
        const auto r = resolve<E>(weak, id);
        const StrokeAlignment a = r ? r.effect->alignment : StrokeAlignment::outside;
        // Compares the items' data and returns the title of the match, so the text shown is the
        // same as in the list. This form of any_cast throws on another type, hence every item in
        // strokeAlignments() must carry a StrokeAlignment.
        for (const DropdownControl::Item& item : strokeAlignments().front().items)
            if (std::any_cast<StrokeAlignment>(item.data) == a) return item.title;
        // Reached for an alignment that has no item in the list; the first title is shown instead
        // of an empty text.
        return strokeAlignments().front().items.front().title;
    };
    alignment.onChange = [weak, id](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
        // The pointer form of any_cast gives null for data of another type, and the choice is then
        // ignored.
        if (const auto* a = std::any_cast<StrokeAlignment>(&item.data))
            editPlain(weak, id, effectLayerProperties().stroke.alignment, *a);
    };
    ColorControl color;
    color.id = controlId("stroke.color_", id);
    color.label = localized("channel.stroke.color");
    color.canSelectAlpha = true;
    color.canSelectGradient = false;
    color.presentAsNativePopover = false;
    color.current = [weak, id] {
        return Fill::color(channelValue<E, RGBAColor>(weak, id, "co").value_or(RGBAColor::black));
    };
    color.onChange = [weak, id](const ContinuousValue<Fill>& v) {
        // Colour and opacity share one RGBA channel here, so a single edit covers both and no
        // history group is needed, unlike in dropShadow.
        if (const RGBAColor* c = v.currentValue.asColor()) editChannel<E>(weak, id, "co", KeyframeSingleValue{*c});
    };
    groups.push_back(group(
        "layer.stroke",
        {width, alignment, color,
         flagToggle<E>(weak, id, "stroke.antialias_", "property.stroke.antialias", &E::antialias,
                       effectLayerProperties().stroke.antialias)}));
}

// ---- the property modifiers ----------------------------------------------------------------

// A float field of an animatable channel, 2 decimals: its value at the effect's local frame,
// written as a keyframe edit.
template <class E>
InputControl<float> channelInput(const WeakEditor& weak, const GUID& layerId, std::string_view prefix,
                                 const char* channel, const char* labelKey) {
    // No limit is applied on the way in: the number is stored as the field delivers it. As in
    // channelSlider, the channel pointer is kept by the closures and must outlive the control.
    InputControl<float> input;
    input.id = controlId(prefix, layerId);
    input.label = localized(labelKey);
    input.style = LabelledInputStyle::singleLinePlain();
    AbsoluteFloatFormatOptions options;
    options.decimals = 2;
    input.valueFormat = std::make_shared<AbsoluteFloatFormat>(options);
    input.value = [weak, layerId, channel] { return channelValue<E, float>(weak, layerId, channel).value_or(0.0f); };
    input.onValueChange = [weak, layerId, channel](const float& v) {
        editChannel<E>(weak, layerId, channel, KeyframeSingleValue{v});
    };
    return input;
}

// Whether a leaf channel of the layer is a number the noise can change.
bool isNumberChannel(const BaseLayer& layer, const KeyframeChannel& channel) {
    // A channel the layer can't give a reference for counts as not a number, so it never appears
    // among the choices.
    const KeyframePropertyRefPtr ref = layer.getKeyframePropertyRef(channel);
    if (!ref) return false;
    const KeyframeValueType type = ref->getValueType();
    return type == KeyframeValueType::float_ || type == KeyframeValueType::int_;
}

// The text the target-channel dropdown shows: the target's name of the channel, a transform
// channel's, else its stored form read as a key.
std::string targetChannelTitle(const BaseLayer* target, const KeyframeChannel& channel) {
    if (target)
        if (auto name = target->getChannelName(channel)) return *name;
    if (auto name = TransformChannels::getName(channel)) return *name;
    return localized(channel.storedForm());
}

// One item per number leaf of the group (position not split).
std::vector<DropdownControl::Group> channelGroupLeaves(const BaseLayer& target, const KeyframeChannel& group) {
    // The items carry a bare KeyframeChannel and not a NoiseChannelItem, and propertyNoise relies
    // on this to tell a leaf of the second list from an entry of the first. The result is always
    // one group, which is empty if no leaf is a number.
    DropdownControl::Group g;
    for (const KeyframeChannel& leaf : KeyframeUIState::nonGroupChannels(group, target, false))
        if (isNumberChannel(target, leaf))
            g.items.push_back(DropdownControl::Item{KeyframeUIState::getNameOf(leaf, target), nullptr, nullptr, leaf});
    return {g};
}

// The channels of the target the noise can drive: a group with a number leaf as one item that
// opens its leaves, the leaves of a plain channel (or of the split position) one item each.
struct NoiseChannelItem {
    // The channel to write for a leaf, or the one whose leaves are to be listed for a group.
    KeyframeChannel channel;
    // Decides what choosing the item does: true opens a second list and changes nothing, false
    // writes the channel to the effect.
    bool isGroup = false;
};

// Walks the target's timeline channels and sorts each into one of two forms, an entry that opens
// its leaves or the leaves themselves. Without a target the answer is one empty group.
std::vector<DropdownControl::Group> noiseTargetChannels(const BaseLayer* target) {
    DropdownControl::Group g;
    if (!target) return {g};
    const KeyframeChannel position = KeyframeChannel::channel("pos");
    for (const KeyframeChannel& c : target->getChannelsForTimeline()) {
        // True asks for the position in its split form, so its parts can be chosen one by one.
        const std::vector<KeyframeChannel> leaves = KeyframeUIState::nonGroupChannels(c, *target, true);
        // A plain channel has itself as its only leaf: for leaves {c} the bracket is true and
        // isGroup false. A channel with one leaf other than itself is still a group. Position is
        // excepted so that its parts appear directly in the first list. The size is tested before
        // front(), which must not be called on an empty vector.
        const bool isGroup = c != position && !(leaves.size() == 1 && leaves.front() == c);
        if (isGroup) {
            // A group is offered only if opening it would show something. Without leaves any_of is
            // false, so such a channel is left out too.
            if (std::any_of(leaves.begin(), leaves.end(), [&](const auto& l) { return isNumberChannel(*target, l); }))
                g.items.push_back(DropdownControl::Item{KeyframeUIState::getNameOf(c, *target) + " \u2026", nullptr,
                                                        nullptr, NoiseChannelItem{c, true}});
            // Skips the leaf loop for groups whether or not an entry was added, otherwise their
            // leaves would be listed here as well.
            continue;
        }
        for (const KeyframeChannel& leaf : leaves)
            if (isNumberChannel(*target, leaf))
                g.items.push_back(DropdownControl::Item{KeyframeUIState::getNameOf(leaf, *target), nullptr, nullptr,
                                                        NoiseChannelItem{leaf, false}});
    }
    return {g};
}

// Null when the effect names no target or the editor has no resolver. Callers must also expect
// null for an id that no longer leads to a layer.
std::shared_ptr<BaseLayer> effectTarget(const Editor& editor, const BaseLayer& effect) {
    if (!effect.effectTargetId || !editor.layerResolver()) return nullptr;
    return editor.layerResolver()->getLayer(*effect.effectTargetId);
}

// The operations offered, built once and shared.
const std::vector<DropdownControl::Group>& modificationOperations() {
    // The items are in the order in which allPropertyModificationOperations() yields the
    // operations, and each carries its operation as data for onChange.
    static const std::vector<DropdownControl::Group> groups = [] {
        DropdownControl::Group g;
        for (PropertyModificationOperation op : allPropertyModificationOperations())
            g.items.push_back(DropdownControl::Item{localized(localizationKey(op)), nullptr, nullptr, op});
        return std::vector<DropdownControl::Group>{g};
    }();
    return groups;
}

// A power of two and so exact as a float, which 4294967295 is not: it would round up to this same
// value.
constexpr float MAX_NOISE_SEED = 4294967296.0f;  // 2^32

// The target channel is chosen in one or two steps, depending on the entry: a leaf is written at
// once, a group first opens a list of its leaves. Operation and seed are plain properties, while
// the lower and upper bounds of the noise are channels.
void propertyNoise(const GUID& id, const WeakEditor& weak, std::vector<InspectorControlGroup>& groups) {
    using E = PropertyNoiseEffect;
    DropdownControl channel;
    channel.id = controlId("property_noise.target_channel_", id);
    channel.label = localized("property");
    channel.current = [weak, id] {
        const auto r = resolve<E>(weak, id);
        if (!r) return std::string();
        // The shared pointer from effectTarget lasts until the end of this statement, so the raw
        // pointer is valid for the whole call. Don't store it in a variable and use it later.
        return targetChannelTitle(effectTarget(*r.editor, *r.effect).get(), r.effect->targetChannel);
    };
    // The choices depend on the target layer, so they are worked out when the list is asked for
    // and not when the control is built.
    channel.dynamicOptions = [weak, id] {
        const auto r = resolve<E>(weak, id);
        return noiseTargetChannels(r ? effectTarget(*r.editor, *r.effect).get() : nullptr);
    };
    channel.onChange = [weak, id](const DropdownControl::Item& item, const DropdownControl::DropdownContext& context) {
        // A group can't be driven itself, so choosing one never edits the effect, and the return
        // below holds even if the target is gone or the dropdown offers no way to push a second
        // list.
        if (const auto* group = std::any_cast<NoiseChannelItem>(&item.data); group && group->isGroup) {
            const auto r = resolve<E>(weak, id);
            const auto target = r ? effectTarget(*r.editor, *r.effect) : nullptr;
            if (target && context.pushSuboptions) context.pushSuboptions(channelGroupLeaves(*target, group->channel));
            return;
        }
        // Two types can arrive here: a NoiseChannelItem from the first list or a bare
        // KeyframeChannel from the pushed one. Any other type leaves the pointer null and nothing
        // is written. The pointer refers into the item's data, so it is only good during this
        // call.
        const KeyframeChannel* chosen = nullptr;
        if (const auto* leaf = std::any_cast<NoiseChannelItem>(&item.data)) chosen = &leaf->channel;
        else chosen = std::any_cast<KeyframeChannel>(&item.data);
        if (chosen) editPlain(weak, id, effectLayerProperties().propertyNoise.targetChannel, *chosen);
    };
    channel.disabledIf = [] { return false; };

    DropdownControl op;
    op.id = controlId("property_noise.op_", id);
    op.label = localized("property.property_noise.op");
    op.options = modificationOperations();
    op.current = [weak, id] {
        const auto r = resolve<E>(weak, id);
        return r ? localized(localizationKey(r.effect->operation)) : std::string();
    };
    op.onChange = [weak, id](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
        if (const auto* o = std::any_cast<PropertyModificationOperation>(&item.data))
            editPlain(weak, id, effectLayerProperties().propertyNoise.operation, *o);
    };
    op.disabledIf = [] { return false; };

    SliderControl seed;
    seed.id = controlId("property_noise.seed_", id);
    seed.label = localized("property.property_noise.seed");
    seed.min = 0;
    seed.max = MAX_NOISE_SEED;
    seed.format = std::make_shared<IntFloatFormat>();
    // A float holds every whole number only up to 2^24, so a larger seed may show a neighbour:
    // 16777217 appears as 16777216. Reading alone doesn't change the stored seed.
    seed.current = [weak, id] {
        const auto r = resolve<E>(weak, id);
        return r ? static_cast<float>(r.effect->seed) : 0.0f;
    };
    seed.onChange = [weak, id](const ContinuousValue<float>& v) {
        // Rounds to the nearest whole number, halves away from zero, so 2.5 gives 3.
        const float rounded = std::round(v.currentValue);
        // NaN and values below 0 give 0; above 2^32 the slider's end.
        const float clamped = rounded > 0 ? std::min(rounded, MAX_NOISE_SEED) : 0.0f;
        // The upper end, 2^32, is itself allowed and needs 33 bits, so the cast has to be to a
        // 64-bit type. The clamp before it keeps the conversion defined.
        editPlain(weak, id, effectLayerProperties().propertyNoise.seed, static_cast<uint64_t>(clamped));
    };
    seed.disabledIf = [] { return false; };

    groups.push_back(group("layer.noise", {channel, op,
                                           channelInput<E>(weak, id, "property_noise.min_", "min",
                                                           "channel.property_noise.min"),
                                           channelInput<E>(weak, id, "property_noise.max_", "max",
                                                           "channel.property_noise.max"),
                                           seed}));
}

void spin(const GUID& id, const WeakEditor& weak, std::vector<InspectorControlGroup>& groups) {
    using E = SpinEffect;
    // The slider ends at 5, but faster speeds are stored unchanged; only negative values and NaN
    // become 0. The suffix starts with a space to set the unit apart from the number.
    groups.push_back(group(
        "layer.spin",
        {channelSlider<E>(weak, id, "spin.speed_", "sp", "channel.spin.speed", 0, 5,
                          absolute(1, " " + localized("property.spin.spins_per_second")),
                          [](float v) { return v > 0 ? v : 0.0f; }),
         flagToggle<E>(weak, id, "spin.clockwise_", "property.spin.clockwise", &E::clockwise,
                       effectLayerProperties().spin.clockwise)}));
}

// Depth is read from the effect's field and written as a layer edit, so this slider neither looks
// at the current frame nor makes keyframes.
void parallax(const GUID& id, const WeakEditor& weak, std::vector<InspectorControlGroup>& groups) {
    using E = ParallaxEffect;
    SliderControl depth;
    depth.id = controlId("spin.depth_", id);
    depth.label = localized("channel.parallax.depth");
    depth.min = 0;
    depth.max = 1;
    depth.format = std::make_shared<PercentageFloatFormat>(1);
    depth.current = [weak, id] {
        const auto r = resolve<E>(weak, id);
        return r ? r.effect->depth : 0.0f;
    };
    depth.onChange = [weak, id](const ContinuousValue<float>& v) {
        editPlain(weak, id, effectLayerProperties().parallax.depth, v.currentValue);
    };
    depth.disabledIf = [] { return false; };
    groups.push_back(group("layer.parallax", {depth}));
}

using AddControls = void (*)(const GUID&, const WeakEditor&, std::vector<InspectorControlGroup>&);

// Adapts the bone controls to the signature the table needs. The helper takes a strong pointer,
// and lock() gives it null if there is no editor any more.
void bones(const GUID& id, const WeakEditor& weak, std::vector<InspectorControlGroup>& groups) {
    addBoneEffectInspectorControls(id, weak.lock(), groups);
}

// Maps each effect type to its builder. A new kind needs a row here and a larger array size: too
// many rows don't compile, but a size larger than the list leaves rows with a null function. No
// type appears twice, so the order of the rows has no effect on the result.
constexpr std::array<std::pair<LayerType, AddControls>, 12> KINDS{{
    {LayerType::gaussianBlurEffect, &gaussianBlur},
    {LayerType::dropShadowEffect, &dropShadow},
    {LayerType::pixelateEffect, &pixelate},
    {LayerType::chromaKeyEffect, &chromaKey},
    {LayerType::adjustmentsEffect, &adjustments},
    {LayerType::sharpnessEffect, &sharpness},
    {LayerType::halftoneEffect, &halftone},
    {LayerType::strokeEffect, &stroke},
    {LayerType::propertyNoiseEffect, &propertyNoise},
    {LayerType::spinEffect, &spin},
    {LayerType::parallaxEffect, &parallax},
    {LayerType::boneEffect, &bones},
}};

}  // namespace

// Adds to the end of groups and leaves what is already there alone. For a type without a row it
// returns false and groups stays unchanged, so the caller can tell that no builder was run.
bool addEffectInspectorControls(LayerType type, const GUID& layerId, const std::shared_ptr<Editor>& editor,
                                std::vector<InspectorControlGroup>& groups) {
    for (const auto& [kind, add] : KINDS)
        if (kind == type) {
            // The shared pointer becomes a weak one here, which keeps controls that outlive this
            // call from keeping the editor alive.
            add(layerId, editor, groups);
            return true;
        }
    return false;
}

}  // namespace pemlark
