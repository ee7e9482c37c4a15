#pragma once
// Why a brush pack could not be read.
#include <cstdint>

namespace pemlark {

enum class ABRImportError : uint8_t {
    corrupted,               // structure or sizes do not fit
    unsupportedVersion,      // a header, sub-, pattern or pattern data version we do not read
    unsupportedCompression,  // a tip or pattern channel neither raw nor run-length
    coreGraphicsError,       // an image could not be made, scaled or encoded
    unsupportedColorMode,    // a pattern neither grayscale nor RGB
    textureWriteFailed,      // a texture file could not be written; its entry was taken out
};

}  // namespace pemlark
