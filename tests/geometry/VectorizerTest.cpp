/*
 * Checks how the alpha of a mask is turned into closed cubic paths, first through the whole call
 * and then through its parts: outline tracing, corner finding and curve fitting. Masks are drawn
 * from signed distance functions, and the resulting curves are measured against the same
 * functions, so no reference curves are stored. Tracing writes marks into the pixels it is given,
 * so a mask serves for one trace and tests that need another build a new one. The lower-level
 * tests pass point lists straight to the fitting functions.
 */
#include "engine/foundation/AffineTransform.hpp"
#include "engine/geometry/Vectorizer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace pemlark {
namespace {

// A mask whose alpha is the coverage of a shape given by its signed distance (negative inside),
// sampled at each pixel's point (x, y): the 50 % level lies on the shape's outline.
class Mask {
public:
    // The pixels are allocated here and belong to the mask, which releases them in its destructor.
    Mask(int64_t w, int64_t h, const std::function<double(double, double)>& signedDistance) : mPixels(w, h, BGRAPixel{}) {
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                // The edge is one pixel wide: a distance of 0 gives 0.5 and so alpha 128, -0.5 or
                // less gives 255, and 0.5 or more gives 0.
                double coverage = std::clamp(0.5 - signedDistance(static_cast<double>(x), static_cast<double>(y)), 0.0, 1.0);
                mPixels(x, y).a = static_cast<uint8_t>(std::lround(coverage * 255));
            }
    }
    ~Mask() { mPixels.deallocate(); }
    // Copying is ruled out because the destructor deallocates the pixels, and a block must be
    // released just once.
    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;
    // The const covers the pointer and not the pixels: tracing still writes its marks through it.
    const PixelPointer<BGRAPixel>& pixels() const { return mPixels; }

private:
    PixelPointer<BGRAPixel> mPixels;
};

std::function<double(double, double)> disc(double cx, double cy, double r) {
    // Captures by value, since the function is called after the parameters are gone.
    return [=](double x, double y) { return std::hypot(x - cx, y - cy) - r; };
}
std::function<double(double, double)> square(double x0, double y0, double x1, double y1) {
    return [=](double x, double y) {
        // Each term is the distance past the nearer of two sides, negative between them. For the
        // square from (10, 12) to (50, 44), the point (7, 8) gives 3 and 4 and so the corner
        // distance 5, while (12, 28) gives -2 and -16 and so -2.
        double dx = std::max(x0 - x, x - x1), dy = std::max(y0 - y, y - y1);
        return dx > 0 && dy > 0 ? std::hypot(dx, dy) : std::max(dx, dy);
    };
}

// Largest |outline distance| over samples of every curve of every path.
double maxOutlineError(const std::vector<std::vector<CubicBezier>>& paths, const std::function<double(double, double)>& sd) {
    // Takes 17 samples per curve, both ends included. It shows that the curves stay near the
    // outline, not that they cover all of it, so the tests pair it with path counts and closure.
    double worst = 0;
    for (const auto& path : paths)
        for (const CubicBezier& c : path)
            for (int i = 0; i <= 16; ++i) {
                Float2 p = c.point(static_cast<float>(i) / 16);
                worst = std::max(worst, std::abs(sd(p.x, p.y)));
            }
    return worst;
}

bool joined(const std::vector<CubicBezier>& path) {
    // Compares end points exactly, and the modulo ties the last curve back to the first. An empty
    // path would pass the loop, so it is turned down at the end.
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i].p3 != path[(i + 1) % path.size()].p0) return false;
    return !path.empty();
}

TEST(Vectorizer, EmptyAndSinglePixelImagesGiveNoPaths) {
    Mask empty(16, 16, [](double, double) { return 10.0; });
    EXPECT_TRUE(Vectorizer::vectorize(empty.pixels(), 0, AffineTransform::identity, {}).paths.empty());
    // One solid pixel has no outline that could enclose an area, so it is expected to give no
    // path.
    Mask dot(16, 16, [](double x, double y) { return x == 8 && y == 8 ? -1.0 : 10.0; });
    EXPECT_TRUE(Vectorizer::vectorize(dot.pixels(), 0, AffineTransform::identity, {}).paths.empty());
    EXPECT_TRUE(Vectorizer::traceOutlines(PixelPointer<BGRAPixel>()).empty());
}

