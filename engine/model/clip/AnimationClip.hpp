#pragma once
// One clip of a project (a scene, or the clip a symbol shows): every layer of the clip wherever
// it sits, every drawing of every animation layer, the clip settings, a cache of derived frame
// ranges and two records of change, one for saving and one for refreshing render data.
//
// Shared by reference (the clip cache, editors, contexts through weak references). Edited on
// the main thread; only the change flags are guarded (a mark holds their mutex while it changes
// them and releases it before it touches the refresh flags).
#include "engine/core/Forward.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/IdSet.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/layers/ClipDataProvider.hpp"
#include "engine/model/values/FrameMarker.hpp"
#include "engine/model/layers/LayerStorage.hpp"
#include "engine/model/values/TransformHierarchy.hpp"
#include "engine/render/Forward.hpp"
#include "platform/foundation/Date.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

// Ids of layers and drawings added, updated and removed since the clip was last saved. Between
// two saves an item is in at most one of its three sets.
struct AnimationClipChangeFlags {
    std::unordered_set<GUID> layersAddedSinceLastSerialization;
    std::unordered_set<GUID> layersUpdatedSinceLastSerialization;
    std::unordered_set<GUID> layersRemovedSinceLastSerialization;
    std::unordered_set<GUID> drawingsAddedSinceLastSerialization;
    std::unordered_set<GUID> drawingsUpdatedSinceLastSerialization;
    std::unordered_set<GUID> drawingsRemovedSinceLastSerialization;

    bool operator==(const AnimationClipChangeFlags&) const = default;
    [[nodiscard]] bool isEmpty() const {
        return layersAddedSinceLastSerialization.empty() && layersUpdatedSinceLastSerialization.empty() &&
               layersRemovedSinceLastSerialization.empty() && drawingsAddedSinceLastSerialization.empty() &&
               drawingsUpdatedSinceLastSerialization.empty() && drawingsRemovedSinceLastSerialization.empty();
    }
};

// What changed in a clip since the render data sets last refreshed.
struct AnimationClipRefreshFlags {
    struct LayerIdAndType {
        GUID id;
        LayerType type;
        bool operator==(const LayerIdAndType&) const = default;
    };
    std::unordered_set<GUID> layersUpdatedSinceLastRefresh;
    std::unordered_set<GUID> drawingsUpdatedSinceLastRefresh;
    std::vector<LayerIdAndType> layersRemovedSinceLastRefresh;
    bool allAreDirty = false;

    bool operator==(const AnimationClipRefreshFlags&) const = default;
    // Anything to apply: an updated or removed id, or everything dirty.
    [[nodiscard]] bool holdsAnything() const {
        return allAreDirty || !layersUpdatedSinceLastRefresh.empty() || !drawingsUpdatedSinceLastRefresh.empty() ||
               !layersRemovedSinceLastRefresh.empty();
    }
    void reset() { *this = {}; }
};

// A drawing, or a group placed directly on the timeline.
struct DrawingOrGroup {
    std::shared_ptr<AnimationDrawing> drawing;  // set for a drawing
    std::shared_ptr<GroupLayer> group;          // set for a group
};

// Up to which frame a layer, or a clip, has something to show: the last frame its content is
// shown at, and the last frame content exists even where something (a group's end frame) hides
// it. Equal but for groups.
struct AnimationClipLastFrames {
    int64_t lastGloballyVisibleFrame = 0;
    int64_t lastPotentiallyHiddenFrame = 0;
    bool operator==(const AnimationClipLastFrames&) const = default;
};

class AnimationClip : public ClipDataProvider, public std::enable_shared_from_this<AnimationClip> {
public:
    static constexpr int64_t DEFAULT_SERIALIZATION_VERSION = 5;

    struct Data {
        float fps = 24;
        TransformHierarchy transformHierarchy;
        std::optional<GUID> cameraLayer;
        std::vector<GUID> animationLayerOrder;  // the top-level layers in render order, the last on top
        int64_t thumbFrame = 1;  // read into 1...MAX_STORED_FRAME
        std::vector<FrameMarker> markers;

