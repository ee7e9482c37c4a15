#pragma once
// The thumbnails the user interface shows right now, per kind: screens declare what they show in
// definition passes (or request one thumbnail outside a pass), the manager holds a capture of
// every thumbnail that is shown, and a refresh paced by the display works off the queued keys
// kind by kind, at most about 8 ms of main-thread time per display refresh and never during
// playback: each kind's refresh finds or creates the thumbnail, decides whether its picture is
// still valid, else draws it anew, and tells the key's callbacks.
//
// The Engine makes one and hands it the engine's services; the animation editor of the open
// project registers itself while it edits. Main thread only: passes, refreshes, the frame timer
// and every callback run there; background work (resource creation, drawing) runs in
// medium-priority tasks the refreshes await.
#include "engine/core/ThumbnailHandles.hpp"
#include "engine/foundation/LRUCache.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/render/TSSAContext.hpp"
#include "engine/thumbnails/Forward.hpp"
#include "engine/thumbnails/ThumbnailKeys.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"
#include "engine/thumbnails/ThumbnailsData.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "platform/foundation/Date.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class AnimationClip;
class AnimationClipManager;
class AnimationDrawing;
class BaseLayer;
class RenderDataSet;
class RenderQueue;
class RenderTimer;
class Texture;
class ResourceHandle;
class ResourceManager;

class ThumbnailManager final : public std::enable_shared_from_this<ThumbnailManager>, public ThumbnailsHost {
    struct Passkey {};

public:
    using DrawingThumbnails = ThumbnailsData<DrawingOrTimelineGroupThumbnailHandle, DrawingThumbnailImage>;
    using LayerThumbnails = ThumbnailsData<LayerThumbnailHandle, LayerThumbnail>;
    using ClipThumbnails = ThumbnailsData<ClipThumbnailHandle, ClipThumbnail>;
    using AudioThumbnails = ThumbnailsData<AudioLayerSegmentThumbnailRequest, AudioLayerSegmentThumbnail>;
    using BrushTextureThumbnails = ThumbnailsData<BrushTextureThumbnailHandle, BrushTextureThumbnail>;
    using BrushThumbnails = ThumbnailsData<BrushThumbnailHandle, BrushThumbnail>;

    // The priority of every background task of a refresh.
    static constexpr dispatch::TaskPriority thumbnailTaskPriority = dispatch::TaskPriority::medium;
    // Drawing keys whose last image is remembered after they leave the screen.
    static constexpr int64_t MAX_REMEMBERED_DRAWING_IMAGES = 1000;
    // The main-thread time one refresh task may take, apart from the refresh in progress.
    static constexpr std::chrono::milliseconds REFRESH_BUDGET{8};
    // How an audio segment's waveform is drawn.
    static constexpr int64_t AUDIO_SEGMENT_WAVEFORM_GAP = 0;
    static constexpr int64_t AUDIO_SEGMENT_MAX_SAMPLES_PER_PIXEL = 150;
    // Brushes are drawn with this seed, so an unchanged brush gives the same picture.
    static constexpr uint64_t BRUSH_THUMBNAIL_SEED = 0;
    // Renders of a video clip's thumbnail texture that may wait for its frame.
    static constexpr int64_t VIDEO_THUMBNAIL_MAX_ITERATIONS = 16;

    // Every kind empty, the 1970 date, no task, and the frame timer (rate 0: it fires only at the
    // first display refresh after it was armed).
    static std::shared_ptr<ThumbnailManager> make();
    explicit ThumbnailManager(Passkey);
    // Lets go of the members only: neither releases captures nor cancels the refresh.
    ~ThumbnailManager() override;
    ThumbnailManager(const ThumbnailManager&) = delete;
    ThumbnailManager& operator=(const ThumbnailManager&) = delete;

