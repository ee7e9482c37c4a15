// Editor: effects, keyframing, vector targets, symbols, drawing guides and the canvas fit.
#include "engine/editor/toolhost/Editor+Private.hpp"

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

void Editor::enableEffects() {
    const auto animationEditor = this->animationEditor();
    if (!animationEditor) return;
    animationEditor->mutableEditState().effectsEnabled = true;
    // A tool that cannot work with effects first gets the chance to leave only its current mode.
    // If it declines by returning false, it is deselected altogether.
    if (mActiveTool && !mActiveTool->supportsEffects()) {
        if (mActiveTool->leaveModeHidingEffects()) setNeedsRefresh(RefreshFlags::changeTool);
        else setSelectedTool(std::nullopt);
    }
    setNeedsRender();
    setNeedsRefresh(RefreshFlags::modifyAnimation);
    setNeedsRefresh(RefreshFlags::changeToolState);
}

// The active tool is left alone here; only switching effects on checks whether the tool supports
// them.
void Editor::disableEffects() {
    const auto animationEditor = this->animationEditor();
    if (!animationEditor) return;
    animationEditor->mutableEditState().effectsEnabled = false;
    setNeedsRender();
    setNeedsRefresh(RefreshFlags::modifyAnimation);
    setNeedsRefresh(RefreshFlags::changeToolState);
}