        bool operator==(const Data&) const = default;
    };

    using LastLayerContentFrames = AnimationClipLastFrames;

    // Frame ranges derived from the layers; dropped whenever refresh flags reach render data.
    struct CachedData {
        std::optional<LastLayerContentFrames> lastFrames;
        std::unordered_map<GUID, LastLayerContentFrames> lastFramesPerLayer;
        std::unordered_map<GUID, std::optional<int64_t>> firstFramesPerLayer;
    };

    // The last content frames of one layer (the layer kinds' own query).
    using LastFramesOfLayer = std::function<LastLayerContentFrames(const BaseLayer&)>;

    // A clip with frame rate 24 and no name, of resolution 0 × 0.
    explicit AnimationClip(GUID id);
    AnimationClip(GUID id, std::string name, float fps, Resolution resolution);
    AnimationClip(const AnimationClip&) = delete;
    AnimationClip& operator=(const AnimationClip&) = delete;

    [[nodiscard]] const GUID& id() const { return mId; }
    void setId(GUID id) { mId = std::move(id); }
    [[nodiscard]] const std::string& name() const { return mName; }
    // A different text also moves lastModifiedDate to now.
    void setName(std::string name);
    [[nodiscard]] Date createdDate() const { return mCreatedDate; }
    // For the decoders of stored clips.
    void setCreatedDate(Date date) { mCreatedDate = date; }
    [[nodiscard]] AnimationClipHandle getHandle() const { return {mId}; }

    // The time of the last edit. Every assignment also counts one modification, so that a save
    // tells an edit since the last write by the count, whatever the clock did meanwhile.
    [[nodiscard]] Date lastModifiedDate() const { return mLastModifiedDate; }
    void setLastModifiedDate(Date date) {
        mLastModifiedDate = date;
        mModificationCount.fetch_add(1, std::memory_order_acq_rel);
    }
    // The time of the last write or load; none when never written or when the last write failed.
    // Setting a date records the clip as written up to its modifications so far.
    [[nodiscard]] std::optional<Date> lastPersistedDate() const { return mLastPersistedDate; }
    void setLastPersistedDate(std::optional<Date> date) {
        mLastPersistedDate = date;
        mPersistedModificationCount = date ? std::optional<uint64_t>(modificationCount()) : std::nullopt;
    }
    [[nodiscard]] uint64_t modificationCount() const { return mModificationCount.load(std::memory_order_acquire); }
    // Never written, modified after the last write or load, or holding change marks not yet
    // written (an edit or its undo that marked items without stamping the clip still saves).
    [[nodiscard]] bool hasChangesSincePersisted() const {
        return !mPersistedModificationCount || *mPersistedModificationCount != modificationCount() ||
               !changeFlags.read([](const AnimationClipChangeFlags& flags) { return flags.isEmpty(); });
    }

    Resolution resolution;
    IdSet<AnimationDrawing> drawings;
    LayerStorage layers;
    Data data;
    std::optional<CachedData> cachedData;
    Atomic<AnimationClipChangeFlags> changeFlags;
    AnimationClipRefreshFlags refreshFlags;
    int64_t loadedFromSerializationVersion = DEFAULT_SERIALIZATION_VERSION;
    // What the read of the clip's file found damaged, one sentence each, and the placeholder
    // layers that stand in for layer records that did not decode (their records stay in the file
    // as they are until the layer is written again).
    std::vector<std::string> damageFoundOnLoad;
    std::unordered_set<GUID> damagedLayers;

