/*
 * Derives the ids of the six thumbnail kinds from their owners' ids and converts between handles
 * and resources. A static handle function appends a fixed suffix, and sometimes a number, to the
 * owner's id; a constructor copies the identity out of such a handle, and getHandle() builds an
 * equivalent handle from the stored fields. The same owner and number therefore lead to the same
 * id each time, without any table to look them up in. Only identity is handled here: a new
 * resource has no image until someone sets one.
 */
#include "engine/thumbnails/ThumbnailResources.hpp"

#include "engine/core/BrushHandles.hpp"

#include <string>

namespace pemlark {
namespace {

// The result is the owner's text with the suffix behind it, so owner "A" and "-thumb" give
// "A-thumb".
GUID suffixed(const GUID& owner, std::string_view suffix) {
    std::string text = owner.text();
    text.append(suffix);
    return GUID(std::move(text));
}

// The number is written in decimal with its sign: "A", "-tmbimg", "-" and 12 give "A-tmbimg-12",
// while -3 gives "A-tmbimg--3".
GUID suffixed(const GUID& owner, std::string_view suffix, std::string_view variant, int64_t number) {
    std::string text = owner.text();
    text.append(suffix);
    text.append(variant);
    text.append(std::to_string(number));
    return GUID(std::move(text));
}

}  // namespace

// Layers.
LayerThumbnailHandle LayerThumbnail::handle(const GUID& layerId, const GUID& clipId, const GUID& projectId) {
    // The id names only the layer; clip and project travel as separate fields of the handle.
    // Layers, clips, brush textures and brushes all use "-thumb", so their thumbnail ids differ
    // only because their owners' ids do.
    return LayerThumbnailHandle(projectId, clipId, layerId, suffixed(layerId, "-thumb"));
}
// The id comes first here but last in the handle's constructor, and the others run in the opposite
// order too. All four are GUIDs, so the compiler does not notice a swap.
LayerThumbnail::LayerThumbnail(GUID id, GUID layerId, GUID clipId, GUID projectId)
    : ThumbnailResource(std::move(id), RELEASE_POLICY), mLayerId(std::move(layerId)), mClipId(std::move(clipId)),
      mProjectId(std::move(projectId)) {}
// Takes over the handle's id as it is instead of deriving it again, so the resource carries
// exactly the id it was requested under.
LayerThumbnail::LayerThumbnail(const LayerThumbnailHandle& h)
    : LayerThumbnail(h.id(), h.layerId, h.clipId, h.projectId) {}
std::shared_ptr<const ResourceHandle> LayerThumbnail::getHandle() const {
    return std::make_shared<LayerThumbnailHandle>(mProjectId, mClipId, mLayerId, id());
}

// Drawings.
DrawingThumbnailImageHandle DrawingThumbnailImage::handle(const GUID& drawingOrGroupId, int64_t localFrame,
                                                          const GUID& clipId, const GUID& projectId) {
    // Frame 0 goes without a number: drawing "D" has "D-tmbimg" at frame 0 and "D-tmbimg-12" at
    // frame 12. Changing this would give other ids to the same pictures.
    GUID id = localFrame == 0 ? suffixed(drawingOrGroupId, "-tmbimg")
                              : suffixed(drawingOrGroupId, "-tmbimg", "-", localFrame);
    return DrawingThumbnailImageHandle(projectId, clipId, drawingOrGroupId, localFrame, std::move(id));
}
DrawingThumbnailImage::DrawingThumbnailImage(GUID id, GUID drawingOrGroupId, int64_t localFrame, GUID clipId,
                                             GUID projectId)
    : ThumbnailResource(std::move(id), RELEASE_POLICY), mDrawingOrGroupId(std::move(drawingOrGroupId)),
      mLocalFrame(localFrame), mClipId(std::move(clipId)), mProjectId(std::move(projectId)) {}
DrawingThumbnailImage::DrawingThumbnailImage(const DrawingThumbnailImageHandle& h)
    : DrawingThumbnailImage(h.id(), h.drawingOrGroupId, h.localFrame, h.clipId, h.projectId) {}
// Derives the id again from the owner and frame and ignores the stored one, unlike the other
// kinds. An id passed to the field constructor must therefore be the one the static handle()
// builds, or the handle returned here names another resource.
DrawingThumbnailImageHandle DrawingThumbnailImage::handle() const {
    return handle(mDrawingOrGroupId, mLocalFrame, mClipId, mProjectId);
}
std::shared_ptr<const ResourceHandle> DrawingThumbnailImage::getHandle() const {
    return std::make_shared<DrawingThumbnailImageHandle>(handle());
}

// Clips and frame markers.
ClipThumbnailHandle ClipThumbnail::handle(const GUID& clipId, const GUID& projectId,
                                          std::optional<int64_t> frameForMarker) {
    // The test is for the presence of a frame, not its value, so a marker at frame 0 keeps an id
    // apart from the whole clip's: "C-thumb-mrk-0" against "C-thumb".
    GUID id = frameForMarker ? suffixed(clipId, "-thumb", "-mrk-", *frameForMarker) : suffixed(clipId, "-thumb");
    return ClipThumbnailHandle(clipId, projectId, std::move(id), frameForMarker, true);
}
ClipThumbnail::ClipThumbnail(GUID id, GUID clipId, GUID projectId, std::optional<int64_t> frameForMarker)
    : ThumbnailResource(std::move(id), RELEASE_POLICY), mClipId(std::move(clipId)), mProjectId(std::move(projectId)),
      mFrameForMarker(frameForMarker) {}
ClipThumbnail::ClipThumbnail(const ClipThumbnailHandle& h)
    : ClipThumbnail(h.id(), h.clipId, h.projectId, h.frameForMarker) {}
// Whether to render is not part of the resource, so the handle returned here has that flag set
// even when the resource was created from one that had it cleared.
std::shared_ptr<const ResourceHandle> ClipThumbnail::getHandle() const {
    return std::make_shared<ClipThumbnailHandle>(mClipId, mProjectId, id(), mFrameForMarker, true);
}

// Audio segments.
AudioLayerSegmentThumbnailHandle AudioLayerSegmentThumbnail::handleForThumbnail(const ResourceHandlePtr& clipHandle,
                                                                                int64_t segment) {
    // Checked first because the next statement reads the id through the pointer.
    precondition(clipHandle != nullptr, "AudioLayerSegmentThumbnail::handleForThumbnail: no clip handle");
    // Segment 3 of a clip handle with id "X" gets "X-thmb-seg:3". The frame rate and width are not
    // in the id, so a segment keeps its thumbnail when they change; the image records which values
    // it was drawn for.
    return AudioLayerSegmentThumbnailHandle(suffixed(clipHandle->id(), "-thmb-seg:", "", segment), clipHandle,
                                            segment);
}
AudioLayerSegmentThumbnail::AudioLayerSegmentThumbnail(const AudioLayerSegmentThumbnailHandle& h)
    : ThumbnailResource(h.id(), RELEASE_POLICY), mClipHandle(h.clipHandle), mSegment(h.segment) {}
std::shared_ptr<const ResourceHandle> AudioLayerSegmentThumbnail::getHandle() const {
    return std::make_shared<AudioLayerSegmentThumbnailHandle>(id(), mClipHandle, mSegment);
}

// Brush textures.
BrushTextureThumbnailHandle BrushTextureThumbnail::handle(const GUID& brushTextureId) {
    // This handle takes the thumbnail's id first and the owner's second; the brush handle below
    // takes them the other way round, and both are GUIDs.
    return BrushTextureThumbnailHandle(suffixed(brushTextureId, "-thumb"), brushTextureId);
}
BrushTextureThumbnail::BrushTextureThumbnail(GUID id, GUID brushTextureId)
    : ThumbnailResource(std::move(id), RELEASE_POLICY), mBrushTextureId(std::move(brushTextureId)) {}
BrushTextureThumbnail::BrushTextureThumbnail(const BrushTextureThumbnailHandle& h)
    : BrushTextureThumbnail(h.id(), h.brushTextureId) {}
std::shared_ptr<const ResourceHandle> BrushTextureThumbnail::getHandle() const {
    return std::make_shared<BrushTextureThumbnailHandle>(id(), mBrushTextureId);
}

// Brushes.
BrushThumbnailHandle BrushThumbnail::handle(const GUID& brushId) {
    return BrushThumbnailHandle(brushId, suffixed(brushId, "-thumb"));
}
// Goes through the id overload, so a brush gets the same thumbnail id whichever way it is named.
BrushThumbnailHandle BrushThumbnail::handle(const BrushSettingsHandle& brush) { return handle(brush.id()); }
BrushThumbnail::BrushThumbnail(GUID id, GUID brushId)
    : ThumbnailResource(std::move(id), RELEASE_POLICY), mBrushId(std::move(brushId)) {}
BrushThumbnail::BrushThumbnail(const BrushThumbnailHandle& h) : BrushThumbnail(h.id(), h.brushId) {}
// Passes the stored id on without deriving it again, in the brush handle's order: owner first,
// then thumbnail.
std::shared_ptr<const ResourceHandle> BrushThumbnail::getHandle() const {
    return std::make_shared<BrushThumbnailHandle>(mBrushId, id());
}

}  // namespace pemlark
