#pragma once
// Shared pieces of the engine GPU resource tests: two shader functions registered in the engine's
// library under test names, a resource manager with the texture loader, and texture helpers.
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/GPUTexturePool.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Shader.hpp"
#include "platform/gpu/Texture.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::test {

// Vertex buffer 0: CompositeVertex positions taken as clip-space x, y.
inline void passThroughVertex(const gpu::Bindings& b, uint32_t vertexId, uint32_t, gpu::VertexOutput& out) {
    const float* v = b.array<float>(0).data() + vertexId * 4;
    out.position[0] = v[0];
    out.position[1] = v[1];
    out.position[2] = 0;
    out.position[3] = 1;
}

// Opaque white into attachment 0.
inline void whiteFragment(gpu::FragmentSpan& s) {
    const gpu::ColorPlanes o = s.color(0);
    for (float* plane : {o.r, o.g, o.b, o.a})
        for (uint32_t i = 0; i < s.count; ++i)
            plane[i] = 1.0f;
}

inline constexpr const char* TEST_VERTEX = "gpu_resources_test_vertex";
inline constexpr const char* TEST_FRAGMENT = "gpu_resources_test_fragment";

inline void registerTestShaders() {
    static const bool registered = [] {
        auto library = gpu::Library::defaultLibrary();
        library->addVertexFunction(TEST_VERTEX, gpu::VertexFunction{&passThroughVertex, 0});
        library->addFragmentFunction(TEST_FRAGMENT, gpu::FragmentFunction{&whiteFragment});
        return true;
    }();
    (void)registered;
}

// A manager with the texture loader on the shared device.
struct TextureManager {
    std::shared_ptr<ResourceManager> manager = ResourceManager::make();
    std::shared_ptr<TextureLoader> loader = std::make_shared<TextureLoader>(GraphicsDevice::shared());
    TextureManager() { manager->registerLoader(loader); }
    [[nodiscard]] GPUTexturePool& pool() const { return *loader->gpuTexturePool(); }
};

// A texture of the pool's memory for the descriptor, outside any manager.
inline std::shared_ptr<Texture> makeTexture(GPUTexturePool& pool, const TextureDescriptor& d, GUID id = GUID()) {
    const std::optional<int64_t> reserved = pool.reserve(d);
    if (!reserved)
        return nullptr;
    return std::make_shared<Texture>(std::move(id), pool.get(*reserved));
}

inline std::vector<std::byte> levelBytes(const Texture& t, int64_t level = 0) {
    return Texture::getPixelData(t, std::nullopt, level);
}

// Deterministic bytes: byte i is (i × 131 + seed) mod 251.
inline std::vector<std::byte> patternBytes(size_t count, int seed) {
    std::vector<std::byte> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = std::byte((i * 131 + size_t(seed)) % 251);
    return out;
}

}  // namespace pemlark::test
