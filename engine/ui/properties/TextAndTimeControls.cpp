/*
 * Converts between what the text and symbol-time controls show and what the layers store in their
 * keyframe channels. Reads resolve the layer, look up the value at the local frame and scale it
 * for display; writes limit the value, turn it into the stored type and pass it to editKeyframe. A
 * table of slider traits gives both directions their channel and tells a write whether the pivot
 * must follow. In that case the property and the pivot change inside one history group.
 */
#include "engine/ui/properties/TextAndTimeControls.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/ui/properties/LayerPropertiesHost+Resolve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {
namespace {

// What sets one text slider apart from the others. The fallback is in shown units and is returned
// without scaling. shownPerStored applies to reads only; textStoredValue does the inverse for
// writes, so the two must be changed together. movesPivot also decides whether the write opens a
// history group.
struct SliderTraits {
    const char* channel;
    std::string_view name;
    float fallback;
    float shownPerStored;
    bool movesPivot;
};

SliderTraits textSliderTraits(TextLayerSlider slider) {
    switch (slider) {
    case TextLayerSlider::fontSize: return {"fs", "action.layer_font_size", 1, 1, true};
    // The stroke width is shown at five times its stored value: a slider at 10 stores 2, which
    // reads back as 10. The fallback 5 thus equals a stored 1.
    case TextLayerSlider::strokeWidth: return {"sw", "action.layer_stroke_width", 5, 5, false};
    case TextLayerSlider::lineSpacing: return {"lis", "action.layer_line_spacing", 1, 1, true};
    case TextLayerSlider::letterSpacing: return {"les", "action.layer_letter_spacing", 1, 1, true};
    case TextLayerSlider::endTrim: return {"et", "action.layer_trim", 0, 1, false};
    }
    // Reached only for a value that is none of the enumerators; it is then treated as the font
    // size.
    return {"fs", "action.layer_font_size", 1, 1, true};
}

// The fill key differs from the path layer's "fc", so the keys cannot be exchanged between the two
// kinds.
const char* textColorChannel(TextLayerColor color) { return color == TextLayerColor::fill ? "co" : "sc"; }

// The stored value of a slider's value; a value that is not a number gives the lower limit.
float textStoredValue(TextLayerSlider slider, float v) {
    const auto atLeast = [](float x, float lo) { return x > lo ? x : lo; };
    // Only the end trim has an upper limit. For example, a font size of 0 becomes 0.1, a stroke
    // slider at -10 gives -2 and then 0, and a trim of 1.3 becomes 1. Letter spacing may be
    // negative, but -0.5 stops at -0.2.
    switch (slider) {
    case TextLayerSlider::fontSize: return atLeast(v, 0.1f);
    case TextLayerSlider::strokeWidth: return atLeast(v / 5, 0);
    case TextLayerSlider::lineSpacing: return atLeast(v, 0);
    case TextLayerSlider::letterSpacing: return atLeast(v, -0.2f);
    case TextLayerSlider::endTrim: return std::min(atLeast(v, 0), 1.0f);
    }
    return v;
}

// The reading functions dereference the result at once, so the key passed in has to be a channel
// of that layer kind.
template <class L>
KeyframePropertyRefPtr textChannelRef(const L& layer, const char* channel) {
    return layer.getKeyframePropertyRef(KeyframeChannel::channel(channel));
}

// The keyframe edit of a text property, with the pivot following inside one group when asked.
void editTextProperty(const ResolvedLayer<TextLayer>& r, std::string_view name, const char* channel, bool movesPivot,
              int64_t frame, KeyframeSingleValue value, bool nameAtOnce) {
    Editor& editor = *r.editor;
    // The history is fetched only when the pivot follows; a null pointer then skips both
    // beginEdits and endEdits, which keeps them paired. Stroke width, end trim and the colours are
    // a single edit and need no group.
    const auto history = movesPivot ? editor.history() : nullptr;
    if (history) {
        history->beginEdits();
        // Names the group before its first edit; of the callers, only letter spacing asks for
        // this.
        if (nameAtOnce) history->setEditName(name);
    }
    // The property is written before the pivot is adjusted, because the adjustment has to work
    // from the text's new size.
    editKeyframe(editor, name, *r.layer, frame, shouldAutoAddKeyframes(editor), textChannelRef(*r.layer, channel), value);
    if (movesPivot)
        if (const auto animationEditor = editor.animationEditor())
            autoAdjustPivot(*animationEditor, AutoAdjustPivotAction{r.layer->id(), std::nullopt}, true);
    // Closes the group after both edits, so that one undo takes back the property and the pivot
    // together.
    if (history) history->endEdits();
}

}  // namespace

// Taken from the same table that applyTextLayerSlider uses, so the name given to callers matches
// the recorded one.
std::string_view editName(TextLayerSlider slider) { return textSliderTraits(slider).name; }
std::string_view editName(TextLayerColor color) {
    return color == TextLayerColor::fill ? "action.layer_fill_color" : "action.layer_stroke_color";
}