TEST(Vectorizer, KnownShapesGiveClosedCurvesWithinAPixel) {
    struct Case {
        const char* label;
        std::function<double(double, double)> sd;
        size_t paths;
    };
    // The band is centred on radius 18 and reaches 6 to either side, so its outlines have radii 12
    // and 24 and give two paths.
    auto ringSd = [](double x, double y) { return std::abs(std::hypot(x - 32, y - 32) - 18) - 6; };
    const Case cases[] = {
        {"disc", disc(32, 32, 20), 1},
        {"square", square(10, 12, 50, 44), 1},
        {"ring", ringSd, 2},
        {"disc touching the border", disc(0, 32, 20), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (float smoothing : {0.0f, 0.3f}) {
            // A fresh mask for each smoothing value, because the marks of the first trace would
            // hide the outline from the second.
            Mask mask(64, 64, c.sd);
            RGBAColor color(0.2f, 0.4f, 0.6f, 1);
            Vectorizer::Output out = Vectorizer::vectorize(mask.pixels(), smoothing, AffineTransform::identity, color);
            EXPECT_EQ(out.color, color);
            ASSERT_EQ(out.paths.size(), c.paths);
            for (const auto& path : out.paths) EXPECT_TRUE(joined(path));
            // Smoothing allows a looser fit; without it the curves stay within a pixel.
            if (smoothing == 0 && std::string(c.label) != "disc touching the border") {
                // The disc at the border is left out because its path also follows the image edge,
                // which isn't part of the circle: at (0, 32) the distance function gives -20.
                EXPECT_LT(maxOutlineError(out.paths, c.sd), 1.0);
            }
        }
    }
}

TEST(Vectorizer, BorderAreaIsTracedAlongTheBorder) {
    Mask mask(64, 64, disc(0, 32, 20));
    Vectorizer::Output out = Vectorizer::vectorize(mask.pixels(), 0, AffineTransform::identity, {});
    ASSERT_EQ(out.paths.size(), 1u);
    // The part of the outline on the image's left edge runs along x = 0 or just inside it.
    bool alongBorder = false;
    // Looks for a curve that starts near the left edge and within 10 of the disc's middle row. The
    // disc meets that edge from y = 12 to y = 52.
    for (const CubicBezier& c : out.paths[0]) alongBorder |= c.p0.x < 1.5f && std::abs(c.p0.y - 32) < 10;
    EXPECT_TRUE(alongBorder);
    double worst = 0;
    for (const CubicBezier& c : out.paths[0])
        for (int i = 0; i <= 16; ++i) {
            Float2 p = c.point(static_cast<float>(i) / 16);
            // The clamped neighbour of a border pixel is itself: its edge point lies up to two
            // pixels outwards.
            double outsideBand = p.x < -2 ? -2 - p.x : (p.x > 0 ? p.x : 0.0);
            // A sample may be near the circle or near the band of x from -2 to 0, and the smaller
            // distance counts. The point (-3, 32) is 17 from the circle but 1 from the band, so it
            // scores 1.
            worst = std::max(worst, std::min(std::abs(std::hypot(p.x, p.y - 32.0) - 20), outsideBand));
        }
    EXPECT_LT(worst, 1.0);
}

TEST(Vectorizer, TransformMapsEveryPoint) {
    Mask a(64, 64, disc(32, 32, 20));
    Mask b(64, 64, disc(32, 32, 20));
    AffineTransform t = AffineTransform::forScale({2, 2}, {0, 0}) * AffineTransform::identity;
    // Set after the scaling, so the shift isn't doubled: x becomes 2x + 100 and y becomes 2y.
    t.tx = 100;
    auto plain = Vectorizer::vectorize(a.pixels(), 0, AffineTransform::identity, {}).paths;
    auto mapped = Vectorizer::vectorize(b.pixels(), 0, t, {}).paths;
    ASSERT_EQ(plain.size(), mapped.size());
    // The curve counts must match, so the fit may not depend on the transform; otherwise the
    // curves couldn't be compared one by one.
    ASSERT_EQ(plain[0].size(), mapped[0].size());
    for (size_t i = 0; i < plain[0].size(); ++i) EXPECT_LT(length(t * plain[0][i].p1 - mapped[0][i].p1), 1e-3f);
}

TEST(Vectorizer, TracingMarksBoundaryPixels) {
    Mask mask(64, 64, disc(32, 32, 12));
    std::vector<Vectorizer::PixelPath> outlines = Vectorizer::traceOutlines(mask.pixels());
    ASSERT_EQ(outlines.size(), 1u);
    const PixelPointer<BGRAPixel>& px = mask.pixels();
    auto solid = [&](int64_t x, int64_t y) { return px(x, y).a >= Vectorizer::SOLID_ALPHA; };
    int64_t marked = 0;
    // Leaves out the outermost pixels so that the 3 × 3 neighbourhood below stays within the
    // image.
    for (int64_t y = 1; y < 63; ++y)
        for (int64_t x = 1; x < 63; ++x) {
            if (px(x, y).r != Vectorizer::VISITED_MARK) continue;
            ++marked;
            // Only solid pixels next to a transparent one are walked.
            EXPECT_TRUE(solid(x, y));
            bool edge = false;
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx) edge |= !solid(x + dx, y + dy);
            // Diagonal neighbours count as well, so a pixel that touches the outside just at a
            // corner may be marked.
            EXPECT_TRUE(edge) << x << ", " << y;
        }
    EXPECT_GT(marked, 50);  // about the circumference, 2π · 12
    // The centre is 12 pixels from the outline and must be left unmarked.
    EXPECT_EQ(px(32, 32).r, 0);
    // The marks keep a second pass from tracing the same outline again.
    EXPECT_TRUE(Vectorizer::traceOutlines(px).empty());
}

