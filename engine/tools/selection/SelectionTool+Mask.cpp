// Create mask: the selection drawn into a new pixel layer named as a mask (its pixels cropped to
// their bounds, the layer itself hidden) right under the layer selected before, which is set to
// clip to it, and the selection cleared, as one undo step "action.create_mask".
#include "engine/editor/AnimationEditorRender.hpp"
#include "engine/tools/selection/SelectionTool.hpp"

#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorContentLayers.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorPlaceholders.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/tools/selection/SelectionTool+Private.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditorActiveStateActions.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/editor/toolhost/SelectionMaskQueue.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/gpu/SelectionMask.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"

namespace pemlark {
namespace {

using namespace selection_tool;


}  // namespace

void SelectionTool::createMask() {
    Editor& ed = editor();
    if (ed.selectedTool() == ToolType::selection && hasOpenArea(selection(ed))) flushWithoutRendering(ed);
    Canvas* c = canvas();
    if (!c || !selection(ed)) return;
    const std::optional<GUID> previous = ed.selectedLayer();
    const std::shared_ptr<HistoryManager> history = ed.history();
    struct Group {
        std::shared_ptr<HistoryManager> history;
        ~Group() {
            if (history) history->endEdits();
        }
    } group{history};
    if (history) {
        history->beginEdits();
        history->setEditName("action.create_mask");
    }

    // A selected placeholder becomes the empty pixel layer to mask, as a brush stroke would make
    // it: put in its place instead, the mask would take its name and its showing mask data.
    if (previous)
        if (const auto placeholder = layerAs<PlaceholderLayer>(ed.layerResolver()->getLayer(*previous)))
            (void)replacePlaceholder(
                ed, std::make_shared<ReplacePlaceholderAction>(*placeholder, std::make_shared<PixelLayer>(placeholder->id())));
    // A clipping layer is clipped to the nearest layer below it that does not clip, so the mask
    // goes right under the layer it masks; above it, it would show as an ordinary layer.
    AddContentLayerPlacement placement;
    if (previous) {
        placement.offset = 0;
        placement.referenceLayerId = previous;
    }
    const std::optional<GUID> id = addContentLayer(ed, LayerType::pixel, placement, [](BaseLayer& layer) {
        layer.name = localized("layer.mask_name");
        layer.maskingData.hideMask = true;
    });
    if (!id) return;
    const std::shared_ptr<PixelLayer> layer = layerAs<PixelLayer>(ed.layerResolver()->getLayer(*id));
    if (!layer) return;

    // The mask in the selected animation layer's parent space, over the pixel canvas.
    const Int2 size = ed.options().pixelLayerSize;
    if (size.x <= 0 || size.y <= 0) return;
    AffineTransform view = AffineTransform::identity;
    if (const std::shared_ptr<AnimationEditor> ae = ed.animationEditor())
        if (const std::optional<AffineTransform> parentToWorld = selectedAnimationLayerParentToWorld(*ae))
            view = parentToWorld->inverted();  // a singular one comes back unchanged
    OverlayRenderContext context;
    context.viewMat = view;
    context.projMat = AffineTransform(2.0f / float(size.x), 0, 0, -2.0f / float(size.y), -1, 1);
    context.viewProjection = context.projMat * context.viewMat;
    context.canvasSize = size;
    context.resourceManager = ed.engine()->resourceManager();
    ResourceManager& manager = *ed.engine()->resourceManager();
    const TexturePixelFormat format = ed.options().pixelFormat;
    SelectionMaskQueue queue(c->renderQueue());
    const TextureHandle mask = selection(ed)->renderMask(queue, context, std::nullopt, format, true);
    c->flush();
    const std::shared_ptr<Texture> rendered = manager.tryGetAndCapture(std::make_shared<TextureHandle>(mask), false);
    if (rendered) manager.release(mask);  // the lookup's capture; renderMask's stays ours
    if (!rendered) {
        manager.release(mask);
        return;
    }

    const IntRect bounds = Texture::calculateContentBounds(*rendered, std::nullopt);
    std::optional<TextureHandle> content;
    IntRect contentArea;
    if (bounds.size.x <= 0 || bounds.size.y <= 0) {
        manager.release(mask);
    } else if (bounds == IntRect(Int2{0, 0}, size)) {
        content = mask;
        contentArea = bounds;
    } else {
        const std::shared_ptr<Texture> cropped = getAndCaptureTexture(manager, TextureDescriptor::create(bounds.size, format));
        RenderQueue& q = c->renderQueue();
        q.pushAndRestoreRenderTarget([&] {
            q.push(SetRenderTargetNode(cropped->handle(), gpu::LoadAction::clear, std::nullopt));
            q.push(ClearNode());
            q.push(CompositeBlitNode(mask, IntRect(Int2{0, 0} - bounds.origin, size)));
        });
        c->flush();
        manager.release(mask);
        content = cropped->handle();
        contentArea = bounds;
    }
    if (content) {
        if (const std::shared_ptr<Texture> t = manager.tryGetAndCapture(std::make_shared<TextureHandle>(*content), false)) {
            t->setReleasePolicy(ResourceReleasePolicy::cache);
            manager.release(*t);
        }
        ed.projectResources()->addSharedOwner(SharedTexture{*content, contentArea}, std::nullopt, layer->owner());
        manager.release(*content);  // the creator's capture
        if (history) {
            auto record = std::make_shared<PixelLayerTextureEditAction>("", *layer, contentArea, IntRect::zero, contentArea,
                                                                        std::nullopt, IntRect::zero);
            history->appendAction(record);
        }
    }

    if (previous)
        if (const std::shared_ptr<BaseLayer> masked = ed.layerResolver()->getLayer(*previous))
            (void)edit(ed, "action.layer_toggle_masking", *masked,
                       baseLayerProperties().maskingData.then<&LayerMaskingData::clipping>("cl"), true);
    clearSelection();
}

}  // namespace pemlark
