// Traced strokes of vectorShape brushes: the stroke's pixels blurred, read back and traced into
// closed outlines that become a filled shape, a path layer's path or an eraser region; and the
// region eraser that cuts such a region out of shapes and paths in double precision.
#include "engine/tools/brush/VectorLayerBrushSubTool.hpp"

#include "engine/brush/SingleBrushContext.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorContentLayers.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/PixelPointer.hpp"
#include "engine/geometry/BezierPath.hpp"
#include "engine/geometry/Cut.hpp"
#include "engine/geometry/VectorFill+Model.hpp"
#include "engine/geometry/Vectorizer.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/vector/VectorLayer+Properties.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/render/BlurNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "engine/tools/brush/VectorLayerBrushSubTool+Private.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

namespace vectordetail {

// Turns the finished stroke's surface into geometry and applies it to the document.
// endTracedStroke settles the target layer, traces the pixels and unites symmetry copies; a brush
// outline then lands in the layer's space, an eraser outline in world space. eraseInGroup picks
// the layers to cut, and eraseTracedRegion maps the world region into each layer and cuts there. A
// call with forAutoShape computes the result, stores the states before and after, and puts the old
// one back. The next ordinary call records that stored pair as an edit and then applies its own
// outline.
float strokeOpacity(const BrushSettings& settings, float strength) {
    const float maxO = settings.maxRelativeOpacity > 0 ? std::min(settings.maxRelativeOpacity, 1.0f) : 0.0f;
    const float minO = settings.minRelativeOpacity > 0 ? std::min(settings.minRelativeOpacity, maxO) : 0.0f;
    return strength * maxO + (1 - strength) * minO;
}

namespace {
// A gradient is visible as soon as one of its stops has some alpha. A fill that is neither a
// colour nor a gradient counts as invisible.
bool visible(const Fill& fill) {
    if (const RGBAColor* c = fill.asColor()) return c->a > 0;
    if (const GradientFill* g = fill.asGradient())
        for (const GradientColor& stop : g->gradient.colors)
            if (stop.color.a > 0) return true;
    return false;
}
}  // namespace

std::optional<VectorFill::ShapeOrLine> makeVectorShape(const Path& path, const Fill& fill, const Fill& strokeColor,
                                                       float strokeWidth, const AffineTransform& transform) {
    if (!visible(fill) && !(visible(strokeColor) && strokeWidth > 0)) return std::nullopt;
    return PathLayer::toShapeOrLine(transform, fill, strokeColor, strokeWidth, path, std::nullopt);
}

AffineTransform layerToWorld(const BaseLayer& layer, RenderDataSet& set) {
    return layer.getParentToWorld(set) * layer.getLocalToParent(set);
}

}  // namespace vectordetail

namespace {

// Going from float to double is exact; the matrix keeps float precision, but points mapped through
// it are computed in double.
AffineTransform64 widened(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }

// An affine map of a Bezier curve is the curve of the mapped control points, so four products are
// enough.
Bezier64 mapped(const Bezier64& b, const AffineTransform64& t) { return {t * b.p0, t * b.p1, t * b.p2, t * b.p3}; }

// Loops without curves are dropped, so a region with nothing in it gives an empty list, which
// callers can test for.
std::vector<ClosedBezierPath64> mappedRegion(const std::vector<std::vector<Bezier64>>& region, const AffineTransform64& t) {
    std::vector<ClosedBezierPath64> out;
    out.reserve(region.size());
    for (const std::vector<Bezier64>& subpath : region) {
        ClosedBezierPath64 loop;
        for (const Bezier64& b : subpath) loop.curves.push_back(mapped(b, t));
        if (!loop.curves.empty()) out.push_back(std::move(loop));
    }
    return out;
}

// Looks at the stored paths and not at the evaluated ones. For a vector layer one shape with a
// subpath is enough.
bool hasContent(const VectorLayerBrushSubTool::PathOrVectorLayer& target) {
    if (const auto* v = std::get_if<std::shared_ptr<VectorLayer>>(&target))
        return std::any_of((*v)->shapes.begin(), (*v)->shapes.end(), [](const VectorLayerShape& s) { return !s.path.subpaths.empty(); });
    return !std::get<std::shared_ptr<PathLayer>>(target)->path.subpaths.empty();
}

}  // namespace

