/*
 * Turns bounds into a pixel size, a size into a render texture, and a rendered texture or a stored
 * file into a shared picture. A picture drawn anew needs the size first, then the texture, then a
 * context from passContext for each pass, and the read-back last; loadImage avoids all of these
 * when a stored file will do. Nothing is kept between calls. Bounds without a usable size, and
 * files that fail, come back as an empty optional or a null pointer.
 */
#include "engine/thumbnails/ThumbnailRendering.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/foundation/Shared.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/TSSAContext+Rendering.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/VectorNodes.hpp"

#include <cmath>

namespace pemlark::thumbnailrender {

// Bounds are checked before any arithmetic because converting NaN or infinity to an integer is
// undefined. The origin does not affect the size, but a non-finite one would spoil a view built
// from the same bounds.
std::optional<Int2> fittedPictureSize(const Rect& bounds, Int2 box) {
    const auto usable = [](float side) { return std::isfinite(side) && side > 0; };
    if (!usable(bounds.size.x) || !usable(bounds.size.y) || !std::isfinite(bounds.origin.x) ||
        !std::isfinite(bounds.origin.y))
        return std::nullopt;
    const Float2 fitted = MathUtils::sizeThatFits(bounds.size, Float2(float(box.x), float(box.y)));
    // Truncated toward zero; a side past the box (rounding) is the box's.
    const auto side = [](float v, int32_t limit) { return std::min<int64_t>(int64_t(std::trunc(v)), limit); };
    const Int2 size(int32_t(side(fitted.x, box.x)), int32_t(side(fitted.y, box.y)));
    // Very thin bounds end here: a fitted size of 80 × 0.8 truncates to 80 × 0, which no texture
    // can have.
    if (size.x < 1 || size.y < 1) return std::nullopt;
    return size;
}

std::shared_ptr<Texture> captureRenderTexture(ResourceManager& resources, Int2 size) {
    std::shared_ptr<Texture> texture =
        getAndCaptureTexture(resources, TextureDescriptor::create(size, TexturePixelFormat::bgra8));
    // Set before the texture is handed out, so the policy is already in place when the caller
    // releases it.
    texture->setReleasePolicy(ResourceReleasePolicy::unload);
    return texture;
}

ThumbnailImage imageFromTexture(const Texture& texture) {
    const Int2 size = texture.size();
    const std::vector<std::byte> rows = Texture::getPixelData(texture, std::nullopt, 0);
    // The stride is four bytes a pixel without padding, so a picture 80 pixels wide has rows of
    // 320 bytes.
    return image::SharedImage::fromBGRARows(size.x, size.y, int64_t(size.x) * 4, rows);
}

// An unreadable file and an undecodable one both give null, so a caller cannot tell them apart.
ThumbnailImage loadImage(const std::filesystem::path& file) {
    const std::optional<std::vector<std::byte>> data = FileIO::readFile(file);
    if (!data) return nullptr;
    Result<std::shared_ptr<const image::SharedImage>> decoded = image::SharedImage::decode(*data);
    if (!decoded) return nullptr;
    return std::move(decoded).value();
}

// To touch only its own nodes, a caller notes the queue's length before it appends and passes that
// as first; a first at or past the end changes nothing.
void makeOpaqueAndNormal(RenderQueue& queue, size_t first) {
    for (size_t i = first; i < queue.nodes.size(); ++i) {
        AnyRenderNode& node = queue.nodes[i];
        const auto flatten = [](auto& n) {
            n.opacity = 1;
            n.blendMode = BlendMode::normal;
        };
        switch (node.type()) {
            case RenderNodeType::composite: flatten(node.mutableAs<CompositeNode>()); break;
            case RenderNodeType::compositeGroup: flatten(node.mutableAs<CompositeGroupNode>()); break;
            case RenderNodeType::shape: flatten(node.mutableAs<VectorShapeNode>()); break;
            case RenderNodeType::text: flatten(node.mutableAs<TextNode>()); break;
            // Other node types keep their opacity and blend mode.
            default: break;
        }
    }
}

// The context points at the clip, the data set, the animation context and the pass's AA context
// without owning them, so all four must outlive it.
LayerRenderContext passContext(const AffineTransform& view, const AffineTransform& projection,
                               const AnimationClip& clip, RenderDataSet& set, const GUID& projectId,
                               const RenderDataServices& services, AnimationRenderContext& animation,
                               const TSSAContext::RenderIterationData* pass) {
    LayerRenderContext context;
    // The jitter multiplies from the left and so acts on the view's output: with a view that
    // scales by 0.1, an offset of 0.5 still moves the picture by 0.5, not 0.05.
    context.viewMat = pass ? pass->aaOffset * view : view;
    context.projMat = projection;
    // Built from the context's own viewMat, not from view, so that it carries the jitter too.
    context.viewProjection = projection * context.viewMat;
    context.pixelFormat = TexturePixelFormat::bgra8;
    context.layerResolver = &clip;
    context.renderData = &set;
    context.projectId = projectId;
    context.animationRenderContext = &animation;
    context.capturePixelLayerTexturesInQueue = true;
    context.aaContext = pass ? &pass->aaContext : nullptr;
    // Held by pointer, so copies of the context share one flag; made anew here, so a request from
    // one pass does not carry over to the next.
    context.needsScreenSpaceAA = std::make_shared<Shared<bool>>(false);
    context.animationClips = services.animationClips;
    context.projectResources = services.projectResources.lock().get();
    context.resourceManager = services.resources;
    return context;
}

}  // namespace pemlark::thumbnailrender