    void setEngine(std::weak_ptr<ThumbnailEngine> engine) { mEngine = std::move(engine); }
    // The engine ends: forgets it and cancels the refresh. No refresh starts from here on, one in
    // flight tells no one and stops at its next check of its key, and its services (which it
    // holds) go with it.
    void engineEnded();
    [[nodiscard]] std::shared_ptr<ThumbnailEngine> engine() const { return mEngine.lock(); }
    // Set by the animation editor when it starts editing; cleared by cancelAndReleaseAll().
    void setAnimationEditor(std::weak_ptr<ThumbnailEditor> editor) { mAnimationEditor = std::move(editor); }
    [[nodiscard]] std::shared_ptr<ThumbnailEditor> animationEditor() const { return mAnimationEditor.lock(); }

    DrawingThumbnails drawingThumbnails;
    LRUCache<DrawingOrTimelineGroupThumbnailHandle, DrawingThumbnailImageHandle> lastKnownImageHandlesForOldDrawingThumbnails;
    LayerThumbnails layerThumbnails;
    ClipThumbnails clipThumbnails;
    AudioThumbnails audioThumbnails;
    BrushTextureThumbnails brushTextureThumbnails;
    BrushThumbnails brushThumbnails;
    // Video clips of the open project whose thumbnail texture may be missing; worked off from the
    // end, after every kind.
    std::vector<VideoClipHandle> videoClipsWithMissingThumbnails;
    // The latest date of the open clip seen by refreshAfterEditorRefresh(); never reset.
    Date lastCheckedClipModifiedDate;
    // The latest refresh task; done (or empty) when no refresh runs.
    dispatch::MainTask activeThumbnailRefreshTask;
    // The resource a refresh works on now.
    std::optional<GUID> thumbnailIdBeingRefreshed;
    [[nodiscard]] const std::shared_ptr<RenderTimer>& frameTimer() const { return mFrameTimer; }

    // --- Passes (ThumbnailManager.cpp) ---------------------------------------------------------
    // The end of each kind's pass; the clip kind's always queues every active clip and arms the
    // timer, also when it only closed an inner pass.
    void endDefiningActiveDrawingThumbnails();
    void endDefiningActiveLayerThumbnails();
    void endDefiningActiveClipThumbnails();
    void endDefiningActiveAudioThumbnails();
    void endDefiningActiveBrushTextureThumbnails();
    void endDefiningActiveBrushThumbnails();
    // Leaving the editor: forgets the editor, cancels the refresh, releases every kind and forgets
    // the remembered drawing images. The frame timer and the dates stay.
    void cancelAndReleaseAll();
    // Arms the frame timer: it fires at the next display refresh.
    void armFrameTimer() override;

    // --- Rendering with pending video frames (ThumbnailManager+PendingRender.cpp) ---------------
    // One pass of a picture: appends the nodes that draw it whole into the current target (whose
    // pixels are the texture's, shifted by the pass's jitter when a pass is given) and says
    // whether the content asked for screen-space anti-aliasing. Main thread, synchronous.
    using ThumbnailRenderPass = std::function<bool(RenderQueue&, const TSSAContext::RenderIterationData*)>;
    struct PendingRender {
        std::shared_ptr<RenderDataSet> renderData;  // brought up to date before every attempt
        std::shared_ptr<Texture> texture;  // the target: the picture's size and pixel format
        GUID projectId;
        RenderDataServices services;
        int64_t maxIterations = 0;
        TSSAContext::AAQuality aaQuality = TSSAContext::AAQuality::low;
        ThumbnailRenderPass render;
        std::function<bool()> thumbnailIsStillNeeded;
    };
    // Renders the picture into the texture until a render completes without skipped pending
    // video frames, the attempts are used up or the thumbnail is no longer needed (asked after
    // every attempt), waiting 16 ms after every incomplete render; cancelling only cuts a wait
    // short. *completed ends true when the last render was complete or an attempt had nothing to
    // draw; false for fewer than 1 attempt (neither closure called) or when giving up.
    dispatch::MainTask renderThumbnailWithPotentiallyPendingResources(PendingRender job, std::shared_ptr<bool> completed);
    // What a kind gives the shared render of its picture: the picture's size, the pending render
    // (its texture is captured by renderThumbnailPass) and mayGoOn, the kind's own reasons to stop
    // (unset: none).
    struct ThumbnailPassSetUp {
        Int2 size;
        std::shared_ptr<ResourceManager> resources;
        PendingRender render;
        std::function<bool()> mayGoOn;
    };
    enum class ThumbnailPassOutcome : uint8_t {
        dropped,     // the kind may not go on, or the key went away during the render
        incomplete,  // the render was given up: the kind checks the key again later
        rendered,
    };
    struct ThumbnailPassResult {
        ThumbnailPassOutcome outcome = ThumbnailPassOutcome::dropped;
        ThumbnailImage picture;  // when rendered
    };
    // The skeleton of the layer, drawing and clip refreshes: captures a texture of the size in the
    // background, asks mayGoOn, renders with pending resources, asks mayGoOn and whether the key is
    // still needed, reads the picture back in the background, asks mayGoOn once more and releases
    // the texture.
    dispatch::MainTask renderThumbnailPass(ThumbnailPassSetUp setUp, std::shared_ptr<ThumbnailPassResult> result);
    // The nodes of one attempt. Low quality: a segment on the texture, cleared, holding the pass
    // (which an FXAA pass through a temporary target of the texture's size wraps when it asks for
    // it). Other qualities: the supersampling passes, each a segment of its own. Whether the pass
    // added a node of its own: a picture of nothing is not worth submitting, however few the
    // nodes of one layer.
    static bool fillThumbnailRenderQueue(TSSAContext::AAQuality quality, const std::shared_ptr<Texture>& texture,
                                         RenderQueue& queue, const ThumbnailRenderPass& render);

