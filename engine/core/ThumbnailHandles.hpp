#pragma once
// The handles of the thumbnails: of a project, a clip's (type 15), a layer's (type 17) and a
// drawing's or timeline group's at one local frame (type 19); of the brush library, a brush's
// (type 8) and a brush texture's (type 18); of the timeline, an audio layer's waveform segment
// (type 14, never stored). Values; the resource classes they name, and the constructors that make
// their ids, are the thumbnails area's. Hashing feeds the fields in declaration order, the type
// first.
#include "engine/core/ResourceHandle.hpp"
#include "engine/foundation/GUID.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

class ClipThumbnail;
class LayerThumbnail;
class DrawingThumbnailImage;
class BrushThumbnail;
class BrushTextureThumbnail;
class AudioLayerSegmentThumbnail;

namespace thumbnailhash {
// The hash of the type, then each mix of a field's hash.
inline size_t start(ResourceType type) { return std::hash<int64_t>{}(static_cast<int64_t>(type)); }
inline void mix(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }
}  // namespace thumbnailhash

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
    // An empty marker frame hashes apart from every frame.
    [[nodiscard]] size_t hash() const {
        size_t h = thumbnailhash::start(TYPE);
        thumbnailhash::mix(h, clipId.hash());
        thumbnailhash::mix(h, projectId.hash());
        thumbnailhash::mix(h, mId.hash());
        thumbnailhash::mix(h, frameForMarker ? 1 : 0);
        if (frameForMarker) thumbnailhash::mix(h, std::hash<int64_t>{}(*frameForMarker));
        thumbnailhash::mix(h, renderIfNecessary ? 1 : 0);
        return h;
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
    [[nodiscard]] size_t hash() const {
        size_t h = thumbnailhash::start(TYPE);
        thumbnailhash::mix(h, projectId.hash());
        thumbnailhash::mix(h, clipId.hash());
        thumbnailhash::mix(h, layerId.hash());
        thumbnailhash::mix(h, mId.hash());
        return h;
    }

    GUID projectId;
    GUID clipId;
    GUID layerId;

private:
    GUID mId;
};

// Never used as a key: no equality or hash.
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
    [[nodiscard]] size_t hash() const {
        size_t h = thumbnailhash::start(TYPE);
        thumbnailhash::mix(h, brushId.hash());
        thumbnailhash::mix(h, mId.hash());
        return h;
    }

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
    [[nodiscard]] size_t hash() const {
        size_t h = thumbnailhash::start(TYPE);
        thumbnailhash::mix(h, mId.hash());
        thumbnailhash::mix(h, brushTextureId.hash());
        return h;
    }

    GUID brushTextureId;

private:
    GUID mId;
};

// One waveform segment of an audio layer's timeline row: the audio source (an audio or video
// clip) and the segment's index. Never used as a key: no equality or hash.
class AudioLayerSegmentThumbnailHandle final
    : public TypedResourceHandle<AudioLayerSegmentThumbnail, ResourceType::audioLayerSegmentThumbnail> {
public:
    AudioLayerSegmentThumbnailHandle(GUID id, ResourceHandlePtr clipHandle, int64_t segment)
        : clipHandle(std::move(clipHandle)), segment(segment), mId(std::move(id)) {}
    [[nodiscard]] const GUID& id() const override { return mId; }

    ResourceHandlePtr clipHandle;  // never null
    int64_t segment = 0;

private:
    GUID mId;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::ClipThumbnailHandle> {
    size_t operator()(const pemlark::ClipThumbnailHandle& h) const { return h.hash(); }
};
template <>
struct std::hash<pemlark::LayerThumbnailHandle> {
    size_t operator()(const pemlark::LayerThumbnailHandle& h) const { return h.hash(); }
};
template <>
struct std::hash<pemlark::BrushThumbnailHandle> {
    size_t operator()(const pemlark::BrushThumbnailHandle& h) const { return h.hash(); }
};
template <>
struct std::hash<pemlark::BrushTextureThumbnailHandle> {
    size_t operator()(const pemlark::BrushTextureThumbnailHandle& h) const { return h.hash(); }
};
