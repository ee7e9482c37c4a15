#pragma once
// A brush's shape atlas: the shape texture pre-rendered at a descending series of square sides,
// packed into one texture with a transparent padding ring around each segment, and the lookup
// from a mark's size to the segment that stamps it. A value, made on the stroke's thread and
// read by the stamping on the rendering queue.
#include "engine/foundation/Int2.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/render/BrushMark.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace pemlark {

// Texture coordinates (0 to 1, y down) of one square segment.
struct BrushTextureUVs {
    Float2 topLeft, topRight, bottomLeft, bottomRight;
    int64_t segmentSize = 0;  // the unpadded side, also for the padded variant

    bool operator==(const BrushTextureUVs&) const = default;

    // Appends the six coordinates of one quad in the vertex order of the centred unit quad:
    // top-left, bottom-left, top-right, top-right, bottom-left, bottom-right.
    void add(std::vector<Float2>& to) const;
    // The same six into to[0] .. to[5].
    void write(Float2* to) const;
};

struct BrushTextureAtlas {
    // How the atlas was rendered.
    struct Metadata {
        bool flipX = false, flipY = false, antialiased = false;
        bool operator==(const Metadata&) const = default;
    };

    // Each segment side is at most this fraction of the next larger one.
    static constexpr double ATLAS_SCALE_FACTOR = 0.9;
    // The largest segment a shape is rendered at.
    static constexpr int64_t MAX_SEGMENT_SIDE = 1024;
    // Padded segments are placed below this height, and none may be larger.
    static constexpr int64_t MAX_PADDED_SIDE = 8192;
    // The padding of a brush context's shape atlas.
    static constexpr int64_t SHAPE_PADDING = 2;

    Int2 size{1, 1};  // atlas texture width and height
    int64_t maxSize = 0;
    int64_t padding = 0;
    std::vector<int64_t> sizeToUVIndex;
    std::vector<BrushTextureUVs> uvs;             // one per placed segment, smallest first
    std::vector<BrushTextureUVs> uvsWithPadding;  // the same with their padding ring
    Metadata metadata;

    bool operator==(const BrushTextureAtlas&) const = default;

    // Packs the squares of the sides (largest first) row by row into an atlas of the width; a
    // side that fits in no row below MAX_PADDED_SIDE is left out. Metadata flags all false. A
    // padded side above MAX_PADDED_SIDE is an invariant break.
    static BrushTextureAtlas pack(std::span<const int64_t> sizes, int64_t atlasWidth, int64_t padding);

    // The segment that stamps side k: the largest whose side is at most k (the smallest for
    // smaller k), with or without its padding ring. An atlas without segments, or whose lookup
    // names no segment, is an invariant break.
    [[nodiscard]] const BrushTextureUVs& getUVs(int64_t k, bool includePadding) const;

    // The sides a shape whose larger side is d is rendered at: min(d, MAX_SEGMENT_SIDE), then
    // each the floor of the smaller of one less and ATLAS_SCALE_FACTOR times the last, down to 1.
    static std::vector<int64_t> segmentSizes(int64_t d);
    // The atlas width for a shape whose larger side is d.
    static int64_t atlasWidth(int64_t d);
    // The atlas of a shape texture of the size, rendered with the metadata, padded by
    // SHAPE_PADDING.
    static BrushTextureAtlas forShape(Int2 shapeTextureSize, Metadata metadata);
    // The flags a brush context wants its atlas rendered with.
    static Metadata wantedMetadata(bool shapeFlipX, bool shapeFlipY, bool antiAliasing, bool surfaceFlippedX,
                                   bool surfaceFlippedY) {
        return {shapeFlipX != (surfaceFlippedX != surfaceFlippedY), shapeFlipY, antiAliasing};
    }
};

// The segment a mark is stamped from and the size of the quad it is drawn with: side 1 for marks
// whose smaller side is below 1.5, else that side rounded up; padded coordinates and a quad grown
// by (segment + 2 padding) / segment when the atlas is anti-aliased, so that the padding ring
// falls outside the nominal mark.
struct BrushMarkGeometry {
    BrushTextureUVs uvs;
    Float2 size;
};
[[nodiscard]] BrushMarkGeometry getMarkUVsAndGeometrySize(const BrushMark& mark, const BrushTextureAtlas& atlas);

}  // namespace pemlark
