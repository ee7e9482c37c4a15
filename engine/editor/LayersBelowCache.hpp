#pragma once
// What the editor's frame holds once the canvas's background and the top-level layers below the
// one being drawn on are drawn, kept from one frame to the next: a frame that would draw the same
// puts those pixels back with one copy instead of drawing the layers again, so that while the
// user draws only the selected layer and what lies above it are drawn each frame. The pixels are
// the ones the layers drew, so the frame is the same bit for bit.
//
// The cache holds one frame's pixels, named by everything the editor can see that they depend on
// (the key); the editor drops them for changes it cannot see in the key (an undo, a resource that
// finished loading). The pixels are kept where the frame drew: within the target's scissor
// rectangle, and a later frame uses them only within that rectangle.
#include "engine/core/Forward.hpp"
#include "engine/core/OnionSkin.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/gpu/Forward.hpp"
#include "engine/render/Forward.hpp"
#include "engine/render/RenderNodeType.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class LayersBelowCache {
public:
    // The target of the frame as the queue names it when the layers are drawn: the texture of its
    // open display segment (or of the last switch of target in it), the scissor rectangle, and
    // what the segment drew before (clears of a colour, the grid). None when the segment holds
    // other nodes, or its texture is not known yet while the frame is recorded.
    struct Target {
        GUID texture;
        Int2 size;
        TexturePixelFormat pixelFormat = TexturePixelFormat::bgra8;
        IntRect region;  // the scissor rectangle within the texture, the whole texture without one
        struct Background {
            RenderNodeType kind;
            std::array<float, 4> color{};
            bool operator==(const Background&) const = default;
        };
        std::vector<Background> background;
    };
    [[nodiscard]] static std::optional<Target> targetOf(const RenderQueue& queue);

    // What the kept pixels depend on besides the layers' render data.
    struct Key {
        GUID texture;
        Int2 size;
        TexturePixelFormat pixelFormat = TexturePixelFormat::bgra8;
        std::vector<Target::Background> background;
        const void* clip = nullptr;
        const void* renderData = nullptr;
        GUID clipId;
        double frame = 0;
        std::vector<GUID> layers;  // the top-level layers below, bottom first
        std::optional<GUID> selectedLayer;
        std::optional<OnionSkin> onionSkin;
        AffineTransform viewMat, projMat;
        TexturePixelFormat contextPixelFormat = TexturePixelFormat::bgra8;
        uint8_t flags = 0;
        uint8_t effectRenderQuality = 0;
        uint8_t aaQuality = 0;
        bool ignoreVisibilityState = false;
        bool preferNearestNeighborSampling = false;
        bool operator==(const Key&) const = default;
    };

    LayersBelowCache() = default;
    LayersBelowCache(const LayersBelowCache&) = delete;
    LayersBelowCache& operator=(const LayersBelowCache&) = delete;

    // Whether the kept pixels are the key's within the region and no layer below changed after
    // they were drawn (`lastChange`, a value of the render data's count of changes), with the
    // layers' answer about screen-space anti-aliasing then. None otherwise; the pixels are
    // forgotten unless only the region was not kept.
    [[nodiscard]] std::optional<bool> restorable(const Key& key, const IntRect& region, uint64_t lastChange);
    // Pushes the copy of the kept pixels into the target (after restorable gave an answer).
    void restore(RenderQueue& queue);
    // Pushes the copy of the target's pixels within the region into the kept texture (made or
    // remade for the key's size and format): the key's from now on, taken at the count's value
    // `drawnAt`, with the layers' answer about anti-aliasing.
    void keep(Key key, const IntRect& region, uint64_t drawnAt, bool needsScreenSpaceAA, RenderQueue& queue,
              ResourceManager& manager);
    // Forgets the kept pixels; the texture stays for the next keep.
    void drop();
    // Gives the texture back to the manager.
    void release(ResourceManager& manager);

    // Frames that used the kept pixels, for tests and benchmarks.
    [[nodiscard]] int64_t restoredFrames() const { return mRestored; }

private:
    std::optional<Key> mKey;
    IntRect mValid;
    uint64_t mDrawnAt = 0;
    bool mNeedsScreenSpaceAA = false;
    std::shared_ptr<Texture> mTexture;
    int64_t mRestored = 0;
};

}  // namespace pemlark
