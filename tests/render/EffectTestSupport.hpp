#pragma once
// Half-float targets for the effect passes: RGBA float pixels written into and read back from
// rgba16 textures, and one render of a node list into a main target.
#include "tests/testkit/RendererTestSupport.hpp"

#include "platform/gpu/Half.hpp"

#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace pemlark::test {

using Rgba = std::array<float, 4>;

// Row-major RGBA pixels of a size.
struct RgbaImage {
    Int2 size;
    std::vector<Rgba> pixels;
    RgbaImage(Int2 s, Rgba fill = {0, 0, 0, 0}) : size(s), pixels(size_t(s.x * s.y), fill) {}
    Rgba& at(int64_t x, int64_t y) { return pixels[size_t(y * size.x + x)]; }
    [[nodiscard]] const Rgba& at(int64_t x, int64_t y) const { return pixels[size_t(y * size.x + x)]; }
};

inline void writeRgba(const Texture& texture, const RgbaImage& image) {
    std::vector<std::byte> bytes(image.pixels.size() * 8);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        for (size_t c = 0; c < 4; ++c) {
            const uint16_t h = gpu::halfFromFloat(image.pixels[i][c]);
            std::memcpy(bytes.data() + (i * 4 + c) * 2, &h, 2);
        }
    Texture::write(bytes, texture, std::nullopt, 0);
}

inline RgbaImage readRgba(const Texture& texture) {
    RgbaImage image(texture.size());
    const std::vector<std::byte> bytes = Texture::getPixelData(texture, std::nullopt, 0);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        for (size_t c = 0; c < 4; ++c) {
            uint16_t h;
            std::memcpy(&h, bytes.data() + (i * 4 + c) * 2, 2);
            image.pixels[i][c] = gpu::floatFromHalf(h);
        }
    return image;
}

// An rgba16 texture holding the image.
inline std::shared_ptr<Texture> rgbaTexture(RendererFixture& f, const RgbaImage& image) {
    auto t = f.texture(image.size, TexturePixelFormat::rgba16);
    writeRgba(*t, image);
    return t;
}

// Renders the nodes with the texture as the main target (loaded) and returns its pixels.
inline RgbaImage renderOnto(RendererFixture& f, const std::shared_ptr<Texture>& target,
                            std::initializer_list<AnyRenderNode> nodes) {
    RenderQueue queue;
    queue.push(nodes);
    f.renderer->render(queue.graph(), RenderTarget(target, gpu::LoadAction::load), RenderMode::editing, false);
    f.renderer->waitForLastCommandBuffer();
    return readRgba(*target);
}

}  // namespace pemlark::test
