#pragma once
// Building the layer records of a written layered image document from their planned form: kind,
// flags, blend mode, opacity, name, channel placeholders and tagged blocks in their fixed order;
// and the services the records read: a clip's camera inverse transform, a layer's world
// transform and where it is drawn, the unique id of a linked clip state and the blend mode mapping.
#include "engine/io/psd/PSDExportDescriptors.hpp"
#include "engine/io/psd/PSDExportPlanning.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {
class AnimationClip;
class AnimationDrawing;
class BaseLayer;
class RenderDataSet;
struct BoundsQueryContext;
enum class BlendMode : uint8_t;

namespace psd {

// None for the modes a document cannot store (erase, the height modes, the internal ones).
[[nodiscard]] std::optional<PSDBlendMode> psdBlendMode(BlendMode mode);

// The transform from the scene into the clip's camera view; the identity without a camera of
// some size. A singular camera transform is returned unchanged.
[[nodiscard]] AffineTransform cameraInverseTransform(const AnimationClip& clip, RenderDataSet& renderData);
// The layer's transform in the set after its parents'; the identity's parts where none is held.
[[nodiscard]] AffineTransform layerWorldTransform(const BaseLayer& layer, RenderDataSet& renderData);
// Where a layer is drawn in the context's set: the matrix from its rectangle to the world and,
// where bones carry it whole (a text, a symbol), that rectangle as drawn, which its own bounds
// only box. Elsewhere the matrix is its world transform and no rectangle is given.
struct DrawnPlacement {
    AffineTransform toWorld;
    std::optional<Rect> bounds;
};
[[nodiscard]] DrawnPlacement layerDrawnPlacement(const BaseLayer& layer, BoundsQueryContext& context);

// The unique ids of the linked clip states of one export, upper-case UUIDs made on first use.
class LinkedFileIds {
public:
    [[nodiscard]] const std::string& uniqueId(const GUID& clipId, int64_t frame);
    [[nodiscard]] size_t size() const { return mIds.size(); }

private:
    std::map<std::pair<std::string, int64_t>, std::string> mIds;
};

// The shape of a path layer as written, in document pixels.
[[nodiscard]] VectorShapeToExport makeShapeLayerPath(const BaseLayer& pathLayer, RenderDataSet& renderData,
                                                     const AffineTransform& cameraInverse, Path& storage);

// What the record builder reads and feeds besides the record itself.
struct RecordBuildState {
    PSDExportOptions options;
    float resolution = 72;
    int64_t layerIdCounter = 1;  // the next record's id
    int64_t textCounter = 0;     // text layers written as text so far
    std::optional<int64_t> firstFrame;
    int64_t lastFrame = 1;
    int64_t frameRateDenominator = 2400;
    // The type tool block of a text layer written as text (the engine data kept by the callee);
    // none writes the layer without one.
    std::function<std::optional<AdditionalLayerInfo>(const BaseLayer& text, RenderDataSet& renderData,
                                                     const AffineTransform& cameraInverse, int64_t layerId)>
        typeToolBlock;
    // Appends the placed-layer blocks of a symbol layer and notes its linked clip; may be empty.
    std::function<void(const BaseLayer& symbol, RenderDataSet& renderData, const AffineTransform& cameraInverse,
                       LayerRecord& record)>
        placedLayerBlocks;
};

// The record's subject: a layer, a drawing flattened into one raster record, or neither (the
// opening record of a frame group or scene group).
struct RecordSubject {
    const BaseLayer* layer = nullptr;
    const AnimationDrawing* drawing = nullptr;
};

// Appends the record of one planned record that does not close a group, and raises the layer-ID
// counter by one. A value past its field fails.
[[nodiscard]] Status makeLayerRecordToEncode(RecordSubject subject, const LayerRecordToExport& planned,
                                             RenderDataSet& renderData, const AffineTransform& cameraInverse,
                                             RecordBuildState& state, std::vector<LayerRecordToEncode>& out);

// The record that closes a group: a bounding section divider named "</Group Layer>", shown as its
// layer is (visible without one).
[[nodiscard]] Status makeGroupClosingRecord(const LayerRecordToExport& planned, const BaseLayer* layer,
                                            RecordBuildState& state, std::vector<LayerRecordToEncode>& out);

}  // namespace psd
}  // namespace pemlark
