// The vector sub-tool's requirements, the begin and the end of a stroke (dispatched to the traced
// commit or the line commit by the brush's mode) and the operations its parts share.
#include "engine/tools/brush/VectorLayerBrushSubTool.hpp"

#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorRender.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorContentLayers.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cmath>
#include <limits>

namespace pemlark {

// Takes a stroke from its setup to its commit: beginStroke fixes the target, the input transform
// and the size, then starts the brush on the borrowed stroke surface. While points arrive,
// didAddInputs marks the dirty area and feeds the live line or the smudge. endStroke opens an undo
// group and hands over to the commit that suits the brush's mode. All of it shares the current
// layer id and the selection remembered at stroke begin, and the transforms between layer, world
// and canvas decide in which units sizes and points are read. The destructor gives the surface
// back only if both it and its manager are still held.
VectorLayerBrushSubTool::~VectorLayerBrushSubTool() {
    if (mTempSurface && mManager) mManager->release(*mTempSurface);
}

Editor& VectorLayerBrushSubTool::editor() const { return mBrushTool.editor(); }

// For callers that cannot go on without a canvas: a missing one ends in fatalError instead of a
// null for them to check.
Canvas& VectorLayerBrushSubTool::canvas() const {
    Canvas* c = editor().canvas().get();
    if (!c) fatalError("VectorLayerBrushSubTool: the editor has no canvas");
    return *c;
}

Brush& VectorLayerBrushSubTool::brush() const {
    const std::shared_ptr<Brush>& b = mBrushTool.brush();
    if (!b) fatalError("VectorLayerBrushSubTool: the brush tool has no brush");
    return *b;
}

// Empty without a brush, so comparing the result with a BrushMode is simply false then and callers
// take their non-line branch.
std::optional<BrushMode> VectorLayerBrushSubTool::effectiveMode() const {
    const std::shared_ptr<Brush>& b = mBrushTool.brush();
    if (!b) return std::nullopt;
    return b->brushMode();
}

// endStroke also passes this key to the history as the name of the undo group it opens.
std::string_view VectorLayerBrushSubTool::localizationKey() const {
    switch (mBrushTool.type()) {
        case ToolType::brush: return "action.vector_brush_stroke";
        case ToolType::eraser: return "action.vector_eraser_stroke";
        case ToolType::smudge: return "action.smudge_stroke";
        default: return "";
    }
}

// Resolved from the id on each call instead of being held, so callers have to check for null:
// there may be no current layer, or its id may no longer resolve.
std::shared_ptr<BaseLayer> VectorLayerBrushSubTool::currentLayerObject() const {
    if (!mCurrentLayer) return nullptr;
    return editor().layerResolver()->getLayer(*mCurrentLayer);
}

// The surface goes first, then everything tied to the layer being edited, so before and after
// states of a recognised shape cannot be applied to the next layer. The selection remembered at
// stroke begin is not touched here.
void VectorLayerBrushSubTool::endEditing() {
    releaseTempSurface();
    mCurrentLayer.reset();
    mPathBeforeAutoShape.clear();
    mPathAfterAutoShape.clear();
    mVectorStrokesBeforeAutoShape.reset();
    mVectorStrokesAfterAutoShape.reset();
    mVectorShapeIndexForCurrentVectorStroke.reset();
    tempSurfaceTransform = AffineTransform::identity;
}

void VectorLayerBrushSubTool::preDisplayRender(RenderQueue& queue) {
    if (const std::shared_ptr<Brush>& b = mBrushTool.brush()) b->strokeRenderer().renderBrushStroke(queue);
}

Brush::SurfaceTransform VectorLayerBrushSubTool::getSurfaceTransform() const {
    // Line strokes record their points in the target layer's space, so the brush needs the canvas
    // flips and the recogniser's input transform to relate them to the surface. Without a
    // recogniser the identity stands in.
    if (effectiveMode() == BrushMode::vectorStroke) {
        const Canvas& c = canvas();
        const PencilInputGestureRecognizer* recognizer = mBrushTool.pencilInputRecognizer();
        return {c.flipX(), c.flipY(), recognizer ? recognizer->inputToSurface() : AffineTransform::identity};
    }
    // Stroke surfaces of traced strokes are canvas pixels as the recogniser delivers them.
    static const Brush::SurfaceTransform shared{};
    return shared;
}

// The dirty area is marked first, then the geometry follows the new points. False tells
// updateLiveVectorStroke that the stroke is still going on; the smudge has no such step, as it
// edits its targets directly while drawing.
void VectorLayerBrushSubTool::didAddInputs(const Rect& dirtyRect) {
    setNeedsRender(dirtyRect);
    if (mBrushTool.type() == ToolType::smudge) smudgeVectors();
    else updateLiveVectorStroke(false);
}

void VectorLayerBrushSubTool::setNeedsRender(const Rect& surfaceRect) {
    Canvas& c = canvas();
    // Products apply from right to left: the rectangle is first moved by tempSurfaceTransform,
    // then taken from canvas pixels to world space.
    AffineTransform surfaceToWorld = c.worldToCanvas().inverted() * tempSurfaceTransform;
    if (effectiveMode() == BrushMode::vectorStroke) {
        const PencilInputGestureRecognizer* recognizer = mBrushTool.pencilInputRecognizer();
        // For line strokes the surface space is the layer's space, and worldToSurface is the
        // inverse of layer to world (see updateInputTransform). Inverting it again gives layer to
        // world; using the canvas transform here would mark the wrong area.
        const AffineTransform surfaceToWorldOfInput =
            recognizer && recognizer->worldToSurface ? recognizer->worldToSurface->inverted() : AffineTransform::identity;
        surfaceToWorld = surfaceToWorldOfInput * tempSurfaceTransform;
    }
    // A rotated rectangle is no longer axis-aligned, so its bounding box is what gets marked.
    setNeedsRenderOfWorldRect(c, surfaceRect.aabbAfterTransform(surfaceToWorld));
}

// --- Shared ------------------------------------------------------------------------------------

AffineTransform VectorLayerBrushSubTool::layerToCanvasTransform() const {
    Editor& ed = editor();
    const AffineTransform worldToCanvas = canvas().worldToCanvas();
    const auto animationEditor = ed.animationEditor();
    const std::shared_ptr<BaseLayer> layer = currentLayerObject();
    // Without an animation editor there is no render data to read layer transforms from, so layer
    // space is taken to be world space.
    if (!animationEditor) return worldToCanvas;
    RenderDataSet& set = animationEditor->renderData();
    if (layer) {
        switch (layer->type()) {
            case LayerType::vector:
            case LayerType::path:
            case LayerType::group:
                // Read from right to left: local to parent, parent to world, world to canvas. With
                // a local scale of 2 and a parent moved by 100, x = 5 becomes 10, then 110 in
                // world space, before the canvas transform applies.
                return worldToCanvas * layer->getParentToWorld(set) * layer->getLocalToParent(set);
            // A placeholder contributes no transform of its own; the parent of the selected layer
            // decides, and the identity is used when nothing is selected or no parent transform is
            // known.
            case LayerType::placeholder: {
                AffineTransform parent = AffineTransform::identity;
                if (const std::optional<GUID>& selected = ed.selectedLayer())
                    parent = set.withRenderTransforms(*selected, [](RenderTransforms& t) {
                        return t.parentToWorld.value_or(AffineTransform::identity);
                    });
                return worldToCanvas * parent;
            }
            default: break;
        }
    }
    // Reached without a current layer or with a type not handled above. The parent space of the
    // selected animation layer is used, or world space if there is none.
    return worldToCanvas * selectedAnimationLayerParentToWorld(*animationEditor).value_or(AffineTransform::identity);
}

std::optional<std::pair<int64_t, BrushSettings>> VectorLayerBrushSubTool::strokeSettingsOverride() const {
    const std::shared_ptr<Brush>& b = mBrushTool.brush();
    if (!b) return std::nullopt;
    // Guards the cast to int64_t, which is undefined for NaN, infinities and values out of range.
    // The bounds are 2^63 and -2^63: the upper one is excluded because 2^63 itself does not fit,
    // the lower one does. Fractions are cut off, so 16.5 gives 16.
    const auto checked = [](float size) {
        if (!std::isfinite(size) || size >= 9223372036854775808.0f || size < -9223372036854775808.0f)
            fatalError("VectorLayerBrushSubTool: the stroke size is not a number of layer units");
        return int64_t(size);
    };
    const BrushMode mode = *mBrushTool.controls().loadedBrushMode();
    if (mode == BrushMode::vectorStroke) {
        // No override for a drawn line: the size and settings already in the setup stay as they
        // are.
        if (mBrushTool.type() != ToolType::eraser) return std::nullopt;
        BrushSettings settings = b->settingsContainer()->settingsValue();
        // The eraser keeps its width on the canvas, so it is converted back into layer units. At a
        // layer-to-canvas scale of 4, 10 points become 2.5 and round up to 3; at a scale of 20
        // they become 0.5, which the lower limit lifts to 1.
        const float width = layerToCanvasTransform().inverted().transformedLength(LINE_ERASER_WIDTH);
        const int64_t size = checked(std::ceil(std::max(width, 1.0f)));
        // Equal limits give the line eraser one constant width.
        settings.minSize = float(size);
        settings.maxSize = float(size);
        return std::pair{size, settings};
    }
    // The remembered size is looked up by the id of the brush's settings container, so each brush
    // keeps its own.
    const auto info = mBrushTool.controls().state().brushInfo.find(b->settingsContainer()->id());
    const float stored = info != mBrushTool.controls().state().brushInfo.end() ? float(info->second.size) : float(DEFAULT_SHAPE_SIZE);
    const AffineTransform toCanvas = layerToCanvasTransform();
    // Traced strokes are stamped in canvas pixels, so the conversion runs the other way from the
    // line eraser's: a size of 50 layer units at a scale of 0.5 is stamped at 25. Anything below
    // one pixel becomes 1.
    const int64_t size = checked(std::max(toCanvas.transformedLength(stored), 1.0f));
    BrushSettings settings = b->settingsContainer()->settingsValue();
    // The limits are scaled along with the size, or the two would be in different units. They are
    // rounded down but kept at 1 or more: at a scale of 0.5 a minimum of 3 gives 1.5 and then 1,
    // and a minimum of 1 gives 0.5, then 0, then 1.
    settings.minSize = std::max(std::floor(toCanvas.transformedLength(settings.minSize)), 1.0f);
    settings.maxSize = std::max(std::floor(toCanvas.transformedLength(settings.maxSize)), 1.0f);
    return std::pair{size, settings};
}

// Has to run again whenever the target layer or the brush's mode changes, since the recogniser
// keeps the transform it was last given. Does nothing without a recogniser.
void VectorLayerBrushSubTool::updateInputTransform() {
    PencilInputGestureRecognizer* recognizer = mBrushTool.pencilInputRecognizer();
    if (!recognizer) return;
    const std::shared_ptr<Brush>& b = mBrushTool.brush();
    if (b && b->primaryBrush()->settings.brushMode == BrushMode::vectorStroke) {
        Editor& ed = editor();
        const auto animationEditor = ed.animationEditor();
        recognizer->shouldTransformInputPoints = true;
        if (!animationEditor) {
            recognizer->worldToSurface.reset();
            return;
        }
        // With no current layer the selected animation layer supplies the space; with neither,
        // points stay in world space.
        std::shared_ptr<BaseLayer> target = currentLayerObject();
        if (!target) target = getSelectedAnimationLayer(*animationEditor);
        if (!target) {
            recognizer->worldToSurface = AffineTransform::identity;
            return;
        }
        RenderDataSet& set = animationEditor->renderData();
        // Inverse of layer to world, so incoming points land in the layer's own units. For a layer
        // scaled by 2 and moved by 100, a world x of 110 becomes (110 - 100) / 2 = 5.
        recognizer->worldToSurface = (target->getParentToWorld(set) * target->getLocalToParent(set)).inverted();
        return;
    }
    // Traced strokes want canvas pixels, so both the transform and the flag left by an earlier
    // line brush are cleared.
    recognizer->worldToSurface.reset();
    recognizer->shouldTransformInputPoints = false;
}

// The group is dropped in either case. keepLayer spares the layer id, which a following auto-shape
// stroke needs because beginStroke does not record it again for one.
void VectorLayerBrushSubTool::clearStrokeBeginSelection(bool keepLayer) {
    mPreviouslySelectedGroupAtStrokeBegin.reset();
    if (!keepLayer) mPreviouslySelectedLayerIdAtStrokeBegin.reset();
}

// Tries three choices in order and stops at the first that applies: the group remembered at stroke
// begin, the vector group around the edited layer, then the layer remembered at stroke begin. An
// auto-shape stroke leaves the selection alone.
void VectorLayerBrushSubTool::restoreSelectionAfterStroke(bool forAutoShape) {
    if (forAutoShape) return;
    Editor& ed = editor();
    const std::shared_ptr<LayerResolver>& resolver = ed.layerResolver();
    if (mPreviouslySelectedGroupAtStrokeBegin) {
        ed.setSelectedLayer(mPreviouslySelectedGroupAtStrokeBegin);
        return;
    }
    if (const std::shared_ptr<BaseLayer> layer = currentLayerObject(); layer && layer->parentGroupId) {
        const auto group = layerAs<GroupLayer>(resolver->getLayer(*layer->parentGroupId));
        // The selection moves up to the group only if the edited layer is its last child and the
        // group is a vector group. The emptiness check has to come before back().
        if (group && !group->children.empty() && group->children.back() == layer->id() && group->isVectorGroup(*resolver)) {
            ed.setSelectedLayer(group->id());
            return;
        }
    }
    // The last resort applies only if nothing is selected, and only if the remembered layer still
    // resolves, as it may have been deleted during the stroke.
    if (!ed.selectedLayer() && mPreviouslySelectedLayerIdAtStrokeBegin &&
        resolver->getLayer(*mPreviouslySelectedLayerIdAtStrokeBegin))
        ed.setSelectedLayer(mPreviouslySelectedLayerIdAtStrokeBegin);
}

// A group layer yields itself; any other layer yields its parent, but only if that is a vector
// group. Null means the layer does not belong to one.
std::shared_ptr<GroupLayer> VectorLayerBrushSubTool::vectorGroup(const BaseLayer& layer) const {
    const std::shared_ptr<LayerResolver>& resolver = editor().layerResolver();
    if (layer.type() == LayerType::group) return layerAs<GroupLayer>(resolver->getLayer(layer.id()));
    if (!layer.parentGroupId) return nullptr;
    const auto parent = layerAs<GroupLayer>(resolver->getLayer(*layer.parentGroupId));
    return parent && parent->isVectorGroup(*resolver) ? parent : nullptr;
}

int64_t VectorLayerBrushSubTool::autoMergeSiblingOffset() const {
    const std::shared_ptr<Brush>& b = mBrushTool.brush();
    if (!b) return -1;
    // The && binds before the ?:, so the result is 1 only for a brush that draws behind and a tool
    // other than the eraser, and -1 in all other cases.
    return b->primaryBrush()->settings.drawBehind && mBrushTool.type() != ToolType::eraser ? 1 : -1;
}

void VectorLayerBrushSubTool::endEditGroup() {
    if (const auto history = editor().history()) history->endEdits();
}

bool VectorLayerBrushSubTool::usesVectorLayerWorkflow() const { return mBrushTool.strokes().usesVectorLayerWorkflow(); }

std::optional<GUID> VectorLayerBrushSubTool::addVectorLayer() {
    AddContentLayerPlacement placement;
    placement.offset = 1;
    placement.index = 0;
    return addContentLayer(editor(), LayerType::vector, placement);
}

// --- Stroke ------------------------------------------------------------------------------------

void VectorLayerBrushSubTool::beginStroke(bool forAutoShape) {
    // Line strokes need the surface too, because it is handed to the brush below. Without one no
    // stroke starts.
    if (!mTempSurface) return;
    mLastVectorSmudgeStrokeIndex = -1;
    tempSurfaceTransform = AffineTransform::identity;
    mCurrentStrokeColor = editor().colors().primary;
    const std::shared_ptr<Brush>& b = mBrushTool.brush();
    if (!b) return;
    const std::shared_ptr<BaseLayer> layer = currentLayerObject();
    // A group chosen as the target is remembered so that the selection can return to it after the
    // stroke; any other target clears what an earlier stroke left.
    if (layer && layer->type() == LayerType::group) mPreviouslySelectedGroupAtStrokeBegin = layer->id();
    else mPreviouslySelectedGroupAtStrokeBegin.reset();
    // An auto-shape stroke continues the work of the stroke before it, so that stroke's remembered
    // layer and shape index must survive.
    if (!forAutoShape) {
        mPreviouslySelectedLayerIdAtStrokeBegin = layer ? std::optional<GUID>(layer->id()) : std::nullopt;
        mVectorShapeIndexForCurrentVectorStroke.reset();
    }
    // The guides and transforms as the stroke begins, before a new layer moves the input.
    BrushStrokeSetup setup = mBrushTool.controls().strokeSetup({});
    completeStrokeSetup(setup);
    // Only the brush tool makes a target for a line stroke; the eraser and the smudge work on what
    // exists. A vector layer can take the line directly, and an auto-shape stroke keeps its
    // target.
    if (mBrushTool.controls().loadedBrushMode() == BrushMode::vectorStroke && !forAutoShape && (!layer || layer->type() != LayerType::vector) &&
        mBrushTool.type() == ToolType::brush) {
        if (usesVectorLayerWorkflow()) {
            // If no layer could be added, the current and the remembered layer stay as they were.
            if (const std::optional<GUID> id = addVectorLayer()) {
                mCurrentLayer = id;
                mPreviouslySelectedLayerIdAtStrokeBegin = id;
            }
        } else {
            const GroupTarget target = prepareVectorGroupTarget();
            mPreviouslySelectedGroupAtStrokeBegin = target.group;
        }
        // The target may just have changed, and the points have to arrive in the new layer's space
        // before the brush starts.
        updateInputTransform();
    }
    // Taken only now, since for line strokes it reads the recogniser's transform, which the call
    // above may have changed.
    setup.surfaceTransform = getSurfaceTransform();
    b->beginStroke(mTempSurface, std::move(setup));
}

void VectorLayerBrushSubTool::completeStrokeSetup(BrushStrokeSetup& setup) const {
    if (mBrushTool.type() == ToolType::eraser) setup.strength = 1;
    setup.maskTexture.reset();
    setup.alphaLock = false;
    if (const auto override = strokeSettingsOverride()) {
        setup.size = override->first;
        setup.settingsOverride = override->second;
    }
}

// Writes the stored geometry straight into the layers, with no history edit made here, then asks
// for a redraw. Layers that no longer resolve or have another type are skipped.
void VectorLayerBrushSubTool::restoreAutoShapeAfterState() {
    const std::shared_ptr<LayerResolver>& resolver = editor().layerResolver();
    for (const auto& [id, path] : mPathAfterAutoShape)
        if (const auto layer = layerAs<PathLayer>(resolver->getLayer(id))) layer->path = path;
    if (mVectorStrokesAfterAutoShape)
        if (const auto layer = layerAs<VectorLayer>(currentLayerObject())) layer->shapes = *mVectorStrokesAfterAutoShape;
    canvas().setNeedsRender(std::nullopt, true, true);
}

void VectorLayerBrushSubTool::endStroke(bool discard, bool forAutoShape) {
    const std::shared_ptr<Brush>& b = mBrushTool.brush();
    // Makes a second call harmless: once the brush is no longer in a stroke, no undo group is
    // opened.
    if (!b || !b->duringStroke()) return;
    const std::shared_ptr<HistoryManager> history = editor().history();
    if (history) {
        history->beginEdits();
        history->setEditName(localizationKey());
    }
    std::vector<AffineTransform> symmetryTransforms;
    // Counts from 1 up to and including the number of symmetry brushes, so two of them give the
    // indices 1 and 2. Those without a stroke are left out.
    for (int64_t k = 1; k <= int64_t(b->contexts().symmetryBrushes().size()); ++k)
        if (const std::shared_ptr<BrushStroke> stroke = b->contexts().getPrimaryBrushStroke(k))
            symmetryTransforms.push_back(stroke->symmetryTransform);
    const Rect modified = b->endStroke(canvas().renderQueue());
    if (b->brushMode() != BrushMode::vectorStroke) {
        if (mTempSurface && !discard) {
            // Returns with the undo group still open, so the traced commit runs inside it; the
            // line commit below is entered in the same state.
            endTracedStroke(modified, symmetryTransforms, forAutoShape);
            return;
        }
        // Reached when a traced stroke is discarded or has no surface: the recognised shape's
        // geometry is put back, the stamped pixels are cleared, and the group opened above is
        // closed at the end.
        restoreAutoShapeAfterState();
        clearTempSurface();
    } else {
        endLineStroke(discard, forAutoShape);
        return;
    }
    clearStrokeBeginSelection(forAutoShape);
    if (history) history->endEdits();
}

}  // namespace pemlark
