#pragma once
// The loaders the Engine registers for the six thumbnail kinds. They never load or create a
// thumbnail (the pipelines do); they size every handle of their kind by the kind's fixed figure
// and write a changed thumbnail's image as a PNG file when the resource manager stores it. Audio
// segments are never written. Any thread: the manager calls serialize on its streaming threads.
#include "engine/core/ResourceLoader.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"

namespace pemlark {

template <class R>
class ThumbnailLoader final : public ResourceLoader {
public:
    [[nodiscard]] ResourceType type() const override { return R::TYPE; }
    // The kind's figure, whatever handle is given.
    [[nodiscard]] int64_t getRequiredMemory(const ResourceHandle&) const override { return R::SIZE_IN_BYTES; }
    [[nodiscard]] bool canSerialize() const override { return R::TYPE != ResourceType::audioLayerSegmentThumbnail; }
    // The image as PNG; fails for a resource of another kind, one without an image, one the encoder
    // refuses, and for every audio segment.
    Result<std::vector<std::byte>> serialize(const Resource& resource) override;
    // A thumbnail not drawn yet has no file to write.
    [[nodiscard]] bool hasContentToWrite(const Resource& resource) const override;
};

using LayerThumbnailLoader = ThumbnailLoader<LayerThumbnail>;
using DrawingThumbnailImageLoader = ThumbnailLoader<DrawingThumbnailImage>;
using ClipThumbnailLoader = ThumbnailLoader<ClipThumbnail>;
using AudioLayerSegmentThumbnailLoader = ThumbnailLoader<AudioLayerSegmentThumbnail>;
using BrushTextureThumbnailLoader = ThumbnailLoader<BrushTextureThumbnail>;
using BrushThumbnailLoader = ThumbnailLoader<BrushThumbnail>;

extern template class ThumbnailLoader<LayerThumbnail>;
extern template class ThumbnailLoader<DrawingThumbnailImage>;
extern template class ThumbnailLoader<ClipThumbnail>;
extern template class ThumbnailLoader<AudioLayerSegmentThumbnail>;
extern template class ThumbnailLoader<BrushTextureThumbnail>;
extern template class ThumbnailLoader<BrushThumbnail>;

}  // namespace pemlark
