/*
 * Builds shape atlases and picks the segment a mark is stamped from. forShape derives a series of
 * sides and a width from the shape's size and hands them to pack, which places the padded squares,
 * turns them into texture coordinates ordered smallest first and builds a table from side to
 * segment. getMarkUVsAndGeometrySize later rounds a mark's smaller side to a whole number and
 * looks it up through getUVs. The lookup relies on that order and on both coordinate lists having
 * matching indices.
 */
#include "engine/render/BrushTextureAtlas.hpp"

#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace pemlark {

namespace {

// A padded square placed in the atlas.
struct BrushAtlasSegment {
    // Pixel position of the top-left corner, and the side. pack uses the record for the padded
    // squares and also for the inner squares without their ring.
    int64_t x = 0, y = 0, size = 0;
};

// The first free x of row y where a padded square of side g fits, or -1. Placed squares block
// from their left edge (touching counts) to their right edge (exclusive).
int64_t freeColumn(const std::vector<BrushAtlasSegment>& placed, int64_t y, int64_t g, int64_t width) {
    int64_t x = 0;
    for (size_t k = 0; k < placed.size();) {
        const BrushAtlasSegment& s = placed[k];
        // On a collision x jumps to the blocker's right edge and the scan starts over, because a
        // square passed at the old x may block the new one. x grows with each jump, so the loop
        // ends. With a square of side 20 at the origin and width 32, side 11 lands at x = 20 (31 <
        // 32), while side 12 gets -1.
        if (s.x <= x + g && x < s.x + s.size && s.y <= y + g && y < s.y + s.size) {
            x = s.x + s.size;
            if (x + g >= width) return -1;
            k = 0;
            continue;
        }
        ++k;
    }
    return x + g < width ? x : -1;
}

// The side spans the rectangle and segmentSize is only recorded, since they differ for padded
// segments. With x = 2, side 16 and width 32, the horizontal range is 0.0625 to 0.5625.
BrushTextureUVs uvsOf(int64_t x, int64_t y, int64_t side, int64_t segmentSize, float w, float h) {
    const float x0 = float(x) / w, y0 = float(y) / h;
    const float x1 = float(x + side) / w, y1 = float(y + side) / h;
    return {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}, segmentSize};
}

}  // namespace

void BrushTextureUVs::add(std::vector<Float2>& to) const {
    to.resize(to.size() + 6);
    // The pointer is taken after the resize, which may have moved the storage.
    write(to.data() + to.size() - 6);
}

void BrushTextureUVs::write(Float2* to) const {
    to[0] = topLeft, to[1] = bottomLeft, to[2] = topRight, to[3] = topRight, to[4] = bottomLeft, to[5] = bottomRight;
}

BrushTextureAtlas BrushTextureAtlas::pack(std::span<const int64_t> sizes, int64_t atlasWidth, int64_t padding) {
    std::vector<int64_t> sorted(sizes.begin(), sizes.end());
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    BrushTextureAtlas atlas;
    // The largest side requested, even if no row takes it and it is left out below.
    atlas.maxSize = sorted.empty() ? 0 : sorted.front();
    atlas.padding = padding;
    std::vector<BrushAtlasSegment> padded, segments;
    int64_t height = 0;
    for (const int64_t s : sorted) {
        const int64_t g = s + 2 * padding;
        if (g > MAX_PADDED_SIDE)
            fatalError("BrushTextureAtlas: a padded segment of " + std::to_string(g) + " pixels is larger than " +
                       std::to_string(MAX_PADDED_SIDE));
        // freeColumn needs x + g strictly below the width, so a padded side of 20 requires a width
        // of at least 21.
        if (g >= atlasWidth) continue;  // no row can take it
        // The lowest row with room wins, so smaller squares can fill gaps beside larger ones
        // placed earlier. For sides 16 and 14, padding 2 and width 32, the padded 20 goes to (0,
        // 0); the padded 18 finds no room beside it and goes to (0, 20).
        for (int64_t y = 0; y < MAX_PADDED_SIDE - g; ++y) {
            const int64_t x = freeColumn(padded, y, g, atlasWidth);
            if (x < 0) continue;
            padded.push_back({x, y, g});
            segments.push_back({x + padding, y + padding, s});
            height = std::max(height, y + g);
            break;
        }
    }
    atlas.size = {std::max<int64_t>(atlasWidth, 1), std::max<int64_t>(height, 1)};
    const float w = float(atlas.size.x), h = float(atlas.size.y);
    // Placement ran from largest to smallest, so walking backwards gives the ascending order that
    // the table below and list.back() in getUVs depend on.
    for (auto s = segments.rbegin(); s != segments.rend(); ++s) {
        atlas.uvs.push_back(uvsOf(s->x, s->y, s->size, s->size, w, h));
        atlas.uvsWithPadding.push_back(uvsOf(s->x - padding, s->y - padding, s->size + 2 * padding, s->size, w, h));
    }
    // Side k maps to the largest segment of side at most k, sides below the smallest to it.
    for (size_t i = 0; i < atlas.uvs.size(); ++i) {
        // Sides 2, 5 and 9 give entries 0 to 4 the index 0, entries 5 to 8 the index 1, and entry
        // 9 the index 2.
        if (i + 1 == atlas.uvs.size()) {
            atlas.sizeToUVIndex.push_back(int64_t(i));
            break;
        }
        const int64_t larger = atlas.uvs[i + 1].segmentSize;
        // Of several segments with equal sides, the last one gets the table entries.
        if (larger <= atlas.uvs[i].segmentSize) continue;
        while (int64_t(atlas.sizeToUVIndex.size()) < larger) atlas.sizeToUVIndex.push_back(int64_t(i));
    }
    return atlas;
}

