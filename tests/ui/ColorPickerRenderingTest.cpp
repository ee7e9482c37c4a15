/*
 * Draws the colour picker's square and triangle twice, with GPU commands into a texture and with a
 * bitmap context in memory, and checks the pixels. Both routes end in a Picture of tightly packed
 * BGRA bytes, so the same checks read either. Expected colours come from colorsys in a child
 * process, so the tests need python3 on the path as well as a graphics device. Chosen points are
 * held to within one step of 255 of those colours; inside the triangle the two pictures are also
 * compared with each other.
 */
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/ui/color/ColorPickerRendering.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Texture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using Pixel = std::array<int, 4>;  // r, g, b, a as 0-255

// python3's colorsys for each (h, s, v), as 0-1 components.
std::vector<std::array<double, 3>> pythonHsvToRgb(const std::vector<std::array<double, 3>>& hsv) {
    // Python source such as [(0.300000,0.001667,0.997500),], where the trailing comma is allowed.
    // The six decimals of std::to_string are far finer than one step of 255.
    std::string list = "[";
    for (const auto& c : hsv) list += "(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "),";
    list += "]";
    const std::string command =
        "python3 -c \"import colorsys; [print(*colorsys.hsv_to_rgb(*c)) for c in " + list + "]\"";
    std::vector<std::array<double, 3>> rgb;
    FILE* out = ::popen(command.c_str(), "r");
    EXPECT_NE(out, nullptr);
    if (!out) return rgb;
    // One printed line becomes one colour, in input order. If python3 fails the result is short,
    // which is why the callers assert its size before indexing.
    std::array<double, 3> c{};
    while (std::fscanf(out, "%lf %lf %lf", &c[0], &c[1], &c[2]) == 3) rgb.push_back(c);
    EXPECT_EQ(::pclose(out), 0);
    return rgb;
}

struct Picture {
    int64_t width = 0, height = 0;
    std::vector<uint8_t> bgra;
    // Rows follow each other without padding: in a picture 300 wide, (299, 1) starts at byte (300
    // + 299) * 4 = 2396. Blue is stored first, so bytes 2 and 0 trade places. The caller keeps x
    // and y in range.
    [[nodiscard]] Pixel at(int64_t x, int64_t y) const {
        const uint8_t* p = &bgra[size_t((y * width + x) * 4)];
        return {p[2], p[1], p[0], p[3]};
    }
};

std::shared_ptr<gpu::Texture> target(int64_t w, int64_t h) {
    gpu::TextureDescriptor d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::bgra8Unorm, uint32_t(w), uint32_t(h), false);
    d.usage = gpu::TEXTURE_USAGE_RENDER_TARGET | gpu::TEXTURE_USAGE_SHADER_READ;
    return GraphicsDevice::shared().makeTexture(d);
}

Picture readBack(const gpu::Texture& texture) {
    Picture p{texture.width(), texture.height(), std::vector<uint8_t>(size_t(texture.width() * texture.height() * 4))};
    texture.getBytes(p.bgra.data(), size_t(p.width * 4), gpu::Region::make2D(0, 0, texture.width(), texture.height()), 0);
    return p;
}

Picture gpuPicture(bool triangle, int64_t w, int64_t h, RGBColor hue) {
    auto texture = target(w, h);
    std::shared_ptr<gpu::Texture> msaa;
    auto commandBuffer = GraphicsDevice::shared().makeCommandBuffer();
    if (triangle)
        colorpicker::encodeTriangle(*commandBuffer, texture, hue, msaa);
    else
        colorpicker::encodeSquare(*commandBuffer, texture, hue);
    commandBuffer->commit();
    // The texture may be read only once the GPU has finished writing it.
    commandBuffer->waitUntilCompleted();
    return readBack(*texture);
}

Picture cairoPicture(bool triangle, int64_t w, int64_t h, RGBColor hue) {
    auto context = std::move(*graphics::BitmapContext::make(w, h));
    if (triangle)
        colorpicker::drawTriangle(*context, hue);
    else
        colorpicker::drawSquare(*context, hue);
    Picture p{w, h, std::vector<uint8_t>(size_t(w * h * 4))};
    const std::byte* rows = context->pixels();
    // Copied row by row because the context's rows may be longer than w * 4 bytes, while Picture
    // has no padding.
    for (int64_t y = 0; y < h; ++y)
        std::memcpy(&p.bgra[size_t(y * w * 4)], rows + y * context->bytesPerRow(), size_t(w * 4));
    return p;
}