namespace {

// What selecting an effect of a kind does to the active tool: the image effects and the property
// modifiers leave no tool active, the deformations and the bones select the tool that edits them
// (the transform tool after clearing the selection); kinds without an entry keep the tool.
struct PreferredTool {
    // Empty means that no tool is to be active, which differs from having no PreferredTool at all.
    std::optional<ToolType> tool;
    bool clearsSelection = false;
};

// The outer optional has to be tested before the inner one. For pixelateEffect the result is
// present but its tool is empty, so the current tool is deselected; for an unlisted type there is
// no result and the current tool stays.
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

void Editor::selectEffect(const GUID& id) {
    const auto animationEditor = this->animationEditor();
    if (!animationEditor) return;
    ProjectEditState& state = animationEditor->mutableEditState();
    // Selecting the same effect again stops here, so it neither switches effects back on nor
    // changes the tool.
    if (state.selectedEffect == id) return;
    state.secondarySelectedEffects.clear();
    state.selectedEffect = id;
    // May already deselect the active tool. The preferred tool is therefore applied further down,
    // after this call, and has the last word.
    enableEffects();
    setNeedsRefresh(RefreshFlags::changeSelection);
    setNeedsRefresh(RefreshFlags::changeEffect);
    // An id that resolves to no layer stays selected and its refresh is still requested; only the
    // tool change is skipped.
    const auto effect = mLayerResolver ? mLayerResolver->getLayer(id) : nullptr;
    if (!effect) return;
    const std::optional<PreferredTool> preferred = preferredToolAfterSelection(effect->type());
    if (!preferred) return;
    // Applies to the perspective and warp effects. The active tool is flushed before the selection
    // is cleared, so that its pending edit ends while the selection it was made with still exists.
    if (preferred->clearsSelection && selection()) {
        flushWithoutRendering();
        if (const auto selectionTool = getTool(ToolType::selection)) selectionTool->clearSelection();
    }
    setSelectedTool(preferred->tool);
    // Also when the tool was already selected: its mode still follows the effect.
    if (preferred->tool)
        if (const auto tool = getTool(*preferred->tool)) tool->effectWasSelected(*effect);
}

void Editor::selectEffectIfChanged(const GUID& id) {
    const auto animationEditor = this->animationEditor();
    if (!animationEditor || animationEditor->editState().selectedEffect == id) return;
    selectEffect(id);
}

// Keyframing and vector targets

bool Editor::shouldAutoAddKeyframes() const {
    const auto animationEditor = this->animationEditor();
    if (!animationEditor) return false;
    const auto preferences = mEngine->preferences();
    // Loaded preferences, the setting itself and a timeline in keyframes mode are all required; if
    // one is missing, no keyframe is added automatically.
    return preferences && preferences->autoAddKeyframes() &&
           animationEditor->perClipEditState().timelineMode == TimelineMode::keyframes;
}

// A path qualifies through its parent: one without a parent group, or inside a group that is not a
// vector group, is refused. A group qualifies by itself, and allowEmptyGroup additionally admits
// one without children. That argument makes no difference for a path.
bool Editor::isVectorGroupTarget(const BaseLayer* layer, bool allowEmptyGroup) const {
    if (!layer) return false;
    if (layer->type() == LayerType::path) {
        if (!layer->parentGroupId) return false;
        const auto parent = layerAs<GroupLayer>(mLayerResolver->getLayer(*layer->parentGroupId));
        return parent && parent->isVectorGroup(*mLayerResolver);
    }
    if (const auto* group = layerAs<GroupLayer>(layer))
        return group->isVectorGroup(*mLayerResolver) || (allowEmptyGroup && group->children.empty());
    return false;
}

// Symbols

void Editor::enterSymbol(const GUID& layerId) {
    const auto animationEditor = this->animationEditor();
    if (!animationEditor) return;
    // An id that resolves to nothing, or to a layer of another kind, is ignored.
    const auto symbol = layerAs<SymbolLayer>(mLayerResolver->getLayer(layerId));
    if (!symbol) return;
    const auto delegate = animationEditor->delegate();
    if (!delegate) return;
    RenderDataSet& renderData = animationEditor->renderDataSet();
    // The clip opens at the frame the render data holds for this symbol layer, not at its first
    // frame.
    const double clipFrame = renderData.withRenderData<SymbolLayer::RenderData>(
        layerId, [](SymbolLayer::RenderData& d) { return d.clipFrame; });
    // A frame that is not a finite whole number opens at the nearest frame of the clip's range.
    constexpr double LAST_FRAME = 9007199254740992.0;  // 2^53: every whole double below is exact
    // NaN is handled first because std::clamp would return it unchanged, and converting it to an
    // integer is undefined. Otherwise 3.6 opens at 4, 0.2 and -7 at 1, and positive infinity at
    // 2^53, which int64_t holds.
    const double frame = std::isnan(clipFrame) ? 1 : std::clamp(std::round(clipFrame), 1.0, LAST_FRAME);
    // Gathered before edit() is called, so that it describes the parent clip as it was when the
    // symbol was entered.
    EditStackParentContext parent;
    parent.enteredThroughSymbol = layerId;
    parent.localToParentClip = symbol->getLocalToParent(renderData);
    parent.effectsEnabledInParent = effectsEnabled();
    delegate->edit(symbol->clip, true, int64_t(frame), Transform(), parent);
}

// Drawing guides

std::optional<GuidesAndRulerState> Editor::drawingGuidesState() const {
    const auto animationEditor = this->animationEditor();
    // The result is empty both without an animation editor and when the project has no guides;
    // callers cannot tell the two apart.
    return animationEditor ? animationEditor->project()->drawingGuidesState() : std::nullopt;
}

// Stores the whole state, and an empty one replaces what was there. Without an animation editor
// nothing is stored, but the refresh and the render are still requested.
void Editor::setDrawingGuidesState(std::optional<GuidesAndRulerState> state) {
    if (const auto animationEditor = this->animationEditor())
        animationEditor->project()->setDrawingGuidesState(std::move(state));
    setNeedsRefresh(RefreshFlags::changeDrawingGuideState);
    setNeedsRender();
}

namespace {

// Creates the default guides when there are none, then stores the changed state.
template <class F>
void editorChangeDrawingGuides(Editor& editor, F&& change) {
    if (!editor.drawingGuidesState()) editor.createDefaultDrawingGuides();
    // Read again because the defaults may just have been created. It is still empty when there is
    // no animation editor to store them in, and then the change is dropped.
    std::optional<GuidesAndRulerState> state = editor.drawingGuidesState();
    if (!state) return;
    change(*state);
    editor.setDrawingGuidesState(std::move(state));
}

}  // namespace

void Editor::toggleDrawingGuides() {
    editorChangeDrawingGuides(*this, [](GuidesAndRulerState& s) { s.guidesEnabled = !s.guidesEnabled; });
}

void Editor::toggleRuler() {
    editorChangeDrawingGuides(*this, [](GuidesAndRulerState& s) { s.rulerEnabled = !s.rulerEnabled; });
}

void Editor::enableDrawingGuides() {
    editorChangeDrawingGuides(*this, [](GuidesAndRulerState& s) { s.guidesEnabled = true; });
}

void Editor::editDrawingGuideSettings() {
    const std::optional<GuidesAndRulerState> state = drawingGuidesState();
    // Guides are switched on only when neither they nor the ruler are showing; a visible ruler
    // alone is enough to edit. This comes before editing starts, so the state kept for cancelling
    // already has the guides enabled.
    if (!state || (!state->guidesEnabled && !state->rulerEnabled)) enableDrawingGuides();
    setEditingGuideAndRulerSettings(true);
    // The screen's properties container shows the guide settings; headless only the layout.
    setNeedsRefresh(RefreshFlags::changeUILayout);
}

void Editor::createDefaultDrawingGuides() {
    const Float2 size{float(mOptions.pixelLayerSize.x), float(mOptions.pixelLayerSize.y)};
    // The state has to be stored before resetRuler, which changes an existing state and cannot
    // create one.
    setDrawingGuidesState(GuidesAndRulerState(size));
    resetRuler();
}

// Places the ruler relative to the pixel layer and leaves the enabled switches as they are. For a
// layer of 2000 x 1000 the shorter side m is 1000, so the origin is (1000, 500), the shape 300 x
// 300 and the line width 160.
void Editor::resetRuler() {
    const float w = float(mOptions.pixelLayerSize.x), h = float(mOptions.pixelLayerSize.y);
    const float m = std::min(w, h);
    const GuidesAndRulerState defaults(Float2{w, h});
    // Reads the current state, changes one field and writes the whole state back, so consecutive
    // calls build on one another. Without a state the change is not called and the state stays
    // empty. Each call also requests a refresh and a render.
    const auto store = [this](const auto& change) {
        std::optional<GuidesAndRulerState> state = drawingGuidesState();
        if (state) change(*state);
        setDrawingGuidesState(std::move(state));
    };
    store([&](GuidesAndRulerState& s) { s.rulerOrigin = {0.5f * w, 0.5f * h}; });
    store([](GuidesAndRulerState& s) { s.rulerRotation = 0; });
    store([&](GuidesAndRulerState& s) { s.rulerShapeSize = {0.3f * m, 0.3f * m}; });
    store([&](GuidesAndRulerState& s) { s.rulerLineWidth = 0.16f * m; });
    store([&](GuidesAndRulerState& s) { s.rulerColor = defaults.rulerColor; });
}

void Editor::setEditingGuideAndRulerSettings(bool editing) {
    const bool oldValue = mIsEditingGuideAndRulerSettings;
    mIsEditingGuideAndRulerSettings = editing;
    guideAndRulerEditingDidChange(oldValue);
}

// The state for cancelling is taken only on the step from not editing to editing. Setting true
// again during an edit keeps the first snapshot, so cancelling still leads back to the state
// before that edit began; ending the edit keeps it too.
void Editor::guideAndRulerEditingDidChange(bool oldValue) {
    if (!oldValue && mIsEditingGuideAndRulerSettings) mGuideEditing->stateForCancel = drawingGuidesState();
    setNeedsRefresh(RefreshFlags::changeDrawingGuideState);
    setNeedsRender();
}

const std::optional<GuidesAndRulerState>& Editor::drawingGuidesStateForCancel() const {
    return mGuideEditing->stateForCancel;
}

// Canvas placement

void Editor::fitContentToVisibleArea(bool animated, bool resetRotation) {
    // Starts from the current transform so that the user's rotation survives unless resetRotation
    // asks for the fitted one.
    Transform target = mCanvas->worldFlipToCanvasTransform();
    target.position = mTransformToFit.position;
    target.scale = mTransformToFit.scale;
    if (resetRotation) target.rotation = mTransformToFit.rotation;
    mCanvas->setWorldFlipToCanvas(target, animated, 0.12f);
}

// Rotation plays no part. Only the larger of the two scale ratios is compared, and both limits are
// exclusive. With a fitted scale of 0.5 and a current one of 0.54 the ratio is 1.08, within 0.1 of
// 1; an offset of (60, 70) has length 92.2 and passes, while (80, 60) has length 100 and does not.
bool Editor::isCanvasCloseToFit() const {
    const Transform& current = mCanvas->worldFlipToCanvasTransform();
    const Float2 ratio = current.scale / mTransformToFit.scale;
    const float larger = std::max(ratio.x, ratio.y);
    const Float2 offset = current.position - mTransformToFit.position;
    return std::abs(larger - 1) < 0.1f && std::sqrt(offset.x * offset.x + offset.y * offset.y) < 100;
}

}  // namespace pemlark
