#pragma once
// The six thumbnail kinds as resources of the resource manager: a layer row's picture, a
// drawing's or timeline group's picture at one frame, a clip's or frame marker's picture, an audio
// layer's waveform segment, a brush texture's chip and a brush's preview stroke. Each holds only
// its identity and its image; the thumbnail manager's pipelines create, fill and release them,
// never their loaders. Memory is counted by one fixed figure per kind, whatever the image.
//
// The image is swapped as one step (the main thread fills it while a streaming thread may encode
// the old one); the identity never changes after creation. Any thread.
#include "engine/core/BasicResource.hpp"
#include "engine/core/ThumbnailHandles.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Int2.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

namespace image {
class SharedImage;
}

class BrushSettingsHandle;

// The picture of a thumbnail; null while there is none.
using ThumbnailImage = std::shared_ptr<const image::SharedImage>;

// What every kind shares: its id, its image and the dates the pipelines write.
template <class ImageValue>
class ThumbnailResource : public BasicResource {
public:
    [[nodiscard]] const GUID& id() const final { return mId; }
    [[nodiscard]] ImageValue image() const { return mImage.value(); }
    void setImage(ImageValue image) { mImage.set(std::move(image)); }
    using BasicResource::setLastModifiedDate;

protected:
    // Modified now, never persisted, no image.
    ThumbnailResource(GUID id, ResourceReleasePolicy releasePolicy, Persistence persistence = Persistence::stored)
        : BasicResource(releasePolicy, persistence), mId(std::move(id)) {}

private:
    GUID mId;
    Atomic<ImageValue> mImage;
};

// A layer alone, fitted into 80 × 80 pixels. Stored in the project's caches.
class LayerThumbnail final : public ThumbnailResource<ThumbnailImage> {
public:
    static constexpr ResourceType TYPE = ResourceType::layerThumbnail;
    static constexpr Int2 maxSize{80, 80};
    static constexpr int64_t SIZE_IN_BYTES = 25'600;
    static constexpr ResourceReleasePolicy RELEASE_POLICY = ResourceReleasePolicy::unload;

    // id = layer id + "-thumb".
    static LayerThumbnailHandle handle(const GUID& layerId, const GUID& clipId, const GUID& projectId);

    LayerThumbnail(GUID id, GUID layerId, GUID clipId, GUID projectId);
    // The kind's fields from its handle.
    explicit LayerThumbnail(const LayerThumbnailHandle& handle);

    [[nodiscard]] const GUID& layerId() const { return mLayerId; }
    [[nodiscard]] const GUID& clipId() const { return mClipId; }
    [[nodiscard]] const GUID& projectId() const { return mProjectId; }

    // Resource
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    [[nodiscard]] int64_t sizeInBytes() const override { return SIZE_IN_BYTES; }
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

private:
    GUID mLayerId, mClipId, mProjectId;
};

// A drawing or timeline group at one local frame (the canonical frame its keys map to), fitted
// into 180 × 100 pixels. Stored in the project's caches.
class DrawingThumbnailImage final : public ThumbnailResource<ThumbnailImage> {
public:
    static constexpr ResourceType TYPE = ResourceType::drawingThumbnailImage;
    static constexpr Int2 maxSize{180, 100};
    static constexpr int64_t SIZE_IN_BYTES = 72'000;
    static constexpr ResourceReleasePolicy RELEASE_POLICY = ResourceReleasePolicy::cache;

    // id = drawing or group id + "-tmbimg", then "-" and the frame unless it is 0.
    static DrawingThumbnailImageHandle handle(const GUID& drawingOrGroupId, int64_t localFrame, const GUID& clipId,
                                              const GUID& projectId);

    DrawingThumbnailImage(GUID id, GUID drawingOrGroupId, int64_t localFrame, GUID clipId, GUID projectId);
    explicit DrawingThumbnailImage(const DrawingThumbnailImageHandle& handle);

    [[nodiscard]] const GUID& drawingOrGroupId() const { return mDrawingOrGroupId; }
    [[nodiscard]] int64_t localFrame() const { return mLocalFrame; }
    [[nodiscard]] const GUID& clipId() const { return mClipId; }
    [[nodiscard]] const GUID& projectId() const { return mProjectId; }
    // The handle rebuilt from the fields.
    [[nodiscard]] DrawingThumbnailImageHandle handle() const;

    // Resource
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    [[nodiscard]] int64_t sizeInBytes() const override { return SIZE_IN_BYTES; }
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

private:
    GUID mDrawingOrGroupId;
    int64_t mLocalFrame;
    GUID mClipId, mProjectId;
};

// A whole clip through its camera, fitted into 600 × 600 pixels and stored in the project's
// package; or a frame marker's content, fitted into 200 × 200 and never stored.
class ClipThumbnail final : public ThumbnailResource<ThumbnailImage> {
public:
    static constexpr ResourceType TYPE = ResourceType::clipThumbnail;
    static constexpr Int2 maxSize{600, 600};
    static constexpr Int2 maxMarkerThumbSize{200, 200};
    static constexpr float markerThumbnailContentPadding = 5.0f;
    static constexpr int64_t SIZE_IN_BYTES = 1'440'000;
    static constexpr ResourceReleasePolicy RELEASE_POLICY = ResourceReleasePolicy::cache;

