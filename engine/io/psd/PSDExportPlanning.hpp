#pragma once
// Which layer records a written layered image document holds, bottom to top: the layer order of
// a list of layers (groups and unfolded vector layers closed below their content), the records of
// one clip frame, the records of each export mode over a list of clips, and which layers are
// written as rendered pixels. Reads clips that are not edited meanwhile; keeps no state.
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {
class AnimationClip;
class BaseLayer;

namespace psd {

// One element of a layer order.
struct LayerRecordOrderEntry {
    std::optional<GUID> id;                  // none for a frame group's records and a flattened drawing
    std::optional<int64_t> layerSubIndex;    // one shape of a vector layer written as a group
    bool isGroupClosing = false;             // a bounding section divider, below the group's content
    bool operator==(const LayerRecordOrderEntry&) const = default;
};

// One planned layer record.
struct LayerRecordToExport {
    LayerRecordOrderEntry recordOrderEntry;
    int64_t clipIndex = 0;
    int64_t frame = 1;        // the clip frame whose state the record shows
    int64_t psdFrame = 1;     // the first document frame that shows it
    int64_t psdEndFrame = 1;  // the last
    bool isSceneGroup = false;
    std::optional<GUID> drawingToRasterize;
    std::string name;
    bool operator==(const LayerRecordToExport&) const = default;
};

// The order of the given layers and everything below them, bottom to top.
[[nodiscard]] std::vector<LayerRecordOrderEntry> makeLayerRecordOrder(std::span<const GUID> ids,
                                                                      const AnimationClip& clip, bool effectsIgnored,
                                                                      bool rasterizeVectorShapes,
                                                                      bool rasterizeTextLayers);

// Whether the layer is written as rendered pixels: a pixel layer not placed exactly at the
// document's pixels, a vector or path layer or a text layer when the options say so, a layer whose
// effects are rasterised.
[[nodiscard]] bool layerNeedsRasterization(const BaseLayer& layer, PSDExportEffectsBehaviour effectsBehaviour,
                                           bool rasterizeVectorShapes, bool rasterizeTextLayers,
                                           const AffineTransform& layerTransform,
                                           const AffineTransform& cameraInverseTransform);

// The localised name of a frame group: "Frame 3".
[[nodiscard]] std::string frameGroupName(int64_t documentFrame);

// Appends the records of one clip frame; the frame timeline encloses them in the frame's group.
// The caller has brought the clip's render data up to date for the frame.
void prepareFrameForExport(int64_t frame, int64_t documentFrame, int64_t clipIndex, const AnimationClip& clip,
                           std::vector<LayerRecordToExport>& records, const PSDExportOptions& options);

// What the planning of a mode reads of the driver and the render data.
struct PlanningInput {
    std::vector<std::shared_ptr<AnimationClip>> clips;
    std::vector<int64_t> clipLengths;                      // one per clip
    std::vector<std::pair<int64_t, int64_t>> frameRanges;  // the single-frame modes: each clip's, inclusive
    std::optional<int64_t> firstFrame;
    std::optional<int64_t> lastFrame;
    int64_t frameForStaticExport = 1;
    PSDExportOptions options;
    // Brings the render data of the clip at a frame up to date before it is read; may be empty.
    std::function<void(int64_t clipIndex, int64_t frame)> prepareRenderData;
    // The transform a layer's render data holds and the clip's camera inverse, for the
    // rasterisation of animation layers in the video timeline; identity when empty.
    std::function<AffineTransform(int64_t clipIndex, const GUID& layer)> layerTransform;
    std::function<AffineTransform(int64_t clipIndex)> cameraInverseTransform;
};

struct PlanningResult {
    std::vector<LayerRecordToExport> records;
    int64_t lastFrame = 1;   // the last-frame value the records' animation data reads
    int64_t frameCount = 0;  // N: the frame timeline's frames, the video timeline's total
    int64_t frameDelay = 0;  // hundredths of a second, the frame timeline
    float frameRate = 24;    // the first clip's, the video timeline
};

// The records of the whole document for the options' mode. A frame delay past a signed 32-bit
// integer gives nothing.
[[nodiscard]] std::optional<PlanningResult> planRecords(const PlanningInput& input);

}  // namespace psd
}  // namespace pemlark
