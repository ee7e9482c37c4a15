// Cut and copy of what the selection covers. The command adds a temporary
// content layer of the kind that fits the selected layer, moves or copies the selected part of
// the source into it, puts it on the clipboard and deletes it again, all in one edit group; the
// clipboard thus only ever receives whole content layers.
#include "engine/editor/commands/SelectionCut.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorRender.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/CopyPasteType.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/editor/commands/Drawings.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorContentLayers.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/editor/toolhost/SelectionMaskQueue.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/SelectionMask.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/DuplicationResult.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerRenderUtils.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/BlitNodes.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/MaskNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TSSAContext.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/gpu/MaskMultiply.hpp"


namespace pemlark {

namespace {

bool selectionCutHasPixels(const IntRect& r) { return r.size.x > 0 && r.size.y > 0; }

// Whether the undo record of a cut that changed `modified` of a texture covering `area` keeps
// the old texture whole rather than a copy of the region: when the region is most of it, the
// copy would cost nearly the texture's memory and a pass over it.
bool selectionCutKeepsWholeTexture(const IntRect& modified, const IntRect& area) {
    return modified.size.x * modified.size.y * 4 >= area.size.x * area.size.y * 3;
}

// The samples of the anti-aliased extraction: the unjittered one and sixteen jittered ones.
constexpr int64_t SELECTION_CUT_SAMPLES = 17;

// The projection of a target of the size: pixels (y downwards) to clip space.
AffineTransform selectionCutProjection(Int2 size) {
    return AffineTransform(2.0f / float(size.x), 0, 0, -2.0f / float(size.y), -1, 1);
}

// Appends the content drawn through the selection's mask (inverted: through its complement),
// the mask drawn through view. The nodes mask the whole target: they go onto a target holding
// nothing else (a segment cleared first), where a group of their own would only copy them.
void appendMaskedBySelection(RenderQueue& queue, const Selection& selection, const AffineTransform& view, Int2 size,
                             const std::shared_ptr<ResourceManager>& manager, bool inverted,
                             const std::function<void(RenderQueue&)>& content,
                             std::shared_ptr<gpu::MaskMultiplyBounds> bounds = nullptr) {
    queue.push(BeginDefiningMaskNode(false, inverted));
    SelectionMaskQueue maskQueue(queue);
    OverlayRenderContext overlay;
    overlay.viewMat = view;
    overlay.projMat = selectionCutProjection(size);
    overlay.viewProjection = overlay.projMat * view;
    overlay.canvasSize = size;
    overlay.resourceManager = manager;
    selection.appendMaskNodes(maskQueue, overlay, true);
    queue.push(BeginMaskingNode());
    content(queue);
    queue.push(EndMaskingNode(std::move(bounds)));
}

// How a cut's segment starts on its target: cleared, or as it is because the nodes replace
// every texel of it first (a pass over the texture saved).
enum class SelectionCutStart { cleared, replaced };

// Runs the nodes into the target as one display segment; returns once the GPU has finished.
void renderSelectionCutSegment(Renderer& renderer, RenderQueue& nodes, const std::shared_ptr<Texture>& target,
                               SelectionCutStart start) {
    const bool clear = start == SelectionCutStart::cleared;
    const auto renderTarget = std::make_shared<RenderTarget>(target, clear ? gpu::LoadAction::clear : gpu::LoadAction::load);
    RenderQueue queue;
    queue.push(BeginDisplaySegmentNode(renderTarget));
    if (clear) queue.push(ClearNode());
    queue.nodes.insert(queue.nodes.end(), nodes.nodes.begin(), nodes.nodes.end());
    queue.push(EndDisplaySegmentNode());
    renderer.render(queue.graph(), *renderTarget, RenderMode::editing, false);
}

// Copies texture into target at rect, which covers every texel of target: the copy replaces
// them all, so the target's old contents (pooled memory) need no clear first.
void renderSelectionCutCopy(Renderer& renderer, const std::shared_ptr<Texture>& target, const AnyTextureHandle& texture,
                            const IntRect& rect) {
    RenderQueue copy;
    copy.push(CompositeBlitNode(texture, rect));
    renderer.render(copy.graph(), RenderTarget(target, gpu::LoadAction::load), RenderMode::editing, false);
}

}  // namespace

std::optional<CopyPasteType> selectionTarget(AnimationEditor& editor, const std::optional<GUID>& layerId) {
    const std::optional<GUID> id = layerId ? layerId : editor.editor()->selectedLayer();
    if (!id) return std::nullopt;
    const std::shared_ptr<BaseLayer> layer = editor.editor()->layerResolver()->getLayer(*id);
    if (!layer) return std::nullopt;
    const std::optional<Selection>& selection = pemlark::selection(*editor.editor());
    if (selection && selection->softEdge > 0) return CopyPasteType{CopyPasteType::Raster{layer, selection}};

    if (const auto vector = layerAs<VectorLayer>(layer))
        return CopyPasteType{CopyPasteType::Vector{vector}};
    if (const auto path = layerAs<PathLayer>(layer)) return CopyPasteType{CopyPasteType::Path{path}};
    if (const auto group = layerAs<GroupLayer>(layer)) {
        std::vector<std::shared_ptr<PathLayer>> paths;
        bool stopped = false;
        for (const GUID& child : flatten(group->children, *editor.currentClip(), false)) {
            const auto member = editor.currentClip()->layers[child];
            if (!member || member->type() == LayerType::placeholder) continue;
            const auto path = layerAs<PathLayer>(member);
            if (!path) {
                stopped = true;
                break;
            }
            paths.push_back(path);
        }
        if (!stopped && !paths.empty()) return CopyPasteType{CopyPasteType::VectorGroup{group, std::move(paths)}};
    }
    return CopyPasteType{CopyPasteType::Raster{layer, selection}};
}

std::shared_ptr<Tool> toolMovingSelectionOf(AnimationEditor& editor, const GUID& layerId) {
    Editor& ed = *editor.editor();
    if (ed.selectedTool() != ToolType::transform || !ed.active()) return nullptr;
    std::shared_ptr<Tool> tool = ed.getTool(ToolType::transform);
    return tool && tool->movedSelectionLayer() == layerId ? tool : nullptr;
}

void copyWhatIsSelected(AnimationEditor& editor) {
    if (pemlark::selection(*editor.editor())) copyPasteSelection(editor, {.addToClipboard = true});
    else copy(editor);
}

void cutWhatIsSelected(AnimationEditor& editor) {
    if (pemlark::selection(*editor.editor())) {
        copyPasteSelection(editor, {.cut = true, .addToClipboard = true});
        return;
    }
    const auto context = editor.editContext();
    if (!context) return;
    // The tool's pending work is committed now, as its own step, not inside the cut's.
    editor.setEditorActive(false);
    editor.setEditorActive(true);
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.cut_selection");
    }
    // What the copy took goes: the originals of the clipboard's new entry (a copy that found
    // nothing leaves the clipboard, and nothing is deleted).
    const Clipboard before = context->clipboard;
    copy(editor);
    const Clipboard& after = context->clipboard;
    std::unordered_set<GUID> layers, drawings;
    const auto originalsOf = [&](const DuplicationResult& copied) {
        if (const auto found = copied.originalLayerIds.find(copied.id); found != copied.originalLayerIds.end())
            layers.insert(found->second);
        if (const auto found = copied.originalDrawingIds.find(copied.id); found != copied.originalDrawingIds.end())
            drawings.insert(found->second);
    };
    if (after.copiedContentLayers && after.copiedContentLayers != before.copiedContentLayers)
        for (const auto& entry : after.copiedContentLayers->layers) originalsOf(entry.duplicationData);
    if (after.copiedAnimationLayers && after.copiedAnimationLayers != before.copiedAnimationLayers)
        for (const auto& entry : after.copiedAnimationLayers->layers) originalsOf(entry.copyData);
    if (after.copiedDrawings && after.copiedDrawings != before.copiedDrawings)
        for (const auto& entry : after.copiedDrawings->drawings) originalsOf(entry.copyData);
    if (!drawings.empty()) deleteDrawing(editor, DeleteDrawingAction{drawings});
    if (!layers.empty()) deleteLayer(editor, DeleteLayerAction{layers});
    if (history) history->endEdits();
}