TEST(Vectorizer, CornersOfStraightRunsAndNoneOnCircles) {
    // A right triangle: 10 points along x, 9 up the right side, 8 back down the diagonal.
    std::vector<Float2> triangle;
    // The first point isn't repeated at the end, since the list is taken as closed. Index 9 is (9,
    // 0), where the right angle is.
    for (int i = 0; i < 10; ++i) triangle.push_back({static_cast<float>(i), 0});
    for (int i = 1; i < 10; ++i) triangle.push_back({9, static_cast<float>(i)});
    for (int i = 8; i >= 1; --i) triangle.push_back({static_cast<float>(i), static_cast<float>(i)});
    std::vector<int64_t> found = Vectorizer::findCorners(triangle);
    // Asks just for the right angle; the two sharper corners may be reported at any index.
    EXPECT_NE(std::find(found.begin(), found.end(), 9), found.end());

    std::vector<Float2> circle;
    // 120 steps of 3° make one full turn.
    for (int i = 0; i < 120; ++i) circle.push_back({50 * std::cos(i * 0.0523599f), 50 * std::sin(i * 0.0523599f)});
    // A smooth outline has no corners, yet index 0 is returned, so that fitting has a place to
    // start.
    EXPECT_EQ(Vectorizer::findCorners(circle), (std::vector<int64_t>{0}));
    // Four steps of 3° turn the direction by 12°, whose cosine is about 0.978.
    EXPECT_NEAR(Vectorizer::turningCosine(circle, 5, 4), std::cos(4 * 0.0523599), 1e-3);
}

double pathLength(const std::vector<CubicBezier>& path) {
    double total = 0;
    for (const CubicBezier& c : path)
        for (int i = 0; i < 32; ++i) total += length(c.point((i + 1) / 32.0f) - c.point(i / 32.0f));
    return total;
}

TEST(Vectorizer, CornersOutOfOrderStillCoverTheOutlineOnce) {
    std::vector<Float2> circle;
    for (int i = 0; i < 100; ++i) circle.push_back({50 * std::cos(i * 0.0628319f), 50 * std::sin(i * 0.0628319f)});
    double expected = pathLength(Vectorizer::fitClosedPath(circle, {0, 29, 30, 60}, 0, AffineTransform::identity));
    // Taking the corners as listed would wrap from 30 forwards to 29, 99 steps in place of 1. The
    // spans would then add up to 200 steps instead of 100 and double the length.
    double swapped = pathLength(Vectorizer::fitClosedPath(circle, {0, 30, 29, 60}, 0, AffineTransform::identity));
    EXPECT_NEAR(expected, 2 * M_PI * 50, 2);
    EXPECT_NEAR(swapped, expected, 1e-3);
}

TEST(Vectorizer, FitSmallPointSets) {
    std::vector<Float2> two = {{0, 0}, {10, 20}};
    auto s = Vectorizer::fitCubic(two, 0, 2, false, 0);
    ASSERT_EQ(s.size(), 1u);
    // With two points there is nothing to fit, so the controls are set at 0.33 and 0.66 of the way
    // along the line.
    EXPECT_LT(length(s[0].bezier.p1 - Float2(3.3f, 6.6f)), 1e-5f);
    EXPECT_LT(length(s[0].bezier.p2 - Float2(6.6f, 13.2f)), 1e-5f);
    EXPECT_EQ(s[0].startIndex, 0);
    // The end passed in is exclusive, 2 here, while the segment's `endIndex` is the last point it
    // covers.
    EXPECT_EQ(s[0].endIndex, 1);

    std::vector<Float2> three = {{0, 0}, {5, 8}, {10, 0}};
    auto q = Vectorizer::fitCubic(three, 0, 3, true, 0);
    ASSERT_EQ(q.size(), 1u);
    // With three points the curve passes through the middle one at parameter 0.5.
    EXPECT_LT(length(q[0].bezier.point(0.5f) - three[1]), 1e-4f);
    EXPECT_EQ(q[0].bezier.p0, three[0]);
    EXPECT_EQ(q[0].bezier.p3, three[2]);

    // A cubic's own samples are fitted exactly, ends included.
    CubicBezier c({0, 0}, {10, 30}, {40, -20}, {50, 10});
    std::vector<Float2> samples;
    for (int i = 0; i <= 20; ++i) samples.push_back(c.point(i / 20.0f));
    auto f = Vectorizer::fitCubic(samples, 0, 21, true, 0);
    ASSERT_EQ(f.size(), 1u);
    // The samples are evenly spaced in the parameter but not in length, so the controls come back
    // close and not exact.
    EXPECT_LT(length(f[0].bezier.p1 - c.p1), 0.05f);
    EXPECT_LT(length(f[0].bezier.p2 - c.p2), 0.05f);
}

