/*
 * Encodes a thumbnail's image as PNG bytes for storage and answers whether there is anything to
 * write. The template bodies live here, so the instantiations at the end must match the header's
 * extern declarations.
 */
#include "engine/thumbnails/ThumbnailLoaders.hpp"

#include "platform/image/SharedImage.hpp"

namespace pemlark {

template <class R>
Result<std::vector<std::byte>> ThumbnailLoader<R>::serialize(const Resource& resource) {
    // Decided at compile time: an audio segment's image() yields a record with fps and zoom, not a
    // ThumbnailImage, so the other branch would not compile for it.
    if constexpr (R::TYPE == ResourceType::audioLayerSegmentThumbnail) {
        return Error::unsupported("thumbnail " + resource.id().text() + ": audio segments are not stored");
    } else {
        const auto* thumbnail = dynamic_cast<const R*>(&resource);
        if (!thumbnail) return Error::invalid("thumbnail " + resource.id().text() + " is of another kind");
        const ThumbnailImage image = thumbnail->image();
        if (!image) return Error::notFound("thumbnail " + resource.id().text() + " has no image yet");
        return image->encodePNG();
    }
}

template <class R>
bool ThumbnailLoader<R>::hasContentToWrite(const Resource& resource) const {
    if constexpr (R::TYPE == ResourceType::audioLayerSegmentThumbnail) {
        (void)resource;
        return false;
    } else {
        const auto* thumbnail = dynamic_cast<const R*>(&resource);
        // A resource of another kind answers true, which leaves it to serialize to report the
        // mismatch.
        return !thumbnail || thumbnail->image() != nullptr;
    }
}

template class ThumbnailLoader<LayerThumbnail>;
template class ThumbnailLoader<DrawingThumbnailImage>;
template class ThumbnailLoader<ClipThumbnail>;
template class ThumbnailLoader<AudioLayerSegmentThumbnail>;
template class ThumbnailLoader<BrushTextureThumbnail>;
template class ThumbnailLoader<BrushThumbnail>;

}  // namespace pemlark