void cutSelectionWithoutClipboard(AnimationEditor& editor, std::string_view localizationKey) {
    copyPasteSelection(editor, {.cut = true, .localizationKey = std::string(localizationKey)});
}

void copyPasteSelection(AnimationEditor& editor, const SelectionCopyOptions& options) {
    // options.paste is not read: a cut is pasted as an ordinary content layer.
    const bool cut = options.cut;
    const std::optional<std::string>& localizationKey = options.localizationKey;

    // The transform tool's moved pixels of the selected layer, not put down yet, are what the
    // selection holds: they are taken as they show before anything ends the tool. A cut lets go
    // of the move, so that the pixels leave from where the layer holds them; a copy puts them
    // down first, as the tool's own step. Nothing moved into the layer canvas: nothing to take.
    std::shared_ptr<Texture> moved;
    const std::shared_ptr<ResourceManager> manager = editor.engine()->resourceManager();
    if (const std::optional<GUID> layer = editor.editor()->selectedLayer())
        if (const std::shared_ptr<Tool> tool = toolMovingSelectionOf(editor, *layer)) {
            moved = getAndCaptureTexture(*manager, TextureDescriptor::create(editor.editor()->options().pixelLayerSize,
                                                                              editor.editor()->options().pixelFormat));
            tool->renderMovedSelection(moved);
            if (!selectionCutHasPixels(Texture::calculateContentBounds(*moved, std::nullopt))) {
                manager->release(*moved);
                editor.editor()->notifications().post(EMPTY_SELECTION_AREA_EDIT);
                return;
            }
            if (cut) {
                tool->dropMovedSelection();
            } else {
                editor.setEditorActive(false);
                editor.setEditorActive(true);
            }
        }
    const auto releaseMoved = [&] {
        if (moved) manager->release(*moved);
    };

    const auto history = editor.history();
    const int64_t alreadyInGroup = history ? history->beginEdits() : 0;
    if (history) history->setEditName(localizationKey ? *localizationKey : cut ? "action.cut_selection" : "action.selection");
    const auto endGroup = [&history, &releaseMoved] {
        releaseMoved();
        if (history) history->endEdits();
    };

    if (editor.editor()->selectedTool() == ToolType::selection)
        if (const auto& selection = pemlark::selection(*editor.editor()); selection && selection->unfinishedArea())
            flushWithoutRendering(*editor.editor());

    const std::optional<GUID> selectedLayer = editor.editor()->selectedLayer();
    if (!pemlark::selection(*editor.editor()) && !moved) {
        if (selectedLayer) {
            copyContentLayers(editor, {*selectedLayer});
            if (cut) deleteLayer(editor, DeleteLayerAction{{*selectedLayer}});
        }
        endGroup();
        return;
    }

    const std::optional<CopyPasteType> target = selectionTarget(editor);
    if (!target) {
        endGroup();
        return;
    }
    const LayerType temporaryKind = std::visit(
        [](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, CopyPasteType::Raster>) return LayerType::pixel;
            else if constexpr (std::is_same_v<T, CopyPasteType::Vector>) return LayerType::vector;
            else if constexpr (std::is_same_v<T, CopyPasteType::Path>) return LayerType::path;
            else return LayerType::group;
        },
        target->value);
    AddContentLayerPlacement placement;
    placement.referenceLayerId = selectedLayer;
    // A temporary group takes over the source group's own properties (name, transform, opacity,
    // blend mode, keyframes) and copies of its effects, so that its parts draw as they did there.
    std::optional<DuplicationResult> groupEffects;
    std::function<void(BaseLayer&)> configure;
    if (const auto* group = std::get_if<CopyPasteType::VectorGroup>(&target->value))
        configure = [&editor, &groupEffects, source = group->group](BaseLayer& layer) {
            auto* copy = layerAs<GroupLayer>(&layer);
            if (!copy || !source) return;
            const std::optional<GUID> parent = copy->parentGroupId, drawing = copy->drawingId;
            DuplicationResult effects(copy->id());
            source->copyBaseProperties(*copy, *editor.currentClip(), effects);
            copy->parentGroupId = parent;
            copy->drawingId = drawing;
            GroupLayer::duplicateGroupSpecificProperties(*source, *copy);
            groupEffects = std::move(effects);
        };
    const std::optional<GUID> temporary = addContentLayer(*editor.editor(), temporaryKind, placement, configure);
    if (!temporary) {
        endGroup();
        return;
    }
    if (groupEffects)
        groupEffects->apply(history.get(), *editor.currentClip(), *editor.project(), false, std::nullopt, std::nullopt);

    const bool transferred = std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, CopyPasteType::Raster>)
                return extractSelectionIntoPixelLayer(editor, t.layerToCopyOrCut, *temporary, cut, moved);
            else if constexpr (std::is_same_v<T, CopyPasteType::Vector>)
                return extractSelectionIntoVectorLayer(editor, t.layerToCopyOrCut, *temporary, cut);
            else if constexpr (std::is_same_v<T, CopyPasteType::Path>)
                return extractSelectionIntoPathLayer(editor, t.layerToCopyOrCut, *temporary, cut);
            else
                return extractSelectionIntoVectorGroup(editor, t.layersToCopyOrCut, *temporary, cut);
        },
        target->value);

    if (transferred) {
        if (const auto selection = editor.editor()->getTool(ToolType::selection)) selection->clearSelection();
        if (options.addToClipboard) copyContentLayers(editor, {*temporary});
        // The deletion's snapshots go into a record of their own.
        if (history) history->forgetMergeData();
        deleteLayer(editor, DeleteLayerAction{{*temporary}});
    } else if (history) {
        if (history->rollbackCurrentEdits(alreadyInGroup, false))
            editor.editor()->notifications().post(EMPTY_SELECTION_AREA_EDIT);
    } else {
        // Nothing can be rolled back: the temporary layer goes the ordinary way.
        deleteLayer(editor, DeleteLayerAction{{*temporary}});
        editor.editor()->notifications().post(EMPTY_SELECTION_AREA_EDIT);
    }
    endGroup();
}