// Collects what the eraser may touch below the group: visible, unlocked path and vector layers.
// The selected-only setting limits path layers; vector layers are taken regardless. The region is
// expected in world space.
void VectorLayerBrushSubTool::eraseInGroup(const GroupLayer& group, bool forAutoShape,
                                           const std::vector<std::vector<Bezier64>>& traced) {
    Editor& ed = editor();
    const auto animationEditor = ed.animationEditor();
    if (!animationEditor) fatalError("VectorLayerBrushSubTool: erasing a group without an animation editor");
    const std::shared_ptr<HistoryManager> history = ed.history();
    // eraseTracedRegion opens and closes a group of its own inside this one, so begin and end must
    // stay balanced in both.
    if (history) history->beginEdits();
    const ProjectEditState& state = animationEditor->editState();
    const bool groupSelected = state.selectedDrawingLayer == group.id() || state.secondarySelectedDrawingLayers.contains(group.id());
    std::vector<PathOrVectorLayer> targets;
    for (const GUID& id : flatten(group.children, *animationEditor->currentClip(), true)) {
        const std::shared_ptr<BaseLayer> member = ed.layerResolver()->getLayer(id);
        if (!member || !member->visible || member->locked) continue;
        if (const auto path = layerAs<PathLayer>(member)) {
            if (!mBrushTool.controls().state().eraseOnlySelectedPathLayers || groupSelected || state.selectedDrawingLayer == id ||
                state.secondarySelectedDrawingLayers.contains(id))
                targets.emplace_back(path);
        } else if (const auto vector = layerAs<VectorLayer>(member)) {
            targets.emplace_back(vector);
        }
    }
    eraseTracedRegion(traced, targets, true, forAutoShape);
    if (history) history->endEdits();
}

