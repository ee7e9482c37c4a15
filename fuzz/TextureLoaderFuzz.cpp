// libFuzzer target: the texture loader filling textures of fuzzed sizes, formats and mipmap
// chains from fuzzed bytes (engine texture files, PNG, JPEG or neither). Whatever the bytes, the
// texture keeps its size and format, and a texture it was given comes back or is replaced.
#include "fuzz/FuzzSupport.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureHandle.hpp"

#include <memory>
#include <vector>

using namespace pemlark;

namespace {

constexpr const char* NAME = "texture loader";

const TexturePixelFormat FORMATS[] = {TexturePixelFormat::bgra8, TexturePixelFormat::rgba16,
                                      TexturePixelFormat::r16Float, TexturePixelFormat::rg16Float};

struct Loader {
    std::shared_ptr<ResourceManager> manager = ResourceManager::make();
    std::shared_ptr<TextureLoader> loader = std::make_shared<TextureLoader>(GraphicsDevice::shared());
    Loader() { manager->registerLoader(loader); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Loader loader;
    fuzz::Input in{data, size};
    const Int2 side{1 + in.byte() % 40, 1 + in.byte() % 40};
    const uint8_t mode = in.byte();
    const TextureHandle handle(GUID("FUZZ"), side, FORMATS[mode % 4], (mode & 4) != 0);
    const std::span<const std::byte> rest = in.rest();
    std::vector<std::byte> bytes(rest.begin(), rest.end());
    std::shared_ptr<Resource> existing;
    if (mode & 8)
        existing = loader.loader->createPlaceholder(handle, std::nullopt);
    const std::shared_ptr<Resource> made = loader.loader->create(bytes, handle, existing, std::nullopt);
    if (const auto texture = std::dynamic_pointer_cast<Texture>(made)) {
        fuzz::require(texture->getSize(0) == side, NAME, "texture size changed");
        (void)Texture::getPixelData(*texture, std::nullopt, 0);
    } else {
        fuzz::require(made == existing, NAME, "given texture lost");
    }
    return 0;
}