bool extractSelectionIntoPixelLayer(AnimationEditor& editor, const std::shared_ptr<BaseLayer>& source,
                                    const GUID& newLayerId, bool cut, const std::shared_ptr<Texture>& moved) {
    const std::optional<Selection> selection = pemlark::selection(*editor.editor());
    if (!source || (!selection && (!moved || cut))) return false;
    const auto newLayer = layerAs<PixelLayer>(editor.editor()->layerResolver()->getLayer(newLayerId));
    if (!newLayer) return false;

    RenderDataSet& set = editor.currentRenderData();
    const AffineTransform sourceToWorld = source->getParentToWorld(set).value_or(AffineTransform()) * source->getLocalToParent(set);
    const AffineTransform worldToSource = sourceToWorld.inverted();  // the transform itself when singular
    const Int2 size = editor.editor()->options().pixelLayerSize;
    const TexturePixelFormat format = editor.editor()->options().pixelFormat;
    if (size.x <= 0 || size.y <= 0) return false;
    const std::shared_ptr<ResourceManager> manager = editor.engine()->resourceManager();
    Renderer& renderer = *editor.engine()->renderer();
    ProjectResources& resources = *editor.projectResources();
    const auto history = editor.history();

    // The source as the canvas draws it at the current frame, through the selection, at one
    // sample of the anti-aliasing table; whether the drawn content asks for anti-aliasing.
    AnimationRenderContext animation = makeEditorRenderContext(editor);
    const auto renderSample = [&](const std::shared_ptr<Texture>& into, int64_t sample) {
        const AffineTransform jitter = TSSAContext::aaOffset(TSSAContext::AAQuality::high, sample).value_or(AffineTransform());
        LayerRenderContext context = makeClipLayerRenderContext(
            jitter, size, format, editor.editor()->layerResolver().get(), &set, editor.project()->id(), &animation,
            editor.renderDataServices());
        RenderQueue queue;
        appendMaskedBySelection(queue, *selection, jitter, size, manager, false, [&](RenderQueue& q) {
            LayerRenderUtils::render(*source, context, nullptr, q);
        });
        renderSelectionCutSegment(renderer, queue, into, SelectionCutStart::cleared);
        return context.needsScreenSpaceAA && context.needsScreenSpaceAA->value();
    };

    std::shared_ptr<Texture> extracted = moved;
    if (moved && moved->size() != size) return false;
    if (moved) manager->capture(*moved);
    else extracted = getAndCaptureTexture(*manager, TextureDescriptor::create(size, format));
    if (!moved && renderSample(extracted, 0)) {
        const std::shared_ptr<Texture> sample = getAndCaptureTexture(*manager, TextureDescriptor::create(size, format));
        for (int64_t k = 1; k < SELECTION_CUT_SAMPLES; ++k) {
            renderSample(sample, k);
            RenderQueue mix;
            mix.push(MixBlitNode(sample->handle(), 1.0f / float(k + 1)));
            renderer.render(mix.graph(), RenderTarget(extracted, gpu::LoadAction::load), RenderMode::editing, false);
        }
        manager->release(*sample);
    }

    const auto sourcePixels = layerAs<PixelLayer>(source);
    const std::optional<SharedTexture> old = sourcePixels ? sourcePixels->getTexture(resources) : std::nullopt;
    if (cut && sourcePixels && old && selectionCutHasPixels(old->contentArea)) {
        const IntRect area = old->contentArea;
        const Int2 origin = area.origin;
        const std::shared_ptr<Texture> oldTexture =
            std::static_pointer_cast<Texture>(manager->tryGetAndCapture(std::make_shared<TextureHandle>(old->texture), false));
        if (oldTexture && oldTexture->size() == area.size) {
            // What stays: the source outside the selection.
            const std::shared_ptr<Texture> kept = getAndCaptureTexture(*manager, TextureDescriptor::create(area.size, format));
            const AffineTransform toTexture = AffineTransform(1, 0, 0, 1, -float(origin.x), -float(origin.y)) * worldToSource;
            RenderQueue queue;
            // The blit replaces every texel of the target: it needs no clear. The mask pass that
            // reads the old texture in its place measures what stays and what changed as it writes.
            const auto measured = std::make_shared<gpu::MaskMultiplyBounds>();
            appendMaskedBySelection(
                queue, *selection, toTexture, area.size, manager, true,
                [&](RenderQueue& q) { q.push(CompositeBlitNode(old->texture, IntRect{0, 0, area.size.x, area.size.y})); },
                measured);
            renderSelectionCutSegment(renderer, queue, kept, SelectionCutStart::replaced);
            const auto rectOf = [](const gpu::MaskMultiplyBounds::Box& b) { return IntRect{b.x, b.y, b.width, b.height}; };
            IntRect remaining =
                measured->found ? rectOf(measured->content) : Texture::calculateContentBounds(*kept, std::nullopt);
            remaining.origin = remaining.origin + origin;
            const bool sourceChanged = [&] {
                if (!selectionCutHasPixels(remaining)) {
                    // Everything went: the record keeps the old texture, the source becomes empty.
                    manager->capture(*oldTexture);
                    auto record = std::make_shared<PixelLayerTextureEditAction>("", *source, area, area, IntRect{},
                                                                                old->texture, area);
                    record->modifiedRegionInNewSpace = IntRect{};
                    if (history) history->appendAction(record);
                    resources.removeSharedOwner(sourcePixels->owner());
                    return true;
                }
                IntRect modified = measured->found ? rectOf(measured->difference)
                                                   : Texture::calculateDifferenceBounds(*oldTexture, *kept, std::nullopt);
                if (!selectionCutHasPixels(modified)) return false;
                modified.origin = modified.origin + origin;
                if (selectionCutKeepsWholeTexture(modified, area)) {
                    // Most of the texture changed: the record keeps the old texture itself.
                    if (history) {
                        manager->capture(*oldTexture);
                        history->appendAction(std::make_shared<PixelLayerTextureEditAction>(
                            "", *source, modified, area, remaining, old->texture, area));
                    }
                } else {
                    // The old pixels of the modified region, for undo.
                    const std::shared_ptr<Texture> undo =
                        getAndCaptureTexture(*manager, TextureDescriptor::create(modified.size, format));
                    renderSelectionCutCopy(renderer, undo, old->texture, IntRect(origin - modified.origin, area.size));
                    auto record = std::make_shared<PixelLayerTextureEditAction>("", *source, modified, area, remaining,
                                                                                undo->handle(), modified);
                    if (history) history->appendAction(record);
                    else manager->release(*undo);
                }

                std::shared_ptr<Texture> content = kept;
                if (remaining.size != area.size) {
                    content = getAndCaptureTexture(*manager, TextureDescriptor::create(remaining.size, format));
                    renderSelectionCutCopy(renderer, content, kept->handle(), IntRect(origin - remaining.origin, area.size));
                } else {
                    manager->capture(*kept);
                }
                content->setReleasePolicy(ResourceReleasePolicy::cache);
                resources.removeSharedOwner(sourcePixels->owner());
                resources.addSharedOwner(SharedTexture{content->handle(), remaining}, std::nullopt, sourcePixels->owner());
                manager->release(*content);
                return true;
            }();
            manager->release(*kept);
            if (sourceChanged) {
                sourcePixels->didModifySurface(Date::now(), editor.currentClip().get());
                layerDidChange(*editor.editor(), *source);
                autoAdjustPivot(editor, AutoAdjustPivotAction{source->id(), Rect(remaining)}, true);
            }
        }
        if (oldTexture) manager->release(*oldTexture);
    }

    const IntRect bounds = Texture::calculateContentBounds(*extracted, std::nullopt);
    if (!selectionCutHasPixels(bounds)) {
        manager->release(*extracted);
        return false;
    }
    if (bounds.size != size) {
        const std::shared_ptr<Texture> cropped = getAndCaptureTexture(*manager, TextureDescriptor::create(bounds.size, format));
        renderSelectionCutCopy(renderer, cropped, extracted->handle(), IntRect(Int2{0, 0} - bounds.origin, size));
        manager->release(*extracted);
        extracted = cropped;
    }
    extracted->setReleasePolicy(ResourceReleasePolicy::cache);
    resources.addSharedOwner(SharedTexture{extracted->handle(), bounds}, std::nullopt, newLayer->owner());
    manager->release(*extracted);
    if (history)
        history->appendAction(
            std::make_shared<PixelLayerTextureEditAction>("", *newLayer, bounds, IntRect{}, bounds, std::nullopt, IntRect{}));
    newLayer->didModifySurface(Date::now(), editor.currentClip().get());
    layerDidChange(*editor.editor(), *newLayer);
    autoAdjustPivot(editor, AutoAdjustPivotAction{newLayer->id(), Rect(bounds)}, true);
    return true;
}

}  // namespace pemlark