// Cuts a world-space region out of the targets. inGroup decides what becomes of a path layer with
// nothing left: in a group it is deleted, otherwise it stays with an empty path. During auto-shape
// it is kept in both cases, because its old path has to be put back.
void VectorLayerBrushSubTool::eraseTracedRegion(const std::vector<std::vector<Bezier64>>& region,
                                                const std::vector<PathOrVectorLayer>& targets, bool inGroup,
                                                bool forAutoShape) {
    Editor& ed = editor();
    const auto animationEditor = ed.animationEditor();
    if (!animationEditor) fatalError("VectorLayerBrushSubTool: erasing without an animation editor");
    const std::shared_ptr<HistoryManager> history = ed.history();
    if (history) history->beginEdits();
    const std::string_view key = localizationKey();
    RenderDataSet& set = animationEditor->renderData();

    // If none of the targets has content, nothing is cut, and empty path layers are not deleted
    // either.
    if (std::any_of(targets.begin(), targets.end(), hasContent)) {
        // Layers with exactly equal transforms share one cutter, which saves mapping the region
        // again for each of them.
        std::vector<std::pair<AffineTransform, std::shared_ptr<const BezierPath64::Shape>>> cache;
        const auto regionIn = [&](const AffineTransform& layerToWorld) {
            for (const auto& [t, shape] : cache)
                if (t == layerToWorld) return shape;
            // The region is brought into the layer's space, so the layer's own points are not
            // mapped there and back. With the even-odd rule a loop inside another is a hole and
            // erases nothing.
            auto shape = std::make_shared<const BezierPath64::Shape>(
                mappedRegion(region, widened(layerToWorld.inverted())), BezierFillRule::evenOdd);
            cache.emplace_back(layerToWorld, shape);
            return std::shared_ptr<const BezierPath64::Shape>(shape);
        };
        for (const PathOrVectorLayer& target : targets) {
            if (const auto* v = std::get_if<std::shared_ptr<VectorLayer>>(&target)) {
                VectorLayer& layer = **v;
                const std::shared_ptr<const BezierPath64::Shape> cutter = regionIn(vectordetail::layerToWorld(layer, set));
                if (cutter->subpaths.empty()) continue;
                // Runs from the last shape to the first: a removal at x shifts just the shapes
                // after x, which have been visited. With three shapes, removing index 2 leaves 1
                // and 0 valid.
                for (int64_t x = int64_t(layer.shapes.size()) - 1; x >= 0; --x) {
                    const VectorLayerShape& shape = layer.shapes[size_t(x)];
                    const std::optional<VectorFill::ShapeOrLine> geometry = vectordetail::makeVectorShape(
                        shape.path, shape.fill, shape.strokeColor, shape.strokeWidth, AffineTransform::identity);
                    // A shape with neither a visible fill nor a visible stroke has no geometry
                    // here and survives the eraser.
                    if (!geometry) continue;
                    std::optional<Path> remaining;
                    bool changed = false;
                    // Lines are cut along their length and may come back in pieces; filled shapes
                    // have the region subtracted from their area.
                    if (geometry->asLine()) {
                        const BezierPath64::CutResult cut = BezierPath64::cut(*cutter, *geometry, false);
                        changed = cut.modifiedShape;
                        if (cut.newShape) remaining = PathLayer::pathOf(*cut.newShape);
                    } else if (const auto* filled = geometry->asShape(); filled && filled->shape) {
                        auto [result, didChange] = BezierPath64::performBooleanOperation(
                            *filled->shape, *cutter, BezierPath64::BooleanOperation::subtract, {});
                        changed = didChange;
                        if (!result.subpaths.empty())
                            remaining = Path::fromBezierPaths(std::span<const ClosedBezierPath64>(result.subpaths));
                    }
                    // Shapes the region does not reach are left alone, so they add no edits.
                    if (!changed) continue;
                    layer.lastModifiedDate = Date::now();
                    if (remaining && !remaining->subpaths.empty()) {
                        // A copy, because shape refers into the array that the edit below changes.
                        // Fill, stroke and the other fields carry over, and just the path is
                        // replaced.
                        VectorLayerShape edited = shape;
                        edited.path = std::move(*remaining);
                        (void)editArray(ed, key, layer, vectorLayerProperties().shapes,
                                           EditArrayOperation<VectorLayerShape>::edit(x, std::move(edited)));
                    } else {
                        (void)editArray(ed, key, layer, vectorLayerProperties().shapes, EditArrayOperation<VectorLayerShape>::remove(x));
                    }
                }
                continue;
            }
            const std::shared_ptr<PathLayer>& layer = std::get<std::shared_ptr<PathLayer>>(target);
            // An empty path layer met while erasing a group is removed along the way, unless the
            // stroke is a held one.
            if (layer->path.subpaths.empty() && inGroup && !forAutoShape) {
                deleteLayer(*animationEditor, DeleteLayerAction{{layer->id()}});
                continue;
            }
            std::optional<VectorFill::ShapeOrLine> geometry;
            // Uses the evaluated path and colours, so the cut matches what is seen at the current
            // frame. A hidden or fully transparent layer gives no geometry and is skipped.
            set.withRenderData<PathLayer::RenderData>(layer->id(), [&](PathLayer::RenderData& d) {
                if (layer->visible && d.opacity > 0 && !d.path.subpaths.empty())
                    geometry = vectordetail::makeVectorShape(d.path, d.fill, d.strokeColor, d.strokeWidth, AffineTransform::identity);
            });
            if (!geometry) continue;
            const std::shared_ptr<const BezierPath64::Shape> cutter = regionIn(vectordetail::layerToWorld(*layer, set));
            const BezierPath64::CutResult cut = BezierPath64::cut(*cutter, *geometry, false);
            if (!cut.modifiedShape) continue;
            // Stores the cut path on the layer and then drops its point keyframes. Those are
            // addressed by subpath and point index, and after a cut the same indices would mean
            // other points.
            const auto writePath = [&](Path path) {
                if (history) {
                    history->beginEdits();
                    history->setEditName(key);
                }
                layer->lastModifiedDate = Date::now();
                (void)edit(ed, key, *layer, pathLayerProperties().path, std::move(path));
                if (history) history->endEdits();
                removePathPointKeyframeChannels(ed, *layer);
            };
            if (cut.newShape) {
                writePath(PathLayer::pathOf(*cut.newShape));
            } else if (inGroup && !forAutoShape) {
                deleteLayer(*animationEditor, DeleteLayerAction{{layer->id()}});
                continue;
            } else {
                // Nothing is left of the path, but the layer itself must stay.
                writePath(Path{});
            }
            (void)autoAdjustPivot(*animationEditor, AutoAdjustPivotAction{layer->id(), std::nullopt}, true);
            // Taken after the pivot step, so the stored state includes anything that step did to
            // the path.
            if (forAutoShape) mPathAfterAutoShape[layer->id()] = layer->path;
        }
    }

    if (forAutoShape) {
        // Layers that were recorded but not cut have no after-state. Dropping them leaves pairs in
        // the two maps.
        std::erase_if(mPathBeforeAutoShape, [&](const auto& entry) { return !mPathAfterAutoShape.contains(entry.first); });
        for (const PathOrVectorLayer& target : targets)
            if (const auto* p = std::get_if<std::shared_ptr<PathLayer>>(&target))
                if (const auto before = mPathBeforeAutoShape.find((*p)->id()); before != mPathBeforeAutoShape.end())
                    (*p)->path = before->second;
    }
    if (history) history->endEdits();
}