    // LayerResolver and ClipDataProvider.
    [[nodiscard]] std::shared_ptr<BaseLayer> getLayer(const GUID& id) const override { return layers[id]; }
    [[nodiscard]] const IdSet<AnimationDrawing>& getDrawings() const override { return drawings; }
    [[nodiscard]] const LayerStorage& getLayers() const override { return layers; }
    [[nodiscard]] const TransformHierarchy& getTransformHierarchy() const override { return data.transformHierarchy; }
    // A resolver that holds the clip weakly and finds nothing once it is gone.
    [[nodiscard]] std::shared_ptr<LayerResolver> getLayerResolver() const;

    [[nodiscard]] std::shared_ptr<AnimationDrawing> getDrawing(const GUID& id) const { return drawings[id]; }

    // Lookups; none changes the clip, a missing id gives nothing.
    // An effect reports its target's drawing (nothing when the target's drawing is missing).
    [[nodiscard]] std::shared_ptr<AnimationDrawing> findDrawingOfLayerOrEffect(const BaseLayer& layer) const;
    [[nodiscard]] std::shared_ptr<AnimationDrawing> findDrawingOfLayerOrEffect(const GUID& id) const;
    // The layerId of the drawing that holds the layer.
    [[nodiscard]] std::optional<GUID> findAnimationLayerOfDrawingLayer(const std::optional<GUID>& id) const;
    [[nodiscard]] std::optional<GUID> findAnimationLayerOfDrawingLayer(const BaseLayer& layer) const;
    // The id itself for a layer outside drawings, else its drawing's layerId.
    [[nodiscard]] std::optional<GUID> findAnimationLayerOfGroupLayer(const GUID& id) const;
    // As the group form, following an effect to its target first.
    [[nodiscard]] std::optional<GUID> findAnimationLayerOfAnyLayer(const std::optional<GUID>& id) const;
    // The layerId of the drawing with that id.
    [[nodiscard]] std::optional<GUID> getAnimationLayer(const GUID& drawingId) const;
    [[nodiscard]] std::optional<GUID> findParentGroup(const GUID& id) const;
    // Calls body with each enclosing group id, innermost first. A parent link that repeats an id
    // already visited ends the walk (a cycle in damaged data).
    void iterateParentGroups(const GUID& id, const std::function<void(const GUID&)>& body) const;
    // The position of the layer among its siblings: its group's children, else its drawing's
    // layers, else the top-level order.
    [[nodiscard]] std::optional<int64_t> findSiblingIndex(const GUID& layerId) const;
    [[nodiscard]] std::shared_ptr<BaseLayer> getSiblingLayer(const BaseLayer& layer, int64_t siblingIndex) const;
    // The ids after the first occurrence of the drawing in a standard layer's drawings.
    [[nodiscard]] std::vector<GUID> findDrawingsAfter(const GUID& drawingId, const GUID& layerId) const;
    // The id before the first occurrence of the drawing in a standard layer's drawings.
    [[nodiscard]] std::optional<GUID> findDrawingBefore(const GUID& drawingId, const GUID& layerId) const;
    // The ids without the layers inside any group among them (hidden groups included).
    [[nodiscard]] std::unordered_set<GUID> filterOutChildrenOfSelectedGroups(
        const std::unordered_set<GUID>& layerIds) const;
    // A drawing, or a group layer without drawingId.
    [[nodiscard]] bool idIsDrawingOrTimelineGroup(const GUID& id) const;
    [[nodiscard]] std::optional<DrawingOrGroup> getDrawingOrTimelineGroup(const GUID& id) const;

    // The cached last content frames, else the larger of each over the top-level layers (asked
    // through ofLayer), stored in the cache unless a group walk was cut on the way.
    LastLayerContentFrames getLastFrames(const LastFramesOfLayer& ofLayer);
    // The last content frames of one layer of the clip by its kind, cached per layer until the
    // clip drops its cached data; video durations come through the resource manager (none: 0).
    // A value whose group walk was cut (a stored cycle, a tree past the depth bound) is partial
    // and not cached.
    LastLayerContentFrames getLastFrames(const BaseLayer& layer, ResourceManager* resources);
    // The clip's: the latest over its top-level layers.
    LastLayerContentFrames getLastFrames(ResourceManager* resources);

