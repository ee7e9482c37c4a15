#include "engine/gpu/SelectionMask.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cmath>

namespace pemlark {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of absolute time.
constexpr double ABSOLUTE_TIME_EPOCH = 978307200.0;

// Moves the dashes of the outline 40 units a second: a value from −800 to 800.
float marchingAntsPhase() {
    const double absoluteTime = Date::now().timeIntervalSince1970 - ABSOLUTE_TIME_EPOCH;
    return float(std::remainder(absoluteTime * 40.0, 1600.0));
}

}  // namespace

void appendSelectionMaskNodes(const SelectionMaskSource& selection, MaskRenderNodeList& nodes,
                              const OverlayRenderContext& context, bool fullQualityBlur) {
    MaskShapesNode node;
    node.mv = context.viewMat * selection.selectionToWorld;
    node.clearColor = selection.inverted || selection.areas.empty() ? RGBAColor::black : RGBAColor::clear;
    for (const SelectionArea& area : selection.areas) {
        const bool selects = area.additive != selection.inverted;
        MaskShape shape;
        shape.path = area.path;
        shape.fill = selects ? RGBAColor::black : RGBAColor::clear;
        shape.blendMode = selects ? VectorShapeBlendMode::normal : VectorShapeBlendMode::subtract;
        node.shapes.push_back(std::move(shape));
    }
    if (selection.unfinishedArea) {
        // Widths and dashes in screen units, carried back through mv (or mv itself when it has no
        // inverse: inverted() returns it unchanged).
        const AffineTransform inverse = node.mv.inverted();
        const float dash = inverse.transformedLength(8);
        MaskShape outline;
        outline.path = *selection.unfinishedArea;
        outline.stroke = MaskOutlineStroke{RGBAColor(1, 0, 0, 1), inverse.transformedLength(2), {dash, dash},
                                           marchingAntsPhase()};
        outline.blendMode = VectorShapeBlendMode::normal;
        node.shapes.push_back(std::move(outline));
    }
    nodes.appendVectorShapes(std::move(node));
    if (selection.softEdge > 0)
        nodes.appendGaussianBlur(context.viewMat.transformedLength(selection.softEdge) / 2, fullQualityBlur ? 0 : 10);
}

TextureHandle renderSelectionMask(const SelectionMaskSource& selection, MaskRenderNodeList& queue,
                                  const OverlayRenderContext& context, const std::optional<TextureHandle>& reusing,
                                  TexturePixelFormat pixelFormat, bool fullQualityBlur) {
    precondition(context.resourceManager != nullptr, "renderSelectionMask: no resource manager");
    ResourceManager& manager = *context.resourceManager;
    std::optional<TextureHandle> mask = reusing;
    if (!mask) {
        const TextureDescriptor descriptor = TextureDescriptor::create(context.canvasSize, pixelFormat);
        const std::shared_ptr<Texture> texture = getAndCaptureTexture(manager, descriptor);
        mask = TextureHandle(texture->id(), texture->descriptor().size, texture->descriptor().pixelFormat);
    }
    const ResourceHandlePtr maskHandle = std::make_shared<TextureHandle>(*mask);
    {
        // Captured for the queue until its release node runs.
        ResourceManager::MapLock lock(manager);
        if (!manager.getAndCaptureCore(maskHandle, false, false))
            fatalError("renderSelectionMask: the mask texture " + mask->id().text() + " cannot be obtained");
    }

    auto target = std::make_shared<FutureRenderTarget>();
    target->texture->initialize(*mask);
    target->loadAction = gpu::LoadAction::clear;

    // Records the queue's current target when it runs, so that it can be restored after the mask.
    auto previous = std::make_shared<FutureRenderTarget>();
    queue.appendGetRenderTarget(previous);
    queue.appendSetRenderTarget(target, gpu::LoadAction::clear);
    queue.appendClear();
    appendSelectionMaskNodes(selection, queue, context, fullQualityBlur);
    queue.appendReleaseResource(maskHandle);
    queue.appendSetRenderTarget(previous, gpu::LoadAction::load);
    return *mask;
}

}  // namespace pemlark
