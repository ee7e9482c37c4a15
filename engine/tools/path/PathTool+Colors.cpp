// The colour picker's client while the path tool edits a path layer: the layer's stroke colour in
// the primary slot and its fill in the secondary, read at the current frame and edited as
// keyframe-aware undoable steps; a solid colour picked also becomes the editor's colour and
// decides whether new paths are stroked or filled.
#include "engine/tools/path/PathTool.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"

namespace pemlark {
namespace {

// A fill that holds neither a solid colour nor a gradient gives an info with both members empty.
ColorInfo colorInfoOf(const Fill& fill) {
    ColorInfo info;
    if (const auto* c = std::get_if<RGBAColor>(&fill.value)) info.rgba = *c;
    else if (const auto* g = std::get_if<GradientFill>(&fill.value)) info.gradient = *g;
    return info;
}

// Every picker callback goes through read() or change(), and both call resolve() afresh, so no
// layer pointer is held between callbacks. Once the editor is gone or the layer is no longer
// editable, reads come back empty and changes do nothing.
class PathColorClient final : public ColorPickerDelegate {
public:
    PathColorClient(GUID layerId, std::weak_ptr<Editor> editor) : mLayerId(std::move(layerId)), mEditor(std::move(editor)) {}

    // The primary slot has no way to say "absent", so an unresolved layer shows as an empty
    // ColorInfo here, while the secondary slot returns nullopt.
    ColorInfo getPrimaryColor() override { return read(true).value_or(ColorInfo{}); }
    std::optional<ColorInfo> getSecondaryColor() override { return read(false); }
    // Each notification applies its current value at once; the phase of the continuous value is
    // not looked at.
    void colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& color) override { change(true, color.currentValue); }
    void colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>& color) override { change(false, color.currentValue); }
    bool colorPickerCanSelectTransparency() override { return true; }
    bool colorPickerCanSelectGradient() override { return true; }
    bool colorPickerShouldSelectInitialColorSlotBasedOnTransparency() override { return true; }
    // The bounds are queried against the current clip and its render data. An empty rectangle is
    // the answer when the layer, the animation editor or the clip is missing.
    Rect getContentRectForNewGradient() override {
        const std::shared_ptr<Editor> ed = mEditor.lock();
        const std::shared_ptr<PathLayer> layer = resolve();
        const std::shared_ptr<AnimationEditor> ae = ed ? ed->animationEditor() : nullptr;
        if (!layer || !ae || !ae->currentClip()) return Rect{};
        BoundsQueryContext context(*ae->currentClip(), ae->currentRenderData(), ae->project()->id());
        context.parentClipIds = {ae->currentClip()->id()};
        context.projectResources = ae->projectResources().get();
        context.services = &ae->renderDataServices();
        return layer->calculateBounds(context);
    }

private:
    [[nodiscard]] std::shared_ptr<PathLayer> resolve() const {
        const std::shared_ptr<Editor> ed = mEditor.lock();
        if (!ed) return nullptr;
        return PathTool::editablePathLayer(ed->layerResolver()->getLayer(mLayerId), *ed);
    }
    // Falls back to frame 0 when there is no animation editor or it reports no local frame.
    [[nodiscard]] int64_t frame() const {
        const std::shared_ptr<Editor> ed = mEditor.lock();
        const std::shared_ptr<AnimationEditor> ae = ed ? ed->animationEditor() : nullptr;
        return ae ? ae->currentLocalFrame().value_or(0) : 0;
    }
    // Gives nullopt only when the layer cannot be resolved. A channel without keyframes, or one
    // that yields no tweened value, falls back to the layer's own property.
    [[nodiscard]] std::optional<ColorInfo> read(bool stroke) const {
        const std::shared_ptr<PathLayer> layer = resolve();
        if (!layer) return std::nullopt;
        const KeyframeChannel channel = KeyframeChannel::channel(stroke ? "sc" : "fc");
        if (layer->keyframes && layer->keyframes->hasNonEmptyKeyframes(channel))
            if (const std::optional<Fill> tweened = layer->keyframes->getTweenedKeyframe<Fill>(channel, frame()))
                return colorInfoOf(*tweened);
        return colorInfoOf(stroke ? layer->strokeColor : layer->fill);
    }
    // The layer edit comes first, then the editor's colours, then the path tool's default style.
    // Each later stage can be skipped without undoing the earlier ones.
    void change(bool stroke, const ColorInfo& picked) {
        const std::shared_ptr<Editor> ed = mEditor.lock();
        const std::shared_ptr<PathLayer> layer = resolve();
        if (!ed || !layer) return;
        // The static value is what gets written if the pick carries neither colour nor gradient.
        // If it carries both, the solid colour wins.
        Fill value = stroke ? layer->strokeColor : layer->fill;
        if (picked.rgba) value = Fill::color(*picked.rgba);
        else if (picked.gradient) value = Fill::gradient(*picked.gradient);
        // Uses the same "sc" and "fc" channels as read(), so the picker reads back what it has
        // just written.
        editKeyframe(*ed, stroke ? "action.layer_stroke_color" : "action.layer_fill_color", *layer, frame(),
                         shouldAutoAddKeyframes(*ed), layer->getKeyframePropertyRef(KeyframeChannel::channel(stroke ? "sc" : "fc")),
                         KeyframeSingleValue{value});
        // A gradient stops here: the editor's colours and the default style stay as they were.
        if (!picked.rgba) return;
        // Only an alpha of exactly 0 counts as invisible; the faintest non-zero alpha still turns
        // stroking or filling on.
        const bool visible = picked.rgba->aI() != 0;
        // A local copy that is changed and stored back. Only the rgb part goes in, so the picked
        // alpha does not reach the editor's colours.
        Editor::Colors colors = ed->colors();
        (stroke ? colors.primary : colors.secondary) = picked.rgba->rgb;
        ed->setColors(colors);
        // The cast gives null when no path tool is registered or it has another type; the layer
        // and the editor's colours have been updated by then.
        PathTool* tool = dynamic_cast<PathTool*>(ed->getTool(ToolType::path).get());
        if (!tool) return;
        PathToolState state = tool->state();
        (stroke ? state.defaultPathStyle.stroked : state.defaultPathStyle.filled) = visible;
        tool->setState(state);
        // Paths that are only filled take the primary colour as their fill.
        if (stroke && !visible && state.defaultPathStyle.filled) {
            // Replaces the stroke rgb stored a moment ago. Picking a fully transparent stroke
            // while the secondary is red and filling is on leaves red in both slots.
            colors.primary = colors.secondary;
            ed->setColors(colors);
        } else if (!stroke && !state.defaultPathStyle.stroked) {
            // With stroking off, a picked fill goes to both slots: blue picked as fill makes
            // primary and secondary blue.
            colors.primary = picked.rgba->rgb;
            ed->setColors(colors);
        }
    }

    GUID mLayerId;
    // Weak, so a picker that stays open does not keep the editor alive.
    std::weak_ptr<Editor> mEditor;
};

}  // namespace

// The proxy shares ownership of the client, whose layer id is fixed here. Showing another layer's
// colours takes a new proxy.
std::shared_ptr<ColorPickerProxy> PathTool::makeColorSelectionProxy(const GUID& layerId, const std::weak_ptr<Editor>& editor) {
    return std::make_shared<ColorPickerProxy>(std::shared_ptr<ColorPickerDelegate>(std::make_shared<PathColorClient>(layerId, editor)));
}

}  // namespace pemlark
