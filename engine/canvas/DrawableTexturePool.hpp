#pragma once
// Engine textures that wrap the canvas view's drawables, so the renderer addresses a drawable
// through an ordinary texture handle. A frame takes a wrapper pointed at its drawable; its
// completion gives it back pointed at a 1 × 1 dummy, so the pool never holds on to a drawable.
// Wrappers are registered once and reused whatever the size and format of later drawables. Main
// thread, except release() from a frame's completion, which the canvas runs on the main thread.
#include <memory>
#include <vector>

namespace pemlark {

namespace ui {
class Drawable;
}

class ResourceManager;
class Texture;

struct DrawableTexturePool {
    std::vector<std::shared_ptr<Texture>> pooledTextures;  // free wrappers
    std::vector<std::shared_ptr<Texture>> inUseTextures;   // wrappers of submitted frames
    std::shared_ptr<Texture> dummyTexture;                 // 1 × 1, made once

    // A wrapper of the drawable's texture: a free one re-pointed, or a new one registered and
    // captured in the manager (release policy destroyImmediate). The drawable's format is one the
    // canvas accepts.
    std::shared_ptr<Texture> texture(const ui::Drawable& drawable, ResourceManager& resourceManager);
    // Back to the free list, pointed at the dummy.
    void release(const std::shared_ptr<Texture>& texture, ResourceManager& resourceManager);
    // Releases the dummy and every wrapper in the manager and empties the lists.
    void releaseAll(ResourceManager& resourceManager);
};

}  // namespace pemlark
