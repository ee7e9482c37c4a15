#pragma once
// The descriptor trees a written layered image document carries per layer: timeline metadata,
// fills, vector shapes, placed layers and the type tool block, and the frame lists of the frame
// animation resource. Descriptors are built with their keys in a fixed order, the order below.
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/geometry/Fill.hpp"
#include "engine/geometry/PathStroke.hpp"
#include "engine/io/psd/PSDWriter.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {
struct Path;

namespace psd {

// A descriptor whose keys are written in the order given; the class and name as given.
[[nodiscard]] Descriptor makeOrderedDescriptor(std::string classID,
                                               std::initializer_list<std::pair<std::string, DescriptorItem>> items,
                                               std::string name = {});
// Appends an item, extending the descriptor's fixed order.
void appendItem(Descriptor& descriptor, std::string key, DescriptorItem item);

// Where a record sits in the timeline: its first and last frame of the document (1-based).
struct TimelinePlacement {
    int64_t psdFrame = 1;
    int64_t psdEndFrame = 1;
};

// Appends the mode's timeline metadata block ("mlst" or "tmln", then "cust"); nothing in the
// single-frame and sequence modes. In the frame timeline a record not on the last frame is made
// invisible. A time or frame past a signed 32-bit field fails.
[[nodiscard]] Status writeTimelineDescriptor(bool visible, TimelinePlacement placement, LayerRecord& record,
                                             PSDExportMode mode, std::optional<int64_t> firstFrame, int64_t lastFrame,
                                             int64_t layerId, int64_t frameRateDenominator);

[[nodiscard]] Descriptor makeRGBColorDescriptor(const RGBColor& color);
// size is the rectangle against which a gradient's scale is measured.
[[nodiscard]] Descriptor makeFillDescriptor(const Fill& fill, Float2 size);
[[nodiscard]] bool fillIsVisible(const Fill& fill);
// A gradientFill or solidColor block; a colour below full alpha also an iOpa block with it.
void addFillInfo(const Fill& fill, LayerRecord& record, Float2 size);

struct VectorShapeToExport {
    const Path* path = nullptr;
    Fill fill;
    Fill strokeFill;
    float strokeWidth = 0;
    LineJoinStyle join = LineJoinStyle::miter;
    LineCapStyle cap = LineCapStyle::butt;
    StrokeAlignment alignment = StrokeAlignment::center;
};
// The fill, vector mask and (for a visible stroke of some width) vector stroke blocks.
void addVectorShapeInfo(const VectorShapeToExport& shape, LayerRecord& record);

// A symbol layer placed as a linked document: its local bounds and where they land.
struct PlacedLayerGeometry {
    Rect localBounds;           // origin and size in the layer's space
    AffineTransform transform;  // camera inverse times the layer's world transform
};
// The eight corner values: top left, top right, bottom right, bottom left, as x, y pairs.
[[nodiscard]] std::array<double, 8> placedLayerCorners(const PlacedLayerGeometry& geometry);
// The placedLayerNew block (a descriptor) and the placedLayer block (its corners and warp).
void addPlacedLayerInfo(const std::string& uniqueId, const std::string& layerId, const PlacedLayerGeometry& geometry,
                        LayerRecord& record);

// What a text layer's type tool block is made of, the layout already measured.
struct TypeToolInput {
    std::string preparedText;  // line feeds as carriage returns, paragraph separators as U+0003
    Rect layoutBounds;
    Rect visualBounds;
    Float2 anchorOffset;        // (ox, oy)
    AffineTransform transform;  // camera inverse times the layer's world transform
    float resolution = 72;
    int32_t textIndex = 0;
    std::vector<uint8_t> engineData;
};
// The text before it is stored: line feeds to carriage returns, U+2029 to U+0003.
[[nodiscard]] std::string prepareTypeToolText(std::string_view text);
[[nodiscard]] TypeToolInfo makeTypeToolInfo(const TypeToolInput& input);

// One entry per frame from first through last by step; nothing when a frame or the delay does not
// fit a signed 32-bit integer.
[[nodiscard]] std::optional<std::vector<DescriptorItem>> makeFrameInfoList(int64_t first, int64_t last, int64_t step,
                                                                           int64_t delay);
[[nodiscard]] std::optional<std::vector<DescriptorItem>> makeFrameIdList(int64_t first, int64_t last, int64_t step);

}  // namespace psd
}  // namespace pemlark
