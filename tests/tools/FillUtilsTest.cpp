// The scanline flood fill and the gap detection on small CPU images: the refused inputs, the
// similarity and mask rules at their limits, seeded images against a breadth-first reference
// fill, and the gap rays at their lengths.
#include "engine/tools/fill/FillUtils.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace pemlark {
namespace {

constexpr BGRAPixel CLEAR{0, 0, 0, 0};
constexpr BGRAPixel WHITE{255, 255, 255, 255};
constexpr BGRAPixel BLACK{0, 0, 0, 255};
constexpr BGRAPixel RED{0, 0, 255, 255};
constexpr BGRAPixel FILL{10, 200, 30, 255};

// An owned CPU image of BGRA pixels with a PixelPointer view of it.
struct FillImage {
    int64_t width = 0, height = 0;
    std::vector<BGRAPixel> pixels;

    FillImage(int64_t w, int64_t h, BGRAPixel colour = CLEAR) : width(w), height(h), pixels(size_t(w * h), colour) {}
    // Rows of text, one character per pixel: '.' clear, '#' black, 'w' white, 'r' red.
    static FillImage parse(const std::vector<std::string>& rows) {
        FillImage image(int64_t(rows[0].size()), int64_t(rows.size()));
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x) {
                const char c = rows[y][x];
                image.at(int64_t(x), int64_t(y)) = c == '#' ? BLACK : c == 'w' ? WHITE : c == 'r' ? RED : CLEAR;
            }
        return image;
    }
    BGRAPixel& at(int64_t x, int64_t y) { return pixels[size_t(y * width + x)]; }
    [[nodiscard]] BGRAPixel at(int64_t x, int64_t y) const { return pixels[size_t(y * width + x)]; }
    PixelPointer<BGRAPixel> view() {
        PixelPointer<BGRAPixel> p;
        p.ptr = pixels.data();
        p.width = width;
        p.height = height;
        return p;
    }
    bool operator==(const FillImage& o) const {
        return width == o.width && height == o.height &&
               std::equal(pixels.begin(), pixels.end(), o.pixels.begin(), [](BGRAPixel a, BGRAPixel b) { return a == b; });
    }
};

// ---- refused input --------------------------------------------------------------------------

