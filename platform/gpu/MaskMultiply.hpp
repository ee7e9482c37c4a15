#pragma once
// Multiplies an 8-bit four-channel texture by a mask texture's coverage (its alpha) or by the
// coverage's complement, in place, in one pass over the bytes: the work of the alpha mask's
// full-target draw where the mask has the target's size. Each result comes from a table made with
// the draw's float arithmetic (texels to floats, the product, rounded back to a byte), so the
// bytes are the draw's. Encoded into a command buffer like any GPU work; any thread, one encoder
// at a time per command buffer.
#include <cstdint>
#include <memory>

namespace pemlark::gpu {

class CommandBuffer;
class Texture;

// What a pass from a source finds as it writes the target: the smallest boxes holding every
// texel whose alpha is not 0 and every texel whose bytes differ from the source's (all 0 where
// there is none). Set once the command has run.
struct MaskMultiplyBounds {
    struct Box {
        int64_t x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Box&) const = default;
    };
    Box content, difference;
    bool found = false;
};

struct MaskMultiply {
    // Whether the pass takes these textures: bgra8 or rgba8 both, with memory, of one size,
    // single-sample.
    [[nodiscard]] static bool supports(const Texture& target, const Texture& mask);
    // Encodes target *= mask alpha (inverted: 1 - mask alpha), every channel.
    static void encode(CommandBuffer& commandBuffer, std::shared_ptr<Texture> target, std::shared_ptr<Texture> mask,
                       bool inverted);
    // Whether encodeFrom takes source for target: another texture of its format and size, with
    // memory, single-sample.
    [[nodiscard]] static bool supportsSource(const Texture& target, const Texture& source);
    // Encodes target = source * mask alpha (inverted: 1 - mask alpha): the bytes of a copy of
    // source onto target followed by encode, in one pass that does not read the target; with
    // bounds, what the pass wrote is measured into them.
    static void encodeFrom(CommandBuffer& commandBuffer, std::shared_ptr<Texture> target, std::shared_ptr<Texture> source,
                           std::shared_ptr<Texture> mask, bool inverted,
                           std::shared_ptr<MaskMultiplyBounds> bounds = nullptr);
    // The byte the draw leaves for a channel byte under a mask alpha byte.
    [[nodiscard]] static uint8_t product(uint8_t channel, uint8_t coverage, bool inverted);
};

}  // namespace pemlark::gpu