    // id = clip id + "-thumb", then "-mrk-" and the marker frame when given; renders if necessary.
    static ClipThumbnailHandle handle(const GUID& clipId, const GUID& projectId,
                                      std::optional<int64_t> frameForMarker = std::nullopt);

    ClipThumbnail(GUID id, GUID clipId, GUID projectId, std::optional<int64_t> frameForMarker);
    explicit ClipThumbnail(const ClipThumbnailHandle& handle);

    [[nodiscard]] const GUID& clipId() const { return mClipId; }
    [[nodiscard]] const GUID& projectId() const { return mProjectId; }
    [[nodiscard]] std::optional<int64_t> frameForMarker() const { return mFrameForMarker; }

    // Resource: the handle renders if necessary.
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    [[nodiscard]] int64_t sizeInBytes() const override { return SIZE_IN_BYTES; }
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

private:
    GUID mClipId, mProjectId;
    std::optional<int64_t> mFrameForMarker;
};

// What an audio segment's picture was drawn for.
struct AudioLayerSegmentThumbnailImage {
    ThumbnailImage image;  // none when the segment holds no sound
    float fps = 0;
    double widthPerVisualFrame = 0;
};

// One 1280 × 100 waveform strip of an audio layer's timeline row. Never stored.
class AudioLayerSegmentThumbnail final : public ThumbnailResource<std::optional<AudioLayerSegmentThumbnailImage>> {
public:
    using Image = AudioLayerSegmentThumbnailImage;
    static constexpr ResourceType TYPE = ResourceType::audioLayerSegmentThumbnail;
    static constexpr Int2 size{1280, 100};
    // 1280 × 100 × 1: the strip is counted as one byte a pixel.
    static constexpr int64_t SIZE_IN_BYTES = 128'000;
    static constexpr ResourceReleasePolicy RELEASE_POLICY = ResourceReleasePolicy::cache;

    // id = the clip handle's id + "-thmb-seg:" + the segment.
    static AudioLayerSegmentThumbnailHandle handleForThumbnail(const ResourceHandlePtr& clipHandle, int64_t segment);

    explicit AudioLayerSegmentThumbnail(const AudioLayerSegmentThumbnailHandle& handle);

    [[nodiscard]] const ResourceHandlePtr& clipHandle() const { return mClipHandle; }
    [[nodiscard]] int64_t segment() const { return mSegment; }

    // Resource
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    [[nodiscard]] int64_t sizeInBytes() const override { return SIZE_IN_BYTES; }
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

private:
    ResourceHandlePtr mClipHandle;
    int64_t mSegment;
};

// A brush texture's red channel as alpha, fitted into 512 × 512. Stored in the brush library's
// cache.
class BrushTextureThumbnail final : public ThumbnailResource<ThumbnailImage> {
public:
    static constexpr ResourceType TYPE = ResourceType::brushTextureThumbnail;
    static constexpr Int2 maxSize{512, 512};
    // A fixed figure, not derived from maxSize.
    static constexpr int64_t SIZE_IN_BYTES = 70'000;
    static constexpr ResourceReleasePolicy RELEASE_POLICY = ResourceReleasePolicy::unload;

    // id = texture id + "-thumb".
    static BrushTextureThumbnailHandle handle(const GUID& brushTextureId);

    BrushTextureThumbnail(GUID id, GUID brushTextureId);
    explicit BrushTextureThumbnail(const BrushTextureThumbnailHandle& handle);

    [[nodiscard]] const GUID& brushTextureId() const { return mBrushTextureId; }

    // Resource
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    [[nodiscard]] int64_t sizeInBytes() const override { return SIZE_IN_BYTES; }
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

private:
    GUID mBrushTextureId;
};

// A brush drawn along the preview stroke into 500 × 160 pixels. Stored in the brush library's
// cache.
class BrushThumbnail final : public ThumbnailResource<ThumbnailImage> {
public:
    static constexpr ResourceType TYPE = ResourceType::brushThumbnail;
    static constexpr Int2 size{500, 160};
    static constexpr int64_t SIZE_IN_BYTES = 320'000;
    static constexpr ResourceReleasePolicy RELEASE_POLICY = ResourceReleasePolicy::cache;

    // id = brush id + "-thumb".
    static BrushThumbnailHandle handle(const GUID& brushId);
    static BrushThumbnailHandle handle(const BrushSettingsHandle& brush);

    BrushThumbnail(GUID id, GUID brushId);
    explicit BrushThumbnail(const BrushThumbnailHandle& handle);

    [[nodiscard]] const GUID& brushId() const { return mBrushId; }

    // Resource
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    [[nodiscard]] int64_t sizeInBytes() const override { return SIZE_IN_BYTES; }
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

private:
    GUID mBrushId;
};

}  // namespace pemlark