float textLayerSliderValue(const WeakLayerPropertiesHost& host, const GUID& layerId, TextLayerSlider slider,
                           const LocalFrameProvider& localFrame) {
    const SliderTraits t = textSliderTraits(slider);
    const ResolvedLayer<TextLayer> r = resolveLayer<TextLayer>(host, layerId);
    if (!r) return t.fallback;
    const KeyframeSingleValue v = findKeyframeValue(*r.layer, *textChannelRef(*r.layer, t.channel), localFrame());
    const float* f = v.as<float>();
    // The stored number is scaled for display: a stored stroke width of 2 shows as 10. A value
    // that is not a float gives the fallback instead.
    return f ? *f * t.shownPerStored : t.fallback;
}

void applyTextLayerSlider(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value,
                          const GUID& layerId, TextLayerSlider slider, const LocalFrameProvider& localFrame) {
    const ResolvedLayer<TextLayer> r = resolveLayer<TextLayer>(host, layerId);
    if (!r) return;
    const SliderTraits t = textSliderTraits(slider);
    // The reported value is brought into stored units and limits before it is wrapped, so the
    // keyframe never holds the slider's raw number.
    editTextProperty(r, t.name, t.channel, t.movesPivot, localFrame(), KeyframeSingleValue{textStoredValue(slider, value.currentValue)},
             slider == TextLayerSlider::letterSpacing);
}

Fill textLayerColorValue(const WeakLayerPropertiesHost& host, const GUID& layerId, TextLayerColor color,
                         const LocalFrameProvider& localFrame) {
    const ResolvedLayer<TextLayer> r = resolveLayer<TextLayer>(host, layerId);
    if (!r) return Fill::color(RGBAColor::clear);
    // Text colours are stored as plain RGBA, not as a Fill as on a path layer, and are wrapped in
    // a Fill only for the colour control. Their alpha is kept.
    const KeyframeSingleValue v = findKeyframeValue(*r.layer, *textChannelRef(*r.layer, textColorChannel(color)), localFrame());
    const RGBAColor* c = v.as<RGBAColor>();
    return Fill::color(c ? *c : RGBAColor::clear);
}

void applyTextLayerColor(const WeakLayerPropertiesHost& host, const ContinuousValue<Fill>& value, const GUID& layerId,
                         TextLayerColor color, const LocalFrameProvider& localFrame) {
    const ResolvedLayer<TextLayer> r = resolveLayer<TextLayer>(host, layerId);
    const RGBAColor* c = value.currentValue.asColor();
    // A gradient cannot be held by the RGBA channel and is ignored, with no step recorded.
    if (!r || !c) return;
    editTextProperty(r, editName(color), textColorChannel(color), false, localFrame(), KeyframeSingleValue{*c}, false);
}

float symbolTimeValue(const WeakLayerPropertiesHost& host, const GUID& layerId, const LocalFrameProvider& localFrame) {
    const ResolvedLayer<SymbolLayer> r = resolveLayer<SymbolLayer>(host, layerId);
    if (!r) return 0;
    const KeyframeSingleValue v = findKeyframeValue(*r.layer, *textChannelRef(*r.layer, "ti"), localFrame());
    // The time channel holds a 64-bit integer, so it has to be read as exactly that type; reading
    // it as float would always end in the fallback 0.
    const int64_t* i = v.as<int64_t>();
    return i ? float(*i) : 0.0f;
}

// Gives the stored time for a slider value, at least 1. For example, 7.9 gives 7, while 1.99, -4
// and not a number give 1.
int64_t symbolTimeOf(float value) {
    // Not a number, and everything below 2 after truncation, is 1; the float-to-integer
    // conversion stays inside the integer range.
    if (!(value >= 2)) return 1;
    constexpr float LIMIT = 0x1.fffffep62f;  // the largest float below 2^63
    // Floats above the limit start at 2^63, which the integer type cannot hold, so they stop at
    // its largest value. The limit itself is 2^63 - 2^39 and still converts exactly.
    if (value > LIMIT) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(std::trunc(value));
}

void applySymbolTime(const WeakLayerPropertiesHost& host, const ContinuousValue<float>& value, const GUID& layerId,
                     const LocalFrameProvider& localFrame) {
    const ResolvedLayer<SymbolLayer> r = resolveLayer<SymbolLayer>(host, layerId);
    if (!r) return;
    // The converted int64_t is what gets wrapped, matching the type symbolTimeValue reads. There
    // is no pivot adjustment here, so editKeyframe is called directly and without a group.
    editKeyframe(*r.editor, SYMBOL_TIME_EDIT_NAME, *r.layer, localFrame(), shouldAutoAddKeyframes(*r.editor),
                           textChannelRef(*r.layer, "ti"), KeyframeSingleValue{symbolTimeOf(value.currentValue)});
}

}  // namespace pemlark