const BrushTextureUVs& BrushTextureAtlas::getUVs(int64_t k, bool includePadding) const {
    const std::vector<BrushTextureUVs>& list = includePadding ? uvsWithPadding : uvs;
    if (list.empty()) fatalError("BrushTextureAtlas: getUVs on an atlas without segments");
    if (k >= maxSize) return list.back();
    // Sides between the largest placed segment and a larger one left out take the largest placed.
    const size_t position = size_t(std::max<int64_t>(k, 1));
    // If side 30 was left out and 9 is the largest placed, k = 20 is below maxSize but past the
    // ten-entry table, and ends here.
    if (position >= sizeToUVIndex.size()) return list.back();
    const int64_t index = sizeToUVIndex[position];
    if (index < 0 || size_t(index) >= list.size())
        fatalError("BrushTextureAtlas: sizeToUVIndex names segment " + std::to_string(index) + " of " +
                   std::to_string(list.size()));
    return list[size_t(index)];
}

std::vector<int64_t> BrushTextureAtlas::segmentSizes(int64_t d) {
    std::vector<int64_t> sizes;
    double e = double(std::min(d, MAX_SEGMENT_SIDE));
    while (e > 0) {
        sizes.push_back(int64_t(std::floor(e)));
        // A side of 16 gives 16, 14, 12, 10, 9, 8 and so on down to 1; the step after 1 is 0,
        // which ends the loop. A d of zero or less gives no sides.
        e = std::floor(std::min(e - 1, ATLAS_SCALE_FACTOR * e));
    }
    return sizes;
}

int64_t BrushTextureAtlas::atlasWidth(int64_t d) {
    static constexpr std::pair<int64_t, int64_t> WIDTHS[] = {{16, 32},   {64, 256},   {128, 512},  {256, 512},
                                                             {512, 2048}, {1024, 2400}, {2048, 2060}, {4096, 4110}};
    // The first bound not below d wins, so the rows must stay in ascending order: d = 100 gives
    // 512. Beyond 4096 the fallback of 2048 still has room for the largest padded segment, 1024 +
    // 4.
    for (const auto& [bound, width] : WIDTHS)
        if (d <= bound) return width;
    return 2048;
}

BrushTextureAtlas BrushTextureAtlas::forShape(Int2 shapeTextureSize, Metadata metadata) {
    const int64_t d = std::max(shapeTextureSize.x, shapeTextureSize.y);
    const std::vector<int64_t> sizes = segmentSizes(d);
    BrushTextureAtlas atlas = pack(sizes, atlasWidth(d), SHAPE_PADDING);
    atlas.metadata = metadata;
    return atlas;
}

BrushMarkGeometry getMarkUVsAndGeometrySize(const BrushMark& mark, const BrushTextureAtlas& atlas) {
    const float m = std::min(mark.size.x, mark.size.y);
    // NaN counts as the smallest side; sides past the largest segment take the largest.
    int64_t k = 1;
    // The comparison with maxSize comes before the cast, so an infinite or huge side is never
    // converted to an integer. A 30 by 12.3 mark gives k = 13.
    if (m >= 1.5f) k = m >= float(atlas.maxSize) ? atlas.maxSize : int64_t(std::ceil(m));
    const bool padded = atlas.metadata.antialiased;
    const BrushTextureUVs& uvs = atlas.getUVs(k, padded);
    Float2 size{mark.size.x, mark.size.y};
    // Segment 12 with padding 2 grows the quad by 16/12, so a 30 by 12.3 mark is drawn at 40 by
    // 16.4. The test on segmentSize keeps the division away from zero.
    if (padded && uvs.segmentSize > 0) {
        const float grow = float(uvs.segmentSize + 2 * atlas.padding) / float(uvs.segmentSize);
        size = size * grow;
    }
    return {uvs, size};
}

}  // namespace pemlark
