/*
 * Converts a pixel to float colour: bytes are divided by 255, so 51 becomes about 0.2, and
 * reordered to r, g, b, a.
 */
#include "engine/foundation/BGRAPixel.hpp"

#include "engine/foundation/Color.hpp"

namespace pemlark {

RGBAColor BGRAPixel::toRGBAColor() const {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            static_cast<float>(a) / 255.0f};
}

}  // namespace pemlark
