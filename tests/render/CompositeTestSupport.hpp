#pragma once
// Composites through the Renderer on the software GPU: textures filled with given premultiplied
// BGRA pixels, a unit quad mapped onto the whole target, and synchronous renders of node lists.
#include "tests/testkit/RendererTestSupport.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "engine/gpu/Geometry.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pemlark::test {


// The unit square onto the whole target, (0, 0) at the top left.
inline constexpr AffineTransform UNIT_TO_TARGET{2, 0, 0, -2, -1, 1};

inline std::shared_ptr<const Geometry<CompositeVertex>> sharedGeometry(const Geometry<CompositeVertex>& g) {
    return {&g, [](const Geometry<CompositeVertex>*) {}};
}
inline std::shared_ptr<const Geometry<CompositeVertex>> unitQuad() { return sharedGeometry(GeometryLib::quad()); }

struct CompositeFixture : RendererFixture {
    // A bgra8 texture of premultiplied pixels, row by row.
    std::shared_ptr<Texture> bgraTexture(Int2 size, const std::function<Bgra(int64_t x, int64_t y)>& pixel) {
        auto t = texture(size);
        std::vector<std::byte> bytes(size_t(size.x * size.y * 4));
        for (int64_t y = 0; y < size.y; ++y)
            for (int64_t x = 0; x < size.x; ++x) {
                const Bgra p = pixel(x, y);
                for (size_t c = 0; c < 4; ++c) bytes[size_t((y * size.x + x) * 4) + c] = std::byte(p[c]);
            }
        Texture::write(bytes, *t, std::nullopt, 0);
        return t;
    }
    std::shared_ptr<Texture> solid(Int2 size, Bgra pixel) {
        return bgraTexture(size, [pixel](int64_t, int64_t) { return pixel; });
    }

    // Renders the nodes into target synchronously.
    void render(const RenderTarget& target, std::vector<AnyRenderNode> nodes) {
        RenderQueue queue;
        queue.nodes = std::move(nodes);
        renderer->render(queue.graph(), target, RenderMode::export_, false);
        renderer->waitForLastCommandBuffer();
    }
};

// The unit quad of texture over the whole target.
inline CompositeNode fullComposite(const Texture& texture) {
    return CompositeNode(unitQuad(), UNIT_TO_TARGET, texture.handle());
}

}  // namespace pemlark::test
