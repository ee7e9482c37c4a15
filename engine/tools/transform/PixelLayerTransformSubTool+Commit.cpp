// The pixel sub-tool's commit: the transformed content rasterised once into a generous target to
// measure its exact bounds and once into a texture of exactly those bounds, swapped in as the
// layer's texture and recorded as one pixel texture edit; the old texture goes to the record.
#include "engine/tools/transform/PixelLayerTransformSubTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/CopyOnWriteAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCopyOnWrite.hpp"
#include "engine/editor/toolhost/PixelLayerTextureEditAction.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/tools/transform/TemporaryPixelLayerTransformEdit.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cmath>

namespace pemlark {

namespace {

bool regionHasArea(const IntRect& r) { return r.size.x > 0 && r.size.y > 0; }

}  // namespace

void PixelLayerTransformSubTool::commit() {
    const std::shared_ptr<TransformTool> t = tool();
    const std::shared_ptr<PixelLayer> l = layer();
    if (!t || !l) return;
    Editor& ed = t->editor();
    const std::shared_ptr<AnimationEditor> ae = ed.animationEditor();
    ProjectResources& resources = *ed.projectResources();
    ResourceManager& manager = *ed.engine()->resourceManager();
    const std::optional<SharedTexture> before = l->getTexture(resources);
    if (!before) return;
    const IntRect A = before->contentArea;
    const Int2 canvasSize = ed.options().pixelLayerSize;
    const IntRect layerCanvas(0, 0, canvasSize.x, canvasSize.y);
    const TexturePixelFormat format = ed.options().pixelFormat;
    if (const std::shared_ptr<Canvas>& canvas = ed.canvas()) canvas->flush();

    // Where the transformed content can fall. Bounds that are not finite or leave the 64-bit
    // range (an extreme scale) fall back to the layer canvas, which the composite clips at anyway.
    const AffineTransform M = mTemporaryTransform.getAffineTransform();
    if (!std::isfinite(M.a) || !std::isfinite(M.b) || !std::isfinite(M.c) || !std::isfinite(M.d) ||
        !std::isfinite(M.tx) || !std::isfinite(M.ty)) {
        Logger::shared().error("PixelLayerTransformSubTool: the transform of layer " + l->id().text() +
                               " is not finite; its pixels stay as they were");
        return;
    }
    IntRect R = layerCanvas;
    if (!hasWarpOrPerspective()) {
        const bool lifted = mSelectionBounds && mSelectionContentsTexture;
        const Rect moved = Rect(lifted ? *mSelectionBounds : A).aabbAfterTransform(M);
        if (const std::optional<IntRect> covered = IntRect::tryContaining(moved)) {
            R = lifted ? covered->unionWith(A) : covered->intersect(layerCanvas);
        } else {
            Logger::shared().error("PixelLayerTransformSubTool: the transformed bounds " + moved.description() +
                                   " are not representable; the layer canvas is rasterised instead");
        }
    }

    // Measuring pass.
    IntRect N = IntRect::zero;
    if (regionHasArea(R)) {
        const std::shared_ptr<Texture> measure = getAndCaptureTexture(manager, TextureDescriptor::create(R.size, format));
        renderTransformedContent(measure, R.origin);
        const IntRect b = Texture::calculateContentBounds(*measure, std::nullopt);
        N = IntRect(R.origin.x + b.origin.x, R.origin.y + b.origin.y, b.size.x, b.size.y);
        measure->setReleasePolicy(ResourceReleasePolicy::destroyImmediate);
        manager.release(*measure);
    }

    // The copy is filled on the canvas's queue: it must be there before the final pass reads it.
    if (copyOnWriteIfShared(ed, std::make_shared<CopyOnWriteAction>(l->id()), true))
        if (const std::shared_ptr<Canvas>& canvas = ed.canvas()) canvas->flush();
    const std::optional<SharedTexture> own = l->getTexture(resources);
    if (!own) fatalError("PixelLayerTransformSubTool::commit: the layer lost its texture in the copy-on-write");

    // Final pass into a texture of exactly the new content.
    std::shared_ptr<Texture> result;
    if (regionHasArea(N)) {
        result = getAndCaptureTexture(manager, TextureDescriptor::create(N.size, format));
        result->setReleasePolicy(ResourceReleasePolicy::cache);
        renderTransformedContent(result, N.origin);
    }

    manager.capture(own->texture);  // from now on the record's
    resources.removeSharedOwner(l->owner());
    if (result) resources.addSharedOwner(SharedTexture{result->handle(), N}, std::nullopt, l->owner());
    if (const std::shared_ptr<HistoryManager> history = ed.history()) {
        auto record = std::make_shared<PixelLayerTextureEditAction>(std::string(TemporaryPixelLayerTransformEdit::LOCALIZATION_KEY),
                                                                    *l, N, A, N, own->texture, A);
        record->modifiedRegionInOldSpace = N == IntRect::zero ? A : N;
        record->modifiedRegionInNewSpace = N;
        record->newLayerContentAreaInOldSpace = N;
        record->newLayerContentAreaInNewSpace = N;
        history->appendAction(record);
    } else {
        manager.release(own->texture);
    }
    if (result) manager.release(*result);
    if (ae) (void)autoAdjustPivot(*ae, AutoAdjustPivotAction{l->id(), std::nullopt}, true);
    if (const std::shared_ptr<Tool> selection = ed.getTool(ToolType::selection)) selection->clearSelection();
    ed.setNeedsRefresh(RefreshFlags::modifyAnimation);
    if (const std::shared_ptr<Canvas>& canvas = ed.canvas()) canvas->flush();
    l->didModifySurface(Date::now(), ae ? ae->currentClip().get() : nullptr);
}

}  // namespace pemlark
