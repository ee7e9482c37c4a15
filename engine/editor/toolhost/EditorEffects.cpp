// Editor: showing and selecting effects, and entering symbols.
#include "engine/editor/toolhost/EditorEffects.hpp"

#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"

#include <cmath>

namespace pemlark {

// Effects

void enableEffects(Editor& editor) {
    // Without an animation editor there is no edit state to switch, so nothing is refreshed
    // either.
    const auto animationEditor = editor.animationEditor();
    if (!animationEditor) return;
    animationEditor->mutableEditState().effectsEnabled = true;
    // effectsEnabled() answers false while the active tool hides effects, so setting the switch
    // alone would show nothing. A tool that reports it left its hiding mode stays selected and
    // only needs the refresh; any other is deselected.
    if (editor.activeTool() && !editor.activeTool()->supportsEffects()) {
        if (editor.activeTool()->leaveModeHidingEffects()) editor.setNeedsRefresh(RefreshFlags::changeTool);
        else editor.setSelectedTool(std::nullopt);
    }
    editor.setNeedsRender();
    editor.setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.setNeedsRefresh(RefreshFlags::changeToolState);
}

// Clears only the switch. The active tool and the selected effect stay as they are, so enabling
// effects again finds the same effect selected.
void disableEffects(Editor& editor) {
    const auto animationEditor = editor.animationEditor();
    if (!animationEditor) return;
    animationEditor->mutableEditState().effectsEnabled = false;
    editor.setNeedsRender();
    editor.setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.setNeedsRefresh(RefreshFlags::changeToolState);
}

namespace {

// What selecting an effect of a kind does to the active tool: the image effects and the property
// modifiers leave no tool active, the deformations and the bones select the tool that edits them
// (the transform tool after clearing the selection); kinds without an entry keep the tool.
struct PreferredTool {
    // Absent means that no tool is to be active. That differs from an absent PreferredTool, which
    // leaves the current tool alone.
    std::optional<ToolType> tool;
    bool clearsSelection = false;
};

// The result has two levels: a blur gives an entry without a tool (deselect), a mesh effect gives
// an entry with the mesh tool, and an unlisted kind gives no entry at all (keep the tool). A new
// effect kind falls into the last group until it is listed here.
std::optional<PreferredTool> preferredToolAfterSelection(LayerType type) {
    switch (type) {
        case LayerType::gaussianBlurEffect:
        case LayerType::dropShadowEffect:
        case LayerType::pixelateEffect:
        case LayerType::chromaKeyEffect:
        case LayerType::adjustmentsEffect:
        case LayerType::sharpnessEffect:
        case LayerType::halftoneEffect:
        case LayerType::strokeEffect:
        case LayerType::propertyNoiseEffect:
        case LayerType::spinEffect:
        case LayerType::parallaxEffect:
        case LayerType::orientAlongMotionPathEffect: return PreferredTool{std::nullopt};
        case LayerType::perspectiveEffect:
        case LayerType::warpEffect: return PreferredTool{ToolType::transform, true};
        case LayerType::meshEffect: return PreferredTool{ToolType::mesh};
        case LayerType::boneEffect: return PreferredTool{ToolType::bone};
        default: return std::nullopt;
    }
}

}  // namespace

void selectEffect(Editor& editor, const GUID& id) {
    const auto animationEditor = editor.animationEditor();
    if (!animationEditor) return;
    ProjectEditState& state = animationEditor->mutableEditState();
    // Selecting the same effect again changes nothing: effects that were switched off stay off and
    // the tool is not chosen anew.
    if (state.selectedEffect == id) return;
    state.secondarySelectedEffects.clear();
    state.selectedEffect = id;
    // Runs before the preferred tool is chosen, because it may itself deselect a tool that hides
    // effects; the choice further down then has the last word.
    pemlark::enableEffects(editor);
    editor.setNeedsRefresh(RefreshFlags::changeSelection);
    editor.setNeedsRefresh(RefreshFlags::changeEffect);
    // An id that resolves to no layer still becomes the selected effect and still refreshes; only
    // the change of tool is skipped.
    const auto effect = editor.layerResolver() ? editor.layerResolver()->getLayer(id) : nullptr;
    if (!effect) return;
    const std::optional<PreferredTool> preferred = preferredToolAfterSelection(effect->type());
    if (!preferred) return;
    if (preferred->clearsSelection && pemlark::selection(editor)) {
        flushWithoutRendering(editor);
        if (const auto selectionTool = editor.getTool(ToolType::selection)) selectionTool->clearSelection();
    }
    editor.setSelectedTool(preferred->tool);
    // Also when the tool was already selected: its mode still follows the effect.
    if (preferred->tool)
        if (const auto tool = editor.getTool(*preferred->tool)) tool->effectWasSelected(*effect);
}

// Compares through the read-only edit state, whereas selectEffect() asks for the mutable one
// before it makes the same comparison.
void selectEffectIfChanged(Editor& editor, const GUID& id) {
    const auto animationEditor = editor.animationEditor();
    if (!animationEditor || animationEditor->editState().selectedEffect == id) return;
    pemlark::selectEffect(editor, id);
}

void leaveEffectToolWithoutEffect(Editor& editor) {
    const std::optional<ToolType> tool = editor.selectedTool();
    // With no tool selected both comparisons are true, so this returns as well.
    if (tool != ToolType::bone && tool != ToolType::mesh) return;
    const auto animationEditor = editor.animationEditor();
    const std::shared_ptr<LayerResolver>& resolver = editor.layerResolver();
    if (!animationEditor || !resolver) return;
    const LayerType kind = tool == ToolType::bone ? LayerType::boneEffect : LayerType::meshEffect;
    // An id whose layer is gone does not count, so a deleted effect is treated as missing even
    // while the edit state still names it.
    const auto ofKind = [&](const GUID& id) {
        const auto layer = resolver->getLayer(id);
        return layer && layer->type() == kind;
    };
    if (const std::optional<GUID>& selected = animationEditor->editState().selectedEffect; selected && ofKind(*selected))
        return;
    // Only the bone tool may stay on the strength of the selected layer's effects. With no effect
    // selected and a layer that has both a bone and a mesh effect, the bone tool stays and the
    // mesh tool gives way to the transform tool.
    if (tool == ToolType::bone && editor.selectedLayer())
        if (const auto layer = resolver->getLayer(*editor.selectedLayer()); layer && layer->effects)
            for (const GUID& id : *layer->effects)
                if (ofKind(id)) return;
    editor.setSelectedTool(ToolType::transform);
}

// The tool is asked first, so it overrides the switch. Without an animation editor there is no
// switch, and effects count as shown.
bool effectsEnabled(const Editor& editor) {
    if (editor.activeTool() && !editor.activeTool()->supportsEffects()) return false;
    const auto animationEditor = editor.animationEditor();
    return animationEditor ? animationEditor->editState().effectsEnabled : true;
}

ProjectEditState currentEditState(const Editor& editor) {
    const auto animationEditor = editor.animationEditor();
    return animationEditor ? animationEditor->editState() : ProjectEditState{};
}

// Symbols

void enterSymbol(Editor& editor, const GUID& layerId) {
    const auto animationEditor = editor.animationEditor();
    if (!animationEditor) return;
    // An id that is not a symbol layer ends here, before any render data is read.
    const auto symbol = layerAs<SymbolLayer>(editor.layerResolver()->getLayer(layerId));
    if (!symbol) return;
    const auto delegate = animationEditor->delegate();
    if (!delegate) return;
    RenderDataSet& renderData = animationEditor->renderDataSet();
    const double clipFrame = renderData.withRenderData<SymbolLayer::RenderData>(
        layerId, [](SymbolLayer::RenderData& d) { return d.clipFrame; });
    // A frame that is not a finite whole number opens at the nearest frame of the clip's range.
    constexpr double LAST_FRAME = 9007199254740992.0;  // 2^53: every whole double below is exact
    // NaN is sorted out first because clamping would let it through to the integer cast. The
    // limits keep that cast in range: 12.4 opens at 12, 0.3 rounds to 0 and opens at 1, and
    // positive infinity opens at 2^53.
    const double frame = std::isnan(clipFrame) ? 1 : std::clamp(std::round(clipFrame), 1.0, LAST_FRAME);
    EditStackParentContext parent;
    parent.enteredThroughSymbol = layerId;
    parent.localToParentClip = symbol->getLocalToParent(renderData);
    // Takes the effective answer and not the bare switch, so a tool that hides effects in the
    // parent is reflected here too.
    parent.effectsEnabledInParent = pemlark::effectsEnabled(editor);
    delegate->edit(symbol->clip, true, int64_t(frame), Transform(), parent);
}

}  // namespace pemlark
