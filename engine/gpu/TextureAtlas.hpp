#pragma once
// The slices of one atlas texture, each with a ready unit quad whose texture coordinates select
// it. The quad is centred on the origin with side 1, so a transform scales it to the slice's drawn
// size; its bottom edge (y = −0.5) samples the slice's bottom row. A value made once and then only
// read.
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/gpu/Geometry.hpp"

#include <concepts>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pemlark {

// A hashable key with a raw value (an enumeration).
template <class K>
concept TextureAtlasKey = std::is_enum_v<K> && requires(const K& k) { std::hash<K>{}(k); };

template <TextureAtlasKey Key>
struct TextureAtlas {
    struct Slice {
        Key key;
        IntRect rect;  // in atlas pixels, origin at the top left
        Slice(Key key_, int64_t x, int64_t y, int64_t width, int64_t height) : key(key_), rect(x, y, width, height) {}
    };

    Resolution resolution;
    std::vector<Slice> slices;
    // One per key; a later slice with an equal key replaces the earlier one's geometry.
    std::unordered_map<Key, std::shared_ptr<Geometry<CompositeVertex>>> geometries;

    TextureAtlas(int64_t width, int64_t height, std::vector<Slice> slices_)
        : resolution{width, height}, slices(std::move(slices_)) {
        for (const Slice& s : slices)
            geometries[s.key] = std::make_shared<Geometry<CompositeVertex>>(
                GraphicsPrimitive::triangleStrip, sliceVertices(s.rect, width, height));
    }

    // The strip of one slice, divisions in single precision.
    static std::vector<CompositeVertex> sliceVertices(const IntRect& r, int64_t width, int64_t height) {
        const float W = float(width), H = float(height);
        const float left = float(r.x()) / W, right = float(r.x() + r.width()) / W;
        const float top = float(r.y()) / H, bottom = float(r.y() + r.height()) / H;
        return {{{-0.5f, -0.5f}, {left, bottom}},
                {{-0.5f, 0.5f}, {left, top}},
                {{0.5f, -0.5f}, {right, bottom}},
                {{0.5f, 0.5f}, {right, top}}};
    }
};

}  // namespace pemlark