    // Fills target with copies (new ids) of this clip's ordered top-level layers and everything
    // they hold, sharing their textures, and gives it this clip's data with every id remapped to
    // the copies; the target keeps its name, resolution and dates. With a history, one nested
    // group. False, and nothing done, when target is this clip.
    bool duplicate(AnimationClip& target, Project& project, ClipEditHistory* history) const;
    void createCachedDataIfNecessary();
    // The first frame the layer shows content at, by its kind (none for content layers and
    // effects), cached per layer in the clip's cached data until the clip drops it.
    std::optional<int64_t> getFirstFrame(const BaseLayer& layer);

    // Change marks, called right after an edit; they leave lastModifiedDate alone.
    void markLayerAsAdded(const GUID& id);
    void markLayerAsUpdated(const GUID& id);
    void markLayerAsRemoved(const GUID& id, LayerType type);
    void markDrawingAsAdded(const GUID& id);
    void markDrawingAsUpdated(const GUID& id);
    void markDrawingAsRemoved(const GUID& id);

    // Frame work. Evaluates every top-level layer into the context's set, then places them:
    // parent-to-world matrices through the transform hierarchy and the groups, with camera
    // parallax, then the bone rigs' skinning. Each layer is placed once per update.
    void update(LayerUpdateContext& context);
    // The top-level layers as render nodes, clipping masks between neighbours; then, in an
    // editing render of a clip not inside a symbol, the camera layer with its overlays (every
    // caller of a clip with a camera gives an animation render context).
    void render(RenderQueue& queue, LayerRenderContext& context) const;
    // The two parts of render: the top-level layers from begin up to end (a run of clipping
    // layers is drawn whole only when the range holds it whole), and the camera layer.
    void renderLayers(RenderQueue& queue, LayerRenderContext& context, size_t begin, size_t end) const;
    void renderCamera(RenderQueue& queue, LayerRenderContext& context) const;
    // The world bounds of the content at a frame, from the engine's set for that frame (brought
    // up to date first); the zero rectangle when no layer contributes.
    [[nodiscard]] Rect calculateBounds(int64_t frame, BoundsQueryContext& context, const RenderDataServices& services);
    // Whether any animation layer is an audio layer, here or in a symbol's clip not yet on the
    // way (parentClipIds): a clip shown inside itself is not asked again.
    [[nodiscard]] bool needsAudio(AnimationClipManager& clips, const GUID& projectId,
                                  const std::unordered_set<GUID>& parentClipIds) const;
    // The first audio sample frame of a clip frame: (frame − 1) × samplingRate ÷ fps, truncated;
    // 0 for a frame rate that is not positive and finite, or a result that does not fit.
    [[nodiscard]] int64_t audioFrame(double frame, double samplingRate) const;
    // The clip frame as the layer counts it: from its drawing's start, else from frame 1 (an
    // effect counts as its target).
    [[nodiscard]] int64_t findLocalFrameOfLayer(int64_t absoluteFrame, const BaseLayer& layer) const;

private:
    // The sibling list of a layer (see findSiblingIndex).
    [[nodiscard]] const std::vector<GUID>& siblingsOf(const BaseLayer& layer) const;

    GUID mId;
    std::string mName;
    Date mCreatedDate;
    Date mLastModifiedDate;
    std::atomic<uint64_t> mModificationCount{0};
    std::optional<Date> mLastPersistedDate;
    std::optional<uint64_t> mPersistedModificationCount;  // the count when mLastPersistedDate was set
};

// Layer ids with group layers replaced by their contents, in render order: each group's
// children in order, nested groups expanded in place, the group's own id after its last
// descendant. Ids the clip does not hold are dropped once any group is expanded; each group is
// expanded once, so a group that contains itself ends.
[[nodiscard]] std::vector<GUID> flatten(const std::vector<GUID>& layers, const AnimationClip& clip,
                                        bool ignoreHiddenGroups);

}  // namespace pemlark
