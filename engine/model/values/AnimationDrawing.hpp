#pragma once
// One exposure of a frame-by-frame animation layer: the content layers it shows over the closed
// range of clip frames start...end. Stored form: {"v": 3, "id", "l" (null when none), "s", "e",
// "ly": [ids], "lMD": date}, every key always written; a record whose "s" or "e" lies beyond
// MAX_FRAME either side of 0 is refused.
//
// Changed on the main thread by editing commands; takes no lock.
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/values/StoredFrame.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pemlark {

class AnimationDrawing {
public:
    static constexpr int64_t CURRENT_VERSION = 3;
    static constexpr int64_t MAX_FRAME = MAX_STORED_FRAME;

    // No layers and the 1970 date.
    AnimationDrawing(GUID id, std::optional<GUID> layerId, int64_t start, int64_t end);
    AnimationDrawing(const AnimationDrawing&) = delete;
    AnimationDrawing& operator=(const AnimationDrawing&) = delete;

    [[nodiscard]] const GUID& id() const { return mId; }

    std::optional<GUID> layerId;
    int64_t start = 1;
    int64_t end = 1;
    std::vector<GUID> layers;  // the top-level content layers, bottom first
    Date lastModifiedDate;

    [[nodiscard]] int64_t length() const { return end - start + 1; }
    void modified();
    // Makes the layer content of this drawing and puts it on top; the caller stores the layer.
    void add(BaseLayer& layer);
    // No layers, or only placeholder layers.
    [[nodiscard]] bool isEmpty(const AnimationClip& clip) const;
    [[nodiscard]] bool containsMultipleDrawingLayers(const AnimationClip& clip) const;
    // The latest of the drawing's own date and those of its content layers and their effects.
    [[nodiscard]] Date calculateLastModifiedDate(const AnimationClip& clip) const;

    [[nodiscard]] json::Value toJson() const;
    static Result<std::shared_ptr<AnimationDrawing>> fromJson(const json::Value& value);

private:
    GUID mId;
};

// The drawing of a layer at a clip frame, over the layer's drawings in ascending order:
// (index, false) names the drawing shown at frame; (index, true) the first drawing after it
// (count when none). An id the clip does not hold ends the search with (0, true).
struct DrawingIndex {
    int64_t index = 0;
    bool inGapBeforeFrame = true;
    bool operator==(const DrawingIndex&) const = default;
};
[[nodiscard]] DrawingIndex binarySearchIndexOfFrameIn(std::span<const GUID> drawings, int64_t frame,
                                                      const AnimationClip& clip);

// The lookups of a layer that holds drawings, over its drawing ids in time order. Ids that name
// no drawing of the clip are skipped by the walks.
[[nodiscard]] std::shared_ptr<AnimationDrawing> findDrawingAfter(std::span<const GUID> drawings, const GUID& drawing,
                                                                 const AnimationClip& clip);
// The first drawing that starts after the frame.
[[nodiscard]] std::shared_ptr<AnimationDrawing> findDrawingAfter(std::span<const GUID> drawings, int64_t frame,
                                                                 const AnimationClip& clip);
[[nodiscard]] std::shared_ptr<AnimationDrawing> findDrawingBeforeDrawingOnFrame(std::span<const GUID> drawings,
                                                                                int64_t frame,
                                                                                const AnimationClip& clip);
[[nodiscard]] std::optional<int64_t> findIndexOfDrawingAt(std::span<const GUID> drawings, int64_t frame,
                                                          const AnimationClip& clip);
[[nodiscard]] std::shared_ptr<AnimationDrawing> findDrawingAt(std::span<const GUID> drawings, int64_t frame,
                                                              const AnimationClip& clip);

// One onion-skin position: the drawing and the frame it is taken at, and whether the position
// was reached by wrapping around the layer's drawings.
struct DrawingIdAndFrameNumber {
    GUID drawingId;
    int64_t frameNumber = 0;
    bool isLooped = false;
    bool operator==(const DrawingIdAndFrameNumber&) const = default;
};
// Empties the looped positions whose frame is also shown without wrapping; the length stays.
void removeLoopedOnionSkinFramesIfNonLoopedEquivalentExists(std::vector<std::optional<DrawingIdAndFrameNumber>>& frames);

}  // namespace pemlark