TEST(FillUtils, RefusedInputFillsNothingAndWritesNothing) {
    struct Case {
        const char* label;
        Int2 seed;
        int64_t referenceWidth, maskWidth;  // 0: none given
        int64_t maskAlpha;
    };
    const Case cases[] = {
        {"seed left of the image", {-1, 2}, 0, 0, 255},
        {"seed below the image", {2, 4}, 0, 0, 255},
        {"reference of another size", {1, 1}, 5, 0, 255},
        {"mask of another size", {1, 1}, 0, 3, 255},
        {"seed blocked by the mask", {1, 1}, 0, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FillImage image(4, 4, WHITE);
        FillImage reference(c.referenceWidth ? c.referenceWidth : 4, 4, WHITE);
        FillImage mask(c.maskWidth ? c.maskWidth : 4, 4, BGRAPixel{0, 0, 0, uint8_t(c.maskAlpha)});
        const FillImage imageBefore = image, referenceBefore = reference, maskBefore = mask;
        const IntRect box = FillUtils::scanlineFill(
            image.view(), c.seed, FILL, 10, c.maskWidth || c.maskAlpha != 255 ? std::optional(mask.view()) : std::nullopt,
            c.referenceWidth ? std::optional(reference.view()) : std::nullopt);
        EXPECT_EQ(box, IntRect::zero);
        EXPECT_TRUE(image == imageBefore);
        EXPECT_TRUE(reference == referenceBefore);
        EXPECT_TRUE(mask == maskBefore);
    }
    FillImage empty(0, 0);
    EXPECT_EQ(FillUtils::scanlineFill(empty.view(), {0, 0}, FILL, 0), IntRect::zero);
}

TEST(FillUtils, AOnePixelImageFillsItsPixel) {
    FillImage image(1, 1, RED);
    EXPECT_EQ(FillUtils::scanlineFill(image.view(), {0, 0}, FILL, 0), IntRect(0, 0, 1, 1));
    EXPECT_TRUE(image.at(0, 0) == FILL);
}

// ---- the similarity and mask rules at their limits -----------------------------------------

TEST(FillUtils, TheMaskLetsThroughAboveItsLimit) {
    struct Case {
        const char* label;
        uint8_t maskAlpha, threshold;
        bool fills;
    };
    const Case cases[] = {
        {"alpha 254 at threshold 0", 254, 0, false},
        {"alpha 255 at threshold 0", 255, 0, true},
        {"alpha 254 at threshold 1", 254, 1, true},
        {"alpha 1 at threshold 254", 1, 254, true},
        {"alpha 0 at threshold 255", 0, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FillImage image(3, 1, WHITE);
        FillImage mask(3, 1, BGRAPixel{0, 0, 0, c.maskAlpha});
        const IntRect box = FillUtils::scanlineFill(image.view(), {1, 0}, FILL, c.threshold, mask.view());
        EXPECT_EQ(box, c.fills ? IntRect(0, 0, 3, 1) : IntRect::zero);
    }
}

TEST(FillUtils, ThresholdsAtTheirEnds) {
    // An opaque seed at 255 spreads over every painted colour but never into transparency.
    FillImage image = FillImage::parse({"w#r.w"});
    EXPECT_EQ(FillUtils::scanlineFill(image.view(), {0, 0}, FILL, 255), IntRect(0, 0, 3, 1));
    EXPECT_TRUE(image.at(3, 0) == CLEAR);
    EXPECT_TRUE(image.at(4, 0) == WHITE);

    // Equal unpremultiplied colours of different alphas match at threshold 0.
    FillImage faded(3, 1);
    faded.at(0, 0) = BGRAPixel{0, 0, 200, 200};  // red at alpha 200
    faded.at(1, 0) = BGRAPixel{0, 0, 100, 100};  // red at alpha 100
    faded.at(2, 0) = BGRAPixel{0, 0, 99, 100};
    EXPECT_EQ(FillUtils::scanlineFill(faded.view(), {0, 0}, FILL, 0), IntRect(0, 0, 2, 1));
}

TEST(FillUtils, CornersDoNotConnectAndTheFillColourStops) {
    FillImage corner = FillImage::parse({
        "ww#",
        "ww#",
        "##w",
    });
    EXPECT_EQ(FillUtils::scanlineFill(corner.view(), {0, 0}, FILL, 0), IntRect(0, 0, 2, 2));
    EXPECT_TRUE(corner.at(2, 2) == WHITE) << "a diagonal neighbour is not filled";

    // A seed already of the fill colour: its exact copies around it stop the fill at once.
    FillImage same(3, 1, FILL);
    EXPECT_EQ(FillUtils::scanlineFill(same.view(), {1, 0}, FILL, 255), IntRect(1, 0, 1, 1));
}

TEST(FillUtils, ASeparateReferenceDecidesAndIsMarked) {
    FillImage reference = FillImage::parse({
        "ww#ww",
        "ww#ww",
    });
    FillImage out(5, 2);
    EXPECT_EQ(FillUtils::scanlineFill(out.view(), {4, 1}, FILL, 0, std::nullopt, reference.view()), IntRect(3, 0, 2, 2));
    for (int64_t y = 0; y < 2; ++y)
        for (int64_t x = 0; x < 5; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_TRUE(out.at(x, y) == (x >= 3 ? FILL : CLEAR));
            EXPECT_TRUE(reference.at(x, y) == (x >= 3 ? FILL : x == 2 ? BLACK : WHITE));
        }
}

// ---- seeded images against a breadth-first reference -----------------------------------------

// The 4-connected component of the seed under the same join rule, found breadth first.
std::vector<bool> referenceFill(const FillImage& ref, const FillImage* mask, Int2 seed, BGRAPixel fill,
                                uint8_t threshold) {
    std::vector<bool> filled(ref.pixels.size(), false);
    const auto index = [&](int64_t x, int64_t y) { return size_t(y * ref.width + x); };
    const uint8_t limit = uint8_t(254 - std::min<uint8_t>(threshold, 254));
    const BGRAPixel target = ref.at(seed.x, seed.y);
    if (mask && mask->at(seed.x, seed.y).a <= limit) return filled;
    const auto joins = [&](int64_t x, int64_t y) {
        const BGRAPixel p = ref.at(x, y);
        return !(p == fill) && BGRAPixel::areWithinWeighted(threshold, p, target) && (!mask || mask->at(x, y).a > limit);
    };
    std::deque<Int2> queue{seed};
    filled[index(seed.x, seed.y)] = true;
    while (!queue.empty()) {
        const Int2 p = queue.front();
        queue.pop_front();
        const Int2 next[] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
        for (const Int2 q : next) {
            if (q.x < 0 || q.y < 0 || q.x >= ref.width || q.y >= ref.height || filled[index(q.x, q.y)]) continue;
            if (!joins(q.x, q.y)) continue;
            filled[index(q.x, q.y)] = true;
            queue.push_back(q);
        }
    }
    return filled;
}

// A random image of blobs from a few colours, some of them faint or clear, so that runs start
// and end in every place.
FillImage randomFillImage(std::mt19937& rng, int64_t w, int64_t h) {
    const BGRAPixel palette[] = {WHITE, BLACK, RED, CLEAR, BGRAPixel{0, 0, 120, 120}, BGRAPixel{250, 250, 250, 255}, FILL};
    std::uniform_int_distribution<int> pick(0, int(std::size(palette)) - 1);
    FillImage image(w, h, palette[pick(rng)]);
    std::uniform_int_distribution<int64_t> xs(0, w - 1), ys(0, h - 1), sizes(1, std::max<int64_t>(w / 3, 1));
    for (int i = 0; i < 12; ++i) {
        const BGRAPixel c = palette[pick(rng)];
        const int64_t x0 = xs(rng), y0 = ys(rng), bw = sizes(rng), bh = sizes(rng);
        for (int64_t y = y0; y < std::min(h, y0 + bh); ++y)
            for (int64_t x = x0; x < std::min(w, x0 + bw); ++x) image.at(x, y) = c;
    }
    std::uniform_int_distribution<int> noise(0, 9);
    for (BGRAPixel& p : image.pixels)
        if (noise(rng) == 0) p = palette[pick(rng)];
    return image;
}

// The soft edge of the line that stopped a fill: the partly clear pixels from the fill towards
// the line's core are marked, up to the depth; the core, the far side's fringe, a ramp that falls
// again, clear pixels and the filled ones are not.
TEST(FillUtils, TheLineFringeRunsFromTheFillToTheLinesCore) {
    // One row: clear (seeded), then the line's edge, core and outer edge.
    const uint8_t alphas[] = {0, 0, 0, 60, 140, 220, 255, 255, 120, 0};
    FillImage reference(10, 1);
    for (int64_t x = 0; x < 10; ++x) reference.at(x, 0) = BGRAPixel{0, 0, 0, alphas[x]};
    FillImage out(10, 1);
    const IntRect filled = FillUtils::scanlineFill(out.view(), {0, 0}, FILL, 10, std::nullopt, reference.view());
    ASSERT_EQ(filled, IntRect(0, 0, 3, 1));
    const struct {
        int64_t depth;
        IntRect marked;
    } cases[] = {{1, {3, 0, 1, 1}}, {2, {3, 0, 2, 1}}, {4, {3, 0, 3, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        FillImage marks = out;
        EXPECT_EQ(FillUtils::markLineFringe(marks.view(), reference.view(), filled, c.depth), c.marked);
        for (int64_t x = 0; x < 10; ++x) {
            const bool fringe = x >= c.marked.origin.x && x < c.marked.origin.x + c.marked.size.x;
            EXPECT_EQ(marks.at(x, 0), fringe ? FillUtils::LINE_FRINGE : out.at(x, 0)) << x;
        }
    }
    // A ramp that falls again ends the fringe; a reference of another size marks nothing.
    FillImage falling = reference;
    falling.at(4, 0) = BGRAPixel{0, 0, 0, 30};
    FillImage marks = out;
    EXPECT_EQ(FillUtils::markLineFringe(marks.view(), falling.view(), filled, 4), IntRect(3, 0, 1, 1));
    FillImage other(4, 1);
    EXPECT_EQ(FillUtils::markLineFringe(marks.view(), other.view(), filled, 4), IntRect::zero);
}

TEST(FillUtils, SeededImagesFillTheBreadthFirstComponent) {
    std::mt19937 rng(20261219);
    const uint8_t thresholds[] = {0, 1, 5, 100, 254, 255};
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::uniform_int_distribution<int64_t> side(1, 40);
        const int64_t w = side(rng), h = side(rng);
        const FillImage source = randomFillImage(rng, w, h);
        const Int2 seed{std::uniform_int_distribution<int64_t>(0, w - 1)(rng),
                        std::uniform_int_distribution<int64_t>(0, h - 1)(rng)};
        const uint8_t threshold = thresholds[size_t(trial) % std::size(thresholds)];
        const bool withMask = trial % 3 == 1, separateReference = trial % 2 == 1;
        FillImage mask(w, h, WHITE);
        if (withMask)
            for (BGRAPixel& p : mask.pixels) p.a = uint8_t(std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? 100 : 255);

        const std::vector<bool> expected = referenceFill(source, withMask ? &mask : nullptr, seed, FILL, threshold);
        FillImage out = separateReference ? FillImage(w, h) : source;
        FillImage reference = source;
        const IntRect box = FillUtils::scanlineFill(out.view(), seed, FILL, threshold,
                                                    withMask ? std::optional(mask.view()) : std::nullopt,
                                                    separateReference ? std::optional(reference.view()) : std::nullopt);
        int64_t minX = w, minY = h, maxX = -1, maxY = -1;
        bool same = true;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const bool isFilled = expected[size_t(y * w + x)];
                const BGRAPixel untouched = separateReference ? CLEAR : source.at(x, y);
                same = same && out.at(x, y) == (isFilled ? FILL : untouched);
                if (separateReference) same = same && reference.at(x, y) == (isFilled ? FILL : source.at(x, y));
                if (isFilled) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
            }
        EXPECT_TRUE(same) << "the filled set differs from the breadth-first one";
        const IntRect expectedBox = maxX < 0 ? IntRect::zero : IntRect(minX, minY, maxX - minX + 1, maxY - minY + 1);
        EXPECT_EQ(box, expectedBox);
    }
}

// ---- gap detection --------------------------------------------------------------------------

// Alpha 0 in the out mask at each marked pixel, as a set of rows ('x' marked, '.' not).
std::vector<std::string> marks(const FillImage& mask) {
    std::vector<std::string> rows;
    for (int64_t y = 0; y < mask.height; ++y) {
        std::string row;
        for (int64_t x = 0; x < mask.width; ++x) row += mask.at(x, y).a == 0 ? 'x' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(FillUtils, AGapRayMarksItsPixelsOnlyWithinTheMaximum) {
    // Two barrier columns with four open pixels between them on row 10, on an image large enough
    // (40 wide: half-width 4) for the crossing test.
    const auto lineArt = [](bool barrierAcross) {
        FillImage image(40, 21, WHITE);
        image.at(10, 10) = BLACK;
        image.at(15, 10) = BLACK;
        if (barrierAcross) {  // across the middle of the ray, seen from either end
            image.at(12, 8) = BLACK;
            image.at(13, 8) = BLACK;
        }
        return image;
    };
    struct Case {
        const char* label;
        int64_t maxGapSize;
        bool barrierAcross;
        bool closes;
    };
    const Case cases[] = {
        {"maximum 5", 5, false, true},
        {"maximum 4", 4, false, false},
        {"maximum 40", 40, false, true},
        {"a barrier across the middle", 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FillImage image = lineArt(c.barrierAcross);
        FillImage mask(40, 21, BLACK);
        FillUtils::detectGaps(image.view(), mask.view(), {0, 0}, 0, c.maxGapSize);
        for (int64_t x = 11; x <= 14; ++x) EXPECT_EQ(mask.at(x, 10).a == 0, c.closes) << "x " << x;
        EXPECT_EQ(mask.at(10, 10).a, 255) << "barriers stay";
        EXPECT_TRUE(mask.at(11, 10).b == 0 && mask.at(11, 10).g == 0) << "colour bytes are left alone";
    }
}

TEST(FillUtils, NeighbouringBarriersAndSmallImagesCloseAsDrawn) {
    // Side by side barrier pixels have no gap between them; on an image under 10 pixels the
    // half-width is 0 so a short gap closes without a crossing test, even beside other lines.
    FillImage image = FillImage::parse({
        "wwwwwwww",
        "w##ww#ww",
        "wwwwwwww",
    });
    FillImage mask(8, 3, BLACK);
    FillUtils::detectGaps(image.view(), mask.view(), {0, 0}, 0, 3);
    const std::vector<std::string> rows = marks(mask);
    EXPECT_EQ(rows[1].substr(1, 2), "..") << "no gap between neighbours";
    EXPECT_EQ(rows[1].substr(3, 2), "xx") << "the two pixels between the barriers";
}

TEST(FillUtils, GapDetectionRefusesWhatWouldWriteOutOfBounds) {
    FillImage image = FillImage::parse({"w#ww#w"});
    struct Case {
        const char* label;
        int64_t maskWidth, maskHeight;
        Int2 touch;
        int64_t maxGapSize;
    };
    const Case cases[] = {
        {"a narrower mask", 5, 1, {0, 0}, 3},
        {"a mask of no rows", 6, 0, {0, 0}, 3},
        {"a maximum of 0, as a file may hold", 6, 1, {0, 0}, 0},
        {"a negative maximum", 6, 1, {0, 0}, -4},
        {"a touch outside", 6, 1, {6, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FillImage mask(c.maskWidth, c.maskHeight, BLACK);
        const FillImage before = mask;
        FillUtils::detectGaps(image.view(), mask.view(), c.touch, 0, c.maxGapSize);
        EXPECT_TRUE(mask == before);
    }
    FillImage wider(8, 2, BLACK);
    FillUtils::detectGaps(image.view(), wider.view(), {0, 0}, 0, 3);
    // The image's edges end rays too: the pixels beside them close as well.
    EXPECT_EQ(marks(wider)[0], "x.xx.x..") << "a larger mask is addressed by its own row length";
}

// Gap closing only blocks open pixels that lie within maxGapSize of a barrier, and a fill
// through the resulting mask covers a part of the fill without it.
TEST(FillUtils, SeededGapClosingOnlyNarrowsTheFill) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int64_t w = 48, h = 36;
        FillImage image(w, h, CLEAR);
        std::uniform_int_distribution<int64_t> xs(0, w - 1), ys(0, h - 1);
        for (int line = 0; line < 6; ++line) {  // broken straight strokes
            const int64_t x0 = xs(rng), y0 = ys(rng), x1 = xs(rng), y1 = ys(rng);
            for (int i = 0; i <= 64; ++i) {
                if (i % 13 < 3) continue;  // leave gaps
                image.at(x0 + (x1 - x0) * i / 64, y0 + (y1 - y0) * i / 64) = BLACK;
            }
        }
        const int64_t maxGap = std::uniform_int_distribution<int64_t>(1, 8)(rng);
        FillImage mask(w, h, BLACK);
        const Int2 touch{xs(rng), ys(rng)};
        FillUtils::detectGaps(image.view(), mask.view(), touch, 0, maxGap);
        const bool touchedPainted = image.at(touch.x, touch.y).a > 0;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                if (mask.at(x, y).a != 0) continue;
                const bool barrier = touchedPainted ? !(image.at(x, y) == image.at(touch.x, touch.y)) : image.at(x, y).a > 0;
                EXPECT_FALSE(barrier) << "a barrier pixel marked at " << x << "," << y;
                bool near = false;
                for (int64_t dy = -maxGap; dy <= maxGap && !near; ++dy)
                    for (int64_t dx = -maxGap; dx <= maxGap && !near; ++dx) {
                        const int64_t px = x + dx, py = y + dy;
                        if (px < 0 || py < 0 || px >= w || py >= h) continue;
                        near = touchedPainted ? !(image.at(px, py) == image.at(touch.x, touch.y)) : image.at(px, py).a > 0;
                    }
                EXPECT_TRUE(near) << "a mark farther than the maximum from every barrier at " << x << "," << y;
            }
        FillImage open = image, closed = image;
        (void)FillUtils::scanlineFill(open.view(), touch, FILL, 0);
        (void)FillUtils::scanlineFill(closed.view(), touch, FILL, 0, mask.view());
        for (size_t i = 0; i < open.pixels.size(); ++i)
            if (closed.pixels[i] == FILL && !(image.pixels[i] == FILL)) {
                EXPECT_TRUE(open.pixels[i] == FILL);
            }
    }
}

}  // namespace
}  // namespace pemlark
