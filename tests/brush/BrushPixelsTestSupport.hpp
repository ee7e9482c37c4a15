#pragma once
// Pixels of brush tests on the software GPU: filling a bgra8 texture with one colour or a
// pattern, reading it back, and counting what a stroke changed.
#include "engine/gpu/Texture.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace pemlark::brush_test {

// Premultiplied bgra8, as the textures hold it.
using Bgra8 = std::array<uint8_t, 4>;

inline constexpr Bgra8 TRANSPARENT{0, 0, 0, 0};
inline constexpr Bgra8 OPAQUE_RED{0, 0, 255, 255};
inline constexpr Bgra8 OPAQUE_BLACK{0, 0, 0, 255};

inline void fillTexture(const Texture& texture, const std::function<Bgra8(int64_t, int64_t)>& pixel) {
    const Int2 size = texture.size();
    std::vector<std::byte> bytes(size_t(size.x * size.y * 4));
    for (int64_t y = 0; y < size.y; ++y)
        for (int64_t x = 0; x < size.x; ++x) {
            const Bgra8 p = pixel(x, y);
            for (size_t c = 0; c < 4; ++c) bytes[size_t((y * size.x + x) * 4) + c] = std::byte(p[c]);
        }
    Texture::write(bytes, texture, std::nullopt, 0);
}

inline void fillTexture(const Texture& texture, Bgra8 colour) {
    fillTexture(texture, [&](int64_t, int64_t) { return colour; });
}

struct Pixels {
    Int2 size;
    std::vector<Bgra8> values;

    explicit Pixels(const Texture& texture) : size(texture.size()) {
        const std::vector<std::byte> bytes = Texture::getPixelData(texture, std::nullopt, 0);
        values.resize(bytes.size() / 4);
        for (size_t i = 0; i < values.size(); ++i)
            for (size_t c = 0; c < 4; ++c) values[i][c] = uint8_t(bytes[i * 4 + c]);
    }
    [[nodiscard]] Bgra8 at(int64_t x, int64_t y) const { return values[size_t(y * size.x + x)]; }
    [[nodiscard]] uint8_t alpha(int64_t x, int64_t y) const { return at(x, y)[3]; }
    // Pixels that differ from the other picture's.
    [[nodiscard]] int64_t differences(const Pixels& other) const {
        int64_t count = 0;
        for (size_t i = 0; i < values.size(); ++i) count += values[i] != other.values[i];
        return count;
    }
};

}  // namespace pemlark::brush_test
