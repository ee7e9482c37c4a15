// The pixel-layer step of a crop: the content area moved with the canvas origin, content that
// sticks out cut to a texture of the kept part, content wholly outside dropped; a texture shared
// only by cropped pixel layers stays shared. Then the layer's origin and pivot are kept on its
// pixels and the bones and mesh points of its effects move with them.
#include "engine/tools/crop/CropTool+Private.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/CopyOnWriteAction.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCopyOnWrite.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/effects/MeshEffect.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::crop {

namespace {

using Owner = SharedTexture::Owner;

bool isEmpty(const IntRect& r) { return r.size.x <= 0 || r.size.y <= 0; }

AffineTransform linearPart(AffineTransform m) {
    m.tx = 0;
    m.ty = 0;
    return m;
}

ReleaseResourceNode releaseNode(const TextureHandle& texture) {
    return ReleaseResourceNode(std::make_shared<TextureHandle>(texture));
}

std::optional<std::vector<Owner>> coOwnersOf(const ProjectResources& resources, const SharedTexture& texture) {
    const auto it = resources.sharedTextureOwners.find(texture.id());
    if (it == resources.sharedTextureOwners.end() || it->second.size() < 2) return std::nullopt;
    return it->second;
}

std::shared_ptr<Texture> captureTexture(ResourceManager& manager, const TextureHandle& texture, const GUID& layer) {
    std::shared_ptr<Texture> captured = manager.tryGetAndCapture(std::make_shared<TextureHandle>(texture), false);
    if (!captured)
        Logger::shared().error("CropTool: texture " + texture.id().text() + " of layer " + layer.text() +
                               " cannot be loaded; its content area is moved, not cut");
    return captured;
}

// The whole content stays on the canvas: only its content area moves, for every owner at once.
IntRect shiftContent(CropRun& run, PixelLayer& layer, const SharedTexture& texture, const IntRect& shifted,
                     bool copyFirst) {
    AnimationEditor& editor = *run.editorBox;
    ProjectResources& resources = *editor.projectResources();
    SharedTexture current = texture;
    if (copyFirst) {
        (void)copyOnWriteIfShared(*editor.editor(), std::make_shared<CopyOnWriteAction>(layer.id()), true);
        if (const auto copied = layer.getTexture(resources)) current = *copied;
    }
    if (const auto owners = coOwnersOf(resources, current))
        for (const Owner& owner : *owners) run.handledTextureOwners.insert(owner.layer);
    else
        run.handledTextureOwners.insert(layer.id());
    resources.shiftSharedTexture(layer.owner(), shifted);
    run.cropAction->textureShifts.push_back(CropAction::SharedTextureShift{layer.owner(), texture.contentArea, shifted});
    return shifted;
}

// The kept part drawn into a texture of its own size, handed to the owners; the old pixels stay
// with the undo record.
void cutContent(CropRun& run, PixelLayer& layer, const SharedTexture& texture, std::shared_ptr<Texture> old,
                const IntRect& kept, const std::optional<std::vector<Owner>>& coOwners, bool keepShared) {
    AnimationEditor& editor = *run.editorBox;
    ProjectResources& resources = *editor.projectResources();
    ResourceManager& manager = *editor.engine()->resourceManager();
    const IntRect& area = texture.contentArea;
    const Int2 origin{-run.cropShift.x, -run.cropShift.y};
    const std::vector<Owner> owners = keepShared ? *coOwners : std::vector<Owner>{layer.owner()};

    const std::shared_ptr<Texture> made =
        getAndCaptureTexture(manager, TextureDescriptor::create(kept.size, editor.project()->pixelFormat()));
    made->setReleasePolicy(ResourceReleasePolicy::cache);
    const TextureHandle madeHandle = made->handle();

    auto record = std::make_shared<PixelLayerTextureEditAction>(std::string(), layer, area, area, kept,
                                                                texture.texture, area);
    record->modifiedRegionInOldSpace = area;
    record->modifiedRegionInNewSpace = kept;
    record->newLayerContentAreaInOldSpace = IntRect(saturatingAdd(kept.origin, origin), kept.size);
    record->newLayerContentAreaInNewSpace = kept;
    if (keepShared) record->ownersToKeepShared = owners;
    run.history->appendAction(record);
    // The record holds the capture taken for it; the drawing below holds one of its own.
    manager.capture(*old);
    if (const auto& history = run.editContext->history) history->registerHistoryTextures(*record);

    RenderQueue& queue = run.canvas->renderQueue();
    queue.pushAndRestoreRenderTarget([&] {
        queue.push(SetRenderTargetNode(madeHandle, gpu::LoadAction::clear, std::nullopt));
        const Int2 at = saturatingAdd(area.origin, Int2{-kept.origin.x - origin.x, -kept.origin.y - origin.y});
        queue.push(CompositeBlitNode(texture.texture, IntRect(at, area.size)));
        queue.push(releaseNode(madeHandle));
        queue.push(releaseNode(texture.texture));
    });

    std::optional<Owner> previous;
    for (const Owner& owner : owners) {
        resources.removeSharedOwner(owner);
        resources.addSharedOwner(SharedTexture{madeHandle, kept}, previous, owner);
        previous = owner;
        run.handledTextureOwners.insert(owner.layer);
    }
    run.canvas->flush();
}

// Nothing of the content is on the new canvas: the layer lets go of its texture.
void dropContent(CropRun& run, PixelLayer& layer, const SharedTexture& texture) {
    AnimationEditor& editor = *run.editorBox;
    const IntRect& area = texture.contentArea;
    auto record = std::make_shared<PixelLayerTextureEditAction>(std::string(), layer, area, area, IntRect::zero,
                                                                texture.texture, area);
    run.history->appendAction(record);
    editor.projectResources()->removeSharedOwner(layer.owner());
    if (const auto& history = run.editContext->history) history->registerHistoryTextures(*record);
}

void shiftMeshPoints(BaseLayer& effect, Editor& editor, Float2 d) {
    auto* mesh = layerAs<MeshEffect>(&effect);
    if (!mesh) return;
    std::vector<Float2> points = mesh->controlPoints;
    for (Float2& p : points) p = p + d;
    edit<std::vector<Float2>>(editor,
        "", effect, [](const BaseLayer& l) { return layerAs<MeshEffect>(&l)->controlPoints; },
        [](BaseLayer& l, const std::vector<Float2>& v) { layerAs<MeshEffect>(&l)->controlPoints = v; },
        PropertyId("controlPoints"), std::move(points));
    if (!effect.keyframes) return;
    KeyframeData keyframes = *effect.keyframes;
    bool changed = false;
    for (auto& [channel, data] : keyframes.data) {
        if (channel.kind != KeyframeChannel::Kind::indexChannel || (channel.name != "cx" && channel.name != "cy"))
            continue;
        std::vector<float>* values = data.values.as<float>();
        if (!values) continue;
        for (float& v : *values) v += channel.name == "cx" ? d.x : d.y;
        changed = true;
    }
    if (changed) edit(editor, "", effect, baseLayerProperties().keyframes, std::optional<KeyframeData>(std::move(keyframes)));
}

// What the new canvas shows of the layer's space once its content has moved: the crop rectangle
// taken into the layer's space at its evaluation frame, moved with the content. A layer placed
// without rotation or scale sees the new canvas itself. A layer whose transform is keyed moves over
// time, so every part of its content may show at some frame: it keeps all of it.
IntRect visiblePart(const CropRun& run, const PixelLayer& layer, const LayerEvaluation& e, const IntRect& shifted) {
    if (TransformChannels::hasTransformKeyframes(layer.keyframes)) return shifted;
    const AffineTransform& m = e.localToWorld;
    if (m.a * m.d - m.b * m.c == 0) return shifted;
    const AffineTransform toLayer = m.inverted();
    const Float2 o{float(run.cropRect.origin.x), float(run.cropRect.origin.y)};
    const Float2 size{float(run.cropRect.size.x), float(run.cropRect.size.y)};
    const std::array<Float2, 4> corners{toLayer * o, toLayer * Float2{o.x + size.x, o.y}, toLayer * (o + size),
                                        toLayer * Float2{o.x, o.y + size.y}};
    const std::optional<IntRect> inLayer = IntRect::tryContaining(Rect::aabbOf(corners));
    if (!inLayer) return shifted;
    // Drawn off the pixel grid, the canvas's edge pixels are filtered from a texel beyond the rectangle.
    const bool onGrid = m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && std::floor(m.tx) == m.tx &&
                        std::floor(m.ty) == m.ty;
    const IntRect sampled = onGrid ? *inLayer : inLayer->inset(-1);
    return IntRect(saturatingAdd(sampled.origin, run.cropShift), sampled.size);
}

IntRect unionOfShown(const IntRect& a, const IntRect& b) {
    if (isEmpty(b)) return a;
    return isEmpty(a) ? b : a.unionWith(b);
}

// What the new canvas shows of a texture every owner keeps: the union of what each owner's layer
// shows, each in its own clip. An owner that cannot be evaluated keeps the whole content.
IntRect visibleToOwners(const CropRun& run, AnimationClip& clip, const PixelLayer& layer, const LayerEvaluation& e,
                        const std::vector<Owner>& owners, const IntRect& shifted) {
    AnimationEditor& editor = *run.editorBox;
    AnimationClipManager& clips = *editor.engine()->animationClips();
    IntRect visible = IntRect::zero;
    for (const Owner& owner : owners) {
        if (owner.layer == layer.id()) {
            visible = unionOfShown(visible, shifted.intersect(visiblePart(run, layer, e, shifted)));
            continue;
        }
        const auto held = run.pixelLayerClips.find(owner.layer);
        if (held == run.pixelLayerClips.end()) return shifted;
        const std::shared_ptr<AnimationClip> other =
            held->second.id == clip.id() ? nullptr : clips.get(held->second, editor.project()->id());
        AnimationClip& ownerClip = other ? *other : clip;
        const std::shared_ptr<BaseLayer> ownerLayer = ownerClip.layers[owner.layer];
        const auto* pixels = layerAs<PixelLayer>(ownerLayer.get());
        if (!pixels) return shifted;
        const LayerEvaluation oe = evaluateLayer(editor, ownerClip, *ownerLayer);
        visible = unionOfShown(visible, shifted.intersect(visiblePart(run, *pixels, oe, shifted)));
    }
    return visible;
}

}  // namespace