// Needs an existing surface and an edit group that is already open: end() closes it, and each way
// out has to pass through end() once. modifiedArea is in surface pixels, and the symmetry
// transforms act in surface space.
void VectorLayerBrushSubTool::endTracedStroke(const Rect& modifiedArea, const std::vector<AffineTransform>& symmetryTransforms,
                                              bool forAutoShape) {
    Editor& ed = editor();
    Canvas& c = canvas();
    const std::shared_ptr<HistoryManager> history = ed.history();
    const auto end = [&] {
        clearTempSurface();
        clearStrokeBeginSelection(forAutoShape);
        if (history) history->endEdits();
    };
    const Int2 surfaceSize = mTempSurface->size();
    // The area is rounded outwards to whole pixels and then cut to the surface. An x origin of
    // 10.3 with a width of 5.2 covers pixels 10 up to 16, and an origin of -3.2 starts at 0.
    const double x0 = std::floor(double(modifiedArea.origin.x)), y0 = std::floor(double(modifiedArea.origin.y));
    const double x1 = std::ceil(double(modifiedArea.origin.x) + double(modifiedArea.size.x));
    const double y1 = std::ceil(double(modifiedArea.origin.y) + double(modifiedArea.size.y));
    const double lx = std::max(x0, 0.0), ly = std::max(y0, 0.0);
    const double hx = std::min(x1, double(surfaceSize.x)), hy = std::min(y1, double(surfaceSize.y));
    // The negated test ends the stroke for an area that is empty, off the surface or NaN.
    if (!(hx > lx && hy > ly)) return end();
    const IntRect region(int64_t(lx), int64_t(ly), int64_t(hx - lx), int64_t(hy - ly));

    const ToolType tool = mBrushTool.type();
    std::shared_ptr<BaseLayer> layer = currentLayerObject();
    // There is nothing to erase without a layer, or on a placeholder.
    if (tool == ToolType::eraser && (!mCurrentLayer || (layer && layer->type() == LayerType::placeholder))) return end();
    if (tool == ToolType::smudge) return end();

    std::optional<GUID> previousParent, strokeGroup;
    // A brush stroke needs somewhere to go. Depending on the workflow it gets a new vector layer
    // or a target from prepareVectorGroupTarget. This comes before tracing, since the outline is
    // traced into the target layer's space.
    if (tool == ToolType::brush && !layerAs<VectorLayer>(layer)) {
        if (usesVectorLayerWorkflow() && !isVectorGroupTarget(ed, layer.get(), false)) {
            AddContentLayerPlacement placement;
            const auto* group = layerAs<GroupLayer>(layer.get());
            // The new layer goes inside the selected group if that is open and is not a vector
            // group.
            placement.intoGroup = group && !group->collapsed && !group->isVectorGroup(*ed.layerResolver());
            if (const std::optional<GUID> id = addContentLayer(ed, LayerType::vector, placement)) mCurrentLayer = id;
        } else {
            const GroupTarget target = prepareVectorGroupTarget();
            previousParent = target.previousParent;
            strokeGroup = target.group;
        }
        // Looked up again because either branch may have changed the current layer.
        layer = currentLayerObject();
    }

    // The stroke's pixels, softened, back from the GPU: only the stroke's region.
    RenderQueue& queue = c.renderQueue();
    // The blur needs the stroke's pixels, so the target is loaded here and not cleared. It changes
    // the surface itself, which is wiped in end() anyway.
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(SetRenderTargetNode(*mTempSurface, gpu::LoadAction::load, std::nullopt));
        queue.push(MPSBlurNode(1.5f));
    });
    // The queued stamps and the blur must have been submitted before the pixels are read back.
    c.flush();
    const std::shared_ptr<Texture> texture = std::dynamic_pointer_cast<Texture>(
        mManager->getAndCapture(std::make_shared<TextureHandle>(*mTempSurface), false));
    if (!texture) fatalError("VectorLayerBrushSubTool: the stroke surface is not a texture");
    PixelPointer<BGRAPixel> pixels(region.size.x, region.size.y);
    Texture::getPixelData(*texture, region, 0,
                          std::span<std::byte>(reinterpret_cast<std::byte*>(pixels.ptr),
                                               size_t(region.size.x * region.size.y) * sizeof(BGRAPixel)));
    // Matches the capture made by getAndCapture above; the sub-tool's own hold on the surface
    // remains.
    mManager->release(*texture);
    // The tracer marks visited boundary pixels in the red byte: no stroke colour may look marked.
    for (int64_t i = 0; i < region.size.x * region.size.y; ++i) pixels.ptr[i].r = std::min<uint8_t>(pixels.ptr[i].r, 254);

    // The tracer puts pixel (x, y) at the point (x, y); in the surface that pixel's centre is at
    // (x + 0.5, y + 0.5). Without the half pixel every outline would sit up and left of its stroke.
    const AffineTransform regionToSurface(1, 0, 0, 1, float(region.origin.x) + 0.5f, float(region.origin.y) + 0.5f);
    // An eraser's outline goes to world space because it may cut several layers with different
    // transforms. A brush outline goes straight into the one layer that receives it.
    const AffineTransform surfaceToOutput = tool == ToolType::eraser
                                                ? c.worldToCanvas().inverted()
                                                : layerToCanvasTransform().inverted() * tempSurfaceTransform;
    const std::shared_ptr<Brush>& b = mBrushTool.brush();
    const BrushSettings& settings = b->primaryBrush()->settings;
    // The alpha of the traced colour: with limits 1 and 0.2, a strength of 0.25 gives 0.25 + 0.15
    // = 0.4.
    const float opacity = vectordetail::strokeOpacity(settings, b->setup().strength);
    // The smoothing is never below 0.04, whatever the brush says.
    const Vectorizer::Output traced = Vectorizer::vectorize(pixels, std::max(settings.vectorSmoothing, 0.04f),
                                                            surfaceToOutput * regionToSurface,
                                                            RGBAColor(mCurrentStrokeColor, opacity));
    // The buffer is freed by hand, so an early return added above this line would leak it.
    pixels.deallocate();

    std::vector<std::vector<Bezier64>> outline;
    for (const std::vector<CubicBezier>& path : traced.paths) {
        std::vector<Bezier64> loop;
        for (const CubicBezier& cb : path) loop.push_back(Bezier64::fromBezier32(cb));
        outline.push_back(std::move(loop));
    }
    // Symmetry is applied to the traced outline and not to the pixels. The copies are united with
    // it one after another, so overlapping copies form a single area and do not cancel out under
    // the even-odd rule.
    if (!symmetryTransforms.empty() && !outline.empty()) {
        const AffineTransform outputToSurface = surfaceToOutput.inverted();
        BezierPath64 accumulated(mappedRegion(outline, AffineTransform64{}));
        for (const AffineTransform& t : symmetryTransforms) {
            // The transform is meant for surface positions, so a point goes to the surface,
            // through t and back. If the output is half the surface's scale and t mirrors about x
            // = 100, an output x of 15 goes to 30, then 170, then 85.
            const AffineTransform64 conjugated = widened(surfaceToOutput * t * outputToSurface);
            const BezierPath64::Shape lhs(accumulated.subpaths, BezierFillRule::evenOdd);
            const BezierPath64::Shape rhs(mappedRegion(outline, conjugated), BezierFillRule::evenOdd);
            accumulated = BezierPath64::performBooleanOperation(lhs, rhs, BezierPath64::BooleanOperation::add, {}).first;
        }
        outline.clear();
        for (const ClosedBezierPath64& loop : accumulated.subpaths) {
            std::vector<Bezier64> narrowed;
            // Rounds the united curves to float and widens them again, so outlines with symmetry
            // have the same precision as those without.
            for (const Bezier64& cb : loop.curves) narrowed.push_back(Bezier64::fromBezier32(CubicBezier::fromBezier64(cb)));
            outline.push_back(std::move(narrowed));
        }
    }
    Path tracedPath;
    // The loops are marked closed, as they bound a filled area.
    for (const std::vector<Bezier64>& loop : outline) tracedPath.subpaths.push_back(Path::Subpath::fromBezierSegments(loop, true));
    const RGBAColor tracedColor = traced.color;

    // The held stroke's before-state, or the change back to it before the recognised shape.
    const auto animationEditor = ed.animationEditor();
    const std::shared_ptr<LayerResolver>& resolver = ed.layerResolver();
    // A held stroke first notes the paths it may change. For an eraser that means the path layers
    // of the whole group, since any of them can be cut.
    if (forAutoShape) {
        mPathBeforeAutoShape.clear();
        std::shared_ptr<GroupLayer> look;
        if (const auto path = layerAs<PathLayer>(layer)) {
            if (animationEditor) mPathBeforeAutoShape[path->id()] = path->getPath(animationEditor->renderData());
            if (path->parentGroupId) look = layerAs<GroupLayer>(resolver->getLayer(*path->parentGroupId));
        } else {
            look = layerAs<GroupLayer>(layer);
        }
        if (tool == ToolType::eraser && look && animationEditor)
            for (const GUID& id : flatten(look->children, *animationEditor->currentClip(), true))
                if (const auto path = layerAs<PathLayer>(resolver->getLayer(id)))
                    mPathBeforeAutoShape[id] = path->getPath(animationEditor->renderData());
    } else if (!mPathBeforeAutoShape.empty() && !mPathAfterAutoShape.empty()) {
        // Both states are handed to the edit, because the layer itself was put back without one
        // when the held stroke ended. Clearing the maps afterwards keeps the pair from being
        // recorded again by a later stroke.
        for (const auto& [id, after] : mPathAfterAutoShape) {
            const auto before = mPathBeforeAutoShape.find(id);
            if (before == mPathBeforeAutoShape.end()) continue;
            if (const auto path = layerAs<PathLayer>(resolver->getLayer(id)))
                (void)edit(ed, localizationKey(), *path, pathLayerProperties().path, before->second, after);
        }
        mPathBeforeAutoShape.clear();
        mPathAfterAutoShape.clear();
    }

    const auto preferences = ed.engine()->preferences();
    const bool merge = preferences && preferences->mergeVectorBrushStrokes();
    if (const auto vector = layerAs<VectorLayer>(layer)) {
        if (forAutoShape) {
            // Vector layers keep the whole shape list as their before-state, instead of a path per
            // layer.
            mVectorStrokesBeforeAutoShape = vector->shapes;
        } else if (mVectorStrokesBeforeAutoShape && mVectorStrokesAfterAutoShape) {
            (void)edit(ed, localizationKey(), *vector, vectorLayerProperties().shapes, *mVectorStrokesBeforeAutoShape,
                          *mVectorStrokesAfterAutoShape);
            mVectorStrokesBeforeAutoShape.reset();
            mVectorStrokesAfterAutoShape.reset();
        }
        vector->lastModifiedDate = Date::now();
        if (tool == ToolType::brush && !tracedPath.subpaths.empty()) {
            VectorLayerShape shape;
            shape.path = tracedPath;
            shape.fill = Fill::color(tracedColor);
            const bool behind = settings.drawBehind && mBrushTool.type() != ToolType::eraser;
            bool merged = false;
            // Merging is tried with just the neighbour in drawing order: the first shape when
            // drawing behind, otherwise the last. Joining a shape further away would change what
            // covers what.
            if (merge && !vector->shapes.empty()) {
                const int64_t index = behind ? 0 : int64_t(vector->shapes.size()) - 1;
                const VectorLayerShape& candidate = vector->shapes[size_t(index)];
                // The fills must be equal, alpha included, and the neighbour must have no stroke;
                // one united shape could not show two different looks.
                if (candidate.fill == shape.fill && candidate.strokeWidth == 0) {
                    const auto mine = vectordetail::makeVectorShape(shape.path, shape.fill, Fill::color(RGBAColor::clear), 0,
                                                                    AffineTransform::identity);
                    const auto theirs = vectordetail::makeVectorShape(candidate.path, candidate.fill, candidate.strokeColor,
                                                                      candidate.strokeWidth, AffineTransform::identity);
                    // Both have to be filled areas and not lines. If the union gives nothing,
                    // merged stays false and the stroke is added as a shape of its own.
                    if (mine && theirs && mine->asShape() && theirs->asShape())
                        if (const std::optional<VectorFill::ShapeOrLine> united = PathLayer::union_(*theirs, *mine)) {
                            VectorLayerShape edited = candidate;
                            edited.path = PathLayer::pathOf(*united);
                            (void)editArray(ed, std::string_view{}, *vector, vectorLayerProperties().shapes,
                                               EditArrayOperation<VectorLayerShape>::edit(index, std::move(edited)));
                            merged = true;
                        }
                }
            }
            if (!merged)
                (void)editArray(ed, std::string_view{}, *vector, vectorLayerProperties().shapes,
                                   settings.drawBehind ? EditArrayOperation<VectorLayerShape>::insert(0, std::move(shape))
                                                       : EditArrayOperation<VectorLayerShape>::append(std::move(shape)));
        } else if (tool == ToolType::eraser && !vector->shapes.empty()) {
            // The layer is erased on its own, with inGroup false.
            eraseTracedRegion(outline, {PathOrVectorLayer(vector)}, false, forAutoShape);
        }
        if (animationEditor) (void)autoAdjustPivot(*animationEditor, AutoAdjustPivotAction{vector->id(), std::nullopt}, true);
        // The held result is kept aside and the old shapes are assigned back directly, without an
        // edit; the next ordinary stroke records the change.
        if (mVectorStrokesBeforeAutoShape && forAutoShape) {
            mVectorStrokesAfterAutoShape = vector->shapes;
            vector->shapes = *mVectorStrokesBeforeAutoShape;
        }
    } else if (const auto path = layerAs<PathLayer>(layer)) {
        if (tool == ToolType::brush) {
            // Path and fill are replaced together, so undoing must not separate them; the pivot
            // follows once the new path is in place.
            if (history) history->beginEdits();
            (void)edit(ed, localizationKey(), *path, pathLayerProperties().path, tracedPath);
            (void)edit(ed, localizationKey(), *path, pathLayerProperties().fill, Fill::color(tracedColor));
            if (animationEditor) (void)autoAdjustPivot(*animationEditor, AutoAdjustPivotAction{path->id(), std::nullopt}, true);
            if (history) history->endEdits();
            // The group the stroke's layer came from may have other bounds now, so its pivot is
            // adjusted too.
            if (previousParent && animationEditor)
                (void)autoAdjustPivot(*animationEditor, AutoAdjustPivotAction{*previousParent, std::nullopt}, true);
        } else {
            // Erasing on a path in a group reaches its siblings as well, and emptied layers are
            // deleted. A path without a group is cut alone and kept.
            const auto group = path->parentGroupId ? layerAs<GroupLayer>(resolver->getLayer(*path->parentGroupId)) : nullptr;
            if (group) eraseInGroup(*group, forAutoShape, outline);
            else eraseTracedRegion(outline, {PathOrVectorLayer(path)}, false, forAutoShape);
            if (previousParent && animationEditor)
                (void)autoAdjustPivot(*animationEditor, AutoAdjustPivotAction{*previousParent, std::nullopt}, true);
        }
        // Erasing may have deleted the layer, so it is looked up again before it is touched.
        if (resolver->getLayer(path->id())) {
            // Erasers are left out because eraseTracedRegion has already stored the after-state
            // and restored the path.
            if (const auto before = mPathBeforeAutoShape.find(path->id());
                before != mPathBeforeAutoShape.end() && forAutoShape && tool != ToolType::eraser) {
                mPathAfterAutoShape[path->id()] = path->path;
                path->path = before->second;
            }
            // Merges with a sibling just for an ordinary brush stroke, and not when the path is
            // the layer that was selected as the stroke began.
            if (merge && !forAutoShape && tool == ToolType::brush && mPreviouslySelectedLayerIdAtStrokeBegin != path->id()) {
                // Set only around the merge, which can delete a layer; left on, it would affect
                // later deletions as well.
                avoidEditorFlushWhenDeletingLayer = true;
                autoMergeLayer(ed, *path, autoMergeSiblingOffset());
                avoidEditorFlushWhenDeletingLayer = false;
            }
        }
    } else if (tool == ToolType::eraser) {
        // With a group as the current layer, the members that pass the filter are erased.
        if (const auto group = layerAs<GroupLayer>(layer)) eraseInGroup(*group, forAutoShape, outline);
    }

    // Brings the selection back in order of preference: the stroke's group, the group selected
    // before the stroke, then the earlier layer if nothing is selected and it still exists. Vector
    // layers and held strokes keep the selection as it is.
    if (!forAutoShape && !layerAs<VectorLayer>(currentLayerObject())) {
        if (strokeGroup) ed.setSelectedLayer(strokeGroup);
        else if (mPreviouslySelectedGroupAtStrokeBegin) ed.setSelectedLayer(mPreviouslySelectedGroupAtStrokeBegin);
        else if (!ed.selectedLayer() && mPreviouslySelectedLayerIdAtStrokeBegin &&
                 resolver->getLayer(*mPreviouslySelectedLayerIdAtStrokeBegin))
            ed.setSelectedLayer(mPreviouslySelectedLayerIdAtStrokeBegin);
    }
    ed.setNeedsRender();
    // Comes last, because it clears the stroke's starting selection, which the choice above still
    // reads.
    end();
}

}  // namespace pemlark
