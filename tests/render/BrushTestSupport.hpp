#pragma once
// Brush stamping on real textures: shape images written into bgra8 textures, their atlases
// rendered by the atlas composite, and brush nodes drawn into targets of either format.
#include "tests/render/EffectTestSupport.hpp"

#include "engine/render/BrushNodes.hpp"
#include "engine/render/BrushOperation.hpp"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace pemlark::test {

// Premultiplied white of the coverage function's alpha, w × h bgra8 bytes.
inline std::vector<std::byte> whiteCoverageBytes(Int2 size, const std::function<float(int64_t, int64_t)>& coverage) {
    std::vector<std::byte> bytes(size_t(size.x * size.y * 4));
    for (int64_t y = 0; y < size.y; ++y)
        for (int64_t x = 0; x < size.x; ++x) {
            const auto v = std::byte(uint8_t(std::lround(std::clamp(coverage(x, y), 0.0f, 1.0f) * 255)));
            std::byte* p = bytes.data() + size_t((y * size.x + x) * 4);
            p[0] = p[1] = p[2] = p[3] = v;
        }
    return bytes;
}

inline std::shared_ptr<Texture> bgraTexture(RendererFixture& f, Int2 size, const std::vector<std::byte>& bytes) {
    auto t = f.texture(size, TexturePixelFormat::bgra8);
    Texture::write(bytes, *t, std::nullopt, 0);
    return t;
}

// A grey texture of one value (opaque), for grain.
inline std::shared_ptr<Texture> greyTexture(RendererFixture& f, Int2 size, float value) {
    std::vector<std::byte> bytes(size_t(size.x * size.y * 4));
    const auto v = std::byte(uint8_t(std::lround(value * 255)));
    for (size_t i = 0; i < bytes.size(); i += 4) bytes[i] = bytes[i + 1] = bytes[i + 2] = v, bytes[i + 3] = std::byte{255};
    return bgraTexture(f, size, bytes);
}

// A shape texture, its anti-aliased (or plain) atlas and the atlas texture rendered from it.
struct BrushShape {
    std::shared_ptr<Texture> shape;
    BrushTextureAtlas atlas;
    std::shared_ptr<Texture> atlasTexture;
};

inline BrushShape renderBrushShape(RendererFixture& f, Int2 size, const std::function<float(int64_t, int64_t)>& coverage,
                                   bool antialiased = true, bool flipX = false, bool flipY = false) {
    BrushShape s;
    s.shape = bgraTexture(f, size, whiteCoverageBytes(size, coverage));
    s.atlas = BrushTextureAtlas::forShape(size, {flipX, flipY, antialiased});
    s.atlasTexture = f.texture(s.atlas.size, TexturePixelFormat::bgra8);
    RenderQueue queue;
    queue.push(BrushAtlasCompositeNode(s.atlas, s.shape->handle(), flipX, flipY, antialiased));
    f.renderer->render(queue.graph(), RenderTarget(s.atlasTexture, gpu::LoadAction::clear), RenderMode::editing, false);
    f.renderer->waitForLastCommandBuffer();
    return s;
}

// Surface pixels into the clip space of a target of the size.
inline AffineTransform surfaceToClip(Int2 size) {
    return {2.0f / float(size.x), 0, 0, -2.0f / float(size.y), -1, 1};
}

// Colour: straight red, green, blue and the mark's opacity.
inline BrushMark brushMark(Float2 position, Float2 size, Rgba color, float rotation = 0) {
    BrushMark m;
    m.position = {position.x, position.y};
    m.size = {size.x, size.y};
    m.color = {color[0], color[1], color[2], color[3]};
    m.rotation = rotation;
    return m;
}

inline BrushNode brushNode(const BrushShape& shape, const Texture& grain, Int2 targetSize, std::vector<BrushMark> marks) {
    BrushNode node(shape.atlasTexture->handle(), grain.handle(), shape.atlas, std::move(marks));
    node.projection = surfaceToClip(targetSize);
    node.antialiased = shape.atlas.metadata.antialiased;
    node.grainUniforms.grainSize = {float(grain.size().x), float(grain.size().y)};
    node.grainUniforms.grainContrast = 0;  // the brush setting's neutral contrast
    return node;
}

// Renders the nodes into the target (loaded) and waits.
inline void renderInto(RendererFixture& f, const std::shared_ptr<Texture>& target, std::vector<AnyRenderNode> nodes) {
    RenderQueue queue;
    queue.nodes = std::move(nodes);
    f.renderer->render(queue.graph(), RenderTarget(target, gpu::LoadAction::load), RenderMode::editing, false);
    f.renderer->waitForLastCommandBuffer();
}

// RGBA floats of a bgra8 or rgba16 texture.
inline RgbaImage readPixels(const Texture& texture) {
    if (texture.descriptor().pixelFormat == TexturePixelFormat::rgba16) return readRgba(texture);
    RgbaImage image(texture.size());
    const auto bgra = bgraPixels(texture);
    for (size_t i = 0; i < bgra.size(); ++i)
        image.pixels[i] = {float(bgra[i][2]) / 255, float(bgra[i][1]) / 255, float(bgra[i][0]) / 255,
                           float(bgra[i][3]) / 255};
    return image;
}

}  // namespace pemlark::test