void cropPixelLayer(CropRun& run, AnimationClip& clip, PixelLayer& layer, const SharedTexture& texture) {
    AnimationEditor& editor = *run.editorBox;
    ProjectResources& resources = *editor.projectResources();
    const LayerEvaluation e = evaluateLayer(editor, clip, layer);
    const Int2 origin{-run.cropShift.x, -run.cropShift.y};

    IntRect newArea = texture.contentArea;
    if (!run.handledTextureOwners.contains(layer.id())) {
        const IntRect& area = texture.contentArea;
        const std::optional<std::vector<Owner>> coOwners = coOwnersOf(resources, texture);
        const bool keepShared = coOwners && std::all_of(coOwners->begin(), coOwners->end(), [&](const Owner& o) {
                                    return o.type == Owner::OwnerType::layer && run.pixelLayerClips.contains(o.layer);
                                });
        const IntRect shifted(saturatingAdd(area.origin, run.cropShift), area.size);
        IntRect kept = keepShared ? visibleToOwners(run, clip, layer, e, *coOwners, shifted)
                                  : shifted.intersect(visiblePart(run, layer, e, shifted));
        if (isEmpty(kept)) kept = IntRect::zero;

        std::shared_ptr<Texture> old;
        if (kept != shifted) {
            old = captureTexture(*editor.engine()->resourceManager(), texture.texture, layer.id());
        }
        if (kept == shifted || !old) {
            newArea = shiftContent(run, layer, texture, shifted, coOwners && !keepShared);
        } else if (!isEmpty(kept)) {
            cutContent(run, layer, texture, old, kept, coOwners, keepShared);
            newArea = kept;
        } else {
            dropContent(run, layer, texture);
            newArea = kept;
        }
    } else if (const auto current = layer.getTexture(resources)) {
        newArea = current->contentArea;
    }

    // The content area moved the pixels by L·cropShift in world space; the origin makes up the rest.
    const AffineTransform L = linearPart(e.localToWorld);
    const Float2 originF{float(origin.x), float(origin.y)};
    const Float2 s = L * originF - originF;
    run.storeShift(layer.id(), CropTool::RequiredLayerShift{editor.currentClip()->layers[layer.id()], e.frame, s,
                                                            e.localToWorld * Float2{0, 0} + s});

    const Rect bounds{{float(newArea.origin.x), float(newArea.origin.y)},
                      {float(newArea.size.x), float(newArea.size.y)}};
    if (!autoAdjustPivot(editor, AutoAdjustPivotAction{layer.id(), bounds}, false, nullptr)) {
        const AffineTransform L0 =
            linearPart(getTweened(layer.transform, layer.keyframes, 0).getAffineTransform());
        const std::optional<Float2> oldPivot = layer.transform.pivot;
        edit<std::optional<Float2>>(*editor.editor(),
            "", layer, [](const BaseLayer& l) { return layerAs<PixelLayer>(&l)->transform.pivot; },
            [](BaseLayer& l, const std::optional<Float2>& v) { layerAs<PixelLayer>(&l)->transform.pivot = v; },
            PropertyId("piv"), oldPivot.value_or(Float2{0, 0}) + run.cropShiftF, oldPivot);
        CropTool::shiftLayer(layer, editor, L0 * run.cropShiftF);
    }

    if (origin.x == 0 && origin.y == 0) return;
    for (const GUID& effectId : layer.effects.value_or(std::vector<GUID>{})) {
        const std::shared_ptr<BaseLayer> effect = clip.layers[effectId];
        if (!effect) continue;
        if (effect->type() == LayerType::boneEffect) shiftRootBones(*effect, *editor.editor(), run.cropShiftF);
        if (effect->type() == LayerType::meshEffect) shiftMeshPoints(*effect, *editor.editor(), run.cropShiftF);
    }
}

}  // namespace pemlark::crop