TEST(Vectorizer, FitSplitsUntilTheErrorIsAllowed) {
    std::vector<Float2> straight;
    for (int i = 0; i < 40; ++i) straight.push_back({static_cast<float>(i), 2.0f * static_cast<float>(i)});
    EXPECT_EQ(Vectorizer::fitCubic(straight, 0, 40, false, 0).size(), 1u);

    std::vector<Float2> zigzag;
    // The points jump between 1 and -1, which one smooth cubic can't follow, so a tight limit
    // forces splits.
    for (int i = 0; i < 41; ++i) zigzag.push_back({static_cast<float>(i), i % 2 ? 1.0f : -1.0f});
    for (bool precise : {false, true}) {
        SCOPED_TRACE(precise);
        float allowed = precise ? 0.001f : 0.05f;
        // A sub-range of the points, with the indices referring to the whole array.
        auto segments = Vectorizer::fitCubic(zigzag, 3, 38, precise, 0);
        ASSERT_GT(segments.size(), 1u);
        // The range 3 to 38 excludes its end, so the last index is 37. Indices counted from the
        // start of the range would give 0 and 34.
        EXPECT_EQ(segments.front().startIndex, 3);
        EXPECT_EQ(segments.back().endIndex, 37);
        for (size_t i = 0; i < segments.size(); ++i) {
            const auto& s = segments[i];
            if (i + 1 < segments.size()) {
                // Neighbouring segments share a point. Together with the exact end points checked
                // below, this makes the curves join without a gap.
                EXPECT_EQ(segments[i + 1].startIndex, s.endIndex);
            }
            EXPECT_EQ(s.bezier.p0, zigzag[static_cast<size_t>(s.startIndex)]);
            EXPECT_EQ(s.bezier.p3, zigzag[static_cast<size_t>(s.endIndex)]);
            // Both indices are inclusive, hence the extra one.
            int64_t n = s.endIndex - s.startIndex + 1;
            // Segments of up to 5 points aren't held to the error limit.
            if (n > 5) {
                CubicBezier unsmoothed = s.bezier;
                float err = unsmoothed.averageSquaredError(std::span<const Float2>(zigzag).subspan(static_cast<size_t>(s.startIndex), static_cast<size_t>(n)));
                // The bound is looser than the allowed error: 2 × 0.001 = 0.002 for the precise
                // fit and 10 × 0.05 = 0.5 otherwise.
                EXPECT_LE(err, (precise ? 2.0f : 10.0f) * allowed) << i;
            }
        }
    }
    // Smoothing 1 allows an error of 3: one curve for the whole zig-zag.
    EXPECT_EQ(Vectorizer::fitCubic(zigzag, 0, 41, false, 1).size(), 1u);
}

TEST(Vectorizer, DegenerateInputsLeaveControlsFinite) {
    // Twelve equal points give an outline without length, where a division by the total length
    // would yield NaN.
    std::vector<Float2> same(12, Float2{3, 3});
    auto s = Vectorizer::fitCubic(same, 0, 12, true, 0);
    ASSERT_FALSE(s.empty());
    // The points lie on one line, turn round three times and end where they began, so the line
    // from first to last has no length or direction to fall back on.
    std::vector<Float2> back = {{0, 0}, {5, 0}, {10, 0}, {5, 0}, {0, 0}, {5, 0}, {10, 0}, {5, 0}, {0, 0}};
    for (const auto& seg : Vectorizer::fitCubic(back, 0, 9, true, 0)) {
        EXPECT_TRUE(std::isfinite(seg.bezier.p1.x) && std::isfinite(seg.bezier.p2.y));
    }
}

}  // namespace
}  // namespace pemlark
