// The brush shape atlas: packing, the side-to-segment lookup, the sides and widths a shape is
// rendered at, and the UVs and quad size a mark is drawn with.
#include "engine/render/BrushTextureAtlas.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace pemlark {
namespace {

// The pixel rectangle of a segment's coordinates in the atlas.
struct AtlasRect {
    // The end coordinates lie just past the last pixel, so x1 - x0 is the side: a 2-pixel segment
    // at 10 ends at 12.
    int64_t x0, y0, x1, y1;
};
// Scales the 0 to 1 coordinates back to pixels, rounding away float error: 0.1875 of a 32-pixel
// width is 6. It reads two opposite corners, so the other two need checks of their own.
AtlasRect atlasRectOf(const BrushTextureUVs& uvs, Int2 size) {
    return {std::lround(uvs.topLeft.x * float(size.x)), std::lround(uvs.topLeft.y * float(size.y)),
            std::lround(uvs.bottomRight.x * float(size.x)), std::lround(uvs.bottomRight.y * float(size.y))};
}

// With 2 pixels of padding around each, the sides 4 and 2 take squares of 8 and 6. The larger goes
// first, over columns 0 to 7, and the smaller over 8 to 13, so its own pixels start at 10. The
// row's height is the larger square's 8.
TEST(BrushTextureAtlas, PacksTwoSidesIntoOneRow) {
    const std::vector<int64_t> sizes{2, 4};
    const BrushTextureAtlas atlas = BrushTextureAtlas::pack(sizes, 32, 2);
    EXPECT_EQ(atlas.size, Int2(32, 8));
    EXPECT_EQ(atlas.maxSize, 4);
    EXPECT_EQ(atlas.padding, 2);
    EXPECT_EQ(atlas.metadata, BrushTextureAtlas::Metadata{});
    ASSERT_EQ(atlas.uvs.size(), 2u);
    // Smallest first: the 2-pixel segment at (10, 2), the 4-pixel one at (2, 2).
    EXPECT_EQ(atlas.uvs[0].segmentSize, 2);
    EXPECT_EQ(atlas.uvs[1].segmentSize, 4);
    const AtlasRect small = atlasRectOf(atlas.uvs[0], atlas.size), large = atlasRectOf(atlas.uvs[1], atlas.size);
    EXPECT_EQ(small.x0, 10);
    EXPECT_EQ(small.y0, 2);
    EXPECT_EQ(small.x1, 12);
    EXPECT_EQ(large.x0, 2);
    EXPECT_EQ(large.y0, 2);
    EXPECT_EQ(large.x1, 6);
    // The corners that atlasRectOf does not read.
    EXPECT_FLOAT_EQ(atlas.uvs[1].topRight.x, 6.0f / 32);
    EXPECT_FLOAT_EQ(atlas.uvs[1].bottomLeft.y, 6.0f / 8);
    // The padded variant keeps the unpadded side.
    const AtlasRect padded = atlasRectOf(atlas.uvsWithPadding[1], atlas.size);
    EXPECT_EQ(padded.x0, 0);
    EXPECT_EQ(padded.y0, 0);
    EXPECT_EQ(padded.x1, 8);
    EXPECT_EQ(padded.y1, 8);
    EXPECT_EQ(atlas.uvsWithPadding[1].segmentSize, 4);
    // Indexed by side from 0 to maxSize, each entry names a segment in uvs. Side 3 maps to index 0
    // because the 4-pixel segment is too large for it, and sides 0 and 1 fall back to the
    // smallest.
    EXPECT_EQ(atlas.sizeToUVIndex, (std::vector<int64_t>{0, 0, 0, 0, 1}));

    // Sides outside the table go to its ends: -3 gets the smallest segment and 1000 the largest.
    const struct {
        int64_t side, segment;
    } lookups[] = {{-3, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {1000, 4}};
    for (const auto& l : lookups) {
        SCOPED_TRACE(l.side);
        EXPECT_EQ(atlas.getUVs(l.side, false).segmentSize, l.segment);
        EXPECT_EQ(atlas.getUVs(l.side, true).segmentSize, l.segment);
    }
}

// A side is placed only if its padded square is narrower than the atlas: 59 + 4 = 63 fits in 64,
// while 60 + 4 = 64 is dropped and the other sides are still packed. With nothing placed the
// height is 1, and a zero width is raised to 1 as well, so the atlas size is never zero here.
TEST(BrushTextureAtlas, LeavesOutSidesThatFitNoRow) {
    const struct {
        const char* label;
        std::vector<int64_t> sizes;
        int64_t width;
        std::vector<int64_t> placed;  // smallest first
        Int2 size;
    } cases[] = {
        {"no sizes", {}, 64, {}, {64, 1}},
        {"a padded side as wide as the atlas", {60, 8}, 64, {8}, {64, 12}},
        {"zero width", {4}, 0, {}, {1, 1}},
        {"only the padded side fits", {59}, 64, {59}, {64, 63}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const BrushTextureAtlas atlas = BrushTextureAtlas::pack(c.sizes, c.width, 2);
        std::vector<int64_t> placed;
        for (const auto& uvs : atlas.uvs) placed.push_back(uvs.segmentSize);
        EXPECT_EQ(placed, c.placed);
        EXPECT_EQ(atlas.size, c.size);
    }
}

// Random side lists: padded squares never overlap and stay inside the atlas, and every side k
// is served by the largest segment of side at most k (the smallest for smaller k).
TEST(BrushTextureAtlas, SegmentsNeverOverlapAndLookupsTakeTheLargestNotAbove) {
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        std::vector<int64_t> sizes;
        const int count = 1 + int(random() % 24);
        // The sides come unsorted and may repeat, so pack cannot count on ordered or distinct
        // input.
        for (int i = 0; i < count; ++i) sizes.push_back(1 + int64_t(random() % 90));
        const int64_t width = 96 + int64_t(random() % 200);  // the largest padded side fits a row
        const int64_t padding = int64_t(random() % 4);
        const BrushTextureAtlas atlas = BrushTextureAtlas::pack(sizes, width, padding);
        std::vector<AtlasRect> rects;
        // Padded squares are compared because the padding, too, must not run into a neighbour.
        for (const auto& uvs : atlas.uvsWithPadding) rects.push_back(atlasRectOf(uvs, atlas.size));
        for (size_t i = 0; i < rects.size(); ++i) {
            const AtlasRect& a = rects[i];
            EXPECT_GE(a.x0, 0);
            EXPECT_GE(a.y0, 0);
            EXPECT_LE(a.x1, atlas.size.x);
            EXPECT_LE(a.y1, atlas.size.y);
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const AtlasRect& b = rects[j];
                // The ends are exclusive, so squares that share an edge count as apart.
                const bool apart = a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0;
                EXPECT_TRUE(apart) << "segments " << i << " and " << j;
            }
        }
        std::vector<int64_t> placed;
        for (const auto& uvs : atlas.uvs) placed.push_back(uvs.segmentSize);
        // Stops here on an empty list, since front() below would be undefined.
        ASSERT_FALSE(placed.empty());
        EXPECT_TRUE(std::is_sorted(placed.begin(), placed.end()));
        // Runs past 90, the largest side drawn, to cover lookups above every segment.
        for (int64_t k = 0; k <= 100; ++k) {
            // As the list ascends, the last side not above k is the largest such. With 3 and 7
            // placed, k = 5 gives 3, k = 9 gives 7, and k = 2 keeps the starting value 3.
            int64_t best = placed.front();
            for (const int64_t s : placed)
                if (s <= k) best = s;
            EXPECT_EQ(atlas.getUVs(k, false).segmentSize, best) << "side " << k;
        }
    }
}

TEST(BrushTextureAtlas, ShapeSidesAndWidthsFollowTheLargerSide) {
    // The sides fall by 2 down to 10 and then by 1, so small marks find a segment of nearly their
    // own size.
    EXPECT_EQ(BrushTextureAtlas::segmentSizes(16), (std::vector<int64_t>{16, 14, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(BrushTextureAtlas::segmentSizes(1), (std::vector<int64_t>{1}));
    EXPECT_TRUE(BrushTextureAtlas::segmentSizes(0).empty());
    // Segments stop at 1024 however large the shape is.
    EXPECT_EQ(BrushTextureAtlas::segmentSizes(5000).front(), 1024);
    const struct {
        // The pairs sit on both sides of each step, such as 16 and 17. The width does not always
        // grow with the side: 1024 gives 2400, but 2048 gives 2060.
        int64_t side, width;
    } widths[] = {{1, 32},    {16, 32},   {17, 256},  {64, 256},   {65, 512},   {256, 512},   {257, 2048},
                  {512, 2048}, {513, 2400}, {1024, 2400}, {2048, 2060}, {4096, 4110}, {4097, 2048}};
    for (const auto& w : widths) {
        SCOPED_TRACE(w.side);
        EXPECT_EQ(BrushTextureAtlas::atlasWidth(w.side), w.width);
    }

    const BrushTextureAtlas::Metadata aa{false, true, true};
    // The larger side, 64, decides the width and the segments; the 32 does not.
    const BrushTextureAtlas wide = BrushTextureAtlas::forShape({64, 32}, aa);
    EXPECT_EQ(wide.size.x, 256);
    EXPECT_EQ(wide.padding, 2);
    EXPECT_EQ(wide.maxSize, 64);
    EXPECT_EQ(wide.metadata, aa);
    EXPECT_EQ(wide.uvs.back().segmentSize, 64);
    EXPECT_EQ(wide.uvs.front().segmentSize, 1);

    // Every side of a 2048 shape is placed, the largest at 1024.
    const BrushTextureAtlas big = BrushTextureAtlas::forShape({2048, 300}, {});
    EXPECT_EQ(big.maxSize, 1024);
    EXPECT_EQ(big.uvs.back().segmentSize, 1024);
    // pack drops a side that does not fit without reporting it, so the counts are compared.
    EXPECT_EQ(big.uvs.size(), BrushTextureAtlas::segmentSizes(2048).size());
}

// The resulting flipX is true when an odd number of the three flips is set: one flip mirrors the
// shape and two cancel out. A vertical surface flip also acts on flipX and leaves flipY as the
// shape has it.
TEST(BrushTextureAtlas, WantedMetadataFlipsXWithEachSurfaceFlip) {
    const struct {
        bool shapeX, surfaceX, surfaceY, flipX;
    } cases[] = {{false, false, false, false}, {true, false, false, true}, {false, true, false, true},
                 {false, false, true, true},   {true, true, false, false}, {false, true, true, false}};
    for (const auto& c : cases) {
        const auto m = BrushTextureAtlas::wantedMetadata(c.shapeX, true, false, c.surfaceX, c.surfaceY);
        EXPECT_EQ(m.flipX, c.flipX);
        EXPECT_TRUE(m.flipY);
        EXPECT_FALSE(m.antialiased);
    }
    // Toggling anti-aliasing changes the wanted atlas; a brush size plays no part in it.
    EXPECT_NE(BrushTextureAtlas::wantedMetadata(false, false, true, false, false),
              BrushTextureAtlas::wantedMetadata(false, false, false, false, false));
}

BrushMark brushAtlasTestMark(float w, float h) {
    BrushMark m;
    m.size = {w, h};
    return m;
}

// The smaller side of the mark, rounded, picks the segment, and both quad sides grow by (segment +
// 2 × padding) / segment. An 11 × 12 mark looks up 11, gets the 10-pixel segment and grows by 14 /
// 10 to 15.4 × 16.8. The growth only makes room for the padding, so the shape itself keeps the
// mark's size.
TEST(BrushTextureAtlas, MarksTakeTheirSegmentAndGrowByThePaddingWhenAntialiased) {
    BrushTextureAtlas atlas = BrushTextureAtlas::forShape({16, 16}, {false, false, true});
    const struct {
        const char* label;
        float w, h;
        int64_t segment;
        float quadW, quadH;
    } cases[] = {
        {"0.4 uses side 1", 0.4f, 0.4f, 1, 0.4f * 5, 0.4f * 5},
        {"0.3 uses the smallest", 0.3f, 2, 1, 0.3f * 5, 2 * 5},
        {"1.49 still side 1", 1.49f, 3, 1, 1.49f * 5, 3 * 5},
        {"1.5 rounds up to 2", 1.5f, 1.5f, 2, 1.5f * 3, 1.5f * 3},
        {"10 from the 10-pixel segment covers 14", 10, 10, 10, 14, 14},
        {"11 takes the 10 segment", 11, 12, 10, 11 * 1.4f, 12 * 1.4f},
        {"past the largest", 40, 40, 16, 40 * 20.0f / 16, 40 * 20.0f / 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const BrushMarkGeometry g = getMarkUVsAndGeometrySize(brushAtlasTestMark(c.w, c.h), atlas);
        EXPECT_EQ(g.uvs.segmentSize, c.segment);
        EXPECT_EQ(g.uvs, atlas.getUVs(c.segment, true));
        EXPECT_FLOAT_EQ(g.size.x, c.quadW);
        EXPECT_FLOAT_EQ(g.size.y, c.quadH);
    }
    // Only the flag changes, not the segments: the same atlas now gives the unpadded coordinates,
    // and the quad is exactly the mark's size.
    atlas.metadata.antialiased = false;
    const BrushMarkGeometry plain = getMarkUVsAndGeometrySize(brushAtlasTestMark(10, 10), atlas);
    EXPECT_EQ(plain.uvs, atlas.getUVs(10, false));
    EXPECT_FLOAT_EQ(plain.size.x, 10);
}

// The six coordinates form two triangles that share the diagonal from (1, 0) to (0, 1). They are
// appended, so the {9, 9} already in the list must survive, as many marks can then fill one list.
TEST(BrushTextureAtlas, UVsAddSixCoordinatesInQuadOrder) {
    const BrushTextureUVs uvs{{0, 0}, {1, 0}, {0, 1}, {1, 1}, 4};
    std::vector<Float2> out{{9, 9}};
    uvs.add(out);
    const std::vector<Float2> expected{{9, 9}, {0, 0}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {1, 1}};
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace pemlark
