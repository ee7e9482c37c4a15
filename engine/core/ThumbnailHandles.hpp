#pragma once
// The handles of the stored thumbnails: of a project, a clip's (type 15), a layer's (type 17) and a
// drawing's or timeline group's at one local frame (type 19); of the brush library, a brush's
// (type 8) and a brush texture's (type 18). Values; the resource classes they name are the
// thumbnails area's.
#include "engine/core/Resource.hpp"
#include "engine/foundation/GUID.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

class ClipThumbnail;
class LayerThumbnail;
class DrawingThumbnailImage;
class BrushThumbnail;
class BrushTextureThumbnail;

class ClipThumbnailHandle final : public TypedResourceHandle<ClipThumbnail, ResourceType::clipThumbnail> {
public:
    ClipThumbnailHandle(GUID clipId, GUID projectId, GUID id, std::optional<int64_t> frameForMarker,
                        bool renderIfNecessary = true)
        : clipId(std::move(clipId)), projectId(std::move(projectId)), frameForMarker(frameForMarker),
          renderIfNecessary(renderIfNecessary), mId(std::move(id)) {}
    [[nodiscard]] const GUID& id() const override { return mId; }
    bool operator==(const ClipThumbnailHandle& o) const {
        return clipId == o.clipId && projectId == o.projectId && mId == o.mId && frameForMarker == o.frameForMarker &&
               renderIfNecessary == o.renderIfNecessary;
    }

    GUID clipId;
    GUID projectId;
    std::optional<int64_t> frameForMarker;  // set for the thumbnail of a frame marker
    bool renderIfNecessary = true;

private:
    GUID mId;
};

class LayerThumbnailHandle final : public TypedResourceHandle<LayerThumbnail, ResourceType::layerThumbnail> {
public:
    LayerThumbnailHandle(GUID projectId, GUID clipId, GUID layerId, GUID id)
        : projectId(std::move(projectId)), clipId(std::move(clipId)), layerId(std::move(layerId)), mId(std::move(id)) {}
    [[nodiscard]] const GUID& id() const override { return mId; }
    bool operator==(const LayerThumbnailHandle& o) const {
        return projectId == o.projectId && clipId == o.clipId && layerId == o.layerId && mId == o.mId;
    }

    GUID projectId;
    GUID clipId;
    GUID layerId;

private:
    GUID mId;
};

class DrawingThumbnailImageHandle final
    : public TypedResourceHandle<DrawingThumbnailImage, ResourceType::drawingThumbnailImage> {
public:
    DrawingThumbnailImageHandle(GUID projectId, GUID clipId, GUID drawingOrGroupId, int64_t localFrame, GUID id)
        : projectId(std::move(projectId)), clipId(std::move(clipId)), drawingOrGroupId(std::move(drawingOrGroupId)),
          localFrame(localFrame), mId(std::move(id)) {}
    [[nodiscard]] const GUID& id() const override { return mId; }

    GUID projectId;
    GUID clipId;
    GUID drawingOrGroupId;
    int64_t localFrame = 0;

private:
    GUID mId;
};

// Stored as brushId + ".png" in the brush library's thumbnail cache.
class BrushThumbnailHandle final : public TypedResourceHandle<BrushThumbnail, ResourceType::brushThumbnail> {
public:
    BrushThumbnailHandle(GUID brushId, GUID id) : brushId(std::move(brushId)), mId(std::move(id)) {}
    [[nodiscard]] const GUID& id() const override { return mId; }
    bool operator==(const BrushThumbnailHandle& o) const { return brushId == o.brushId && mId == o.mId; }

    GUID brushId;

private:
    GUID mId;
};

// Stored as brushTextureId + ".png" in the brush library's thumbnail cache.
class BrushTextureThumbnailHandle final
    : public TypedResourceHandle<BrushTextureThumbnail, ResourceType::brushTextureThumbnail> {
public:
    BrushTextureThumbnailHandle(GUID id, GUID brushTextureId)
        : brushTextureId(std::move(brushTextureId)), mId(std::move(id)) {}
    [[nodiscard]] const GUID& id() const override { return mId; }
    bool operator==(const BrushTextureThumbnailHandle& o) const {
        return brushTextureId == o.brushTextureId && mId == o.mId;
    }

    GUID brushTextureId;

private:
    GUID mId;
};

}  // namespace pemlark
