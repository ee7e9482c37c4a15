#include "engine/thumbnails/ThumbnailLoaders.hpp"

#include "platform/image/SharedImage.hpp"

namespace pemlark {

template <class R>
std::optional<std::vector<std::byte>> ThumbnailLoader<R>::serialize(const Resource& resource) {
    if constexpr (R::TYPE == ResourceType::audioLayerSegmentThumbnail) {
        (void)resource;
        return std::nullopt;
    } else {
        const auto* thumbnail = dynamic_cast<const R*>(&resource);
        if (!thumbnail) return std::nullopt;
        const ThumbnailImage image = thumbnail->image();
        if (!image) return std::nullopt;
        Result<std::vector<std::byte>> png = image->encodePNG();
        if (!png) return std::nullopt;
        return std::move(*png);
    }
}

template <class R>
bool ThumbnailLoader<R>::hasContentToWrite(const Resource& resource) const {
    if constexpr (R::TYPE == ResourceType::audioLayerSegmentThumbnail) {
        (void)resource;
        return false;
    } else {
        const auto* thumbnail = dynamic_cast<const R*>(&resource);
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