// The expected component is rounded to a byte first, so 0.5 becomes 128. The tolerance covers the
// colour channels; alpha has to be exactly 255.
void expectNear(const Pixel& pixel, const std::array<double, 3>& rgb, int tolerance, const std::string& where) {
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(std::abs(pixel[size_t(i)] - int(std::lround(rgb[size_t(i)] * 255))), tolerance) << where << " channel " << i;
    EXPECT_EQ(pixel[3], 255) << where;
}

TEST(ColorPickerRendering, SquareMatchesTheHsvColourOfEachPixel) {
    const int64_t w = 300, h = 200;
    const float hues[] = {0.0f, 0.3f, 0.62f};
    for (const float hue : hues) {
        SCOPED_TRACE(hue);
        const Picture gpuRoute = gpuPicture(false, w, h, HSVColor(hue, 1, 1).toRGB());
        const Picture cairoRoute = cairoPicture(false, w, h, HSVColor(hue, 1, 1).toRGB());
        // Corners, edge midpoints and the centre, at pixel centres.
        const std::vector<std::array<int64_t, 2>> points = {{0, 0},       {w - 1, 0},     {0, h - 1}, {w - 1, h - 1},
                                                            {w / 2, 0},   {w - 1, h / 2}, {w / 2, h - 1}, {0, h / 2},
                                                            {w / 2, h / 2}};
        std::vector<std::array<double, 3>> hsv;
        // Saturation grows to the right and value falls downwards, sampled at the pixel's middle:
        // (0, 0) of 300 by 200 has s = 0.5 / 300 = 0.0017 and v = 1 - 0.5 / 200 = 0.9975, not
        // quite white.
        for (const auto& p : points) hsv.push_back({hue, (double(p[0]) + 0.5) / double(w), 1 - (double(p[1]) + 0.5) / double(h)});
        const auto expected = pythonHsvToRgb(hsv);
        ASSERT_EQ(expected.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            const std::string where = "(" + std::to_string(points[i][0]) + ", " + std::to_string(points[i][1]) + ")";
            expectNear(gpuRoute.at(points[i][0], points[i][1]), expected[i], 1, "gpu " + where);
            expectNear(cairoRoute.at(points[i][0], points[i][1]), expected[i], 1, "cairo " + where);
        }
    }
}

TEST(ColorPickerRendering, TriangleCornersAreWhiteBlackAndThePureHueByBothRoutes) {
    const int64_t w = 900, h = 1039;  // 1.5·rIn × √3·rIn for rIn = 600
    const float hue = 0.55f;
    const Picture gpuRoute = gpuPicture(true, w, h, HSVColor(hue, 1, 1).toRGB());
    const Picture cairoRoute = cairoPicture(true, w, h, HSVColor(hue, 1, 1).toRGB());
    const auto corners = pythonHsvToRgb({{hue, 0, 1}, {hue, 1, 1}, {hue, 0, 0}});
    ASSERT_EQ(corners.size(), 3u);
    // Corners of the triangle view: (0, 0), (w, h/2), (0, h); points one pixel inside each.
    const struct {
        int64_t x, y;
        size_t corner;
    } samples[] = {{0, 1, 0}, {w - 2, h / 2, 1}, {0, h - 2, 2}};
    for (const auto& s : samples) {
        const std::string where = "(" + std::to_string(s.x) + ", " + std::to_string(s.y) + ")";
        expectNear(gpuRoute.at(s.x, s.y), corners[s.corner], 1, "gpu " + where);
        expectNear(cairoRoute.at(s.x, s.y), corners[s.corner], 1, "cairo " + where);
    }
    // Outside the triangle: transparent.
    EXPECT_EQ(gpuRoute.at(w - 1, 0)[3], 0);
    // Inside, the two routes agree.
    for (int64_t y = h / 4; y < 3 * h / 4; y += 37)
        for (int64_t x = 5; x < w / 3; x += 41) {
            // At a quarter and at three quarters of the height the triangle reaches about x = 450,
            // so samples below x = 300 stay clear of its slanted edges, where the routes may
            // smooth differently.
            const Pixel a = gpuRoute.at(x, y), b = cairoRoute.at(x, y);
            for (size_t i = 0; i < 4; ++i) EXPECT_LE(std::abs(a[i] - b[i]), 1) << x << ", " << y << " channel " << i;
        }
}

}  // namespace
}  // namespace pemlark