    // --- Refreshes of one key (ThumbnailManager+<Kind>.cpp) -------------------------------------
    dispatch::MainTask updateAudioSegmentThumbnail(AudioLayerSegmentThumbnailRequest key);
    // The layer of the open clip at the first frame of its drawing: the picture kept while the
    // layer's and its effects' dates are not later, else the stored PNG when not older than the
    // clip's last change, else rendered anew (a layer without pixels to show drops its picture;
    // a render given up queues the key again).
    dispatch::MainTask updateLayerThumbnail(LayerThumbnailHandle key);
    // A drawing of the open clip at the key's canonical frame: kept while neither the clip nor
    // the drawing's content changed after it, else the stored PNG when not older than the clip,
    // else rendered anew; empty drawings and frames past the drawing's end end without a picture.
    // Every key showing the picture hears of it. Keys of timeline groups get nothing.
    dispatch::MainTask updateDrawingThumbnail(DrawingOrTimelineGroupThumbnailHandle key);
    // The clip's canvas through its camera at its thumbnail frame, fitted into 600 × 600 with high
    // anti-aliasing, or a marker's content (padded, within the canvas) fitted into 200 × 200;
    // kept while not older than the clip's reference date, else a stored clip PNG not older than
    // it of a clip not in memory (one in memory may be edited since the file was written; any age
    // when the key may not render), else rendered anew. A region of no area clears the picture.
    dispatch::MainTask updateClipThumbnail(ClipThumbnailHandle key);
    // Canvas space from world space: the camera of the clip's data filling the canvas, the
    // identity without one (or for a camera of no area).
    [[nodiscard]] static AffineTransform cameraTransform(const AnimationClip& clip, RenderDataSet& set);
    // When the clip last changed as far as a clip thumbnail can tell: the cached clip's date,
    // else its database file's date less one second, else now.
    [[nodiscard]] static Date clipReferenceDate(const AnimationClipManager& clips, const GUID& clipId,
                                                const GUID& projectId);
    // A brush texture's picture: the stored PNG when there is one (any age), else drawn from the
    // texture image; a picture once had is kept. Requests report no failure.
    dispatch::MainTask updateBrushTextureThumbnail(BrushTextureThumbnailHandle key);
    // The texture image fitted into 512 × 512 with its red channel as alpha; none when the file
    // cannot be read or decoded. Any thread.
    [[nodiscard]] static ThumbnailImage renderBrushTextureThumbnailImage(const std::filesystem::path& textureFile);
    // A brush's preview stroke: kept while not older than the brush, else the stored PNG when not
    // older than it, else drawn anew in the background (a drawing that fails keeps the old picture
    // and stays stale). A brush not to be had publishes nothing and drops the key.
    dispatch::MainTask updateBrushThumbnail(BrushThumbnailHandle key);
    // Frame 1 of a video clip into its thumbnail texture, registered with the open project's shared
    // textures (owned by the clip) once a render completes; a clip the project already holds a
    // texture for costs one capture. A clip not to be had, or of a zero side, gets nothing.
    dispatch::MainTask updateVideoClipThumbnailTexture(VideoClipHandle handle);
    // The latest last keyframe over the channels of the layer and of its effects the clip holds
    // (0 without any), and whether one of them ends in a loop curve.
    struct LastKeyframe {
        int64_t frame = 0;
        bool endsInLoop = false;
    };
    [[nodiscard]] static LastKeyframe lastKeyframe(const BaseLayer& layer, const AnimationClip& clip);
    // The frame whose picture a key of the drawing at localFrame shows: localFrame before the
    // last keyframe of everything the drawing holds (or when one loops), else that keyframe's
    // frame, or with symbols the frame they all agree on (localFrame when they differ).
    [[nodiscard]] static int64_t canonicalDrawingFrame(const AnimationDrawing& drawing, int64_t localFrame,
                                                       const AnimationClip& clip, const GUID& projectId,
                                                       AnimationClipManager* clips, ResourceManager* resources);

