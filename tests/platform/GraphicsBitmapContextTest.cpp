// The bitmap context: drawing over a caller's rows, the bounded destination modes, clips to a
// path's outside, gradients padded at both ends, and input that Cairo would refuse for good
// (singular transforms, bad dashes, non-finite points) drawing nothing while the context goes on.
#include "platform/graphics/BitmapContext.hpp"

#include "platform/graphics/Path.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace pemlark::graphics {
namespace {

using Bgra = std::array<int, 4>;

Bgra bitmapPixel(BitmapContext& c, int64_t x, int64_t y) {
    const std::byte* p = c.pixels() + y * c.bytesPerRow() + x * 4;
    return {int(p[0]), int(p[1]), int(p[2]), int(p[3])};
}

Path bitmapSquare(double x, double y, double side) {
    Path p;
    p.moveTo({x, y});
    p.addLineTo({x + side, y});
    p.addLineTo({x + side, y + side});
    p.addLineTo({x, y + side});
    p.closeSubpath();
    return p;
}

std::unique_ptr<BitmapContext> bitmapFilled(int64_t side, Color color) {
    auto c = std::move(*BitmapContext::make(side, side));
    c->setFillColor(color);
    const Rect whole{{0, 0}, {double(side), double(side)}};
    c->fill({&whole, 1});
    return c;
}

TEST(BitmapContext, DrawsOverTheCallersRowsAndRefusesRowsTooShort) {
    constexpr int64_t W = 5, H = 3, STRIDE = 32;
    std::vector<std::byte> rows(STRIDE * H, std::byte{0x7f});
    auto owner = std::make_shared<int>(1);
    {
        auto context = BitmapContext::makeOver(rows.data(), W, H, STRIDE, owner);
        ASSERT_TRUE(context);
        EXPECT_EQ((*context)->bytesPerRow(), STRIDE);
        EXPECT_EQ(owner.use_count(), 2);
        (*context)->setFillColor({1, 0, 0, 1});
        const Rect whole{{0, 0}, {W, H}};
        (*context)->fill({&whole, 1});
        (void)(*context)->pixels();
    }
    EXPECT_EQ(owner.use_count(), 1);
    for (int64_t y = 0; y < H; ++y) {
        // Opaque red in BGRA order over the row, the padding after it untouched.
        EXPECT_EQ(rows[size_t(y * STRIDE + 2)], std::byte{255});
        EXPECT_EQ(rows[size_t(y * STRIDE + (W - 1) * 4 + 3)], std::byte{255});
        EXPECT_EQ(rows[size_t(y * STRIDE + W * 4)], std::byte{0x7f});
    }
    EXPECT_FALSE(BitmapContext::makeOver(rows.data(), W, H, W * 4 - 4));
    EXPECT_FALSE(BitmapContext::makeOver(rows.data(), W, H, W * 4 + 2));
    EXPECT_FALSE(BitmapContext::makeOver(nullptr, W, H, STRIDE));
    EXPECT_FALSE(BitmapContext::makeOver(rows.data(), 0, H, STRIDE));
}

// Destination-in scales the destination by the source's alpha inside the shape only; outside,
// every mode leaves the destination as it was.
TEST(BitmapContext, DestinationModesChangeOnlyPixelsInsideTheShape) {
    struct Case {
        BlendMode mode;
        double alpha;
        int insideAlpha;
    };
    for (const Case& c : {Case{BlendMode::destinationIn, 0.25, 64}, Case{BlendMode::destinationIn, 0.0, 0},
                          Case{BlendMode::destinationOut, 0.25, 191}, Case{BlendMode::destinationOut, 1.0, 0}}) {
        auto context = bitmapFilled(16, {0, 0, 1, 1});
        context->setBlendMode(c.mode);
        context->setFillColor({1, 0, 0, c.alpha});
        context->addPath(bitmapSquare(4, 4, 8));
        context->fillPath(FillRule::winding);
        EXPECT_NEAR(bitmapPixel(*context, 8, 8)[3], c.insideAlpha, 1) << int(c.mode) << " " << c.alpha;
        EXPECT_NEAR(bitmapPixel(*context, 8, 8)[0], c.insideAlpha, 1);  // premultiplied blue follows alpha
        EXPECT_EQ(bitmapPixel(*context, 1, 1), (Bgra{255, 0, 0, 255}));
        EXPECT_EQ(bitmapPixel(*context, 14, 8), (Bgra{255, 0, 0, 255}));
    }
}

// The surface-covering rectangle with the path, clipped even-odd, leaves the path's outside.
TEST(BitmapContext, ClipToTheOutsideOfAPathUnderATransform) {
    auto context = std::move(*BitmapContext::make(20, 20));
    context->concatCTM({2, 0, 0, -2, 0, 20});  // scaled and flipped: the rectangle must still cover
    context->addPath(bitmapSquare(2, 2, 6));
    context->addRectCoveringSurface();
    context->clip(FillRule::evenOdd);
    context->setFillColor({0, 1, 0, 1});
    context->addRect({{-100, -100}, {200, 200}});
    context->fillPath(FillRule::winding);
    EXPECT_EQ(bitmapPixel(*context, 10, 10), (Bgra{0, 0, 0, 0}));  // inside the square
    EXPECT_EQ(bitmapPixel(*context, 1, 1), (Bgra{0, 255, 0, 255}));
    EXPECT_EQ(bitmapPixel(*context, 19, 19), (Bgra{0, 255, 0, 255}));
    EXPECT_EQ(bitmapPixel(*context, 0, 19), (Bgra{0, 255, 0, 255}));
}

TEST(BitmapContext, GradientsPadBeyondTheirEndsAndOneWithoutStopsDrawsNothing) {
    auto context = std::move(*BitmapContext::make(40, 4));
    Gradient g;
    g.stops = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
    g.start = {10, 0};
    g.end = {30, 0};
    context->drawGradient(g);
    EXPECT_EQ(bitmapPixel(*context, 0, 2), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(bitmapPixel(*context, 39, 2), (Bgra{255, 0, 0, 255}));
    // Pixel centres: x = 20.5 lies at 0.525 of the axis.
    EXPECT_NEAR(bitmapPixel(*context, 20, 2)[2], 255 * (1 - 0.525), 2);

    auto empty = std::move(*BitmapContext::make(8, 8));
    for (Gradient bad : {Gradient{}, [&] {
                             Gradient n = g;
                             n.end.x = std::numeric_limits<double>::quiet_NaN();
                             return n;
                         }()}) {
        empty->drawGradient(bad);
        empty->addPath(bitmapSquare(0, 0, 8));
        empty->strokePath(bad);
    }
    EXPECT_EQ(bitmapPixel(*empty, 4, 4), (Bgra{0, 0, 0, 0}));

    // Radial: the start colour at the centre, the end colour from the radius on.
    auto radial = std::move(*BitmapContext::make(40, 40));
    Gradient r;
    r.kind = Gradient::Kind::radial;
    r.stops = g.stops;
    r.start = r.end = {20, 20};
    r.endRadius = 10;
    radial->drawGradient(r);
    EXPECT_NEAR(bitmapPixel(*radial, 20, 20)[2], 255 * (1 - std::sqrt(0.5) / 10), 2);
    EXPECT_EQ(bitmapPixel(*radial, 0, 0), (Bgra{255, 0, 0, 255}));
}

// Cairo keeps an error for good; none of these may break the drawing that follows.
TEST(BitmapContext, InputCairoRefusesDrawsNothingAndTheContextGoesOn) {
    auto context = std::move(*BitmapContext::make(16, 16));
    const double nan = std::numeric_limits<double>::quiet_NaN();

    context->saveGState();
    context->concatCTM({0, 0, 0, 0, 0, 0});
    context->addPath(bitmapSquare(0, 0, 16));
    context->fillPath(FillRule::winding);
    context->concatCTM({1, 0, 0, 1, 0, 0});
    context->restoreGState();

    context->saveGState();
    context->concatCTM({nan, 0, 0, 1, 0, 0});
    context->addPath(bitmapSquare(0, 0, 16));
    context->fillPath(FillRule::winding);
    context->restoreGState();

    Path broken = bitmapSquare(0, 0, 16);
    broken.addLineTo({nan, 3});
    context->addPath(broken);
    context->fillPath(FillRule::winding);

    for (std::vector<double> dash : {std::vector<double>{0, 0}, {-1, 2}, {nan}, {}}) {
        context->setLineDash(0, dash);
        context->setLineWidth(nan);
        context->setMiterLimit(-1);
        context->restoreGState();  // without a matching save
    }
    EXPECT_EQ(bitmapPixel(*context, 8, 8), (Bgra{0, 0, 0, 0}));

    // A continuous line of width 2 along row 8 after the refused dashes.
    context->setStrokeColor({1, 1, 1, 1});
    context->setLineWidth(2);
    Path line;
    line.moveTo({0, 8});
    line.addLineTo({16, 8});
    context->addPath(line);
    context->strokePath();
    for (int64_t x : {1, 5, 9, 14}) EXPECT_EQ(bitmapPixel(*context, x, 8), (Bgra{255, 255, 255, 255})) << x;
}

TEST(BitmapContext, SavedStatesKeepColoursTransformAndBlendMode) {
    auto context = std::move(*BitmapContext::make(8, 8));
    context->setFillColor({1, 0, 0, 1});
    context->saveGState();
    context->setFillColor({0, 1, 0, 1});
    context->setBlendMode(BlendMode::destinationOut);
    context->concatCTM({1, 0, 0, 1, 4, 0});
    EXPECT_EQ(context->ctm(), (AffineTransform{1, 0, 0, 1, 4, 0}));
    context->restoreGState();
    EXPECT_EQ(context->ctm(), AffineTransform::identity);
    context->addRect({{0, 0}, {2, 2}});
    context->fillPath(FillRule::winding);
    EXPECT_EQ(bitmapPixel(*context, 1, 1), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(bitmapPixel(*context, 5, 1), (Bgra{0, 0, 0, 0}));
}

}  // namespace
}  // namespace pemlark::graphics
