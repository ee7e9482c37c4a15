// The textures every Engine keeps captured: the UI atlas of the gizmo handles and the line-filter
// texture of anti-aliased lines.
#include "engine/root/Engine.hpp"

#include "engine/canvas/GizmoHandleImage.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/OverlayNodes.hpp"

#include <array>
#include <cstddef>

namespace pemlark {
namespace {

using Key = Engine::UITextureAtlasKey;

// Both tables take their length from this width, one entry per pixel. A table with fewer
// initialisers would still compile and end in zeros.
constexpr int64_t LINE_FILTERS_WIDTH = 32;

// Blue (A) and green (B) of the line-filter pixels. Entries 25 to 27 of A lie below entry 24.
constexpr std::array<uint8_t, LINE_FILTERS_WIDTH> LINE_FILTER_TABLE_A{
    0,   5,   9,   15,  21,  28,  36,  43,  52,  61,  70,  79,  88,  98,  107, 117,
    128, 138, 147, 158, 167, 176, 185, 194, 203, 112, 119, 127, 233, 240, 245, 250};
constexpr std::array<uint8_t, LINE_FILTERS_WIDTH> LINE_FILTER_TABLE_B{
    0,   1,   4,   6,   9,   12,  16,  20,  24,  29,  34,  40,  46,  53,  60,  68,
    76,  85,  95,  105, 115, 126, 137, 149, 161, 174, 187, 200, 214, 227, 241, 255};

}  // namespace

const TextureHandle& Engine::UI_TEXTURE_ATLAS_HANDLE() {
    // Built on the first call and shared from then on, so other static data can use it whatever
    // the initialisation order.
    static const TextureHandle handle(GUID("com.vantorel.pemlark.ui_textures"), {154, 100}, TexturePixelFormat::bgra8,
                                      false);
    return handle;
}

const TextureAtlas<Engine::UITextureAtlasKey>& Engine::UI_TEXTURE_ATLAS() {
    using Slice = TextureAtlas<Key>::Slice;
    static const TextureAtlas<Key> atlas = [] {
        // The atlas takes its size from the handle, so the slices below are measured against the
        // same 154 × 100 pixels as the texture. Changing the image means changing the handle's
        // size and these slices together.
        const Int2 size = UI_TEXTURE_ATLAS_HANDLE().size();
        return TextureAtlas<Key>(size.x, size.y,
                                 {
                                     Slice(Key::handle, 2, 2, 32, 32),
                                     Slice(Key::pathControlHandle, 36, 2, 32, 32),
                                     Slice(Key::motionPathControlHandle, 68, 2, 32, 32),
                                     Slice(Key::motionPathTweenedPosition, 2, 82, 16, 16),
                                     Slice(Key::gradientHandle, 45, 38, 50, 50),
                                     Slice(Key::pivotHandle, 2, 40, 32, 32),
                                     Slice(Key::cropCornerHandle, 102, 2, 48, 48),
                                     Slice(Key::cropEdgeHandle, 102, 52, 48, 16),
                                 });
    }();
    return atlas;
}

std::optional<GizmoHandleImage> Engine::gizmoHandleImage(GizmoHandleImageKey key) const {
    // The cast carries the raw value over, so the two key enums must keep the same numbering; a
    // key without a slice gives no image.
    const auto it = UI_TEXTURE_ATLAS().geometries.find(static_cast<Key>(key));
    if (it == UI_TEXTURE_ATLAS().geometries.end()) return std::nullopt;
    return GizmoHandleImage{UI_TEXTURE_ATLAS_HANDLE(), it->second};
}

Atomic<TextureHandle>& Engine::LINE_FILTERS_HANDLE() { return lineFiltersHandle(); }

std::optional<Engine::UITextureAtlasKey> uiTextureAtlasKeyFromRaw(int64_t raw) {
    // Accepts 0 up to cropEdgeHandle, which therefore has to stay the last key: one added after it
    // would be turned away here until this bound moves.
    if (raw < 0 || raw > int64_t(Key::cropEdgeHandle))
        return std::nullopt;
    return Key(raw);
}

void Engine::setUpBuiltInTextures() {
    // The atlas is read from the bundle through the engine's resolver and stays captured.
    const std::shared_ptr<Texture> atlas =
        mResourceManager->getAndCapture(std::make_shared<TextureHandle>(UI_TEXTURE_ATLAS_HANDLE()), false);
    atlas->setReleasePolicy(ResourceReleasePolicy::destroyImmediate);

    const TextureDescriptor descriptor = TextureDescriptor::create({LINE_FILTERS_WIDTH, 1}, TexturePixelFormat::bgra8);
    const std::shared_ptr<Texture> filters = getAndCaptureTexture(*mResourceManager, descriptor);
    // The filter texture is created at run time, so its handle is known only now and is published
    // for the code that draws lines. The pixels follow in the write below.
    LINE_FILTERS_HANDLE().set(TextureHandle(filters->id(), descriptor.size, descriptor.pixelFormat, false));

    std::array<std::byte, LINE_FILTERS_WIDTH * 4> pixels{};
    for (size_t i = 0; i < size_t(LINE_FILTERS_WIDTH); ++i) {
        // bgra8 stores blue first and green second; red and alpha keep the zeros the array starts
        // with. Pixel 16 fills bytes 64 and 65 with 128 and 76.
        pixels[i * 4] = std::byte(LINE_FILTER_TABLE_A[i]);
        pixels[i * 4 + 1] = std::byte(LINE_FILTER_TABLE_B[i]);
    }
    Texture::write(pixels, *filters, IntRect{0, 0, LINE_FILTERS_WIDTH, 1}, 0);
}

}  // namespace pemlark