    // The samples one audio segment covers: first, last (the segment's end, inclusive) and the
    // last one with sound; none for a rate, fps or width that is not positive and finite, or a
    // position beyond 64 bits.
    struct AudioSegmentRange {
        int64_t firstSample = 0;
        int64_t lastSample = 0;
        int64_t lastSampleWithSound = 0;
        bool operator==(const AudioSegmentRange&) const = default;
    };
    [[nodiscard]] static std::optional<AudioSegmentRange> audioSegmentRange(double samplingRate, float fps,
                                                                             double widthPerVisualFrame,
                                                                             int64_t segment, double duration);

    // Hands a thumbnail to the key's entry (capturing it for the entry when it holds none) and,
    // with notify, to its callbacks; nothing once the task is cancelled or the key left.
    // The kinds' refreshes call it.
    template <class Data>
    void publishThumbnail(Data& data, const std::shared_ptr<typename Data::Thumbnail>& thumbnail,
                          const typename Data::KeyType& key, bool notify, OnUpdateState state);
    // A new empty thumbnail of the handle's kind, its memory reserved (beyond the limit when
    // nothing can be freed), entered in the cache and captured once; none when no memory could be
    // had. Takes both map locks; any thread.
    template <class Thumb, class Handle>
    [[nodiscard]] static std::shared_ptr<Thumb> createThumbnailResource(ResourceManager& resources, const Handle& handle);

    // --- Scheduling (ThumbnailManager+Refresh.cpp) ---------------------------------------------
    // The frame timer fired: re-arms while a refresh runs or the clip plays, else starts a
    // refresh task when any queue holds work.
    void onFrameTimer();
    // The body of the refresh task: layers, drawings, clips, audio segments, brush textures and
    // brushes, each from the end of its queue, then the video clips, while the budget lasts. A cancelled task ends
    // after the refresh in progress. Re-arms the timer when work is left.
    dispatch::MainTask refreshQueuedThumbnails();
    // After every refresh of the editor: a change of the open clip queues every active thumbnail
    // of every kind and looks for video clips without a thumbnail texture.
    void refreshAfterEditorRefresh();
    // Lists the open project's video clips whose thumbnail texture the project does not hold
    // (emptied first; left empty without an editor).
    void findVideoClipsWithMissingThumbnails();

    // ThumbnailsHost: what the kinds' data (and requests made outside passes) ask of the manager.
    void releaseThumbnail(const Resource& thumbnail) override;
    void thumbnailLeftActiveSet(const GUID& id) override;

    // Whether a kind's queue or the video clips hold work for the refresh.
    [[nodiscard]] bool hasQueuedWork() const;

private:
    std::weak_ptr<ThumbnailEngine> mEngine;
    std::weak_ptr<ThumbnailEditor> mAnimationEditor;
    std::shared_ptr<RenderTimer> mFrameTimer;
};

}  // namespace pemlark
